#include "plugins/framework/SetupForm.h"

#include "core/ValueReading.h"
#include "plugins/framework/SetupHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::plugin {

namespace {
// the text box a picker button serves
constexpr const char *kPickerField = "corvanePickerField";
} // namespace

// ------------------------------------------------------------- FormModel

FormModel::FormModel(FormSpec spec) : spec_(std::move(spec))
{
    for (const FormField &f : spec_.fields) {
        if (!f.holdsText())
            checks_[f.name] = false;
        else if (f.isChoice() && !f.entries.isEmpty())
            texts_[f.name] = f.store == FormField::Store::Index ? QStringLiteral("0") : f.entries.first();
        else
            texts_[f.name] = QString();
    }
}

const FormField *FormModel::field(const QString &name) const
{
    for (const FormField &f : spec_.fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

void FormModel::load(const QStringList &data)
{
    for (const FormField &f : spec_.fields) {
        const QString value = f.param < data.size() ? data.at(f.param) : QString();
        if (!f.holdsText())
            checks_[f.name] = corvane::val(value) != 0;
        else if (!value.isEmpty())
            texts_[f.name] = value;
    }
}

QString FormModel::text(const QString &name) const
{
    auto it = texts_.find(name);
    return it == texts_.end() ? QString() : it->second;
}

void FormModel::setText(const QString &name, const QString &value)
{
    if (texts_.count(name))
        texts_[name] = value;
}

bool FormModel::checked(const QString &name) const
{
    auto it = checks_.find(name);
    return it != checks_.end() && it->second;
}

void FormModel::setChecked(const QString &name, bool on)
{
    if (checks_.count(name))
        checks_[name] = on;
}

int FormModel::choiceIndex(const QString &name) const
{
    const FormField *f = field(name);
    if (!f || !f->isChoice())
        return -1;
    const QString value = text(name);
    if (f->store == FormField::Store::Text)
        return int(f->entries.indexOf(value));
    bool ok = false;
    const int index = value.toInt(&ok);
    return ok && index >= 0 && index < f->entries.size() ? index : -1;
}

void FormModel::setChoiceIndex(const QString &name, int index)
{
    const FormField *f = field(name);
    if (!f || !f->isChoice() || index < 0 || index >= f->entries.size())
        return;
    texts_[name] = f->store == FormField::Store::Index ? QString::number(index) : f->entries.at(index);
}

QStringList FormModel::missing() const
{
    QStringList out;
    for (const FormField &f : spec_.fields) {
        if (f.required && f.holdsText() && text(f.name).isEmpty())
            out << f.name;
    }
    if (spec_.needsACheck && std::none_of(checks_.begin(), checks_.end(), [](const auto &c) { return c.second; }))
        out << QStringLiteral("chk");
    return out;
}

QStringList FormModel::invalid() const
{
    QStringList out;
    for (const FormField &f : spec_.fields) {
        const QString value = text(f.name).trimmed();
        if (f.kind != FormField::Kind::Number || value.isEmpty())
            continue;
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok || n < f.minimum || n > f.maximum)
            out << f.name;
    }
    return out;
}

std::optional<QStringList> FormModel::save() const
{
    if (!missing().isEmpty() || !invalid().isEmpty())
        return std::nullopt;
    QStringList params;
    for (int i = 0; i < spec_.paramCount; ++i)
        params << QString();
    for (const FormField &f : spec_.fields) {
        if (f.param < 1 || f.param > spec_.paramCount)
            continue;
        if (!f.holdsText())
            params[f.param - 1] = checked(f.name) ? QStringLiteral("1") : QStringLiteral("0");
        else if (f.kind == FormField::Kind::Number)
            params[f.param - 1] = text(f.name).trimmed();
        else
            params[f.param - 1] = text(f.name);
    }
    return params;
}

// ----------------------------------------------------------- SetupDialog

SetupDialog::SetupDialog(FormModel &model, const SetupContext &context, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      model_(model), context_(context)
{
    const FormSpec &spec = model.spec();
    setObjectName(spec.formName);
    setWindowTitle(spec.title);
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(spec.frame, this);
    auto *body = new QVBoxLayout(frame);
    auto *checks = new QHBoxLayout;
    for (const FormField &f : spec.fields) {
        if (f.kind == FormField::Kind::Check) {
            auto *box = new QCheckBox(f.label, frame);
            box->setObjectName(f.name);
            box->setChecked(model.checked(f.name));
            checks->addWidget(box);
            continue;
        }
        if (f.kind == FormField::Kind::Options) {
            auto *group = new QGroupBox(f.label, frame);
            group->setObjectName(f.name);
            auto *column = new QVBoxLayout(group);
            for (int i = 0; i < f.entries.size(); ++i) {
                auto *option = new QRadioButton(f.entries.at(i), group);
                option->setObjectName(f.name + QString::number(i));
                option->setChecked(model.choiceIndex(f.name) == i);
                column->addWidget(option);
            }
            body->addWidget(group);
            continue;
        }
        body->addWidget(new QLabel(f.label, frame));
        if (f.kind == FormField::Kind::Choice) {
            auto *list = new QComboBox(frame);
            list->setObjectName(f.name);
            list->addItems(f.entries);
            list->setCurrentIndex(model.choiceIndex(f.name));
            body->addWidget(list);
            continue;
        }
        if (f.kind == FormField::Kind::MultiLine) {
            auto *edit = new QPlainTextEdit(model.text(f.name), frame);
            edit->setObjectName(f.name);
            edit->setMinimumWidth(360);
            body->addWidget(edit);
            continue;
        }
        auto *row = new QHBoxLayout;
        auto *edit = new QLineEdit(model.text(f.name), frame);
        edit->setObjectName(f.name);
        edit->setMinimumWidth(360);
        if (f.kind == FormField::Kind::Password)
            edit->setEchoMode(QLineEdit::Password);
        row->addWidget(edit);
        if (!f.pickerName.isEmpty()) {
            auto *picker = new QToolButton(frame);
            picker->setObjectName(f.pickerName);
            picker->setText(QStringLiteral("<>"));
            picker->setToolTip(QStringLiteral("click to select command/variable"));
            connect(picker, &QToolButton::pressed, this, [this, &f] { pick(f); });
            // the other mouse buttons pop the menu up as well
            picker->setProperty(kPickerField, f.name);
            picker->installEventFilter(this);
            row->addWidget(picker);
        }
        if (!f.browseName.isEmpty()) {
            auto *browseButton = new QToolButton(frame);
            browseButton->setObjectName(f.browseName);
            browseButton->setText(QStringLiteral("..."));
            browseButton->setToolTip(f.browseTooltip);
            connect(browseButton, &QToolButton::clicked, this, [this, &f] { browse(f); });
            row->addWidget(browseButton);
        }
        body->addLayout(row);
    }
    body->addLayout(checks);
    outer->addWidget(frame);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("cmdSave"));
    ok->setToolTip(QStringLiteral("save"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setToolTip(QStringLiteral("cancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    context_.place(this);
}

QLineEdit *SetupDialog::textBox(const QString &name) const { return findChild<QLineEdit *>(name); }
QCheckBox *SetupDialog::checkBox(const QString &name) const { return findChild<QCheckBox *>(name); }
QAbstractButton *SetupDialog::button(const QString &name) const
{
    return findChild<QAbstractButton *>(name);
}
QWidget *SetupDialog::control(const QString &name) const { return findChild<QWidget *>(name); }

bool SetupDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
        const QVariant name = watched->property(kPickerField);
        for (const FormField &f : model_.spec().fields) {
            if (name.isValid() && f.name == name.toString()) {
                pick(f);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SetupDialog::save()
{
    for (const FormField &f : model_.spec().fields) {
        switch (f.kind) {
        case FormField::Kind::Check:
            if (auto *box = checkBox(f.name))
                model_.setChecked(f.name, box->isChecked());
            break;
        case FormField::Kind::Choice:
            if (auto *list = findChild<QComboBox *>(f.name))
                model_.setChoiceIndex(f.name, list->currentIndex());
            break;
        case FormField::Kind::Options:
            for (int i = 0; i < f.entries.size(); ++i) {
                if (auto *option = findChild<QRadioButton *>(f.name + QString::number(i)); option && option->isChecked())
                    model_.setChoiceIndex(f.name, i);
            }
            break;
        case FormField::Kind::MultiLine:
            if (auto *edit = findChild<QPlainTextEdit *>(f.name))
                model_.setText(f.name, edit->toPlainText());
            break;
        default:
            if (auto *edit = textBox(f.name))
                model_.setText(f.name, edit->text());
        }
    }
    saved_ = model_.save();
    if (!saved_) {
        QApplication::beep();
        return;
    }
    accept();
}

void SetupDialog::browse(const FormField &f)
{
    QLineEdit *edit = textBox(f.name);
    if (!edit)
        return;
    const QString answer = f.browseKind == QLatin1String("FOLDER")
                               ? browseForFolder(f.browseTitle.isEmpty() ? f.label : f.browseTitle,
                                                 edit->text(), this)
                               : browseForFile(f.browseKind, edit->text(), this);
    edit->setText(answer);
}

void SetupDialog::pick(const FormField &f)
{
    QLineEdit *edit = textBox(f.name);
    if (!edit)
        return;
    edit->setFocus();
    popupPicker(edit, context_.localConstantCaptions, context_.globalConstantCaptions, this);
}

FormSpec commandForm(const QString &module, int paramCount)
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommand") + module;
    spec.title = QStringLiteral("Edit Command: ") + module;
    spec.frame = QStringLiteral("Command: ") + module;
    spec.paramCount = paramCount;
    return spec;
}

FormSpec directoryForm(const QString &module)
{
    FormSpec spec = commandForm(module, 1);
    FormField dir = FormField::text(QStringLiteral("txtDirectory"), QStringLiteral("Directory:"), 1, true,
                                    QStringLiteral("picShowPopup2"), QStringLiteral("cmdBrowseDir"),
                                    QStringLiteral("FOLDER"));
    dir.browseTooltip = QStringLiteral("browse to select directory");
    spec.fields = {dir};
    return spec;
}

std::optional<QStringList> runSetupForm(const FormSpec &spec, const SetupContext &context,
                                        const QStringList &data)
{
    FormModel model(spec);
    model.load(data);
    SetupDialog dialog(model, context);
    dialog.exec();
    return dialog.result() == QDialog::Accepted ? dialog.saved() : std::nullopt;
}

std::optional<QStringList> runSetupForm(const FormSpec &spec, const SetupContext &context, const QStringList &data,
                                        ParamMapping toForm, ParamMapping fromForm)
{
    std::optional<QStringList> saved = runSetupForm(spec, context, toForm(data));
    if (!saved)
        return std::nullopt;
    return fromForm(*saved);
}

} // namespace corvane::plugin

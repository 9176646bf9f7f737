/*
 * Turns a form description into a working modal dialog and hands back the parameters it edits. All
 * values live in the model's two maps, one for texts and one for check states, and the rules are
 * evaluated from those maps on demand. A user's change goes from the widget's signal into the
 * model, where Clear rules may alter further fields, and follow() then writes the whole model back
 * to the widgets. The following_ flag keeps that write-back from being taken for user input.
 * Saving asks the model first for missing input, then for invalid input, and the dialog closes
 * only when neither is found. The model has to be loaded before the dialog is built and has to
 * outlive it.
 */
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
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane::plugin {

using corvane::BoxRequest;

namespace {
// the text box a picker button serves
constexpr const char *kPickerField = "corvanePickerField";
} // namespace

// ------------------------------------------------------------- FormModel

namespace {
// A text that reads as a number as a whole (blanks around it allowed).
std::optional<double> numeric(const QString &text)
{
    bool ok = false;
    // The whole text must parse, so "12" and " 12 " give 12 while "12abc" and an empty text give
    // nothing. An empty box therefore fails a leave check.
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}
} // namespace

// Gives each field an entry in exactly one of the two maps. The setters use the presence of that
// entry to recognise a name, so a field without one could not be changed later. The loop reads
// spec_ because spec has already been moved from.
FormModel::FormModel(FormSpec spec) : spec_(std::move(spec))
{
    for (const FormField &f : spec_.fields) {
        // A choice starts on its first entry, stored as "0" or as the entry's text. One with
        // noneAllowed falls through to the last branch and starts empty.
        if (!f.holdsText())
            checks_[f.name] = false;
        else if (f.isChoice() && !f.entries.isEmpty() && !f.noneAllowed)
            texts_[f.name] = f.store == FormField::Store::Index ? QStringLiteral("0") : f.entries.first();
        else
            texts_[f.name] = normalized(f, QString());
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

QString FormModel::normalized(const FormField &f, const QString &value) const
{
    if (!f.wholeAtLeast)
        return value;
    const double v = corvane::val(value);
    // The limit is compared before rounding down. With a limit of 1, 0.5 becomes 1 and 1.9 becomes
    // 1. As the limit is an integer, rounding down a value at or above it cannot drop below it.
    return QString::number(v < *f.wholeAtLeast ? *f.wholeAtLeast : qlonglong(std::floor(v)));
}

// Writes the maps directly and not through the setters, so no Clear rule runs while stored data is
// loaded. Values that such a rule would have emptied on a user's change are kept as stored.
void FormModel::load(const QStringList &data)
{
    for (const FormField &f : spec_.fields) {
        // A list that is too short reads as empty parameters. A text then keeps the constructor's
        // default, whereas a check box is overwritten in either case.
        const QString value = f.param < data.size() ? data.at(f.param) : QString();
        if (!f.holdsText())
            checks_[f.name] = corvane::val(value) != 0;
        else if (!value.isEmpty())
            texts_[f.name] = normalized(f, value);
    }
}

QString FormModel::text(const QString &name) const
{
    auto it = texts_.find(name);
    return it == texts_.end() ? QString() : it->second;
}

void FormModel::setText(const QString &name, const QString &value)
{
    const FormField *f = field(name);
    // Unknown names and check boxes are ignored here. Unlike setChecked(), setting the same text
    // again still runs the Clear rules.
    if (!f || !texts_.count(name))
        return;
    texts_[name] = normalized(*f, value);
    changed(name);
}

bool FormModel::checked(const QString &name) const
{
    auto it = checks_.find(name);
    return it != checks_.end() && it->second;
}

void FormModel::setChecked(const QString &name, bool on)
{
    // Besides skipping needless work, the return on an unchanged state ends the recursion when two
    // Clear rules untick each other's box. This needs the new state to be stored before changed()
    // is called.
    if (!checks_.count(name) || checks_[name] == on)
        return;
    checks_[name] = on;
    changed(name);
}

// For index storage the text must be an integer inside the list: with four entries "3" gives 3,
// while "4" and "x" give -1. The stored text itself is not touched, which lets an unknown value
// survive a save.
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
    // Index -1 is refused, so a list that shows nothing cannot erase the stored value. Choosing
    // the current entry again neither rewrites the text nor runs Clear rules.
    if (!f || !f->isChoice() || index < 0 || index >= f->entries.size() || index == choiceIndex(name))
        return;
    texts_[name] = f->store == FormField::Store::Index ? QString::number(index) : f->entries.at(index);
    changed(name);
}

QString FormModel::value(const QString &name) const
{
    if (checks_.count(name))
        return checked(name) ? QStringLiteral("1") : QStringLiteral("0");
    return text(name);
}

bool FormModel::holds(const FormRule &rule) const
{
    // The comparison works as an exclusive or. With values {""} and negate set, the text "abc" is
    // not contained, false differs from true, and the rule holds; an empty text gives true against
    // true, and it does not.
    return rule.values.contains(value(rule.control)) != rule.negate;
}

// Several rules of one effect on the same target are joined by "and": the first that fails
// decides. The fallback counts only when no rule of that effect names the field.
bool FormModel::allHold(const QString &name, FormRule::Effect effect, bool otherwise) const
{
    bool any = false;
    for (const FormRule &r : spec_.rules) {
        if (r.effect != effect || !r.targets.contains(name))
            continue;
        if (!holds(r))
            return false;
        any = true;
    }
    return any || otherwise;
}

bool FormModel::enabled(const QString &name) const { return allHold(name, FormRule::Effect::Enable, true); }

bool FormModel::shown(const QString &name) const { return allHold(name, FormRule::Effect::Show, true); }

bool FormModel::required(const QString &name) const
{
    const FormField *f = field(name);
    // A Require rule replaces the field's own required flag. A field declared as required is
    // optional while one of its Require rules does not hold.
    return f && allHold(name, FormRule::Effect::Require, f->required);
}

// Clear rules act only at the moment their control changes, unlike the other effects, which are
// worked out at each query. Clearing a target goes through the setters, so the target's own Clear
// rules run in turn.
void FormModel::changed(const QString &name)
{
    for (const FormRule &r : spec_.rules) {
        if (r.effect == FormRule::Effect::Clear && r.control == name && holds(r)) {
            for (const QString &target : r.targets)
                clear(target);
        }
    }
}

void FormModel::clear(const QString &name)
{
    const FormField *f = field(name);
    if (!f)
        return;
    if (!f->holdsText())
        setChecked(name, false); // a cleared box runs its own rules
    else if (!f->isChoice() || f->noneAllowed)
        setText(name, QString());
}

std::optional<BoxRequest> FormModel::leave(const QString &name)
{
    const FormField *f = field(name);
    if (!f || !f->leaveCheck)
        return std::nullopt;
    const LeaveCheck &c = *f->leaveCheck;
    const std::optional<double> v = numeric(text(name));
    // Both ends are allowed: with a range of 1 to 10, "10" passes, while "11", "x" and an empty
    // text are reset.
    if (v && *v >= c.minimum && *v <= c.maximum)
        return std::nullopt;
    // The reset text is stored as given, without normalized(), and Clear rules see it as a change
    // like any other. It is in place before the caller gets the box to show.
    texts_[name] = c.reset;
    changed(name);
    return c.box;
}

// Names come out in the order of the form's fields, which decides where submit() puts the focus.
// Whether a field is enabled plays no part, so input needed only at times takes a Require rule.
QStringList FormModel::missing() const
{
    QStringList out;
    for (const FormField &f : spec_.fields) {
        if (!required(f.name) || !f.holdsText())
            continue;
        // Where nothing may be chosen, a stored value that is no entry counts as empty too. With
        // entries "1" to "15", a required field holding "16" is reported.
        const bool empty = f.isChoice() && f.noneAllowed ? choiceIndex(f.name) < 0 : text(f.name).isEmpty();
        if (empty)
            out << f.name;
    }
    // "chk" stands for the check boxes as a group and is no field name. Being appended last, it
    // comes first only when no single field is missing.
    if (spec_.needsACheck && std::none_of(checks_.begin(), checks_.end(), [](const auto &c) { return c.second; }))
        out << QStringLiteral("chk");
    return out;
}

QStringList FormModel::invalid() const
{
    QStringList out;
    for (const FormField &f : spec_.fields) {
        const QString value = text(f.name).trimmed();
        if (!enabled(f.name))
            continue; // kept as it is, unused while the rules disable it
        // A leave check takes precedence over the number range and applies to whatever kind of
        // field carries it. Its field is not looked at again below.
        if (f.leaveCheck) {
            const std::optional<double> v = numeric(value);
            if (!v || *v < f.leaveCheck->minimum || *v > f.leaveCheck->maximum)
                out << f.name;
            continue;
        }
        if (f.kind != FormField::Kind::Number || value.isEmpty())
            continue;
        bool ok = false;
        // Parsing in 64 bits lets a value beyond the int range be compared without wrapping:
        // "3000000000" is read correctly and then found above the maximum. "2.5" does not parse
        // and is reported as well.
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
    // Every parameter gets a slot first, so one that no field edits is saved as an empty text and
    // the list has paramCount entries.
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

// Missing input is dealt with before invalid input, and only the first offending field is reported
// per attempt.
SaveResult FormModel::submit()
{
    SaveResult r;
    const QStringList empty = missing();
    if (!empty.isEmpty()) {
        r.beep = spec_.refusal.beep;
        r.box = spec_.refusal.box;
        r.focus = empty.first() == QLatin1String("chk") ? QString() : empty.first();
        return r;
    }
    const QStringList bad = invalid();
    if (!bad.isEmpty()) {
        r.focus = bad.first();
        // leave() applies the same test that put the field on the list, so a field with a leave
        // check is reset here and supplies its box. A field without one yields no box and gets the
        // beep.
        r.box = leave(r.focus);
        r.beep = !r.box;
        return r;
    }
    r.params = save();
    return r;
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
    // The handlers below keep references to these fields, which belong to the model's spec. The
    // spec's field list must not change while the dialog exists.
    for (const FormField &f : spec.fields) {
        std::vector<QWidget *> &parts = parts_[f.name];
        if (f.kind == FormField::Kind::Check) {
            auto *box = new QCheckBox(f.label, frame);
            box->setObjectName(f.name);
            connect(box, &QCheckBox::toggled, this, [this, &f](bool on) {
                // follow() sets this box too and thereby fires the same signal. Without the guard
                // that would write to the model again and start a nested follow().
                if (following_)
                    return;
                model_.setChecked(f.name, on);
                follow();
            });
            checks->addWidget(box);
            parts.push_back(box);
            continue;
        }
        if (f.kind == FormField::Kind::Options) {
            auto *group = new QGroupBox(f.label, frame);
            group->setObjectName(f.name);
            auto *column = new QVBoxLayout(group);
            for (int i = 0; i < f.entries.size(); ++i) {
                auto *option = new QRadioButton(f.entries.at(i), group);
                option->setObjectName(f.name + QString::number(i));
                connect(option, &QRadioButton::toggled, this, [this, &f, i](bool on) {
                    // Switching options fires the signal twice, for the button going off and the
                    // one going on. Only the latter carries the new choice.
                    if (following_ || !on)
                        return;
                    model_.setChoiceIndex(f.name, i);
                    follow();
                });
                column->addWidget(option);
            }
            body->addWidget(group);
            parts.push_back(group);
            continue;
        }
        auto *label = new QLabel(f.label, frame);
        body->addWidget(label);
        parts.push_back(label);
        if (f.kind == FormField::Kind::Choice) {
            auto *list = new QComboBox(frame);
            list->setObjectName(f.name);
            // Filling an empty list makes its first entry current and signals that. The handler is
            // connected afterwards, so the model's stored choice is not overwritten by entry 0.
            list->addItems(f.entries);
            connect(list, &QComboBox::currentIndexChanged, this, [this, &f](int index) {
                if (following_)
                    return;
                model_.setChoiceIndex(f.name, index);
                follow();
            });
            body->addWidget(list);
            parts.push_back(list);
            continue;
        }
        if (f.kind == FormField::Kind::MultiLine) {
            auto *edit = new QPlainTextEdit(model.text(f.name), frame);
            edit->setObjectName(f.name);
            edit->setMinimumWidth(360);
            connect(edit, &QPlainTextEdit::textChanged, this, [this, &f, edit] {
                if (following_)
                    return;
                model_.setText(f.name, edit->toPlainText());
                follow();
            });
            body->addWidget(edit);
            parts.push_back(edit);
            continue;
        }
        auto *row = new QHBoxLayout;
        auto *edit = new QLineEdit(frame);
        edit->setObjectName(f.name);
        edit->setMinimumWidth(360);
        if (f.kind == FormField::Kind::Password)
            edit->setEchoMode(QLineEdit::Password);
        edit->setToolTip(f.tooltip);
        // The box's text now, not the signal's: a handler that rewrote the
        // text has run before a late signal of the earlier text.
        connect(edit, &QLineEdit::textChanged, this, [this, &f, edit] {
            if (following_)
                return;
            // The model may keep something other than what was typed. With wholeAtLeast 0, typing
            // "2." stores "2", the box then differs from the model, and follow() puts "2" back
            // into it.
            model_.setText(f.name, edit->text());
            follow();
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, &f] { left(f); });
        if (f.selectOnEntry)
            edit->installEventFilter(this);
        row->addWidget(edit);
        parts.push_back(edit);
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
            parts.push_back(picker);
        }
        if (!f.browseName.isEmpty()) {
            auto *browseButton = new QToolButton(frame);
            browseButton->setObjectName(f.browseName);
            browseButton->setText(QStringLiteral("..."));
            browseButton->setToolTip(f.browseTooltip);
            connect(browseButton, &QToolButton::clicked, this, [this, &f] { browse(f); });
            row->addWidget(browseButton);
            parts.push_back(browseButton);
        }
        body->addLayout(row);
    }
    // Check boxes are collected during the loop and placed here, so their row comes below the
    // other controls wherever they stand in the field list.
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
    // The window keeps to the size its layout asks for, so it shrinks or grows when rules hide or
    // show fields.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Most widgets are still without their values at this point. This first pass fills them and
    // applies the rules before the dialog is placed.
    follow();
    context_.place(this);
}

// Goes over all fields and not just the changed one, because one change can clear, enable or hide
// others.
void SetupDialog::follow()
{
    following_ = true;
    for (const FormField &f : model_.spec().fields) {
        switch (f.kind) {
        case FormField::Kind::Check:
            if (auto *box = checkBox(f.name))
                box->setChecked(model_.checked(f.name));
            break;
        case FormField::Kind::Choice:
            if (auto *list = findChild<QComboBox *>(f.name))
                list->setCurrentIndex(model_.choiceIndex(f.name));
            break;
        case FormField::Kind::Options:
            for (int i = 0; i < f.entries.size(); ++i) {
                if (auto *option = findChild<QRadioButton *>(f.name + QString::number(i)))
                    option->setChecked(model_.choiceIndex(f.name) == i);
            }
            break;
        case FormField::Kind::MultiLine:
            // The text is replaced only when it differs, since setting it would move the caret
            // while the user types. The single-line boxes below are treated the same way.
            if (auto *edit = findChild<QPlainTextEdit *>(f.name); edit && edit->toPlainText() != model_.text(f.name))
                edit->setPlainText(model_.text(f.name));
            break;
        default:
            if (auto *edit = textBox(f.name); edit && edit->text() != model_.text(f.name))
                edit->setText(model_.text(f.name));
        }
        const bool enabled = model_.enabled(f.name), shown = model_.shown(f.name);
        // The label and the picker and browse buttons are in this list too, so they are disabled
        // and hidden together with the box they belong to.
        for (QWidget *w : parts_[f.name]) {
            w->setEnabled(enabled);
            w->setVisible(shown);
        }
    }
    following_ = false;
}

// Lookups go by object name and widget type. Control names have to be unique within the dialog, or
// the wrong widget may be found.
QLineEdit *SetupDialog::textBox(const QString &name) const { return findChild<QLineEdit *>(name); }
QCheckBox *SetupDialog::checkBox(const QString &name) const { return findChild<QCheckBox *>(name); }
QAbstractButton *SetupDialog::button(const QString &name) const
{
    return findChild<QAbstractButton *>(name);
}
QWidget *SetupDialog::control(const QString &name) const { return findChild<QWidget *>(name); }

bool SetupDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll); // after the click that placed the caret
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
        const QVariant name = watched->property(kPickerField);
        for (const FormField &f : model_.spec().fields) {
            // Line edits watched for focus carry no such property, so their clicks pass on to the
            // base class. For a picker the event ends here and the button does not handle it as
            // well.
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
    const SaveResult r = model_.submit();
    // Needed on a refusal too: submit() may have reset a field, and the box should show the new
    // text before any message appears.
    follow();
    if (r.params) {
        saved_ = r.params;
        accept();
        return;
    }
    if (r.beep)
        QApplication::beep();
    if (r.box)
        context_.showBox(*r.box);
    // The focus is set after the message, so the user returns to the field to be corrected.
    if (QWidget *w = control(r.focus))
        w->setFocus();
}

void SetupDialog::left(const FormField &f)
{
    // Disabling or hiding the focused box in follow() can take its focus away and fire
    // editingFinished. That is no departure by the user and must not trigger the check.
    if (following_)
        return;
    const std::optional<BoxRequest> box = model_.leave(f.name);
    if (!box)
        return;
    follow();
    context_.showBox(*box);
    if (QLineEdit *edit = textBox(f.name))
        edit->setFocus();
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
    // The model is not written here. Setting the text fires textChanged, whose handler stores it
    // and applies the rules.
    edit->setText(answer);
}

void SetupDialog::pick(const FormField &f)
{
    QLineEdit *edit = textBox(f.name);
    if (!edit)
        return;
    // The box gets the focus before the menu opens. Text that a menu puts into it reaches the
    // model through the same textChanged handler as typing.
    edit->setFocus();
    if (f.pickerMenu)
        f.pickerMenu(edit, context_, this);
    else
        popupPicker(edit, context_.localConstantCaptions, context_.globalConstantCaptions, this);
}

// Leaves the field list empty for the caller to fill. paramCount also bounds saving: a field whose
// parameter lies above it is shown but not written.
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
    // "FOLDER" is what makes browse() open the folder browser, with the label as its title because
    // none is set. The tooltip is replaced below since the default speaks of a file.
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
    // Loading comes first because the dialog reads the model while it is being constructed and
    // would not notice a later load. Declaring the model before the dialog also means it is
    // destroyed after it, as the handlers' references require.
    model.load(data);
    SetupDialog dialog(model, context);
    dialog.exec();
    return dialog.result() == QDialog::Accepted ? dialog.saved() : std::nullopt;
}

std::optional<QStringList> runSetupForm(const FormSpec &spec, const SetupContext &context, const QStringList &data,
                                        ParamMapping toForm, ParamMapping fromForm)
{
    // Both mappings are called without a null test, so both must be given. The way back is taken
    // only after an accepted save; cancelling leaves the stored parameters to the caller.
    std::optional<QStringList> saved = runSetupForm(spec, context, toForm(data));
    if (!saved)
        return std::nullopt;
    return fromForm(*saved);
}

} // namespace corvane::plugin

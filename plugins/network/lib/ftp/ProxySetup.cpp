/*
 * Runs the dialog for the proxy settings and puts its button on a command's setup form. ProxyForm
 * holds the working texts and the rules, and ProxySetupDialog mirrors it: each edit goes into the
 * form, and the form decides which rows show, whether OK may close the dialog and what a bad port
 * becomes. What the user enters reaches the held settings only when ok() succeeds.
 */
#include "ProxySetup.h"

#include "plugins/framework/SetupHooks.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::plugin::ftp {

namespace {

// Fields each kind shows (host, port, user, password) and needs at OK.
constexpr std::array<std::array<bool, 4>, 8> kShown{{{false, false, false, false},
                                                     {true, true, true, false},
                                                     {true, true, true, true},
                                                     {true, true, true, true},
                                                     {true, true, true, true},
                                                     {true, true, false, false},
                                                     {true, true, false, false},
                                                     {true, true, false, false}}};

// Must agree with the number the ProxyForm constructor puts into the held settings.
const QString kDefaultPort = QStringLiteral("1080");

bool isPort(const QString &text)
{
    // Blanks around the number are allowed, so ok() trims again before it converts. "0", "65536"
    // and an empty text fail.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 65535;
}

LeaveCheck numberCheck(double minimum, double maximum, const QString &reset, const QString &text)
{
    return {minimum, maximum, reset,
            corvane::BoxRequest{QStringLiteral("Incorrect Value"), text, corvane::BoxIcon::Information}};
}

} // namespace

corvane::BoxRequest missingDataBox()
{
    // Shared by the outer form's refusal and by ProxyForm::ok(), so both show the same box.
    return {QStringLiteral("MISSING DATA"), QStringLiteral("ATTENTION: Missing required data!"),
            corvane::BoxIcon::Information};
}

void finishFtpForm(FormSpec &spec)
{
    spec.refusal = Refusal{true, missingDataBox()};
    for (FormField &f : spec.fields) {
        // Fields are found by name, so renaming txtPort or txtTimeout in connectionFields() would
        // silently drop their selection and their checks.
        f.selectOnEntry = f.name == QLatin1String("txtPort") || f.name == QLatin1String("txtTimeout")
                          || f.name == QLatin1String("txtFilter");
        // A port is 1 to 65535, not cut at the 16-bit limit.
        if (f.name == QLatin1String("txtPort"))
            f.leaveCheck = numberCheck(1, 65535, QStringLiteral("21"),
                                       QStringLiteral("<Port> must be a positive numerical value!"));
        else if (f.name == QLatin1String("txtTimeout"))
            f.leaveCheck = numberCheck(1, 999, QStringLiteral("30"), QStringLiteral("<Timeout> must be between 1 and 999!"));
    }
}

ProxyForm::ProxyForm(ProxySettings &held, Boxes boxes) : held_(held), boxes_(std::move(boxes))
{
    // This changes the held settings at once, so the 1080 stays there even when the dialog is
    // cancelled.
    if (held_.port < 1)
        held_.port = 1080;
    // For a kind outside the list this is the only text filled in here; host, user and password
    // are not taken over.
    texts_[Port] = kDefaultPort;
    // A hand-edited kind outside the list opens as "None".
    if (held_.type >= 0 && held_.type <= 7) {
        kind_ = held_.type;
        // The order must be that of Field, which indexes texts_.
        texts_ = {held_.host, QString::number(held_.port), held_.user, held_.password};
    }
}

void ProxyForm::select(int kind)
{
    // A combo box reports -1 when nothing is selected; ignoring it keeps kind_ a valid index into
    // kShown.
    if (kind >= 0 && kind <= 7)
        kind_ = kind;
}

bool ProxyForm::shown(Field f) const { return kShown[size_t(kind_)][f]; }

// What a kind shows it also needs: kind 1 needs host, port and user, but no password.
bool ProxyForm::required(Field f) const { return kind_ != 0 && shown(f); }

bool ProxyForm::portLeft()
{
    if (isPort(texts_[Port]))
        return true;
    boxes_({QStringLiteral("Incorrect Value"), QStringLiteral("<ProxyPort> must be a positive numerical value!"),
            corvane::BoxIcon::Information});
    // Only the form's text is reset; the caller must copy it into the box.
    texts_[Port] = kDefaultPort;
    return false;
}

bool ProxyForm::ok()
{
    bool missing = false;
    // A hidden field is never missing, even when its text is empty.
    for (Field f : {Host, Port, User, Password})
        missing |= required(f) && texts_[f].isEmpty();
    // Missing data is reported first, so an empty port that is needed gets this box and not the
    // one about its value.
    if (missing) {
        QApplication::beep();
        boxes_(missingDataBox());
        return false;
    }
    // The port is checked for kind 0 too, although its box is hidden then.
    if (!portLeft())
        return false;
    // Texts of hidden fields are stored as well: a password typed for kind 2 stays held after a
    // change to kind 5. toInt() cannot fail here, because portLeft() has accepted the text.
    held_ = ProxySettings{kind_, texts_[Host], texts_[Port].trimmed().toInt(), texts_[User], texts_[Password]};
    return true;
}

ProxyForm::Field ProxyForm::firstMissing() const
{
    for (Field f : {Host, Port, User, Password})
        if (required(f) && texts_[f].isEmpty())
            return f;
    // Host is also the answer when nothing is missing, as after ok() refused only the port.
    return Host;
}

ProxySetupDialog::ProxySetupDialog(ProxyForm &form, QWidget *parent, const SetupContext &context)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      form_(form), context_(context)
{
    setObjectName(QStringLiteral("frmProxySetup"));
    setWindowTitle(QStringLiteral("Proxy Setup"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Configure Proxy Settings"), this);
    auto *grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Proxy Type:"), frame), 0, 0);
    kinds_ = new QComboBox(frame);
    kinds_->setObjectName(QStringLiteral("cboProxyType"));
    kinds_->addItems(proxyKindNames());
    grid->addWidget(kinds_, 0, 1);
    // These three lists and the grid rows follow the order of ProxyForm::Field, because f is cast
    // to it below.
    const char *names[] = {"txtProxyHost", "txtProxyPort", "txtProxyUsername", "txtProxyPassword"};
    const char *captions[] = {"Proxy Host:", "Proxy Port:", "Proxy Username:", "Proxy Password:"};
    const char *pictures[] = {"Picture3", "Picture1", "Picture2", "Picture4"};
    for (int f = 0; f < 4; ++f) {
        labels_[size_t(f)] = new QLabel(QString::fromLatin1(captions[f]), frame);
        // The text is set before textChanged is connected, so this first fill does not run back
        // into the form.
        auto *edit = new QLineEdit(form.text(ProxyForm::Field(f)), frame);
        edit->setObjectName(QString::fromLatin1(names[f]));
        boxes_[size_t(f)] = edit;
        grid->addWidget(labels_[size_t(f)], f + 1, 0);
        grid->addWidget(edit, f + 1, 1);
        connect(edit, &QLineEdit::textChanged, this,
                [this, f](const QString &t) { form_.setText(ProxyForm::Field(f), t); });
        // entering a box selects its whole text
        edit->installEventFilter(this);
        auto *picker = new QToolButton(frame);
        picker->setObjectName(QString::fromLatin1(pictures[f]));
        picker->setText(QStringLiteral("<>"));
        picker->setToolTip(QStringLiteral("click to select command/variable"));
        connect(picker, &QToolButton::pressed, this, [this, edit] {
            edit->setFocus();
            popupPicker(edit, context_.localConstantCaptions, context_.globalConstantCaptions, this);
        });
        pickers_[size_t(f)] = picker;
        grid->addWidget(picker, f + 1, 2);
    }
    // Five characters are enough for 65535.
    boxes_[ProxyForm::Port]->setMaxLength(5);
    boxes_[ProxyForm::Password]->setEchoMode(QLineEdit::Password);
    // editingFinished comes on Enter and when the focus leaves the box. By then portLeft() has put
    // 1080 into the form, so the box is refreshed from it and the focus goes back to the port.
    connect(boxes_[ProxyForm::Port], &QLineEdit::editingFinished, this, [this] {
        if (!form_.portLeft()) {
            boxes_[ProxyForm::Port]->setText(form_.text(ProxyForm::Port));
            boxes_[ProxyForm::Port]->setFocus();
        }
    });
    outer->addWidget(frame);
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("&Ok"), this);
    save->setObjectName(QStringLiteral("cmdSave"));
    save->setToolTip(QStringLiteral("save"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setToolTip(QStringLiteral("cancel"));
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] {
        if (form_.ok()) {
            accept();
            return;
        }
        // ok() may have replaced a bad port in the form, so the box is refreshed before the focus
        // moves.
        boxes_[ProxyForm::Port]->setText(form_.text(ProxyForm::Port));
        boxes_[form_.firstMissing()]->setFocus();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only after addItems(), which already selects the first kind, and after the rows
    // that apply() touches exist.
    connect(kinds_, &QComboBox::currentIndexChanged, this, [this](int k) {
        form_.select(k);
        apply();
    });
    kinds_->setCurrentIndex(form.kind());
    // Needed besides the connection above: with kind 0 the index does not change, no signal comes,
    // and the four rows would stay visible.
    apply();
    // The dialog is held at its size hint, so it shrinks and grows as apply() hides and shows
    // rows.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool ProxySetupDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse click first gives the focus and then places the cursor, which would clear a
    // selection made right here; the zero timer selects once the click has been handled. With edit
    // as the context, nothing runs if the box is gone by then.
    if (event->type() == QEvent::FocusIn)
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void ProxySetupDialog::apply()
{
    for (int f = 0; f < 4; ++f) {
        // Hiding a row leaves its text alone, so going back to a kind brings the earlier entries
        // back.
        const bool on = form_.shown(ProxyForm::Field(f));
        labels_[size_t(f)]->setVisible(on);
        boxes_[size_t(f)]->setVisible(on);
        pickers_[size_t(f)]->setVisible(on);
    }
}

void showProxySetup(ProxySettings &held, QWidget *owner, const SetupContext &context)
{
    corvane::MessageBoxes *boxes = context.boxes;
    // Declared before the dialog so that it is destroyed after it; the dialog's handlers use the
    // form.
    ProxyForm form(held, [boxes](const corvane::BoxRequest &box) { showBox(boxes, box); });
    ProxySetupDialog dialog(form, owner, context);
    dialog.exec();
}

std::optional<QStringList> runFtpSetupForm(const FormSpec &spec, const SetupContext &context,
                                           const QStringList &data, ProxySettings &held)
{
    FormModel model(spec);
    model.load(data);
    SetupDialog dialog(model, context);
    auto *proxy = new QPushButton(QStringLiteral("Proxy Setup"), &dialog);
    proxy->setObjectName(QStringLiteral("cmdProxySetup"));
    proxy->setToolTip(QStringLiteral("configure proxy-settings"));
    dialog.layout()->addWidget(proxy);
    // The captured references stay valid because exec() below does not return before the dialog
    // closes. held changes as soon as the proxy dialog is accepted, even if this setup is
    // cancelled afterwards.
    QObject::connect(proxy, &QPushButton::clicked, &dialog, [&] { showProxySetup(held, &dialog, context); });
    dialog.exec();
    // Cancelling gives no value, which a caller can tell from a saved list that is empty.
    return dialog.result() == QDialog::Accepted ? dialog.saved() : std::nullopt;
}

} // namespace corvane::plugin::ftp

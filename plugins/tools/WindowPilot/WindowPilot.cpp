#include "WindowPilot.h"

#include "KeyList.h"
#include "KeySequence.h"
#include "platform/X11Keys.h"
#include "platform/X11Windows.h"

#include <QCursor>
#include <QMenu>
#include <QRegularExpression>

namespace corvane::plugins::windowpilot {

namespace {

// The leading number of a text, 0 when there is none.
double leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0;
}

constexpr int kPollMs = 100;
// How long a window may take to become active when the command gives no
// time-out: the dialog's default.
constexpr qint64 kDefaultActivationMs = 10000;

} // namespace

Identity WindowPilotCommand::identity() const
{
    Identity id{QStringLiteral("WindowPilot"), QStringLiteral("Tools")};
    id.tag = QStringLiteral("WINDOW-PILOT");
    // A value put into the keys is typed as text, never as a key combination.
    id.paramLanguages = {{2, ParamLanguage::KeySequence}};
    return id;
}

void WindowPilotCommand::work(Work &w, const QStringList &)
{
    const QString title = w.param(1);
    try {
        const std::vector<platform::KeyStroke> strokes = parseKeySequence(w.param(2));
        if (w.isOn(3)) {
            // The daemon keeps serving its events between the looks.
            const qint64 limitMs = qint64(leadingNumber(w.param(4)) * 1000);
            qint64 waitedMs = 0;
            bool found = limitMs > 0 && platform::X11Windows::windowExists(title);
            while (!found && waitedMs < limitMs) {
                if (!w.wait(kPollMs))
                    return; // the daemon is ending
                waitedMs += kPollMs;
                found = platform::X11Windows::windowExists(title);
            }
            if (!found) {
                w.addMessage(QStringLiteral("ERROR_WINDOW-PILOT: Timeout while waiting for window [%1]").arg(title), 2);
                if (w.isOn(6))
                    w.setError();
                return;
            }
        }
        w.info(QStringLiteral("Sending control-sequence to window [%1]").arg(title));
        // Keys go to whatever window holds the input focus: none is sent
        // before the server reports the target mapped, active and focused,
        // which it may take up to the command's time-out to become.
        const qint64 timeoutMs = qint64(leadingNumber(w.param(4)) * 1000);
        const platform::FocusWait focus{timeoutMs > 0 ? timeoutMs : kDefaultActivationMs,
                                        [&w](int ms) { return w.wait(ms); }};
        // Each key is sent and synchronised with the display before the next,
        // so the keys have reached the window when this returns either way.
        switch (platform::typeIntoWindow(title, strokes, focus)) {
        case platform::TypeResult::Typed:
        case platform::TypeResult::Stopped: // the daemon is ending
            break;
        case platform::TypeResult::NoWindow:
            throw RunError(QStringLiteral("No window titled [%1]").arg(title));
        }
    } catch (const std::exception &e) {
        w.fail(QStringLiteral("ERROR_WINDOW-PILOT: Could not send control-sequence to window [%1] [%2]")
                   .arg(title, QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandSendKeys");
    spec.title = QStringLiteral("Edit Command: Window Pilot");
    spec.frame = QStringLiteral("Command: WindowPilot");
    spec.paramCount = 6;
    FormField timeout = FormField::number(QStringLiteral("txtTimeout"), QStringLiteral("Timeout : (s.)"), 4, 1, 32767);
    timeout.wholeAtLeast = 1;
    FormField keys = FormField::text(QStringLiteral("txtKeySequence"), QStringLiteral("Key-Sequence :"), 2, true,
                                     QStringLiteral("Picture2"));
    keys.tooltip = QStringLiteral("put simultaneous key-strokes in ()");
    keys.pickerMenu = [](QLineEdit *box, const SetupContext &context, QWidget *owner) {
        keyListMenu(keyListItems(context.localConstantCaptions, context.globalConstantCaptions), box, owner)
            ->popup(QCursor::pos());
    };
    spec.fields = {
        FormField::text(QStringLiteral("txtWindow"), QStringLiteral("Window-Name to Send Control-Sequence to :"), 1,
                        true, QStringLiteral("picShowPopup2")),
        FormField::check(QStringLiteral("chkWait"), QStringLiteral("Wait For Window"), 3),
        timeout,
        FormField::check(QStringLiteral("chkTrapError"), QStringLiteral("Error on Timeout"), 6),
        keys,
        FormField::check(QStringLiteral("chkWaitKeys"), QStringLiteral("Wait For Sequence to be Processed by Application"),
                         5),
    };
    spec.rules.push_back(
        FormRule::enableWhen({QStringLiteral("txtTimeout"), QStringLiteral("chkTrapError")}, QStringLiteral("chkWait")));
    return spec;
}

std::optional<QStringList> WindowPilotCommand::setup(const SetupContext &context, const QStringList &data)
{
    QStringList d = data;
    while (d.size() < 7)
        d << QString();
    if (d[4].isEmpty())
        d[4] = QStringLiteral("10");
    return runSetupForm(setupForm(), context, d);
}

} // namespace corvane::plugins::windowpilot

/*
 * Carries out up to four steps on the X screen saver: switch it, read its time-out, read its state
 * and set its time-out. Each step has its own check box parameter, and they share one display
 * connection that is opened when first needed. An error in any step ends the run and is reported
 * once. The setup dialog uses other values than the stored parameters for its option buttons, so
 * toForm() and fromForm() translate on the way in and out.
 */
#include "DisplayIdle.h"

#include "platform/X11ScreenSaver.h"
#include "plugins/framework/VariableFields.h"

#include <cmath>

namespace corvane::plugins::displayidle {

using platform::X11ScreenSaver;

namespace {

// A whole number as the dialog writes it; anything else is refused.
int wholeNumber(const QString &text)
{
    // An empty text is no number either and ends in the error below. Forms such as "1e3" are
    // accepted.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw RunError(QStringLiteral("Type mismatch: \"%1\" is no number").arg(text));
    // Tested before rounding, so 32767.4 is refused as well, and the conversion to int below stays
    // in range.
    if (std::fabs(v) > 32767)
        throw RunError(QStringLiteral("Overflow: %1").arg(text));
    // Halves go away from zero: 2.5 becomes 3.
    return int(std::lround(v));
}

} // namespace

Identity DisplayIdleCommand::identity() const
{
    return Identity{QStringLiteral("DisplayIdle"), QStringLiteral("Windows")};
}

void DisplayIdleCommand::work(Work &w, const QStringList &)
{
    try {
        // Opened once the command has something to do on the display.
        std::optional<X11ScreenSaver> saver;
        // With all four check boxes off the display is never opened. The steps call this inside
        // the outer try, so a failure to open is reported like any other.
        auto display = [&]() -> X11ScreenSaver & {
            if (!saver)
                saver.emplace();
            return *saver;
        };
        // The order of the steps shows in the results: the state read further down is the one
        // after this switch, while the time-out is read before a new one is set.
        if (w.isOn(10)) {
            // Converted before the display is touched, so a wrong parameter changes nothing.
            const bool on = wholeNumber(w.param(1)) != 0;
            display().setEnabled(on);
            if (w.param(1) == QLatin1String("0"))
                w.info(QStringLiteral("DisplayIdle has been disabled"));
            else if (w.param(1) == QLatin1String("1"))
                w.info(QStringLiteral("DisplayIdle has been enabled"));
        }
        if (w.isOn(2)) {
            const QString seconds = QString::number(display().timeoutSeconds());
            w.setVariable(w.param(3), w.param(4), seconds);
            w.info(QStringLiteral("Current DisplayIdle Timeout is %1 sec.").arg(seconds));
        }
        if (w.isOn(5)) {
            const bool on = display().enabled();
            w.setVariable(w.param(6), w.param(7), on ? QStringLiteral("1") : QStringLiteral("0"));
            w.info(on ? QStringLiteral("DisplayIdle is currently enabled")
                      : QStringLiteral("DisplayIdle is currently disabled"));
        }
        if (w.isOn(8)) {
            const int seconds = wholeNumber(w.param(9));
            try {
                display().setTimeoutSeconds(seconds);
            } catch (const std::out_of_range &e) {
                throw RunError(QString::fromUtf8(e.what()));
            }
            w.info(QStringLiteral("DisplayIdle Timeout has been set to %1 sec.").arg(w.param(9)));
        }
    } catch (const std::exception &e) {
        // Steps already done stay done.
        w.fail(QStringLiteral("ERROR_SETDISPLAYIDLE: Could not read/adjust DisplayIdle settings [%1]")
                   .arg(QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandSetDisplayIdle");
    spec.title = QStringLiteral("Edit Command: DisplayIdle");
    spec.frame = QStringLiteral("Command: DisplayIdle");
    spec.paramCount = 10;
    spec.fields = {
        FormField::check(QStringLiteral("chkEnableDisable"), QStringLiteral("Set DisplayIdle"), 10),
        FormField::options(QStringLiteral("optEnableDisable"), QStringLiteral("Enable or Disable DisplayIdle"), 1,
                           {QStringLiteral("Enable"), QStringLiteral("Disable")}),
    };
    // The three numbers are the parameters for the check box, the variable number and the scope;
    // they must match those that work() reads.
    addVariableFields(spec,
                      {QStringLiteral("chkSaveTimeout"), QStringLiteral("Put Timeout in Variable :"),
                       QStringLiteral("cmbVarNum"), QStringLiteral("optScope"),
                       QStringLiteral("Get DisplayIdle Timeout (sec.)")},
                      2, 3, 4, true);
    addVariableFields(spec,
                      {QStringLiteral("chkSaveStatus"), QStringLiteral("Put Status in Variable :"),
                       QStringLiteral("cmbVarnumStatus"), QStringLiteral("optScopeStatus"),
                       QStringLiteral("Get DisplayIdle Status")},
                      5, 6, 7, true);
    spec.fields.push_back(FormField::check(QStringLiteral("chkSetTimeout"), QStringLiteral("Set DisplayIdle Timeout to :"), 8));
    FormField timeout = FormField::number(QStringLiteral("txtTimeout"), QStringLiteral("Set DisplayIdle Timeout (sec.)"),
                                          9, 0, 65535, false);
    timeout.leaveCheck = LeaveCheck{0, 65535, QString(),
                                    {QStringLiteral("Value Not Numerical"),
                                     QStringLiteral("Please enter a numeric value between 0 and 65535"),
                                     corvane::BoxIcon::Warning}};
    spec.fields.push_back(timeout);
    // Rules find their fields by name, so a renamed field must be renamed here too.
    spec.rules.push_back(FormRule::enableWhen({QStringLiteral("optEnableDisable")}, QStringLiteral("chkEnableDisable")));
    spec.rules.push_back(FormRule::enableWhen({QStringLiteral("txtTimeout")}, QStringLiteral("chkSetTimeout")));
    spec.rules.push_back(FormRule::requireWhen({QStringLiteral("txtTimeout")}, QStringLiteral("chkSetTimeout")));
    return spec;
}

QStringList toForm(QStringList data)
{
    // Index 0 is unused, so ten parameters need eleven entries; a new or short line is filled up
    // before the fixed indexes below are used.
    while (data.size() < 11)
        data << QString();
    // The form holds the index of the button, and Enable comes first: a stored "0" selects button
    // 1, Disable. Everything else, an empty value included, selects Enable.
    data[1] = data[1] == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0");
    for (int k : {4, 7})
        data[k] = scopeToForm(data[k]);
    return data;
}

QStringList fromForm(QStringList params)
{
    // params holds 1..10 from index 0
    params[0] = params[0] == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    // Parameters 4 and 7, the scopes, stand at 3 and 6 here because this list has no unused first
    // entry.
    for (int i : {3, 6})
        params[i] = scopeFromForm(params[i]);
    return params;
}

std::optional<QStringList> DisplayIdleCommand::setup(const SetupContext &context, const QStringList &data)
{
    // The two conversions must stay each other's inverse, or opening and saving the dialog would
    // change the command: a stored "0" becomes "1" in the form and "0" again.
    return runSetupForm(setupForm(), context, data, toForm, fromForm);
}

} // namespace corvane::plugins::displayidle

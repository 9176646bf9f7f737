/*
 * Holds the global settings as the controls show them, texts included, together with which
 * controls are enabled. Setters store a value, some after limiting it, and notify the listeners;
 * the leave methods check a text when its field is left and put a start value in place of one they
 * refuse. The plain autostart setters change the model alone, while the choose methods, meant for
 * the user's own changes, also call applyAutostart. A caller that loads settings must therefore
 * use the plain setters.
 */
#include "manager/settings/GlobalSettings.h"

#include "core/ValueReading.h"

#include <QLocale>

#include <algorithm>

namespace corv {

namespace {

// The whole text, blanks around it allowed, is a number ("." decimal sign).
bool isNumeric(const QString &t, double *value = nullptr)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(t.trimmed(), &ok);
    if (value)
        *value = v;
    return ok;
}

// Returns true so that a leave method can show the box and report the refusal in one statement.
bool refuse(MessageBoxes &boxes, const QString &text)
{
    boxes.show(QStringLiteral("Illegal Value"), text, BoxIcon::Warning);
    return true;
}

bool refuseNonNumeric(MessageBoxes &boxes, const QString &name)
{
    return refuse(boxes, QStringLiteral("Illegal <") + name + QStringLiteral("> value, must be a numeric value!"));
}

} // namespace

// True means that the text was refused and replaced. The start value goes through the field's own
// setter, so its limits apply and listeners are told before the message box opens.
bool GlobalSettingsModel::leaveNumeric(MessageBoxes &boxes, const QString &text,
                                       void (GlobalSettingsModel::*set)(const QString &),
                                       const QString &startValue, const QString &name)
{
    if (isNumeric(text))
        return false;
    (this->*set)(startValue);
    return refuseNonNumeric(boxes, name);
}

bool GlobalSettingsModel::leaveMaxLinesLogfile(MessageBoxes &boxes)
{
    return leaveNumeric(boxes, maxLinesLogfile, &GlobalSettingsModel::setMaxLinesLogfile, QStringLiteral("10000"),
                        QStringLiteral("MaxlinesLogfile"));
}

bool GlobalSettingsModel::leavePollingRate(MessageBoxes &boxes)
{
    return leaveNumeric(boxes, pollingRate, &GlobalSettingsModel::setPollingRate, QStringLiteral("1"),
                        QStringLiteral("PollingRate"));
}

bool GlobalSettingsModel::leaveIdleTimestampValue(MessageBoxes &boxes)
{
    double v = 0;
    if (!isNumeric(idleTimestampValueText, &v)) {
        setIdleTimestampValue(QStringLiteral("30"));
        return refuseNonNumeric(boxes, QStringLiteral("IdleTimestampValue"));
    }
    // A number that is too small is raised without a message: 0.5 becomes 1 and the field counts
    // as accepted.
    if (v < 1)
        setIdleTimestampValue(QStringLiteral("1"));
    return false;
}

bool GlobalSettingsModel::leaveAutoRestart(MessageBoxes &boxes)
{
    for (QChar c : autoRestart) {
        // isDigit also accepts the digits of other scripts, so the code is held below 128. An
        // empty text passes; "6h30" is refused at the "h" and the field is emptied.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char(':')) {
            setAutoRestart(QString());
            return refuse(boxes, QStringLiteral("Illegal <Wake-up Call> value, must be in hh:mm format!"));
        }
    }
    return false;
}

// The text must be a whole number: 80.5 lies in the range but differs from int(v) and is refused.
// The range is tested first, so the conversion to int meets only values that fit.
bool GlobalSettingsModel::leaveRemotePort(MessageBoxes &boxes)
{
    double v = 0;
    if (!isNumeric(remotePortText, &v)) {
        setRemotePort(QStringLiteral("7766"));
        return refuseNonNumeric(boxes, QStringLiteral("RemotePort"));
    }
    // A port outside the range would make the daemon and the client fail
    // to bind or reach each other, with no word of why.
    if (v < 1 || v > 65535 || v != int(v)) {
        setRemotePort(QStringLiteral("7766"));
        return refuse(boxes, QStringLiteral("Illegal <RemotePort> value, must be a port number from 1 to 65535!"));
    }
    return false;
}

bool GlobalSettingsModel::leaveComTimeout(MessageBoxes &boxes)
{
    return leaveNumeric(boxes, comTimeoutText, &GlobalSettingsModel::setComTimeout, QStringLiteral("5"),
                        QStringLiteral("CommunicationTimeout"));
}

bool GlobalSettingsModel::leaveHistory(MessageBoxes &boxes)
{
    return leaveNumeric(boxes, historyText, &GlobalSettingsModel::setHistory, QStringLiteral("10"),
                        QStringLiteral("History"));
}

GlobalSettingsModel::GlobalSettingsModel(ManagerState &state) : st_(state) {}

// Setters call this last, when the value and the enabled flags that depend on it agree, so
// listeners do not see a half-made change.
void GlobalSettingsModel::notify()
{
    changed.notify();
}

void GlobalSettingsModel::setDirwatchTitle(const QString &t) { dirwatchTitle = t; notify(); }
void GlobalSettingsModel::setLogDirectory(const QString &t) { logDirectory = t; notify(); }
void GlobalSettingsModel::setPollingRate(const QString &t) { pollingRate = t; notify(); }
void GlobalSettingsModel::setInitialGlobalValue(const QString &t) { initialGlobalValue = t; notify(); }
void GlobalSettingsModel::setAutoRestart(const QString &t) { autoRestart = t; notify(); }

void GlobalSettingsModel::setMaxLinesLogfile(const QString &t)
{
    // The limit acts at every change, not just when the field is left: "-5" is stored as "0".
    maxLinesLogfile = val(t) < 0 ? QStringLiteral("0") : t;
    notify();
}

void GlobalSettingsModel::setIdleTimestampValue(const QString &t)
{
    idleTimestampValueText = t;
    notify();
}

void GlobalSettingsModel::setRemotePort(const QString &t)
{
    remotePortText = t;
    notify();
}

void GlobalSettingsModel::setComTimeout(const QString &t)
{
    comTimeoutText = val(t) < 1 ? QStringLiteral("1") : t;
    notify();
}

void GlobalSettingsModel::setHistory(const QString &t)
{
    const int n = valInt(t);
    // "0" becomes "1" and "25" becomes "20"; a text within 1 to 20 is kept as typed.
    historyText = n < 1 ? QStringLiteral("1") : n > 20 ? QStringLiteral("20") : t;
    notify();
}

// Limited again here, so the size is 1 to 20 whatever the text holds.
int GlobalSettingsModel::historySize() const { return std::clamp(valInt(historyText), 1, 20); }
// setRemotePort stores any text, so the range is settled only once leaveRemotePort has run.
int GlobalSettingsModel::remotePort() const { return valInt(remotePortText); }
int GlobalSettingsModel::comTimeoutSeconds() const { return valInt(comTimeoutText); }

// A value that checkValue turns down changes nothing and notifies nobody; the other setters that
// return bool and take a number do the same.
bool GlobalSettingsModel::setEnableLogging(int v)
{
    if (!checkValue(v))
        return false;
    enableLogging = v;
    const bool on = v == 1;
    logDirEnabled = browseLogdirEnabled = dailyLoggingEnabled = on;
    // The line limit applies only with logging on and daily logging off. setDailyLogging keeps the
    // same rule, so the two can be set in either order.
    maxLinesEnabled = on && dailyLogging == 0;
    notify();
    return true;
}

bool GlobalSettingsModel::setDailyLogging(int v)
{
    if (!checkValue(v))
        return false;
    dailyLogging = v;
    maxLinesEnabled = v == 0 && enableLogging == 1;
    notify();
    return true;
}

bool GlobalSettingsModel::setAutoLogInternal(int v)
{
    if (!checkValue(v))
        return false;
    autoLogInternal = v;
    notify();
    return true;
}

bool GlobalSettingsModel::setProcessRO(int v)
{
    if (!checkValue(v))
        return false;
    processRO = v;
    notify();
    return true;
}

bool GlobalSettingsModel::setIdleTimestamp(int v)
{
    if (!checkValue(v))
        return false;
    idleTimestamp = v;
    idleValueEnabled = v == 1;
    notify();
    return true;
}

bool GlobalSettingsModel::setAutoStart(int v)
{
    if (!checkValue(v))
        return false;
    autoStart = v;
    autostartOptionsEnabled = serviceButtonEnabled = v == 1;
    notify();
    return true;
}

void GlobalSettingsModel::setAutoStartState(AutoStartForm form)
{
    autoStartState = form;
    notify();
}

bool GlobalSettingsModel::chooseAutoStart(int v)
{
    if (!checkValue(v))
        return false;
    // The old state must be read before setAutoStart overwrites it: only a real change between on
    // and off reaches applyAutostart, and setting the same state again does not.
    const bool was = autoStart == 1;
    formBeforeChange = autoStartState;
    setAutoStart(v);
    if (applyAutostart && was != (v == 1))
        applyAutostart(v == 1, autoStartState);
    return true;
}

void GlobalSettingsModel::chooseAutoStartState(AutoStartForm form)
{
    if (form == autoStartState || form == AutoStartForm::None)
        return;
    // Saved before the new form replaces it, since apply needs it to know whether a service has to
    // be removed. With autostart off the form is only remembered.
    formBeforeChange = autoStartState;
    setAutoStartState(form);
    if (autoStart == 1 && applyAutostart)
        applyAutostart(true, form);
}

void GlobalSettingsModel::toggleAutoCreateShortcut()
{
    // This option lives in the shared ManagerState, where AutostartActions::createEntry reads it.
    // Switching it neither writes nor removes an entry.
    st_.autoCreateShortcut = !st_.autoCreateShortcut;
    notify();
}

bool GlobalSettingsModel::setEncrypt(int v)
{
    if (!checkValue(v))
        return false;
    encrypt = v;
    notify();
    return true;
}

void GlobalSettingsModel::setFontList(const QStringList &fonts)
{
    fontList = fonts;
    std::sort(fontList.begin(), fontList.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    notify();
}

bool GlobalSettingsModel::selectFont(const QString &name)
{
    for (const QString &f : fontList) {
        if (f.compare(name, Qt::CaseInsensitive) == 0) {
            // The list's spelling is stored, not the caller's. A font that is not in the list
            // leaves the current one in place.
            font = f;
            notify();
            return true;
        }
    }
    return false;
}

void GlobalSettingsModel::setFontSize(int size)
{
    fontSize = std::clamp(size, kFontSizeMin, kFontSizeMax);
    // The label is made from the limited size, so it shows the size in use and not the one asked
    // for.
    fontSizeLabel = QStringLiteral("Size (%1) :").arg(fontSize);
    notify();
}

} // namespace corv

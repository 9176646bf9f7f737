// The global settings of the main window as a model: every value of the
// [CONFIGURATION] section with the enabled state of the controls that
// depend on it. A setter behaves like the user's change of its control: it
// runs the control's handler (dependent controls, autostart). Setters that
// a control would refuse return false. The model is the one owner of these
// values: the rest of the manager reads them here.
#pragma once

#include "core/MessageBoxes.h"
#include "manager/app/Listeners.h"
#include "manager/app/ManagerState.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace corv {

enum class AutoStartForm { None = 0, Normal = 1, SystemTray = 2, Service = 3, Hidden = 4 };

class GlobalSettingsModel {
public:
    static constexpr int kFontSizeMin = 6;
    static constexpr int kFontSizeMax = 20;

    explicit GlobalSettingsModel(ManagerState &state);

    // Told after the model changed (views refresh from it).
    Listeners changed;
    // Applies or removes autostart on this computer (entry or service):
    // (autoStart ticked, chosen form). Called only by the user's clicks.
    std::function<void(bool, AutoStartForm)> applyAutostart;
    // The form selected before the user's latest autostart click: what
    // applyAutostart may have to undo.
    AutoStartForm formBeforeChange = AutoStartForm::Normal;

    // texts
    QString dirwatchTitle = QStringLiteral("Corvane");
    QString logDirectory;
    QString maxLinesLogfile = QStringLiteral("10000");
    QString pollingRate = QStringLiteral("1");
    QString initialGlobalValue = QStringLiteral("0");
    QString idleTimestampValueText = QStringLiteral("30");
    QString remotePortText = QStringLiteral("7766");
    QString comTimeoutText = QStringLiteral("5");
    QString autoRestart;
    QString historyText = QStringLiteral("10");
    // check boxes (0, 1 or 2)
    int enableLogging = 0;
    int dailyLogging = 0;
    int autoLogInternal = 1;
    int processRO = 0;
    int idleTimestamp = 1;
    int autoStart = 0;
    int encrypt = 0;
    AutoStartForm autoStartState = AutoStartForm::Normal;
    // log window font
    QStringList fontList; // installed screen fonts, sorted
    QString font;
    int fontSize = 8;
    QString fontSizeLabel = QStringLiteral("Size (8) :");

    // enabled state of dependent controls
    bool logDirEnabled = false;
    bool browseLogdirEnabled = false;
    bool dailyLoggingEnabled = false;
    bool maxLinesEnabled = false;
    bool idleValueEnabled = true;
    bool autostartOptionsEnabled = false;
    bool serviceButtonEnabled = false;

    void setDirwatchTitle(const QString &t);
    void setLogDirectory(const QString &t);
    void setMaxLinesLogfile(const QString &t); // a negative number becomes "0"
    void setPollingRate(const QString &t);
    void setInitialGlobalValue(const QString &t);
    void setIdleTimestampValue(const QString &t);
    void setRemotePort(const QString &t);
    void setComTimeout(const QString &t); // a number below 1 becomes "1"
    void setAutoRestart(const QString &t);
    void setHistory(const QString &t); // kept within 1..20
    int historySize() const;
    // The numbers of the remote boxes, as the connection uses them.
    int remotePort() const;
    int comTimeoutSeconds() const;

    bool setEnableLogging(int v);
    bool setDailyLogging(int v);
    bool setAutoLogInternal(int v);
    bool setProcessRO(int v);
    bool setIdleTimestamp(int v);
    bool setAutoStart(int v);
    bool setEncrypt(int v);
    void setAutoStartState(AutoStartForm form);
    // The user's click of "Enable AutoStart" and of a start-mode option.
    bool chooseAutoStart(int v);
    void chooseAutoStartState(AutoStartForm form);
    // "AutoCreate Startup Shortcut": whether autostart writes its entry.
    bool autoCreateShortcut() const { return st_.autoCreateShortcut; }
    void toggleAutoCreateShortcut();

    // Leaving a box: a refused text is reported in a box and replaced by
    // the box's start value; true when the focus is to return to the box.
    bool leaveMaxLinesLogfile(MessageBoxes &boxes);
    bool leavePollingRate(MessageBoxes &boxes);
    bool leaveIdleTimestampValue(MessageBoxes &boxes);
    bool leaveAutoRestart(MessageBoxes &boxes);
    bool leaveRemotePort(MessageBoxes &boxes); // a port is 1 to 65535
    bool leaveComTimeout(MessageBoxes &boxes);
    bool leaveHistory(MessageBoxes &boxes);

    void setFontList(const QStringList &fonts);
    // Selects the installed font whose name equals `name` without regard to
    // case; false (choice unchanged) when none does.
    bool selectFont(const QString &name);
    void setFontSize(int size); // limited to the slider's range

private:
    // A box whose text must be a number: a refused text gets `startValue`.
    bool leaveNumeric(MessageBoxes &boxes, const QString &text, void (GlobalSettingsModel::*set)(const QString &),
                      const QString &startValue, const QString &name);
    bool checkValue(int v) const { return v >= 0 && v <= 2; }
    void notify();
    ManagerState &st_;
};

} // namespace corv

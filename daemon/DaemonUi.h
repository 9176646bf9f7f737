// What the engine asks of the daemon's windows: main window, log window,
// notification-area icon, message bar and activity monitor. The engine only
// talks to this interface; HeadlessUi serves when there is no display.
#pragma once

#include <QString>

namespace corvd {

// What a Dirwatcher is doing, as the activity monitor shows it (its picture
// and colour). The values are the monitor model's row states.
enum class MonitorState {
    Keep = -1,     // leave the row's picture and colour as they are
    Idle = 0,      // waiting for its next firing
    Active = 1,    // fired by its own timer or trigger
    Branch = 2,    // run by another Dirwatcher's script
};

class DaemonUi {
public:
    virtual ~DaemonUi() = default;
    virtual bool isHeadless() const { return true; }

    // main window
    virtual void setCaption(const QString &) {}
    virtual void showMainWindow(bool /*visible*/) {}
    virtual void setBusyCursor(bool) {}
    virtual void setStatusText(const QString &) {}
    // notification-area icon
    virtual void setTrayIconPresent(bool) {}
    virtual void setTrayPicture(int /*picture*/) {}
    virtual void setTrayTooltip(const QString &) {}
    virtual void startStartupAnimation() {}
    virtual void stopStartupAnimation() {}
    virtual void setProcessingShown(bool /*processing*/) {}
    // log window: one line as WriteLog hands it on
    virtual void addLogLine(const QString & /*timestamp*/, const QString & /*text*/, int /*level*/,
                            int /*dirwatcher*/ /* -1 for system lines */) {}
    virtual void clearLog() {}
    // message bar
    virtual void setMessageBar(const QString & /*text*/, int /*level*/) {}
    // activity monitor: a Dirwatcher's last log message, and what it is
    // doing (MonitorState::Keep keeps icon and colour, an empty text keeps
    // that field, a blank empties it)
    virtual void updateMonitorRow(int /*dirwatcher*/, const QString & /*message*/) {}
    virtual void monitorActivity(int /*dirwatcher*/, MonitorState /*state*/, const QString & /*status*/,
                                 const QString & /*queue*/, const QString & /*lastCommand*/,
                                 const QString & /*parent*/) {}
    // Brings a window of process `pid` on the daemon's display to the
    // front; false when it has none there.
    virtual bool bringToFront(qint64 /*pid*/) { return false; }
    // A reload has replaced the Dirwatchers and emptied the log: windows take
    // their stored placement again and the log selector its new entries.
    virtual void configurationReloaded() {}
};

// The daemon without a display: no window, no icon, nothing waits.
class HeadlessUi : public DaemonUi {};

} // namespace corvd

// WidgetUi puts the daemon's windows behind DaemonUi: the log window, the
// message bar, the activity monitor and its setup, the notification-area
// icon with its menus, the buffer-size dialog and the about box. Every
// window is a thin view over the models of WindowModels.h.
#pragma once

#include "daemon/DaemonUi.h"
#include "daemon/EngineView.h"
#include "daemon/windows/WindowModels.h"

#include <QObject>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace corvd::windows {

class LogWindow;
class MessageBar;
class MonitorWindow;
class MonitorSetupDialog;

class WidgetUi : public QObject, public DaemonUi {
    Q_OBJECT
public:
    WidgetUi();
    ~WidgetUi() override;
    // Makes the windows; from here on they read and ask the engine through
    // an EngineView, never the engine itself.
    void attach(Engine &engine);
    EngineView &engineView() { return *view_; }

    bool isHeadless() const override { return false; }
    void setCaption(const QString &caption) override;
    void showMainWindow(bool visible) override;
    void setBusyCursor(bool busy) override;
    void setStatusText(const QString &text) override;
    void setTrayIconPresent(bool present) override;
    void setTrayPicture(int picture) override;
    void setTrayTooltip(const QString &text) override;
    void startStartupAnimation() override;
    void stopStartupAnimation() override;
    void setProcessingShown(bool processing) override;
    void addLogLine(const QString &timestamp, const QString &text, int level, int dirwatcher) override;
    void clearLog() override;
    void setMessageBar(const QString &text, int level) override;
    void updateMonitorRow(int dirwatcher, const QString &message) override;
    void monitorActivity(int dirwatcher, MonitorState state, const QString &status, const QString &queue,
                         const QString &lastCommand, const QString &parent) override;
    void configurationReloaded() override;
    bool bringToFront(qint64 pid) override;

    // Handlers of the windows and menus.
    void toolbarAction(const QString &key);
    void selectLog(int position);
    void setLogWindowEnabled(bool on);
    void rebuildLogWindow();
    void loadWindowSettings();
    void saveWindowSettings();
    void setMessageBarOn(bool on);
    void setMessageBarOnTop(bool on);
    void showMonitor();
    void hideMonitor();
    void saveMonitorLayout();
    void openMonitorSetup();
    void openBufferSize();
    void openAbout();
    void trayActivated(int reason);
    // Shows what has been queued since the last refresh (runs at most ten
    // times a second; tests call it directly).
    void refresh();

    LogWindow *logWindow() const { return logWindow_.get(); }
    MessageBar *messageBar() const { return messageBar_.get(); }
    MonitorWindow *monitorWindow() const { return monitorWindow_.get(); }
    LogListModel &logModel() { return logModel_; }
    MonitorModel &monitorModel() { return monitorModel_; }
    QAction *menuItem(const QString &name) const;
    QString trayTooltipText() const { return tooltip_; }
    bool messageBarOn() const { return messageBarOn_; }

    // The maker's web address the about box links to.
    static QString makerAddress();

private:
    void buildMenus();
    QIcon picture(int index) const;
    void scheduleRefresh();

    std::optional<EngineView> view_;
    LogListModel logModel_;
    MonitorModel monitorModel_;
    std::unique_ptr<LogWindow> logWindow_;
    std::unique_ptr<MessageBar> messageBar_;
    std::unique_ptr<MonitorWindow> monitorWindow_;
    std::unique_ptr<MonitorSetupDialog> monitorSetup_;
    std::unique_ptr<QMenu> trayMenu_, barMenu_, logMenu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<QTimer> refreshTimer_, startupTimer_;
    int selectedLog_ = 0;
    bool messageBarOn_ = false;
    int busyDepth_ = 0;
    int startupFrame_ = 0;
    bool noTrayNoted_ = false;
    bool trayWanted_ = false;
    // Queued for the next refresh.
    bool barPending_ = false;
    QString barText_;
    QColor barColour_;
    QString tooltip_;
    bool tooltipPending_ = false;
};

} // namespace corvd::windows

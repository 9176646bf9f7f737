// What the daemon's windows see of the engine: the state they show and the
// few things their commands ask of it. The windows hold this view, never the
// engine, so a change inside the engine reaches them only through here.
#pragma once

#include "daemon/Dirwatcher.h"

#include <QString>
#include <functional>
#include <vector>

namespace corvane {
class Clock;
class MessageBoxes;
class SettingsStore;
} // namespace corvane

namespace corvd {

class Engine;

class EngineView {
public:
    explicit EngineView(Engine &engine) : e_(&engine) {}

    // Start-up has finished: the log takes lines and the windows may open.
    bool loggingReady() const;
    bool processingRuns() const;
    // Auto-started into the notification area: no window opens by itself
    // and the icon leaves out its stopped and running pictures.
    bool hiddenMode() const;
    const std::vector<Dirwatcher> &dirwatchers() const;
    QString versionText() const;
    // The log list's font as configured (family, point size), texts as read.
    QString logWindowFont() const;
    QString logWindowFontSize() const;

    // While the activity monitor is open, the engine hands each Dirwatcher's
    // activity to the windows (DaemonUi::monitorActivity); closed, it stops.
    bool activityMonitorOpen() const;
    void setActivityMonitorOpen(bool open);

    // A line in the system log.
    void logSystemLine(const QString &text, int level);
    // The lines kept for the log window, oldest first: log 0 holds every
    // line, log n those of the Dirwatcher at index n - 1.
    void forEachLogLine(int log,
                        const std::function<void(const QString &timestamp, const QString &text, int level)> &line) const;
    // Empties the log window, its buffers and the error count.
    void clearLogs();
    int errorCount() const;
    int logBufferSize() const;
    void setLogBufferSize(int lines);
    bool logWindowEnabled() const;
    void setLogWindowEnabled(bool on);

    // The windows' commands.
    void setProcessing(bool run); // as "Start" / "Stop" from the toolbar
    void endDaemon();
    void reloadConfiguration();
    void startManager();

    corvane::Clock &clock() const;
    corvane::MessageBoxes &boxes() const;
    corvane::SettingsStore &registry() const;

private:
    Engine *e_;
};

} // namespace corvd

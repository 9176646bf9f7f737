/*
 * Forwards what the daemon's windows ask to the engine part that holds it: plain values come from
 * e_->st, log matters go to the logger, and commands go to the processing object. Nothing is
 * stored here except the engine pointer, so each getter reads the engine's value at the time of
 * the call. The engine must therefore outlive the view.
 */
#include "daemon/EngineView.h"

#include "daemon/Engine.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "daemon/State.h"

namespace corvd {

using namespace corvane;

bool EngineView::loggingReady() const { return e_->st.loggingReady; }
bool EngineView::processingRuns() const { return e_->st.processing; }
bool EngineView::hiddenMode() const { return e_->st.hiddenMode; }
// Hands out the engine's own list, not a copy: a pointer or iterator to an element is lost once
// the vector reallocates, so don't keep one across changes.
const std::vector<Dirwatcher> &EngineView::dirwatchers() const { return e_->st.dirwatchers; }
QString EngineView::versionText() const { return e_->st.versionText; }
QString EngineView::logWindowFont() const { return e_->st.settings.LogwindowFont; }
QString EngineView::logWindowFontSize() const { return e_->st.settings.LogwindowFontSize; }

bool EngineView::activityMonitorOpen() const { return e_->st.monitorVisible; }
void EngineView::setActivityMonitorOpen(bool open) { e_->st.monitorVisible = open; }

void EngineView::logSystemLine(const QString &text, int level) { e_->writeLog(LogKind::System, text, level); }

void EngineView::forEachLogLine(
    int log, const std::function<void(const QString &timestamp, const QString &text, int level)> &line) const
{
    const Logger &logger = e_->logger();
    // Negative values select the total log too, not just 0.
    for (const LogEntry &entry : log > 0 ? logger.dirwatcherLog(log) : logger.totalLog())
        line(entry.Timestamp, entry.Message, entry.mType.toInt());
}

void EngineView::clearLogs() { e_->logger().clearLogs(); }
int EngineView::errorCount() const { return e_->logger().errorCount(); }
int EngineView::logBufferSize() const { return e_->logger().bufferSize(); }
void EngineView::setLogBufferSize(int lines) { e_->logger().setBufferSize(lines); }
bool EngineView::logWindowEnabled() const { return e_->logger().logWindowEnabled(); }
void EngineView::setLogWindowEnabled(bool on) { e_->logger().setLogWindowEnabled(on); }

void EngineView::setProcessing(bool run)
{
    e_->processing().controlProcessing(run ? Processing::Control::Start : Processing::Control::Stop);
}
void EngineView::endDaemon() { e_->processing().endProgram(); }
void EngineView::reloadConfiguration() { e_->processing().requestReload(); }
void EngineView::startManager() { e_->processing().startManager(); }

// The method is const, but e_ points to a non-const Engine, so this and the next two can hand out
// modifiable objects.
corvane::Clock &EngineView::clock() const { return e_->clock(); }
corvane::MessageBoxes &EngineView::boxes() const { return e_->boxes(); }
corvane::SettingsStore &EngineView::registry() const { return e_->registry(); }

} // namespace corvd

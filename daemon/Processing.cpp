#include "daemon/Processing.h"

#include "daemon/ScriptRunner.h"

#include "core/ProgramStart.h"
#include "core/ValueReading.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
#include "daemon/RemoteServer.h"
#include "daemon/Scheduler.h"
#include "daemon/State.h"

#include <QDir>
#include <QProcess>
#include <climits>
#include <cmath>
#include <exception>

namespace corvd {

using namespace corvane;

namespace {
constexpr LogKind kSystem = LogKind::System;

QString enabledWord(int enabled)
{
    switch (enabled) {
    case 1: return QStringLiteral("] is enabled");
    case 2: return QStringLiteral("] is standby");
    default: return QStringLiteral("] is disabled");
    }
}
} // namespace

Processing::Processing(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log, Scheduler &scheduler,
                       ScriptRunner &runner, DaemonConfigStore &config, std::function<RemoteServer &()> remote,
                       QString programDir, bool serviceBuild, std::function<void(int exitCode)> requestExit,
                       std::function<bool()> exitRequested)
    : st_(st), clock_(clock), ui_(ui), log_(log), scheduler_(scheduler), runner_(runner), config_(config),
      remote_(std::move(remote)), programDir_(std::move(programDir)), serviceBuild_(serviceBuild),
      requestExit_(std::move(requestExit)), exitRequested_(std::move(exitRequested))
{
    // The final unload, one second after EndProgram.
    stopTimer_ = clock_.makeTimer([this] {
        stopTimer_->stop();
        requestExit_(0);
    });
}

Processing::~Processing() = default;

// ------------------------------------------------------------ start / stop

void Processing::controlProcessing(Control action)
{
    DaemonState &st = st_;
    if (action == Control::Start && !st.processing && !ending_) {
        ui_.setProcessingShown(true);
        st.processing = true;
        const unsigned request = ++switches_;
        remote_().sendRemoteMessage(QStringLiteral("CONTROL]~[START"));
        // The notice waits for the manager's acknowledgement while events
        // are served: a stop, another start or the end of the program that
        // came meanwhile has the last word, and this start goes no further.
        if (request == switches_ && !ending_)
            startProcessing();
    } else if (action == Control::Stop && st.processing) {
        ++switches_;
        ui_.setProcessingShown(false);
        st.processing = false;
        scheduler_.stopPollingTimer();
        scheduler_.stopIdleTimer();
        // Logged before the notice waits for its acknowledgement: whatever
        // runs during that wait (the end of the program, for one) comes
        // after the stop in the log.
        log_.writeLog(kSystem, QStringLiteral("Stop signal received, finishing last command....."), 0);
        remote_().sendRemoteMessage(QStringLiteral("CONTROL]~[STOP"));
    }
    // Refresh the notification-area icon for the state reached.
    if (!st.hiddenMode)
        ui_.setTrayTooltip(st.processing ? QStringLiteral("Corvane Daemon is running")
                                             : QStringLiteral("Corvane Daemon is idle"));
}

void Processing::startProcessing()
{
    DaemonState &st = st_;
    if (st.dirwatchers.empty()) {
        log_.writeLog(kSystem, QStringLiteral("There are no Dirwatchers defined!"), 0);
        controlProcessing(Processing::Control::Stop);
        return;
    }
    bool anyEnabled = false;
    for (const auto &dw : st.dirwatchers)
        anyEnabled = anyEnabled || dw.Enabled == 1;
    if (!anyEnabled) {
        log_.writeLog(kSystem, QStringLiteral("There are no Dirwatchers enabled!"), 0);
        controlProcessing(Processing::Control::Stop);
        return;
    }
    for (auto &dw : st.dirwatchers)
        for (int slot = 0; slot < corvane::kConstantSlots; ++slot)
            dw.LocalVariables[size_t(slot)] = dw.InitialLocalsValue;

    scheduler_.initEventTimers();
    // The service build starts the busy animation from its first frame; the
    // other build goes on from the frame it had reached.
    if (serviceBuild_)
        runner_.resetBusyAnimation();

    for (int i = 0; i < st.dirwatcherCount(); ++i) {
        const auto &dw = st.dirwatchers[size_t(i)];
        log_.writeLog(kSystem, QStringLiteral("  > [DW%1] [%2%3").arg(i + 1).arg(dw.Description, enabledWord(dw.Enabled)), 0);
    }

    scheduler_.startPollingTimer(pollingPeriodMs(st.settings.PollingRate));
    st.pollingBusy = false;
    if (st.settings.IdleTimestamp == 1)
        scheduler_.startIdleTimer();
    log_.writeLog(kSystem, QStringLiteral("Processing Started"), 0);
}

int Processing::pollingPeriodMs(const QString &pollingRate)
{
    const double ms = std::round(corvane::val(pollingRate) * 1000.0);
    if (!(ms >= 1000.0)) // also NaN
        return 1000;
    if (ms >= double(INT_MAX))
        return INT_MAX;
    return int(ms);
}

// ------------------------------------------------------------ script commands

void Processing::stopDaemon(LogKind to)
{
    try {
        if (st_.settings.AutoLogInternalCommands == 1)
            log_.writeLog(to, QStringLiteral("Stopping daemon....."), 0);
        controlProcessing(Processing::Control::Stop);
    } catch (const std::exception &ex) {
        log_.writeLog(to, QStringLiteral("ERROR: Could not stop daemon [%1]").arg(QString::fromLocal8Bit(ex.what())), 2);
        st_.commandFailed = true;
    }
}

void Processing::shutdownDaemon(LogKind to)
{
    try {
        if (st_.settings.AutoLogInternalCommands == 1)
            log_.writeLog(to, QStringLiteral("Shutting down daemon....."), 0);
        controlProcessing(Processing::Control::Stop);
        endProgram();
    } catch (const std::exception &ex) {
        log_.writeLog(to, QStringLiteral("ERROR: Could not shutdown daemon [%1]").arg(QString::fromLocal8Bit(ex.what())), 2);
        st_.commandFailed = true;
    }
}

// ------------------------------------------------------------ the end

void Processing::endProgram()
{
    if (ending_)
        return;
    ending_ = true;
    finishEnd();
}

void Processing::endOnSignal()
{
    if (ending_)
        return;
    // Marked first: the stop's notice then goes out without a wait, and a
    // notice that waits already (a START the manager leaves unanswered)
    // gives up, so the end neither waits out nor lets in anything else.
    ending_ = true;
    controlProcessing(Processing::Control::Stop);
    finishEnd();
}

void Processing::finishEnd()
{
    // From here on no Dirwatcher fires and no script line starts: a caller
    // that ends without a stop first (END during an upload) leaves nothing
    // running either. Quietly: the last lines stay those of the end.
    if (st_.processing) {
        ++switches_;
        st_.processing = false;
        try {
            ui_.setProcessingShown(false);
        } catch (...) {
        }
    }
    scheduler_.stopPollingTimer();
    scheduler_.stopIdleTimer();
    // Every step ignores its own failure.
    try {
        // To the manager that talked to us last, connected or not, without
        // waiting for an acknowledgement.
        if (!st_.remotePeer.isNull())
            remote_().sendEndNotice();
    } catch (...) {
    }
    try {
        log_.writeLog(kSystem, QStringLiteral("Program Stopped."), 0);
    } catch (...) {
    }
    try {
        ui_.setTrayIconPresent(false);
    } catch (...) {
    }
    // Files are opened and closed within each operation, so none is open
    // here; the log buffers go with the process.
    stopTimer_->start(1000);
}

void Processing::endProgramNow(int exitCode)
{
    endProgram();
    stopTimer_->stop();
    requestExit_(exitCode);
}

QString Processing::managerProgram() const
{
    return QDir(programDir_).absoluteFilePath(QStringLiteral("corv"));
}

void Processing::startManager()
{
    log_.writeLog(kSystem, QStringLiteral("Start Configuration Manager"), 0);
    // One manager runs per system folder: a second one would only say that
    // and end. Its lock names the one that runs, which comes to the front
    // instead where its window is on this display.
    if (const qint64 running = corvane::InstanceLock(QStringLiteral("corv")).holder()) {
        if (!ui_.bringToFront(running))
            log_.writeLog(kSystem,
                          QStringLiteral("Another instance of Configuration-Manager is already running (process %1)! "
                                         "Its window could not be brought to the front: it is not on this display.")
                              .arg(running),
                          1);
        return;
    }
    // Always by its absolute path in our own program folder, never through
    // PATH; a failure to start it is not reported. What it prints stays out
    // of our own output.
    QProcess manager;
    manager.setProgram(managerProgram());
    manager.setWorkingDirectory(programDir_);
    manager.setStandardInputFile(QProcess::nullDevice());
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.setStandardErrorFile(QProcess::nullDevice());
    manager.startDetached();
}

// ------------------------------------------------------------ waits

void Processing::waitSeconds(int n)
{
    if (n <= 0)
        return;
    corvane::Clock &clock = clock_;
    const QDateTime end = clock.now().addMSecs(qint64(n) * 1000);
    clock.pumpFor(n * 1000, [&] { return clock.now() >= end || exitRequested_(); });
}

void Processing::waitTenths(int n)
{
    if (n <= 0)
        return;
    corvane::Clock &clock = clock_;
    const QDateTime end = clock.now().addMSecs(qint64(n) * 100);
    clock.pumpFor(n * 100, [&] { return clock.now() >= end || exitRequested_(); });
}

// ------------------------------------------------------------ deferral

Processing::RunningCode::RunningCode(Processing &p) : p_(p) { ++p_.runningDepth_; }

Processing::RunningCode::~RunningCode()
{
    if (--p_.runningDepth_ == 0)
        p_.runDeferred();
}

void Processing::runWhenIdle(std::function<void()> work)
{
    if (runningDepth_ > 0) {
        deferred_.push_back(std::move(work));
        return;
    }
    work();
}

void Processing::requestReload()
{
    if (runningDepth_ == 0) {
        reloadNow(st_.processing);
        return;
    }
    // Stop now so that the running walk ends after its current file; the
    // reload and the new start follow once it has returned.
    reloadRestart_ = reloadRestart_ || st_.processing;
    controlProcessing(Processing::Control::Stop);
    if (!reloadPending_) {
        reloadPending_ = true;
        deferred_.push_back([this] {
            const bool restart = reloadRestart_ || st_.processing;
            reloadPending_ = false;
            reloadRestart_ = false;
            reloadNow(restart);
        });
    }
}

void Processing::reloadNow(bool restart)
{
    controlProcessing(Processing::Control::Stop);
    config_.reloadConfiguration();
    if (restart)
        controlProcessing(Processing::Control::Start);
}

void Processing::runDeferred()
{
    while (!deferred_.empty() && runningDepth_ == 0) {
        auto work = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        try {
            work();
        } catch (...) {
        }
    }
}

} // namespace corvd

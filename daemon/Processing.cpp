#include "daemon/Processing.h"

#include "daemon/ScriptRunner.h"

#include "core/ValueReading.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/Engine.h"
#include "daemon/RemoteServer.h"
#include "daemon/Scheduler.h"
#include "daemon/State.h"

#include <QDir>
#include <QProcess>
#include <climits>
#include <cmath>
#include <exception>

namespace corvd {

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

Processing::Processing(Engine &engine) : e_(engine)
{
    // The final unload, one second after EndProgram.
    stopTimer_ = e_.clock().makeTimer([this] {
        stopTimer_->stop();
        e_.requestExit(0);
    });
}

Processing::~Processing() = default;

// ------------------------------------------------------------ start / stop

void Processing::controlProcessing(const QString &action)
{
    DaemonState &st = e_.st;
    if (action == QLatin1String("Start") && !st.processing && !ending_) {
        e_.ui().setProcessingShown(true);
        st.processing = true;
        e_.remote().sendRemoteMessage(QStringLiteral("CONTROL]~[START"));
        startProcessing();
    } else if (action == QLatin1String("Stop") && st.processing) {
        e_.ui().setProcessingShown(false);
        st.processing = false;
        e_.scheduler().stopPollingTimer();
        e_.scheduler().stopIdleTimer();
        e_.remote().sendRemoteMessage(QStringLiteral("CONTROL]~[STOP"));
        e_.writeLog(kSystem, QStringLiteral("Stop signal received, finishing last command....."), 0);
    }
    // Refresh the notification-area icon for the state reached.
    if (!st.hiddenMode)
        e_.ui().setTrayTooltip(st.processing ? QStringLiteral("Corvane Daemon is running")
                                             : QStringLiteral("Corvane Daemon is idle"));
}

void Processing::startProcessing()
{
    DaemonState &st = e_.st;
    if (st.dirwatchers.empty()) {
        e_.writeLog(kSystem, QStringLiteral("There are no Dirwatchers defined!"), 0);
        controlProcessing(QStringLiteral("Stop"));
        return;
    }
    bool anyEnabled = false;
    for (const auto &dw : st.dirwatchers)
        anyEnabled = anyEnabled || dw.Enabled == 1;
    if (!anyEnabled) {
        e_.writeLog(kSystem, QStringLiteral("There are no Dirwatchers enabled!"), 0);
        controlProcessing(QStringLiteral("Stop"));
        return;
    }
    for (auto &dw : st.dirwatchers)
        for (int slot = 0; slot < corvane::kConstantSlots; ++slot)
            dw.LocalVariables[size_t(slot)] = dw.InitialLocalsValue;

    e_.scheduler().initEventTimers();
    // The service build starts the busy animation from its first frame; the
    // other build goes on from the frame it had reached.
    if (e_.options().serviceBuild)
        e_.runner().resetBusyAnimation();

    for (int i = 0; i < st.dirwatcherCount(); ++i) {
        const auto &dw = st.dirwatchers[size_t(i)];
        e_.writeLog(kSystem, QStringLiteral("  > [DW%1] [%2%3").arg(i + 1).arg(dw.Description, enabledWord(dw.Enabled)), 0);
    }

    e_.scheduler().startPollingTimer(pollingPeriodMs(st.settings.PollingRate));
    st.pollingBusy = false;
    if (st.settings.IdleTimestamp == 1)
        e_.scheduler().startIdleTimer();
    e_.writeLog(kSystem, QStringLiteral("Processing Started"), 0);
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
        if (e_.st.settings.AutoLogInternalCommands == 1)
            e_.writeLog(to, QStringLiteral("Stopping daemon....."), 0);
        controlProcessing(QStringLiteral("Stop"));
    } catch (const std::exception &ex) {
        e_.writeLog(to, QStringLiteral("ERROR: Could not stop daemon [%1]").arg(QString::fromLocal8Bit(ex.what())), 2);
        e_.st.commandFailed = true;
    }
}

void Processing::shutdownDaemon(LogKind to)
{
    try {
        if (e_.st.settings.AutoLogInternalCommands == 1)
            e_.writeLog(to, QStringLiteral("Shutting down daemon....."), 0);
        controlProcessing(QStringLiteral("Stop"));
        endProgram();
    } catch (const std::exception &ex) {
        e_.writeLog(to, QStringLiteral("ERROR: Could not shutdown daemon [%1]").arg(QString::fromLocal8Bit(ex.what())), 2);
        e_.st.commandFailed = true;
    }
}

// ------------------------------------------------------------ the end

void Processing::endProgram()
{
    if (ending_)
        return;
    ending_ = true;
    // Every step ignores its own failure.
    try {
        // To the manager that talked to us last, connected or not, without
        // waiting for an acknowledgement.
        if (!e_.st.remotePeer.isNull())
            e_.remote().sendEndNotice();
    } catch (...) {
    }
    try {
        e_.writeLog(kSystem, QStringLiteral("Program Stopped."), 0);
    } catch (...) {
    }
    try {
        e_.ui().setTrayIconPresent(false);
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
    e_.requestExit(exitCode);
}

QString Processing::managerProgram() const
{
    return QDir(e_.options().programDir).absoluteFilePath(QStringLiteral("corv"));
}

void Processing::startManager()
{
    e_.writeLog(kSystem, QStringLiteral("Start Configuration Manager"), 0);
    // Always by its absolute path in our own program folder, never through
    // PATH; a failure to start it is not reported.
    QProcess::startDetached(managerProgram(), {}, e_.options().programDir);
}

// ------------------------------------------------------------ waits

void Processing::waitSeconds(int n)
{
    if (n <= 0)
        return;
    corvane::Clock &clock = e_.clock();
    const QDateTime end = clock.now().addMSecs(qint64(n) * 1000);
    clock.pumpFor(n * 1000, [&] { return clock.now() >= end || e_.exitRequested(); });
}

void Processing::waitTenths(int n)
{
    if (n <= 0)
        return;
    corvane::Clock &clock = e_.clock();
    const QDateTime end = clock.now().addMSecs(qint64(n) * 100);
    clock.pumpFor(n * 100, [&] { return clock.now() >= end || e_.exitRequested(); });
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
        reloadNow(e_.st.processing);
        return;
    }
    // Stop now so that the running walk ends after its current file; the
    // reload and the new start follow once it has returned.
    reloadRestart_ = reloadRestart_ || e_.st.processing;
    controlProcessing(QStringLiteral("Stop"));
    if (!reloadPending_) {
        reloadPending_ = true;
        deferred_.push_back([this] {
            const bool restart = reloadRestart_ || e_.st.processing;
            reloadPending_ = false;
            reloadRestart_ = false;
            reloadNow(restart);
        });
    }
}

void Processing::reloadNow(bool restart)
{
    controlProcessing(QStringLiteral("Stop"));
    e_.config().reloadConfiguration();
    if (restart)
        controlProcessing(QStringLiteral("Start"));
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

#include "daemon/ConfigTransfer.h"

#include "core/ConfigFormat.h"
#include "core/Protocol.h"
#include "core/ValueReading.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "daemon/RemoteServer.h"
#include "daemon/State.h"

#include <algorithm>

namespace corvd {

namespace proto = corvane::proto;

namespace {
constexpr LogKind kSystem = LogKind::System;

} // namespace

ConfigTransfer::ConfigTransfer(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log,
                               DaemonConfigStore &config, Processing &processing,
                               std::function<RemoteServer &()> remote, std::function<bool()> exitRequested)
    : st_(st), clock_(clock), ui_(ui), log_(log), config_(config), processing_(processing), remote_(std::move(remote)),
      exitRequested_(std::move(exitRequested))
{
    watchdog_ = clock_.makeTimer([this] { onTick(); });
}

ConfigTransfer::~ConfigTransfer() = default;

int ConfigTransfer::idleLimitSeconds() const
{
    return std::max(30, 3 * st_.settings.CommunicationTimeout);
}

void ConfigTransfer::beginUpload(bool restart)
{
    buffer_.clear();
    receiving_ = true;
    startedByLoad_ = true;
    finishing_ = false;
    idleSeconds_ = 0;
    restartAfterLoad_ = restart;
    watchdog_->start(1000);
}

bool ConfigTransfer::receiveRecord(const QStringList &fields)
{
    if (finishing_)
        return true; // the finished upload waits to be applied; nothing more goes in
    if (!receiving_) {
        // Records without a LOAD before them start a transfer of their own.
        buffer_.clear();
        receiving_ = true;
        startedByLoad_ = false;
        watchdog_->start(1000);
    }
    idleSeconds_ = 0;
    switch (buffer_.receive(fields)) {
    case proto::ConfigReceiver::Outcome::Failed:
        return false;
    case proto::ConfigReceiver::Outcome::Done:
        completeUpload();
        return true;
    default:
        return true;
    }
}

void ConfigTransfer::completeUpload()
{
    QString missing;
    if (!buffer_.isComplete(&missing)) {
        abandonUpload(missing);
        return;
    }
    DaemonState &st = st_;
    watchdog_->stop();
    finishing_ = true;
    if (!startedByLoad_) {
        st.configBusy = true;
        restartAfterLoad_ = st.processing;
        if (st.processing)
            processing_.controlProcessing(QStringLiteral("Stop"));
    }
    // The records are replaced only when no tick or script runs on them.
    processing_.runWhenIdle([this] { finishUpload(); });
}

void ConfigTransfer::finishUpload()
{
    DaemonState &st = st_;
    st.configBusy = true;
    applyReceivedConfiguration();
    config_.saveConfiguration();
    config_.reloadConfiguration();
    st.configBusy = false;
    endUpload();
    if (st.settings.AutoLogInternalCommands == 1)
        log_.writeLog(kSystem, QStringLiteral("Receive complete"), 0);
    if (restartAfterLoad_) {
        restartAfterLoad_ = false;
        processing_.controlProcessing(QStringLiteral("Start"));
    }
}

void ConfigTransfer::abandonUpload(const QString &why)
{
    DaemonState &st = st_;
    log_.writeLog(kSystem,
                QStringLiteral("Incomplete configuration transfer from Configuration Manager [%1], "
                               "missing: %2. The configuration was not changed")
                    .arg(st.remotePeer.toString(), why),
                2);
    const bool byLoad = startedByLoad_;
    endUpload();
    if (byLoad)
        st.configBusy = false;
    if (restartAfterLoad_) {
        restartAfterLoad_ = false;
        processing_.controlProcessing(QStringLiteral("Start"));
    }
}

void ConfigTransfer::endUpload()
{
    watchdog_->stop();
    buffer_.clear();
    receiving_ = false;
    startedByLoad_ = false;
    finishing_ = false;
    idleSeconds_ = 0;
}

void ConfigTransfer::onTick()
{
    if (!receiving_ || finishing_)
        return;
    if (++idleSeconds_ >= idleLimitSeconds())
        abandonUpload(QStringLiteral("CONFIG DONE"));
}

void ConfigTransfer::applyReceivedConfiguration()
{
    DaemonState &st = st_;
    ui_.setBusyCursor(true);

    st.dirwatchers.clear();
    for (const DirwatcherRecord &r : buffer_.dirwatchers()) {
        DirwatcherRecord d; // run-time fields start empty
        d.Name = r.Name;
        d.Description = r.Description;
        d.Trigger = r.Trigger;
        d.RunDays = r.RunDays;
        d.ScanDirectory = r.ScanDirectory;
        d.IncludeSubdir = r.IncludeSubdir;
        d.InputFilter = r.InputFilter;
        d.RejectFilter = r.RejectFilter;
        d.SkipRejected = r.SkipRejected;
        d.RemoveRejected = r.RemoveRejected;
        d.MoveRejected = r.MoveRejected;
        d.MoveRejectedDirectory = r.MoveRejectedDirectory;
        d.Interval = r.Interval;
        d.StableTimer = r.StableTimer;
        d.InitialLocalsValue = r.InitialLocalsValue;
        d.SingleFileHandling = r.SingleFileHandling;
        d.Enabled = r.Enabled;
        d.CommandCount = r.CommandCount;
        d.Commands.assign(r.Commands.begin(), r.Commands.begin() + std::min<size_t>(r.Commands.size(), size_t(r.CommandCount) + 1));
        d.Commands.resize(size_t(r.CommandCount) + 1);
        d.Constants = r.Constants;
        d.ParentScanner = -2;
        st.dirwatchers.push_back(std::move(d));
    }
    ++st.dirwatcherGeneration;

    config_.applyGlobals(buffer_.config(), DaemonConfigStore::SettingsSource::Remote);

    st.globalVariables.fill(st.settings.InitialGlobalsValue);
    log_.clearLogs();
    ui_.setBusyCursor(false);
}

void ConfigTransfer::dumpConfiguration()
{
    ui_.setBusyCursor(true);
    // Built up front: what is sent is the configuration as it stood at DUMP.
    const QStringList records = proto::buildConfigStream(config_.currentGlobals(), st_.dirwatchers);
    for (const QString &r : records) {
        if (!st_.remoteConnected || exitRequested_())
            break;
        remote_().sendRemoteMessage(r);
    }
    ui_.setBusyCursor(false);
}

} // namespace corvd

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
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvd {

using namespace corvane;

namespace proto = corvane::proto;

namespace {
constexpr LogKind kSystem = LogKind::System;

// An upload leaves many small blocks behind, which the allocator would keep
// for the process: the daemon, which runs for years, hands them back.
void giveBackMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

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
    return int(std::clamp<qint64>(3 * qint64(st_.settings.CommunicationTimeout), 30, 300));
}

int ConfigTransfer::uploadTimeLimitSeconds() const
{
    return int(std::min<qint64>(idleLimitSeconds() + uploadRecords_ * kSecondsPerRecord, kUploadCeilingSecs));
}

void ConfigTransfer::beginUpload(bool restart)
{
    buffer_.clear();
    receiving_ = true;
    startedByLoad_ = true;
    finishing_ = false;
    refusing_ = false;
    restartAfterLoad_ = restart;
    watchUpload();
}

// Silence and the whole upload's time are counted from here.
void ConfigTransfer::watchUpload()
{
    idleSeconds_ = 0;
    uploadSeconds_ = 0;
    uploadRecords_ = 0;
    watchdog_->start(1000);
}

bool ConfigTransfer::receiveRecord(const QStringList &fields)
{
    if (finishing_)
        return true; // the finished upload waits to be applied; nothing more goes in
    if (refusing_) {
        idleSeconds_ = 0; // refused until the sender pauses or starts anew
        return false;
    }
    if (!receiving_) {
        // Records without a LOAD before them start a transfer of their own.
        buffer_.clear();
        receiving_ = true;
        startedByLoad_ = false;
        watchUpload();
    }
    idleSeconds_ = 0;
    ++uploadRecords_;
    return takeWithinLimits(fields);
}

// Takes one record into the receive buffer unless the upload would go past
// what a configuration can hold; such an upload is dropped as a whole.
bool ConfigTransfer::takeWithinLimits(const QStringList &fields)
{
    QString error;
    switch (buffer_.receive(fields, &error)) {
    case proto::ConfigReceiver::Outcome::TooLarge:
        refuseRestOfUpload(error);
        return false;
    case proto::ConfigReceiver::Outcome::Failed:
        return false;
    case proto::ConfigReceiver::Outcome::Done:
        completeUpload();
        return true;
    default:
        return true;
    }
}

// The upload is given up as incomplete, and what the sender sends after it
// is not taken until it pauses for the idle limit or starts anew with LOAD.
void ConfigTransfer::refuseRestOfUpload(const QString &what)
{
    refusing_ = true; // also for records that come while processing starts again
    abandonUpload(what);
    idleSeconds_ = 0;
    watchdog_->start(1000);
}

void ConfigTransfer::completeUpload()
{
    QString missing;
    if (!buffer_.isComplete(&missing)) {
        abandonUpload(QStringLiteral("missing: ") + missing);
        return;
    }
    DaemonState &st = st_;
    watchdog_->stop();
    finishing_ = true;
    if (!startedByLoad_) {
        st.configBusy = true;
        restartAfterLoad_ = st.processing;
        if (st.processing)
            processing_.controlProcessing(Processing::Control::Stop);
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
        processing_.controlProcessing(Processing::Control::Start);
    }
}

void ConfigTransfer::abandonUpload(const QString &why)
{
    DaemonState &st = st_;
    log_.writeLog(kSystem,
                QStringLiteral("Incomplete configuration transfer from Configuration Manager [%1], "
                               "%2. The configuration was not changed")
                    .arg(st.remotePeer.toString(), why),
                2);
    const bool byLoad = startedByLoad_;
    endUpload();
    if (byLoad)
        st.configBusy = false;
    if (restartAfterLoad_) {
        restartAfterLoad_ = false;
        processing_.controlProcessing(Processing::Control::Start);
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
    giveBackMemory();
}

void ConfigTransfer::onTick()
{
    if (refusing_) {
        if (++idleSeconds_ >= idleLimitSeconds()) {
            refusing_ = false;
            watchdog_->stop();
        }
        return;
    }
    if (!receiving_ || finishing_)
        return;
    if (++idleSeconds_ >= idleLimitSeconds()) {
        abandonUpload(QStringLiteral("missing: CONFIG DONE"));
        return;
    }
    // A sender that never falls silent, one record now and then, would
    // otherwise keep processing stopped for as long as it goes on.
    if (++uploadSeconds_ > uploadTimeLimitSeconds())
        refuseRestOfUpload(QStringLiteral("too slow: %1 records in %2 seconds").arg(uploadRecords_).arg(uploadSeconds_));
}

void ConfigTransfer::applyReceivedConfiguration()
{
    DaemonState &st = st_;
    ui_.setBusyCursor(true);

    // The received records as configured; their run-time part starts empty.
    const std::vector<DirwatcherRecord> &received = buffer_.dirwatchers();
    st.dirwatchers = std::vector<Dirwatcher>(received.begin(), received.end());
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
    const QStringList records = proto::buildConfigStream(config_.currentGlobals(), configuredRecords(st_.dirwatchers));
    for (const QString &r : records) {
        if (!st_.remoteConnected || exitRequested_() || processing_.ending())
            break;
        remote_().sendRemoteMessage(r);
    }
    ui_.setBusyCursor(false);
}

} // namespace corvd

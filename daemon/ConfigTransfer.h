// A whole configuration over remote management: the upload into the
// daemon (collected, checked, then applied, saved and reloaded in one step)
// and the download of the live configuration to the manager.
#pragma once

#include "core/Clock.h"
#include "core/RemoteConfig.h"
#include "daemon/StateFwd.h"

#include <QString>
#include <functional>
#include <memory>

namespace corvd {

class DaemonConfigStore;
class DaemonUi;
class Logger;
class Processing;
class RemoteServer;

class ConfigTransfer {
public:
    // `remote` gives the remote server, which is made after this (it hands
    // this the records of an upload); `exitRequested` tells that the
    // program ends.
    ConfigTransfer(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log, DaemonConfigStore &config,
                   Processing &processing, std::function<RemoteServer &()> remote,
                   std::function<bool()> exitRequested);
    ~ConfigTransfer();

    // LOAD: empties the receive buffer and starts watching the upload.
    // `restart`: processing ran and is to be started again afterwards.
    void beginUpload(bool restart);

    // One CONFIG or SCANNER record. False when it could not be taken (the
    // handling of its datagram ends there). CONFIG DONE completes the
    // upload: a whole configuration replaces the live one once no code runs
    // on the records; an incomplete one is dropped and logged. An upload
    // that goes past what the receive buffer takes (its kMaxEntries and
    // kMaxChars) is refused as incomplete.
    bool receiveRecord(const QStringList &fields);

    // Replaces the live configuration by the receive buffer.
    void applyReceivedConfiguration();
    // Sends the live configuration to the connected manager.
    void dumpConfiguration();

    const corvane::proto::ConfigReceiver &buffer() const { return buffer_; }
    // Seconds without a record after which an unfinished upload is dropped:
    // three times CommunicationTimeout, at least 30 and at most 300.
    int idleLimitSeconds() const;
    // How long the running upload may have lasted by now: the idle limit
    // plus one second for every record it brought, at most kUploadCeilingSecs.
    // An upload that takes longer is dropped as incomplete.
    int uploadTimeLimitSeconds() const;
    // The manager sends a record every 100 ms tick plus a round trip, so
    // one second a record is ten times its pace. The ceiling lets through
    // the largest upload the receive buffer takes (some 52,000 records)
    // at that pace.
    static constexpr int kSecondsPerRecord = 1;
    static constexpr int kUploadCeilingSecs = 2 * 3600;

private:
    void completeUpload();
    void finishUpload();
    void abandonUpload(const QString &why);
    void endUpload();
    void onTick();
    void watchUpload();
    bool takeWithinLimits(const QStringList &fields);
    void refuseRestOfUpload(const QString &what);

    DaemonState &st_;
    corvane::Clock &clock_;
    DaemonUi &ui_;
    Logger &log_;
    DaemonConfigStore &config_;
    Processing &processing_;
    std::function<RemoteServer &()> remote_;
    std::function<bool()> exitRequested_;
    corvane::proto::ConfigReceiver buffer_;
    std::unique_ptr<corvane::ClockTimer> watchdog_;
    bool receiving_ = false;
    bool startedByLoad_ = false;
    bool finishing_ = false;
    bool restartAfterLoad_ = false; // processing ran before the upload: start it again after
    int idleSeconds_ = 0;
    int uploadSeconds_ = 0; // since the upload began
    qint64 uploadRecords_ = 0; // records it brought
    bool refusing_ = false; // an upload went past a limit: the rest of it is not taken
};

} // namespace corvd

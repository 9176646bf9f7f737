// The daemon's end of remote management: the UDP socket, the sender check,
// acknowledgements, the CONTROL requests and the daemon's own notices.
#pragma once

#include "core/Clock.h"
#include "daemon/StateFwd.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QUdpSocket;
class QHostAddress;

namespace corvane {
class SettingsStore;
}

namespace corvd {

class AccessControl;
class ConfigTransfer;
class Logger;
class Processing;

class RemoteServer {
public:
    // `transfer` is the upload and download of whole configurations, which
    // the engine owns beside this server.
    RemoteServer(DaemonState &st, corvane::Clock &clock, Logger &log, Processing &processing, AccessControl &access,
                 ConfigTransfer &transfer, corvane::SettingsStore &registry, bool serviceBuild,
                 std::function<bool()> exitRequested);
    ~RemoteServer();

    // (Re)binds the socket to the local IPv4 port RemoteAccessPort (0 takes
    // a free port) and clears the connection. A failure leaves the daemon
    // without remote management.
    void bindRemoteSocket();
    bool isBound() const;
    quint16 localPort() const;

    // Sends one record to the connected manager and waits for its
    // acknowledgement (at most CommunicationTimeout seconds); a wait that
    // runs out disconnects. Does nothing while no manager is connected.
    void sendRemoteMessage(const QString &record);
    // "CONTROL]~[END" to the last accepted sender, connected or not,
    // without waiting for the acknowledgement.
    void sendEndNotice();

    // Reads and handles every datagram waiting on the socket.
    void serveSocket();

    // The sender that answers go to (the last accepted one).
    void rememberPeer(const QHostAddress &address, quint16 port);

    ConfigTransfer &transfer() { return transfer_; }
    // Datagrams that did not unscramble into a record and a kind.
    int failedDatagrams() const { return failed_; }

private:
    void handleDatagram(const QByteArray &data, const QHostAddress &sender, quint16 port);
    void handleControl(const QString &request);
    void logRefused(const QString &address);
    void sendRaw(const QByteArray &datagram);
    int communicationTimeout() const;
    bool autoLog() const;
    void log(const QString &text, int level);

    DaemonState &st_;
    corvane::Clock &clock_;
    Logger &log_;
    Processing &processing_;
    AccessControl &access_;
    ConfigTransfer &transfer_;
    corvane::SettingsStore &registry_;
    const bool serviceBuild_; // corvd-nt or corvd-nont: they stop processing differently on END
    std::function<bool()> exitRequested_;
    std::unique_ptr<QUdpSocket> socket_;
    std::unique_ptr<corvane::ClockTimer> comTimer_;
    QHash<QString, QDateTime> refusedLogged_; // address -> when last logged
    int failed_ = 0;
    quint16 peerPort_ = 0;
    bool replied_ = false; // the acknowledgement of the record sent last came
    int waitedSeconds_ = 0; // for that acknowledgement
};

} // namespace corvd

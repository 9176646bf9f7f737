// The manager's end of remote management: one UDP socket that sends records
// to a daemon one at a time, each after a 100 ms pause and each waiting for
// its acknowledgement, and that acknowledges and hands on every record the
// daemon sends. All waits run on the program's Clock.
#pragma once

#include "core/Clock.h"
#include "core/Protocol.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QObject>
#include <QUdpSocket>
#include <functional>

namespace corvane::proto {

// The IPv4 addresses of a looked-up host (the daemon listens on IPv4); none,
// with the reason in `error`, when it has none.
QList<QHostAddress> ipv4Addresses(const QHostInfo &info, QString *error = nullptr);

// Looks a host name up and calls `done` with the answer on the event loop,
// unless `context` is gone by then. Nothing waits for the resolver.
using HostLookup =
    std::function<void(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done)>;
// The system's resolver, in the background.
HostLookup systemHostLookup();

class RemoteClient : public QObject {
    Q_OBJECT
public:
    RemoteClient(Clock &clock, QString key, QObject *parent = nullptr);

    // Binds to a free local IPv4 port (or `port`); false when that fails.
    bool bind(quint16 port = 0);
    quint16 localPort() const { return socket_.localPort(); }
    bool isBound() const { return socket_.state() == QAbstractSocket::BoundState; }
    void close() { socket_.close(); }

    // The daemon to talk to. Datagrams from any other address or port are
    // dropped unread.
    void setPeer(const QHostAddress &host, quint16 port);
    // The daemon by name, with the addresses the name was found to have:
    // sends go to the first, and replies are taken from any of them, since
    // a host with several addresses may answer from another one than it was
    // sent to. A reply from the daemon's port on an address not listed is
    // held while the name is looked up again (the host's addresses may have
    // changed) and taken when the host has it now. False (nothing changed)
    // when `addresses` is empty.
    bool setPeerAddresses(const QString &host, const QList<QHostAddress> &addresses, quint16 port);
    HostLookup lookupHost = systemHostLookup();
    QHostAddress peerHost() const { return peerHost_; }

    // Seconds to wait for an acknowledgement; 0 ends every wait at once.
    void setCommunicationTimeout(int seconds) { timeout_ = seconds; }
    int communicationTimeout() const { return timeout_; }

    // Sends one record as a request: waits one 100 ms tick, sends, then
    // serves events until the acknowledgement arrives or the time-out runs
    // out. True when it was acknowledged. Records the daemon sends meanwhile
    // are acknowledged and handed to onRecord.
    bool send(const QString &record);

    // Lets `ms` pass on the clock while serving the socket; returns early
    // once `done` answers true. True when `done` was reached.
    bool waitFor(int ms, const std::function<bool()> &done = {});

    // Reads and handles every datagram waiting on the socket.
    void serve();

    // Every request record the daemon sends, after its acknowledgement went
    // out. Not called for acknowledgements.
    std::function<void(const Frame &)> onRecord;
    // The socket reported an error (a send refused by the network, for one).
    std::function<void()> onSocketError;

    int acknowledgementsReceived() const { return acks_; }
    int datagramsDropped() const { return dropped_; }

private:
    bool fromPeer(const QHostAddress &sender, quint16 port) const;
    void handle(const QNetworkDatagram &d);
    void lookAgain();

    Clock &clock_;
    QString key_;
    QByteArray ack_;
    QUdpSocket socket_;
    QHostAddress peerHost_;
    quint16 peerPort_ = 0;
    QString peerName_;              // the host as the user named it
    QList<QHostAddress> peerAddresses_; // every address of that host
    QList<QNetworkDatagram> held_;      // from the daemon's port, awaiting a look-up
    bool lookingUp_ = false;
    int timeout_ = kDefaultCommunicationTimeout;
    bool replied_ = false;
    int acks_ = 0;
    int dropped_ = 0;
};

} // namespace corvane::proto

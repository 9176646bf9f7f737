/*
 * Sends records to a daemon over one UDP socket and waits for each acknowledgement. Datagrams are
 * read in serve(), run by the socket's signal and by waitFor(), and those from the peer go to
 * handle(), which either sets replied_ to end the wait in send() or acknowledges a request and
 * passes it on. A peer must be set first, as nothing is accepted without one.
 */
#include "core/RemoteClient.h"

#include <QNetworkInterface>
#include <utility>

namespace corvane::proto {

// ack_ is encoded from the member key_, since the parameter has been moved from; this relies on
// key_ being declared before ack_.
RemoteClient::RemoteClient(Clock &clock, QString key, QObject *parent)
    : QObject(parent), clock_(clock), key_(std::move(key)), ack_(encodeAck(key_))
{
    connect(&socket_, &QUdpSocket::readyRead, this, &RemoteClient::serve);
    connect(&socket_, &QUdpSocket::errorOccurred, this, [this] {
        if (onSocketError)
            onSocketError();
    });
}

bool RemoteClient::bind(quint16 port)
{
    // Closed first, so that a second call can move a bound client to another port.
    socket_.close();
    return socket_.bind(QHostAddress(QHostAddress::AnyIPv4), port);
}

namespace {

QHostAddress plainIPv4(QHostAddress a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}

// An address of this computer: a daemon here may answer from any of them.
bool isLocalAddress(const QHostAddress &a)
{
    return a.isLoopback() || QNetworkInterface::allAddresses().contains(a);
}

} // namespace

HostLookup systemHostLookup()
{
    return [](const QString &name, QObject *context, std::function<void(const QHostInfo &)> done) {
        QHostInfo::lookupHost(name, context, std::move(done));
    };
}

QList<QHostAddress> ipv4Addresses(const QHostInfo &info, QString *error)
{
    QList<QHostAddress> v4;
    for (const QHostAddress &a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            v4 << a;
    if (v4.isEmpty() && error)
        *error = info.error() != QHostInfo::NoError ? info.errorString()
                                                    : QStringLiteral("the host has no IPv4 address");
    return v4;
}

void RemoteClient::setPeer(const QHostAddress &host, quint16 port)
{
    peerHost_ = plainIPv4(host);
    peerPort_ = port;
    // With no name there is nothing to look up again, so serve() drops datagrams from other
    // addresses instead of holding them.
    peerName_.clear();
    peerAddresses_ = {peerHost_};
}

bool RemoteClient::setPeerAddresses(const QString &host, const QList<QHostAddress> &addresses, quint16 port)
{
    if (addresses.isEmpty())
        return false;
    peerAddresses_.clear();
    for (const QHostAddress &a : addresses)
        peerAddresses_ << plainIPv4(a);
    peerHost_ = peerAddresses_.first();
    peerPort_ = port;
    peerName_ = host;
    return true;
}

bool RemoteClient::fromPeer(const QHostAddress &sender, quint16 port) const
{
    if (port != peerPort_ || peerHost_.isNull())
        return false;
    return peerAddresses_.contains(sender) || (isLocalAddress(peerHost_) && isLocalAddress(sender));
}

void RemoteClient::lookAgain()
{
    if (lookingUp_)
        return;
    // Set before the call, so that a look-up answering at once still leaves the flag cleared.
    lookingUp_ = true;
    lookupHost(peerName_, this, [this](const QHostInfo &info) {
        lookingUp_ = false;
        const QList<QHostAddress> now = ipv4Addresses(info);
        // Addresses are only added, and sends still go to peerHost_. A failed look-up adds none,
        // so the held datagrams are then dropped unless their sender is already known.
        for (const QHostAddress &a : now)
            if (!peerAddresses_.contains(plainIPv4(a)))
                peerAddresses_ << plainIPv4(a);
        // The queue is emptied before the loop because handle() calls onRecord, which may serve
        // the socket again and add to held_.
        const QList<QNetworkDatagram> held = std::exchange(held_, {});
        for (const QNetworkDatagram &d : held) {
            if (fromPeer(plainIPv4(d.senderAddress()), quint16(d.senderPort())))
                handle(d);
            else
                ++dropped_;
        }
    });
}

void RemoteClient::serve()
{
    // A few replies wait for a look-up; a flood of strangers does not.
    constexpr int kMaxHeld = 16;
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_.receiveDatagram();
        const QHostAddress sender = plainIPv4(d.senderAddress());
        if (fromPeer(sender, quint16(d.senderPort()))) {
            handle(d);
        } else if (quint16(d.senderPort()) == peerPort_ && !peerName_.isEmpty() && held_.size() < kMaxHeld) {
            held_ << d;
            lookAgain();
        } else {
            ++dropped_;
        }
    }
}

void RemoteClient::handle(const QNetworkDatagram &d)
{
    const auto frame = decodeDatagram(d.data(), key_);
    if (!frame) {
        ++dropped_;
        return;
    }
    if (frame->isAck()) {
        replied_ = true;
        ++acks_;
    } else if (frame->isRequest()) {
        // The acknowledgement goes back where the record came from.
        socket_.writeDatagram(ack_, d.senderAddress(), quint16(d.senderPort()));
        if (onRecord)
            onRecord(*frame);
    }
}

bool RemoteClient::waitFor(int ms, const std::function<bool()> &done)
{
    bool reached = false;
    clock_.pumpFor(ms, [&] {
        serve();
        reached = done && done();
        return reached;
    });
    // One last look for a datagram that came in after the final check inside the pump.
    if (!reached && done) {
        serve();
        reached = done();
    }
    return reached;
}

bool RemoteClient::send(const QString &record)
{
    waitFor(kPacingMs);
    // Cleared after the pause, so that a late acknowledgement of an earlier record arriving during
    // it does not count for this one.
    replied_ = false;
    if (socket_.writeDatagram(encodeRequest(record, key_), peerHost_, peerPort_) < 0)
        return false;
    // Without a time-out the socket is read once, and only an acknowledgement that is already
    // there counts.
    if (timeout_ <= 0) {
        serve();
        return replied_;
    }
    return waitFor(timeout_ * 1000, [this] { return replied_; });
}

} // namespace corvane::proto

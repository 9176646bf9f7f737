#include "core/RemoteClient.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace corvane::proto {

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

QList<QHostAddress> resolve(const QString &host, QString *error)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        return {plainIPv4(literal)};
    return ipv4Addresses(QHostInfo::fromName(host), error);
}

// An address of this computer: a daemon here may answer from any of them.
bool isLocalAddress(const QHostAddress &a)
{
    return a.isLoopback() || QNetworkInterface::allAddresses().contains(a);
}

} // namespace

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
    peerName_.clear();
    peerAddresses_ = {peerHost_};
}

bool RemoteClient::setPeerHost(const QString &host, quint16 port, QString *error)
{
    return setPeerAddresses(host, resolve(host, error), port);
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

bool RemoteClient::fromPeer(const QHostAddress &sender, quint16 port)
{
    if (port != peerPort_ || peerHost_.isNull())
        return false;
    if (peerAddresses_.contains(sender))
        return true;
    if (isLocalAddress(peerHost_) && isLocalAddress(sender))
        return true;
    // The host's addresses may have changed since the connect: ask again,
    // and remember the answer.
    if (!peerName_.isEmpty()) {
        const QList<QHostAddress> now = resolve(peerName_, nullptr);
        if (now.contains(sender)) {
            peerAddresses_ = now;
            return true;
        }
    }
    return false;
}

void RemoteClient::serve()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_.receiveDatagram();
        if (!fromPeer(plainIPv4(d.senderAddress()), quint16(d.senderPort()))) {
            ++dropped_;
            continue;
        }
        const auto frame = decodeDatagram(d.data(), key_);
        if (!frame) {
            ++dropped_;
            continue;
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
}

bool RemoteClient::waitFor(int ms, const std::function<bool()> &done)
{
    bool reached = false;
    clock_.pumpFor(ms, [&] {
        serve();
        reached = done && done();
        return reached;
    });
    if (!reached && done) {
        serve();
        reached = done();
    }
    return reached;
}

bool RemoteClient::send(const QString &record)
{
    waitFor(kPacingMs);
    replied_ = false;
    if (socket_.writeDatagram(encodeRequest(record, key_), peerHost_, peerPort_) < 0)
        return false;
    if (timeout_ <= 0) {
        serve();
        return replied_;
    }
    return waitFor(timeout_ * 1000, [this] { return replied_; });
}

} // namespace corvane::proto

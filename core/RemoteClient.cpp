#include "core/RemoteClient.h"

#include <QNetworkDatagram>

namespace corvane::proto {

RemoteClient::RemoteClient(Clock &clock, QString key, QObject *parent)
    : QObject(parent), clock_(clock), key_(std::move(key)), ack_(encodeAck(key_))
{
    connect(&socket_, &QUdpSocket::readyRead, this, &RemoteClient::serve);
}

bool RemoteClient::bind(quint16 port)
{
    socket_.close();
    return socket_.bind(QHostAddress(QHostAddress::AnyIPv4), port);
}

void RemoteClient::setPeer(const QHostAddress &host, quint16 port)
{
    peerHost_ = host;
    peerPort_ = port;
}

void RemoteClient::serve()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_.receiveDatagram();
        QHostAddress from = d.senderAddress();
        bool ok = false;
        const quint32 v4 = from.toIPv4Address(&ok);
        if (ok)
            from = QHostAddress(v4);
        if (from != peerHost_ || quint16(d.senderPort()) != peerPort_) {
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
            socket_.writeDatagram(ack_, peerHost_, peerPort_);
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

/*
 * Replies from the event loop of the thread that made the object, so a client that blocks that
 * thread without serving events gets no answer.
 */
#include "SntpResponder.h"

#include <QNetworkDatagram>
#include <QtEndian>

namespace corvtest {

namespace {
// Seconds since 1900 go in the first four bytes, the fraction in units of 2^-32 in the last four:
// 500 ms gives 0x80000000.
QByteArray ntpStamp(const QDateTime &t)
{
    const qint64 ms = t.toMSecsSinceEpoch();
    QByteArray out(8, '\0');
    qToBigEndian<quint32>(quint32((ms / 1000 + 2208988800LL) & 0xffffffffLL), out.data());
    qToBigEndian<quint32>(quint32(((ms % 1000) << 32) / 1000), out.data() + 4);
    return out;
}
} // namespace

SntpResponder::SntpResponder() : time_(QDateTime::currentDateTimeUtc())
{
    socket_.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this] { answer(); });
}

void SntpResponder::answer()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram request = socket_.receiveDatagram();
        // Silent and too short requests count too.
        ++requests_;
        if (mode_ == Mode::Silent || request.data().size() < 48)
            continue;
        QByteArray reply(48, '\0');
        reply[0] = char(mode_ == Mode::Unsynchronized ? 0xE4 : 0x24); // leap, version 4, server
        reply[1] = char(2);                                           // stratum
        // The client's own transmit stamp goes back as the originate stamp, by which a client
        // matches reply to request.
        reply.replace(24, 8, mode_ == Mode::WrongRequest ? QByteArray(8, 'x') : request.data().mid(40, 8));
        reply.replace(32, 8, ntpStamp(time_));
        reply.replace(40, 8, mode_ == Mode::ZeroTransmitTime ? QByteArray(8, '\0') : ntpStamp(time_));
        socket_.writeDatagram(reply, request.senderAddress(), quint16(request.senderPort()));
    }
}

} // namespace corvtest

#include "Sntp.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <QUdpSocket>
#include <QtEndian>

namespace corvane::plugins::network {

namespace {
constexpr qint64 kNtpToUnix = 2208988800LL; // 1900-01-01 to 1970-01-01
constexpr int kPacket = 48;
}

QDateTime ntpToDateTime(const QByteArray &b)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    qint64 seconds = qFromBigEndian<quint32>(p);
    const quint32 fraction = qFromBigEndian<quint32>(p + 4);
    // 32 bits of seconds wrap in 2036; times with the top bit clear belong
    // to the next era, as no server answers with a time before 1968.
    if (seconds < 0x80000000LL)
        seconds += 0x100000000LL;
    const qint64 ms = (seconds - kNtpToUnix) * 1000 + ((qint64(fraction) * 1000) >> 32);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QByteArray dateTimeToNtp(const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const qint64 seconds = ms / 1000 + kNtpToUnix;
    const quint32 fraction = quint32(((ms % 1000) << 32) / 1000);
    QByteArray out(8, '\0');
    qToBigEndian<quint32>(quint32(seconds & 0xffffffffLL), out.data());
    qToBigEndian<quint32>(fraction, out.data() + 4);
    return out;
}

QByteArray sntpRequest(const QByteArray &nonce)
{
    QByteArray packet(kPacket, '\0');
    packet[0] = char(0x23); // no leap warning, version 4, client
    packet.replace(40, 8, nonce.left(8));
    return packet;
}

std::optional<QDateTime> sntpReplyTime(const QByteArray &reply, const QByteArray &nonce)
{
    if (reply.size() < kPacket)
        return std::nullopt;
    const int mode = uchar(reply[0]) & 7;
    const int leap = uchar(reply[0]) >> 6;
    const int stratum = uchar(reply[1]);
    // Only the server's answer to our own request counts; an unsynchronized
    // server (leap 3), a "kiss of death" (stratum 0) or a reply without a
    // transmit time (all zero) has no time to give.
    const QByteArray transmit = reply.mid(40, 8);
    if (mode != 4 || leap == 3 || stratum == 0 || reply.mid(24, 8) != nonce.left(8) ||
        transmit == QByteArray(8, '\0'))
        return std::nullopt;
    return ntpToDateTime(transmit);
}

std::optional<QDateTime> fetchSntpTime(const ServerName &server, const SntpWait &wait, int timeoutMs,
                                       QString *error)
{
    const QString noAnswer = QStringLiteral("cannot get remote TOD");
    auto fail = [&](const QString &why) -> std::optional<QDateTime> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QUdpSocket socket;
    // A connected socket takes datagrams from that server only; the name is
    // looked up while events keep flowing.
    socket.connectToHost(server.host, server.port);
    // Each step ends early when the socket's state changes or a datagram
    // comes: the time read is no older than the reply. A step so ended
    // still counts whole, so that a flood of stray datagrams cannot stretch
    // the time-out.
    const int step = 10;
    int waited = 0;
    auto looked = [&socket] {
        return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
    };
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (socket.state() == QAbstractSocket::UnconnectedState || waited >= timeoutMs)
            return fail(noAnswer);
        if (!wait(step, looked))
            return fail(QStringLiteral("stopped"));
        waited += step;
    }
    QByteArray nonce(8, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 2);
    const QByteArray request = sntpRequest(nonce);
    // A lost datagram is sent again, up to three times within the time-out.
    const int resendEvery = qMax(step, timeoutMs / 3);
    int sinceSend = resendEvery;
    while (waited < timeoutMs) {
        if (sinceSend >= resendEvery) {
            socket.write(request);
            sinceSend = 0;
        }
        while (socket.hasPendingDatagrams()) {
            QByteArray reply(qMax<qint64>(socket.pendingDatagramSize(), 0), '\0');
            const qint64 n = socket.readDatagram(reply.data(), reply.size());
            if (n < 0)
                break;
            reply.truncate(n);
            if (auto t = sntpReplyTime(reply, nonce))
                return t;
        }
        // a port nobody serves answers at once on loopback and the LAN
        if (socket.error() == QAbstractSocket::ConnectionRefusedError)
            return fail(noAnswer);
        if (!wait(step, [&socket] {
                return socket.hasPendingDatagrams() || socket.error() == QAbstractSocket::ConnectionRefusedError;
            }))
            return fail(QStringLiteral("stopped"));
        waited += step;
        sinceSend += step;
    }
    return fail(noAnswer);
}

} // namespace corvane::plugins::network

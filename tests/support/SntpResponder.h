// A small SNTP server on 127.0.0.1 and a free port, answering on the
// test's own thread with the time it is told to give.
#pragma once

#include <QDateTime>
#include <QUdpSocket>

namespace corvtest {

class SntpResponder {
public:
    enum class Mode { Answer, Silent, Unsynchronized, WrongRequest, ZeroTransmitTime };

    SntpResponder();
    quint16 port() const { return socket_.localPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    void setTime(const QDateTime &utc) { time_ = utc; }
    void setMode(Mode mode) { mode_ = mode; }
    int requests() const { return requests_; }

private:
    void answer();
    QUdpSocket socket_;
    QDateTime time_;
    Mode mode_ = Mode::Answer;
    int requests_ = 0;
};

} // namespace corvtest

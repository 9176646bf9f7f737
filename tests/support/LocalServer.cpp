/*
 * Runs helper programs as child processes and finds out which port each one answers on. The start
 * methods of the derived servers only build an argument list; LocalServer::start launches the
 * program and returns once a port is known or the wait has failed. That port is read from the
 * child's first line of output or, for the SOCKS proxy, taken from freePort() before the launch.
 * The destructor ends a child that still runs, so the object has to outlive every use of its
 * server.
 */
#include "tests/support/LocalServer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

namespace corvtest {

bool LocalServer::start(const QString &program, QStringList args, bool portFromOutput)
{
    // The placeholder must be filled in before the launch. args is a copy, so the caller's list
    // stays as it was; with port 40123, "{port}" becomes "40123".
    if (!portFromOutput) {
        port_ = freePort();
        for (QString &a : args)
            a.replace(QStringLiteral("{port}"), QString::number(port_));
    }
    // Error output stays out of the stream whose first line is read as the port.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, args);
    if (!process_.waitForStarted(10000)) {
        failure_ = program + QStringLiteral(" did not start: ") + process_.errorString();
        return false;
    }
    if (!portFromOutput) {
        // Listening once a connection is accepted.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
            if (probe.waitForConnected(200))
                return true;
            if (process_.state() != QProcess::Running)
                break;
            // Besides pausing between probes, this lets QProcess notice the child's exit, which
            // the state check relies on.
            process_.waitForFinished(50);
        }
        failure_ = program + QStringLiteral(" did not listen on port ") + QString::number(port_);
        return false;
    }
    QDeadlineTimer deadline(20000);
    while (!process_.canReadLine() && !deadline.hasExpired() && process_.state() == QProcess::Running)
        process_.waitForReadyRead(200);
    // A timeout, an early exit and a line that is no number all give 0 here and so share the
    // failure below; "5021\n" gives 5021.
    port_ = process_.readLine().trimmed().toInt();
    if (port_ <= 0)
        failure_ = program + QStringLiteral(" gave no port: ") + QString::fromUtf8(process_.readAllStandardError());
    return port_ > 0;
}

LocalServer::~LocalServer()
{
    if (process_.state() != QProcess::NotRunning) {
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
}

bool FtpServer::start(const QString &root, const QStringList &users, int rate)
{
    QStringList args{QStringLiteral(CORVANE_SOURCE_DIR "/tests/support/ftp_server.py"), QStringLiteral("--root"),
                     root};
    for (const QString &u : users)
        args << QStringLiteral("--user") << u;
    if (rate > 0)
        args << QStringLiteral("--rate") << QString::number(rate);
    return LocalServer::start(QStringLiteral("/usr/bin/python3"), args);
}

bool FtpGatewayServer::start(const QString &log, const QStringList &options)
{
    return LocalServer::start(QStringLiteral("/usr/bin/python3"),
                              QStringList{QStringLiteral(CORVANE_SOURCE_DIR "/tests/support/ftp_gateway.py"),
                                          QStringLiteral("--log"), log} +
                                  options);
}

bool HostileFtpServer::start(const QString &mode, const QString &listing, const QString &log, double pause)
{
    QStringList args{QStringLiteral(CORVANE_SOURCE_DIR "/tests/support/ftp_hostile.py"), QStringLiteral("--mode"),
                     mode};
    if (!listing.isEmpty())
        args << QStringLiteral("--listing") << listing;
    if (!log.isEmpty())
        args << QStringLiteral("--log") << log;
    if (pause > 0)
        args << QStringLiteral("--pause") << QString::number(pause);
    return LocalServer::start(QStringLiteral("/usr/bin/python3"), args);
}

bool SocksServer::start(const QString &user, const QString &password)
{
    QStringList args{QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QStringLiteral("{port}")};
    if (!user.isEmpty())
        args << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
    return LocalServer::start(QStringLiteral("/usr/bin/microsocks"), args, false);
}

int freePort()
{
    // Port 0 lets the system choose. The socket closes on return, so the number is not reserved
    // for the caller.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace corvtest

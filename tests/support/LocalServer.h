// Real servers on 127.0.0.1 for the network tests, each started by the test
// on a free port (the server picks it and prints it) and ended by its
// process id when the fixture goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace corvtest {

class LocalServer {
public:
    // Starts program with args. portFromOutput: the server's first line of
    // output is its port; otherwise a free port chosen here replaces
    // "{port}" in the arguments.
    bool start(const QString &program, QStringList args, bool portFromOutput = true);
    ~LocalServer();
    int port() const { return port_; }
    QString failure() const { return failure_; }

private:
    QProcess process_;
    int port_ = 0;
    QString failure_;
};

// A pyftpdlib server over `root` with users "name:password".
struct FtpServer : LocalServer {
    bool start(const QString &root, const QStringList &users, int rate = 0);
};

// An FTP gateway proxy (ftp_gateway.py) that writes what it reads before
// reaching its target into `log`; `options` as that script takes them.
struct FtpGatewayServer : LocalServer {
    bool start(const QString &log, const QStringList &options = {});
};

// A hostile FTP server (ftp_hostile.py): `mode` as that script takes it,
// `listing` the file its "file" mode lists, `log` where it writes the
// commands it reads, `pause` the seconds between the bytes of its slow
// modes (its own default when 0).
struct HostileFtpServer : LocalServer {
    bool start(const QString &mode, const QString &listing = {}, const QString &log = {}, double pause = 0);
};

// A SOCKS5 proxy (microsocks), with user and password when given.
struct SocksServer : LocalServer {
    bool start(const QString &user = {}, const QString &password = {});
};

// A TCP port that no one listens on right now.
int freePort();

} // namespace corvtest

// An FTP client over one CurlSession: one control connection from login to
// logout, passive or active data connections, binary or ASCII transfers,
// SOCKS4 and SOCKS5 proxies, and the FTP gateway proxies (FtpGateway.h).
//
// Every request keeps the floor on progress of all server connections
// (serverFloor, NetworkShell.h): a server that trickles or goes silent is
// given up within a minute, whatever the time-out. Every failed operation
// throws FtpFailure with the server's or curl's description. A failure
// that loses the connection (refused, timed out, cut) also leaves state()
// at 0, so callers do not log out of nothing.
#pragma once

#include "FtpListing.h"
#include "platform/CurlSession.h"

#include <memory>
#include <stdexcept>

namespace corvane::plugin::ftp {

// The proxy kinds, in the order the setup dialog lists them.
enum ProxyKind { NoProxy = 0, Socks4 = 1, Socks5 = 2, SiteHostname = 3, UserLogon = 4, UserNoLogon = 5, Open = 6,
                 Pipe = 7 };
const QStringList &proxyKindNames();

struct ProxySettings {
    int type = 0;
    QString host;
    int port = 0;
    QString user;
    QString password;
};

class GatewayConnection;

class FtpFailure : public std::runtime_error {
public:
    explicit FtpFailure(const QString &description) : std::runtime_error(description.toStdString()) {}
    QString description() const { return QString::fromUtf8(what()); }
};

class FtpClient {
public:
    explicit FtpClient(platform::CurlSession::Serve serve = {});
    ~FtpClient();

    // Written before login.
    int timeoutMs = 60000;
    bool passive = true;
    ProxySettings proxy;
    int transferType = 1; // 0 ASCII, 1 image (binary), 2 EBCDIC
    int storeMode = 0;    // 0 replace, 1 unique name, 2 append

    int state() const { return state_; } // 2: logged in

    void login(const QString &host, const QString &user, const QString &password, int port);
    void changeDirectory(const QString &path);
    Listing list();
    // Downloads `remote` of the working directory to `local`, which gets its
    // name only once the server has ended the data and sent at least the
    // `expectedSize` bytes it listed (or the more it answers to SIZE); with
    // replace false an existing `local` is never replaced. A server that
    // sends far more than it announced, or goes on past it for longer than
    // the time-out, is refused. The file gets the permissions of a new file
    // under the umask. `durable`: the copy and its name reach the disk
    // before this returns (for a caller that deletes the server's file
    // next). Answers the bytes written.
    qint64 get(const QString &remote, const QString &local, bool replace, qint64 expectedSize = -1,
               bool durable = false);
    // Uploads `local` as `remote` in the working directory; answers the
    // name it got (another one in unique mode).
    QString put(const QString &remote, const QString &local);
    void remove(const QString &remote);
    void logout();

private:
    void prepare(const QByteArray &url);
    QByteArray dirUrl() const;
    QByteArray fileUrl(const QString &name) const;
    void run(const char *what);
    // Throws the failure of a request (after ending a lost connection).
    [[noreturn]] void fail(const platform::CurlSession::Result &r);
    bool exists(const QString &name);

    platform::CurlSession session_;
    QByteArray base_;  // "ftp://host:port"
    QByteArray user_, password_;
    QString dir_;
    int state_ = 0;
    // The gateway kinds that need commands before curl's login.
    std::unique_ptr<GatewayConnection> gateway_;
};

} // namespace corvane::plugin::ftp

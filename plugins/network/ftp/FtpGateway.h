// Logging in through an FTP gateway proxy.
//
// Gateways that take the target in the user name ("USER user@host") or that
// pass the whole connection through need nothing curl cannot send itself.
// Others want commands before the user's own login: a login at the proxy,
// "SITE host" or "OPEN host". curl always begins with the server's greeting
// and its own USER, so for those kinds a control-connection step of our own
// connects to the proxy, sends these commands, and then hands curl a
// connection that starts like a fresh server's: curl connects to a relay on
// this computer's loopback address, whose thread joins it to the proxy. The
// thread touches nothing but its own descriptors. Data connections do not
// pass through it: they go where the proxy's PASV replies say.
#pragma once

#include "FtpClient.h"

#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace corvane::plugin::ftp {

struct GatewayStep {
    QByteArray command;
    QString shown;         // the command as a message may name it (never a password)
    bool password = false; // PASS: left out when the proxy took the USER alone
};

struct GatewayPlan {
    QString host;                   // where the control connection goes
    int port = 21;
    QString user;                   // the USER curl sends
    std::vector<GatewayStep> steps; // sent first by our own step; none: curl connects itself
};

// How `proxy` reaches `host`:`port` for `user`. Throws FtpFailure for a
// value that would end or split a command line.
GatewayPlan gatewayPlan(const ProxySettings &proxy, const QString &host, int port, const QString &user);

// Refuses (FtpFailure naming `what`) a text holding CR, LF or NUL, any of
// which would let it end the command it goes into and start another.
void refuseLineBreaks(const QString &text, const QString &what);

class GatewayConnection {
public:
    GatewayConnection(std::vector<GatewayStep> steps, QString proxyName, int proxyPort, int timeoutMs);
    ~GatewayConnection();
    GatewayConnection(const GatewayConnection &) = delete;
    GatewayConnection &operator=(const GatewayConnection &) = delete;

    // Makes curl's next control connection to the proxy this one.
    void install(CURL *h);
    // Why the step failed; empty while it did not.
    QString failure() const;
    // Our address on the proxy's network, for active-mode data
    // connections (curl's own is the loopback one); empty before login.
    QByteArray localAddress() const;

private:
    static curl_socket_t openSocket(void *self, curlsocktype purpose, curl_sockaddr *address);
    void run(sockaddr_storage address, socklen_t length, in_port_t curlPort);
    void fail(const QString &why);

    std::vector<GatewayStep> steps_;
    QString proxyName_;
    int proxyPort_;
    int timeoutMs_;
    int listener_ = -1, ourEnd_ = -1, wake_ = -1;
    bool started_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    QString failure_;
    QByteArray local_;
};

} // namespace corvane::plugin::ftp

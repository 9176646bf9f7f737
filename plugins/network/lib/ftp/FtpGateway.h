// Logging in through an FTP gateway proxy.
//
// Gateways that take the target in the user name ("USER user@host") or that
// pass the whole connection through need nothing curl cannot send itself.
// Others want commands before the user's own login: a login at the proxy,
// "SITE host" or "OPEN host". curl always begins with the server's greeting
// and its own USER, so for those kinds a control-connection step of our own
// connects to the proxy, sends these commands, and then hands curl a
// connection that starts like a fresh server's: curl connects to a relay on
// this computer's loopback address, which greets it once the proxy has
// taken the commands, and then puts the proxy's connection in the place of
// curl's socket, so that curl speaks with the server directly (it waits for
// some replies, like the one that ends a transfer, without pumping anyone).
// The relay never waits: the session's wait between slices also wakes for
// its sockets and pumps it in the same thread (CurlSession::setPump). Data
// connections do not pass through it: they go where the proxy's PASV
// replies say.
#pragma once

#include "FtpClient.h"

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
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
    // What the relay waits for now, for the session's wait.
    std::vector<curl_waitfd> wanted() const;
    // Moves the relay on as far as its sockets allow without waiting, and
    // ends a step whose time is up.
    void pump();
    // Why the step failed; empty while it did not.
    QString failure() const { return failure_; }
    // Our address on the proxy's network, for active-mode data
    // connections (curl's own is the loopback one); empty before login.
    QByteArray localAddress() const { return local_; }

private:
    enum class Stage { Idle, Accepting, Connecting, Sending, Replying, Greeting, Done };
    enum class Io { Moved, Wait, End, Error };
    using SteadyClock = std::chrono::steady_clock;

    static curl_socket_t openSocket(void *self, curlsocktype purpose, curl_sockaddr *address);
    bool accept();
    bool connected();
    bool sent();
    bool replied();
    bool greeted();
    void handOver();
    void nextStep();
    bool curlLetGo() const;
    static Io readSome(int fd, QByteArray &into);
    static Io writeSome(int fd, QByteArray &from);
    bool movedOn(Io io);
    void restartClock();
    bool timedOut();
    void fail(const QString &why);
    void endRelay();

    std::vector<GatewayStep> steps_;
    QString proxyName_;
    int proxyPort_;
    int timeoutMs_;
    int listener_ = -1, ourEnd_ = -1, proxy_ = -1;
    Stage stage_ = Stage::Idle;
    SteadyClock::time_point deadline_;
    sockaddr_storage proxyAddress_{};
    socklen_t proxyLength_ = 0;
    in_port_t curlPort_ = 0;
    int curlSocket_ = -1;      // curl's own descriptor, never closed here
    size_t step_ = 0;          // the next of steps_ to send
    bool greeted_ = false;     // the proxy's greeting is in
    bool loggedIn_ = false;    // at the proxy, by USER alone
    QByteArray replyCode_;     // of the reply being read
    QByteArray fromProxy_;     // read, not yet a reply
    QByteArray toProxy_, toCurl_;
    QString failure_;
    QByteArray local_;
};

} // namespace corvane::plugin::ftp

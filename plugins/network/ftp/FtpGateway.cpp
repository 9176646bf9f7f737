/*
 * Works out which commands a gateway proxy wants ahead of the user's login and sends them before
 * curl speaks to the server. gatewayPlan() only builds data; a plan with steps is carried out by a
 * GatewayConnection. Its constructor opens the listener, install() hooks curl's socket callback,
 * and openSocket() starts the one thread that executes run(). That thread accepts curl, connects
 * to the proxy, plays the steps in order and then copies bytes until a side ends. The mutex guards
 * failure_ and local_, which the caller reads while the thread may write them.
 */
#include "FtpGateway.h"

#include "core/FileSystem.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace corvane::plugin::ftp {

void refuseLineBreaks(const QString &text, const QString &what)
{
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0)))
        throw FtpFailure(QStringLiteral("The %1 holds a line break: refused").arg(what));
}

// The host and user go into commands as given, so the caller must refuse line breaks in them
// first, as FtpClient::login() does; only the proxy's own login is checked here.
GatewayPlan gatewayPlan(const ProxySettings &proxy, const QString &host, int port, const QString &user)
{
    GatewayPlan plan;
    plan.user = user;
    if (proxy.type < SiteHostname || proxy.type > Pipe) {
        plan.host = host;
        plan.port = port;
        return plan;
    }
    plan.host = proxy.host;
    plan.port = proxy.port >= 1 && proxy.port <= 65535 ? proxy.port : 21;
    // The target as gateways read it: the port only when it is not FTP's own.
    QString target = host.contains(QLatin1Char(':')) && port != 21 ? QLatin1Char('[') + host + QLatin1Char(']')
                                                                     : host;
    // Host "srv" with port 2121 becomes "srv:2121", and with port 21 it stays "srv". An IPv6 host
    // gets brackets only when a port follows, because its own colons would hide where the port
    // begins.
    if (port != 21)
        target += QLatin1Char(':') + QString::number(port);
    // This is the only difference between UserLogon and UserNoLogon. The login steps are added
    // first because run() plays the list in order and SITE has to follow the login.
    const bool proxyLogin = (proxy.type == SiteHostname || proxy.type == UserLogon) && !proxy.user.isEmpty();
    if (proxyLogin) {
        refuseLineBreaks(proxy.user, QStringLiteral("proxy user name"));
        refuseLineBreaks(proxy.password, QStringLiteral("proxy password"));
        plan.steps.push_back({"USER " + proxy.user.toUtf8(), QStringLiteral("USER ") + proxy.user, false});
        plan.steps.push_back({"PASS " + proxy.password.toUtf8(), QStringLiteral("PASS"), true});
    }
    switch (proxy.type) {
    case SiteHostname:
        plan.steps.push_back({"SITE " + target.toUtf8(), QStringLiteral("SITE ") + target, false});
        break;
    case UserLogon:
    case UserNoLogon:
        // User "bob" for "srv" on port 2121 becomes "bob@srv:2121". Without a proxy login the
        // steps stay empty, and login() then creates no GatewayConnection at all.
        plan.user = user + QLatin1Char('@') + target;
        break;
    case Open:
        plan.steps.push_back({"OPEN " + target.toUtf8(), QStringLiteral("OPEN ") + target, false});
        break;
    default: // Pipe: the proxy passes the connection to the server it serves
        break;
    }
    return plan;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// A reply of the proxy: its code and last line.
struct Reply {
    int code = 0;
    QString text;
};

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false result instead of a SIGPIPE. A full buffer on a non-blocking socket also gives false, so
// larger amounts need a blocking one.
bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::send(fd, data, size, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        size -= size_t(w);
    }
    return true;
}

QByteArray numericAddress(const sockaddr *a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr, text, sizeof text);
    return QByteArray(text);
}

} // namespace

GatewayConnection::GatewayConnection(std::vector<GatewayStep> steps, QString proxyName, int proxyPort,
                                     int timeoutMs)
    : steps_(std::move(steps)), proxyName_(std::move(proxyName)), proxyPort_(proxyPort), timeoutMs_(timeoutMs)
{
    // The destructor writes to this once and nothing reads it back, so it stays readable and
    // whichever poll run() reaches next sees it.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The relay's door for curl, on this computer only.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The port stays 0, so the system picks a free one, which openSocket() reads back with
    // getsockname(). If any of this fails, listener_ is -1 and openSocket() gives curl no socket
    // for the proxy.
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ >= 0 && (::bind(listener_, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback) != 0 ||
                           ::listen(listener_, 1) != 0)) {
        ::close(listener_);
        listener_ = -1;
    }
}

// The order matters: wake the thread, join it, and only then close. The thread uses these
// descriptors until it returns, and a number closed too early could be reused for something else
// while it still polls it.
GatewayConnection::~GatewayConnection()
{
    if (wake_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
    if (ourEnd_ >= 0)
        ::close(ourEnd_);
    if (wake_ >= 0)
        ::close(wake_);
}

void GatewayConnection::install(CURL *h)
{
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &GatewayConnection::openSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
}

QString GatewayConnection::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

QByteArray GatewayConnection::localAddress() const
{
    std::lock_guard lock(mutex_);
    return local_;
}

// curl calls this for each socket it needs and then connects the returned one to whatever *address
// holds, so rewriting *address is what leads curl to the relay.
curl_socket_t GatewayConnection::openSocket(void *self, curlsocktype purpose, curl_sockaddr *address)
{
    auto *g = static_cast<GatewayConnection *>(self);
    int port = 0;
    if (address->family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&address->addr)->sin_port);
    else if (address->family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&address->addr)->sin6_port);
    // A data connection (never on the proxy's control port): as it is.
    if (purpose != CURLSOCKTYPE_IPCXN || port != g->proxyPort_)
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    // One control connection per login: a second attempt (curl trying the
    // proxy's other address family) must not reach the proxy unannounced.
    if (g->started_ || g->listener_ < 0)
        return CURL_SOCKET_BAD;
    // curl connects to the relay instead, which goes on to the proxy. Its
    // socket is bound first, so that the relay can tell it from any other
    // program on this computer that knocks at the same door.
    sockaddr_in relay{};
    socklen_t relayLength = sizeof relay;
    if (::getsockname(g->listener_, reinterpret_cast<sockaddr *>(&relay), &relayLength) != 0)
        return CURL_SOCKET_BAD;
    const int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t fromLength = sizeof from;
    if (own < 0 || ::bind(own, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::getsockname(own, reinterpret_cast<sockaddr *>(&from), &fromLength) != 0) {
        if (own >= 0)
            ::close(own);
        return CURL_SOCKET_BAD;
    }
    // The proxy's address is saved before *address is overwritten with the relay's. The thread
    // gets it by value and so does not depend on curl's structure after this call returns.
    sockaddr_storage proxy{};
    const socklen_t length = std::min<socklen_t>(address->addrlen, sizeof proxy);
    std::memcpy(&proxy, &address->addr, length);
    address->family = AF_INET;
    address->socktype = SOCK_STREAM;
    address->protocol = IPPROTO_TCP;
    address->addrlen = sizeof relay;
    std::memcpy(&address->addr, &relay, sizeof relay);
    g->started_ = true;
    // The port is passed on in network byte order, and run() compares it with the peer's port in
    // the same form, so neither side converts it.
    g->thread_ = std::thread(&GatewayConnection::run, g, proxy, length, from.sin_port);
    return own;
}

// The reason is stored before the shutdown so that it is there once curl notices the end. The
// descriptor is shut down, not closed, because the destructor closes it after the join.
void GatewayConnection::fail(const QString &why)
{
    {
        std::lock_guard lock(mutex_);
        failure_ = why;
    }
    // curl sees the connection end and asks failure() why.
    if (ourEnd_ >= 0)
        ::shutdown(ourEnd_, SHUT_RDWR);
}

void GatewayConnection::run(sockaddr_storage address, socklen_t length, in_port_t curlPort)
{
    const QString proxy = proxyName_;
    // curl's connection to the relay, within the time-out; a connection
    // from anywhere else is closed at once.
    const SteadyClock::time_point acceptBy = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
    // The time left is worked out anew on each round, so connections that are turned away do not
    // extend the wait.
    while (ourEnd_ < 0) {
        pollfd p[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(acceptBy - SteadyClock::now()).count();
        if (left <= 0 || (::poll(p, 2, int(std::min<long long>(left, 1000))) < 0 && errno != EINTR) || p[1].revents)
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        // Accepted without SOCK_NONBLOCK, so that sendAll() towards curl waits for room instead of
        // failing.
        const int in = ::accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &peerLength, SOCK_CLOEXEC);
        if (in < 0)
            continue;
        if (peer.sin_port == curlPort && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
            ourEnd_ = in;
        else
            ::close(in);
    }

    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        fail(QStringLiteral("Cannot connect to the proxy [%1] [%2]").arg(proxy, corvane::fs::errorText(errno)));
        return;
    }
    // Closes the proxy's socket on every way out below; unlike ourEnd_, it is no member and the
    // destructor knows nothing of it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // Waits until `fd` is ready for `events`; false (with the reason given)
    // at the time-out, when curl let go of its end, or when we are ended.
    const auto wait = [&](short events, SteadyClock::time_point deadline) -> bool {
        for (;;) {
            pollfd p[3] = {{fd, events, 0}, {ourEnd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            if (left <= 0) {
                fail(QStringLiteral("The proxy [%1] did not answer in time").arg(proxy));
                return false;
            }
            const int n = ::poll(p, 3, int(std::min<long long>(left, 1000)));
            if (n < 0 && errno == EINTR)
                continue;
            // curl waits for a greeting before it sends anything, so an event on its end at this
            // stage means that it gave up.
            if (p[1].revents || p[2].revents) {
                fail(QStringLiteral("Cancelled"));
                return false;
            }
            // Errors and hang-ups count as ready too: the SO_ERROR check, send or recv that
            // follows finds out what happened.
            if (p[0].revents)
                return true;
        }
    };

    SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 && errno != EINPROGRESS) {
        fail(QStringLiteral("Cannot connect to the proxy [%1] [%2]").arg(proxy, corvane::fs::errorText(errno)));
        return;
    }
    if (!wait(POLLOUT, deadline))
        return;
    // A non-blocking connect turns writable when it has finished, whether it worked or not; only
    // SO_ERROR tells which.
    int error = 0;
    socklen_t errorLength = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength);
    if (error != 0) {
        fail(QStringLiteral("Cannot connect to the proxy [%1] [%2]").arg(proxy, corvane::fs::errorText(error)));
        return;
    }
    {
        sockaddr_storage mine{};
        socklen_t mineLength = sizeof mine;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&mine), &mineLength) == 0) {
            std::lock_guard lock(mutex_);
            local_ = numericAddress(reinterpret_cast<sockaddr *>(&mine));
        }
    }

    QByteArray buffer;
    // The next complete reply; preliminary (1xx) replies are passed over.
    // A multi-line reply ends at the line with its code and a blank.
    const auto reply = [&](Reply &out) -> bool {
        // One time-out covers the whole reply, with its continuation lines and any 1xx replies
        // before it; data that trickles in does not renew it.
        deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
        QByteArray code;
        for (;;) {
            qsizetype eol;
            // For "220-Hello", "some text", "220 Ready" the first line sets the code to 220 but
            // has a hyphen after it, the second does not start with the code, and the third ends
            // the reply. Bytes after that line stay in the buffer for the next call.
            while ((eol = buffer.indexOf('\n')) >= 0) {
                const QByteArray line = buffer.left(eol).trimmed();
                buffer.remove(0, eol + 1);
                const bool numbered = line.size() >= 3 && std::isdigit(uchar(line[0])) &&
                                      std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2]));
                if (code.isEmpty()) {
                    if (!numbered)
                        continue;
                    code = line.left(3);
                }
                if (line.startsWith(code) && (line.size() == 3 || line[3] == ' ')) {
                    out.code = code.toInt();
                    out.text = QString::fromUtf8(line);
                    if (out.code >= 200)
                        return true;
                    code.clear(); // 1xx: the real reply follows
                }
            }
            if (!wait(POLLIN, deadline))
                return false;
            char chunk[4096];
            const ssize_t r = ::recv(fd, chunk, sizeof chunk, 0);
            if (r < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (r <= 0) {
                fail(QStringLiteral("The proxy [%1] closed the connection").arg(proxy));
                return false;
            }
            buffer.append(chunk, r);
        }
    };

    Reply r;
    if (!reply(r))
        return;
    if (r.code >= 300) {
        fail(QStringLiteral("The proxy [%1] refused the connection [%2]").arg(proxy, r.text));
        return;
    }
    bool loggedIn = false;
    for (const GatewayStep &step : steps_) {
        if (step.password && loggedIn)
            continue;
        const QByteArray line = step.command + "\r\n";
        deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
        if (!wait(POLLOUT, deadline))
            return;
        if (!sendAll(fd, line.constData(), size_t(line.size()))) {
            fail(QStringLiteral("The proxy [%1] closed the connection").arg(proxy));
            return;
        }
        if (!reply(r))
            return;
        const bool user = step.command.startsWith("USER ");
        // USER is taken with 230 (logged in) or 331 (password wanted). PASS needs a 2xx, so 332,
        // which asks for an account, is a refusal. SITE and OPEN may also answer with a 3xx.
        const bool taken = user ? (r.code == 230 || r.code == 331) : step.password ? r.code < 300 : r.code < 400;
        if (!taken) {
            fail(QStringLiteral("The proxy [%1] refused [%2] [%3]").arg(proxy, step.shown, r.text));
            return;
        }
        // Any other step sets this back to false, so a 230 only skips a PASS that directly follows
        // its USER.
        loggedIn = user && r.code == 230;
    }

    // From here on curl speaks with the server: it gets a greeting of its
    // own and then every byte both ways.
    static const char greeting[] = "220 Connected through the proxy\r\n";
    // Back to blocking mode, because sendAll() takes a full send buffer for a failure, which would
    // end the relay.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The 1 taken off is the closing NUL of the array. The buffer may already hold bytes the proxy
    // sent after its last reply; they belong to curl and would be lost if not passed on first.
    if (!sendAll(ourEnd_, greeting, sizeof greeting - 1) ||
        (!buffer.isEmpty() && !sendAll(ourEnd_, buffer.constData(), size_t(buffer.size()))))
        return;
    // There is no time-out here, since a control connection may rest for long between commands;
    // the end of either side or wake_ stops the loop.
    for (;;) {
        pollfd p[3] = {{fd, POLLIN, 0}, {ourEnd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[2].revents)
            break;
        bool ended = false;
        // The pairs index p: 0 is the proxy and 1 is curl. A read of zero bytes or a failed send
        // in one direction ends both.
        for (const auto &[from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
            if (!p[from].revents)
                continue;
            char chunk[16384];
            const ssize_t n = ::recv(p[from].fd, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0 || !sendAll(p[to].fd, chunk, size_t(n))) {
                ended = true;
                break;
            }
        }
        if (ended)
            break;
    }
    ::shutdown(ourEnd_, SHUT_RDWR);
}

} // namespace corvane::plugin::ftp

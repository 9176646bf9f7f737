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
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane::plugin::ftp {

void refuseLineBreaks(const QString &text, const QString &what)
{
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0)))
        throw FtpFailure(QStringLiteral("The %1 holds a line break: refused").arg(what));
}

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
    if (port != 21)
        target += QLatin1Char(':') + QString::number(port);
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

// Reads what `fd` has into `into`, without waiting.
GatewayConnection::Io GatewayConnection::readSome(int fd, QByteArray &into)
{
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
        into.append(chunk, n);
        return Io::Moved;
    }
    if (n == 0)
        return Io::End;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Io::Wait : Io::Error;
}

// Writes what `fd` takes of `from` without waiting, and drops it from `from`.
GatewayConnection::Io GatewayConnection::writeSome(int fd, QByteArray &from)
{
    if (from.isEmpty())
        return Io::Wait;
    const ssize_t n = ::send(fd, from.constData(), size_t(from.size()), MSG_NOSIGNAL);
    if (n > 0) {
        from.remove(0, n);
        return Io::Moved;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Io::Wait : Io::Error;
}

GatewayConnection::GatewayConnection(std::vector<GatewayStep> steps, QString proxyName, int proxyPort,
                                     int timeoutMs)
    : steps_(std::move(steps)), proxyName_(std::move(proxyName)), proxyPort_(proxyPort), timeoutMs_(timeoutMs)
{
    // The relay's door for curl, on this computer only.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ >= 0 && (::bind(listener_, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback) != 0 ||
                           ::listen(listener_, 1) != 0)) {
        ::close(listener_);
        listener_ = -1;
    }
}

GatewayConnection::~GatewayConnection()
{
    for (const int fd : {listener_, ourEnd_, proxy_})
        if (fd >= 0)
            ::close(fd);
}

void GatewayConnection::install(CURL *h)
{
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &GatewayConnection::openSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
}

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
    if (g->stage_ != Stage::Idle || g->listener_ < 0)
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
    g->proxyLength_ = std::min<socklen_t>(address->addrlen, sizeof g->proxyAddress_);
    std::memcpy(&g->proxyAddress_, &address->addr, g->proxyLength_);
    g->curlPort_ = from.sin_port;
    g->curlSocket_ = own;
    address->family = AF_INET;
    address->socktype = SOCK_STREAM;
    address->protocol = IPPROTO_TCP;
    address->addrlen = sizeof relay;
    std::memcpy(&address->addr, &relay, sizeof relay);
    g->stage_ = Stage::Accepting;
    g->restartClock();
    return own;
}

std::vector<curl_waitfd> GatewayConnection::wanted() const
{
    std::vector<curl_waitfd> fds;
    const auto want = [&](int fd, short events) {
        // A descriptor asked for nothing still wakes the wait when it hangs
        // up: it is left out instead.
        if (fd >= 0 && events)
            fds.push_back({fd, events, 0});
    };
    switch (stage_) {
    case Stage::Accepting:
        want(listener_, CURL_WAIT_POLLIN);
        break;
    case Stage::Connecting:
    case Stage::Sending:
    case Stage::Replying:
        want(proxy_, stage_ == Stage::Replying ? CURL_WAIT_POLLIN : CURL_WAIT_POLLOUT);
        want(ourEnd_, CURL_WAIT_POLLIN); // curl letting go
        break;
    case Stage::Greeting:
        want(ourEnd_, toCurl_.isEmpty() ? CURL_WAIT_POLLIN : CURL_WAIT_POLLOUT);
        break;
    default:
        break;
    }
    return fds;
}

void GatewayConnection::pump()
{
    // Each stage answers whether it moved on; the next one may be able to
    // go on at once (a reply and the next command in one pump).
    for (bool moved = true; moved;) {
        const bool talking = stage_ == Stage::Connecting || stage_ == Stage::Sending || stage_ == Stage::Replying;
        if (talking && curlLetGo()) {
            fail(QStringLiteral("Cancelled"));
            return;
        }
        switch (stage_) {
        case Stage::Accepting:
            moved = accept();
            break;
        case Stage::Connecting:
            moved = connected();
            break;
        case Stage::Sending:
            moved = sent();
            break;
        case Stage::Replying:
            moved = replied();
            break;
        case Stage::Greeting:
            moved = greeted();
            break;
        default:
            moved = false;
            break;
        }
    }
}

void GatewayConnection::restartClock()
{
    deadline_ = SteadyClock::now() + std::chrono::milliseconds(timeoutMs_);
}

bool GatewayConnection::timedOut()
{
    if (SteadyClock::now() < deadline_)
        return false;
    fail(QStringLiteral("The proxy [%1] did not answer in time").arg(proxyName_));
    return true;
}

// Whether bytes moved to or from the proxy; a proxy that keeps the relay
// waiting past the time-out, or that went, ends the step.
bool GatewayConnection::movedOn(Io io)
{
    switch (io) {
    case Io::Moved:
        return true;
    case Io::Wait:
        timedOut();
        return false;
    default:
        fail(QStringLiteral("The proxy [%1] closed the connection").arg(proxyName_));
        return false;
    }
}

// Before the relay curl sends nothing: its end readable means it closed
// it (its own time-out, or the session ending).
bool GatewayConnection::curlLetGo() const
{
    char c;
    const ssize_t n = ::recv(ourEnd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool GatewayConnection::accept()
{
    // curl's connection to the relay, within the time-out; a connection
    // from anywhere else is closed at once.
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int in = ::accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &peerLength,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (in < 0) {
            if (SteadyClock::now() >= deadline_)
                stage_ = Stage::Done; // curl gave up long ago and says so itself
            return false;
        }
        if (peer.sin_port == curlPort_ && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
            ourEnd_ = in;
            break;
        }
        ::close(in);
    }
    proxy_ = ::socket(proxyAddress_.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (proxy_ < 0 || (::connect(proxy_, reinterpret_cast<sockaddr *>(&proxyAddress_), proxyLength_) != 0 &&
                       errno != EINPROGRESS)) {
        fail(QStringLiteral("Cannot connect to the proxy [%1] [%2]").arg(proxyName_, corvane::fs::errorText(errno)));
        return false;
    }
    stage_ = Stage::Connecting;
    restartClock();
    return true;
}

bool GatewayConnection::connected()
{
    pollfd p{proxy_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) {
        timedOut();
        return false;
    }
    int error = 0;
    socklen_t errorLength = sizeof error;
    ::getsockopt(proxy_, SOL_SOCKET, SO_ERROR, &error, &errorLength);
    if (error != 0) {
        fail(QStringLiteral("Cannot connect to the proxy [%1] [%2]").arg(proxyName_, corvane::fs::errorText(error)));
        return false;
    }
    sockaddr_storage mine{};
    socklen_t mineLength = sizeof mine;
    if (::getsockname(proxy_, reinterpret_cast<sockaddr *>(&mine), &mineLength) == 0)
        local_ = numericAddress(reinterpret_cast<sockaddr *>(&mine));
    stage_ = Stage::Replying;
    restartClock();
    return true;
}

bool GatewayConnection::sent()
{
    if (!movedOn(writeSome(proxy_, toProxy_)))
        return false;
    if (toProxy_.isEmpty()) {
        stage_ = Stage::Replying;
        restartClock();
    }
    return true;
}

bool GatewayConnection::replied()
{
    // The next complete reply; preliminary (1xx) replies are passed over.
    // A multi-line reply ends at the line with its code and a blank. It may
    // come in any number of pieces: what is not a whole line yet waits.
    int code = 0;
    QString text;
    for (qsizetype eol; code == 0 && (eol = fromProxy_.indexOf('\n')) >= 0;) {
        const QByteArray line = fromProxy_.left(eol).trimmed();
        fromProxy_.remove(0, eol + 1);
        const bool numbered = line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
                              std::isdigit(uchar(line[2]));
        if (replyCode_.isEmpty()) {
            if (!numbered)
                continue;
            replyCode_ = line.left(3);
        }
        if (line.startsWith(replyCode_) && (line.size() == 3 || line[3] == ' ')) {
            if (replyCode_.toInt() >= 200) {
                code = replyCode_.toInt();
                text = QString::fromUtf8(line);
            }
            replyCode_.clear(); // 1xx: the real reply follows
        }
    }
    if (code == 0)
        return movedOn(readSome(proxy_, fromProxy_));
    if (!greeted_) {
        greeted_ = true;
        if (code >= 300) {
            fail(QStringLiteral("The proxy [%1] refused the connection [%2]").arg(proxyName_, text));
            return false;
        }
    } else {
        const GatewayStep &step = steps_[step_++];
        const bool user = step.command.startsWith("USER ");
        const bool taken = user ? (code == 230 || code == 331) : step.password ? code < 300 : code < 400;
        if (!taken) {
            fail(QStringLiteral("The proxy [%1] refused [%2] [%3]").arg(proxyName_, step.shown, text));
            return false;
        }
        loggedIn_ = user && code == 230;
    }
    nextStep();
    return true;
}

void GatewayConnection::nextStep()
{
    while (step_ < steps_.size() && steps_[step_].password && loggedIn_)
        ++step_;
    if (step_ < steps_.size()) {
        toProxy_ = steps_[step_].command + "\r\n";
        stage_ = Stage::Sending;
        restartClock();
        return;
    }
    // From here on curl speaks with the server: it gets a greeting of its
    // own, and then the proxy's connection itself.
    toProxy_.clear();
    toCurl_ = "220 Connected through the proxy\r\n" + fromProxy_;
    fromProxy_.clear();
    stage_ = Stage::Greeting;
}

bool GatewayConnection::greeted()
{
    // curl gets the greeting, and answers it with its USER: by then it has
    // read all we gave it, which FIONREAD on its socket confirms.
    switch (writeSome(ourEnd_, toCurl_)) {
    case Io::Error:
        endRelay();
        return false;
    case Io::Moved:
        return true;
    default:
        break;
    }
    if (!toCurl_.isEmpty())
        return false;
    Io read;
    while ((read = readSome(ourEnd_, toProxy_)) == Io::Moved) {
    }
    if (read != Io::Wait) { // curl let go
        endRelay();
        return false;
    }
    int unread = 0;
    if (toProxy_.isEmpty() || ::ioctl(curlSocket_, FIONREAD, &unread) != 0 || unread != 0)
        return false;
    handOver();
    return false;
}

void GatewayConnection::handOver()
{
    // curl's socket number must still be the connection to the relay we
    // accepted: then curl's next read and write go to the proxy instead.
    sockaddr_in own{};
    socklen_t ownLength = sizeof own;
    if (::getsockname(curlSocket_, reinterpret_cast<sockaddr *>(&own), &ownLength) != 0 ||
        own.sin_family != AF_INET || own.sin_port != curlPort_) {
        endRelay();
        return;
    }
    const int one = 1;
    ::setsockopt(proxy_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::dup3(proxy_, curlSocket_, O_CLOEXEC) < 0) {
        endRelay();
        return;
    }
    // What curl said to the relay goes on to the proxy, whose socket holds
    // nothing unsent after the replies it gave: it takes these few bytes.
    while (!toProxy_.isEmpty() && writeSome(curlSocket_, toProxy_) == Io::Moved) {
    }
    if (!toProxy_.isEmpty())
        ::shutdown(curlSocket_, SHUT_RDWR); // curl sees the connection end
    endRelay();
}

void GatewayConnection::endRelay()
{
    for (int *fd : {&ourEnd_, &proxy_, &listener_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    stage_ = Stage::Done;
}

void GatewayConnection::fail(const QString &why)
{
    failure_ = why;
    // curl sees the connection end and asks failure() why.
    if (ourEnd_ >= 0)
        ::shutdown(ourEnd_, SHUT_RDWR);
    endRelay();
}

} // namespace corvane::plugin::ftp

#include "platform/CurlSession.h"

#include <QElapsedTimer>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <mutex>

namespace corvane::platform {

namespace {
// curl_global_init is not thread-safe and must run once per process.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Longest time the host goes unserved while curl waits on its sockets.
constexpr int kSliceMs = 20;
// How soon to look again while curl holds no socket (its resolver thread
// takes a fraction of a millisecond for an address).
constexpr long kIdleLookNs = 100 * 1000;

// The goodbye of the protocols spoken here, as curl sends it: "QUIT" (SMTP,
// POP3, FTP) or "<tag> LOGOUT" (IMAP).
bool isGoodbye(const char *data, size_t size)
{
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(size)).trimmed().toUpper();
    return line == "QUIT" || (line.endsWith(" LOGOUT") && line.count(' ') == 1);
}
} // namespace

bool ProgressFloor::keeps(qint64 elapsedMs, qint64 moved)
{
    if (windowMs <= 0)
        return true;
    while (elapsedMs - windowStartMs_ >= windowMs) {
        if (moved - movedAtStart_ < bytes)
            return false;
        // Later windows that ended meanwhile moved nothing of their own.
        windowStartMs_ += windowMs;
        movedAtStart_ = moved;
    }
    return true;
}

CurlSession::CurlSession(Serve serve) : serve_(std::move(serve)) { globalInit(); }

CurlSession::~CurlSession() { close(); }

CURL *CurlSession::handle()
{
    if (!easy_) {
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        reset();
    }
    return easy_;
}

void CurlSession::reset()
{
    if (!easy_) {
        handle();
        return;
    }
    curl_easy_reset(easy_);
    error_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // Each connection keeps the functions it was opened with, also when
    // curl closes it later.
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, this);
}

curl_socket_t CurlSession::openSocket(void *self, curlsocktype, curl_sockaddr *address)
{
    // Not inherited by the programs the host starts meanwhile.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        static_cast<CurlSession *>(self)->sockets_.push_back({fd, st.st_dev, st.st_ino});
    return fd;
}

int CurlSession::closeSocket(void *self, curl_socket_t socket)
{
    std::vector<OpenSocket> &open = static_cast<CurlSession *>(self)->sockets_;
    open.erase(std::remove_if(open.begin(), open.end(), [socket](const OpenSocket &s) { return s.socket == socket; }),
               open.end());
    return ::close(socket);
}

void CurlSession::shutSockets(int how)
{
    for (const OpenSocket &s : sockets_) {
        struct stat st {};
        if (::fstat(s.socket, &st) == 0 && st.st_dev == s.device && st.st_ino == s.inode)
            ::shutdown(s.socket, how);
    }
}

int CurlSession::countMoved(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    auto *session = static_cast<CurlSession *>(self);
    // What curl tells of the traffic: commands and replies of the protocol
    // (headers) and the data, each way, as the application sees it.
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT || type == CURLINFO_DATA_IN ||
        type == CURLINFO_DATA_OUT)
        session->moved_ += qint64(size);
    // curl ends a connection that failed within the request itself, and
    // waits for the answer to its goodbye there: it ends at once instead.
    if (type == CURLINFO_HEADER_OUT && !session->awaitGoodbye_ && isGoodbye(data, size)) {
        session->goodbye_ = true;
        session->shutSockets(SHUT_RD);
    }
    return 0;
}

bool CurlSession::keepsFloor()
{
    // Once the goodbye is out, what the request achieved is settled.
    if (!goodbye_)
        stalled_ = stalled_ || !requestFloor_.keeps(sinceStart_.elapsed(), moved_);
    return !stalled_;
}

int CurlSession::checkFloor(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CurlSession *>(self)->keepsFloor() ? 0 : 1;
}

CurlSession::Result CurlSession::perform(bool awaitGoodbye)
{
    Result r;
    CURL *easy = handle();
    error_[0] = '\0';
    requestFloor_ = ProgressFloor(floor_.windowMs, floor_.bytes);
    moved_ = 0;
    stalled_ = false;
    goodbye_ = false;
    awaitGoodbye_ = awaitGoodbye;
    // curl tells the bytes of every phase, and the commands it sends, only
    // in its debug output.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, countMoved);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    if (floor_.windowMs > 0) {
        // Some waits curl keeps to itself (an SMTP server's answer to the
        // end of a message): it asks its progress function about once a
        // second meanwhile, which ends them too.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkFloor);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    }
    curl_multi_add_handle(multi_, easy);
    QElapsedTimer sinceServe;
    sinceServe.start();
    sinceStart_.start();
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi_, &running) != CURLM_OK)
            break;
        if (!running)
            break;
        // curl's own timers (a request just added, a connect in progress)
        // may be due sooner than the slice; waiting past them stalls it.
        long due = -1;
        curl_multi_timeout(multi_, &due);
        // With no socket to wait on, curl waits for its resolver thread,
        // which it does not announce: look again soon.
        fd_set readFds, writeFds, errorFds;
        FD_ZERO(&readFds);
        FD_ZERO(&writeFds);
        FD_ZERO(&errorFds);
        int maxfd = -1;
        curl_multi_fdset(multi_, &readFds, &writeFds, &errorFds, &maxfd);
        if (maxfd < 0 && due != 0) {
            const timespec look{0, kIdleLookNs};
            ::nanosleep(&look, nullptr);
        } else if (due != 0) {
            std::vector<curl_waitfd> extra = wanted_ ? wanted_() : std::vector<curl_waitfd>();
            curl_multi_poll(multi_, extra.data(), unsigned(extra.size()),
                            int(due < 0 || due > kSliceMs ? kSliceMs : due), nullptr);
        }
        // What woke the wait may be ours: served before curl looks again,
        // so a relayed reply reaches curl without another slice.
        if (pump_)
            pump_();
        if (!keepsFloor())
            break;
        if (serve_ && sinceServe.elapsed() >= kSliceMs) {
            sinceServe.restart();
            if (!serve_()) {
                r.aborted = true;
                break;
            }
        }
    }
    r.stalled = stalled_;
    // A peer given up is sent nothing more, and waited for no more.
    if (r.stalled)
        shutSockets(SHUT_RDWR);
    r.code = CURLE_ABORTED_BY_CALLBACK;
    int left = 0;
    while (CURLMsg *m = curl_multi_info_read(multi_, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy)
            r.code = m->data.result;
    }
    curl_multi_remove_handle(multi_, easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.response);
    r.ok = !r.aborted && !r.stalled && r.code == CURLE_OK;
    if (r.aborted)
        r.description = QStringLiteral("Cancelled: the daemon is ending");
    else if (r.stalled)
        r.description = QStringLiteral("the connection moved fewer than %1 bytes in %2 s: given up")
                            .arg(floor_.bytes)
                            .arg(double(floor_.windowMs) / 1000);
    else if (!r.ok)
        r.description = error_[0] ? QString::fromUtf8(error_) : QString::fromUtf8(curl_easy_strerror(r.code));
    return r;
}

void CurlSession::setPump(Wanted wanted, Pump pump)
{
    wanted_ = std::move(wanted);
    pump_ = std::move(pump);
}

void CurlSession::close()
{
    // The connection cache belongs to the multi handle: cleaning it up
    // closes the connections, each with its goodbye, whose answer would be
    // waited for without the host being served.
    shutSockets(SHUT_RD);
    if (multi_)
        curl_multi_cleanup(multi_);
    if (easy_)
        curl_easy_cleanup(easy_);
    multi_ = nullptr;
    easy_ = nullptr;
    // Every connection is closed now; should curl have closed a socket
    // without telling, its number is none of this session's any more.
    sockets_.clear();
}

QByteArray CurlSession::escape(const QByteArray &segment)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(segment.size() * 3);
    for (const char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace corvane::platform

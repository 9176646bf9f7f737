// The one libcurl wrapper of the network plug-ins.
//
// A session keeps one easy handle and one multi handle for its whole life,
// so that every request of a run goes over the same server connection (one
// FTP control connection for a login, a listing and many transfers). A
// request runs through the multi interface: the calling thread waits on
// curl's sockets for short slices and, between them, calls `serve`, which
// lets the host serve its own events (timers, remote requests, an End
// request). Nothing blocks the host for longer than one slice.
//
// A session may also carry descriptors of its own (a relay in front of one
// of curl's connections): they wake the wait like curl's sockets do, and
// their pump runs in the same thread after every wait.
//
// A session may keep a floor on progress: a request that moves too few
// bytes for too long (a peer that trickles, or stops answering) is given
// up, whatever phase it is in (connecting, a command and its reply, a
// transfer).
//
// A connection's goodbye (QUIT, LOGOUT) is sent but its answer is not
// waited for: curl would wait for it without serving the host, as long as
// the server keeps it back. What a request achieved is settled by then
// (a mail the server took, a file it sent), so the answer would change
// nothing; a server that keeps its goodbye back holds nothing up. Where the
// answer does count, the goodbye is a request of its own (perform).
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <curl/curl.h>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace corvane::platform {

// A floor on a request's progress: time is cut into windows of windowMs
// from the start of the request, and every window that ends must have
// moved at least `bytes` (received or sent: commands, replies and
// transferred data alike). So a peer that trickles from the start is
// given up after one window, one that turns to trickling after at most
// two. windowMs 0 keeps no floor.
class ProgressFloor {
public:
    explicit ProgressFloor(int windowMs = 0, qint64 bytes = 0) : windowMs(windowMs), bytes(bytes) {}
    int windowMs;
    qint64 bytes;

    // Whether the request still keeps the floor, told the time since it
    // began and all it moved so far; asked often (each window is judged
    // the first time it is asked after the window ended).
    bool keeps(qint64 elapsedMs, qint64 moved);

private:
    qint64 windowStartMs_ = 0;
    qint64 movedAtStart_ = 0;
};

class CurlSession {
public:
    // Asked between slices of a request; answering false aborts it.
    using Serve = std::function<bool()>;

    struct Result {
        bool ok = false;
        bool aborted = false;   // serve answered false
        bool stalled = false;   // the request fell below the floor
        CURLcode code = CURLE_OK;
        long response = 0;      // last server reply code
        QString description;    // curl's text for the failure
    };

    explicit CurlSession(Serve serve = {});
    ~CurlSession();
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    // The easy handle whose options describe the next request. reset()
    // clears those options but keeps the open connection.
    CURL *handle();
    void reset();
    // Runs the request the options describe. `awaitGoodbye`: the request
    // is itself a goodbye whose answer counts (POP3's QUIT deletes what was
    // marked): it is waited for like any answer.
    Result perform(bool awaitGoodbye = false);
    // Ends the session's connections (an FTP connection says QUIT).
    void close();
    // The floor every following request keeps (none by default).
    void setFloor(const ProgressFloor &floor) { floor_ = ProgressFloor(floor.windowMs, floor.bytes); }

    // The descriptors to wait on with their CURL_WAIT_POLL* events, asked
    // before every wait, and the pump that serves them after it without
    // blocking, whether they turned ready or not (it also keeps its own
    // time-outs). Empty functions take them away again.
    using Wanted = std::function<std::vector<curl_waitfd>()>;
    using Pump = std::function<void()>;
    void setPump(Wanted wanted, Pump pump);

    // Percent-encodes one path segment (bytes as the server names it).
    static QByteArray escape(const QByteArray &segment);

private:
    static int countMoved(CURL *, curl_infotype type, char *data, size_t size, void *self);
    static int checkFloor(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t openSocket(void *self, curlsocktype, curl_sockaddr *address);
    static int closeSocket(void *self, curl_socket_t socket);
    bool keepsFloor();
    // Shuts the connections' sockets down (SHUT_RD: what curl sends still
    // goes out, what it waits for ends at once; SHUT_RDWR: nothing more).
    void shutSockets(int how);

    Serve serve_;
    ProgressFloor floor_;
    // The request under way: its floor, how long it runs, what it moved.
    ProgressFloor requestFloor_;
    QElapsedTimer sinceStart_;
    qint64 moved_ = 0;
    bool stalled_ = false;
    bool awaitGoodbye_ = false;
    bool goodbye_ = false; // curl sent a goodbye not awaited
    Wanted wanted_;
    Pump pump_;
    // The sockets curl opened and has not closed, each known by its inode
    // too, so that a number the system gave out again is never touched.
    struct OpenSocket {
        curl_socket_t socket;
        dev_t device;
        ino_t inode;
    };
    std::vector<OpenSocket> sockets_;
    CURL *easy_ = nullptr;
    CURLM *multi_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

} // namespace corvane::platform

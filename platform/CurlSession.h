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
#pragma once

#include <QString>
#include <curl/curl.h>
#include <functional>
#include <vector>

namespace corvane::platform {

class CurlSession {
public:
    // Asked between slices of a request; answering false aborts it.
    using Serve = std::function<bool()>;

    struct Result {
        bool ok = false;
        bool aborted = false;   // serve answered false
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
    // Runs the request the options describe.
    Result perform();
    // Ends the session's connections (an FTP connection says QUIT).
    void close();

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
    Serve serve_;
    Wanted wanted_;
    Pump pump_;
    CURL *easy_ = nullptr;
    CURLM *multi_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

} // namespace corvane::platform

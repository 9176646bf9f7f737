// The one libcurl wrapper of the network plug-ins.
//
// A session keeps one easy handle and one multi handle for its whole life,
// so that every request of a run goes over the same server connection (one
// FTP control connection for a login, a listing and many transfers). A
// request runs through the multi interface: the calling thread waits on
// curl's sockets for short slices and, between them, calls `serve`, which
// lets the host serve its own events (timers, remote requests, an End
// request). Nothing blocks the host for longer than one slice.
#pragma once

#include <QString>
#include <curl/curl.h>
#include <functional>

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
    bool isOpen() const { return easy_ != nullptr; }

    // Percent-encodes one path segment (bytes as the server names it).
    static QByteArray escape(const QByteArray &segment);

private:
    Serve serve_;
    CURL *easy_ = nullptr;
    CURLM *multi_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

} // namespace corvane::platform

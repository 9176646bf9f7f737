// A private X server for the tests that need windows, keys or the screen
// saver: each test program starts its own Xvfb on a free display number,
// so test programs running side by side never share one.
#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace corvtest {

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb and waits until it takes connections. False with a reason
    // (Xvfb not installed, did not come up) otherwise.
    bool start();
    // ":<n>", empty before a successful start.
    const QByteArray &display() const { return display_; }
    const QString &failure() const { return failure_; }

    // Whether Xvfb is installed at all.
    static bool installed();

    // The server of this test program, started on first use and ended when
    // the program ends. Null, with *reason set, when none can run here.
    static const XServer *shared(QString *reason);

private:
    void stop();

    pid_t pid_ = -1;
    QByteArray display_;
    QString failure_;
};

// Ends a child process that a fixture started, by its id: SIGTERM, then a
// wait for its end. Sets `pid` to -1; a pid not above 0 is left alone.
void endChild(pid_t &pid);

// Points DISPLAY at a display for the life of a scope, then puts it back.
class DisplayScope {
public:
    explicit DisplayScope(const QByteArray &display);
    ~DisplayScope();

private:
    QByteArray saved_;
    bool wasSet_ = false;
};

} // namespace corvtest

// In a test: the program's X server. Without Xvfb the test is skipped; an
// Xvfb that does not come up fails it.
#define CORVTEST_REQUIRE_X_SERVER(server)                                                                   \
    QString server##Reason;                                                                                  \
    const corvtest::XServer *server = corvtest::XServer::shared(&server##Reason);                           \
    if (!server && !corvtest::XServer::installed())                                                          \
        GTEST_SKIP() << server##Reason.toStdString();                                                        \
    ASSERT_NE(server, nullptr) << server##Reason.toStdString()

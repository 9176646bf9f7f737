// A window manager (openbox) on a test's own X server, for the tests where
// what a window manager does matters: the frame it puts around each window,
// where it places new ones, which one is active.
#pragma once

#include "tests/support/XServer.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace corvtest {

class WindowManager {
public:
    WindowManager() = default;
    // Ends the window manager by its process id.
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Starts it on `display` and waits (at most 30 seconds) until it manages
    // the screen. False with a reason otherwise.
    bool start(const QByteArray &display);
    const QString &failure() const { return failure_; }

    // Whether the window manager is installed at all.
    static bool installed();
    // The frame a window manager put around a top-level client window; the
    // client itself where none framed it.
    static unsigned long frameOf(Display *dpy, unsigned long client);

private:
    void stop();

    pid_t pid_ = -1;
    QTemporaryDir home_; // its settings and cache: none of the user's
    QString failure_;
};

} // namespace corvtest

// In a test: a private X server `server` with a window manager on it, both
// the test's own. Without Xvfb or the window manager the test is skipped;
// one that does not come up fails it.
#define CORVTEST_REQUIRE_WINDOW_MANAGER(server)                                                             \
    if (!corvtest::XServer::installed() || !corvtest::WindowManager::installed())                            \
        GTEST_SKIP() << "Xvfb or openbox is not installed";                                                 \
    corvtest::XServer server;                                                                                \
    ASSERT_TRUE(server.start()) << server.failure().toStdString();                                           \
    corvtest::WindowManager server##Manager;                                                                 \
    ASSERT_TRUE(server##Manager.start(server.display())) << server##Manager.failure().toStdString()

#include "tests/support/WindowManager.h"

#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace corvtest {

namespace {

constexpr int kStartTimeoutMs = 30000;

QString program() { return QStandardPaths::findExecutable(QStringLiteral("openbox")); }

// A window manager that runs names its check window on the root window.
bool managing(Display *dpy)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy),
                                          XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data)
                           == Success
        && data && count == 1;
    if (data)
        XFree(data);
    return found;
}

} // namespace

WindowManager::~WindowManager() { stop(); }

unsigned long WindowManager::frameOf(Display *dpy, unsigned long client)
{
    Window w = client;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n))
            break;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        w = parent;
    }
    return w;
}

bool WindowManager::installed() { return !program().isEmpty(); }

bool WindowManager::start(const QByteArray &display)
{
    const QString exe = program();
    if (exe.isEmpty()) {
        failure_ = QStringLiteral("openbox is not installed");
        return false;
    }
    // A server that has just come up may turn a connection away for a moment.
    Display *dpy = XOpenDisplay(display.constData());
    for (int attempt = 0; !dpy && attempt < 100; ++attempt) {
        ::poll(nullptr, 0, 50);
        dpy = XOpenDisplay(display.constData());
    }
    if (!dpy) {
        failure_ = QStringLiteral("cannot open the display ") + QString::fromLatin1(display);
        return false;
    }
    // Told of every change of the root's properties: the window manager's
    // check window is one.
    XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
    XSync(dpy, False);

    // Its own environment: the display, and settings and cache folders of
    // its own, so that no setting of the user's changes its placement.
    QList<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("DISPLAY=") && !entry.startsWith("XDG_CONFIG_HOME=")
            && !entry.startsWith("XDG_CACHE_HOME="))
            env << entry;
    }
    env << "DISPLAY=" + display << "XDG_CONFIG_HOME=" + home_.filePath(QStringLiteral("config")).toLocal8Bit()
        << "XDG_CACHE_HOME=" + home_.filePath(QStringLiteral("cache")).toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray exeBytes = exe.toLocal8Bit();
    const char *argv[] = {exeBytes.constData(), "--sm-disable", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawn(&pid_, exeBytes.constData(), &actions, nullptr, const_cast<char **>(argv),
                                 envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        XCloseDisplay(dpy);
        failure_ = QStringLiteral("cannot start openbox: %1").arg(QString::fromLocal8Bit(std::strerror(rc)));
        return false;
    }

    // Waits on the X connection for the property to appear, or for the
    // window manager to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    bool ready = managing(dpy);
    while (!ready) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1; // ended by itself, and reaped
            break;
        }
        if (left <= 0)
            break;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        // At most a second per look: an end of the window manager is seen
        // by waitpid, not on this connection.
        if (::poll(&p, 1, int(std::min<long long>(left, 1000))) > 0)
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
            }
        ready = managing(dpy);
    }
    XCloseDisplay(dpy);
    if (!ready) {
        stop();
        failure_ = QStringLiteral("openbox did not come up on ") + QString::fromLatin1(display);
        return false;
    }
    return true;
}

void WindowManager::stop() { endChild(pid_); }

} // namespace corvtest

/*
 * Runs Xvfb as a child process, learns its display number through a pipe and accepts it only once
 * a connection to its socket succeeds. A non-empty display_ marks a server that came up: start()
 * sets it last, stop() clears it, and shared() judges by it alone.
 */
#include "tests/support/XServer.h"

#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvtest {

namespace {

constexpr int kStartTimeoutMs = 30000;
// The descriptor number Xvfb writes its display number to.
constexpr int kChildDisplayFd = 100;

bool acceptsConnections(int number)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", number);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

} // namespace

XServer::~XServer() { stop(); }

bool XServer::installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

bool XServer::start()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        failure_ = QStringLiteral("Xvfb is not installed: tests that need an X display are skipped");
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        failure_ = QStringLiteral("cannot create a pipe for Xvfb");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends close on exec, but the copy made here does not inherit that flag, so it alone
    // stays open in Xvfb.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kChildDisplayFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray exe = xvfb.toLocal8Bit();
    const QByteArray fdText = QByteArray::number(kChildDisplayFd);
    // -noreset: by default the server resets when its last client leaves,
    // and turns away ("could not connect to display") a client that was
    // connecting just then; a test's look at its windows, opened and closed
    // while the program under test connects, is such a last client.
    const char *argv[] = {exe.constData(), "-displayfd", fdText.constData(), "-nolisten", "tcp", "-noreset",
                          "-screen",       "0",          "1024x768x24",      nullptr};
    const int rc = ::posix_spawn(&pid_, exe.constData(), &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        // stop() must find no id here, as pid_ is unspecified after a failed spawn.
        pid_ = -1;
        failure_ = QStringLiteral("cannot start Xvfb: %1").arg(QString::fromLocal8Bit(std::strerror(rc)));
        return false;
    }

    // Xvfb writes its display number once it is ready for clients.
    QByteArray number;
    pollfd p{pipeFds[0], POLLIN, 0};
    // The number may come in pieces, "9" then "9\n", so reading goes on to the newline. A
    // time-out, which each poll starts anew, or end of file ends the loop. End of file comes when
    // Xvfb dies, because the parent's write end is already closed.
    while (!number.endsWith('\n')) {
        const int ready = ::poll(&p, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        char buf[32];
        const ssize_t n = ready > 0 ? ::read(pipeFds[0], buf, sizeof buf) : 0;
        if (n <= 0)
            break;
        number.append(buf, int(n));
    }
    ::close(pipeFds[0]);
    bool ok = false;
    // Empty text leaves ok false, so a server that wrote nothing counts as failed.
    const int displayNumber = number.trimmed().toInt(&ok);
    if (!ok || !acceptsConnections(displayNumber)) {
        stop();
        failure_ = QStringLiteral("Xvfb did not come up");
        return false;
    }
    display_ = ':' + QByteArray::number(displayNumber);
    return true;
}

void endChild(pid_t &pid)
{
    // To kill(), 0 means the caller's process group and -1 every process it may signal, so neither
    // may reach it. The -1 set at the end makes a second call do nothing.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

void XServer::stop()
{
    endChild(pid_);
    display_.clear();
}

const XServer *XServer::shared(QString *reason)
{
    // Runs once per program and keeps its outcome: after a failed start, later calls get null and
    // the same reason.
    static const std::unique_ptr<XServer> server = [] {
        auto s = std::make_unique<XServer>();
        s->start();
        return s;
    }();
    if (server->display().isEmpty()) {
        if (reason)
            *reason = server->failure();
        return nullptr;
    }
    return server.get();
}

// The old value is read before it is overwritten. wasSet_ tells an unset variable from an empty
// one, which qgetenv returns alike.
DisplayScope::DisplayScope(const QByteArray &display)
    : saved_(qgetenv("DISPLAY")), wasSet_(qEnvironmentVariableIsSet("DISPLAY"))
{
    qputenv("DISPLAY", display);
}

DisplayScope::~DisplayScope()
{
    if (wasSet_)
        qputenv("DISPLAY", saved_);
    else
        qunsetenv("DISPLAY");
}

} // namespace corvtest

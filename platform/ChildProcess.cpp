#include "platform/ChildProcess.h"

#include "core/FileSystem.h"
#include "core/ShellLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace corvane::platform {

namespace {

// The same descriptor moved above standard input, output and error, where a
// process started without them would get it: the program's 0..2 are made
// copies of it one by one, so it must be none of them.
int aboveStdio(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

} // namespace

ChildProcess::~ChildProcess()
{
    delete notifier_;
    if (pidfd_ >= 0)
        ::close(pidfd_);
}

bool ChildProcess::start(const QString &program, const QStringList &args, bool detached)
{
    QString path = program;
    if (!path.contains(QLatin1Char('/'))) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            error_ = QStringLiteral("Program not found: %1").arg(program);
            return false;
        }
    }
    const QFileInfo fi(path);
    if (!fi.exists()) {
        error_ = QStringLiteral("Program not found: %1").arg(program);
        return false;
    }
    if (fi.isDir() || !fi.isExecutable()) {
        error_ = QStringLiteral("Not an executable program: %1").arg(program);
        return false;
    }

    const QByteArray exe = corvane::fs::encodeName(path);
    std::vector<QByteArray> store;
    store.reserve(size_t(args.size()) + 1);
    store.push_back(corvane::fs::encodeName(program));
    for (const QString &a : args)
        store.push_back(corvane::fs::encodeName(a));
    std::vector<char *> argv;
    for (auto &s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const int devNull = aboveStdio(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Started without copying this process's memory (posix_spawn shares it
    // until the program runs): a fork of a daemon with its libraries and
    // plug-ins loaded costs milliseconds, a good part of a short program's
    // run.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    // Nothing the program prints reaches our own output, where it could pass
    // for our lines: no one reads what it writes. It gets no other
    // descriptor of ours.
    for (int stdFd : {0, 1, 2})
        ::posix_spawn_file_actions_adddup2(&actions, devNull, stdFd);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Default signal handling and none blocked, whatever ours are.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (detached) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (ownGroup_) {
        // The group exists before the program runs, and so before anyone
        // may signal it.
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(&attr, 0);
    }
    ::posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, exe.constData(), &actions, &attr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    ::close(devNull);
    if (spawnError != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(spawnError));
        return false;
    }
    pid_ = pid;
    pidfd_ = pidfdOpen(pid);
    if (pidfd_ >= 0) {
        // Wakes a waiting event loop when the program ends.
        notifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] { hasEnded(); });
    }
    return true;
}

bool ChildProcess::hasEnded(int waitMs)
{
    if (ended_ || pid_ <= 0)
        return true;
    if (pidfd_ >= 0 && waitMs > 0) {
        struct pollfd p{pidfd_, POLLIN, 0};
        ::poll(&p, 1, waitMs);
    }
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        ended_ = true;
        if (r == pid_ && WIFEXITED(status))
            exitCode_ = WEXITSTATUS(status);
        if (notifier_)
            notifier_->setEnabled(false);
    }
    return ended_;
}

void ChildProcess::sendSignal(int sig)
{
    if (!ended_ && pid_ > 0)
        ::kill(pid_, sig);
}

namespace {

// The processes of group pgid that are alive (zombies left out: they have
// ended and wait only to be reaped, perhaps by a parent that never does).
QStringList liveGroupMembers(pid_t pgid, int limit)
{
    QStringList members;
    int more = 0;
    if (::kill(-pgid, 0) != 0 && errno == ESRCH)
        return members;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.read(4096);
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After the name: state, parent, process group.
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() < 3 || rest[0] == "Z" || rest[2].toInt() != pgid)
            continue;
        if (members.size() < limit)
            members << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(stat.mid(open + 1, close - open - 1)), pid);
        else
            ++more;
    }
    if (more > 0)
        members << QStringLiteral("... (%1 more)").arg(more);
    return members;
}

} // namespace

QStringList ChildProcess::groupMembers(int limit) const
{
    return ownGroup_ && pid_ > 0 ? liveGroupMembers(pid_, limit) : QStringList();
}

QList<CommandWord> splitCommandLine(const QString &commandLine)
{
    QList<CommandWord> words;
    for (const auto &word : corvane::splitCommandPieces({corvane::LinePiece{commandLine}}))
        words << CommandWord{word.text(), word.quoted};
    return words;
}

bool ChildProcess::waitForEnd(qint64 limitMs, const EventWait &wait)
{
    const qint64 start = wait.nowMs();
    // The real-time look at the child is short, so events keep flowing; it
    // also lets a program that ends at once be seen as ended before a
    // time-out when time is simulated.
    auto done = [&] { return hasEnded(2) || (wait.cancelled && wait.cancelled()); };
    while (!done()) {
        qint64 slice = 1000;
        if (limitMs >= 0) {
            const qint64 left = limitMs - (wait.nowMs() - start);
            if (left <= 0)
                break;
            slice = std::min<qint64>(slice, left);
        }
        wait.pumpFor(int(slice), done);
    }
    return hasEnded();
}

bool ChildProcess::terminate(int graceMs, const EventWait &wait)
{
    if (!ownGroup_ || pid_ <= 0) {
        sendSignal(SIGTERM);
        if (!waitForEnd(graceMs, wait)) {
            sendSignal(SIGKILL);
            waitForEnd(graceMs, wait);
        }
        return hasEnded();
    }
    // The whole group: the program may have ended while what it started
    // runs on, or the other way round.
    auto groupEnded = [&] { return hasEnded(2) && liveGroupMembers(pid_, 1).isEmpty(); };
    auto waitForGroup = [&] {
        const qint64 start = wait.nowMs();
        while (!groupEnded()) {
            const qint64 left = graceMs - (wait.nowMs() - start);
            if (left <= 0)
                return false;
            wait.pumpFor(int(std::min<qint64>(left, 100)), groupEnded);
        }
        return true;
    };
    ::kill(-pid_, SIGTERM);
    if (!waitForGroup()) {
        ::kill(-pid_, SIGKILL);
        waitForGroup();
    }
    return groupEnded();
}

bool withOutputSilenced(const std::function<bool()> &start)
{
    // What was written before stays ours.
    std::fflush(stdout);
    std::fflush(stderr);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int saved[2] = {-1, -1};
    for (int fd : {1, 2}) {
        saved[fd - 1] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (devNull >= 0)
            ::dup2(devNull, fd);
    }
    const bool result = start();
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2})
        if (saved[fd - 1] >= 0) {
            ::dup2(saved[fd - 1], fd);
            ::close(saved[fd - 1]);
        }
    if (devNull >= 0)
        ::close(devNull);
    return result;
}

void ChildProcess::leaveRunning(std::unique_ptr<ChildProcess> child)
{
    // Lives as long as the process: a program may outlast every object that
    // started it, and it must still be reaped when it ends.
    static auto *kept = new std::vector<std::unique_ptr<ChildProcess>>;
    std::erase_if(*kept, [](const std::unique_ptr<ChildProcess> &c) { return c->hasEnded(); });
    if (child && !child->hasEnded())
        kept->push_back(std::move(child));
}

} // namespace corvane::platform

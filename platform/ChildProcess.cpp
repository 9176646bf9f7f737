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
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace corvane::platform {

namespace {

// Marks every descriptor from 3 up close-on-exec. Runs in the forked child:
// async-signal-safe calls only.
void cloexecFrom3()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    struct rlimit rl;
    long max = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && long(rl.rlim_cur) < max)
        max = long(rl.rlim_cur);
    for (int fd = 3; fd < max; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void resetSignals()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void reportAndExit(int pipeFd, int err)
{
    ssize_t ignored = ::write(pipeFd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

// The same descriptor moved above standard input, output and error, where a
// process started without them would get it: the child's dup2 onto 0..2
// must neither overwrite it nor leave it close-on-exec.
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

    // Everything the child needs is prepared before fork().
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
    int errPipe[2] = {-1, -1};
    if (devNull < 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 || (errPipe[1] = aboveStdio(errPipe[1])) < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {devNull, errPipe[0]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }

    const bool ownGroup = ownGroup_ && !detached;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(errPipe[0]);
        resetSignals();
        if (ownGroup && ::setpgid(0, 0) != 0)
            reportAndExit(errPipe[1], errno);
        // Nothing the program prints reaches our own output, where it could
        // pass for our lines: no one reads what it writes.
        for (int stdFd : {0, 1, 2})
            if (::dup2(devNull, stdFd) < 0)
                reportAndExit(errPipe[1], errno);
        if (detached) {
            ::setsid();
            const pid_t grandChild = ::fork();
            if (grandChild < 0)
                reportAndExit(errPipe[1], errno);
            if (grandChild > 0)
                ::_exit(0);
        }
        cloexecFrom3();
        ::execve(exe.constData(), argv.data(), environ);
        reportAndExit(errPipe[1], errno);
    }
    const int forkErrno = errno;
    if (pid > 0 && ownGroup)
        ::setpgid(pid, pid); // also here, so that the group exists before anyone signals it
    ::close(errPipe[1]);
    ::close(devNull);
    if (pid < 0) {
        ::close(errPipe[0]);
        error_ = QString::fromLocal8Bit(std::strerror(forkErrno));
        return false;
    }
    if (detached) {
        // The intermediate process ends at once; the program is adopted by init.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The pipe closes when exec succeeds; otherwise it carries errno.
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(errPipe[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(errPipe[0]);
    if (n == ssize_t(sizeof childErrno)) {
        error_ = QString::fromLocal8Bit(std::strerror(childErrno));
        if (!detached) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        return false;
    }
    if (detached) {
        ended_ = true; // nothing of ours to wait for
        return true;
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

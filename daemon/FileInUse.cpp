#include "daemon/FileInUse.h"

#include "core/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvd {

using namespace corvane;

namespace {
// A table older than this is built again before it answers. A pass costs a
// few milliseconds, so even where files are probed between long script runs
// it adds well under one per cent.
constexpr qint64 kTableMaxAgeMs = 1000;

bool allDigits(const char *s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}
} // namespace

bool FileInUse::answersFromTable(const QDateTime &now)
{
    if (method_ == Method::ProcessTable)
        return true;
    if (method_ == Method::LeaseOnly || expectedProbes_ < tableThreshold_ || tableIncomplete_)
        return false;
    renewTableIfStale(now);
    // A process whose descriptors cannot be read now is still there a
    // moment later: leases for the rest of this scan.
    tableIncomplete_ = !tableComplete_;
    return tableComplete_;
}

FileInUse::Result FileInUse::probe(const struct stat &st, const QDateTime &now)
{
    return lookUp(st.st_dev, st.st_ino, now);
}

FileInUse::Result FileInUse::probe(const QByteArray &nativePath, const QDateTime &now)
{
    // Read-only and non-blocking: opening changes nothing, does not wait on
    // a FIFO or on another holder's lease, and tells no file watcher that
    // the file was written.
    int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == EWOULDBLOCK)
            return Result::InUse; // another process holds a lease on it
        struct stat st;
        if ((errno == EACCES || errno == EPERM) && method_ != Method::LeaseOnly
            && ::stat(nativePath.constData(), &st) == 0)
            return lookUp(st.st_dev, st.st_ino, now); // cannot open it: ask the table
        return Result::Failed;
    }
    struct stat st;
    Result r = ::fstat(fd, &st) == 0 ? probe(fd, st, now) : Result::Failed;
    ::close(fd);
    return r;
}

FileInUse::Result FileInUse::probe(int fd, const struct stat &st, const QDateTime &now)
{
    if (method_ != Method::ProcessTable) {
        bool unavailable = false;
        Result r = leaseOn(fd, &unavailable);
        if (!unavailable || method_ == Method::LeaseOnly)
            return r;
    }
    return lookUp(st.st_dev, st.st_ino, now);
}

FileInUse::Result FileInUse::leaseOn(int fd, bool *leaseUnavailable)
{
    switch (corvane::fs::probeWriteLease(fd)) {
    case 0:
        return Result::Free;
    case 1:
        return Result::InUse; // another descriptor of the file is open
    default:
        // not the owner, no lease support on this file system, leases off
        *leaseUnavailable = true;
        return Result::Failed;
    }
}

void FileInUse::renewTableIfStale(const QDateTime &now)
{
    const bool stale = !tableBuilt_
                       || (now.isValid() && tableTime_.isValid()
                           && (tableTime_.msecsTo(now) > kTableMaxAgeMs || now < tableTime_));
    if (stale) {
        buildTable();
        tableTime_ = now;
    }
}

FileInUse::Result FileInUse::lookUp(dev_t dev, ino_t ino, const QDateTime &now)
{
    renewTableIfStale(now);
    return open_.count(Key{dev, ino}) ? Result::InUse : Result::Free;
}

void FileInUse::buildTable()
{
    open_.clear();
    tableBuilt_ = true;
    tableComplete_ = false;
    ++tablePasses_;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return;
    bool complete = true;
    char linkTarget[8];
    char self[32];
    std::snprintf(self, sizeof self, "%d", int(::getpid()));
    while (dirent *p = ::readdir(proc)) {
        if (!allDigits(p->d_name) || std::strcmp(p->d_name, self) == 0)
            continue;
        char fdDirPath[300];
        std::snprintf(fdDirPath, sizeof fdDirPath, "/proc/%s/fd", p->d_name);
        int fdDirFd = ::open(fdDirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDirFd < 0) {
            if (errno != ENOENT && errno != ESRCH)
                complete = false; // another user's process: unseen
            continue; // gone meanwhile, or not ours to see
        }
        DIR *fds = ::fdopendir(fdDirFd);
        if (!fds) {
            complete = false;
            ::close(fdDirFd);
            continue;
        }
        while (dirent *f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            // Only descriptors of files in the tree ("/..."): sockets, pipes
            // and anonymous inodes are skipped without a stat.
            ssize_t n = ::readlinkat(fdDirFd, f->d_name, linkTarget, sizeof linkTarget);
            if (n < 0 && errno != ENOENT)
                complete = false;
            if (n <= 0 || linkTarget[0] != '/')
                continue;
            struct stat st;
            if (::fstatat(fdDirFd, f->d_name, &st, 0) == 0) {
                if (S_ISREG(st.st_mode))
                    open_.insert(Key{st.st_dev, st.st_ino});
            } else if (errno != ENOENT) {
                complete = false;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    tableComplete_ = complete;
}

} // namespace corvd

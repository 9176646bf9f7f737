#include "daemon/FolderWatch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace corvd {

namespace {

// What changes a listing: entries made, removed or renamed, and the
// folder's own permissions, removal or move. Writes into files do not
// change which files there are: they are not asked for, so a file being
// written does not wake the daemon.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF
                           | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelfChanges = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// More changed names than this in one folder between two scans: reading
// the folder whole is cheaper, and the names need no memory.
constexpr size_t kMaxNames = 1024;

// File systems whose contents change without the kernel here seeing it:
// network and cluster file systems (another machine writes), FUSE (a
// user-space server answers), and those the kernel fills itself.
constexpr unsigned long kUnreportedFileSystems[] = {
    0x6969,     // NFS
    0x517B,     // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x65735546, // FUSE (also sshfs, virtiofs, ntfs-3g)
    0x73757245, // Coda
    0x5346414F, // AFS
    0x6B414653, // kAFS
    0x01021997, // 9P
    0x00C36400, // Ceph
    0x564C,     // NCP
    0x7461636F, // OCFS2
    0x01161970, // GFS2
    0x0BD00BD0, // Lustre
    0x47504653, // GPFS
    0x20030528, // OrangeFS
    0x786F4256, // VirtualBox shared folders
    0x9FA0,     // proc
    0x62656572, // sysfs
};

} // namespace

FolderWatch::Folder::Folder(FolderWatch *watch) : watch_(watch)
{
    if (watch_)
        watch_->all_.insert(this);
}

FolderWatch::Folder::~Folder()
{
    if (watch_) {
        watch_->unwatch(*this);
        watch_->all_.erase(this);
    }
}

FolderWatch::FolderWatch()
{
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return; // no instance left (max_user_instances): every scan reads whole
    // The mount table reports a change as an exceptional condition.
    mountsFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (!QCoreApplication::instance())
        return; // no event loop: reports are taken at each scan
    notifier_ = std::make_unique<QSocketNotifier>(qintptr(fd_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readReports(); });
    if (mountsFd_ >= 0) {
        mountsNotifier_ = std::make_unique<QSocketNotifier>(qintptr(mountsFd_), QSocketNotifier::Exception);
        QObject::connect(mountsNotifier_.get(), &QSocketNotifier::activated, [this] { everythingChanged(); });
    }
}

FolderWatch::~FolderWatch()
{
    notifier_.reset();
    mountsNotifier_.reset();
    for (Folder *f : all_)
        f->watch_ = nullptr, f->wd_ = -1;
    if (mountsFd_ >= 0)
        ::close(mountsFd_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderWatch::reportsEveryChange(int dirFd)
{
    struct statfs sf;
    if (::fstatfs(dirFd, &sf) != 0)
        return false;
    const auto type = static_cast<unsigned long>(sf.f_type) & 0xFFFFFFFFul;
    return std::find(std::begin(kUnreportedFileSystems), std::end(kUnreportedFileSystems), type)
           == std::end(kUnreportedFileSystems);
}

bool FolderWatch::watch(Folder &f, int dirFd)
{
    if (fd_ < 0 || !f.watch_) {
        unwatch(f);
        return false;
    }
    // Through the open descriptor: the watch lands on the very folder that
    // is read next, even if its path has meanwhile come to name another.
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", dirFd);
    const int wd = ::inotify_add_watch(fd_, self, kMask);
    if (wd < 0) {
        // ENOSPC: the watch limit (fs.inotify.max_user_watches) is reached.
        unwatch(f);
        return false;
    }
    if (wd != f.wd_) {
        unwatch(f);
        f.wd_ = wd;
        byWd_[wd].push_back(&f);
    }
    return true;
}

void FolderWatch::unwatch(Folder &f)
{
    if (f.wd_ < 0)
        return;
    const auto it = byWd_.find(f.wd_);
    if (it != byWd_.end()) {
        auto &v = it->second;
        v.erase(std::remove(v.begin(), v.end(), &f), v.end());
        if (v.empty()) {
            ::inotify_rm_watch(fd_, it->first);
            byWd_.erase(it);
        }
    }
    f.wd_ = -1;
}

void FolderWatch::everythingChanged()
{
    for (Folder *f : all_) {
        f->changed = true;
        f->names.clear();
    }
}

void FolderWatch::takeReports()
{
    if (fd_ < 0)
        return;
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {mountsFd_, POLLPRI, 0}};
    if (::poll(p, mountsFd_ >= 0 ? 2 : 1, 0) <= 0)
        return;
    if (p[1].revents & (POLLPRI | POLLERR))
        everythingChanged();
    if (p[0].revents & POLLIN)
        readReports();
}

void FolderWatch::readReports()
{
    alignas(struct inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // EAGAIN: all taken
        apply(buf, size_t(n));
    }
}

void FolderWatch::noteName(Folder &f, const char *name)
{
    if (f.changed)
        return; // read whole anyway
    if (f.names.size() >= kMaxNames) {
        f.changed = true;
        f.names.clear();
        return;
    }
    f.names.emplace(name);
}

void FolderWatch::apply(const char *buf, size_t len)
{
    size_t off = 0;
    while (off + sizeof(struct inotify_event) <= len) {
        struct inotify_event ev;
        std::memcpy(&ev, buf + off, sizeof ev);
        const char *name = buf + off + sizeof ev;
        const size_t next = off + sizeof ev + ev.len;
        if (next > len)
            break;
        off = next;
        if (ev.mask & IN_Q_OVERFLOW) {
            everythingChanged(); // reports were lost
            continue;
        }
        const auto it = byWd_.find(ev.wd);
        if (it == byWd_.end())
            continue;
        if (ev.mask & IN_IGNORED) {
            // The watch is gone (folder deleted, file system unmounted).
            for (Folder *f : it->second) {
                f->wd_ = -1;
                f->changed = true;
            }
            byWd_.erase(it);
            continue;
        }
        const bool named = ev.len > 0 && name[0] != 0 && std::memchr(name, 0, ev.len) != nullptr;
        if (named) {
            // A named IN_ATTRIB concerns an entry's permissions or times,
            // which no listing holds; a folder's own change reaches its own
            // watch.
            if (ev.mask & kNameChanges)
                for (Folder *f : it->second)
                    noteName(*f, name);
        } else if (ev.mask & kSelfChanges) {
            for (Folder *f : it->second) {
                f->changed = true;
                f->names.clear();
                if (ev.mask & IN_ATTRIB)
                    f->subtreeChanged = true;
            }
        }
    }
}

} // namespace corvd

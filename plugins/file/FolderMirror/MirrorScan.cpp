#include "MirrorScan.h"

#include "core/FileSystem.h"
#include "plugins/framework/FileServices.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace corvane::plugins::foldermirror {

using corvane::plugin::sortAsListed;

namespace {

struct Walk {
    QString root;
    bool includeSubdirs;
    bool followLinks;
    std::vector<MirrorEntry> *files;
    const ScanReport &report;
    bool complete = true;
    bool full = false;

    void error(const QString &dir, const QString &description)
    {
        complete = false;
        if (report.onError)
            report.onError(dir, description);
    }

    void scan(const QString &dir, const QString &subDir)
    {
        const QByteArray dirBytes = fs::encodeName(dir);
        DIR *d = ::opendir(dirBytes.constData());
        if (!d) {
            error(dir, fs::errorText(errno));
            return;
        }
        QStringList fileNames, dirNames;
        errno = 0;
        while (const dirent *e = ::readdir(d)) {
            if (report.eachEntry)
                report.eachEntry();
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            const QString name = fs::decodeName(n);
            if (e->d_type == DT_DIR)
                dirNames << name;
            else if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                    dirNames << name;
                else
                    fileNames << name;
            } else {
                fileNames << name;
            }
            errno = 0;
        }
        const int readError = errno;
        sortAsListed(fileNames);
        sortAsListed(dirNames);
        const QString prefix = dir + QLatin1Char('/');
        for (const QString &name : std::as_const(fileNames)) {
            if (report.eachEntry)
                report.eachEntry();
            const QByteArray n = fs::encodeName(name);
            struct stat st {};
            if (::fstatat(::dirfd(d), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            bool link = false;
            if (S_ISLNK(st.st_mode)) {
                if (!followLinks)
                    link = true;
                else if (::fstatat(::dirfd(d), n.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue; // dangling, or a directory: not followed
            } else if (!S_ISREG(st.st_mode)) {
                continue;
            }
            if (int(files->size()) >= kMaxEntries) {
                full = true;
                error(dir, QStringLiteral("More than %1 files").arg(kMaxEntries));
                break;
            }
            MirrorEntry m;
            m.fullPath = prefix + name;
            m.subDir = subDir;
            m.fileName = name;
            m.key = subDir + QLatin1Char('/') + name;
            m.fileSize = st.st_size;
            m.modified = st.st_mtim;
            m.link = link;
            files->push_back(std::move(m));
        }
        ::closedir(d);
        if (readError != 0) {
            error(dir, fs::errorText(readError));
            return;
        }
        if (!includeSubdirs)
            return;
        for (const QString &name : std::as_const(dirNames)) {
            if (full)
                return;
            scan(prefix + name, subDir == QLatin1String(".") ? name : subDir + QLatin1Char('/') + name);
        }
    }
};

} // namespace

bool scanTree(const QString &root, bool includeSubdirs, bool followLinks, std::vector<MirrorEntry> *files,
              const ScanReport &report)
{
    Walk walk{root, includeSubdirs, followLinks, files, report};
    walk.scan(root, QStringLiteral("."));
    return walk.complete;
}

std::optional<QString> fileChecksum(int dirFd, const QString &name, QString *error)
{
    const QByteArray n = fs::encodeName(name);
    // Reading for a comparison is no access worth an inode write; only the
    // owner may ask for that.
    int fd = ::openat(dirFd, n.constData(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::openat(dirFd, n.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = fs::errorText(errno);
        return std::nullopt;
    }
    // Large reads: one system call per megabyte, not per 64 KiB, and for a
    // smaller file just one (a regular file reads short only at its end).
    static constexpr size_t kBlock = size_t(1) << 20;
    static std::vector<unsigned char> buffer(kBlock);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), kBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = fs::errorText(errno);
            ::close(fd);
            return std::nullopt;
        }
        crc = ::crc32_z(crc, buffer.data(), size_t(got));
        if (size_t(got) < kBlock)
            break;
    }
    ::close(fd);
    return QStringLiteral("%1").arg(qulonglong(crc), 8, 16, QLatin1Char('0')).toUpper();
}

DirectoryHandle::~DirectoryHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int DirectoryHandle::open(const QString &dir)
{
    if (fd_ >= 0 && dir == path_)
        return fd_;
    if (fd_ >= 0)
        ::close(fd_);
    path_ = dir;
    fd_ = ::open(fs::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd_ >= 0 ? fd_ : AT_FDCWD;
}

bool slaveIsNewer(const MirrorEntry &slave, const MirrorEntry &master)
{
    return slave.modified.tv_sec > master.modified.tv_sec;
}

} // namespace corvane::plugins::foldermirror

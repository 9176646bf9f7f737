#include "core/FileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvane::fs {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QByteArray enc(const QString &path) { return QFile::encodeName(path); }

QString parentOf(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return clean.left(slash);
}

// Closes a descriptor on scope exit.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

bool syncDirectory(const QString &dir)
{
    Fd d(::open(enc(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd < 0)
        return false;
    return ::fsync(d.fd) == 0;
}

// rename(2) that refuses to replace when `replace` is false.
int renameInto(const QByteArray &from, const QByteArray &to, bool replace)
{
    if (replace)
        return ::rename(from.constData(), to.constData());
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // The file system cannot refuse for us: a hard link fails on an existing
    // name, which gives the same guarantee.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    ::unlink(from.constData());
    return 0;
}

// Checks that `target` may receive `source` (stat'ed as `src`).
bool checkTarget(const QString &source, const struct stat &src, const QString &target,
                 bool replaceExisting, QString *error)
{
    struct stat dst {};
    if (::stat(enc(target).constData(), &dst) != 0) {
        if (errno == ENOENT)
            return true;
        return fail(error, QStringLiteral("Cannot access target %1: %2").arg(target, errorText(errno)));
    }
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return fail(error, QStringLiteral("Source and target are the same file: %1").arg(source));
    if (S_ISDIR(dst.st_mode))
        return fail(error, QStringLiteral("Target is a directory: %1").arg(target));
    if (!replaceExisting)
        return fail(error, QStringLiteral("Target already exists: %1").arg(target));
    if (!(dst.st_mode & S_IWUSR))
        return fail(error, QStringLiteral("Target is read-only: %1").arg(target));
    return true;
}

// Copies the open source into a new temporary file beside `target`; on
// success *tmpPath names the synced copy, which carries the source's times,
// mode and attribute letters.
bool copyToTemporary(int in, const struct stat &src, const QString &target, QString *tmpPath,
                     QString *error)
{
    const QString dir = parentOf(target);
    QByteArray tmpl = enc(dir + QStringLiteral("/.") + QFileInfo(target).fileName()
                          + QStringLiteral(".corvtmp-XXXXXX"));
    Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (out.fd < 0)
        return fail(error, QStringLiteral("Cannot create a file in %1: %2").arg(dir, errorText(errno)));
    auto abandon = [&](const QString &what) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, QStringLiteral("%1 %2: %3").arg(what, target, errorText(err)));
    };

    if (::lseek(in, 0, SEEK_SET) < 0)
        return abandon(QStringLiteral("Cannot read source for"));
    static constexpr size_t kChunk = 1 << 16;
    QByteArray buf(int(kChunk), Qt::Uninitialized);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), kChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(QStringLiteral("Cannot read source for"));
        }
        if (n == 0)
            break;
        const char *p = buf.constData();
        while (n > 0) {
            const ssize_t w = ::write(out.fd, p, size_t(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return abandon(QStringLiteral("Cannot write copy of"));
            }
            p += w;
            n -= w;
        }
    }

    // Attribute letters travel with the file where both sides can hold them.
    char attr[16];
    const ssize_t an = ::fgetxattr(in, kAttributeXattr, attr, sizeof attr);
    if (an > 0)
        ::fsetxattr(out.fd, kAttributeXattr, attr, size_t(an), 0);

    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (::futimens(out.fd, times) != 0)
        return abandon(QStringLiteral("Cannot set the time of"));
    if (::fchmod(out.fd, src.st_mode & 07777) != 0)
        return abandon(QStringLiteral("Cannot set the permissions of"));
    if (::fsync(out.fd) != 0)
        return abandon(QStringLiteral("Cannot write copy of"));
    if (::close(out.release()) != 0)
        return abandon(QStringLiteral("Cannot write copy of"));
    *tmpPath = QFile::decodeName(tmpl);
    return true;
}

bool copyInto(const QString &source, const struct stat &src, int in, const QString &target,
              bool replaceExisting, QString *error)
{
    QString tmp;
    if (!copyToTemporary(in, src, target, &tmp, error))
        return false;
    if (renameInto(enc(tmp), enc(target), replaceExisting) != 0) {
        const int err = errno;
        ::unlink(enc(tmp).constData());
        if (err == EEXIST)
            return fail(error, QStringLiteral("Target already exists: %1").arg(target));
        return fail(error, QStringLiteral("Cannot put %1 in place: %2").arg(target, errorText(err)));
    }
    syncDirectory(parentOf(target));
    return true;
}

int attributeLetters(const QByteArray &value)
{
    int flags = 0;
    for (char c : value) {
        switch (c) {
        case 'H': case 'h': flags |= Hidden; break;
        case 'S': case 's': flags |= System; break;
        case 'A': case 'a': flags |= Archive; break;
        default: break;
        }
    }
    return flags;
}

// Write-lease test: fails with EAGAIN when any descriptor is open on the file.
// Returns 1 in use, 0 free, -1 when no lease can be taken here.
int leaseTest(const QByteArray &path)
{
    Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0)
        return -1;
    return probeWriteLease(fd.fd);
}

// A lease broken by another process's open raises SIGIO here; its default
// action ends the program.
void keepLeaseBreaksHarmless()
{
    static const bool done = [] {
        struct sigaction old {};
        if (::sigaction(SIGIO, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO)) {
            struct sigaction ign {};
            ign.sa_handler = SIG_IGN;
            sigemptyset(&ign.sa_mask);
            ::sigaction(SIGIO, &ign, nullptr);
        }
        return true;
    }();
    (void)done;
}

bool openedByAnyProcess(const struct stat &file)
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        const dirent *pe = ::readdir(proc);
        if (!pe)
            break;
        if (pe->d_name[0] < '0' || pe->d_name[0] > '9')
            continue;
        const QByteArray fdDir = QByteArray("/proc/") + pe->d_name + "/fd";
        DIR *fds = ::opendir(fdDir.constData());
        if (!fds)
            continue;
        while (const dirent *fe = ::readdir(fds)) {
            if (fe->d_name[0] == '.')
                continue;
            struct stat st {};
            if (::stat((fdDir + '/' + fe->d_name).constData(), &st) == 0 && st.st_dev == file.st_dev
                && st.st_ino == file.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

} // namespace

int probeWriteLease(int fd)
{
    keepLeaseBreaksHarmless();
    // A granted lease goes with the descriptor, which the caller closes at
    // once: no second call to drop it.
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
        return 0;
    if (errno == EAGAIN || errno == EBUSY)
        return 1;
    return -1;
}

QString errorText(int errnum) { return QString::fromLocal8Bit(::strerror(errnum)); }

bool moveFile(const QString &source, const QString &target, bool replaceExisting, QString *error)
{
    const QByteArray from = enc(source), to = enc(target);
    struct stat src {};
    if (::lstat(from.constData(), &src) != 0)
        return fail(error, QStringLiteral("Cannot access %1: %2").arg(source, errorText(errno)));
    if (!checkTarget(source, src, target, replaceExisting, error))
        return false;

    if (renameInto(from, to, replaceExisting) == 0)
        return true;
    if (errno == EEXIST)
        return fail(error, QStringLiteral("Target already exists: %1").arg(target));
    if (errno != EXDEV)
        return fail(error, QStringLiteral("Cannot move %1 to %2: %3").arg(source, target, errorText(errno)));

    // Another file system: copy, put the copy in place, then drop the source.
    if (!S_ISREG(src.st_mode))
        return fail(error, QStringLiteral("Cannot move %1 to another file system: not a regular file").arg(source));
    Fd in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(source, errorText(errno)));
    if (!copyInto(source, src, in.fd, target, replaceExisting, error))
        return false;
    if (::unlink(from.constData()) != 0)
        return fail(error, QStringLiteral("Copied %1 to %2 but cannot delete the source: %3")
                               .arg(source, target, errorText(errno)));
    return true;
}

bool copyFile(const QString &source, const QString &target, bool replaceExisting, QString *error)
{
    Fd in(::open(enc(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(source, errorText(errno)));
    struct stat src {};
    if (::fstat(in.fd, &src) != 0)
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(source, errorText(errno)));
    if (!S_ISREG(src.st_mode))
        return fail(error, QStringLiteral("Not a regular file: %1").arg(source));
    if (!checkTarget(source, src, target, replaceExisting, error))
        return false;
    return copyInto(source, src, in.fd, target, replaceExisting, error);
}

bool removeFile(const QString &path, QString *error)
{
    const QByteArray p = enc(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return fail(error, QStringLiteral("Cannot access %1: %2").arg(path, errorText(errno)));
    if (S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("Is a directory: %1").arg(path));
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        return fail(error, QStringLiteral("File is read-only: %1").arg(path));
    if (::unlink(p.constData()) != 0)
        return fail(error, QStringLiteral("Cannot delete %1: %2").arg(path, errorText(errno)));
    return true;
}

bool isReadOnly(const QString &path)
{
    struct stat st {};
    if (::stat(enc(path).constData(), &st) != 0)
        return false;
    return !(st.st_mode & S_IWUSR);
}

bool setReadOnly(const QString &path, bool readOnly, QString *error)
{
    const QByteArray p = enc(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        return fail(error, QStringLiteral("Cannot access %1: %2").arg(path, errorText(errno)));
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                 : (st.st_mode | S_IWUSR);
    if (::chmod(p.constData(), mode & 07777) != 0)
        return fail(error, QStringLiteral("Cannot change %1: %2").arg(path, errorText(errno)));
    return true;
}

bool readAttributes(const QString &path, int *flags, QString *error)
{
    char buf[16];
    const ssize_t n = ::getxattr(enc(path).constData(), kAttributeXattr, buf, sizeof buf);
    if (n >= 0) {
        *flags = attributeLetters(QByteArray(buf, int(n)));
        return true;
    }
    if (errno == ENODATA) {
        *flags = NoAttributes;
        return true;
    }
    if (errno == ERANGE) { // longer than any set we write: read it whole
        const ssize_t len = ::getxattr(enc(path).constData(), kAttributeXattr, nullptr, 0);
        QByteArray big(int(qMax<ssize_t>(len, 0)), '\0');
        if (len >= 0 && ::getxattr(enc(path).constData(), kAttributeXattr, big.data(), size_t(len)) >= 0) {
            *flags = attributeLetters(big);
            return true;
        }
    }
    if (errno == ENOTSUP)
        return fail(error, QStringLiteral("The file system of %1 cannot hold file attributes").arg(path));
    return fail(error, QStringLiteral("Cannot read the attributes of %1: %2").arg(path, errorText(errno)));
}

bool writeAttributes(const QString &path, int flags, QString *error)
{
    QByteArray letters;
    if (flags & Hidden)
        letters += 'H';
    if (flags & System)
        letters += 'S';
    if (flags & Archive)
        letters += 'A';
    const QByteArray p = enc(path);
    int rc;
    if (letters.isEmpty()) {
        rc = ::removexattr(p.constData(), kAttributeXattr);
        if (rc != 0 && errno == ENODATA)
            rc = 0;
    } else {
        rc = ::setxattr(p.constData(), kAttributeXattr, letters.constData(), size_t(letters.size()), 0);
    }
    if (rc == 0)
        return true;
    if (errno == ENOTSUP)
        return fail(error, QStringLiteral("The file system of %1 cannot hold file attributes").arg(path));
    return fail(error, QStringLiteral("Cannot set the attributes of %1: %2").arg(path, errorText(errno)));
}

bool changeAttributes(const QString &path, int set, int clear, QString *error)
{
    int flags = 0;
    if (!readAttributes(path, &flags, error))
        return false;
    return writeAttributes(path, (flags | set) & ~clear, error);
}

bool isHidden(const QString &path)
{
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        return true;
    int flags = 0;
    return readAttributes(path, &flags) && (flags & Hidden);
}

bool isSystem(const QString &path)
{
    int flags = 0;
    return readAttributes(path, &flags) && (flags & System);
}

bool makePath(const QString &dir, QStringList *created, QString *error)
{
    if (dir.isEmpty())
        return fail(error, QStringLiteral("No directory given"));
    const QString clean = QDir::cleanPath(dir);
    // Levels from the outermost down.
    QStringList levels;
    for (QString p = clean; !p.isEmpty() && p != QLatin1String("/") && p != QLatin1String(".");) {
        levels.prepend(p);
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        p = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : p.left(slash));
    }
    for (const QString &level : levels) {
        const QByteArray l = enc(level);
        struct stat st {};
        if (::stat(l.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return fail(error, QStringLiteral("Not a directory: %1").arg(level));
            continue;
        }
        if (::mkdir(l.constData(), 0777) != 0 && errno != EEXIST)
            return fail(error, QStringLiteral("Cannot create directory %1: %2").arg(level, errorText(errno)));
        if (created)
            created->append(level);
    }
    return true;
}

bool isFileInUse(const QString &path)
{
    const QByteArray p = enc(path);
    const int lease = leaseTest(p);
    if (lease >= 0)
        return lease == 1;
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        return false;
    return openedByAnyProcess(st);
}

} // namespace corvane::fs

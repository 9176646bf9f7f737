#include "platform/archive/ArchiveFiles.h"

#include "core/FileSystem.h"
#include "platform/archive/Archive.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvane::archive {

bool safeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QStringView part : QStringView(name).split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool linkStaysInside(const QString &entryName, const QString &linkTarget)
{
    if (linkTarget.isEmpty() || linkTarget.startsWith(QLatin1Char('/')))
        return false;
    int depth = 0;
    const QStringList entryParts = entryName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < entryParts.size(); ++i)
        if (entryParts[i] != QLatin1String("."))
            ++depth;
    // A step up is taken only before any step down: a step down may enter
    // a link (of this archive, made before or after this one) to any place
    // inside, and a step up from there is not where the text says.
    bool down = false;
    for (const QString &part : linkTarget.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (down)
                return false;
            --depth;
        } else if (part != QLatin1String(".")) {
            ++depth;
            down = true;
        }
        if (depth < 0)
            return false;
    }
    return true;
}

FreeSpace diskFreeSpace(const QString &folder)
{
    struct statvfs sv{};
    if (::statvfs(fs::encodeName(folder).constData(), &sv) != 0)
        throw ArchiveError(
            QStringLiteral("Cannot read the free space of [%1]: %2").arg(folder, fs::errorText(errno)));
    // The blocks left to unprivileged users: root, who could use the
    // reserved ones too, leaves them alone as well.
    const quint64 unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    return {quint64(sv.f_bavail) * unit, unit};
}

namespace detail {

QString systemError(int errnum) { return fs::errorText(errnum); }

namespace {

quint64 addCapped(quint64 a, quint64 b) { return a + b < a ? ~quint64(0) : a + b; }

} // namespace

Room::Room(const FreeSpace &space, const QString &folder)
    : folder_(folder), free_(space.available),
      room_(space.available > kFreeSpaceMargin ? space.available - kFreeSpaceMargin : 0),
      block_(std::max<quint64>(space.blockSize, 1))
{
}

quint64 Room::blocks(quint64 size) const
{
    const quint64 whole = size / block_ * block_;
    return whole == size ? size : addCapped(whole, block_);
}

quint64 Room::left() const { return used_ < room_ ? room_ - used_ : 0; }

void Room::declare(qint64 size)
{
    if (size >= 0)
        declared_ = addCapped(declared_, blocks(quint64(size)));
}

void Room::checkDeclared() const
{
    if (declared_ > room_)
        throw ArchiveError(QStringLiteral("Not enough free space in [%1]: the archive's files take %2 bytes, %3 bytes "
                                          "are free and %4 must stay free")
                               .arg(folder_)
                               .arg(declared_)
                               .arg(free_)
                               .arg(kFreeSpaceMargin));
}

quint64 Room::limitFor(qint64 size) const { return size >= 0 ? std::min(quint64(size), left()) : left(); }

void Room::took(quint64 size) { used_ = addCapped(used_, blocks(size)); }

void Room::outgrown(const QString &name, qint64 declared) const
{
    if (declared >= 0 && quint64(declared) <= left())
        throw ArchiveError(QStringLiteral("Entry [%1] is larger than the %2 bytes it declares, not decompressed")
                               .arg(name)
                               .arg(declared));
    throw ArchiveError(QStringLiteral("Entry [%1] would leave less than %2 bytes free in [%3], not decompressed")
                           .arg(name)
                           .arg(kFreeSpaceMargin)
                           .arg(folder_));
}

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath());
}

bool passesLink(const QString &base, const QString &name)
{
    QString path = base;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        struct stat st{};
        if (::lstat(fs::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

namespace {

// Write-back starts every kWriteBackChunk bytes; a range is waited for once
// kWriteBackLag more bytes have been written after it, by when the disk has
// mostly taken it and the wait is short.
constexpr off_t kWriteBackChunk = off_t(8) << 20;
constexpr off_t kWriteBackLag = off_t(32) << 20;

} // namespace

PartFile::PartFile(fs::StagedFiles &batch, const QString &target, fs::StagedFiles::Placing placing)
{
    QString error;
    fd_ = batch.begin(target, placing, &error);
    if (fd_ < 0)
        throw ArchiveError(error);
    // Begun private; a finished file gets the usual permissions.
    ::fchmod(fd_, fs::newFileMode());
}

bool PartFile::write(const void *data, size_t size)
{
    if (quint64(pos_) + size > limit_) {
        outgrown_ = true;
        errno = EFBIG;
        return false;
    }
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        p += n;
        size -= size_t(n);
        pos_ += n;
    }
    writeBehind();
    return true;
}

bool PartFile::seek(off_t offset, int whence)
{
    const off_t at = ::lseek(fd_, offset, whence);
    if (at < 0)
        return false;
    pos_ = at;
    return true;
}

void PartFile::setPermissions(mode_t perm)
{
    ::fchmod(fd_, perm & 0777 & ~fs::processUmask());
}

void PartFile::writeBehind()
{
    // Only the front of sequential writing is paced; what is written behind
    // it (a header filled in at the end) is left to the final sync.
    if (!writeBehind_ || pos_ - started_ < kWriteBackChunk)
        return;
    // A head start only: the final sync reports any failure, and where the
    // file system cannot do this, the sync does it all as before.
    if (::sync_file_range(fd_, started_, pos_ - started_, SYNC_FILE_RANGE_WRITE) != 0) {
        writeBehind_ = false;
        return;
    }
    started_ = pos_;
    const off_t settle = started_ - kWriteBackLag;
    if (settle > settled_) {
        ::sync_file_range(fd_, settled_, settle - settled_,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        settled_ = settle;
    }
}

// The source of an archive, opened for reading: an ordinary file reached
// by its own name, never through a symbolic link (a link in a folder that
// others can write to could lead to any file this program can read). It is
// opened without waiting: a FIFO would wait for a writer.
int openSource(const QString &source, struct stat *st, bool followLink)
{
    const int fd = ::open(fs::encodeName(source).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        throw ArchiveError(QStringLiteral("Cannot read [%1]: %2").arg(source, systemError(errno)));
    if (::fstat(fd, st) != 0) {
        const int err = errno;
        ::close(fd);
        throw ArchiveError(QStringLiteral("Cannot read [%1]: %2").arg(source, systemError(err)));
    }
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        throw ArchiveError(QStringLiteral("[%1] is not an ordinary file").arg(source));
    }
    return fd;
}

void placeAll(fs::StagedFiles &batch)
{
    QString error;
    if (!batch.place(&error))
        throw ArchiveError(error);
}

void refuseReadOnly(const QString &target)
{
    struct stat st{};
    if (::lstat(fs::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        throw ArchiveError(QStringLiteral("Cannot replace read-only file [%1]").arg(target));
}

void placeOnly(fs::StagedFiles &batch)
{
    placeAll(batch);
    for (const fs::StagedFiles::Result &r : batch.results()) {
        if (r.outcome == fs::StagedFiles::Outcome::ReadOnly)
            throw ArchiveError(QStringLiteral("Cannot replace read-only file [%1]").arg(r.target));
        if (r.outcome == fs::StagedFiles::Outcome::Skipped)
            throw ArchiveError(QStringLiteral("[%1] exists").arg(r.target));
    }
}

} // namespace detail
} // namespace corvane::archive

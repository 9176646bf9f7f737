// ZIP archives through libarchive.
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveFiles.h"

#include "core/FileSystem.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvane::archive {

using detail::systemError;

namespace {

constexpr size_t kBlock = 1 << 20;

struct ReadDeleter {
    void operator()(struct archive *a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(struct archive *a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

QString archiveError(struct archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
private:
    int fd_;
};

// Where libarchive writes an archive being packed.
la_ssize_t writeToPart(struct archive *a, void *client, const void *data, size_t size)
{
    if (!static_cast<detail::PartFile *>(client)->write(data, size)) {
        archive_set_error(a, errno, "%s", systemError(errno).toLocal8Bit().constData());
        return -1;
    }
    return la_ssize_t(size);
}

// Writes the data of the entry being read to part: its own descriptor, so
// that its write-back starts while unpacking goes on.
void unpackData(struct archive *a, archive_entry *e, const QString &name, detail::PartFile &part,
                std::vector<char> &buf)
{
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
        if (n < 0)
            throw ArchiveError(QStringLiteral("[%1] %2").arg(name, archiveError(a)));
        if (n == 0)
            break;
        if (!part.write(buf.data(), size_t(n)))
            throw ArchiveError(QStringLiteral("[%1] %2").arg(name, systemError(errno)));
    }
    part.setPermissions(archive_entry_perm(e));
    // The entry's times, as libarchive sets them on what it writes itself.
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    if (archive_entry_atime_is_set(e))
        times[0] = {archive_entry_atime(e), archive_entry_atime_nsec(e)};
    if (archive_entry_mtime_is_set(e))
        times[1] = {archive_entry_mtime(e), archive_entry_mtime_nsec(e)};
    ::futimens(part.fd(), times);
}

} // namespace

void packZip(const QString &source, const QString &target, const QString &entryName)
{
    Fd in(::open(fs::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st{};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        throw ArchiveError(QStringLiteral("Cannot read [%1]: %2").arg(source, systemError(errno)));
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    detail::PartFile out(target);
    std::unique_ptr<struct archive, WriteDeleter> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), "zip:compression=deflate,zip:compression-level=6");
    // Large blocks: fewer system calls for big files.
    archive_write_set_bytes_per_block(a.get(), int(kBlock));
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open2(a.get(), &out, nullptr, writeToPart, nullptr, nullptr) != ARCHIVE_OK)
        throw ArchiveError(archiveError(a.get()));
    std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
    archive_entry_set_pathname_utf8(e.get(), entryName.toUtf8().constData());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), st.st_mode & 07777);
    archive_entry_set_size(e.get(), st.st_size);
    archive_entry_set_mtime(e.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
        throw ArchiveError(archiveError(a.get()));
    std::vector<char> buf(kBlock);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ArchiveError(QStringLiteral("Cannot read [%1]: %2").arg(source, systemError(errno)));
        if (n == 0)
            break;
        if (archive_write_data(a.get(), buf.data(), size_t(n)) != n)
            throw ArchiveError(archiveError(a.get()));
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw ArchiveError(archiveError(a.get()));
    out.putInPlace();
}

UnpackResult unpackZip(const QString &archivePath, const QString &targetDir, bool overwrite)
{
    std::unique_ptr<struct archive, ReadDeleter> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), fs::encodeName(archivePath).constData(), kBlock) != ARCHIVE_OK)
        throw ArchiveError(archiveError(a.get()));
    std::unique_ptr<struct archive, WriteDeleter> disk(archive_write_disk_new());
    // Files are written here; libarchive makes folders and links. Paths
    // reach it as the target folder (absolute, cleaned) plus a name we
    // checked; its own ".." guard stays on behind ours. Its link guard would
    // also refuse a target folder reached through a link, so links inside
    // the folder are checked here instead. Permissions follow the umask: no
    // set-user-ID bits from an archive.
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    UnpackResult result;
    const QString base = detail::cleanFolder(targetDir);
    std::vector<char> buf(kBlock);
    archive_entry *e = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN)
            throw ArchiveError(archiveError(a.get()));
        const char *utf8 = archive_entry_pathname_utf8(e);
        const QString name = utf8 ? QString::fromUtf8(utf8) : fs::decodeName(archive_entry_pathname(e));
        const bool isLink = archive_entry_filetype(e) == AE_IFLNK;
        const char *hard = archive_entry_hardlink(e);
        const QString linkTarget = isLink ? QString::fromUtf8(archive_entry_symlink(e))
                                          : (hard ? QString::fromUtf8(hard) : QString());
        if (!safeEntryName(name) || (isLink && !linkStaysInside(name, linkTarget))
            || (hard && !safeEntryName(linkTarget)) || detail::passesLink(base, name)
            || (hard && detail::passesLink(base, linkTarget))) {
            result.refused << name;
            continue;
        }
        const QString path = base + QLatin1Char('/') + name;
        const bool isDir = archive_entry_filetype(e) == AE_IFDIR;
        struct stat existing{};
        const bool exists = ::lstat(fs::encodeName(path).constData(), &existing) == 0;
        if (exists && !isDir && !overwrite) {
            result.skippedExisting << name;
            continue;
        }
        if (hard)
            archive_entry_set_hardlink(e, fs::encodeName(base + QLatin1Char('/') + linkTarget).constData());
        // A file is written under a temporary name and renamed into place:
        // an existing file is never left half overwritten.
        if (archive_entry_filetype(e) == AE_IFREG && !hard) {
            fs::makePath(detail::folderOf(path));
            detail::PartFile part(path);
            unpackData(a.get(), e, name, part, buf);
            part.putInPlace();
        } else {
            archive_entry_set_pathname(e, fs::encodeName(path).constData());
            if (archive_write_header(disk.get(), e) < ARCHIVE_WARN
                || archive_write_finish_entry(disk.get()) < ARCHIVE_WARN)
                throw ArchiveError(QStringLiteral("[%1] %2").arg(name, archiveError(disk.get())));
        }
        result.written << name;
    }
    return result;
}

} // namespace corvane::archive

// ZIP archives through libarchive.
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveFiles.h"

#include "core/FileSystem.h"

#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::archive {

using detail::systemError;

namespace {

constexpr size_t kBlock = 1 << 20;

// The one buffer that data passes through, made once: a fresh one per
// archive would cost its clearing and page faults for every small file.
char *dataBuffer()
{
    static const std::unique_ptr<char[]> buffer(new char[kBlock]);
    return buffer.get();
}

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

// The "C" locale for this thread while it lives (when asked for): names
// are then bytes to libarchive, neither converted nor marked as UTF-8.
class PlainLocale {
public:
    explicit PlainLocale(bool wanted)
    {
        if (wanted && (plain_ = ::newlocale(LC_CTYPE_MASK, "C", nullptr)))
            previous_ = ::uselocale(plain_);
    }
    ~PlainLocale()
    {
        if (plain_) {
            ::uselocale(previous_);
            ::freelocale(plain_);
        }
    }
    PlainLocale(const PlainLocale &) = delete;
    PlainLocale &operator=(const PlainLocale &) = delete;

private:
    locale_t plain_ = nullptr;
    locale_t previous_ = nullptr;
};

// An entry's name: a name that is not UTF-8 keeps its bytes, which the
// conversion to UTF-8 would replace.
QString nameOf(archive_entry *e)
{
    const char *raw = archive_entry_pathname(e);
    const QString bytes = raw ? fs::decodeName(QByteArray(raw)) : QString();
    if (raw && fs::hasUndecodedBytes(bytes))
        return bytes;
    const char *utf8 = archive_entry_pathname_utf8(e);
    return utf8 ? QString::fromUtf8(utf8) : bytes;
}

// Where libarchive writes an archive being packed.
la_ssize_t writeToPart(struct archive *a, void *client, const void *data, size_t size)
{
    if (!static_cast<detail::PartFile *>(client)->write(data, size)) {
        archive_set_error(a, errno, "%s", systemError(errno).toLocal8Bit().constData());
        return -1;
    }
    return la_ssize_t(size);
}

// The size an entry declares, -1 when it declares none (a streamed entry
// of an archive without its central directory).
qint64 declaredSize(archive_entry *e) { return archive_entry_size_is_set(e) ? archive_entry_size(e) : -1; }

// Writes the data of the entry being read to part: its own descriptor, so
// that its write-back starts while unpacking goes on. The data may not
// outgrow what the room allows for the entry.
void unpackData(struct archive *a, archive_entry *e, const QString &name, detail::PartFile &part,
                detail::Room &room)
{
    const qint64 declared = declaredSize(e);
    part.setLimit(room.limitFor(declared));
    char *buf = dataBuffer();
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buf, kBlock);
        if (n < 0)
            throw ArchiveError(QStringLiteral("[%1] %2").arg(name, archiveError(a)));
        if (n == 0)
            break;
        if (!part.write(buf, size_t(n))) {
            if (part.outgrown())
                room.outgrown(name, declared);
            throw ArchiveError(QStringLiteral("[%1] %2").arg(name, systemError(errno)));
        }
    }
    room.took(quint64(part.position()));
    part.setPermissions(archive_entry_perm(e));
    // The entry's times, as libarchive sets them on what it writes itself.
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    if (archive_entry_atime_is_set(e))
        times[0] = {archive_entry_atime(e), archive_entry_atime_nsec(e)};
    if (archive_entry_mtime_is_set(e))
        times[1] = {archive_entry_mtime(e), archive_entry_mtime_nsec(e)};
    ::futimens(part.fd(), times);
}

// A reader of the ZIP archive open at fd, from its start. The archive is a
// file: the reader takes the central directory at its end, with the sizes
// of all entries, where there is one.
std::unique_ptr<struct archive, ReadDeleter> openReader(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw ArchiveError(systemError(errno));
    std::unique_ptr<struct archive, ReadDeleter> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_fd(a.get(), fd, kBlock) != ARCHIVE_OK)
        throw ArchiveError(archiveError(a.get()));
    return a;
}

// The next entry of the archive, null at its end. Throws ArchiveError.
archive_entry *nextEntry(struct archive *a)
{
    archive_entry *e = nullptr;
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF)
        return nullptr;
    if (r < ARCHIVE_WARN)
        throw ArchiveError(archiveError(a));
    return e;
}

bool isPlainFile(archive_entry *e) { return archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e); }

// Adds the sizes that the archive's files declare to room; only the
// headers are read.
void declareSizes(int fd, detail::Room &room)
{
    const auto a = openReader(fd);
    while (archive_entry *e = nextEntry(a.get()))
        if (isPlainFile(e))
            room.declare(declaredSize(e));
}

} // namespace

void packZip(const QString &source, const QString &target, const QString &entryName)
{
    struct stat st{};
    Fd in(detail::openSource(source, &st));
    detail::refuseReadOnly(target);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    fs::StagedFiles batch(detail::kNamesInOrder);
    detail::PartFile out(batch, target, fs::StagedFiles::Placing::Replace);
    // No more open than what it holds.
    out.setPermissions(st.st_mode & 0666);
    std::unique_ptr<struct archive, WriteDeleter> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), "zip:compression=deflate,zip:compression-level=6");
    // Large blocks: fewer system calls for big files.
    archive_write_set_bytes_per_block(a.get(), int(kBlock));
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open2(a.get(), &out, nullptr, writeToPart, nullptr, nullptr) != ARCHIVE_OK)
        throw ArchiveError(archiveError(a.get()));
    std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
    // A name that is not UTF-8 is stored as its bytes, as it was given, and
    // not marked as UTF-8, which libarchive would do in a UTF-8 locale.
    const bool rawName = fs::hasUndecodedBytes(entryName);
    if (rawName)
        archive_entry_copy_pathname(e.get(), fs::encodeName(entryName).constData());
    else
        archive_entry_set_pathname_utf8(e.get(), entryName.toUtf8().constData());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), st.st_mode & 07777);
    archive_entry_set_size(e.get(), st.st_size);
    archive_entry_set_mtime(e.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    {
        PlainLocale plain(rawName);
        if (archive_write_header(a.get(), e.get()) < ARCHIVE_WARN)
            throw ArchiveError(archiveError(a.get()));
    }
    char *buf = dataBuffer();
    for (;;) {
        const ssize_t n = ::read(in.get(), buf, kBlock);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ArchiveError(QStringLiteral("Cannot read [%1]: %2").arg(source, systemError(errno)));
        if (n == 0)
            break;
        if (archive_write_data(a.get(), buf, size_t(n)) != n)
            throw ArchiveError(archiveError(a.get()));
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        throw ArchiveError(archiveError(a.get()));
    detail::placeOnly(batch);
}

UnpackResult unpackZip(const QString &archivePath, const QString &targetDir, bool overwrite,
                       const FreeSpaceReader &freeSpace)
{
    struct stat st{};
    const Fd in(detail::openSource(archivePath, &st, true));
    const QString base = detail::cleanFolder(targetDir);
    // The whole archive must fit before anything is written.
    detail::Room room(freeSpace(base), base);
    declareSizes(in.get(), room);
    room.checkDeclared();
    const auto a = openReader(in.get());
    std::unique_ptr<struct archive, WriteDeleter> disk(archive_write_disk_new());
    // Files are written here; libarchive makes folders and links. Paths
    // reach it as the target folder (absolute, cleaned) plus a name we
    // checked; its own ".." guard stays on behind ours. Its link guard would
    // also refuse a target folder reached through a link, so links inside
    // the folder are checked here instead. Permissions follow the umask: no
    // set-user-ID bits from an archive.
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    UnpackResult result;
    // Files wait unnamed in the batch and get their names together, with
    // one sync for all (in rounds, when very many are held open).
    fs::StagedFiles batch(detail::kNamesInOrder);
    QSet<QString> staged;
    QString lastFolder;
    auto placeStaged = [&] {
        detail::placeAll(batch);
        for (const fs::StagedFiles::Result &r : batch.results()) {
            const QString name = r.target.mid(base.size() + 1);
            switch (r.outcome) {
            case fs::StagedFiles::Outcome::Placed: result.written << name; break;
            case fs::StagedFiles::Outcome::Skipped: result.skippedExisting << name; break;
            case fs::StagedFiles::Outcome::ReadOnly: result.readOnly << name; break;
            }
        }
        batch.clearResults();
        staged.clear();
    };
    while (archive_entry *e = nextEntry(a.get())) {
        const QString name = nameOf(e);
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
        const bool isDir = archive_entry_filetype(e) == AE_IFDIR;
        const bool isFile = isPlainFile(e);
        // Files, folders and links only: no device, FIFO or socket is made.
        if (!isLink && !isDir && archive_entry_filetype(e) != AE_IFREG) {
            result.otherKinds << name;
            continue;
        }
        const QString path = base + QLatin1Char('/') + name;
        // Links, and a folder in the place of a file still waiting, need the
        // files before them in place.
        if ((!isFile && !isDir) || (isDir && staged.contains(path)))
            placeStaged();
        struct stat existing{};
        const bool exists = ::lstat(fs::encodeName(path).constData(), &existing) == 0;
        if (exists && !isDir && !overwrite) {
            result.skippedExisting << name;
            continue;
        }
        if (exists && S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR)) {
            result.readOnly << name;
            continue;
        }
        if (isFile) {
            // Entries mostly come folder by folder: a folder made (or
            // found) for the last file serves the next one.
            const QString folder = fs::folderOf(path);
            if (folder != lastFolder) {
                QStringList made;
                fs::makePath(folder, &made);
                batch.addCreatedFolders(made);
                lastFolder = folder;
            }
            detail::PartFile part(batch, path,
                                  overwrite ? fs::StagedFiles::Placing::Replace : fs::StagedFiles::Placing::Keep);
            unpackData(a.get(), e, name, part, room);
            staged.insert(path);
            if (batch.full())
                placeStaged();
            continue;
        }
        lastFolder.clear();
        if (hard)
            archive_entry_set_hardlink(e, fs::encodeName(base + QLatin1Char('/') + linkTarget).constData());
        archive_entry_set_pathname(e, fs::encodeName(path).constData());
        if (archive_write_header(disk.get(), e) < ARCHIVE_WARN
            || archive_write_finish_entry(disk.get()) < ARCHIVE_WARN)
            throw ArchiveError(QStringLiteral("[%1] %2").arg(name, archiveError(disk.get())));
        result.written << name;
    }
    placeStaged();
    // Times of the folders are set last, over the files put into them.
    archive_write_close(disk.get());
    return result;
}

} // namespace corvane::archive

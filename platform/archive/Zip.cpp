// ZIP archives through libarchive.
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveFiles.h"

#include "core/FileSystem.h"

#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <set>
#include <vector>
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

quint16 le16(const uchar *p) { return quint16(p[0] | p[1] << 8); }
quint32 le32(const uchar *p) { return quint32(le16(p)) | quint32(le16(p + 2)) << 16; }
quint64 le64(const uchar *p) { return quint64(le32(p)) | quint64(le32(p + 4)) << 32; }

// n bytes at offset, all of them or false.
bool readAt(int fd, qint64 offset, void *buf, size_t n)
{
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::pread(fd, static_cast<char *>(buf) + got, n - got, off_t(offset) + off_t(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// The records of the central directory, read in windows of a bounded size.
class DirectoryRecords {
public:
    DirectoryRecords(int fd, qint64 from, qint64 to) : fd_(fd), next_(from), end_(to) {}
    // The next n bytes, valid until the next call; null past the directory.
    const uchar *take(size_t n)
    {
        if (qint64(n) > end_ - next_)
            return nullptr;
        if (n == 0)
            return reinterpret_cast<const uchar *>("");
        if (pos_ + n > buf_.size()) {
            buf_.erase(buf_.begin(), buf_.begin() + std::ptrdiff_t(pos_));
            pos_ = 0;
            const qint64 inBuffer = qint64(buf_.size());
            const size_t more = size_t(std::min<qint64>(std::max<qint64>(qint64(n) - inBuffer, kWindow),
                                                        end_ - next_ - inBuffer));
            buf_.resize(buf_.size() + more);
            if (!readAt(fd_, next_ + inBuffer, buf_.data() + inBuffer, more))
                return nullptr;
        }
        const uchar *p = buf_.data() + pos_;
        pos_ += n;
        next_ += qint64(n);
        return p;
    }

private:
    static constexpr qint64 kWindow = 1 << 20;
    int fd_;
    qint64 next_, end_;
    std::vector<uchar> buf_;
    size_t pos_ = 0;
};

// Where the data of each entry of FIFO kind starts. libarchive reads such
// an entry as a file (zip tools that read a pipe store it so, the pipe's
// bytes as its data), so the kind is taken here from the central directory,
// which libarchive reads as well: Unix attributes of the FIFO kind in the
// high half of the external attributes. The reader stands at an entry's
// data once it has read its header, which tells the entries apart. The end
// records are found as libarchive finds them: the last end record, a ZIP64
// one where its locator comes before it, and otherwise the directory lying
// right before the end record (data put in front of the archive moves
// every offset by as much). Without a central directory, none.
std::set<qint64> fifoDataStarts(int fd, qint64 size)
{
    std::set<qint64> starts;
    const qint64 tail = std::min<qint64>(size, 22 + 0xffff + 20);
    std::vector<uchar> end(size_t(std::max<qint64>(tail, 0)));
    if (tail < 22 || !readAt(fd, size - tail, end.data(), end.size()))
        return starts;
    qint64 at = tail - 22;
    while (at >= 0 && le32(&end[size_t(at)]) != 0x06054b50)
        --at;
    if (at < 0)
        return starts;
    const uchar *record = &end[size_t(at)];
    const qint64 recordPos = size - tail + at;
    quint64 dirSize = le32(record + 12), dirOffset = le32(record + 16);
    qint64 correction = 0;
    if (at >= 20 && le32(&end[size_t(at - 20)]) == 0x07064b50) {
        uchar record64[56];
        const quint64 pos = le64(&end[size_t(at - 20)] + 8);
        if (pos > quint64(size) || !readAt(fd, qint64(pos), record64, sizeof record64)
            || le32(record64) != 0x06064b50)
            return starts;
        dirSize = le64(record64 + 40);
        dirOffset = le64(record64 + 48);
        if (dirOffset > quint64(size) || dirSize > quint64(size) - dirOffset)
            return starts;
    } else {
        if (dirOffset + dirSize > quint64(recordPos))
            return starts;
        correction = recordPos - qint64(dirSize) - qint64(dirOffset);
    }
    DirectoryRecords records(fd, qint64(dirOffset) + correction, qint64(dirOffset) + correction + qint64(dirSize));
    while (const uchar *h = records.take(46)) {
        if (le32(h) != 0x02014b50)
            break;
        const quint8 system = h[5];
        const quint32 attributes = le32(h + 38);
        const bool unknownSize = le32(h + 24) == 0xffffffff, unknownCompressed = le32(h + 20) == 0xffffffff;
        quint64 local = le32(h + 42);
        const size_t nameLength = le16(h + 28), extraLength = le16(h + 30), commentLength = le16(h + 32);
        if (!records.take(nameLength))
            break;
        const uchar *extra = records.take(extraLength);
        if (!extra)
            break;
        const bool fifo = system == 3 && ((attributes >> 16) & 0170000) == 0010000;
        if (fifo && local == 0xffffffff) {
            // The ZIP64 field holds the sizes that do not fit first, then the offset.
            for (size_t i = 0; i + 4 <= extraLength;) {
                const size_t id = le16(extra + i), length = le16(extra + i + 2);
                const size_t skip = (unknownSize ? 8 : 0) + (unknownCompressed ? 8 : 0);
                if (id == 0x0001 && length >= skip + 8 && i + 4 + length <= extraLength)
                    local = le64(extra + i + 4 + skip);
                i += 4 + length;
            }
        }
        if (!records.take(commentLength))
            break;
        // An offset past the archive's end names no header; one within it
        // stays within qint64 once moved by the correction.
        if (!fifo || local >= quint64(size))
            continue;
        uchar header[30];
        const qint64 localPos = qint64(local) + correction;
        if (!readAt(fd, localPos, header, sizeof header) || le32(header) != 0x04034b50)
            continue;
        starts.insert(localPos + 30 + le16(header + 26) + le16(header + 28));
    }
    return starts;
}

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
    const std::set<qint64> fifos = fifoDataStarts(in.get(), st.st_size);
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
        const bool fifo = !fifos.empty() && archive_entry_filetype(e) == AE_IFREG
                          && fifos.count(qint64(archive_filter_bytes(a.get(), 0)));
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
        if ((!isLink && !isDir && archive_entry_filetype(e) != AE_IFREG) || fifo) {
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

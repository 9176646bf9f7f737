/*
 * Performs file operations through Linux calls and turns names between raw bytes and QString
 * without losing bytes that are not valid UTF-8. Most failing operations return false and put the
 * reason in an optional error string. A copy is written in full to a file beside the target and
 * only then given the target's name, so readers see no half-written target. A move tries a rename
 * first and copies only when source and target lie on different file systems. Each copy first
 * sweeps the target folder for abandoned temporary files, sparing those that the in-use test finds
 * open.
 */
#include "core/FileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>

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

// Returns false in every case, so a caller can report and leave in one statement; a null error
// pointer just drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Paths go to the kernel through this, not toUtf8(), so that a name holding escaped bytes still
// reaches the file it was read from.
QByteArray enc(const QString &path) { return encodeName(path); }

// A byte that is not valid UTF-8 is kept as this base plus its value: 0xE9 becomes U+DCE9. That is
// a lone low surrogate, which a valid sequence never decodes to, so encodeName can tell it apart
// and restore the byte.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at p (1..4), 0 when the bytes there are
// not one: overlong forms, surrogates and values above U+10FFFF included.
int utf8SequenceLength(const unsigned char *p, const unsigned char *end, char32_t *cp)
{
    const unsigned char b = p[0];
    int len;
    // `min` is the smallest value that needs this many bytes. It exposes overlong forms: C0 AF
    // decodes to 0x2F, below 0x80, and is refused.
    char32_t v, min;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, v = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, v = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, v = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input must be refused before the loop below reads its
    // continuation bytes.
    if (end - p < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        v = (v << 6) | (p[i] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return len;
}

// Unlike folderOf, this cleans the path first, so "a/b/" gives "a" here and "a/b" there. A bare
// name gives ".", and an entry of the root gives "/".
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
    // Two objects holding the same number would close it twice, and the second close could hit a
    // descriptor opened in between.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    // Hands the descriptor to the caller, who must then close it; the destructor sees -1 and does
    // nothing. copyNamed uses this to check the result of close itself.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Syncing a file covers its content but not its entry in the folder; the folder needs its own
// fsync for a new name to survive a power loss.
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
    // The kernel tests for the target and renames in one step, so no other process can create the
    // name in between.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two codes mean that the flag is not supported. Others, such as EEXIST or EXDEV,
    // are real answers and go back to the caller in errno.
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
    // stat follows links, so a dangling symbolic link counts as absent here. This check mainly
    // supplies clear messages: when nothing may be replaced, the later rename or link still
    // refuses a name that exists or has appeared since.
    if (::stat(enc(target).constData(), &dst) != 0) {
        if (errno == ENOENT)
            return true;
        return fail(error, QStringLiteral("Cannot access target %1: %2").arg(target, errorText(errno)));
    }
    // Device and inode together identify a file, so this also catches hard links and differently
    // spelled paths to the same file.
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return fail(error, QStringLiteral("Source and target are the same file: %1").arg(source));
    if (S_ISDIR(dst.st_mode))
        return fail(error, QStringLiteral("Target is a directory: %1").arg(target));
    if (!replaceExisting)
        return fail(error, QStringLiteral("Target already exists: %1").arg(target));
    // rename looks at the permissions of the folder, not of the file it replaces, so without this
    // test a read-only target would be overwritten.
    if (!(dst.st_mode & S_IWUSR))
        return fail(error, QStringLiteral("Target is read-only: %1").arg(target));
    return true;
}

// Writes the open source into `out` and gives it the source's times, mode
// and attribute letters, synced unless the caller syncs later. On failure
// *what says which step failed.
bool writeCopy(int in, int out, const struct stat &src, QString *what, bool sync = true)
{
    *what = QStringLiteral("Cannot read source for");
    // The source may already have been read to its end: when copyUnnamed cannot link its finished
    // file, copyNamed runs this again with the same descriptor.
    if (::lseek(in, 0, SEEK_SET) < 0)
        return false;
    static constexpr size_t kChunk = 1 << 16;
    QByteArray buf(int(kChunk), Qt::Uninitialized);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), kChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *what = QStringLiteral("Cannot read source for");
            return false;
        }
        if (n == 0)
            break;
        const char *p = buf.constData();
        while (n > 0) {
            // write may take fewer bytes than offered; the loop goes on from where it stopped
            // until the chunk is used up.
            const ssize_t w = ::write(out, p, size_t(n));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                *what = QStringLiteral("Cannot write copy of");
                return false;
            }
            p += w;
            n -= w;
        }
    }

    // Attribute letters travel with the file where both sides can hold them.
    char attr[16];
    const ssize_t an = ::fgetxattr(in, kAttributeXattr, attr, sizeof attr);
    if (an > 0)
        ::fsetxattr(out, kAttributeXattr, attr, size_t(an), 0);

    // Set after the content, because each write would move the modification time to now.
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    *what = QStringLiteral("Cannot set the time of");
    if (::futimens(out, times) != 0)
        return false;
    *what = QStringLiteral("Cannot set the permissions of");
    // The copy is created with mode 0600 and gets the source's permissions here, once its content
    // is complete. The mask keeps the set-id and sticky bits and drops the file type.
    if (::fchmod(out, src.st_mode & 07777) != 0)
        return false;
    *what = QStringLiteral("Cannot write copy of");
    // The sync comes last so that it covers times and mode as well as content. `what` keeps its
    // last text, so copyNamed reports a failing close as a write error too.
    return !sync || ::fsync(out) == 0;
}

// The writers and the sweep share this marker; if they differed, leftovers would never be
// recognised.
constexpr const char *kTempMarker = ".corvtmp-";
// The name FTP downloads were written under before they were staged like
// the other writers' files: a kill left such files behind, and the sweep
// clears them as well.
constexpr const char *kOldDownloadMarker = ".corvpart-";
// copyUnnamed fills this many characters itself, and isTemporaryName checks exactly as many.
constexpr int kTempSuffixLength = 6; // as mkostemp fills "XXXXXX"

} // namespace

// Works on the text as given, without cleaning: "a" gives ".", "/a" gives "/" and "a/b/" gives
// "a/b".
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The temporary file sits in the target's own folder, because the final rename cannot cross file
// systems. For "/data/report.txt" the result is "/data/.report.txt.corvtmp-XXXXXX"; the six X must
// stay last for mkostemp and copyUnnamed.
QByteArray temporaryTemplate(const QString &target)
{
    // The name is cut so that the whole stays within a name's 255 bytes.
    return enc(parentOf(target)) + "/." + enc(QFileInfo(target).fileName()).left(64) + kTempMarker + "XXXXXX";
}

namespace {

bool endsInMarker(const char *name, size_t len, const char *marker)
{
    const size_t m = std::strlen(marker);
    // The two extra bytes stand for the leading dot and at least one character of the name. The
    // shortest match, ".a.corvtmp-Ab12Cd", has 17 bytes: 1 + 9 + 6 + 1. The length test must come
    // first, as it keeps the memcmp offset from going below zero.
    return len >= 1 + m + kTempSuffixLength + 1 &&
           std::memcmp(name + len - kTempSuffixLength - m, marker, m) == 0;
}

// ".<name>.corvtmp-XXXXXX" (or ".<name>.corvpart-XXXXXX"): a temporary name
// of our writers.
bool isTemporaryName(const char *name)
{
    const size_t len = std::strlen(name);
    if (name[0] != '.' || !(endsInMarker(name, len, kTempMarker) || endsInMarker(name, len, kOldDownloadMarker)))
        return false;
    const char *suffix = name + len - kTempSuffixLength;
    // Requiring letters and digits spares a file that merely resembles our names, since the sweep
    // deletes what passes here.
    for (int i = 0; i < kTempSuffixLength; ++i) {
        const char c = suffix[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

void removeStaleTemporaries(const QString &dir)
{
    // Kept for the life of the process: the time of the last sweep for each folder, in
    // milliseconds of the clock below. It saves a folder listing on every copy when many files go
    // to the same place.
    static QHash<QString, qint64> lastSweep;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    constexpr qint64 kSweepIntervalMs = 10 * 60 * 1000;
    const qint64 now = clock.elapsed();
    const auto it = lastSweep.constFind(dir);
    if (it != lastSweep.constEnd() && now - *it < kSweepIntervalMs)
        return;
    // Bounds the memory used. Forgetting the times costs no more than some sweeps that come
    // earlier than needed.
    if (lastSweep.size() > 4096)
        lastSweep.clear();
    // Noted before the folder is opened, so a folder that cannot be listed is not retried on each
    // copy either.
    lastSweep.insert(dir, now);

    const QByteArray d = enc(dir);
    DIR *listing = ::opendir(d.constData());
    if (!listing)
        return;
    const uid_t me = ::geteuid();
    while (const dirent *e = ::readdir(listing)) {
        if (!isTemporaryName(e->d_name))
            continue;
        const QByteArray path = d + '/' + e->d_name;
        struct stat st {};
        // lstat keeps a symbolic link from being taken for the file it points to. Only regular
        // files of the effective user are candidates for deletion.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        // A writer still at work holds its temporary file open, and that is what tells it from one
        // left by a killed process.
        if (isFileInUse(decodeName(path)))
            continue;
        ::unlink(path.constData());
    }
    ::closedir(listing);
}

namespace {

// Puts a finished copy in place under `target` from a named temporary file.
bool renameIntoPlace(const QByteArray &tmp, const QString &target, bool replaceExisting, QString *error)
{
    if (renameInto(tmp, enc(target), replaceExisting) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int err = errno;
        ::unlink(tmp.constData());
        if (err == EEXIST)
            return fail(error, QStringLiteral("Target already exists: %1").arg(target));
        return fail(error, QStringLiteral("Cannot put %1 in place: %2").arg(target, errorText(err)));
    }
    return true;
}

// Copies through an unnamed file (O_TMPFILE) that gets a name only when it is
// complete, so a kill at any moment before leaves nothing behind. Returns 1
// done, 0 failed (*error set), -1 when the file system offers no unnamed files.
int copyUnnamed(int in, const struct stat &src, const QString &target, bool replaceExisting,
                QString *error, bool sync)
{
    const QString dir = parentOf(target);
    // Mode 0600 keeps the unfinished content from other users until writeCopy sets the final
    // permissions.
    Fd out(::open(enc(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (out.fd < 0) {
        // These codes can mean that the kernel or the file system does not know O_TMPFILE. A
        // folder that is really missing also gives ENOENT; copyNamed then fails on it and reports
        // it.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)
            return -1;
        return (fail(error, QStringLiteral("Cannot create a file in %1: %2").arg(dir, errorText(errno))), 0);
    }
    QString what;
    if (!writeCopy(in, out.fd, src, &what, sync))
        return (fail(error, QStringLiteral("%1 %2: %3").arg(what, target, errorText(errno))), 0);
    // The file has no name, but this /proc entry is a link to it; AT_SYMLINK_FOLLOW makes linkat
    // link the open file and not the /proc entry.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.fd);
    if (!replaceExisting) {
        // linkat never replaces: an existing target is refused atomically.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, enc(target).constData(), AT_SYMLINK_FOLLOW) == 0)
            return 1;
        if (errno == EEXIST)
            return (fail(error, QStringLiteral("Target already exists: %1").arg(target)), 0);
    } else {
        // Replacing takes a rename: the complete file gets a temporary name
        // for just that moment.
        for (int attempt = 0; attempt < 16; ++attempt) {
            // A fresh template for each try, with its last six characters drawn at random. sizeof
            // counts the closing zero of kChars, so the bound is 63 - 1 = 62 characters. Only a
            // name already taken leads to another try.
            QByteArray tmp = temporaryTemplate(target);
            static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            for (int i = 0; i < kTempSuffixLength; ++i)
                tmp[tmp.size() - kTempSuffixLength + i] =
                    kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, tmp.constData(), AT_SYMLINK_FOLLOW) == 0)
                return renameIntoPlace(tmp, target, true, error) ? 1 : 0;
            if (errno != EEXIST)
                break;
        }
    }
    // No link from /proc here (not mounted): the named way still works.
    return -1;
}

// Copies through a named temporary file beside the target.
bool copyNamed(int in, const struct stat &src, const QString &target, bool replaceExisting, QString *error,
               bool sync)
{
    const QString dir = parentOf(target);
    QByteArray tmpl = temporaryTemplate(target);
    Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (out.fd < 0)
        return fail(error, QStringLiteral("Cannot create a file in %1: %2").arg(dir, errorText(errno)));
    QString what;
    // Closed by hand before the rename, because close can still report a failed write and the
    // target must not be replaced in that case.
    if (!writeCopy(in, out.fd, src, &what, sync) || ::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return fail(error, QStringLiteral("%1 %2: %3").arg(what, target, errorText(err)));
    }
    return renameIntoPlace(tmpl, target, replaceExisting, error);
}

// `in` must be open on the file described by `src`. A result of 0 from copyUnnamed is final, with
// the error already set; only -1 moves on to the named way. The folder is synced last, once the
// new name is in it.
bool copyInto(const struct stat &src, int in, const QString &target, bool replaceExisting, QString *error,
              bool sync = true)
{
    removeStaleTemporaries(parentOf(target));
    int done = copyUnnamed(in, src, target, replaceExisting, error, sync);
    if (done < 0)
        done = copyNamed(in, src, target, replaceExisting, error, sync) ? 1 : 0;
    if (done == 1 && sync)
        syncDirectory(parentOf(target));
    return done == 1;
}

// Accepts both cases, and repeated letters change nothing. Unknown characters are skipped, so
// changeAttributes, which reads and then rewrites, drops them from the stored value.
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
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. A lease that is granted ends when `fd` closes on
    // return.
    Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0)
        return -1;
    return probeWriteLease(fd.fd);
}

// A lease broken by another process's open raises SIGIO here; its default
// action ends the program.
void keepLeaseBreaksHarmless()
{
    // The static initialiser runs this once per process. SIGIO is ignored only while it still has
    // its default action; a handler set by the program stays.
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

// The slow way, for files on which no lease can be taken. It walks the descriptors of each process
// and compares device and inode. Processes whose fd folder cannot be opened, often those of other
// users, are passed over, so false means that none was found, not that none exists.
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
            // stat follows the descriptor's link to the open file itself, so the match holds even
            // if the file was renamed after it was opened.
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

// Reversed by encodeName. Valid sequences become normal text and every other byte becomes one
// escape: "caf" followed by byte E9 gives "caf" and U+DCE9, since E9 announces three bytes that
// are not there.
QString decodeName(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    const auto *q = p;
    while (q < end && *q < 0x80)
        ++q;
    if (q == end) // plain ASCII, the usual case
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(bytes.size());
    out += QLatin1StringView(bytes.constData(), q - p);
    while (q < end) {
        char32_t cp = 0;
        const int len = utf8SequenceLength(q, end, &cp);
        if (len == 0) {
            out += QChar(char16_t(kEscapeBase + *q));
            // Moves on by a single byte, so a valid sequence right after a bad byte is still
            // found.
            ++q;
            continue;
        }
        // QString holds UTF-16, where values from 0x10000 up take two units.
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        q += len;
    }
    return out;
}

namespace {
bool isEscapedByte(QStringView name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    // A low surrogate after a high one is half of a normal character, not an escape. U+1F4A9 is
    // stored as D83D DCA9, and its second unit falls within the escape range. Escapes start at
    // 0x80 because ASCII bytes always decode.
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF
           && !(i > 0 && name[i - 1].isHighSurrogate());
}
} // namespace

bool hasUndecodedBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isEscapedByte(name, i))
            return true;
    return false;
}

QByteArray encodeName(const QString &name)
{
    // toUtf8() would replace a lone surrogate with a substitute character, so names with escapes
    // take the slower path below.
    if (!hasUndecodedBytes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size() * 2);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapedByte(name, i))
            continue;
        // Text between escapes is converted in whole runs. A run cannot end inside a surrogate
        // pair, because isEscapedByte rejects the second half of one.
        out += QStringView(name).mid(runStart, i - runStart).toUtf8();
        out += char(name[i].unicode() - kEscapeBase);
        runStart = i + 1;
    }
    out += QStringView(name).mid(runStart).toUtf8();
    return out;
}

bool wildcardMatch(QStringView name, QStringView pattern)
{
    // Only the latest star is remembered: starP is its place in the pattern and starN the place in
    // the name where the text after it was last tried.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // On a mismatch the star takes one more character and matching resumes behind it. With
            // "*ab" against "abab", the pattern runs out at n = 2; the retry at 1 fails, and the
            // one at 2 reaches the end of both.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// Returns 0 when nobody else has the file open, 1 when somebody has, and -1 when leases do not
// work here. Another descriptor in this same process counts as well, so the caller must hold no
// second one.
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

unsigned processUmask()
{
    // Read where the kernel shows it: setting the mask to learn it would
    // leave it at 0 for a moment for any other thread creating a file.
    unsigned mask = 022;
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mask & 0777;
    }
    // Reached only when /proc gave no answer. umask can be read only by setting it, so the old
    // value is put back at once.
    const mode_t old = ::umask(0);
    ::umask(old);
    return unsigned(old);
}

// A umask of 022 gives 0666 & ~022 = 0644.
unsigned newFileMode() { return 0666 & ~processUmask(); }

bool moveFile(const QString &source, const QString &target, bool replaceExisting, QString *error)
{
    const QByteArray from = enc(source), to = enc(target);
    // Where nothing may be replaced the rename itself refuses an existing
    // target: tried first, it spares the checks in the usual case. Any
    // refusal is looked at below, which also gives its reason.
    if (!replaceExisting && renameInto(from, to, false) == 0)
        return true;
    struct stat src {};
    // lstat, so that a symbolic link is moved as a link. Its target may be missing without harm.
    if (::lstat(from.constData(), &src) != 0)
        return fail(error, QStringLiteral("Cannot access %1: %2").arg(source, errorText(errno)));
    if (!checkTarget(source, src, target, replaceExisting, error))
        return false;

    if (renameInto(from, to, replaceExisting) == 0)
        return true;
    if (errno == EEXIST)
        return fail(error, QStringLiteral("Target already exists: %1").arg(target));
    // EXDEV is the one failure that a copy can get round; the others would stop a copy as well or
    // need the user's attention.
    if (errno != EXDEV)
        return fail(error, QStringLiteral("Cannot move %1 to %2: %3").arg(source, target, errorText(errno)));

    // Another file system: copy, put the copy in place, then drop the source.
    if (!S_ISREG(src.st_mode))
        return fail(error, QStringLiteral("Cannot move %1 to another file system: not a regular file").arg(source));
    Fd in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(source, errorText(errno)));
    if (!copyInto(src, in.fd, target, replaceExisting, error))
        return false;
    // The source goes only after copyInto has put the whole copy in place, so a failed copy costs
    // nothing. If this step fails, both files exist and the result is false.
    if (::unlink(from.constData()) != 0)
        return fail(error, QStringLiteral("Copied %1 to %2 but cannot delete the source: %3")
                               .arg(source, target, errorText(errno)));
    return true;
}

// Gives no reason for a failure; the refusal of an existing target is atomic where renameat2
// supports it and otherwise rests on the hard link.
bool renameIfAbsent(const QString &source, const QString &target)
{
    return renameInto(enc(source), enc(target), false) == 0;
}

namespace {

bool copyRegularFile(const QString &source, const QString &target, bool replaceExisting, QString *error,
                     bool sync)
{
    Fd in(::open(enc(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(source, errorText(errno)));
    struct stat src {};
    // Asks the open descriptor, not the path, so the file that is checked is the file that is
    // copied even if the name changes hands meanwhile.
    if (::fstat(in.fd, &src) != 0)
        return fail(error, QStringLiteral("Cannot read %1: %2").arg(source, errorText(errno)));
    if (!S_ISREG(src.st_mode))
        return fail(error, QStringLiteral("Not a regular file: %1").arg(source));
    if (!checkTarget(source, src, target, replaceExisting, error))
        return false;
    return copyInto(src, in.fd, target, replaceExisting, error, sync);
}

} // namespace

bool copyFile(const QString &source, const QString &target, bool replaceExisting, QString *error)
{
    return copyRegularFile(source, target, replaceExisting, error, true);
}

// Skips the fsync of both the file and its folder, which saves time over many files. Until the
// caller syncs, a power loss can undo copies already reported as done.
bool copyFileUnsynced(const QString &source, const QString &target, bool replaceExisting, QString *error)
{
    return copyRegularFile(source, target, replaceExisting, error, false);
}

// Follows links, so a dangling one does not exist here. `isDir` is set only when the result is
// true.
bool pathExists(const QString &path, bool *isDir)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(enc(path).constData(), &st) != 0)
        return false;
    if (isDir)
        *isDir = S_ISDIR(st.st_mode);
    return true;
}

// Appends to `names` without clearing it, in the order the folder yields them. Names starting with
// a dot are included, apart from "." and "..".
bool listNames(const QString &dir, QStringList *names)
{
    DIR *d = ::opendir(enc(dir).constData());
    if (!d)
        return false;
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names->append(decodeName(QByteArray(n)));
    }
    ::closedir(d);
    return true;
}

bool removeFile(const QString &path, QString *error)
{
    const QByteArray p = enc(path);
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0)
        return fail(error, QStringLiteral("Cannot access %1: %2").arg(path, errorText(errno)));
    if (S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("Is a directory: %1").arg(path));
    // unlink checks the folder's permissions and not the file's, so the read-only state has to be
    // honoured here. A link is exempt because its own mode bits mean nothing, and only the link is
    // deleted.
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        return fail(error, QStringLiteral("File is read-only: %1").arg(path));
    if (::unlink(p.constData()) != 0)
        return fail(error, QStringLiteral("Cannot delete %1: %2").arg(path, errorText(errno)));
    return true;
}

// Looks at the owner's write bit alone, not at whether this user may write. A path that cannot be
// examined counts as not read-only.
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
    // Setting takes the write bit from everybody, but clearing gives it back to the owner alone:
    // 0664 becomes 0444 and then 0644.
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
    // A file without the attribute is a normal one with no flags, not an error.
    if (errno == ENODATA) {
        *flags = NoAttributes;
        return true;
    }
    if (errno == ERANGE) { // longer than any set we write: read it whole
        // A null buffer of size 0 asks for the length alone. Should the value shrink before the
        // second read, the zeros left at the end are ignored by attributeLetters.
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
    // No flags means no attribute at all, so the file looks the same as one never marked. Removing
    // what is not there counts as success.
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
    // A flag given in both `set` and `clear` ends up cleared, as the clearing is applied last.
    return writeAttributes(path, (flags | set) & ~clear, error);
}

// Either sign is enough: a leading dot or the stored letter. When the attributes cannot be read,
// only the dot counts.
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
    // Cuts one level at a time and puts each in front: "/a/b/c" gives "/a", "/a/b", "/a/b/c". The
    // order matters, as mkdir needs the parent to exist.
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
        // The umask narrows 0777. EEXIST is let through because another process may create the
        // same level between the stat and this call.
        if (::mkdir(l.constData(), 0777) != 0 && errno != EEXIST)
            return fail(error, QStringLiteral("Cannot create directory %1: %2").arg(level, errorText(errno)));
        // Filled as the work goes on, so after a failure further down it still lists the levels
        // handled before it, which remain on disk.
        if (created)
            created->append(level);
    }
    return true;
}

bool isFileInUse(const QString &path)
{
    const QByteArray p = enc(path);
    // The lease is asked first: it takes one open and one call, and sees descriptors of all users,
    // while the /proc scan visits every process and sees only those it may read.
    const int lease = leaseTest(p);
    if (lease >= 0)
        return lease == 1;
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        return false;
    return openedByAnyProcess(st);
}

} // namespace corvane::fs

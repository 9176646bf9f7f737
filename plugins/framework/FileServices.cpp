/*
 * Answers questions about paths, writes files either whole or by appending, and lists the visible
 * directories of a tree. The look-ups report a failure through their result, while the functions
 * that open or write files throw RunError. A WholeFile is used in a fixed order: the constructor
 * stages a file, write adds pieces to it, and commit puts it in place. The tree walk goes from
 * visibleSubdirectories to collect, which calls itself for each directory that listSubdirectories
 * returns sorted.
 */
#include "plugins/framework/FileServices.h"

#include "core/FileSystem.h"
#include "plugins/framework/ToolboxModule.h"

#include <QDir>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::plugin {

static bool ordinary(const QString &path)
{
    bool isDir = false;
    if (!fs::pathExists(path, &isDir) || isDir)
        return false;
    if (QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.')))
        return false; // hidden by its name
    // hidden or system: one read of the attribute letters tells both
    int flags = fs::NoAttributes;
    // Attributes that cannot be read count as not set, so the file still passes.
    return !(fs::readAttributes(path, &flags) && (flags & (fs::Hidden | fs::System)));
}

bool ordinaryFilePresent(const QString &path)
{
    if (path.isEmpty())
        return false;
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(slash + 1);
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return ordinary(path);
    // Only "*" and "?" are wildcards: a name with "[" or "]" stands for itself.
    const QString dir = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    QStringList names;
    if (!fs::listNames(dir, &names))
        return false;
    for (const QString &n : std::as_const(names)) {
        if (fs::wildcardMatch(n, name) && ordinary(dir == QLatin1String("/") ? dir + n : dir + QLatin1Char('/') + n))
            return true;
    }
    return false;
}

namespace {

QString readOnlyRefusal(const QString &path) { return QStringLiteral("File [%1] is read-only").arg(path); }

} // namespace

// Nothing outside waits on the new name: it reaches the disk with the file
// system's next commit, the content before it.
WholeFile::WholeFile(const QString &path, mode_t mode) : path_(path), batch_(false)
{
    QString error;
    if (fs::isReadOnly(path))
        throw RunError(readOnlyRefusal(path));
    // Replace lets the staged file take the place of an existing one. fchmod does not apply the
    // umask by itself, so it is masked out by hand below: 0666 under umask 022 becomes 0644.
    fd_ = batch_.begin(path, fs::StagedFiles::Placing::Replace, &error);
    if (fd_ < 0)
        throw RunError(error);
    ::fchmod(fd_, mode & 0777 & ~fs::processUmask());
}

void writeAll(int fd, const char *data, qsizetype size, const QString &path)
{
    // write may take fewer bytes than offered: if it takes 4 of 10, the next round offers the
    // remaining 6. An interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw RunError(QStringLiteral("Cannot write file [%1]: %2").arg(path, fs::errorText(errno)));
        data += n;
        size -= n;
    }
}

int scratchFile()
{
    const QByteArray dir = fs::encodeName(QDir::tempPath());
    // Not every file system supports O_TMPFILE; the fallback creates a named file and unlinks it
    // at once, which leaves the descriptor usable.
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        QByteArray name = dir + "/corvane-scratch-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.constData());
    }
    if (fd < 0)
        throw RunError(QStringLiteral("Cannot create a temporary file: %1").arg(fs::errorText(errno)));
    return fd;
}

void WholeFile::write(const QByteArray &bytes)
{
    writeAll(fd_, bytes.constData(), bytes.size(), path_);
    // The disk starts on what was written while the caller goes on, so that
    // the sync before the file takes its name waits only for the rest.
    ::sync_file_range(fd_, written_, bytes.size(), SYNC_FILE_RANGE_WRITE);
    // Advanced only after the request above, which needs the offset where this piece began: pieces
    // of 100 and 50 bytes start at 0 and 100.
    written_ += bytes.size();
}

void WholeFile::commit()
{
    QString error;
    if (!batch_.place(&error))
        throw RunError(error);
    // place can succeed although the target was found read-only, which shows only in the outcome.
    // The batch holds this one file, so the first result is its own.
    if (!batch_.results().isEmpty() && batch_.results().first().outcome == fs::StagedFiles::Outcome::ReadOnly)
        throw RunError(readOnlyRefusal(path_));
}

// Follows a link to its target. The mask drops the set-id and sticky bits, so 04755 gives 0755; a
// directory gets the mode of a new file.
mode_t permissionsOf(const QString &path)
{
    struct stat st {};
    if (::stat(fs::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return fs::newFileMode();
}

int openForAppending(const QString &path)
{
    const QByteArray name = fs::encodeName(path);
    if (fs::isReadOnly(path))
        throw RunError(readOnlyRefusal(path));
    int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // The first open does not create, so ENOENT shows that the file is absent. O_EXCL then makes
    // the second open fail if another process has created the file meanwhile, so created is true
    // only for a file made here.
    const bool created = fd < 0 && errno == ENOENT;
    if (created)
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        throw RunError(QStringLiteral("Cannot write file [%1]: %2").arg(path, fs::errorText(errno)));
    // Made read-only between the test and the opening: still refused.
    struct stat st {};
    // fstat looks at the opened file, whatever path names by now. A file just created is exempt,
    // because a umask may have removed its owner's write permission.
    if (!created && (::fstat(fd, &st) != 0 || !(st.st_mode & S_IWUSR))) {
        ::close(fd);
        throw RunError(readOnlyRefusal(path));
    }
    return fd;
}

qint64 fileSize(const QString &path)
{
    struct stat st {};
    return ::stat(fs::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

bool isSymbolicLink(const QString &path)
{
    struct stat st {};
    return ::lstat(fs::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A file directly below the root gives an empty text too: "/a" yields "", "/a/b" yields "/a".
QString directoryPart(const QString &filePath)
{
    const int slash = int(filePath.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : filePath.left(slash);
}

QString fileNamePart(const QString &filePath)
{
    const qsizetype cut = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    return filePath.mid(cut + 1);
}

QString withoutTrailingSlash(const QString &path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        return path.chopped(1);
    return path;
}

void sortAsListed(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // The second comparison gives names differing only in case a fixed order: "b", "a", "B"
        // become "a", "B", "b".
        return c != 0 ? c < 0 : a < b;
    });
}

namespace {

// The visible subdirectories of dir, sorted; false when dir cannot be read.
bool listSubdirectories(const QString &dir, QStringList *names, QString *error,
                        const std::function<void()> &eachEntry)
{
    DIR *d = ::opendir(fs::encodeName(dir).constData());
    if (!d) {
        *error = fs::errorText(errno);
        return false;
    }
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    // readdir returns null both at the end and on an error, and only errno tells them apart.
    errno = 0;
    while (const dirent *e = ::readdir(d)) {
        if (eachEntry)
            eachEntry();
        const QString name = fs::decodeName(e->d_name);
        if (name.startsWith(QLatin1Char('.'))) // ".", ".." and hidden names
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir && !fs::isHidden(prefix + name) && !fs::isSystem(prefix + name))
            names->append(name);
        errno = 0;
    }
    // Saved first, because closedir may change errno.
    const int err = errno;
    ::closedir(d);
    if (err != 0) {
        *error = fs::errorText(err);
        return false;
    }
    sortAsListed(*names);
    return true;
}

// Appends all direct subdirectories before descending: a root with "a", "b" and "a/x" gives a, b,
// a/x. A directory that cannot be read stays in the list through its parent; only its contents are
// left out.
void collect(const QString &dir, QStringList *out,
             const std::function<void(const QString &, const QString &)> &onError,
             const std::function<void()> &eachEntry)
{
    QStringList names;
    QString error;
    if (!listSubdirectories(dir, &names, &error, eachEntry)) {
        if (onError)
            onError(dir, error);
        return;
    }
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    QStringList own;
    for (const QString &name : names)
        own.append(prefix + name);
    out->append(own);
    for (const QString &sub : own)
        collect(sub, out, onError, eachEntry);
}

} // namespace

QStringList visibleSubdirectories(const QString &root,
                                  const std::function<void(const QString &, const QString &)> &onError,
                                  const std::function<void()> &eachEntry)
{
    QStringList out;
    collect(root, &out, onError, eachEntry);
    return out;
}

} // namespace corvane::plugin

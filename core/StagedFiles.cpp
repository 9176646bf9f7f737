#include "core/StagedFiles.h"

#include "core/FileSystem.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::fs {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Unnamed files get their name through /proc; without it they cannot.
bool unnamedFilesCanBeLinked()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Files held open at once: well inside the descriptor limit, so that a
// large run places its files in a few rounds instead of failing.
int openLimit()
{
    static const int limit = [] {
        struct rlimit rl {};
        const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 ? rl.rlim_cur : 1024;
        return int(std::clamp<rlim_t>(soft / 4, 16, 512));
    }();
    return limit;
}

// name, or "stem_k.ext" for k > 1.
QString numbered(const QString &target, int k)
{
    if (k <= 1)
        return target;
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = target.lastIndexOf(QLatin1Char('.'));
    const bool hasExt = dot > slash + 1;
    const QString stem = hasExt ? target.left(dot) : target, ext = hasExt ? target.mid(dot) : QString();
    return stem + QLatin1Char('_') + QString::number(k) + ext;
}

// A target that may not be replaced: the owner has no write permission.
bool readOnlyFile(const QByteArray &target)
{
    struct stat st {};
    return ::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

QByteArray randomTemporaryName(const QString &target)
{
    QByteArray name = temporaryTemplate(target);
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (qsizetype i = name.size() - 6; i < name.size(); ++i)
        name[i] = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return name;
}

constexpr std::size_t kFewFiles = 4;

// Makes what was written through fds durable; 0 or the errno of the
// failure. A few are synced one by one; many together, with one sync of
// each file system they are on: a sync of a single file waits for a flush
// of the disk's cache, which for thousands of small files would cost far
// more than writing them.
int syncTogether(const std::vector<int> &fds)
{
    if (fds.size() <= kFewFiles) {
        for (const int fd : fds)
            if (::fsync(fd) != 0 && errno != EINVAL) // EINVAL: a folder that cannot be synced
                return errno;
        return 0;
    }
    QSet<dev_t> done;
    for (const int fd : fds) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || done.contains(st.st_dev))
            continue;
        done.insert(st.st_dev);
        if (::syncfs(fd) != 0)
            return errno;
    }
    return 0;
}

} // namespace

StagedFiles::StagedFiles(bool syncFolders, bool syncContent)
    : syncFolders_(syncFolders && syncContent), syncContent_(syncContent)
{
}

StagedFiles::~StagedFiles() { drop(); }

void StagedFiles::drop()
{
    for (const File &f : files_) {
        ::close(f.fd);
        if (!f.named.isEmpty())
            ::unlink(f.named.constData());
    }
    files_.clear();
}

bool StagedFiles::full() const { return pending() >= openLimit(); }

int StagedFiles::begin(const QString &target, Placing placing, QString *error)
{
    const QString dir = folderOf(target);
    removeStaleTemporaries(dir);
    File f{target, placing, -1, {}};
    if (unnamedFilesCanBeLinked())
        f.fd = ::open(encodeName(dir).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (f.fd < 0 && (!unnamedFilesCanBeLinked() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        f.named = temporaryTemplate(target);
        f.fd = ::mkostemp(f.named.data(), O_CLOEXEC);
        if (f.fd < 0)
            f.named.clear();
    }
    if (f.fd < 0) {
        fail(error, QStringLiteral("Cannot create a file in %1: %2").arg(dir, errorText(errno)));
        return -1;
    }
    files_.push_back(f);
    return f.fd;
}

void StagedFiles::addCreatedFolders(const QStringList &folders) { createdFolders_ += folders; }

bool StagedFiles::linkAs(const File &f, const QByteArray &name, bool replace)
{
    if (f.named.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(f.fd);
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (replace)
        return ::rename(f.named.constData(), name.constData()) == 0;
    return renameIfAbsent(decodeName(f.named), decodeName(name));
}

bool StagedFiles::placeOne(const File &f, QString *error)
{
    const QByteArray target = encodeName(f.target);
    auto cannot = [&](const QString &name, int err) {
        return fail(error, QStringLiteral("Cannot put %1 in place: %2").arg(name, errorText(err)));
    };
    switch (f.placing) {
    case Placing::Keep:
        if (linkAs(f, target, false)) {
            results_.append({f.target, f.target, Outcome::Placed});
            return true;
        }
        if (errno != EEXIST)
            return cannot(f.target, errno);
        results_.append({f.target, QString(), Outcome::Skipped});
        return true;
    case Placing::Number: {
        int &next = nextNumber_[f.target];
        for (int k = std::max(next, 1);; ++k) {
            const QString name = numbered(f.target, k);
            if (linkAs(f, encodeName(name), false)) {
                next = k + 1;
                results_.append({f.target, name, Outcome::Placed});
                return true;
            }
            if (errno != EEXIST)
                return cannot(name, errno);
        }
    }
    case Placing::Replace:
        break;
    }
    // A read-only file is never replaced, as no one may write to it.
    if (readOnlyFile(target)) {
        results_.append({f.target, QString(), Outcome::ReadOnly});
        return true;
    }
    if (!f.named.isEmpty()) {
        if (!linkAs(f, target, true))
            return cannot(f.target, errno);
    } else if (!linkAs(f, target, false)) {
        if (errno != EEXIST)
            return cannot(f.target, errno);
        // Replacing takes a rename: the complete file has a temporary name
        // for just that moment.
        QByteArray temp;
        for (int attempt = 0; attempt < 16; ++attempt) {
            temp = randomTemporaryName(f.target);
            if (linkAs(f, temp, false))
                break;
            if (errno != EEXIST)
                return cannot(f.target, errno);
            temp.clear();
        }
        if (temp.isEmpty())
            return cannot(f.target, EEXIST);
        if (::rename(temp.constData(), target.constData()) != 0) {
            const int err = errno;
            ::unlink(temp.constData());
            return cannot(f.target, err);
        }
    }
    results_.append({f.target, f.target, Outcome::Placed});
    return true;
}

bool StagedFiles::place(QString *error)
{
    // Writing of a few files starts first, so that the disk takes them
    // together; many are written by the one sync of their file system.
    std::vector<int> fds;
    fds.reserve(files_.size());
    for (const File &f : files_) {
        if (syncContent_ && files_.size() <= kFewFiles)
            ::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        fds.push_back(f.fd);
    }
    if (const int err = syncContent_ ? syncTogether(fds) : 0) {
        const QString what = files_.size() == 1 ? files_.front().target : folderOf(files_.front().target);
        fail(error, QStringLiteral("Cannot write %1: %2").arg(what, errorText(err)));
        drop();
        return false;
    }
    QSet<QString> folders;
    bool ok = true;
    std::size_t done = 0;
    for (; ok && done < files_.size(); ++done) {
        const File &f = files_[done];
        const qsizetype before = results_.size();
        ok = placeOne(f, error);
        if (ok && results_.size() > before && results_.last().outcome == Outcome::Placed)
            folders.insert(folderOf(results_.last().placedAs));
        ::close(f.fd);
        if (!f.named.isEmpty())
            ::unlink(f.named.constData()); // fails harmlessly once it was renamed
    }
    files_.erase(files_.begin(), files_.begin() + qsizetype(done));
    drop();
    // The new names, and the folders this run made, are on the disk too.
    for (const QString &made : std::as_const(createdFolders_))
        folders.insert(folderOf(made));
    createdFolders_.clear();
    if (!syncFolders_)
        return ok;
    std::vector<int> folderFds;
    for (const QString &dir : std::as_const(folders)) {
        const int fd = ::open(encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            folderFds.push_back(fd);
        else if (ok)
            ok = fail(error, QStringLiteral("Cannot write folder %1: %2").arg(dir, errorText(errno)));
    }
    if (const int err = syncTogether(folderFds); err && ok)
        ok = fail(error, QStringLiteral("Cannot write the folders of the new files: %1").arg(errorText(err)));
    for (const int fd : folderFds)
        ::close(fd);
    return ok;
}

} // namespace corvane::fs

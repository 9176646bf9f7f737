/*
 * Reads a directory tree into a flat list of folders with their files, and compares files by
 * content for the mirror run. scanTree starts a depth-first walk that records a folder before its
 * subfolders and ties them together by index. A folder that cannot be read, or too many files,
 * goes to the report callbacks and clears the tree's complete flag, so the caller can tell a
 * partial tree. The checksum functions share static read buffers and so must not run at the same
 * time; DirectoryHandle caches the descriptor their file names are opened against.
 */
#include "MirrorScan.h"

#include "core/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace corvane::plugins::foldermirror {

namespace {

bool isAscii(const std::string &s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

std::string lowered(const std::string &s)
{
    std::string out(s);
    for (char &c : out)
        c = lowerAscii(c);
    return out;
}

// Sorts the indexes of files in the listing order of their names; ASCII
// names compare by their lower-case forms, made once.
void sortListed(std::vector<size_t> &indexes, const std::vector<MirrorFile> &files)
{
    std::vector<std::string> folded(files.size());
    std::vector<bool> ascii(files.size());
    for (const size_t i : indexes) {
        ascii[i] = isAscii(files[i].name);
        if (ascii[i])
            folded[i] = lowered(files[i].name);
    }
    std::sort(indexes.begin(), indexes.end(), [&](size_t a, size_t b) {
        if (!ascii[a] || !ascii[b])
            return listedBefore(files[a].name, files[b].name);
        const int c = folded[a].compare(folded[b]);
        // Names that differ only in case fall back to byte order, so "A" comes before "a" whatever
        // order the directory gave them in.
        return c != 0 ? c < 0 : files[a].name < files[b].name;
    });
}

struct Walk {
    bool includeSubdirs;
    bool followLinks;
    MirrorTree *tree;
    const ScanReport &report;
    bool full = false;

    void error(const QString &dir, const QString &description)
    {
        tree->complete = false;
        if (report.onError)
            report.onError(dir, description);
    }
    void entry()
    {
        if (report.eachEntry)
            report.eachEntry();
    }

    // Lists one folder's files (its subfolders after it).
    void scan(const QString &dir, const QString &subDir, int parent)
    {
        // Kept as an index because the recursive calls append to folders and may move its
        // elements, which would leave a reference dangling.
        const int index = int(tree->folders.size());
        tree->folders.push_back(MirrorFolder{dir, subDir, {}, parent, {}});
        const int fd = ::open(fs::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *d = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!d) {
            // Saved first, since close may overwrite errno. After a successful fdopendir the
            // stream owns fd, and closedir closes it.
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            error(dir, fs::errorText(err));
            return;
        }
        std::vector<MirrorFile> files;
        std::vector<ino_t> inodes;
        std::vector<std::string> dirNames;
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        while (const dirent *e = ::readdir(d)) {
            entry();
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) {
                errno = 0;
                continue;
            }
            bool isDir = e->d_type == DT_DIR;
            // Some file systems report no type; the entry is then examined without following
            // links, so a link to a directory is not taken for a folder.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir = ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir) {
                dirNames.emplace_back(n);
            } else {
                files.emplace_back().name = n;
                inodes.push_back(e->d_ino);
            }
            errno = 0;
        }
        const int readError = errno;

        // The files' status in the order of their inodes, which is the
        // order in which the file system keeps them: where they are not
        // cached, the reads go forward through the inode table.
        std::vector<size_t> order(files.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return inodes[a] < inodes[b]; });
        std::vector<bool> keep(files.size(), false);
        for (const size_t i : order) {
            MirrorFile &f = files[i];
            struct stat st {};
            if (::fstatat(fd, f.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            // An unfollowed link is kept with its own size and time. For a followed one st is
            // refilled from the target, so the values stored below are the target's.
            if (S_ISLNK(st.st_mode)) {
                if (!followLinks)
                    f.link = true;
                else if (::fstatat(fd, f.name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue; // dangling, or a directory: not followed
            } else if (!S_ISREG(st.st_mode)) {
                continue;
            }
            f.fileSize = st.st_size;
            f.modified = st.st_mtim;
            keep[i] = true;
        }
        std::vector<size_t> listed;
        listed.reserve(files.size());
        for (size_t i = 0; i < files.size(); ++i)
            if (keep[i])
                listed.push_back(i);
        sortListed(listed, files);
        std::vector<MirrorFile> &out = tree->folders[size_t(index)].files;
        out.reserve(listed.size());
        for (const size_t i : listed) {
            entry();
            // The limit counts files over the whole tree. Setting full ends this folder's list and
            // makes the callers above stop before their next subfolder.
            if (tree->fileCount >= kMaxEntries) {
                full = true;
                error(dir, QStringLiteral("More than %1 files").arg(kMaxEntries));
                break;
            }
            out.push_back(std::move(files[i]));
            ++tree->fileCount;
        }
        ::closedir(d);
        // Files listed before the failure stay in the tree, but the subfolders are not entered.
        if (readError != 0) {
            error(dir, fs::errorText(readError));
            return;
        }
        if (!includeSubdirs)
            return;
        std::sort(dirNames.begin(), dirNames.end(), listedBefore);
        const QString prefix = dir + QLatin1Char('/');
        for (const std::string &n : dirNames) {
            if (full)
                return;
            const QString name = decodedName(n);
            // The child's index is the current size, because scan appends its folder first, even
            // when it cannot be opened.
            tree->folders[size_t(index)].subfolders.push_back(int(tree->folders.size()));
            scan(prefix + name, subDir == QLatin1String(".") ? name : subDir + QLatin1Char('/') + name, index);
        }
    }
};

} // namespace

bool listedBefore(const std::string &a, const std::string &b)
{
    if (isAscii(a) && isAscii(b)) {
        // Letter case folds to lower case for ASCII, and the characters
        // compare as their bytes: the text comparison, without making texts.
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const char x = lowerAscii(a[i]), y = lowerAscii(b[i]);
            if (x != y)
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    }
    const QString x = decodedName(a), y = decodedName(b);
    const int c = x.compare(y, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : x < y;
}

void scanTree(const QString &root, bool includeSubdirs, bool followLinks, MirrorTree *tree, const ScanReport &report)
{
    Walk walk{includeSubdirs, followLinks, tree, report};
    walk.scan(root, QStringLiteral("."), -1);
}

namespace {

// Large reads: one system call per megabyte, not per 64 KiB, and for a
// smaller file just one (a regular file reads short only at its end).
constexpr size_t kBlock = size_t(1) << 20;

// Two read buffers, on page boundaries (copies into them run fastest).
unsigned char *readBuffer(int which)
{
    // One static pair serves all calls: data in a buffer lasts only until the next read into it.
    alignas(4096) static unsigned char buffers[2][kBlock];
    return buffers[which];
}

// Opened for reading. Reading for a comparison is no access worth an inode
// write; only the owner may ask for that.
int openToRead(int dirFd, const QByteArray &name, QString *error)
{
    int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::openat(dirFd, name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        *error = fs::errorText(errno);
    return fd;
}

// One block, or less at the end; -1 on an error (*error set).
ssize_t readBlock(int fd, unsigned char *buf, QString *error)
{
    for (;;) {
        const ssize_t got = ::read(fd, buf, kBlock);
        if (got >= 0 || errno != EINTR) {
            if (got < 0)
                *error = fs::errorText(errno);
            return got;
        }
    }
}

} // namespace

std::optional<QString> fileChecksum(int dirFd, const QByteArray &name, QString *error)
{
    const int fd = openToRead(dirFd, name, error);
    if (fd < 0)
        return std::nullopt;
    unsigned char *buffer = readBuffer(0);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (;;) {
        const ssize_t got = readBlock(fd, buffer, error);
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        crc = ::crc32_z(crc, buffer, size_t(got));
        // A file of exactly 1 MiB fills the block, so a second read returning 0 ends the loop; a
        // length of 0 leaves the sum unchanged.
        if (size_t(got) < kBlock)
            break;
    }
    ::close(fd);
    // Eight digits with leading zeros: a sum of 0x1a2b gives "00001A2B".
    return QStringLiteral("%1").arg(qulonglong(crc), 8, 16, QLatin1Char('0')).toUpper();
}

// Reads both files in step and returns true at the first short block if all bytes matched, without
// computing a checksum. No value means a file could not be opened or read, with the reason in that
// file's error string.
std::optional<bool> sameChecksum(int dirA, const QByteArray &a, QString *errorA, int dirB, const QByteArray &b,
                                 QString *errorB)
{
    const int fa = openToRead(dirA, a, errorA);
    const int fb = openToRead(dirB, b, errorB);
    std::optional<bool> same;
    if (fa >= 0 && fb >= 0) {
        unsigned char *bufA = readBuffer(0), *bufB = readBuffer(1);
        for (;;) {
            const ssize_t ga = readBlock(fa, bufA, errorA);
            const ssize_t gb = ga < 0 ? 0 : readBlock(fb, bufB, errorB);
            if (ga < 0 || gb < 0)
                break;
            // The checksums start again from fresh descriptors, as fa and fb are already past
            // their first blocks. Buffer 0 may be overwritten by them, since the loop ends here.
            if (ga != gb || std::memcmp(bufA, bufB, size_t(ga)) != 0) {
                // Different contents may still share a checksum.
                const auto ca = fileChecksum(dirA, a, errorA);
                const auto cb = ca ? fileChecksum(dirB, b, errorB) : std::nullopt;
                if (ca && cb)
                    same = *ca == *cb;
                break;
            }
            if (size_t(ga) < kBlock) {
                same = true;
                break;
            }
        }
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

DirectoryHandle::~DirectoryHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Keeps one directory open and reuses it while the path stays the same. The object owns the
// descriptor: callers must not close it, and it is valid only until a call with another path. On
// failure AT_FDCWD is returned, so names must then be full paths, and the next call tries again.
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

// Compares whole seconds only: a slave at 10.9 s is not newer than a master at 10.1 s, so keeping
// newer files does not hold back that copy.
bool slaveIsNewer(const MirrorFile &slave, const MirrorFile &master)
{
    return slave.modified.tv_sec > master.modified.tv_sec;
}

QString decodedName(const std::string &name)
{
    return fs::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
}

} // namespace corvane::plugins::foldermirror

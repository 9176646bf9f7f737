#include "daemon/Scanner.h"

#include "core/Clock.h"
#include "core/FileSystem.h"
#include "daemon/FileOps.h"
#include "daemon/FolderWatch.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/State.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace corvd {

using namespace corvane;

namespace {
constexpr LogKind kSystem = LogKind::System;

// Every so many directory entries the scan lets waiting events run.
constexpr int kEntriesPerPump = 64;

QStringList splitFilter(const QString &filter)
{
    // Pieces are kept as written: not trimmed, empty ones included (they
    // never match).
    if (filter.contains(QLatin1Char(';')))
        return filter.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    return QStringList{filter};
}

bool matchesAny(const QString &name, const QStringList &fragments)
{
    for (const QString &f : fragments)
        if (!f.isEmpty() && name.contains(f, Qt::CaseInsensitive))
            return true;
    return false;
}

// The sort key of a listed name: its lower-case bytes for an ASCII name,
// else the name case-folded. Names are listed by that key first, then by
// their bytes as they stand, so that names differing only in case keep a
// fixed order.
class NameKey {
public:
    explicit NameKey(std::string_view name) : name_(name)
    {
        if (name.size() > sizeof lower_) {
            ascii_ = false; // longer than any name a folder holds
            return;
        }
        for (size_t i = 0; i < name.size(); ++i) {
            const uchar c = uchar(name[i]);
            if (c >= 0x80)
                ascii_ = false;
            else if (c >= 'A' && c <= 'Z')
                upper_ = true;
            lower_[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
    }
    bool ascii() const { return ascii_; }
    // The name in lower case (an ASCII name only).
    std::string_view lower() const { return {lower_, name_.size()}; }
    // The key where it differs from the name itself, else empty.
    std::string key() const
    {
        if (ascii_)
            return upper_ ? std::string(lower_, name_.size()) : std::string();
        return QString::fromUtf8(name_.data(), qsizetype(name_.size())).toCaseFolded().toUtf8().toStdString();
    }

private:
    std::string_view name_;
    bool ascii_ = true;
    bool upper_ = false;
    char lower_[NAME_MAX + 1];
};

// A listed name with its sort key.
struct Listed {
    std::string name;
    std::string key; // empty: the name is its own key
    std::string_view sortKey() const { return key.empty() ? std::string_view(name) : std::string_view(key); }
};

template <class T>
bool listedBefore(const T &a, const T &b)
{
    const int c = a.sortKey().compare(b.sortKey());
    return c != 0 ? c < 0 : a.name < b.name;
}

// The entries of `from` in listing order, in a list of their own size; they
// are sorted through their indexes (in `order`, scratch room), so that each
// entry is moved once.
template <class T>
std::vector<T> sortedCopy(std::vector<T> &from, std::vector<uint32_t> &order)
{
    order.resize(from.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    std::sort(order.begin(), order.end(), [&from](uint32_t a, uint32_t b) { return listedBefore(from[a], from[b]); });
    std::vector<T> out;
    out.reserve(from.size());
    for (const uint32_t i : order)
        out.push_back(std::move(from[i]));
    from.clear();
    return out;
}

// Where `name` stands or belongs in a listing sorted by listedBefore.
template <class T>
typename std::vector<T>::iterator placeOf(std::vector<T> &v, const T &probe, bool *present)
{
    const auto it = std::lower_bound(v.begin(), v.end(), probe, listedBefore<T>);
    *present = it != v.end() && it->name == probe.name;
    return it;
}

// What a scan does with a file of a folder: take it (accepted), or delete,
// move or log it (rejected). Files that get nothing done are not kept.
struct FileEntry : Listed {
    bool link = false; // a symbolic link: a file only while it leads to one
    bool accepted = false;
};

} // namespace

// Everything that decides which files a scan keeps: a scan under other
// values starts afresh.
struct ScanKey {
    QString top, directory;
    int includeSubdir = 0;
    QString inputFilter, rejectFilter;
    QStringList inputList, rejectList;
    bool skipRejected = false, removeRejected = false, moveRejected = false;
    int autoLog = 0;
    bool operator==(const ScanKey &) const = default;
};

namespace {

// The input and reject filters of a Dirwatcher, ready for many names.
// Where every fragment is ASCII, an ASCII name is matched on its lower-case
// bytes, which gives the same answer as the case-insensitive text
// comparison; any other name takes the text comparison.
class Filters {
public:
    enum Verdict { Ignored, Accepted, Rejected };

    explicit Filters(const ScanKey &k)
        : inputAll_(k.inputFilter == QLatin1String("*") || k.inputFilter == QLatin1String("*.*")),
          rejectAll_(k.rejectFilter == QLatin1String("*") || k.rejectFilter == QLatin1String("*.*")),
          // a rejected file that nothing is done with needs no place in a listing
          rejectEffect_(k.removeRejected || k.moveRejected || (k.skipRejected && k.autoLog == 1)),
          input_(k.inputList), reject_(k.rejectList), inputLower_(lowered(input_)), rejectLower_(lowered(reject_))
    {
    }

    Verdict judge(std::string_view name, const NameKey &key) const
    {
        const bool bytes = key.ascii() && asciiFragments_;
        QString text;
        if (!bytes)
            text = corvane::fs::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
        const bool inputMatch = inputAll_ || (bytes ? anyIn(key.lower(), inputLower_) : matchesAny(text, input_));
        bool rejectMatch;
        if (rejectAll_)
            rejectMatch = inputAll_ ? true : !inputMatch;
        else
            rejectMatch = bytes ? anyIn(key.lower(), rejectLower_) : matchesAny(text, reject_);
        if (inputMatch && !rejectMatch)
            return Accepted;
        return rejectMatch && rejectEffect_ ? Rejected : Ignored;
    }

private:
    std::vector<std::string> lowered(const QStringList &list)
    {
        std::vector<std::string> out;
        for (const QString &f : list) {
            for (QChar c : f)
                if (c.unicode() >= 0x80)
                    asciiFragments_ = false;
            out.push_back(f.toLatin1().toLower().toStdString());
        }
        return out;
    }
    static bool anyIn(std::string_view name, const std::vector<std::string> &fragments)
    {
        for (const std::string &f : fragments)
            if (!f.empty() && name.find(f) != std::string_view::npos)
                return true;
        return false;
    }

    bool asciiFragments_ = true;
    bool inputAll_, rejectAll_, rejectEffect_;
    QStringList input_, reject_;
    std::vector<std::string> inputLower_, rejectLower_;
};

bool hiddenByName(const QByteArray &nativePath)
{
    const qsizetype slash = nativePath.lastIndexOf('/');
    return nativePath.size() > slash + 1 && nativePath.at(slash + 1) == '.';
}

bool hiddenOrSystemLetters(const char *buf, ssize_t n)
{
    for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == 'H' || buf[i] == 'h' || buf[i] == 'S' || buf[i] == 's')
            return true;
    return false;
}

// Hidden or system: the name begins with "." or a letter H or S is stored.
bool hiddenOrSystem(const QByteArray &nativePath, int fd = -1)
{
    if (hiddenByName(nativePath))
        return true;
    char buf[16];
    const ssize_t n = fd >= 0 ? ::fgetxattr(fd, corvane::fs::kAttributeXattr, buf, sizeof buf)
                              : ::getxattr(nativePath.constData(), corvane::fs::kAttributeXattr, buf, sizeof buf);
    return hiddenOrSystemLetters(buf, n);
}

struct SubFolder;
} // namespace

// One folder of a scanned tree as the last scan left it: the files the
// scan does something with and the subfolders, both in listing order.
struct ScanNode {
    // Defined once SubFolder is complete (its list is destroyed should the
    // constructor throw).
    ScanNode(FolderWatch *watch, const ScanNode *parentNode, const QString &folderPath, const QString &top);
    FolderWatch::Folder folder;
    const ScanNode *parent;
    QString path;
    QByteArray native;
    QString subDir;
    dev_t dev = 0;
    ino_t ino = 0;
    bool reported = false; // its file system reports every change
    std::vector<FileEntry> files;
    std::vector<SubFolder> subfolders;

    QString prefix() const { return path == QLatin1String("/") ? path : path + QLatin1Char('/'); }
    QByteArray nativeChild(const std::string &name) const
    {
        QByteArray p = native;
        if (!p.endsWith('/'))
            p += '/';
        return p.append(name.data(), qsizetype(name.size()));
    }
};

namespace {
struct SubFolder : Listed {
    std::unique_ptr<ScanNode> node; // made when the scan first goes there
};
} // namespace

ScanNode::ScanNode(FolderWatch *watch, const ScanNode *parentNode, const QString &folderPath, const QString &top)
    : folder(watch), parent(parentNode), path(folderPath), native(corvane::fs::encodeName(folderPath))
{
    if (path == top) {
        subDir = QStringLiteral(".");
    } else {
        const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
        subDir = path.startsWith(prefix) ? path.mid(prefix.size()) : path;
    }
}

namespace {

void markSubtreeChanged(ScanNode &node)
{
    for (SubFolder &s : node.subfolders) {
        if (s.node) {
            s.node->folder.changed = true;
            markSubtreeChanged(*s.node);
        }
    }
}
} // namespace

// The listings of one Dirwatcher's tree, kept from scan to scan while the
// kernel reports what changes.
struct ScanTree {
    ScanTree(const ScanKey &k, FolderWatch *w) : key(k), filters(k), watch(w) { newRoot(); }
    void newRoot() { root = std::make_unique<ScanNode>(watch, nullptr, key.directory, key.top); }
    ScanKey key;
    Filters filters;
    FolderWatch *watch; // null: a tree for one scan only
    std::unique_ptr<ScanNode> root;
    bool walking = false;
    // scratch room for reading a folder
    std::vector<FileEntry> listedFiles;
    std::vector<SubFolder> listedDirs;
    std::vector<uint32_t> order;
};

Scanner::Scanner(DaemonState &st, corvane::Clock &clock, Logger &log, Placeholders &placeholders, FileOps &fileOps)
    : st_(st), clock_(clock), log_(log), placeholders_(placeholders), fileOps_(fileOps),
      watch_(std::make_unique<FolderWatch>()), timeText_(std::make_shared<FileTimeText>())
{
}

Scanner::~Scanner()
{
    trees_.clear(); // before the watch they are followed by
}

void Scanner::setFollowingChanges(bool on)
{
    followChanges_ = on;
    if (!on)
        for (std::unique_ptr<ScanTree> &t : trees_)
            if (t && !t->walking)
                t.reset();
}

Dirwatcher *Scanner::record(int dw)
{
    DaemonState &st = st_;
    if (dw < 0 || dw >= st.dirwatcherCount())
        return nullptr;
    return &st.dirwatchers[size_t(dw)];
}

void Scanner::splitInputFilter(int dwIndex)
{
    if (Dirwatcher *dw = record(dwIndex))
        inputFilterList_ = splitFilter(dw->InputFilter);
}

void Scanner::splitRejectFilter(int dwIndex)
{
    if (Dirwatcher *dw = record(dwIndex))
        rejectFilterList_ = splitFilter(dw->RejectFilter);
}

bool Scanner::pumpSometimes()
{
    if (++entriesSincePump_ < kEntriesPerPump)
        return false;
    entriesSincePump_ = 0;
    clock_.pumpPending();
    reportsDue_ = true; // what ran meanwhile may have changed files
    return true;
}

void Scanner::takeReportsIfDue()
{
    if (reportsDue_ && watch_) {
        reportsDue_ = false;
        watch_->takeReports();
    }
}

void Scanner::collectScannerFiles(int dwIndex)
{
    Dirwatcher *dw = record(dwIndex);
    if (!dw)
        return;
    dw->Files.assign(2);
    dw->Files.setTimeText(timeText_);
    dw->FileCount = 0;
    inUse_.newScan();
    const QString scanDir = dw->ScanDirectory;
    try {
        if (scanDir.isEmpty())
            return;
        struct stat sb;
        if (::stat(corvane::fs::encodeName(scanDir).constData(), &sb) != 0) {
            // no such file or directory: nothing to do, and nothing to follow
            const auto i = size_t(dwIndex);
            if (i < trees_.size() && trees_[i] && !trees_[i]->walking)
                trees_[i].reset();
            return;
        }
        scanDirectoryTree(dwIndex, scanDir, dw->IncludeSubdir);
        // Each file found is probed before its script runs.
        if (Dirwatcher *after = record(dwIndex))
            inUse_.expectProbes(after->FileCount);
    } catch (const std::exception &) {
        log_.writeLog(kSystem, QStringLiteral("ERROR: Could not read contents of [%1]").arg(scanDir), 2);
        st_.commandFailed = true;
    }
}

ScanTree &Scanner::treeFor(int dwIndex, const ScanKey &key, std::unique_ptr<ScanTree> *scratch)
{
    // Listings of Dirwatchers that are gone go with their watches.
    while (trees_.size() > size_t(st_.dirwatcherCount()) && !(trees_.back() && trees_.back()->walking))
        trees_.pop_back();
    if (followChanges_ && watch_ && watch_->available() && dwIndex >= 0) {
        if (trees_.size() <= size_t(dwIndex))
            trees_.resize(size_t(dwIndex) + 1);
        std::unique_ptr<ScanTree> &kept = trees_[size_t(dwIndex)];
        // (a scan of this tree under way further up: this one reads afresh)
        if (!kept || !kept->walking) {
            if (!kept || !(kept->key == key))
                kept = std::make_unique<ScanTree>(key, watch_.get());
            return *kept;
        }
    }
    *scratch = std::make_unique<ScanTree>(key, nullptr);
    return **scratch;
}

void Scanner::scanDirectoryTree(int dwIndex, const QString &directoryIn, int includeSubdir)
{
    QString directory = directoryIn;
    if (directory.size() > 1 && directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    Dirwatcher *dw = record(dwIndex);
    if (!dw)
        return;
    const unsigned generation = st_.dirwatcherGeneration;
    // The top call strips the Dirwatcher's own directory for good, which
    // the sub-directory texts rely on.
    if (dw->ScanDirectory == directoryIn && directory != directoryIn)
        dw->ScanDirectory = directory;

    const DaemonState &st = st_;
    const ScanKey key{dw->ScanDirectory,
                      directory,
                      includeSubdir,
                      dw->InputFilter,
                      dw->RejectFilter,
                      inputFilterList_,
                      rejectFilterList_,
                      dw->SkipRejected,
                      dw->RemoveRejected,
                      dw->MoveRejected,
                      st.settings.AutoLogInternalCommands};
    std::unique_ptr<ScanTree> scratch;
    ScanTree &tree = treeFor(dwIndex, key, &scratch);
    if (tree.watch) {
        reportsDue_ = true;
        // A folder that now stands where the scanned one stood (the path
        // renamed, a link turned elsewhere) has nothing to do with the
        // listings kept: the tree starts afresh.
        struct stat sb;
        const ScanNode &root = *tree.root;
        if (root.dev != 0
            && (::stat(root.native.constData(), &sb) != 0 || sb.st_dev != root.dev || sb.st_ino != root.ino))
            tree.newRoot();
    }
    tree.walking = true;
    try {
        visit(tree, *tree.root, dwIndex, generation, includeSubdir);
    } catch (...) {
        tree.walking = false;
        throw;
    }
    tree.walking = false;
}

// Reads a folder whole: opens it, has its changes followed from then on,
// and keeps the files the scan does something with and the subfolders.
// Returns the open folder (for the files' status), or null when it cannot
// be read.
DIR *Scanner::readFolder(ScanTree &tree, ScanNode &node)
{
    ++foldersRead_;
    node.folder.changed = true; // until it has been read
    const int fd = ::open(node.native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    bool following = false;
    struct stat sb;
    if (tree.watch && ::fstat(fd, &sb) == 0) {
        // A file system is looked at where the tree enters it.
        const bool entered = !node.parent || sb.st_dev != node.parent->dev;
        node.reported = entered ? FolderWatch::reportsEveryChange(fd) : node.parent->reported;
        node.dev = sb.st_dev;
        node.ino = sb.st_ino;
        following = node.reported && tree.watch->watch(node.folder, fd);
        if (!node.reported)
            tree.watch->unwatch(node.folder);
    }
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return nullptr;
    }
    // Entries are gathered in the tree's scratch lists, whose room serves
    // folder after folder, and each folder keeps only what it holds.
    std::vector<FileEntry> &files = tree.listedFiles;
    std::vector<SubFolder> &dirs = tree.listedDirs;
    files.clear();
    dirs.clear();
    for (;;) {
        errno = 0;
        const dirent *ent = ::readdir(d);
        if (!ent) {
            if (errno != 0) {
                ::closedir(d);
                return nullptr;
            }
            break;
        }
        const char *n = ent->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        unsigned char type = ent->d_type;
        if (type == DT_UNKNOWN) {
            struct stat esb;
            if (::fstatat(fd, n, &esb, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(esb.st_mode) ? DT_DIR : S_ISREG(esb.st_mode) ? DT_REG : S_ISLNK(esb.st_mode) ? DT_LNK : 0;
        }
        // FIFOs, sockets and devices are no files to process.
        if (type != DT_DIR && type != DT_REG && type != DT_LNK)
            continue;
        const std::string_view name(n);
        const NameKey key(name);
        if (type == DT_DIR) {
            dirs.push_back(SubFolder{{std::string(name), key.key()}, nullptr});
            continue;
        }
        // The filters apply here: what nothing is done with is not kept.
        const Filters::Verdict v = tree.filters.judge(name, key);
        if (v != Filters::Ignored) {
            FileEntry e{{std::string(name), key.key()}};
            e.link = type == DT_LNK; // a link to a directory is neither followed nor a file
            e.accepted = v == Filters::Accepted;
            files.push_back(std::move(e));
        }
    }
    node.files = sortedCopy(files, tree.order);
    std::vector<SubFolder> sortedDirs = sortedCopy(dirs, tree.order);
    // Subfolders still there keep what is known about them.
    auto old = node.subfolders.begin();
    for (SubFolder &s : sortedDirs) {
        while (old != node.subfolders.end() && listedBefore(*old, s))
            ++old;
        if (old != node.subfolders.end() && old->name == s.name)
            s.node = std::move((old++)->node);
    }
    node.subfolders = std::move(sortedDirs);
    node.folder.names.clear();
    node.folder.changed = !following;
    return d;
}

// Brings a kept listing up to date for the entries named in change reports.
void Scanner::recheckNames(ScanTree &tree, ScanNode &node)
{
    const std::set<std::string> names = std::move(node.folder.names);
    node.folder.names.clear();
    for (const std::string &name : names) {
        struct stat sb;
        const bool there = ::lstat(node.nativeChild(name).constData(), &sb) == 0;
        const bool isDir = there && S_ISDIR(sb.st_mode);
        const bool isFile = there && (S_ISREG(sb.st_mode) || S_ISLNK(sb.st_mode));
        const NameKey key(name);

        FileEntry probe{{name, key.key()}};
        bool present = false;
        auto f = placeOf(node.files, probe, &present);
        const Filters::Verdict v = isFile ? tree.filters.judge(name, key) : Filters::Ignored;
        if (v != Filters::Ignored) {
            if (!present)
                f = node.files.insert(f, std::move(probe));
            f->link = S_ISLNK(sb.st_mode);
            f->accepted = v == Filters::Accepted;
        } else if (present) {
            node.files.erase(f);
        }

        SubFolder sprobe{{name, key.key()}, nullptr};
        auto s = placeOf(node.subfolders, sprobe, &present);
        if (isDir) {
            if (!present)
                node.subfolders.insert(s, std::move(sprobe));
            else if (s->node)
                s->node->folder.changed = true; // made, moved or replaced: read it again
        } else if (present) {
            node.subfolders.erase(s);
        }
    }
}

bool Scanner::visit(ScanTree &tree, ScanNode &node, int dwIndex, unsigned generation, int includeSubdir)
{
    if (tree.watch)
        takeReportsIfDue();
    DIR *d = nullptr;
    if (!node.folder.changed && node.folder.watched() && !node.folder.names.empty())
        recheckNames(tree, node);
    // The files are looked at relative to their folder.
    int dirFd = -1;
    if (!node.folder.changed && node.folder.watched()) {
        if (!node.files.empty()) {
            dirFd = ::open(node.native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirFd < 0)
                node.folder.changed = true; // gone unreported: reading it tells
        }
    }
    if (node.folder.changed || !node.folder.watched()) {
        d = readFolder(tree, node);
        if (!d) {
            log_.writeLog(kSystem, QStringLiteral("ERROR-READ_DIR: Error reading contents of directory [%1]").arg(node.path),
                        2);
            st_.commandFailed = true;
            return true;
        }
        dirFd = ::dirfd(d);
    }
    if (node.folder.subtreeChanged) {
        node.folder.subtreeChanged = false;
        markSubtreeChanged(node);
    }

    const QString dirPrefix = node.files.empty() ? QString() : node.prefix();
    bool folderNamed = false; // in the file list
    bool stopped = false;
    for (size_t i = 0; i < node.files.size(); ++i) {
        Dirwatcher *dw = record(dwIndex);
        if (!dw || st_.dirwatcherGeneration != generation) {
            stopped = true; // the records were replaced meanwhile
            break;
        }
        const FileEntry &f = node.files[i];
        struct stat sb;
        // A link counts as a file while it leads to one.
        if (f.link && (::fstatat(dirFd, f.name.c_str(), &sb, 0) != 0 || !S_ISREG(sb.st_mode))) {
            pumpSometimes();
            continue;
        }
        if (f.accepted) {
            if (f.link || ::fstatat(dirFd, f.name.c_str(), &sb, 0) == 0) {
                if (!folderNamed) {
                    dw->Files.addFolder(node.path, dirPrefix, node.subDir);
                    folderNamed = true;
                }
                dw->Files.addFile(f.name, qint64(sb.st_size), qint64(sb.st_mtim.tv_sec));
                ++dw->FileCount;
            }
            // a file that vanished since the listing is simply not there
        } else {
            const QString name = corvane::fs::decodeName(QByteArray::fromRawData(f.name.data(), qsizetype(f.name.size())));
            handleRejected(dwIndex, dirPrefix + name, name);
            reportsDue_ = true;
        }
        pumpSometimes();
    }
    if (d)
        ::closedir(d);
    else if (dirFd >= 0)
        ::close(dirFd);
    if (stopped)
        return false;

    if (includeSubdir != 1)
        return true;
    for (size_t i = 0; i < node.subfolders.size(); ++i) {
        if (!record(dwIndex) || st_.dirwatcherGeneration != generation)
            return false;
        SubFolder &s = node.subfolders[i];
        if (!s.node)
            s.node = std::make_unique<ScanNode>(
                tree.watch, &node,
                node.prefix() + corvane::fs::decodeName(QByteArray::fromRawData(s.name.data(), qsizetype(s.name.size()))),
                tree.key.top);
        if (!visit(tree, *s.node, dwIndex, generation, includeSubdir))
            return false;
    }
    return true;
}

void Scanner::handleRejected(int dwIndex, const QString &path, const QString &name)
{
    Dirwatcher *dw = record(dwIndex);
    if (!dw)
        return;
    if (dw->RemoveRejected) {
        if (getFileState(dwIndex, path) == FileState::Free)
            deleteRejectedFile(dwIndex, path);
    } else if (dw->MoveRejected) {
        if (getFileState(dwIndex, path) != FileState::Free)
            return;
        bool ok = true;
        const QString target = placeholders_.substituteVariables(dwIndex, dw->MoveRejectedDirectory, &ok);
        if (!ok) {
            // the substitution has logged its error; the file stays
            st_.commandFailed = true;
            return;
        }
        rejectTargetDirectory_ = target;
        if (target.isEmpty()) {
            // no target folder: the file stays where it is
            log_.writeLog(LogKind::dirwatcher(dwIndex), QStringLiteral("ERROR-MOVE_REJECTED: Could not move file [%1] to [%2]")
                                .arg(path, QLatin1Char('/') + name), 2);
            st_.commandFailed = true;
            return;
        }
        fileOps_.makeDirectoryPath(LogKind::dirwatcher(dwIndex), target, true);
        const QString dir = target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/');
        moveRejectedFile(dwIndex, path, dir + name);
    } else if (dw->SkipRejected) {
        if (st_.settings.AutoLogInternalCommands == 1)
            log_.writeLog(LogKind::dirwatcher(dwIndex), QStringLiteral("Rejected: [%1]").arg(path), 0);
    }
}

Scanner::FileLook::FileLook(FileLook &&o) noexcept
    : path_(std::move(o.path_)), fd_(o.fd_), byTable_(o.byTable_), found_(o.found_),
      hiddenOrSystem_(o.hiddenOrSystem_), sb_(o.sb_)
{
    o.fd_ = -1;
}

Scanner::FileLook::~FileLook()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Scanner::FileLook Scanner::lookAt(const QString &path)
{
    FileLook look;
    look.path_ = path;
    const QByteArray native = corvane::fs::encodeName(path);
    if (path.isEmpty() || hiddenByName(native)) {
        look.hiddenOrSystem_ = !path.isEmpty();
        return look;
    }
    // Where the process table answers for this scan the file is not opened:
    // one stat and one attribute read by path tell the rest. Otherwise one
    // open serves every question; where the file cannot be opened (another
    // holder's lease, no permission, a directory) the path answers instead.
    look.byTable_ = inUse_.answersFromTable(clock_.now());
    if (!look.byTable_)
        look.fd_ = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    look.found_ = look.fd_ >= 0 ? ::fstat(look.fd_, &look.sb_) == 0 : ::stat(native.constData(), &look.sb_) == 0;
    if (look.found_)
        look.hiddenOrSystem_ = hiddenOrSystem(native, look.fd_);
    return look;
}

FileState Scanner::getFileState(int dwIndex, const QString &path)
{
    FileLook look = lookAt(path);
    return getFileState(dwIndex, look);
}

FileState Scanner::getFileState(int dwIndex, FileLook &look)
{
    const LogKind to = LogKind::dirwatcher(dwIndex);
    const QString &path = look.path_;
    // The plain existence test: hidden and system files are not seen.
    if (!look.found_ || !S_ISREG(look.sb_.st_mode) || look.hiddenOrSystem_)
        return FileState::NotFound;
    const struct stat &sb = look.sb_;

    if ((sb.st_mode & S_IWUSR) == 0) {
        if (st_.settings.ProcessReadOnlyFiles == 1)
            return FileState::Free;
        log_.writeLog(to, QStringLiteral("WARNING: File [%1] is ReadOnly and <Process ReadOnly> setting is disabled!")
                            .arg(path), 1);
        return FileState::Locked;
    }

    // A file still too young is not stable whoever has it open: the in-use
    // probe is spared then.
    const QDateTime now = clock_.now();
    const Dirwatcher *dw = record(dwIndex);
    const double stable = dw ? std::nearbyint(dw->StableTimer) : 0.0; // halves to even
    const qint64 age = now.toSecsSinceEpoch() - qint64(sb.st_mtim.tv_sec);
    if (double(age) < stable
        || (look.byTable_   ? inUse_.probe(sb, now)
            : look.fd_ >= 0 ? inUse_.probe(look.fd_, sb, now)
                            : inUse_.probe(corvane::fs::encodeName(path), now))
               != FileInUse::Result::Free) {
        log_.writeLog(to, QStringLiteral("File [%1] is not stable").arg(path), 0);
        return FileState::Locked;
    }
    // The probe's descriptor goes at once: a lease it took ends with it.
    if (look.fd_ >= 0) {
        ::close(look.fd_);
        look.fd_ = -1;
    }
    return FileState::Free;
}

void Scanner::deleteRejectedFile(int dwIndex, const QString &path)
{
    if (getFileState(dwIndex, path) != FileState::Free)
        return;
    const LogKind to = LogKind::dirwatcher(dwIndex);
    const bool autoLog = st_.settings.AutoLogInternalCommands == 1;
    if (autoLog)
        log_.writeLog(to, QStringLiteral("Deleting rejected-file [%1]").arg(path), 0);
    if (!corvane::fs::removeFile(path)) {
        log_.writeLog(to, QStringLiteral("ERROR-DELETE_REJECTED: Could not delete file [%1]").arg(path), 2);
        st_.commandFailed = true;
        return;
    }
    if (autoLog)
        log_.writeLog(to, QStringLiteral("Done."), 0);
}

void Scanner::moveRejectedFile(int dwIndex, const QString &path, const QString &target)
{
    if (getFileState(dwIndex, path) != FileState::Free)
        return;
    const LogKind to = LogKind::dirwatcher(dwIndex);
    const bool autoLog = st_.settings.AutoLogInternalCommands == 1;
    if (autoLog)
        log_.writeLog(to, QStringLiteral("Moving rejected-file [%1] to [%2]").arg(path, target), 0);
    // Replaces an existing target in one step: the old target is never
    // gone before the new one is in place.
    if (!corvane::fs::moveFile(path, target, true)) {
        log_.writeLog(to, QStringLiteral("ERROR-MOVE_REJECTED: Could not move file [%1] to [%2]").arg(path, target), 2);
        st_.commandFailed = true;
        return;
    }
    if (autoLog)
        log_.writeLog(to, QStringLiteral("Done."), 0);
}

bool Scanner::mayEverProcess(const ScannedFile &file)
{
    const QByteArray native = corvane::fs::encodeName(file.ScanPathFileName);
    struct stat sb;
    if (::stat(native.constData(), &sb) != 0 || hiddenOrSystem(native))
        return false;
    return (sb.st_mode & S_IWUSR) != 0 || st_.settings.ProcessReadOnlyFiles == 1;
}

void Scanner::keepFirstProcessableFile(int dwIndex)
{
    Dirwatcher *dw = record(dwIndex);
    if (!dw || dw->FileCount <= 0)
        return;
    for (int i = 0; i < dw->FileCount && size_t(i) < dw->Files.size(); ++i) {
        if (mayEverProcess(dw->Files[size_t(i)])) {
            if (i > 0)
                dw->Files[0] = dw->Files[size_t(i)];
            break;
        }
    }
    dw->FileCount = 1;
}

} // namespace corvd

#include "daemon/Scanner.h"

#include "core/FileSystem.h"
#include "daemon/Engine.h"
#include "daemon/FileOps.h"
#include "daemon/Placeholders.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace corvd {

namespace {
const QString kM = QStringLiteral("M");
const QString kS = QStringLiteral("S");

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

// The names of one directory listing, kept in one buffer: each with its
// sort key, the name case-folded (the name itself where folding changes
// nothing). Sorted by that key first, then by the bytes as they stand, so
// that names differing only in case keep a fixed order.
class Listing {
public:
    struct Entry {
        uint32_t off, len;   // the name
        uint32_t foff, flen; // its sort key
        bool ascii;
    };

    void add(const char *name)
    {
        const size_t len = std::strlen(name);
        Entry e{uint32_t(buf_.size()), uint32_t(len), 0, 0, true};
        bool upper = false;
        for (size_t i = 0; i < len; ++i) {
            const uchar c = uchar(name[i]);
            if (c >= 0x80)
                e.ascii = false;
            else if (c >= 'A' && c <= 'Z')
                upper = true;
        }
        buf_.append(name, len);
        if (e.ascii && !upper) {
            e.foff = e.off;
            e.flen = e.len;
        } else {
            const QByteArray folded = e.ascii ? QByteArray(name, qsizetype(len)).toLower()
                                              : QString::fromUtf8(name, qsizetype(len)).toCaseFolded().toUtf8();
            e.foff = uint32_t(buf_.size());
            e.flen = uint32_t(folded.size());
            buf_.append(folded.constData(), size_t(folded.size()));
        }
        entries_.push_back(e);
    }

    void sort()
    {
        std::sort(entries_.begin(), entries_.end(), [this](const Entry &a, const Entry &b) {
            const int c = key(a).compare(key(b));
            return c != 0 ? c < 0 : name(a) < name(b);
        });
    }

    std::string_view name(const Entry &e) const { return {buf_.data() + e.off, e.len}; }
    std::string_view key(const Entry &e) const { return {buf_.data() + e.foff, e.flen}; }
    const std::vector<Entry> &entries() const { return entries_; }

private:
    std::string buf_;
    std::vector<Entry> entries_;
};

// The input and reject filters of the current Dirwatcher, ready for many
// names. Where every fragment is ASCII, an ASCII name is matched on its
// lower-case bytes, which gives the same answer as the case-insensitive
// text comparison; any other name takes the text comparison.
struct Filters {
    bool inputAll = false;
    bool rejectAll = false;
    bool asciiFragments = true;
    QStringList input, reject;
    std::vector<std::string> inputLower, rejectLower;

    void prepare(const QString &inputFilter, const QString &rejectFilter, const QStringList &inputList,
                 const QStringList &rejectList)
    {
        inputAll = inputFilter == QLatin1String("*") || inputFilter == QLatin1String("*.*");
        rejectAll = rejectFilter == QLatin1String("*") || rejectFilter == QLatin1String("*.*");
        input = inputList;
        reject = rejectList;
        asciiFragments = true;
        inputLower = lowered(input);
        rejectLower = lowered(reject);
    }

    // Returns inputMatch and sets *rejectMatch.
    bool match(const Listing &l, const Listing::Entry &e, const QString &name, bool *rejectMatch) const
    {
        const bool bytes = e.ascii && asciiFragments;
        const std::string_view key = l.key(e);
        const bool inputMatch = inputAll || (bytes ? anyIn(key, inputLower) : matchesAny(name, input));
        if (rejectAll)
            *rejectMatch = inputAll ? true : !inputMatch;
        else
            *rejectMatch = bytes ? anyIn(key, rejectLower) : matchesAny(name, reject);
        return inputMatch;
    }

private:
    std::vector<std::string> lowered(const QStringList &list)
    {
        std::vector<std::string> out;
        for (const QString &f : list) {
            for (QChar c : f)
                if (c.unicode() >= 0x80)
                    asciiFragments = false;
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
};

// Splits a name at its last dot; a name without a dot or whose only dot is
// its first character has no extension.
void splitName(const QString &name, QString *noExt, QString *ext)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        *noExt = name;
        ext->clear();
        return;
    }
    *noExt = name.left(dot);
    *ext = name.mid(dot + 1);
}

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
} // namespace

Scanner::Scanner(Engine &engine) : e_(engine)
{
    const QLocale loc = QLocale::system();
    for (int m = 1; m <= 12; ++m) {
        monthBytes_[size_t(m - 1)] = loc.monthName(m, QLocale::ShortFormat).toUtf8();
        for (char c : monthBytes_[size_t(m - 1)])
            if (uchar(c) >= 0x80)
                monthAscii_ = false;
    }
}

Scanner::~Scanner() = default;

DirwatcherRecord *Scanner::current()
{
    DaemonState &st = e_.st;
    if (st.currentDirwatcher < 0 || st.currentDirwatcher >= st.dirwatcherCount())
        return nullptr;
    return &st.dirwatchers[size_t(st.currentDirwatcher)];
}

void Scanner::splitInputFilter()
{
    if (DirwatcherRecord *dw = current())
        e_.st.inputFilterList = splitFilter(dw->InputFilter);
}

void Scanner::splitRejectFilter()
{
    if (DirwatcherRecord *dw = current())
        e_.st.rejectFilterList = splitFilter(dw->RejectFilter);
}

bool Scanner::pumpSometimes()
{
    if (++entriesSincePump_ < kEntriesPerPump)
        return false;
    entriesSincePump_ = 0;
    e_.clock().pumpPending();
    return true;
}

void Scanner::collectScannerFiles()
{
    DirwatcherRecord *dw = current();
    if (!dw)
        return;
    dw->Files.assign(2, ScannedFile{});
    dw->FileCount = 0;
    inUse_.newScan();
    const QString scanDir = dw->ScanDirectory;
    try {
        if (scanDir.isEmpty())
            return;
        struct stat sb;
        if (::stat(corvane::fs::encodeName(scanDir).constData(), &sb) != 0)
            return; // no such file or directory: nothing to do
        scanDirectoryTree(scanDir, dw->IncludeSubdir);
        // Each file found is probed before its script runs.
        if (DirwatcherRecord *after = current())
            inUse_.expectProbes(after->FileCount);
    } catch (const std::exception &) {
        e_.writeLog(kS, QStringLiteral("ERROR: Could not read contents of [%1]").arg(scanDir), 2);
        e_.st.commandFailed = true;
    }
}

void Scanner::scanDirectoryTree(const QString &directoryIn, int includeSubdir)
{
    QString directory = directoryIn;
    if (directory.size() > 1 && directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    const int dwIndex = e_.st.currentDirwatcher;
    {
        DirwatcherRecord *dw = current();
        if (!dw)
            return;
        // The top call strips the Dirwatcher's own directory for good, which
        // the sub-directory texts below rely on.
        if (dw->ScanDirectory == directoryIn && directory != directoryIn)
            dw->ScanDirectory = directory;
    }

    const QByteArray nativeDir = corvane::fs::encodeName(directory);
    Listing files;
    Listing subdirs;
    bool readFailed = false;
    int dirFd = ::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
    if (!d) {
        if (dirFd >= 0)
            ::close(dirFd);
        readFailed = true;
    } else {
        for (;;) {
            errno = 0;
            dirent *ent = ::readdir(d);
            if (!ent) {
                readFailed = errno != 0;
                break;
            }
            const char *n = ent->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            unsigned char type = ent->d_type;
            if (type == DT_LNK) {
                // A link to a directory is neither followed nor taken as a
                // file; a link to a file is a file.
                struct stat sb;
                if (::fstatat(dirFd, n, &sb, 0) != 0 || !S_ISREG(sb.st_mode))
                    continue;
                type = DT_REG;
            } else if (type == DT_UNKNOWN) {
                struct stat sb;
                if (::fstatat(dirFd, n, &sb, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(sb.st_mode))
                    type = DT_DIR;
                else if (S_ISREG(sb.st_mode))
                    type = DT_REG;
                else if (S_ISLNK(sb.st_mode) && ::fstatat(dirFd, n, &sb, 0) == 0 && S_ISREG(sb.st_mode))
                    type = DT_REG;
                else
                    continue;
            }
            if (type == DT_DIR)
                subdirs.add(n);
            else if (type == DT_REG)
                files.add(n);
            // FIFOs, sockets and devices are no files to process.
        }
    }
    if (readFailed) {
        if (d)
            ::closedir(d);
        e_.writeLog(kS, QStringLiteral("ERROR-READ_DIR: Error reading contents of directory [%1]").arg(directory), 2);
        e_.st.commandFailed = true;
        return;
    }
    files.sort();
    subdirs.sort();

    // What every record of this directory shares.
    const QString dirPrefix = directory == QLatin1String("/") ? directory : directory + QLatin1Char('/');
    QString subDir;
    auto prepareDirectory = [&](const DirwatcherRecord &dw, Filters *filters) {
        filters->prepare(dw.InputFilter, dw.RejectFilter, e_.st.inputFilterList, e_.st.rejectFilterList);
        const QString &top = dw.ScanDirectory;
        if (directory == top) {
            subDir = QStringLiteral(".");
        } else {
            const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
            subDir = directory.startsWith(prefix) ? directory.mid(prefix.size()) : directory;
        }
    };
    Filters filters;
    qint64 lastSize = -1, lastTime = std::numeric_limits<qint64>::min();
    QString lastSizeText, lastTimeText, lastExt;
    if (DirwatcherRecord *dw = current())
        prepareDirectory(*dw, &filters);

    for (const Listing::Entry &f : files.entries()) {
        DirwatcherRecord *dw = current();
        if (!dw || e_.st.currentDirwatcher != dwIndex)
            break; // the records were replaced meanwhile
        const std::string_view raw = files.name(f);
        const QString name = corvane::fs::decodeName(QByteArray::fromRawData(raw.data(), qsizetype(raw.size())));
        bool rejectMatch = false;
        const bool inputMatch = filters.match(files, f, name, &rejectMatch);

        if (inputMatch && !rejectMatch) {
            struct stat sb;
            // (the name is followed by the next one in the buffer: copy it
            // to have it terminated)
            char nameBuf[NAME_MAX + 1];
            std::memcpy(nameBuf, raw.data(), raw.size());
            nameBuf[raw.size()] = 0;
            if (::fstatat(dirFd, nameBuf, &sb, 0) == 0) {
                // the list always keeps one spare record
                const size_t need = size_t(dw->FileCount) + 2;
                if (dw->Files.size() < need) {
                    if (dw->Files.capacity() < need)
                        dw->Files.reserve(std::max(need, dw->Files.capacity() * 2));
                    dw->Files.resize(need);
                }
                ScannedFile &sf = dw->Files[size_t(dw->FileCount)];
                sf.ScanPathFileName = dirPrefix + name;
                sf.ScanPath = directory;
                sf.FileName = name;
                // Neighbouring files often share size, time and extension:
                // such texts are made once and shared.
                if (qint64(sb.st_size) != lastSize) {
                    lastSize = qint64(sb.st_size);
                    lastSizeText = QString::number(lastSize);
                }
                sf.FileSize = lastSizeText;
                if (qint64(sb.st_mtim.tv_sec) != lastTime) {
                    lastTime = qint64(sb.st_mtim.tv_sec);
                    lastTimeText = timestampText(lastTime);
                }
                sf.FileTimestamp = lastTimeText;
                splitName(name, &sf.FileNameNoExt, &sf.FileNameExt);
                if (sf.FileNameExt == lastExt)
                    sf.FileNameExt = lastExt;
                else
                    lastExt = sf.FileNameExt;
                sf.SubDir = subDir;
                ++dw->FileCount;
            }
            // a file that vanished since the listing is simply not there
        } else if (rejectMatch) {
            handleRejected(dirPrefix + name, name);
        }
        if (pumpSometimes()) {
            // waiting events may have changed the Dirwatcher's filters
            if (DirwatcherRecord *now = current())
                prepareDirectory(*now, &filters);
        }
    }
    ::closedir(d);

    if (includeSubdir != 1)
        return;
    for (const Listing::Entry &s : subdirs.entries()) {
        if (!current() || e_.st.currentDirwatcher != dwIndex)
            return;
        const std::string_view raw = subdirs.name(s);
        scanDirectoryTree(dirPrefix + corvane::fs::decodeName(QByteArray(raw.data(), qsizetype(raw.size()))),
                          includeSubdir);
    }
}

void Scanner::handleRejected(const QString &path, const QString &name)
{
    DirwatcherRecord *dw = current();
    if (!dw)
        return;
    if (dw->RemoveRejected) {
        if (getFileState(path) == QLatin1String("Free"))
            deleteRejectedFile(path);
    } else if (dw->MoveRejected) {
        if (getFileState(path) != QLatin1String("Free"))
            return;
        bool ok = true;
        const QString target = e_.placeholders().substituteVariables(dw->MoveRejectedDirectory, &ok);
        if (!ok) {
            // the substitution has logged its error; the file stays
            e_.st.commandFailed = true;
            return;
        }
        e_.st.rejectTargetDirectory = target;
        if (target.isEmpty()) {
            // no target folder: the file stays where it is
            e_.writeLog(kM, QStringLiteral("ERROR-MOVE_REJECTED: Could not move file [%1] to [%2]")
                                .arg(path, QLatin1Char('/') + name), 2);
            e_.st.commandFailed = true;
            return;
        }
        e_.fileOps().makeDirectoryPath(target, true);
        const QString dir = target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/');
        moveRejectedFile(path, dir + name);
    } else if (dw->SkipRejected) {
        if (e_.st.settings.AutoLogInternalCommands == 1)
            e_.writeLog(kM, QStringLiteral("Rejected: [%1]").arg(path), 0);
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
    look.byTable_ = inUse_.answersFromTable(e_.clock().now());
    if (!look.byTable_)
        look.fd_ = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    look.found_ = look.fd_ >= 0 ? ::fstat(look.fd_, &look.sb_) == 0 : ::stat(native.constData(), &look.sb_) == 0;
    if (look.found_)
        look.hiddenOrSystem_ = hiddenOrSystem(native, look.fd_);
    return look;
}

QString Scanner::getFileState(const QString &path)
{
    FileLook look = lookAt(path);
    return getFileState(look);
}

QString Scanner::getFileState(FileLook &look)
{
    static const QString kNotFound = QStringLiteral("Not Found");
    static const QString kFree = QStringLiteral("Free");
    static const QString kLocked = QStringLiteral("Locked");
    const QString &path = look.path_;
    // The plain existence test: hidden and system files are not seen.
    if (!look.found_ || !S_ISREG(look.sb_.st_mode) || look.hiddenOrSystem_)
        return kNotFound;
    const struct stat &sb = look.sb_;

    if ((sb.st_mode & S_IWUSR) == 0) {
        if (e_.st.settings.ProcessReadOnlyFiles == 1)
            return kFree;
        e_.writeLog(kM, QStringLiteral("WARNING: File [%1] is ReadOnly and <Process ReadOnly> setting is disabled!")
                            .arg(path), 1);
        return kLocked;
    }

    // A file still too young is not stable whoever has it open: the in-use
    // probe is spared then.
    const QDateTime now = e_.clock().now();
    const DirwatcherRecord *dw = current();
    const double stable = dw ? std::nearbyint(dw->StableTimer) : 0.0; // halves to even
    const qint64 age = now.toSecsSinceEpoch() - qint64(sb.st_mtim.tv_sec);
    if (double(age) < stable
        || (look.byTable_   ? inUse_.probe(sb, now)
            : look.fd_ >= 0 ? inUse_.probe(look.fd_, sb, now)
                            : inUse_.probe(corvane::fs::encodeName(path), now))
               != FileInUse::Result::Free) {
        e_.writeLog(kM, QStringLiteral("File [%1] is not stable").arg(path), 0);
        return kLocked;
    }
    // The probe's descriptor goes at once: a lease it took ends with it.
    if (look.fd_ >= 0) {
        ::close(look.fd_);
        look.fd_ = -1;
    }
    return kFree;
}

void Scanner::deleteRejectedFile(const QString &path)
{
    if (getFileState(path) != QLatin1String("Free"))
        return;
    const bool autoLog = e_.st.settings.AutoLogInternalCommands == 1;
    if (autoLog)
        e_.writeLog(kM, QStringLiteral("Deleting rejected-file [%1]").arg(path), 0);
    if (!corvane::fs::removeFile(path)) {
        e_.writeLog(kM, QStringLiteral("ERROR-DELETE_REJECTED: Could not delete file [%1]").arg(path), 2);
        e_.st.commandFailed = true;
        return;
    }
    if (autoLog)
        e_.writeLog(kM, QStringLiteral("Done."), 0);
}

void Scanner::moveRejectedFile(const QString &path, const QString &target)
{
    if (getFileState(path) != QLatin1String("Free"))
        return;
    const bool autoLog = e_.st.settings.AutoLogInternalCommands == 1;
    if (autoLog)
        e_.writeLog(kM, QStringLiteral("Moving rejected-file [%1] to [%2]").arg(path, target), 0);
    // Replaces an existing target in one step: the old target is never
    // gone before the new one is in place.
    if (!corvane::fs::moveFile(path, target, true)) {
        e_.writeLog(kM, QStringLiteral("ERROR-MOVE_REJECTED: Could not move file [%1] to [%2]").arg(path, target), 2);
        e_.st.commandFailed = true;
        return;
    }
    if (autoLog)
        e_.writeLog(kM, QStringLiteral("Done."), 0);
}

// "dd-mmm-yyyy hh:nn:ss" in local time. The offset from UTC is looked up
// once per quarter hour of file times (zone changes fall on such bounds), so
// a large folder does not pay a time-zone look-up for every file.
QString Scanner::timestampText(qint64 secs)
{
    const qint64 bucket = secs >= 0 ? secs / 900 : -((-secs + 899) / 900);
    auto it = utcOffsets_.find(bucket);
    if (it == utcOffsets_.end()) {
        if (utcOffsets_.size() > 4096)
            utcOffsets_.clear();
        struct tm tmv;
        const time_t t = time_t(bucket * 900);
        const long off = ::localtime_r(&t, &tmv) ? tmv.tm_gmtoff : 0;
        it = utcOffsets_.emplace(bucket, off).first;
    }
    const qint64 local = secs + it->second;
    qint64 days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const qint64 rest = local - days * 86400;
    // civil date from a day number (proleptic Gregorian calendar)
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const QByteArray &mon = monthBytes_[size_t(month - 1)];
    if (year < 0 || year > 9999 || mon.size() > 32) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d-%s-%04lld %02d:%02d:%02d", day, monthBytes_[size_t(month - 1)].constData(),
                      static_cast<long long>(year), int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
        return QString::fromUtf8(buf);
    }
    // The common case, written digit by digit.
    char buf[64];
    char *p = buf;
    auto two = [&p](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    two(day);
    *p++ = '-';
    std::memcpy(p, mon.constData(), size_t(mon.size()));
    p += mon.size();
    *p++ = '-';
    two(int(year / 100));
    two(int(year % 100));
    *p++ = ' ';
    two(int(rest / 3600));
    *p++ = ':';
    two(int(rest / 60 % 60));
    *p++ = ':';
    two(int(rest % 60));
    return monthAscii_ ? QString::fromLatin1(buf, p - buf) : QString::fromUtf8(buf, p - buf);
}

bool Scanner::mayEverProcess(const ScannedFile &file)
{
    const QByteArray native = corvane::fs::encodeName(file.ScanPathFileName);
    struct stat sb;
    if (::stat(native.constData(), &sb) != 0 || hiddenOrSystem(native))
        return false;
    return (sb.st_mode & S_IWUSR) != 0 || e_.st.settings.ProcessReadOnlyFiles == 1;
}

void Scanner::keepFirstProcessableFile()
{
    DirwatcherRecord *dw = current();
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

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
#include <cmath>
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

bool isAllFilter(const QString &filter)
{
    return filter == QLatin1String("*") || filter == QLatin1String("*.*");
}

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

// One name of a listing with its sort key: case-folded first, then the
// bytes as they stand, so that names differing only in case keep a fixed
// order.
struct Listed {
    QByteArray raw;
    QByteArray folded;
};

QByteArray foldName(const QByteArray &raw)
{
    bool ascii = true;
    for (char c : raw)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return raw.toLower();
    return QString::fromUtf8(raw).toCaseFolded().toUtf8();
}

void sortListing(std::vector<Listed> &v)
{
    std::sort(v.begin(), v.end(), [](const Listed &a, const Listed &b) {
        const int c = a.folded.compare(b.folded);
        return c != 0 ? c < 0 : a.raw < b.raw;
    });
}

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
    for (int m = 1; m <= 12; ++m)
        monthBytes_[size_t(m - 1)] = loc.monthName(m, QLocale::ShortFormat).toUtf8();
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

void Scanner::pumpSometimes()
{
    if (++entriesSincePump_ >= kEntriesPerPump) {
        entriesSincePump_ = 0;
        e_.clock().pumpPending();
    }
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
        if (::stat(QFile::encodeName(scanDir).constData(), &sb) != 0)
            return; // no such file or directory: nothing to do
        scanDirectoryTree(scanDir, dw->IncludeSubdir);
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

    const QByteArray nativeDir = QFile::encodeName(directory);
    std::vector<Listed> files;
    std::vector<Listed> subdirs;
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
            if (type == DT_DIR) {
                QByteArray raw(n);
                subdirs.push_back({raw, foldName(raw)});
            } else if (type == DT_REG) {
                QByteArray raw(n);
                files.push_back({raw, foldName(raw)});
            }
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
    sortListing(files);
    sortListing(subdirs);

    for (const Listed &f : files) {
        DirwatcherRecord *dw = current();
        if (!dw || e_.st.currentDirwatcher != dwIndex)
            break; // the records were replaced meanwhile
        const QString name = QFile::decodeName(f.raw);
        const QString path = directory == QLatin1String("/") ? QLatin1Char('/') + name
                                                             : directory + QLatin1Char('/') + name;
        const bool inputAll = isAllFilter(dw->InputFilter);
        const bool inputMatch = inputAll || matchesAny(name, e_.st.inputFilterList);
        bool rejectMatch;
        if (isAllFilter(dw->RejectFilter))
            rejectMatch = inputAll ? true : !inputMatch;
        else
            rejectMatch = matchesAny(name, e_.st.rejectFilterList);

        if (inputMatch && !rejectMatch) {
            struct stat sb;
            if (::fstatat(dirFd, f.raw.constData(), &sb, 0) == 0) {
                ScannedFile sf;
                sf.ScanPathFileName = path;
                sf.ScanPath = directory;
                sf.FileName = name;
                sf.FileSize = QString::number(qint64(sb.st_size));
                sf.FileTimestamp = timestampText(sb.st_mtim.tv_sec);
                splitName(name, &sf.FileNameNoExt, &sf.FileNameExt);
                const QString &top = dw->ScanDirectory;
                if (directory == top) {
                    static const QString kTop = QStringLiteral(".");
                    sf.SubDir = kTop;
                } else {
                    const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
                    sf.SubDir = directory.startsWith(prefix) ? directory.mid(prefix.size()) : directory;
                }
                // the list always keeps one spare record
                if (dw->Files.size() < size_t(dw->FileCount) + 2)
                    dw->Files.resize(size_t(dw->FileCount) + 2);
                dw->Files[size_t(dw->FileCount)] = std::move(sf);
                ++dw->FileCount;
            }
            // a file that vanished since the listing is simply not there
        } else if (rejectMatch) {
            handleRejected(path, name);
        }
        pumpSometimes();
    }
    ::closedir(d);

    if (includeSubdir != 1)
        return;
    for (const Listed &s : subdirs) {
        if (!current() || e_.st.currentDirwatcher != dwIndex)
            return;
        const QString sub = QFile::decodeName(s.raw);
        scanDirectoryTree(directory == QLatin1String("/") ? QLatin1Char('/') + sub
                                                          : directory + QLatin1Char('/') + sub,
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

QString Scanner::getFileState(const QString &path)
{
    static const QString kNotFound = QStringLiteral("Not Found");
    static const QString kFree = QStringLiteral("Free");
    static const QString kLocked = QStringLiteral("Locked");
    const QByteArray native = QFile::encodeName(path);
    if (path.isEmpty() || hiddenByName(native))
        return kNotFound;
    // One open serves every question below; where the file cannot be opened
    // (another holder's lease, no permission) the path answers instead.
    struct Fd {
        int fd;
        ~Fd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } f{::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat sb;
    const bool found = f.fd >= 0 ? ::fstat(f.fd, &sb) == 0 : ::stat(native.constData(), &sb) == 0;
    // The plain existence test: hidden and system files are not seen.
    if (!found || !S_ISREG(sb.st_mode) || hiddenOrSystem(native, f.fd))
        return kNotFound;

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
        || (f.fd >= 0 ? inUse_.probe(f.fd, sb, now) : inUse_.probe(native, now)) != FileInUse::Result::Free) {
        e_.writeLog(kM, QStringLiteral("File [%1] is not stable").arg(path), 0);
        return kLocked;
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
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d-%s-%04lld %02d:%02d:%02d", day, monthBytes_[size_t(month - 1)].constData(),
                  static_cast<long long>(year), int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    return QString::fromUtf8(buf);
}

bool Scanner::mayEverProcess(const ScannedFile &file)
{
    const QByteArray native = QFile::encodeName(file.ScanPathFileName);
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

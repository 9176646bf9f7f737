#include "daemon/Logger.h"

#include "core/FileSystem.h"
#include "core/LogText.h"
#include "core/ValueReading.h"
#include "core/Clock.h"
#include "daemon/DaemonUi.h"
#include "daemon/State.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvd {

using namespace corvane;

namespace {

bool isDirectory(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const char *data, qint64 n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, size_t(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= w;
    }
    return true;
}

// Appends text as UTF-8; log lines are mostly ASCII, which needs no
// conversion of its own.
void appendUtf8(QByteArray &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    const qsizetype at = out.size();
    out.resize(at + n);
    char *d = out.data() + at;
    for (; i < n && p[i] < 0x80; ++i)
        d[i] = char(p[i]);
    if (i == n)
        return;
    out.resize(at + i);
    out += text.mid(i).toUtf8();
}

// Sets a flag for the life of a scope.
struct FlagGuard {
    bool &flag;
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

Logger::Logger(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, bool echoToStdout,
               std::function<void(LogKind report, const QString &path)> makeDirectoryPath)
    : st_(st), clock_(clock), ui_(ui), echoToStdout_(echoToStdout), makeDirectoryPath_(std::move(makeDirectoryPath))
{
}

Logger::~Logger()
{
    // Files left over their limit are cut once more; the engine is going,
    // so nothing is logged about it.
    closing_ = true;
    closeFiles();
    if (echoToStdout_)
        std::fflush(stdout);
}

QString Logger::renderTimestamp(const QDateTime &moment)
{
    return QLocale::c().toString(moment, QStringLiteral("dd-MM-yyyy HH:mm.ss"));
}

QString Logger::renderTimestamp(const QString &text) const
{
    const QString parsed = parseTimestamp(text);
    return parsed.isEmpty() ? renderTimestamp(clock_.now()) : parsed;
}

// The rendered form of a timestamp text, empty when it does not read as one.
QString Logger::parseTimestamp(const QString &text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        static const char *const formats[] = {
            "d-MMM-yyyy H:m.s", "d-MMM-yyyy H:m:s", "d-M-yyyy H:m.s", "d-M-yyyy H:m:s",
            "d-MMM-yyyy", "d-M-yyyy",
        };
        // Plug-ins write English month abbreviations; the system's own
        // language is accepted as well.
        for (const QLocale &locale : {QLocale::c(), QLocale::system()}) {
            for (const char *f : formats) {
                const QDateTime dt = locale.toDateTime(t, QString::fromLatin1(f));
                if (dt.isValid())
                    return renderTimestamp(dt);
            }
        }
        const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
        if (iso.isValid())
            return renderTimestamp(iso);
    }
    return {};
}

// The rendering of the present second and its day are made once a second:
// lines come in bursts, and making a local date and time costs a look at the
// time zone.
void Logger::followClock(qint64 nowMs)
{
    const qint64 secs = nowMs >= 0 ? nowMs / 1000 : -((-nowMs + 999) / 1000);
    if (secs == nowSecs_)
        return;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    nowSecs_ = secs;
    nowText_ = renderTimestamp(now);
    nowDay_ = now.date().toJulianDay();
}

// A plug-in's messages of one run share their timestamp text: its rendering
// is made once.
QString Logger::lineTimestamp(const QString &timestamp, qint64 nowMs)
{
    followClock(nowMs);
    if (timestamp.isEmpty())
        return nowText_;
    if (timestamp != stampIn_ || stampOut_.isEmpty()) {
        const QString parsed = parseTimestamp(timestamp);
        if (parsed.isEmpty())
            return nowText_;
        stampIn_ = timestamp;
        stampOut_ = parsed;
    }
    return stampOut_;
}

const QString &Logger::linePrefix(int n)
{
    if (n < 0)
        n = 0;
    if (size_t(n) >= prefixes_.size())
        prefixes_.resize(size_t(n) + 1);
    QString &p = prefixes_[size_t(n)];
    if (p.isEmpty())
        p = QStringLiteral("[DW%1] ").arg(n);
    return p;
}

const LogBuffer &Logger::dirwatcherLog(int n) const
{
    static const LogBuffer empty;
    if (n < 1 || n >= int(dirwatcherLogs_.size()))
        return empty;
    return dirwatcherLogs_[size_t(n)];
}

void Logger::resizeDirwatcherLogs(int dirwatcherCount)
{
    dirwatcherLogs_.resize(size_t(std::max(dirwatcherCount, 0)) + 1);
}

void Logger::setBufferSize(int lines)
{
    bufferSize_ = std::clamp(lines, 1, 500);
    const size_t cap = size_t(bufferSize_) + 1;
    auto shrink = [cap](LogBuffer &b) {
        while (b.size() > cap)
            b.pop_front();
    };
    shrink(totalLog_);
    for (auto &b : dirwatcherLogs_)
        shrink(b);
}

void Logger::appendToBuffer(LogBuffer &buffer, LogEntry entry)
{
    while (buffer.size() >= size_t(bufferSize_) + 1)
        buffer.pop_front();
    buffer.push_back(std::move(entry));
}

void Logger::clearLogs()
{
    closeFiles();
    ui_.clearLog();
    totalLog_.clear();
    for (auto &b : dirwatcherLogs_)
        b.clear();
    errorCount_ = 0;
}

QString Logger::logDirectory() const
{
    QString dir = st_.settings.LogDirectory;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString Logger::baseName(LogKind kind) const
{
    if (!kind.isDirwatcher())
        return QStringLiteral("System");
    const int idx = kind.index();
    QString name;
    if (idx >= 0 && idx < st_.dirwatcherCount())
        name = st_.dirwatchers[size_t(idx)].Name;
    // A name is part of a file name, never a path of its own.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.remove(QChar(0));
    return QStringLiteral("DW%1_%2").arg(idx + 1).arg(name);
}

QString Logger::pathFor(LogKind kind, const QDate &day) const
{
    QString dir = logDirectory();
    if (st_.settings.DailyLogging == 1)
        dir += QLocale::c().toString(day, QStringLiteral("/yyyy/MM/dd"));
    return dir + QLatin1Char('/') + baseName(kind) + QStringLiteral(".log");
}

QString Logger::logFilePath(LogKind kind) const
{
    const DaemonSettings &s = st_.settings;
    if (s.EnableLogging == 0 || s.LogDirectory.isEmpty())
        return {};
    return pathFor(kind, clock_.now().date());
}

// The file path of logFilePath, made anew only when something it is made of
// has changed (the folder, the Dirwatcher's name, the day of a daily log).
QString Logger::currentPath(LogKind kind)
{
    const DaemonSettings &s = st_.settings;
    const int idx = kind.index();
    PathChoice *c = &systemPath_;
    const QString *name = nullptr;
    if (kind.isDirwatcher()) {
        const size_t slot = size_t(std::max(idx, -1) + 1);
        if (slot >= dirwatcherPaths_.size())
            dirwatcherPaths_.resize(slot + 1);
        c = &dirwatcherPaths_[slot];
        if (idx >= 0 && idx < st_.dirwatcherCount())
            name = &st_.dirwatchers[size_t(idx)].Name;
    }
    const qint64 day = s.DailyLogging == 1 ? nowDay_ : 0;
    const bool same = !c->path.isEmpty() && c->daily == s.DailyLogging && c->day == day
        && c->directory == s.LogDirectory && (name ? c->name == *name : c->name.isNull());
    if (!same) {
        c->directory = s.LogDirectory;
        c->name = name ? *name : QString();
        c->daily = s.DailyLogging;
        c->day = day;
        c->path = pathFor(kind, QDate::fromJulianDay(nowDay_));
    }
    return c->path;
}

qint64 Logger::maxLines()
{
    const QString &text = st_.settings.MaxLinesLogfile;
    if (text != maxText_ || maxText_.isNull()) {
        maxText_ = text.isNull() ? QStringLiteral("") : text;
        maxLines_ = corvane::valInt(text);
    }
    return maxLines_;
}

void Logger::updateMonitor(int dirwatcher, MonitorState state, const QString &status, const QString &queue,
                           const QString &lastCommand, const QString &parent)
{
    if (st_.monitorVisible)
        ui_.monitorActivity(dirwatcher, state, status, queue, lastCommand, parent);
}

void Logger::writeLog(LogKind kind, const QString &rawText, int level, const QString &timestamp)
{
    if (!st_.loggingReady)
        return;
    try {
        // One event is one line wherever it goes: a line break inside a
        // text (a file name may hold one) must not start a line of its own,
        // and a text from outside (a listing, a mail subject) is cut to a
        // length a log can hold.
        const QString text = corvane::oneLogLine(rawText);
        const qint64 nowMs = clock_.msecsSinceEpoch();
        const QString T = lineTimestamp(timestamp, nowMs);
        const bool isM = kind.isDirwatcher();
        const int idx = kind.index();
        const int n = idx + 1;
        const QString prefix = linePrefix(n); // a copy: the windows may log in turn

        st_.idleMinutes = 0;
        if (level == 2)
            ++errorCount_;
        if (isM && st_.monitorVisible)
            ui_.updateMonitorRow(idx, text);
        static const QString kSystem = QStringLiteral("[SYS] ");
        ui_.setMessageBar((isM ? prefix : kSystem) + text, level);
        try {
            ui_.setTrayTooltip(text);
        } catch (...) {
        }

        if (logWindowEnabled_) {
            static const QString kLevels[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
            const QString mType = level >= 0 && level <= 2 ? kLevels[level] : QString::number(level);
            if (isM) {
                if (n >= int(dirwatcherLogs_.size()))
                    dirwatcherLogs_.resize(size_t(n) + 1);
                appendToBuffer(dirwatcherLogs_[size_t(n)], {T, text, mType});
            }
            appendToBuffer(totalLog_, {T, isM ? prefix + text : text, mType});
            ui_.addLogLine(T, text, level, isM ? idx : -1);
        }

        if (echoToStdout_) {
            QByteArray out;
            out.reserve(T.size() + prefix.size() + text.size() + 8);
            out += '[';
            appendUtf8(out, T);
            out += "] ";
            if (isM)
                appendUtf8(out, prefix);
            appendUtf8(out, text);
            out += '\n';
            echo(out);
        }

        writeFileLine(kind, T, text, nowMs);
    } catch (...) {
        // A line that cannot be completed is dropped; the caller goes on.
    }
}

// The echo of every line, whatever its level, is flushed at the next turn of
// the event loop rather than line by line: a busy folder logs thousands of
// lines a second. (A terminal still gets each line at once, as the C library
// writes to one by lines; a pipe or a file gets a full buffer sooner.) The
// log files, where logging is on, get each line at once.
void Logger::echo(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    if (!echoFlush_) {
        echoFlush_ = clock_.makeTimer([this] {
            echoFlush_->stop();
            std::fflush(stdout);
        });
    }
    if (!echoFlush_->isActive())
        echoFlush_->start(0);
}

void Logger::writeFileLine(LogKind kind, const QString &timestamp, const QString &text, qint64 nowMs)
{
    const DaemonSettings &s = st_.settings;
    if (s.EnableLogging == 0 || s.LogDirectory.isEmpty())
        return;
    // While a folder-creation failure is being reported the line reaches the
    // windows and buffers only: its file would need the same folder.
    if (creatingFolders_)
        return;

    const QString file = currentPath(kind);
    OpenFile *f = openFile(kind, file, nowMs);
    if (!f)
        return;
    line_.resize(0); // keeps its capacity
    line_ += '[';
    appendUtf8(line_, timestamp);
    line_ += "] ";
    appendUtf8(line_, text);
    line_ += "\r\n";
    if (!writeAll(f->fd, line_.constData(), line_.size())) {
        closeFile(file); // the next line opens it again
        return;
    }
    f->size += line_.size();
    f->usedMs = nowMs;
    // The line holds one carriage return, at its end (the text's control
    // characters are escaped): whatever the file ended with before, it now
    // ends after one more line end. A line someone else left unfinished is
    // completed by it, the others gain one.
    if (f->counted) {
        ++f->count.lineEnds;
        f->count.tail = 0;
    }
    f->count.size = f->size;

    if (s.DailyLogging == 0 && !reportingTrim_ && maxLines() > 0)
        trim(file, *f, Cut::WhenDue);
}

// The open log file for path, opened (and its folders made) when needed.
// Once a second its path is looked at again: a file that was moved, deleted
// or replaced meanwhile is closed and a new one started.
Logger::OpenFile *Logger::openFile(LogKind kind, const QString &file, qint64 nowMs)
{
    auto it = files_.find(file);
    if (it != files_.end()) {
        OpenFile &f = *it;
        const bool due = f.checkedMs == kNever || nowMs < f.checkedMs || nowMs - f.checkedMs >= kRecheckMs;
        if (!due)
            return &f;
        f.checkedMs = nowMs;
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && quint64(st.st_dev) == f.dev
            && quint64(st.st_ino) == f.ino) {
            if (st.st_size != f.size) {
                // written or cut by someone else: its lines are counted anew
                f.size = st.st_size;
                f.counted = false;
            }
            f.usedMs = nowMs; // not closed as idle below
            closeIdleFiles(nowMs);
            return &*files_.find(file);
        }
        closeFile(file);
    }

    OpenFile f;
    f.dirFd = openFolder(kind, file);
    if (f.dirFd < 0)
        return nullptr;
    f.name = QFile::encodeName(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1));
    // Whoever else may write into the folder could have put a link or a
    // second name of another file there: the log would append to that file.
    f.fd = ::openat(f.dirFd, f.name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0666);
    struct stat st {};
    const bool opened = f.fd >= 0 && ::fstat(f.fd, &st) == 0;
    // What stands there when it could not be opened: a link, a folder, a pipe.
    const bool there = opened || (f.fd < 0 && ::fstatat(f.dirFd, f.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0);
    QString refused;
    if (there && S_ISLNK(st.st_mode))
        refused = QStringLiteral("is a symbolic link");
    else if (there && !S_ISREG(st.st_mode))
        refused = QStringLiteral("is not a plain file");
    else if (there && st.st_nlink > 1)
        refused = QStringLiteral("has further names (hard links)");
    if (!opened || !refused.isEmpty()) {
        if (!refused.isEmpty())
            refuseEntry(file, file, refused);
        closeOpenFile(f);
        return nullptr;
    }
    if (!refused_.isEmpty())
        refused_.remove(file);
    f.dev = quint64(st.st_dev);
    f.ino = quint64(st.st_ino);
    f.size = st.st_size;
    f.checkedMs = nowMs;
    f.usedMs = nowMs;
    closeIdleFiles(nowMs);
    return &*files_.insert(file, f);
}

// The folder that holds `file`, open: the log folder (made when missing),
// and below it for daily logs the year, month and day folders, each made
// and opened in the one above it and never through a link, so that a
// folder swapped for a link meanwhile leads nowhere. -1 when it cannot be
// had (a link is reported).
int Logger::openFolder(LogKind kind, const QString &file)
{
    const QString dir = logDirectory();
    if (!isDirectory(dir)) {
        FlagGuard guard(creatingFolders_);
        makeDirectoryPath_(kind, dir);
    }
    int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || st_.settings.DailyLogging != 1)
        return fd;
    const QStringList parts = file.split(QLatin1Char('/'));
    const QString day = file.left(file.lastIndexOf(QLatin1Char('/')));
    QString reached = dir;
    for (qsizetype i = parts.size() - 4; i < parts.size() - 1; ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        reached += QLatin1Char('/') + parts[i];
        constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(fd, name.constData(), kFolder);
        if (next < 0 && errno == ENOENT && (::mkdirat(fd, name.constData(), 0777) == 0 || errno == EEXIST))
            next = ::openat(fd, name.constData(), kFolder);
        if (next < 0) {
            struct stat st {};
            const bool link = ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            ::close(fd);
            if (link) {
                refuseEntry(file, reached, QStringLiteral("is a symbolic link"));
            } else {
                // Reported as any folder that cannot be made.
                FlagGuard guard(creatingFolders_);
                makeDirectoryPath_(kind, day);
            }
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

// A log file that would be written through a link, or into another file,
// is reported once until it can be written again; nothing is written there.
void Logger::refuseEntry(const QString &file, const QString &entry, const QString &why)
{
    if (closing_ || reportingRefusal_ || refused_.contains(file))
        return;
    refused_.insert(file);
    FlagGuard guard(reportingRefusal_);
    writeLog(LogKind::System,
             QStringLiteral("ERROR-OPEN_LOGFILE: The log file [%1] is not written: [%2] %3, and nothing is written "
                            "through it")
                 .arg(file, entry, why),
             2, QString());
}

void Logger::closeOpenFile(const OpenFile &f)
{
    if (f.fd >= 0)
        ::close(f.fd);
    if (f.dirFd >= 0)
        ::close(f.dirFd);
}

void Logger::closeFile(const QString &file)
{
    auto it = files_.find(file);
    if (it == files_.end())
        return;
    closeOpenFile(*it);
    files_.erase(it);
}

void Logger::closeFiles()
{
    finishTrims();
    if (idleTrim_)
        idleTrim_->stop();
    for (const OpenFile &f : std::as_const(files_))
        closeOpenFile(f);
    files_.clear();
}

// Files no line went to for a minute are closed (yesterday's daily logs, a
// renamed Dirwatcher's), and never more than a few dozen stay open.
void Logger::closeIdleFiles(qint64 nowMs)
{
    constexpr qint64 kIdleMs = 60 * 1000;
    constexpr int kMaxOpen = 64;
    // A file is left within its limit (silently: this runs while a line is
    // being written).
    const qint64 max = capped() ? maxLines() : 0;
    auto close = [this, max](QHash<QString, OpenFile>::iterator it) {
        if (max > 0)
            cutIfOver(it.key(), *it, max, Cut::WhenOver);
        closeOpenFile(*it);
        return files_.erase(it);
    };
    for (auto it = files_.begin(); it != files_.end();) {
        if (nowMs - it->usedMs > kIdleMs || nowMs < it->usedMs)
            it = close(it);
        else
            ++it;
    }
    while (files_.size() >= kMaxOpen) {
        auto oldest = files_.begin();
        for (auto it = files_.begin(); it != files_.end(); ++it)
            if (it->usedMs < oldest->usedMs)
                oldest = it;
        close(oldest);
    }
}

void Logger::countBytes(FileCount &c, const char *data, qint64 n)
{
    const char *p = data;
    const char *const end = data + n;
    while (p < end) {
        if (c.tail == 1 && *p == '\n') { // the LF of a CR LF
            c.tail = 0;
            ++p;
            continue;
        }
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(end - p)));
        if (!cr) {
            c.tail = 2;
            break;
        }
        ++c.lineEnds;
        c.tail = 1;
        p = cr + 1;
    }
}

// Counts the lines of the whole file open as fd.
bool Logger::countFile(int fd, FileCount &c)
{
    c = FileCount{};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    c.dev = quint64(st.st_dev);
    c.ino = quint64(st.st_ino);
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (qint64 pos = 0;;) {
        const ssize_t r = ::pread(fd, buf.data(), size_t(buf.size()), pos);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        pos += r;
        c.size += r;
        countBytes(c, buf.constData(), r);
    }
}

// Whether lines of a non-daily log file are to be kept to a number.
bool Logger::capped()
{
    const DaemonSettings &s = st_.settings;
    return s.EnableLogging != 0 && s.DailyLogging == 0 && !s.LogDirectory.isEmpty() && maxLines() > 0;
}

void Logger::finishTrims()
{
    if (!capped() || reportingTrim_)
        return;
    // A report of a failure is a log line of its own, which may open or
    // close files: the walk goes over the paths as they are now.
    const QStringList paths = files_.keys();
    for (const QString &path : paths) {
        auto it = files_.find(path);
        if (it != files_.end())
            trim(path, *it, Cut::WhenOver);
    }
}

// The idle timer: files that had no line for a while are cut to their
// limit; it stops once none is over.
void Logger::trimIdleFiles()
{
    const qint64 max = capped() ? maxLines() : 0;
    const qint64 nowMs = clock_.msecsSinceEpoch();
    bool waiting = false;
    const QStringList paths = files_.keys();
    for (const QString &path : paths) {
        auto it = files_.find(path);
        if (it == files_.end() || max <= 0 || (it->counted && it->count.lines() <= max))
            continue;
        if (nowMs - it->usedMs >= kIdleTrimMs || nowMs < it->usedMs)
            trim(path, *it, Cut::WhenOver);
        else
            waiting = true;
    }
    if (!waiting && idleTrim_)
        idleTrim_->stop();
}

void Logger::trim(const QString &path, OpenFile &f, Cut when)
{
    const qint64 max = maxLines();
    if (cutIfOver(path, f, max, when)) {
        if (!trimFailed_.isEmpty())
            trimFailed_.remove(path);
        return;
    }
    // (f may go from here on: the report is a log line of its own.)
    reportTrimFailure(path, max);
}

// Counts the file's lines when they are not known and cuts it when it is
// over the limit (`WhenOver`) or far enough over it (`WhenDue`); a file
// left over its limit starts the idle timer. False when counting or
// cutting failed.
bool Logger::cutIfOver(const QString &path, OpenFile &f, qint64 max, Cut when)
{
    if (!f.counted) {
        // Count the lines once; later appends keep the count.
        const int fd = ::openat(f.dirFd, f.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool ok = fd >= 0 && countFile(fd, f.count);
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            return false;
        f.counted = f.count.dev == f.dev && f.count.ino == f.ino;
        if (!f.counted)
            return true; // replaced meanwhile: the next line starts the new file
        f.size = f.count.size;
    }
    const qint64 over = f.count.lines() - max;
    if (over <= 0)
        return true;
    // A small file costs nothing to cut: it is cut at every line over.
    if (when == Cut::WhenDue && max >= kSmallLimit && over < max / 4) {
        if (!closing_ && !idleTrim_) {
            idleTrim_ = clock_.makeTimer([this] { trimIdleFiles(); });
        }
        if (idleTrim_ && !idleTrim_->isActive())
            idleTrim_->start(kIdleTrimMs);
        return true;
    }
    // A cut at rest leaves room for the lines of the next firings, so that
    // a file that gains a few lines per firing is not copied at every one.
    const qint64 keep = when == Cut::WhenOver && max >= kSmallLimit ? max - max / kRestRoom : max - 1;
    if (cutFile(f, keep))
        return true;
    // The count still holds when the file was left as it was (the usual
    // failure: the temporary file could not be made); else count anew.
    struct stat st {};
    f.counted = ::fstat(f.fd, &st) == 0 && st.st_size == f.count.size;
    return false;
}

// A log that cannot be cut is reported once until a cut of it works again.
// Trouble with the daemon's own log is no failure of the script that runs:
// it never arms an ErrorAction.
void Logger::reportTrimFailure(const QString &path, qint64 max)
{
    if (closing_ || reportingTrim_ || trimFailed_.contains(path))
        return;
    trimFailed_.insert(path);
    FlagGuard guard(reportingTrim_);
    writeLog(LogKind::System,
             QStringLiteral("ERROR-TRIM_LOGFILE: Could not trim logfile [%1] to %2 lines!").arg(path).arg(max), 2,
             QString());
}

namespace {

// Copies len bytes from in at inOff to out at outOff, in the kernel where it
// can, else through a buffer.
bool copyRange(int in, qint64 inOff, int out, qint64 outOff, qint64 len)
{
    bool kernel = true;
    QByteArray buf;
    while (len > 0) {
        if (kernel) {
            loff_t a = inOff, b = outOff;
            const ssize_t n = ::copy_file_range(in, &a, out, &b, size_t(std::min<qint64>(len, 1 << 30)), 0);
            if (n > 0) {
                inOff += n;
                outOff += n;
                len -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                return false; // the source ended early
            kernel = false;
            buf.resize(1 << 20);
        }
        const ssize_t r = ::pread(in, buf.data(), size_t(std::min<qint64>(len, buf.size())), inOff);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::pwrite(out, buf.constData() + done, size_t(r - done), outOff + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
        inOff += r;
        outOff += r;
        len -= r;
    }
    return true;
}

} // namespace

// Cuts the file to its newest `keep` lines.
bool Logger::cutFile(OpenFile &f, qint64 keep)
{
    FileCount &count = f.count;
    // The file this process appends to, by its name in its open folder and
    // never through a link: the cut rewrites no other file.
    const int in = ::openat(f.dirFd, f.name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || st.st_size != count.size || quint64(st.st_dev) != f.dev
        || quint64(st.st_ino) != f.ino) {
        ::close(in);
        return false;
    }
    // The kept part starts after line end number lines() - keep, i.e. after
    // the (lineEnds - (lines() - keep) + 1)-th carriage return from the end.
    const qint64 fromEnd = count.lineEnds - (count.lines() - keep) + 1;
    qint64 cut = fromEnd <= 0 ? count.size : 0; // nothing kept: all goes
    if (fromEnd > 0 && fromEnd <= count.lineEnds) {
        qint64 seen = 0;
        qint64 pos = count.size;
        char after = 0; // the byte following the chunk being scanned
        bool afterValid = false;
        QByteArray buf(1 << 16, Qt::Uninitialized);
        bool found = false;
        while (pos > 0 && !found) {
            const qint64 len = std::min<qint64>(pos, buf.size());
            pos -= len;
            if (::pread(in, buf.data(), size_t(len), pos) != len) {
                ::close(in);
                return false;
            }
            for (qint64 i = len; i > 0;) {
                const void *hit = ::memrchr(buf.constData(), '\r', size_t(i));
                if (!hit)
                    break;
                i = static_cast<const char *>(hit) - buf.constData();
                if (++seen == fromEnd) {
                    const char next = i + 1 < len ? buf[int(i + 1)] : (afterValid ? after : 0);
                    const bool lf = (i + 1 < len || afterValid) && next == '\n';
                    cut = pos + i + 1 + (lf ? 1 : 0);
                    found = true;
                    break;
                }
            }
            after = buf[0];
            afterValid = true;
        }
        if (!found) {
            ::close(in);
            return false;
        }
    }

    // The kept lines go to the "_tmp" file first and are then copied over
    // the log file in place, which keeps its identity and permissions (and
    // the descriptor this process appends through); the "_tmp" file goes
    // once the copy is complete, so a crash in between loses no line.
    // (Renaming over the log instead makes some file systems flush it to
    // disk at every cut.)
    // A file of the temporary name is replaced, not written through: it
    // may be a link, or another name of someone's file.
    const qint64 tailSize = count.size - cut;
    const QByteArray tmp = f.name + "_tmp";
    ::unlinkat(f.dirFd, tmp.constData(), 0);
    const int out = ::openat(f.dirFd, tmp.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = out >= 0 && copyRange(in, cut, out, 0, tailSize);
    if (ok)
        ok = copyRange(out, 0, in, 0, tailSize) && ::ftruncate(in, tailSize) == 0;
    if (out >= 0) {
        ok = (::close(out) == 0) && ok;
        ::unlinkat(f.dirFd, tmp.constData(), 0);
    }
    ok = (::close(in) == 0) && ok;
    if (!ok)
        return false;
    // The end of the file is unchanged, so is the state of its last line.
    FileCount fresh;
    fresh.dev = quint64(st.st_dev);
    fresh.ino = quint64(st.st_ino);
    fresh.size = tailSize;
    if (keep > 0) {
        fresh.tail = count.tail;
        fresh.lineEnds = keep - (count.tail == 2 ? 1 : 0);
    }
    count = fresh;
    f.size = tailSize;
    return true;
}

} // namespace corvd

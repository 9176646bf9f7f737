#include "daemon/Logger.h"

#include "core/FileSystem.h"
#include "core/ValueReading.h"
#include "daemon/Engine.h"
#include "daemon/FileOps.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvd {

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

// Sets a flag for the life of a scope.
struct FlagGuard {
    bool &flag;
    explicit FlagGuard(bool &f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

Logger::Logger(Engine &engine) : e_(engine) {}
Logger::~Logger() = default;

QString Logger::renderTimestamp(const QDateTime &moment)
{
    return QLocale::c().toString(moment, QStringLiteral("dd-MM-yyyy HH:mm.ss"));
}

QString Logger::renderTimestamp(const QString &text) const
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
    return renderTimestamp(e_.clock().now());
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
    e_.ui().clearLog();
    totalLog_.clear();
    for (auto &b : dirwatcherLogs_)
        b.clear();
    errorCount_ = 0;
}

QString Logger::logDirectory() const
{
    QString dir = e_.st.settings.LogDirectory;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString Logger::baseName(const QString &kind) const
{
    if (kind != QLatin1String("M"))
        return QStringLiteral("System");
    const int idx = e_.st.currentDirwatcher;
    QString name;
    if (idx >= 0 && idx < e_.st.dirwatcherCount())
        name = e_.st.dirwatchers[size_t(idx)].Name;
    // A name is part of a file name, never a path of its own.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.remove(QChar(0));
    return QStringLiteral("DW%1_%2").arg(idx + 1).arg(name);
}

QString Logger::logFilePath(const QString &kind) const
{
    const DaemonSettings &s = e_.st.settings;
    if (s.EnableLogging == 0 || s.LogDirectory.isEmpty())
        return {};
    QString dir = logDirectory();
    if (s.DailyLogging == 1)
        dir += QLocale::c().toString(e_.clock().now().date(), QStringLiteral("/yyyy/MM/dd"));
    return dir + QLatin1Char('/') + baseName(kind) + QStringLiteral(".log");
}

void Logger::writeLog(const QString &kind, const QString &text, int level, const QString &timestamp)
{
    if (!e_.st.loggingReady)
        return;
    try {
        const QString T = timestamp.isEmpty() ? renderTimestamp(e_.clock().now()) : renderTimestamp(timestamp);
        const bool isM = kind == QLatin1String("M");
        const int idx = e_.st.currentDirwatcher;
        const int n = idx + 1;
        const QString prefix = QStringLiteral("[DW%1] ").arg(n);

        e_.st.idleMinutes = 0;
        if (level == 2)
            ++errorCount_;
        if (isM && e_.st.monitorVisible)
            e_.ui().updateMonitorRow(idx, text);
        e_.ui().setMessageBar((isM ? prefix : QStringLiteral("[SYS] ")) + text, level);
        try {
            e_.ui().setTrayTooltip(text);
        } catch (...) {
        }

        if (logWindowEnabled_) {
            const QString mType = QString::number(level);
            if (isM) {
                if (n >= int(dirwatcherLogs_.size()))
                    dirwatcherLogs_.resize(size_t(n) + 1);
                appendToBuffer(dirwatcherLogs_[size_t(n)], {T, text, mType});
            }
            appendToBuffer(totalLog_, {T, isM ? prefix + text : text, mType});
            e_.ui().addLogLine(T, text, level, isM ? idx : -1);
        }

        if (e_.options().echoLogToStdout) {
            const QByteArray out = (QLatin1Char('[') + T + QStringLiteral("] ") + (isM ? prefix : QString())
                                    + text + QLatin1Char('\n')).toUtf8();
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            std::fflush(stdout);
        }

        writeFileLine(kind, QLatin1Char('[') + T + QStringLiteral("] ") + text);
    } catch (...) {
        // A line that cannot be completed is dropped; the caller goes on.
    }
}

void Logger::writeFileLine(const QString &kind, const QString &line)
{
    const DaemonSettings &s = e_.st.settings;
    if (s.EnableLogging == 0 || s.LogDirectory.isEmpty())
        return;
    // While a folder-creation failure is being reported the line reaches the
    // windows and buffers only: its file would need the same folder.
    if (creatingFolders_)
        return;

    const QString dir = logDirectory();
    if (!isDirectory(dir)) {
        FlagGuard guard(creatingFolders_);
        e_.fileOps().makeDirectoryPath(dir, true);
    }
    const QString file = logFilePath(kind);
    if (s.DailyLogging == 1) {
        const QString day = file.left(file.lastIndexOf(QLatin1Char('/')));
        if (!isDirectory(day)) {
            FlagGuard guard(creatingFolders_);
            e_.fileOps().makeDirectoryPath(day, true);
        }
    }

    const bool trim = s.DailyLogging == 0 && s.MaxLinesLogfile != QLatin1String("0");
    if (!appendLine(file, (line + QStringLiteral("\r\n")).toUtf8(), trim))
        return;
    if (trim && !reportingTrim_)
        trimLogFile(file);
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

// Appends one line; for a file that is trimmed, keeps its line count up to
// date so that the trim need not read the file again.
bool Logger::appendLine(const QString &file, const QByteArray &bytes, bool track)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool known = track && ::fstat(fd, &st) == 0;
    const bool ok = writeAll(fd, bytes.constData(), bytes.size());
    const bool closed = ::close(fd) == 0;
    if (!track)
        return ok && closed;
    auto it = counts_.find(file);
    if (it != counts_.end()) {
        FileCount &c = *it;
        if (ok && known && c.dev == quint64(st.st_dev) && c.ino == quint64(st.st_ino) && c.size == st.st_size) {
            c.size += bytes.size();
            countBytes(c, bytes.constData(), bytes.size());
        } else {
            counts_.erase(it);
        }
    }
    return ok && closed;
}

void Logger::trimLogFile(const QString &path)
{
    const DaemonSettings &s = e_.st.settings;
    if (s.EnableLogging == 0 || path.isEmpty())
        return;
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const int max = corvane::valInt(s.MaxLinesLogfile);

    bool ok = true;
    FileCount count;
    auto it = counts_.find(path);
    if (it != counts_.end() && it->dev == quint64(st.st_dev) && it->ino == quint64(st.st_ino)
        && it->size == st.st_size) {
        count = *it;
    } else {
        counts_.remove(path);
        // Count the lines once; later appends keep the count.
        const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0;
        if (ok) {
            struct stat fst {};
            ok = ::fstat(fd, &fst) == 0;
            count.dev = quint64(fst.st_dev);
            count.ino = quint64(fst.st_ino);
            QByteArray buf(1 << 16, Qt::Uninitialized);
            for (;;) {
                const ssize_t r = ::read(fd, buf.data(), size_t(buf.size()));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    ok = false;
                if (r <= 0)
                    break;
                count.size += r;
                countBytes(count, buf.constData(), r);
            }
            ::close(fd);
        }
        if (ok)
            counts_.insert(path, count);
    }

    if (ok) {
        if (count.lines() <= max)
            return;
        // Below one line there is nothing sensible to keep.
        ok = max >= 1 && cutFile(path, count, max - 1);
        if (ok)
            counts_.insert(path, count);
        else
            counts_.remove(path);
    }
    if (ok)
        return;

    if (!reportingTrim_) {
        FlagGuard guard(reportingTrim_);
        e_.writeLog(QStringLiteral("S"),
                    QStringLiteral("ERROR-TRIM_LOGFILE: Could not trim logfile [%1] to %2 lines!").arg(path).arg(max),
                    2, QString());
    }
    e_.st.commandFailed = true;
}

// Cuts the file to its newest `keep` lines.
bool Logger::cutFile(const QString &path, FileCount &count, qint64 keep)
{
    const QByteArray p = QFile::encodeName(path);
    const int in = ::open(p.constData(), O_RDWR | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || st.st_size != count.size) {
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

    const qint64 tailSize = count.size - cut;
    QByteArray tail(qsizetype(tailSize), Qt::Uninitialized);
    bool ok = ::pread(in, tail.data(), size_t(tailSize), cut) == tailSize;

    // The kept lines go to the "_tmp" file first and are then copied over
    // the log file in place, which keeps its identity and permissions; the
    // "_tmp" file goes once the copy is complete. (Renaming over the log
    // instead makes some file systems flush it to disk at every cut.)
    const QByteArray tmp = p + "_tmp";
    if (ok) {
        const int out = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ok = out >= 0 && writeAll(out, tail.constData(), tailSize);
        if (out >= 0)
            ok = (::close(out) == 0) && ok;
    }
    if (ok)
        ok = ::pwrite(in, tail.constData(), size_t(tailSize), 0) == tailSize && ::ftruncate(in, tailSize) == 0;
    ok = (::close(in) == 0) && ok;
    ::unlink(tmp.constData());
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
    return true;
}

} // namespace corvd

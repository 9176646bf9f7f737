// Logging: the log window buffers, the system and per-Dirwatcher log files, daily folders and trimming.
#pragma once

#include "daemon/DaemonUi.h"
#include "daemon/LogKind.h"
#include "daemon/StateFwd.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace corvane {
class Clock;
class ClockTimer;
}

namespace corvd {

class DaemonUi;

// One buffered log line (the log window's row data).
struct LogEntry {
    QString Timestamp; // "dd-mm-yyyy hh:nn.ss"
    QString Message;   // the text as stored in that buffer
    QString mType;     // level as decimal text: "0", "1", "2"
};

using LogBuffer = std::deque<LogEntry>;

class Logger {
public:
    // `makeDirectoryPath` creates a log folder (quietly: a failure is
    // reported, into the log of the line that needs the folder, by the
    // write that follows); `echoToStdout`: every line also
    // goes to standard output (the daemon without a display).
    Logger(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, bool echoToStdout,
           std::function<void(LogKind report, const QString &path)> makeDirectoryPath);
    ~Logger();

    // The daemon's one log routine, for the system log or one
    // Dirwatcher's (the caller names which). Timestamp empty = now. Never fails towards its caller.
    // The log window receives ui().addLogLine(T, text, level, dw) with the
    // bare text and dw = the Dirwatcher's index for a Dirwatcher
    // line, -1 for a system line; the window adds the "[DWn] " prefix where
    // it shows all lines.
    // Every place gets the text as one line of bounded length
    // (corvane::oneLogLine): line breaks and other control characters
    // escaped, a very long text cut in its middle.
    void writeLog(LogKind kind, const QString &text, int level, const QString &timestamp = {});
    // The activity monitor's row of the Dirwatcher at `dirwatcher`, while
    // the monitor is shown (it shows the log's latest line beside it).
    void updateMonitor(int dirwatcher, MonitorState state, const QString &status, const QString &queue = {},
                       const QString &lastCommand = {}, const QString &parent = {});
    // A non-daily log file that holds more than MaxLinesLogfile lines is cut
    // to its newest MaxLinesLogfile - 1 lines, through the file path + "_tmp".
    // A limit below kSmallLimit is kept after every line. A larger one is
    // cut while lines come only once a quarter of the limit has come on top
    // (so the copying stays a small part of the work whatever the limit),
    // and by finishTrims() when they stop. A text that reads as no number
    // above 0 (empty, missing, "0") means no limit. A failed cut is
    // reported once and fails no command.
    //
    // Cuts every log file this process writes that holds more lines than
    // the limit: called when a Dirwatcher's firing ends, when a file has
    // had no line for kIdleTrimMs, and before the files are closed (reload,
    // exit), so that every file comes to rest within its limit. A limit
    // from kSmallLimit on keeps limit - limit / kRestRoom lines here, room
    // for the next firings' lines: a file that gains a few lines per firing
    // is copied once per limit / kRestRoom lines, not at every firing.
    void finishTrims();
    // Empties the log window, both buffers and the error counter; closes the
    // log files (a reload may have moved or switched them off).
    void clearLogs();
    // Closes the log files kept open between lines.
    void closeFiles();

    static constexpr int kSmallLimit = 64;
    static constexpr int kRestRoom = 16;
    static constexpr int kIdleTrimMs = 1000;
    // A log file kept open is looked at by its path again after this long,
    // so that one moved or deleted by a log-rotation tool is followed.
    static constexpr int kRecheckMs = 1000;

    // Buffers: every line, and one per Dirwatcher (entry n = the Dirwatcher
    // at index n - 1; entry 0 unused).
    const LogBuffer &totalLog() const { return totalLog_; }
    const LogBuffer &dirwatcherLog(int n) const;
    void resizeDirwatcherLogs(int dirwatcherCount);

    int errorCount() const { return errorCount_; }
    // Lines the log window shows (1..500); each buffer keeps one more.
    int bufferSize() const { return bufferSize_; }
    void setBufferSize(int lines);
    // The log window's "Enable" box: off, lines reach neither buffers nor list.
    bool logWindowEnabled() const { return logWindowEnabled_; }
    void setLogWindowEnabled(bool on) { logWindowEnabled_ = on; }

    // "dd-mm-yyyy hh:nn.ss" of a moment, and of a timestamp text as callers
    // pass it (plug-ins send "dd-mmm-yyyy hh:nn.ss"); a text that does not
    // read as a date and time renders the present moment.
    static QString renderTimestamp(const QDateTime &moment);
    QString renderTimestamp(const QString &text) const;

    // The log file a line of this kind goes to now ("" when file logging is off).
    QString logFilePath(LogKind kind) const;

private:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();
    // What is known of a log file's lines since this process last wrote it.
    struct FileCount {
        quint64 dev = 0, ino = 0;
        qint64 size = 0;
        qint64 lineEnds = 0; // carriage returns
        int tail = 0;        // 0 after a complete line end, 1 just after CR, 2 inside a line
        qint64 lines() const { return lineEnds + (tail == 2 ? 1 : 0); }
    };
    // A log file kept open for appending between lines. Times are
    // milliseconds since the epoch.
    struct OpenFile {
        int fd = -1;
        int dirFd = -1;    // its folder as opened: the file is reached by name in it
        QByteArray name;   // its name in that folder
        quint64 dev = 0, ino = 0;
        qint64 size = 0;          // as far as this process wrote it
        bool counted = false;     // `count` holds its lines
        FileCount count;
        qint64 checkedMs = kNever; // when its path was last looked at
        qint64 usedMs = kNever;    // last line written
    };
    // The file a kind of line went to last, and what that choice rests on.
    struct PathChoice {
        QString directory; // LogDirectory as set
        QString name;      // the Dirwatcher's name (Dirwatcher lines)
        int daily = -1;
        qint64 day = 0;    // Julian day, for daily logs
        QString path;
    };
    static QString parseTimestamp(const QString &text);
    void followClock(qint64 nowMs);
    QString lineTimestamp(const QString &timestamp, qint64 nowMs);
    const QString &linePrefix(int n);
    QString pathFor(LogKind kind, const QDate &day) const;
    QString currentPath(LogKind kind);
    qint64 maxLines();
    static void countBytes(FileCount &c, const char *data, qint64 n);
    static bool countFile(int fd, FileCount &c);

    void appendToBuffer(LogBuffer &buffer, LogEntry entry);
    void writeFileLine(LogKind kind, const QString &timestamp, const QString &text, qint64 nowMs);
    OpenFile *openFile(LogKind kind, const QString &file, qint64 nowMs);
    int openFolder(LogKind kind, const QString &file);
    void refuseEntry(const QString &file, const QString &entry, const QString &why);
    static void closeOpenFile(const OpenFile &f);
    void closeFile(const QString &file);
    void closeIdleFiles(qint64 nowMs);
    bool capped();
    enum class Cut { WhenDue, WhenOver };
    void trim(const QString &path, OpenFile &f, Cut when);
    bool cutIfOver(const QString &path, OpenFile &f, qint64 max, Cut when);
    void reportTrimFailure(const QString &path, qint64 max);
    void trimIdleFiles();
    bool cutFile(OpenFile &f, qint64 keep);
    void echo(const QByteArray &line);
    QString baseName(LogKind kind) const;
    QString logDirectory() const;

    DaemonState &st_;
    corvane::Clock &clock_;
    DaemonUi &ui_;
    const bool echoToStdout_;
    std::function<void(LogKind report, const QString &path)> makeDirectoryPath_;
    LogBuffer totalLog_;
    std::vector<LogBuffer> dirwatcherLogs_{1};
    int errorCount_ = 0;
    int bufferSize_ = 75;
    bool logWindowEnabled_ = true;

    bool creatingFolders_ = false; // a folder-creation failure is being reported
    bool reportingTrim_ = false;   // a failed trim is being reported
    bool reportingRefusal_ = false; // a log file refused is being reported
    QSet<QString> refused_;         // log files whose refusal was reported
    bool closing_ = false;         // the logger goes: nothing more is logged
    QSet<QString> trimFailed_;     // files whose failed trim was reported
    std::unique_ptr<corvane::ClockTimer> idleTrim_; // runs while a file is over its limit
    QHash<QString, OpenFile> files_;
    // The present second as the log renders it, and its day.
    qint64 nowSecs_ = kNever;
    qint64 nowDay_ = 0;
    QString nowText_;
    QString stampIn_, stampOut_; // the last timestamp text a caller passed, rendered
    std::vector<QString> prefixes_; // "[DWn] " by n
    PathChoice systemPath_;
    std::vector<PathChoice> dirwatcherPaths_; // by Dirwatcher index
    QString maxText_;  // MaxLinesLogfile as last read
    qint64 maxLines_ = 0;
    QByteArray line_;  // the bytes of the line being written, reused
    std::unique_ptr<corvane::ClockTimer> echoFlush_; // standard output, at the next turn of the event loop
};

} // namespace corvd

// Logging: the log window buffers, the system and per-Dirwatcher log files, daily folders and trimming.
#pragma once

#include "daemon/State.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <array>
#include <deque>
#include <vector>

namespace corvd {

class Engine;

// One buffered log line (the log window's row data).
struct LogEntry {
    QString Timestamp; // "dd-mm-yyyy hh:nn.ss"
    QString Message;   // the text as stored in that buffer
    QString mType;     // level as decimal text: "0", "1", "2"
};

using LogBuffer = std::deque<LogEntry>;

class Logger {
public:
    explicit Logger(Engine &engine);
    ~Logger();

    // The daemon's one log routine. Kind "S" (system) or "M" (the current
    // Dirwatcher). Timestamp empty = now. Never fails towards its caller.
    // The log window receives ui().addLogLine(T, text, level, dw) with the
    // bare text and dw = the current Dirwatcher's index for kind "M", -1 for
    // kind "S"; the window adds the "[DWn] " prefix where it shows all lines.
    void writeLog(const QString &kind, const QString &text, int level, const QString &timestamp);
    // Cuts a non-daily log file that holds more than MaxLinesLogfile lines
    // to its newest MaxLinesLogfile - 1 lines, through the file path + "_tmp".
    void trimLogFile(const QString &path);
    // Empties the log window, both buffers and the error counter.
    void clearLogs();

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
    QString logFilePath(const QString &kind) const;

private:
    // What is known of a trimmed log file since this process last wrote it:
    // valid while the file keeps its identity and size.
    struct FileCount {
        quint64 dev = 0, ino = 0;
        qint64 size = 0;
        qint64 lineEnds = 0; // carriage returns
        int tail = 0;        // 0 after a complete line end, 1 just after CR, 2 inside a line
        qint64 lines() const { return lineEnds + (tail == 2 ? 1 : 0); }
    };
    static void countBytes(FileCount &c, const char *data, qint64 n);

    void appendToBuffer(LogBuffer &buffer, LogEntry entry);
    void writeFileLine(const QString &kind, const QString &line);
    bool appendLine(const QString &file, const QByteArray &bytes, bool track);
    bool cutFile(const QString &path, FileCount &count, qint64 keep);
    QString baseName(const QString &kind) const;
    QString logDirectory() const;

    Engine &e_;
    LogBuffer totalLog_;
    std::vector<LogBuffer> dirwatcherLogs_{1};
    int errorCount_ = 0;
    int bufferSize_ = 75;
    bool logWindowEnabled_ = true;

    bool creatingFolders_ = false; // a folder-creation failure is being reported
    bool reportingTrim_ = false;   // a failed trim is being reported
    QHash<QString, FileCount> counts_;
};

} // namespace corvd

// A whole configuration as it travels over remote management: the CONFIG
// and SCANNER records of an upload or a download, built from a configuration
// and collected back into one. Daemon and manager use the same code at both
// ends, so what one sends the other reads.
#pragma once

#include "core/ConfigFormat.h"
#include "core/Records.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <bitset>
#include <vector>

namespace corvane::proto {

// The [CONFIGURATION] values of a configuration on the wire: the one record
// of the global settings. A received stream fills every value but
// AutoStartState (which may be left out), all fifteen global constants and
// the modules up to the highest index received.
using ReceivedConfiguration = ConfigGlobals;

// The records of a configuration stream in their order, "CONFIG]~[DONE"
// last. Dirwatcher values are rendered as the configuration writer renders
// them (trimmed texts, "True"/"False", decimals); script lines with an empty
// command name are not sent. AutoStartState is sent only when it holds a
// value; a value that is not set is sent empty.
QStringList buildConfigStream(const ReceivedConfiguration &config,
                              const std::vector<DirwatcherRecord> &dirwatchers);

// Collects the CONFIG and SCANNER records of one transfer.
class ConfigReceiver {
public:
    enum class Outcome {
        Stored,   // the record went into the buffer
        Ignored,  // unknown channel or key
        Done,     // "CONFIG]~[DONE": the stream is over (see isComplete)
        Failed,   // a value or an index that cannot be taken; nothing stored
        TooLarge, // the transfer went past kMaxEntries or kMaxChars; it and
                  // every later record are refused until clear()
    };

    // What one transfer may hold, whoever sends it. A large configuration
    // (1,000 Dirwatchers of 20 script lines) is some 21,000 entries and 4 MB
    // of records; the protocol's indexes alone would let a sender make a
    // million script lines.
    static constexpr qint64 kMaxEntries = 50000;    // Dirwatchers, script lines, modules
    static constexpr qint64 kMaxChars = 32LL << 20; // record text, in characters

    // Starts over: no module, no Dirwatcher, nothing received.
    void clear();
    // One record, split into its fields. SCANNER channels grow the list of
    // Dirwatchers to the index + 1 (never shrink it). Every record given
    // counts towards kMaxChars, taken or not.
    Outcome receive(const QStringList &fields, QString *error = nullptr);
    // Dirwatchers, their script lines and the modules held: every
    // Dirwatcher's Commands (whose element 0 stands for the Dirwatcher
    // itself) and the modules.
    qint64 entriesHeld() const { return entries_; }

    // Whether every record of the stream arrived: all configuration values
    // (AutoStartState may be left out), every module up to the highest index
    // and, for every Dirwatcher up to the highest index, all its values, its
    // fifteen constants and its Enabled record. Script lines cannot be
    // checked: a line with an empty command name is never sent.
    bool isComplete(QString *missing = nullptr) const;
    bool doneReceived() const { return done_; }
    // Why the transfer was refused as TooLarge; empty while within the limits.
    const QString &refusal() const { return refusal_; }

    const ReceivedConfiguration &config() const { return config_; }
    const std::vector<DirwatcherRecord> &dirwatchers() const { return dirwatchers_; }
    // Highest SCANNER index + 1; -1 when none arrived.
    int dirwatcherCount() const { return dirwatchers_.empty() ? -1 : int(dirwatchers_.size()); }

private:
    Outcome receiveConfig(const QStringList &fields, QString *error);
    Outcome receiveScanner(int n, const QStringList &fields, QString *error);
    bool takeEntries(qint64 added, QString *error);
    Outcome refuse(const QString &why, QString *error);

    struct Progress {
        QSet<QString> keys;
        std::bitset<16> constants;
    };
    ReceivedConfiguration config_;
    std::vector<DirwatcherRecord> dirwatchers_;
    std::vector<Progress> progress_;
    QSet<QString> configKeys_;
    std::bitset<16> globalConstants_;
    std::vector<bool> modulesSeen_; // by module index
    qint64 entries_ = 0;           // as entriesHeld() counts them, kept as the buffer changes
    qint64 chars_ = 0;             // record text given so far
    QString refusal_;              // why the transfer went past a limit; empty while within them
    bool done_ = false;
};

} // namespace corvane::proto

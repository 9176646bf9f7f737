// The configuration file "corv5.ini", read and written the same way by the
// daemon and the configuration manager.
//
// Layout: a comment header, the section [CONFIGURATION] with the global
// settings, one section per Dirwatcher, a comment trailer; key=value lines,
// every line ended by CR LF. A file whose first line begins with ";" is
// plain; any other file has every non-blank line scrambled (core/Scramble.h).
//
// Reading goes in three steps, each usable on its own:
//   1. decodeConfigText / readConfigFile: bytes -> decoded lines (LF, CR LF
//      and CR all end a line; scrambled lines are unscrambled);
//   2. ConfigIndex: the section names in file order and the key lines of a
//      section, with their line numbers;
//   3. readConfiguration: the typed values (ConfigGlobals, one
//      DirwatcherRecord per section), with a ConfigIssue for every line that
//      could not be taken.
// Writing: writeConfigText gives the exact file bytes, saveConfigFile puts
// them in place (temporary file, replaced only when complete).
//
// Where the two programs read a line differently, ConfigReadRules says so.
#pragma once

#include "core/Records.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

inline const QString kConfigFileName = QStringLiteral("corv5.ini");
inline const QString kGlobalSectionName = QStringLiteral("CONFIGURATION");
constexpr int kDefaultRemoteAccessPort = 7766;
constexpr int kDefaultCommunicationTimeout = 5;

// A script parameter may hold line breaks (a mail's text); the file keeps
// each script line on one line by writing CR and LF inside a parameter as
// these marks, which the field separator "]~[" never matches. Parameters
// without a line break are written unchanged.
inline const QString kParamCR = QStringLiteral("]~CR~[");
inline const QString kParamLF = QStringLiteral("]~LF~[");
QString encodeParamLineBreaks(const QString &value);
QString decodeParamLineBreaks(QString value);

// ---------------------------------------------------------------- lines

// True when the first line begins with ";" (a plain file), and also for an
// empty text.
bool isPlainConfigData(const QByteArray &data);
// As above for a file; a file that is missing or cannot be read counts as plain.
bool isPlainConfigFile(const QString &path);

// The decoded lines of a file, held as one text with the place of every line
// in it (no string per line). Copies share the text.
class ConfigLines {
public:
    qsizetype size() const { return spans_.size(); }
    bool isEmpty() const { return spans_.isEmpty(); }
    // Line i (0-based); valid while this object (or a copy of it) lives.
    QStringView view(qsizetype i) const
    {
        const Span &s = spans_.at(i);
        return QStringView(text_).sliced(s.offset, s.length);
    }
    QString at(qsizetype i) const { return view(i).toString(); }

    // Builds the lines: the text, then the place of each line in it.
    void setText(QString text) { text_ = std::move(text); }
    void reserve(qsizetype lines) { spans_.reserve(lines); }
    void addLine(qsizetype offset, qsizetype length) { spans_.append({offset, length}); }

    friend bool operator==(const ConfigLines &a, const ConfigLines &b);
    friend bool operator==(const ConfigLines &a, const QStringList &b);

private:
    struct Span {
        qsizetype offset;
        qsizetype length;
    };
    QString text_;
    QList<Span> spans_;
};

// The decoded lines of a configuration file; line number n is lines.at(n - 1).
struct ConfigText {
    bool plain = true;
    ConfigLines lines;
};

// Decodes file bytes: plain when the first line begins with ";", else every
// line is unscrambled with `key` (a line of odd length reads as empty).
ConfigText decodeConfigText(const QByteArray &data, const QString &key);
// The same with the plain/scrambled choice made by the caller.
ConfigText decodeConfigText(const QByteArray &data, const QString &key, bool plain);

// Reads and decodes a file. False with a reason in *error when the file
// cannot be opened or read (a missing file included; callers that treat a
// missing file differently test for it first).
bool readConfigFile(const QString &path, const QString &key, ConfigText *out,
                    QString *error = nullptr);

// ---------------------------------------------------------------- sections

// One key line of a section. Lines that begin with ";" or a blank and empty
// lines are not key lines and are not listed.
struct ConfigEntry {
    int lineNumber = 0; // 1-based line of the file
    QString key;        // text before the first "=", upper-cased, blanks kept
    QString value;      // everything after the first "=" (later "=" kept)
    bool hasEquals = true; // false: a non-empty line without "=" (cannot be taken)
};

struct ConfigSection {
    QString name;           // as asked for
    bool found = false;     // a header matched
    int headerLine = 0;     // 1-based line of the header that matched
    std::vector<ConfigEntry> entries;
};

// Finds sections the way both programs do: a header matches a name when the
// whole line, upper-cased and untrimmed, equals "[" + NAME + "]"; of several
// matching headers the first one counts. A section runs to the next line
// that begins with "[" or to the end of the file.
class ConfigIndex {
public:
    explicit ConfigIndex(const ConfigText &text);

    // One Dirwatcher section of the file: its header line and the line after
    // its last line (0-based).
    struct Span {
        QString name;
        int header = 0;
        int end = 0;
    };
    // Every Dirwatcher section in file order: for every line that begins
    // with "[" and is not "[CONFIGURATION]" (any case), the text between its
    // first and its last character. Each header has its own body, so two
    // sections whose names differ only in letter case keep their own keys.
    // A line that is only "[" names no section: it is left out (see
    // bareHeaderLines) and the sections after it are listed.
    const std::vector<Span> &dirwatcherSections() const { return sections_; }
    QStringList sectionNames() const;
    // 1-based numbers of the lines that hold only "[".
    const std::vector<int> &bareHeaderLines() const { return bareHeaders_; }

    // The section of that name; found == false when no header matches.
    ConfigSection section(const QString &name) const;

    // Line indexes (0-based) of the matching header and of the line after
    // the section's last line; {-1, -1} when no header matches.
    std::pair<int, int> sectionBody(const QString &name) const;

private:
    ConfigText text_;
    QHash<QString, int> firstHeader_; // upper-cased header line -> line index
    std::vector<int> headerLines_;    // indexes of lines that begin with "["
    std::vector<Span> sections_;
    std::vector<int> bareHeaders_;
};

// Why decoded text cannot be taken as a configuration file, or an empty
// text when it can. A file written by either program always holds
// "[CONFIGURATION]": a scrambled file without it was scrambled with another
// key or is no configuration at all (random bytes, a plain file whose first
// line is blank), and a plain file without any section header holds nothing
// to load (cut short, or another kind of file). An empty file is none of
// these: there is nothing in it to lose.
QString unreadableConfigReason(const ConfigText &text);

// ---------------------------------------------------------------- values

// The [CONFIGURATION] values: the one record of the global settings, as the
// file holds them and as they travel over remote management. A key that the
// file does not hold, or that a transfer did not send, is std::nullopt (the
// reader leaves the held value as it is). Every value read from a file has
// passed the check of its kind (see ConfigReadRules), so number keys can be
// taken with valInt()/val() (core/ValueReading.h).
struct ConfigGlobals {
    std::optional<QString> DirwatchTitle;
    std::optional<QString> LogDirectory;
    std::optional<QString> MaxLinesLogfile;
    std::optional<QString> EnableLogging;
    std::optional<QString> EnableLogWindow;
    std::optional<QString> LogwindowFont;
    std::optional<QString> LogwindowFontSize;
    std::optional<QString> DailyLogging;
    std::optional<QString> AutoLogInternalCommands;
    std::optional<QString> PollingRate;
    std::optional<QString> ProcessReadOnlyFiles;
    std::optional<QString> InitialGlobalsValue;
    std::optional<QString> IdleTimestamp;
    std::optional<QString> IdleTimestampValue;
    // GlobalConstant lines in file order: element i fills slot i + 1
    std::vector<QString> globalConstants;
    std::vector<UserDefinedModuleRecord> userModules;
    std::optional<QString> AutoStart;
    std::optional<QString> AutoStartState; // written only when set
    std::optional<QString> RemoteAccessPort;     // an empty value reads as "7766"
    std::optional<QString> CommunicationTimeout; // an empty value reads as "5"
    std::optional<QString> AutoRestart;
    std::optional<QString> EncryptConfig;
    bool operator==(const ConfigGlobals &) const = default;
};

// How a setting's value is checked when a file is read.
enum class SettingKind {
    Text,     // any text
    Number,   // a whole number of the Integer range
    Switch,   // a number; the manager's check boxes take only 0, 1 and 2
    CheckBox, // 0, 1 or 2 in both programs
    Encrypt,  // text to the daemon ("1" = on), a switch to the manager
    Port,     // a UDP port, 1..65535
};

// One setting with a line of its own. The file's writer and reader and the
// remote stream's builder and collector all walk this one table, so a new
// setting is one row here and one member of ConfigGlobals.
struct SettingKey {
    QLatin1StringView name;
    std::optional<QString> ConfigGlobals::*field;
    SettingKind kind;
    bool afterModules;     // its line follows the global constants and the modules
    bool mayBeLeftOut;     // left out of file and stream when it holds no value
    int emptyDefault = -1; // the value an empty text reads as; -1 = none
};
// In the file's order.
const std::vector<SettingKey> &settingKeys();
// The row of a key, letter case ignored; nullptr for none.
const SettingKey *findSettingKey(QStringView key);

// One configured field of a Dirwatcher with a line of its own. Its kind
// follows from the member's type: a text; a whole number of the Integer
// range (int); a truth value, written "True"/"False" (bool); a decimal in
// the file's number form (double). The file's writer and reader and the
// remote stream's builder and collector all walk this one table, so a new
// field is one row here and one member of DirwatcherRecord. Script lines
// and constants repeat and are read and written on their own.
struct DirwatcherKey {
    using Field = std::variant<QString DirwatcherRecord::*, int DirwatcherRecord::*,
                               bool DirwatcherRecord::*, double DirwatcherRecord::*>;
    QLatin1StringView name; // ASCII letters only
    Field field;
    bool trimmed = true;      // a text is written without blanks around it
    bool afterScript = false; // its line follows the script lines and the constants
};
// In the file's order.
const std::vector<DirwatcherKey> &dirwatcherKeys();
// The row of a key, ASCII letter case ignored; nullptr for none.
const DirwatcherKey *findDirwatcherKey(QStringView key);
// A field's value as the file and the stream write it.
QString dirwatcherValueText(const DirwatcherRecord &record, const DirwatcherKey &key);
// Why a value was not taken: none, not a whole number of the Integer range,
// not a truth value.
enum class FieldValueError { None, NotInteger, NotTruth };
// Sets a field from its written form; a value that is not taken leaves the
// field as it was.
FieldValueError setDirwatcherValue(DirwatcherRecord &record, const DirwatcherKey &key, const QString &value);

// How a program takes the lines of a section.
struct ConfigReadRules {
    // A line that cannot be taken is reported as a ConfigIssue and skipped,
    // and the section is read on. With this set the section's read ends at
    // such a line instead (the values before it stay).
    bool stopSectionAtBadLine = false;
    // Constant and GlobalConstant lines fill slots 1..15. A line past the
    // last slot: ignored (false) or a line that cannot be taken (true),
    // reported where a save would leave it out without a word.
    bool extraConstantIsBadLine = false;
    // The switch keys of [CONFIGURATION] (EnableLogging, DailyLogging,
    // AutoLogInternalCommands, ProcessReadOnlyFiles, IdleTimestamp,
    // AutoStart, EncryptConfig) accept only 0, 1 or 2, as check boxes do.
    // EnableLogWindow always does.
    bool switchesLimitedToCheckBoxValues = false;
};

// The two programs' ways of reading. The daemon reads on past a line it
// cannot take and ignores constants past slot 15; the manager, whose boxes
// and lists can only show what fits them and whose saves write what they
// show, also refuses switch values other than 0, 1 and 2 and constants
// past slot 15.
ConfigReadRules daemonReadRules();
ConfigReadRules managerReadRules();

// A line that could not be taken, or (kept) a line that was taken in part.
// A script line of more than 31 fields is kept in both programs, the fields
// after the 31st ignored, so that neither drops a line the other runs.
struct ConfigIssue {
    QString section;   // section name as listed
    int lineNumber = 0;
    QString key;       // upper-cased key (empty for a line without "=")
    QString reason;
    bool kept = false;
};

// Everything a configuration file holds.
struct LoadedConfiguration {
    bool plain = true;
    bool globalSectionFound = false;
    ConfigGlobals globals;
    // One record per listed section, in file order: Name as written in the
    // header, the keys of the first section of that name applied to a new
    // record; an empty RunDays reads as every day.
    std::vector<DirwatcherRecord> dirwatchers;
    std::vector<ConfigIssue> issues;
};

LoadedConfiguration readConfiguration(const ConfigText &text, const ConfigReadRules &rules = {});

// Value readings of the file.
// A truth value: "True"/"False" in any case, or a number (0 false, other
// true). False when the text is neither.
bool readTruthValue(const QString &text, bool *value);
// A number rounded to a whole number (halves to even); false when it lies
// outside [min, max].
bool readInteger(const QString &text, int min, int max, int *value);
constexpr int kIntegerMin = -32768; // the range of an Integer field
constexpr int kIntegerMax = 32767;

// ---------------------------------------------------------------- writing

// The writing program's version for the header line "; Corvane v5.0.1".
QString programVersionForHeader();

struct ConfigWriteOptions {
    bool scramble = false; // every non-blank line scrambled with `key`
    QString key;
    QString version = programVersionForHeader(); // "major.minor.revision"
};

// A number in the file's form: "." as decimal point, at most 15 significant
// digits, no 0 before the point below 1 (.5), no point for whole values.
QString formatConfigNumber(double value);

// The whole file: header, [CONFIGURATION] (every key in order; a nullopt
// value is written empty, a missing AutoStartState is left out; exactly 15
// GlobalConstant lines), one section per Dirwatcher, trailer; CR LF line
// ends. A line break inside a value would split its line, so it is written
// as a blank.
QByteArray writeConfigText(const ConfigGlobals &globals,
                           const std::vector<DirwatcherRecord> &dirwatchers,
                           const ConfigWriteOptions &options);

// Writes the bytes to a temporary file beside `path` and puts it in place of
// the old file only when all was written; on failure the old file is left
// whole and *error tells why. The file can hold passwords: a new file is
// readable by its owner only; an existing file keeps its mode.
bool saveConfigFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace corvane

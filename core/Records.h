// The records that the daemon and the configuration manager share.
#pragma once

#include "core/ParamLanguage.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace corvane {

// Joins the fields of script lines, user-defined modules and remote records.
inline const QString kFieldSeparator = QStringLiteral("]~[");

constexpr int kMaxParams = 30;     // parameters 1..30 of a script line
constexpr int kConstantSlots = 15; // constants and variables 1..15

// One command-script line. Params[0] is never used; parameters 1..30.
struct ScriptCommandRecord {
    QString ModuleName;
    std::array<QString, kMaxParams + 1> Params;

    bool operator==(const ScriptCommandRecord &) const = default;
};

// One file found by a scan; every field is text.
struct ScannedFile {
    QString ScanPathFileName;
    QString ScanPath;
    QString FileName;
    QString FileNameNoExt;
    QString FileNameExt;
    QString FileTimestamp; // "dd-MMM-yyyy hh:mm:ss"
    QString SubDir;        // "." for files of the top directory
    QString FileSize;
    bool operator==(const ScannedFile &) const = default;
};

// An external program offered as a script command.
struct UserDefinedModuleRecord {
    QString Name;
    QString CommandLine;
    QString RunState = QStringLiteral("Normal"); // Normal, Hide, Maximize, Minimize
    int Timeout = 0;                               // seconds
    QString Wait = QStringLiteral("0");            // "1" = yes
    QString TrapError = QStringLiteral("0");
    QString TerminateTimeout = QStringLiteral("0");
    bool operator==(const UserDefinedModuleRecord &) const = default;
};

// One command of a host's command table.
struct ModuleEntry {
    QString Category;
    QString ModuleName;
    int IconIndex = 0;
    QString ProgID; // empty for the built-in commands
    corvane::ParamLanguages ParamLanguages; // of a plug-in command: how it reads its parameters
    bool operator==(const ModuleEntry &) const = default;
};

// One Dirwatcher. The configured fields are shared with the manager; the
// run-time fields are used by the daemon only and are never stored or sent.
struct DirwatcherRecord {
    // configured
    QString Name;
    QString Description;
    QString ScanDirectory;
    int IncludeSubdir = 0;
    QString InputFilter;
    QString RejectFilter;
    bool SkipRejected = false;
    bool RemoveRejected = false;
    bool MoveRejected = false;
    QString MoveRejectedDirectory;
    QString Interval;
    QString Trigger;
    // run time
    QString ScheduleType;
    QString LastRun;
    // configured
    double StableTimer = 0;
    int Enabled = 0; // 0 disabled, 1 enabled, 2 standby
    // run time
    bool ScheduleArmed = false;
    // configured: script lines 1..CommandCount (Commands[0] unused)
    std::vector<ScriptCommandRecord> Commands{1};
    int CommandCount = 0;
    std::array<QString, 17> Constants; // slots 1..15: <LC1>..<LC15>
    // run time: slot n-1 holds <LVn>
    std::array<QString, 17> LocalVariables;
    QString NextRun;
    // configured
    int SingleFileHandling = 0;
    QString InitialLocalsValue;
    // run time
    bool ErrorActionActive = false;
    int ErrorActionLine = 0;
    int ParentScanner = -2;
    std::vector<ScannedFile> Files{1};
    int FileCount = 0;
    int CurrentFile = 0;
    // configured
    QString RunDays = QStringLiteral("1111111"); // Monday first
    // run time
    double RunCount = 0;
};

// True when both records hold the same configured fields (run-time fields
// are ignored): what a save followed by a load must give back.
bool sameConfiguredFields(const DirwatcherRecord &a, const DirwatcherRecord &b);

// The built-in script commands, in command-table order.
const QStringList &builtinCommandNames();

} // namespace corvane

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

// Run days, Monday first, of a Dirwatcher that runs every day: what a new
// Dirwatcher gets and what an empty RunDays reads as.
inline const QString kEveryRunDay = QStringLiteral("1111111");

// One Dirwatcher as configured: what its section of the configuration
// file, its SCANNER records of a remote transfer and the manager hold. The
// daemon keeps what it needs while it runs one beside it (daemon/Dirwatcher.h).
// A new field is one member here and one row of dirwatcherKeys(); the test
// of that table names every member and does not build until the new one
// has its place there.
struct DirwatcherRecord {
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
    double StableTimer = 0;
    int Enabled = 0; // 0 disabled, 1 enabled, 2 standby
    // script lines 1..CommandCount (Commands[0] unused); the script editor
    // keeps room for one line more
    std::vector<ScriptCommandRecord> Commands{1};
    int CommandCount = 0;
    std::array<QString, kConstantSlots + 1> Constants; // slots 1..15: <LC1>..<LC15>; [0] unused
    int SingleFileHandling = 0;
    QString InitialLocalsValue;
    QString RunDays = kEveryRunDay;

    // The same configuration. Room past CommandCount counts too: compare
    // records as read, received or copied.
    bool operator==(const DirwatcherRecord &) const = default;
};

// An empty RunDays reads as every day.
inline void applyRunDaysDefault(DirwatcherRecord &d)
{
    if (d.RunDays.isEmpty())
        d.RunDays = kEveryRunDay;
}

// The built-in script commands, in command-table order.
const QStringList &builtinCommandNames();

} // namespace corvane

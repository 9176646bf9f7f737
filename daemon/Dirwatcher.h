// One Dirwatcher as the daemon holds it: the record that the configuration
// file or an upload gave (core/Records.h), which the manager holds too, and
// what the daemon keeps while it runs the Dirwatcher. The run-time part is
// the daemon's alone: it is never stored, sent or compared, and a loaded or
// received Dirwatcher starts with it empty.
#pragma once

#include "core/Records.h"
#include "daemon/ScannedFiles.h"

#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace corvd {

// What the scheduler, the scanner and the script runner keep of a
// Dirwatcher while the daemon runs it.
struct DirwatcherRunState {
    QString ScheduleType; // derived from Interval at every processing start
    QString LastRun;      // the day of the last firing
    bool ScheduleArmed = false;
    std::array<QString, 17> LocalVariables; // slot n-1 holds <LVn>
    QString NextRun;
    bool ErrorActionActive = false; // the running script has passed its ErrorAction line
    int ErrorActionLine = 0;
    ScannedFiles Files{1};
    int FileCount = 0;
    int CurrentFile = 0;
    double RunCount = 0; // files the script ran on
    // The Dirwatcher whose script runs this one (a fork or a DoWhile pass),
    // -2 for none: set for the length of that run.
    int ParentScanner = -2;
};

struct Dirwatcher : corvane::DirwatcherRecord, DirwatcherRunState {
    Dirwatcher() = default;
    // The Dirwatcher as configured, nothing run yet: what a load or an
    // upload makes of a record.
    Dirwatcher(corvane::DirwatcherRecord configured) : corvane::DirwatcherRecord(std::move(configured)) {}
};

// The configured records of the Dirwatchers, as the file's writer and the
// remote stream take them.
inline std::vector<corvane::DirwatcherRecord> configuredRecords(const std::vector<Dirwatcher> &dirwatchers)
{
    return {dirwatchers.begin(), dirwatchers.end()};
}

} // namespace corvd

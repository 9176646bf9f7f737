// Script file operations: delete and move the scanned file, create directory paths.
#pragma once

#include "daemon/LogKind.h"
#include "daemon/StateFwd.h"

#include <QString>
#include <array>

namespace corvd {

class Logger;

class FileOps {
public:
    FileOps(DaemonState &st, Logger &log);
    ~FileOps();

    // Each operation reports into the log `report` (the Dirwatcher whose
    // script or scan asks for it).
    // Deletes the file; a missing file is a warning, a refused delete an
    // error that sets commandFailed.
    void deleteScanFile(LogKind report, const QString &path);
    // Moves source to the full path target, replacing a file there and
    // creating target's folder first. The replaced file stays until the
    // moved one is in its place.
    void moveScanFile(LogKind report, const QString &source, const QString &target);
    // Makes sure every level of the directory path exists; false (with the
    // error logged and commandFailed set) when a level cannot be created.
    bool makeDirectoryPath(LogKind report, const QString &path, bool quiet);

    // A normal file by that name: a file that is neither hidden nor system.
    static bool normalFileExists(const QString &path);

private:
    DaemonState &st_;
    Logger &log_;
};

} // namespace corvd

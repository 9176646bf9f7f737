// The list of running programs, read from /proc: each process is listed by
// the full path of its executable, or by its short name where the path may
// not be read (a process of another user).
#pragma once

#include <QString>
#include <QStringList>

namespace corvane::platform {

class ProcessList {
public:
    // Rebuilds the list from /proc. Processes without an executable (kernel
    // threads, zombies) are left out.
    static QStringList listProcesses(const QString &procRoot = QStringLiteral("/proc"));
    // Some listed process has `text` in its entry, letter case ignored. An
    // empty text matches any process.
    static bool isProcessRunning(const QString &text);
    // At least two listed processes have `text` in their entry.
    static bool isProcessRunningTwice(const QString &text);
    // At least two live processes of this user, started for this process's
    // system folder, run an executable whose path has `text` in it, letter
    // case ignored. Other users' programs and zombies do not count.
    static bool isOwnProgramRunningTwice(const QString &text, const QString &procRoot = QStringLiteral("/proc"));
    // How many listed processes have `text` in their entry.
    static int countMatches(const QStringList &list, const QString &text);
    // True when another process (not this one) runs the program file named
    // `programName` (its file name, e.g. "corv"): from /proc/<pid>/exe, or
    // /proc/<pid>/comm where exe cannot be read.
    static bool isAnotherInstanceRunning(const QString &programName);
};

} // namespace corvane::platform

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
    // How many listed processes have `text` in their entry.
    static int countMatches(const QStringList &list, const QString &text);
};

} // namespace corvane::platform

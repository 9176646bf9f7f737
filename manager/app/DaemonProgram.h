// The daemon program beside the manager: started on its own for normal
// work, or run with a service switch and waited for. It is always reached
// by its absolute path in the manager's program folder, never through PATH,
// and started with an argument list, never through a shell.
#pragma once

#include <QString>

namespace corv {

// How a run with a switch ended.
struct DaemonRun {
    bool started = false;  // false: the program was missing or could not start
    bool finished = false; // false: it was ended after the time limit
    int exitCode = -1;
    QString output; // what it wrote to standard output and standard error
    QString error;  // why it did not start or finish

    // The daemon reports a failed service action as "ERROR-SERVICE: ..."
    // and may still exit with 0, so the text counts as well as the code.
    bool succeeded() const;
};

class DaemonProgram {
public:
    explicit DaemonProgram(QString programFolder);

    QString path() const;
    bool exists() const;

    // Starts the daemon without arguments in the program folder; it runs on
    // after the manager ends. False with the reason in *error.
    bool start(QString *error = nullptr) const;

    // Runs the daemon with one switch ("-install", "-uninstall") and waits
    // for its end while the program's events are served. Without a window
    // system the daemon writes its messages instead of showing boxes, so
    // nothing waits for a click and its words come back here.
    DaemonRun runSwitch(const QString &switchText) const;

    static constexpr int kRunLimitMs = 120000;

private:
    QString folder_;
    mutable bool running_ = false; // one run at a time
};

} // namespace corv

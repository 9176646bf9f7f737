// User-defined modules: configured external programs run as script commands.
//
// A module line starts the module's program with the configured arguments
// followed by the arguments of the line's parameter 1. The command line is
// split into program and arguments once, from the configured CommandLine and
// from parameter 1 AS WRITTEN in the script (double quotes group, as
// QProcess::splitCommand reads them); placeholders are replaced inside each
// argument of parameter 1 afterwards. So a substituted file name with blanks,
// quotes or ";" stays one argument, and no shell ever reads the line.
//
// The script runner therefore passes the RAW parameter 1 (the line's
// Params[1] before substitution), not the substituted copy.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace corvd {

class Engine;

// A program started by the daemon. It inherits the daemon's environment,
// current directory, standard output and standard error, reads standard
// input from /dev/null, and no other descriptor of the daemon.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess(); // never kills the program
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` (an absolute or relative path, or a name looked up in
    // PATH) with `args`. `detached`: the program runs on its own and is not
    // a child of the daemon (nothing to wait for or reap). Returns false with
    // errorText set when the program cannot be started.
    bool start(const QString &program, const QStringList &args, bool detached);
    QString errorText() const { return error_; }
    pid_t pid() const { return pid_; }

    // True once the program has ended (it is then reaped). Waits up to
    // waitMs of real time for it. A program that ends while the event loop
    // runs is reaped at once.
    bool hasEnded(int waitMs = 0);
    void sendSignal(int sig);

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    QString error_;
    QSocketNotifier *notifier_ = nullptr;
};

class UserModules {
public:
    explicit UserModules(Engine &engine);
    ~UserModules();

    // Runs one module line. `rawArgument` is the line's parameter 1 as
    // written (see above); `name` is the line's upper-cased command name.
    // Outcome: the command-failed flag and the log.
    void runUserDefinedModule(const QString &name, const QString &commandLine, const QString &runState, int timeout,
                              const QString &rawArgument, const QString &wait, const QString &trapError,
                              const QString &terminateTimeout);
    void runUserDefinedModule(const QString &name, const UserDefinedModuleRecord &module, const QString &rawArgument);

    // Program (element 0) and arguments of a module line.
    QStringList buildCommand(const QString &commandLine, const QString &rawArgument);

    // How long a program that is terminated on time-out gets to end after
    // SIGTERM before it is killed.
    static constexpr int kTerminateGraceMs = 5000;

private:
    void fail(const QString &name, const QString &description);
    // Serves events until the child has ended, `limitMs` (< 0: none) has
    // passed or the program is asked to end. True when the child has ended.
    bool waitForChild(ChildProcess &child, qint64 limitMs);
    // Programs the daemon stopped waiting for; kept until they end, so that
    // they are reaped and never linger as zombies.
    void keepUntilEnded(std::unique_ptr<ChildProcess> child);
    void dropEnded();

    Engine &e_;
    std::vector<std::unique_ptr<ChildProcess>> leftRunning_;
};

} // namespace corvd

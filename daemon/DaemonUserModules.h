// User-defined modules: configured external programs run as script commands.
//
// A module line starts the module's program with the configured arguments
// followed by the arguments of the line's parameter 1. The command line is
// split into program and arguments once, from the configured CommandLine and
// from parameter 1 with its placeholders looked up (double quotes group, see
// corvane::splitCommandPieces): the user's constants split like typed text,
// and each value from outside stays inside the argument it stands in. So a
// substituted file name with blanks, quotes or ";" stays one argument, and no
// shell ever reads the line, except a shell the module starts with -c,
// whose script keeps its values literal (corvane::commandWords). A line
// where a value could be read as code again is refused with the command
// interpreter's error, and the module does not run. An unquoted argument
// that comes out empty is dropped; a quoted one ("") stays.
//
// The script runner therefore passes the RAW parameter 1 (the line's
// Params[1] before substitution), not the substituted copy.
#pragma once

#include "core/Clock.h"
#include "daemon/StateFwd.h"

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace corvd {

class Logger;
class Placeholders;
class ScriptRun;

class DaemonUserModules {
public:
    // `exitRequested` answers whether the program is asked to end: a module
    // that still runs then is ended.
    DaemonUserModules(DaemonState &st, corvane::Clock &clock, Logger &log, Placeholders &placeholders,
                      std::function<bool()> exitRequested);
    ~DaemonUserModules();

    // Runs one module line of `run`. `rawArgument` is the line's parameter 1
    // as written (see above); `name` is the line's upper-cased command name.
    // Outcome: the command-failed flag and the log.
    void runUserDefinedModule(const ScriptRun &run, const QString &name, const QString &commandLine,
                              const QString &runState, int timeout, const QString &rawArgument, const QString &wait,
                              const QString &trapError, const QString &terminateTimeout);
    void runUserDefinedModule(const ScriptRun &run, const QString &name, const corvane::UserDefinedModuleRecord &module,
                              const QString &rawArgument);

    // Program (element 0) and arguments of a module line of `run`; empty,
    // with *error set, when the line cannot run.
    QStringList buildCommand(const ScriptRun &run, const QString &commandLine, const QString &rawArgument,
                             QString *error = nullptr);

    // How long a program that is terminated on time-out gets to end after
    // SIGTERM before it is killed.
    static constexpr int kTerminateGraceMs = 5000;

private:
    void fail(const ScriptRun &run, const QString &name, const QString &description);
    // Waits serve the daemon's events on its clock and end when the daemon
    // is asked to end.
    corvane::platform::EventWait eventWait();

    DaemonState &st_;
    corvane::Clock &clock_;
    Logger &log_;
    Placeholders &placeholders_;
    std::function<bool()> exitRequested_;
};

} // namespace corvd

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
// whose script keeps its values literal (corvane::commandWords). An unquoted
// argument that comes out empty is dropped; a quoted one ("") stays.
//
// The script runner therefore passes the RAW parameter 1 (the line's
// Params[1] before substitution), not the substituted copy.
#pragma once

#include "daemon/State.h"

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>

namespace corvd {

class Engine;
class ScriptRun;

class DaemonUserModules {
public:
    explicit DaemonUserModules(Engine &engine);
    ~DaemonUserModules();

    // Runs one module line of `run`. `rawArgument` is the line's parameter 1
    // as written (see above); `name` is the line's upper-cased command name.
    // Outcome: the command-failed flag and the log.
    void runUserDefinedModule(const ScriptRun &run, const QString &name, const QString &commandLine,
                              const QString &runState, int timeout, const QString &rawArgument, const QString &wait,
                              const QString &trapError, const QString &terminateTimeout);
    void runUserDefinedModule(const ScriptRun &run, const QString &name, const UserDefinedModuleRecord &module,
                              const QString &rawArgument);

    // Program (element 0) and arguments of a module line of `run`; empty,
    // with *error set, when the line cannot run.
    QStringList buildCommand(const ScriptRun &run, const QString &commandLine, const QString &rawArgument,
                             QString *error = nullptr);

    // How long a program that is terminated on time-out gets to end after
    // SIGTERM before it is killed.
    static constexpr int kTerminateGraceMs = 5000;

private:
    void fail(const QString &name, const QString &description);
    // Waits serve the daemon's events on its clock and end when the daemon
    // is asked to end.
    corvane::platform::EventWait eventWait();

    Engine &e_;
};

} // namespace corvd

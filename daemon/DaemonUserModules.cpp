#include "daemon/DaemonUserModules.h"

#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/ScriptRun.h"
#include "daemon/State.h"

#include "core/ShellLine.h"

namespace corvd {

using namespace corvane;

using corvane::platform::ChildProcess;

DaemonUserModules::DaemonUserModules(DaemonState &st, corvane::Clock &clock, Logger &log, Placeholders &placeholders,
                                     std::function<bool()> exitRequested)
    : st_(st), clock_(clock), log_(log), placeholders_(placeholders), exitRequested_(std::move(exitRequested))
{
}
DaemonUserModules::~DaemonUserModules() = default;

QStringList DaemonUserModules::buildCommand(const ScriptRun &run, const QString &commandLine, const QString &rawArgument,
                                      QString *error)
{
    // The module's own command line and parameter 1 are split each by
    // itself, so that an open quote in one does not swallow the other; the
    // user's constants split like typed text, values stay inside their
    // words (a shell's -c script keeps them literal for that shell).
    QList<corvane::CommandLineWord> words = corvane::splitCommandPieces({corvane::LinePiece{commandLine}});
    bool ok = true;
    const corvane::LinePieces argument = placeholders_.pieces(run, rawArgument, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("The parameter could not be substituted");
        return {};
    }
    words += corvane::splitCommandPieces(argument);
    const corvane::CommandWords cmd = corvane::commandWords(words, true);
    // A value that would not stay literal is refused as the parameters of
    // every other command are.
    if (!cmd.error.isEmpty())
        placeholders_.refuse(run, cmd.error);
    if (error)
        *error = cmd.error;
    return cmd.words;
}

void DaemonUserModules::fail(const ScriptRun &run, const QString &name, const QString &description)
{
    // Written whatever the verbose setting: a module that failed is an error.
    log_.writeLog(run.log(),
                QStringLiteral("ERROR-USER_DEFINED_MODULE: Error during execution of module [%1] [%2]").arg(name, description),
                2);
    st_.commandFailed = true;
}

corvane::platform::EventWait DaemonUserModules::eventWait()
{
    auto &clock = clock_;
    return {[&clock] { return clock.now().toMSecsSinceEpoch(); },
            [&clock](int ms, const std::function<bool()> &done) { clock.pumpFor(ms, done); },
            [this] { return exitRequested_(); }};
}

void DaemonUserModules::runUserDefinedModule(const ScriptRun &run, const QString &name,
                                       const UserDefinedModuleRecord &module, const QString &rawArgument)
{
    runUserDefinedModule(run, name, module.CommandLine, module.RunState, module.Timeout, rawArgument, module.Wait,
                         module.TrapError, module.TerminateTimeout);
}

void DaemonUserModules::runUserDefinedModule(const ScriptRun &run, const QString &name, const QString &commandLine,
                                       const QString &runState, int timeout, const QString &rawArgument,
                                       const QString &wait, const QString &trapError, const QString &terminateTimeout)
{
    // The window state ("Normal", "Hide", "Maximize", "Minimize") cannot be
    // imposed on another program's windows here; it is not passed on.
    (void)runState;
    const int autoLog = st_.settings.AutoLogInternalCommands;
    if (autoLog == 1)
        log_.writeLog(run.log(), QStringLiteral("Running User-Defined Module [%1]").arg(name), 0);

    QString error;
    QStringList cmd = buildCommand(run, commandLine, rawArgument, &error);
    if (!error.isEmpty()) {
        fail(run, name, error);
        return;
    }
    if (cmd.isEmpty() || cmd.first().isEmpty()) {
        fail(run, name, QStringLiteral("No program given"));
        return;
    }
    QString program = cmd.takeFirst();
    program.replace(QLatin1Char('\\'), QLatin1Char('/'));

    const bool waitForEnd = wait == QLatin1String("1");
    auto owned = std::make_unique<ChildProcess>();
    ChildProcess &child = *owned;
    if (!child.start(program, cmd, !waitForEnd)) {
        fail(run, name, child.errorText());
        return;
    }
    if (!waitForEnd) {
        ChildProcess::leaveRunning(std::move(owned)); // runs by itself; reaped when it ends
        return;
    }

    const qint64 limitMs = timeout > 0 ? qint64(timeout) * 1000 : -1;
    const corvane::platform::EventWait events = eventWait();
    if (child.waitForEnd(limitMs, events))
        return;
    if (exitRequested_()) {
        log_.writeLog(run.log(),
                    QStringLiteral("Module [%1] still running: no longer waiting for it, the daemon is ending").arg(name), 1);
        ChildProcess::leaveRunning(std::move(owned));
        return;
    }
    // Time-out.
    if (terminateTimeout != QLatin1String("1")) {
        ChildProcess::leaveRunning(std::move(owned)); // the program runs on; the command counts as done
        return;
    }
    if (autoLog != 0)
        log_.writeLog(run.log(), QStringLiteral("Module timed-out: terminating....."), 1);
    child.terminate(kTerminateGraceMs, events);
    ChildProcess::leaveRunning(std::move(owned));
    if (trapError == QLatin1String("1"))
        fail(run, name, QStringLiteral("Timed out after %1 seconds").arg(timeout));
}

} // namespace corvd

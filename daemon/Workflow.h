// The workflow commands IfThenElse, DoWhile, ForkDirwatcher and ErrorAction, and the process and window tests they use.
#pragma once

#include "daemon/Params.h"
#include "daemon/StateFwd.h"

#include "core/Clock.h"

#include <QString>
#include <array>
#include <stdexcept>

namespace corvd {

class FileOps;
class Logger;
class Placeholders;
class Processing;
class Scanner;
class ScriptRun;
class ScriptRunner;

// An error while a condition or a workflow step is worked out; its text
// goes into the bracket of the command's error line.
struct WorkflowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Workflow {
public:
    Workflow(DaemonState &st, corvane::Clock &clock, Logger &log, FileOps &fileOps, Scanner &scanner,
             Placeholders &placeholders, Processing &processing, ScriptRunner &runner);
    ~Workflow();

    // Called by the script runner for a line of `run`: IfThenElse with the
    // substituted copy of the line, DoWhile with the raw copy (it
    // substitutes its operands in every pass), ErrorAction with the armed
    // line substituted now.
    void runIfThenElse(ScriptRun &run, const Params &params);
    void runDoWhile(ScriptRun &run, const Params &params);
    void runForkDirwatcher(ScriptRun &run, const QString &name, const QString &commandsOnly);
    void runErrorAction(ScriptRun &run, const Params &params);

    // The condition "A <op> B". Unknown operators are false. Throws
    // WorkflowError when it cannot be worked out.
    bool evaluateCondition(const QString &op, const QString &a, const QString &b);

    bool isProcessRunning(const QString &text);
    bool isProcessRunningTwice(const QString &text);
    // Without a display no window exists: false, with a warning once per
    // daemon run.
    bool windowExists(const QString &title);

private:
    int findDirwatcher(const QString &name) const;
    // Runs the child run's Dirwatcher once: on the parent's file or on its
    // own directory. True when processing was stopped between files.
    bool runTarget(ScriptRun &child, const QString &commandsOnly);
    void deleteCurrentFile(const ScriptRun &run);
    void moveCurrentFile(const ScriptRun &run, const QString &directory);
    void logM(const ScriptRun &run, const QString &text, int level);
    void verbose(const ScriptRun &run, const QString &text, int level = 0);

    DaemonState &st_;
    corvane::Clock &clock_;
    Logger &log_;
    FileOps &fileOps_;
    Scanner &scanner_;
    Placeholders &placeholders_;
    Processing &processing_;
    ScriptRunner &runner_;
    bool noDisplayWarned_ = false;
};

} // namespace corvd

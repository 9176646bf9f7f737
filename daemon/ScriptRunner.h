// The command-script interpreter.
#pragma once

#include "daemon/Params.h"
#include "daemon/StateFwd.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;
class ScriptRun;

class ScriptRunner {
public:
    explicit ScriptRunner(Engine &engine);
    ~ScriptRunner();

    // Runs the script of the run's Dirwatcher once.
    void executeCommandScript(ScriptRun &run);
    // The same for the child run of a fork or a DoWhile loop.
    void executeForkedCommandScript(ScriptRun &run);

    // The busy animation of the notification-area icon starts again from
    // its first frame (at a start of processing, in the service build).
    void resetBusyAnimation() { trayFrame_ = 0; }
    // One frame further (a script step, a plug-in message).
    void advanceBusyAnimation();

private:
    enum class LineEnd { Next, EndRun };

    void run(ScriptRun &run, bool forked);
    LineEnd runLine(ScriptRun &run, int line, const QString &name, const ScriptCommandRecord &cmd);
    void dispatch(ScriptRun &run, int line, const QString &name, const Params &raw, const Params &sub);
    void searchCommand(ScriptRun &run, const QString &name, const Params &raw, const Params &sub);

    Engine &e_;
    int trayFrame_ = 0;
};

} // namespace corvd

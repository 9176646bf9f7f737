// The command-script interpreter.
#pragma once

#include "daemon/Params.h"
#include "daemon/StateFwd.h"

#include "core/Clock.h"

#include <QString>
#include <array>
#include <functional>

namespace corvd {

class DaemonUi;
class DaemonUserModules;
class Logger;
class Placeholders;
class PluginHost;
class Processing;
class ScriptRun;
class Workflow;

class ScriptRunner {
public:
    // Processing, the workflow commands and the plug-in host are made after
    // the runner (each of them runs scripts or reports to it in turn):
    // they come through `processing`, `workflow` and `plugins`.
    ScriptRunner(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log, Placeholders &placeholders,
                 DaemonUserModules &userModules, std::function<Processing &()> processing,
                 std::function<Workflow &()> workflow, std::function<PluginHost &()> plugins);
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
    LineEnd runLine(ScriptRun &run, int line, const QString &name, const corvane::ScriptCommandRecord &cmd);
    void dispatch(ScriptRun &run, int line, const QString &name, const Params &raw, const Params &sub);
    void searchCommand(ScriptRun &run, const QString &name, const Params &raw, const Params &sub);

    DaemonState &st_;
    corvane::Clock &clock_;
    DaemonUi &ui_;
    Logger &log_;
    Placeholders &placeholders_;
    DaemonUserModules &userModules_;
    std::function<Processing &()> processing_;
    std::function<Workflow &()> workflow_;
    std::function<PluginHost &()> plugins_;
    int trayFrame_ = 0;
};

} // namespace corvd

/*
 * Builds the daemon's subsystems around one shared state and wires them by reference, then serves
 * as the place where logging and exit requests enter. Construction order carries the wiring: a
 * subsystem made earlier is passed directly, one made later is reached through a lambda that looks
 * up the member when called. An exit request only sets a flag and calls a callback; subsystems
 * given a lambda on that flag find out by asking.
 */
#include "daemon/Engine.h"

#include "daemon/AccessControl.h"
#include "daemon/ConfigTransfer.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/FileOps.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/PluginHost.h"
#include "daemon/Processing.h"
#include "daemon/RemoteServer.h"
#include "daemon/Scanner.h"
#include "daemon/Scheduler.h"
#include "daemon/State.h"
#include "daemon/ScriptRunner.h"
#include "daemon/Startup.h"
#include "daemon/DaemonUserModules.h"
#include "daemon/Workflow.h"

namespace corvd {

using namespace corvane;

// The options are copied, but the clock, boxes, ui and registry they point to are not owned: they
// must be non-null here and outlive the engine. The logger's lambda uses `fileOps_`, still null at
// this point, so no log folder may be made until the next statement has run.
Engine::Engine(const EngineOptions &options)
    : state_(std::make_unique<DaemonState>()), st(*state_), opt_(options)
{
    // The log's folders are made as a script's MakeDirectory makes them.
    logger_ = std::make_unique<Logger>(st, *opt_.clock, *opt_.ui, opt_.echoLogToStdout,
                                       [this](LogKind report, const QString &path) { fileOps_->makeDirectoryPath(report, path, true); });
    fileOps_ = std::make_unique<FileOps>(st, *logger_);
    access_ = std::make_unique<AccessControl>(*opt_.registry);
    config_ = std::make_unique<DaemonConfigStore>(st, *opt_.ui, *opt_.boxes, *logger_, *access_, *opt_.registry,
                                                  opt_.echoLogToStdout);
    placeholders_ = std::make_unique<Placeholders>(st, *opt_.clock, *logger_);
    scanner_ = std::make_unique<Scanner>(st, *opt_.clock, *logger_, *placeholders_, *fileOps_);
    // The lambda reads the flag afresh at each call, so an exit requested while a module is being
    // waited for ends that wait.
    userModules_ = std::make_unique<DaemonUserModules>(st, *opt_.clock, *logger_, *placeholders_,
                                                       [this] { return exitRequested_; });
    // Processing, workflow and plugins need the runner at their own construction, so it gets
    // accessors; calling one before this constructor has made its target would dereference null.
    runner_ = std::make_unique<ScriptRunner>(
        st, *opt_.clock, *opt_.ui, *logger_, *placeholders_, *userModules_,
        [this]() -> Processing & { return *processing_; }, [this]() -> Workflow & { return *workflow_; },
        [this]() -> PluginHost & { return *plugins_; });
    scheduler_ = std::make_unique<Scheduler>(st, *opt_.clock, *opt_.ui, *logger_, *scanner_, *runner_,
                                             [this]() -> Processing & { return *processing_; });
    processing_ = std::make_unique<Processing>(
        st, *opt_.clock, *opt_.ui, *logger_, *scheduler_, *runner_, *config_,
        [this]() -> RemoteServer & { return *remote_; }, opt_.programDir, opt_.serviceBuild,
        [this](int exitCode) { requestExit(exitCode); }, [this] { return exitRequested_; });
    workflow_ = std::make_unique<Workflow>(st, *opt_.clock, *logger_, *fileOps_, *scanner_, *placeholders_, *processing_,
                                           *runner_);
    plugins_ = std::make_unique<PluginHost>(st, *opt_.clock, *logger_, *config_, *runner_, *processing_, *scheduler_,
                                            opt_.programDir);
    transfer_ = std::make_unique<ConfigTransfer>(st, *opt_.clock, *opt_.ui, *logger_, *config_, *processing_,
                                                 [this]() -> RemoteServer & { return *remote_; },
                                                 [this] { return exitRequested_; });
    remote_ = std::make_unique<RemoteServer>(st, *opt_.clock, *logger_, *processing_, *access_, *transfer_,
                                             *opt_.registry, opt_.serviceBuild, [this] { return exitRequested_; });
    startup_ = std::make_unique<Startup>(st, *opt_.ui, *opt_.boxes, *opt_.registry, *logger_, *config_, *processing_,
                                         *scheduler_, *plugins_, *remote_, opt_.programDir, opt_.serviceBuild,
                                         opt_.service, [this] { return exitRequested_; });
}

// Defined here because the header only forward-declares the subsystems, and `unique_ptr` needs
// complete types to delete them. `state_`, declared first, is destroyed last, so the subsystems'
// references to it stay valid.
Engine::~Engine() = default;

// The qualification is needed: unqualified, the name would find this member instead of the
// namespace function.
QString Engine::scrambleKey() const { return corvane::scrambleKey(*opt_.registry); }

void Engine::writeLog(LogKind kind, const QString &text, int level, const QString &timestamp)
{
    logger_->writeLog(kind, text, level, timestamp);
}

void Engine::updateMonitor(int dirwatcher, MonitorState state, const QString &status, const QString &queue, const QString &lastCommand,
                           const QString &parent)
{
    logger_->updateMonitor(dirwatcher, state, status, queue, lastCommand, parent);
}

void Engine::requestExit(int exitCode)
{
    // Flag and code are set before the callback, so it already sees both. A repeated request
    // overwrites the code and calls back again: 3, then the default, leaves 0.
    exitRequested_ = true;
    exitCode_ = exitCode;
    // Calling an empty `std::function` would throw; without a callback the flag alone carries the
    // request.
    if (onExit)
        onExit(exitCode);
}

} // namespace corvd

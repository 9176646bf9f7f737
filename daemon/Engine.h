// The daemon engine: it owns the shared state and every subsystem, makes
// them in an order that lets each take the collaborators it uses, and
// hands those over at construction; where two need each other, the one
// made first gets an accessor of the other. No subsystem holds the engine:
// it is only where they are made and where the program and its tests find
// them.
#pragma once

#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/DaemonUi.h"
#include "daemon/LogKind.h"
#include "daemon/StateFwd.h"

#include <functional>
#include <memory>

namespace corvd {

class Logger;
class FileOps;
class DaemonConfigStore;
class Startup;
class Processing;
class Scheduler;
class Scanner;
class Placeholders;
class ScriptRunner;
class Workflow;
class DaemonUserModules;
class PluginHost;
class RemoteServer;
class ConfigTransfer;
class AccessControl;
class ServiceSystem;

struct EngineOptions {
    corvane::Clock *clock = nullptr;          // required
    corvane::MessageBoxes *boxes = nullptr;   // required
    DaemonUi *ui = nullptr;                   // required
    corvane::SettingsStore *registry = nullptr; // required
    QString programDir;   // folder of the executable: Plugins/, the manager
    bool serviceBuild = true; // corvd-nt (true) or corvd-nont (false)
    bool echoLogToStdout = false; // headless: log lines also to stdout
    ServiceSystem *service = nullptr; // user accounts and systemctl; null: the machine's own
};

class Engine {
    // Held apart so that this header needs only the state's name; declared
    // before `st`, which refers to it.
    std::unique_ptr<DaemonState> state_;

public:
    explicit Engine(const EngineOptions &options);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    DaemonState &st;

    corvane::Clock &clock() { return *opt_.clock; }
    corvane::MessageBoxes &boxes() { return *opt_.boxes; }
    DaemonUi &ui() { return *opt_.ui; }
    corvane::SettingsStore &registry() { return *opt_.registry; }
    const EngineOptions &options() const { return opt_; }
    QString scrambleKey() const;

    Logger &logger() { return *logger_; }
    FileOps &fileOps() { return *fileOps_; }
    DaemonConfigStore &config() { return *config_; }
    Startup &startup() { return *startup_; }
    Processing &processing() { return *processing_; }
    Scheduler &scheduler() { return *scheduler_; }
    Scanner &scanner() { return *scanner_; }
    Placeholders &placeholders() { return *placeholders_; }
    ScriptRunner &runner() { return *runner_; }
    Workflow &workflow() { return *workflow_; }
    DaemonUserModules &userModules() { return *userModules_; }
    PluginHost &plugins() { return *plugins_; }
    RemoteServer &remote() { return *remote_; }
    AccessControl &access() { return *access_; }

    // WriteLog: the daemon's one log routine.
    void writeLog(LogKind kind, const QString &text, int level, const QString &timestamp = {});
    // The activity monitor's row of the Dirwatcher at `dirwatcher`, while it is shown.
    void updateMonitor(int dirwatcher, MonitorState state, const QString &status, const QString &queue = {},
                       const QString &lastCommand = {}, const QString &parent = {});

    // Asks the program to end (the event loop quits; tests look at the flag).
    std::function<void(int exitCode)> onExit;
    bool exitRequested() const { return exitRequested_; }
    int exitCode() const { return exitCode_; }
    void requestExit(int exitCode = 0);

private:
    EngineOptions opt_;
    bool exitRequested_ = false;
    int exitCode_ = 0;
    std::unique_ptr<Logger> logger_;
    std::unique_ptr<FileOps> fileOps_;
    std::unique_ptr<DaemonConfigStore> config_;
    std::unique_ptr<Startup> startup_;
    std::unique_ptr<Processing> processing_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<Scanner> scanner_;
    std::unique_ptr<Placeholders> placeholders_;
    std::unique_ptr<ScriptRunner> runner_;
    std::unique_ptr<Workflow> workflow_;
    std::unique_ptr<DaemonUserModules> userModules_;
    std::unique_ptr<PluginHost> plugins_;
    // declared before the remote server, which uses it, so that it outlives it
    std::unique_ptr<ConfigTransfer> transfer_;
    std::unique_ptr<RemoteServer> remote_;
    std::unique_ptr<AccessControl> access_;
};

} // namespace corvd

// The plug-in host: the command table and the execution of plug-in commands.
#pragma once

#include "daemon/LogKind.h"
#include "daemon/Params.h"
#include "daemon/StateFwd.h"

#include "core/Clock.h"

#include <QString>
#include <array>
#include <memory>

namespace corvane::plugin {
class ObjectRegistry;
class PluginLoader;
} // namespace corvane::plugin

namespace corvd {

class DaemonConfigStore;
class Logger;
class Processing;
class Scheduler;
class ScriptRun;
class ScriptRunner;

class PluginHost {
public:
    // `programDir` holds the Plugins folder.
    PluginHost(DaemonState &st, corvane::Clock &clock, Logger &log, DaemonConfigStore &config, ScriptRunner &runner,
               Processing &processing, Scheduler &scheduler, QString programDir);
    ~PluginHost();

    // Builds the command table: the seven built-ins, then every command of
    // every plug-in in the program's Plugins folder. A plug-in that cannot be
    // loaded or listed is skipped with a warning naming it (pluginNames
    // still lists it).
    void loadModuleList();
    // Of the libraries the last loadModuleList found: how many loaded and
    // listed their commands, how many were skipped.
    int loadedCount() const { return loaded_; }
    int skippedCount() const { return skipped_; }
    // Appends the base names of the library files in folder to pluginNames.
    void listPluginFiles(const QString &folder);
    // Runs one plug-in command of `run` on the substituted parameters (index
    // k holds parameter k). Takes back variables (local ones into the run's
    // Dirwatcher), the failure flag and kept messages. Throws
    // std::runtime_error with a description when the plug-in cannot be
    // created or one of its members fails; nothing else that a plug-in
    // raises gets out.
    void executePluginCommand(const ScriptRun &run, const corvane::ModuleEntry &entry, const Params &params);

    // Where "corvd.IPCdaemon" is registered; handed to every plug-in.
    corvane::plugin::ObjectRegistry &registry() { return *registry_; }

    // While one lives, the messages a plug-in sends through
    // "corvd.IPCdaemon" are lines of `run`'s Dirwatcher: the command at work
    // belongs to it. Nests (a command that lets events run may see another).
    class CommandOf {
    public:
        CommandOf(PluginHost &host, const ScriptRun &run) : host_(host), before_(host.commandRun_)
        {
            host_.commandRun_ = &run;
        }
        ~CommandOf() { host_.commandRun_ = before_; }
        CommandOf(const CommandOf &) = delete;
        CommandOf &operator=(const CommandOf &) = delete;

    private:
        PluginHost &host_;
        const ScriptRun *const before_;
    };
    // The log of a plug-in message: that of the running command's
    // Dirwatcher; with no command at work, that of the Dirwatcher the
    // scheduler came to last.
    LogKind messageLog() const;

private:
    corvane::plugin::PluginLoader &loader();

    DaemonState &st_;
    corvane::Clock &clock_;
    Logger &log_;
    DaemonConfigStore &config_;
    ScriptRunner &runner_;
    Processing &processing_;
    Scheduler &scheduler_;
    QString programDir_;
    const ScriptRun *commandRun_ = nullptr;
    int loaded_ = 0;
    int skipped_ = 0;
    std::unique_ptr<corvane::plugin::ObjectRegistry> registry_;
    std::unique_ptr<corvane::plugin::PluginLoader> loader_;
};

} // namespace corvd

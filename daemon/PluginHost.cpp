/*
 * Builds the daemon's command table from the built-in names and the commands of the plug-ins
 * found, and runs plug-in commands for scripts. loadModuleList stores each plug-in command with
 * its ProgID; executePluginCommand later takes such an entry, creates the toolbox of that ProgID
 * through the shared loader and copies its results into the daemon state. The registry offers
 * plug-ins one object for messages and one for waiting. commandRun_, set while a command works,
 * decides whose log the messages go to.
 */
#include "daemon/PluginHost.h"

#include "core/SettingsStore.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/Ipc.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "daemon/Scheduler.h"
#include "daemon/ScriptRun.h"
#include "daemon/State.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "plugins/framework/PluginLoader.h"

#include <stdexcept>
#include <utility>

namespace corvd {

using namespace corvane;

using corvane::plugin::ObjectRegistry;
using corvane::plugin::PluginLoader;
using corvane::plugin::Toolbox;

namespace {

// Rethrowing recovers the type of a captured exception. error must not be null, so this is called
// inside catch blocks with std::current_exception.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Unexpected error in plug-in");
    }
}

} // namespace

PluginHost::PluginHost(DaemonState &st, corvane::Clock &clock, Logger &log, DaemonConfigStore &config,
                       ScriptRunner &runner, Processing &processing, Scheduler &scheduler, QString programDir)
    : st_(st), clock_(clock), log_(log), config_(config), runner_(runner), processing_(processing),
      scheduler_(scheduler), programDir_(std::move(programDir)), registry_(std::make_unique<ObjectRegistry>())
{
    // The factories capture this, so the host must outlive the objects they make. The log is
    // passed as a function, so that it can be chosen when a message comes and not when the object
    // is made.
    registry_->registerClass(kIpcDaemonProgId, [this]() -> std::unique_ptr<QObject> {
        return std::make_unique<IpcDaemon>(log_, runner_, [this] { return messageLog(); });
    });
    // A plug-in command that waits keeps the daemon's timers, remote
    // requests and End request served, and learns when the daemon ends.
    registry_->registerClass(corvane::plugin::kHostEventsProgId, [this]() -> std::unique_ptr<QObject> {
        return std::make_unique<corvane::plugin::HostEvents>(clock_,
                                                             [this] { return processing_.ending(); });
    });
}

// Defined here, where ObjectRegistry and PluginLoader are complete types. loader_ is declared
// after registry_ and so is destroyed first; it holds a plain pointer to the registry.
PluginHost::~PluginHost() = default;

LogKind PluginHost::messageLog() const
{
    return commandRun_ ? commandRun_->log() : LogKind::dirwatcher(scheduler_.lastFired());
}

PluginLoader &PluginHost::loader()
{
    // Made at first use and then kept, so listing and running commands share one loader.
    if (!loader_) {
        loader_ = std::make_unique<PluginLoader>(corvane::plugin::pluginFolder(programDir_),
                                                 registry_.get());
        // Libraries that loaded cleanly are not tried again at the next
        // start, and one that brought the daemon down is named and skipped.
        loader_->rememberIn(corvane::systemFolder(), QStringLiteral("corvd"));
    }
    return *loader_;
}

void PluginHost::listPluginFiles(const QString &folder)
{
    try {
        st_.pluginNames << corvane::plugin::listPluginFiles(folder, [this] { clock_.pumpPending(); });
    } catch (...) {
        // the names found so far stay
    }
}

void PluginHost::loadModuleList()
{
    DaemonState &st = st_;
    // Index 0 stays blank, the built-ins take 1 to 7 and the first plug-in command gets 8.
    // Assigning drops the earlier table, so a repeated load does not double entries.
    st.moduleTable.assign(8, ModuleEntry{});
    const QStringList &builtins = corvane::builtinCommandNames();
    for (int i = 0; i < 7 && i < builtins.size(); ++i)
        st.moduleTable[size_t(i + 1)].ModuleName = builtins.at(i);
    st.pluginNames.clear();
    loaded_ = 0;
    skipped_ = 0;
    listPluginFiles(corvane::plugin::pluginFolder(programDir_));

    // The loop walks a copy, because pumpPending lets events run between plug-ins and a change to
    // pluginNames must not disturb it.
    const QStringList names = st.pluginNames;
    for (const QString &name : names) {
        const QString progId = name + QStringLiteral(".toolbox");
        try {
            std::unique_ptr<Toolbox> toolbox = loader().create(progId);
            toolbox->init();
            const int n = toolbox->moduleCount();
            // moduleInfo counts from 1, while localVar, globalVar and message count from 0.
            for (int i = 1; i <= n; ++i) {
                ModuleEntry entry;
                const corvane::plugin::ModType info = toolbox->moduleInfo(i);
                entry.ModuleName = info.Name;
                entry.ParamLanguages = info.ParamLanguages;
                entry.ProgID = progId;
                st.moduleTable.push_back(entry);
            }
            ++loaded_;
        } catch (...) {
            // The daemon starts without it; the operator learns which
            // library failed and why.
            ++skipped_;
            config_.warn(QStringLiteral("WARNING-LOAD_PLUGIN: Plugin [%1] skipped: %2")
                                 .arg(name, describe(std::current_exception())));
        }
        clock_.pumpPending();
    }
}


void PluginHost::executePluginCommand(const ScriptRun &run, const ModuleEntry &entry,
                                      const Params &params)
{
    DaemonState &st = st_;
    QString description;
    try {
        std::unique_ptr<Toolbox> toolbox = loader().create(entry.ProgID);
        toolbox->init();
        toolbox->setAutoLog(st.settings.AutoLogInternalCommands == 1);
        // The unused slot 0 is passed too, so that index k in data is parameter k.
        QStringList data;
        for (const QString &p : params)
            data << p;
        {
            // The inner block ends CommandOf right after execute, even when it throws, so that
            // later messages are not credited to a finished command.
            CommandOf command(*this, run);
            toolbox->execute(entry.ModuleName, data);
        }

        // The script may have been replaced while the command let events run.
        Dirwatcher *dw = run.record();
        // Only variables marked Use are taken back; the others keep their values. Without a record
        // the local ones are dropped, but the global ones are still stored. localVar(0) lands in
        // the entry that <LV1> reads.
        for (int i = 0; i < 15; ++i) {
            const corvane::plugin::VarType v = toolbox->localVar(i);
            if (v.Use && dw)
                dw->LocalVariables[size_t(i)] = v.Value;
        }
        for (int i = 0; i < 15; ++i) {
            const corvane::plugin::VarType v = toolbox->globalVar(i);
            if (v.Use)
                st.globalVariables[size_t(i)] = v.Value;
        }
        // When execute throws, control never gets here: variables, commandFailed and kept messages
        // are not taken over, and the caller learns of it by the exception.
        st.commandFailed = toolbox->error();
        const int count = toolbox->messageCount();
        for (int k = 0; k < count; ++k) {
            const corvane::plugin::MessageType m = toolbox->message(k);
            log_.writeLog(run.log(), m.Message, m.Mtype, m.Timestamp);
        }
        return;
    } catch (...) {
        // Whatever was thrown is reduced to its text, so that callers meet one type. Something not
        // derived from std::exception arrives as "Unexpected error in plug-in".
        description = describe(std::current_exception());
    }
    throw std::runtime_error(description.toStdString());
}

} // namespace corvd

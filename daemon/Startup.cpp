#include "daemon/Startup.h"

#include "core/ConfigFormat.h"
#include "core/ProgramStart.h"
#include "core/SettingsStore.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/Engine.h"
#include "daemon/PluginHost.h"
#include "daemon/Processing.h"
#include "daemon/RemoteServer.h"
#include "daemon/Scheduler.h"
#include "daemon/Service.h"
#include "daemon/State.h"
#include "platform/ProcessList.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace corvd {

namespace {
constexpr LogKind kSystem = LogKind::System;

// One step of the initialisation: a failure inside it is ignored and the
// sequence goes on with the next step.
template <typename F>
void step(F &&f)
{
    try {
        f();
    } catch (...) {
    }
}
} // namespace

Startup::Startup(Engine &engine)
    : e_(engine), instanceLock_(std::make_unique<corvane::InstanceLock>(QStringLiteral("corvd")))
{
    processRunningTwice = [](const QString &name) { return corvane::platform::ProcessList::isOwnProgramRunningTwice(name); };
}

Startup::~Startup() = default;

// ------------------------------------------------------------ single instance

QString Startup::instanceLockPath() const { return instanceLock_->path(); }

bool Startup::acquireInstanceLock() { return instanceLock_->tryAcquire(); }

void Startup::refuseAsSecondInstance()
{
    e_.boxes().show(QStringLiteral("Corvane Daemon"),
                    QStringLiteral("Another instance of Corvane Daemon is already running!"),
                    corvane::BoxIcon::Warning);
    e_.processing().endProgram();
}

// ------------------------------------------------------------ start

void Startup::main(const QString &commandLine)
{
    e_.st.scrambleEnabled = true;
    // A second daemon for the same system folder would share its settings,
    // its port and its files: it says why it ends instead of ending silently.
    if (!acquireInstanceLock()) {
        refuseAsSecondInstance();
        return;
    }
    e_.processing().waitSeconds(2);
    // Ended during the pause (a signal, a window): start-up goes no further.
    if (e_.exitRequested() || e_.processing().ending())
        return;
    step([&] {
        e_.ui().setTrayIconPresent(true);
        e_.ui().startStartupAnimation();
    });
    step([&] { e_.ui().setBusyCursor(true); });
    initDaemon(commandLine);
    if (e_.processing().ending())
        return;
    autoStarting();
}

void Startup::initDaemon(const QString &commandLine)
{
    DaemonState &st = e_.st;
    step([&] {
        st.versionText = QStringLiteral("%1.%2").arg(CORVANE_VERSION_MAJOR).arg(CORVANE_VERSION_MINOR);
    });
    step([&] { st.configPath = corvane::defaultConfigPath(); });
    step([&] {
        st.dirwatchers.clear();
        st.processing = false;
        st.loggingReady = false;
    });
    step([&] { e_.ui().setCaption(QStringLiteral("Corvane Daemon v") + st.versionText); });
    step([&] {
        st.idleMinutes = 0;
        st.hiddenMode = false;
        st.plainConfigFile = false;
        st.configBusy = false;
        st.monitorVisible = false;
    });

    checkCommandLine(commandLine);
    if (e_.processing().ending())
        return; // usage box, other instance, service action: start-up goes no further

    step([&] { e_.plugins().loadModuleList(); });
    step([&] {
        // A missing file loads nothing and leaves a warning for the log.
        e_.config().reloadConfiguration();
    });
    step([&] {
        if (st.hiddenMode)
            e_.ui().setTrayIconPresent(false);
    });
    step([&] { e_.remote().bindRemoteSocket(); });
    st.loggingReady = true;
    step([&] {
        e_.writeLog(kSystem, QStringLiteral("Program Started, version %1.%2.%3")
                                 .arg(CORVANE_VERSION_MAJOR).arg(CORVANE_VERSION_MINOR).arg(CORVANE_VERSION_PATCH), 0);
    });
    step([&] { e_.writeLog(kSystem, QStringLiteral("%1 Plugins loaded").arg(st.pluginNames.size()), 0); });
    step([&] { e_.writeLog(kSystem, QStringLiteral("%1 Dirwatchers loaded").arg(st.dirwatcherCount()), 0); });
    step([&] { e_.writeLog(kSystem, QStringLiteral("Daemon initialized"), 0); });
    // Warnings of the first load (skipped lines, a missing file) came before
    // the log was ready: they follow the start lines.
    step([&] { e_.config().logPendingWarnings(); });
    // The wake-up timer ticks every minute from here on; it acts only
    // while AutoRestart holds a time.
    step([&] { e_.scheduler().switchOnWakeUpTimer(); });
    step([&] {
        e_.ui().stopStartupAnimation();
        if (!st.hiddenMode)
            e_.ui().setTrayPicture(5);
    });
    step([&] { e_.ui().setBusyCursor(false); });
}

QString Startup::usageText() const
{
    return corvane::usageText(QStringLiteral("corvd"), e_.options().serviceBuild ? QStringLiteral("corv5.ini")
                                                                                 : QStringLiteral("corv5b.ini"));
}

void Startup::checkCommandLine(const QString &commandLine)
{
    if (commandLine.isEmpty()) {
        if (processRunningTwice && processRunningTwice(QStringLiteral("corvd")))
            refuseAsSecondInstance();
        return;
    }
    if (corvane::isHelpSwitch(commandLine)) {
        e_.boxes().show(QStringLiteral("Corvane Daemon"), usageText());
        e_.processing().endProgram();
        return;
    }
    if (commandLine == QLatin1String("-install") || commandLine == QLatin1String("-uninstall")) {
        if (e_.options().serviceBuild)
            runServiceAction(commandLine);
        else
            e_.processing().endProgramNow(); // no service is touched
        return;
    }
    e_.st.configPath = commandLine;
}

QString Startup::serviceLogDirectory() const
{
    // The service runs the default configuration: its log folder is what
    // the service will write besides the system folder.
    corvane::ConfigText text;
    if (!QFileInfo::exists(corvane::defaultConfigPath())
        || !corvane::readConfigFile(corvane::defaultConfigPath(), e_.scrambleKey(), &text))
        return {};
    return corvane::readConfiguration(text, corvane::daemonReadRules()).globals.LogDirectory.value_or(QString());
}

void Startup::runServiceAction(const QString &commandLine)
{
    static HostServiceSystem hostSystem;
    ServiceSystem &sys = e_.options().service ? *e_.options().service : hostSystem;
    auto fail = [&](const QString &why) {
        e_.boxes().show(QStringLiteral("SERVICE ERROR"), QStringLiteral("ERROR-SERVICE: Corvane Service Error: ") + why,
                        corvane::BoxIcon::Critical);
        // A script or an installer that ran "-install" learns of the failure
        // from the exit code too.
        e_.processing().endProgramNow(1);
    };
    const ServiceSettings settings = readServiceSettings(e_.registry());
    if (const QString why = validateServiceSettings(settings); !why.isEmpty())
        return fail(why); // nothing is written from a value that could change the unit

    if (!commandLine.isEmpty()) {
        QString error;
        if (isServiceInstalled(settings)) {
            if (!uninstallService(settings, sys, &error))
                return fail(error);
            e_.processing().waitSeconds(1);
        }
        if (commandLine == QLatin1String("-install")) {
            const QString program = QDir(e_.options().programDir).absoluteFilePath(QStringLiteral("corvd"));
            if (!installService(settings, sys, program, corvane::systemFolder(), serviceLogDirectory(), &error))
                return fail(error);
            e_.processing().waitSeconds(1);
        }
        e_.processing().endProgramNow();
        return;
    }
    // Start mode 3: only a daemon that systemd started announces itself and
    // starts processing; started any other way it stays stopped.
    if (runningUnderServiceManager() && notifyServiceManager(QByteArrayLiteral("READY=1\nSTATUS=Corvane - Service Started")))
        e_.processing().controlProcessing(QStringLiteral("Start"));
}

void Startup::autoStarting()
{
    DaemonState &st = e_.st;
    if (st.settings.AutoStart != 1)
        return;
    switch (st.settings.AutoStartState) {
    case 1:
        e_.ui().showMainWindow(true);
        e_.writeLog(kSystem, QStringLiteral("AutoStarting - Normal"), 0);
        e_.processing().controlProcessing(QStringLiteral("Start"));
        break;
    case 2:
        e_.writeLog(kSystem, QStringLiteral("AutoStarting - SystemTray"), 0);
        e_.processing().controlProcessing(QStringLiteral("Start"));
        break;
    case 3:
        if (e_.options().serviceBuild) {
            e_.writeLog(kSystem, QStringLiteral("AutoStarting - Service"), 0);
            runServiceAction(QString());
        }
        break;
    case 4:
        e_.writeLog(kSystem, QStringLiteral("AutoStarting - SystemTray"), 0);
        st.hiddenMode = true;
        e_.processing().controlProcessing(QStringLiteral("Start"));
        break;
    default:
        break;
    }
}

} // namespace corvd

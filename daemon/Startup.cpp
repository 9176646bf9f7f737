#include "daemon/Startup.h"

#include "core/ConfigFormat.h"
#include "core/ProgramStart.h"
#include "core/SettingsStore.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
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
#include <utility>

namespace corvd {

using namespace corvane;

namespace {
constexpr LogKind kSystem = LogKind::System;

bool isServiceSwitch(const QString &commandLine)
{
    return commandLine == QLatin1String("-install") || commandLine == QLatin1String("-uninstall");
}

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

Startup::Startup(DaemonState &st, DaemonUi &ui, corvane::MessageBoxes &boxes, corvane::SettingsStore &registry,
                 Logger &log, DaemonConfigStore &config, Processing &processing, Scheduler &scheduler,
                 PluginHost &plugins, RemoteServer &remote, QString programDir, bool serviceBuild,
                 ServiceSystem *service, std::function<bool()> exitRequested)
    : st_(st), ui_(ui), boxes_(boxes), registry_(registry), log_(log), config_(config), processing_(processing),
      scheduler_(scheduler), plugins_(plugins), remote_(remote), programDir_(std::move(programDir)),
      serviceBuild_(serviceBuild), service_(service), exitRequested_(std::move(exitRequested)), instanceLock_(std::make_unique<corvane::InstanceLock>(QStringLiteral("corvd")))
{
    processRunningTwice = [](const QString &name) { return corvane::platform::ProcessList::isOwnProgramRunningTwice(name); };
}

Startup::~Startup() = default;

// ------------------------------------------------------------ single instance

QString Startup::instanceLockPath() const { return instanceLock_->path(); }

bool Startup::acquireInstanceLock() { return instanceLock_->tryAcquire(); }

void Startup::refuseAsSecondInstance()
{
    boxes_.show(QStringLiteral("Corvane Daemon"),
                    QStringLiteral("Another instance of Corvane Daemon is already running!"),
                    corvane::BoxIcon::Warning);
    processing_.endProgram();
}

// ------------------------------------------------------------ start

void Startup::main(const QString &commandLine)
{
    st_.scrambleEnabled = true;
    // A second daemon for the same system folder would share its settings,
    // its port and its files: it says why it ends instead of ending silently.
    // "-install" and "-uninstall" run no daemon: they work beside the
    // running service, which they replace or remove.
    if (!isServiceSwitch(commandLine) && !acquireInstanceLock()) {
        refuseAsSecondInstance();
        return;
    }
    processing_.waitSeconds(2);
    // Ended during the pause (a signal, a window): start-up goes no further.
    if (exitRequested_() || processing_.ending())
        return;
    step([&] {
        ui_.setTrayIconPresent(true);
        ui_.startStartupAnimation();
    });
    step([&] { ui_.setBusyCursor(true); });
    initDaemon(commandLine);
    if (processing_.ending())
        return;
    autoStarting();
}

void Startup::initDaemon(const QString &commandLine)
{
    DaemonState &st = st_;
    step([&] {
        st.versionText = QStringLiteral("%1.%2").arg(CORVANE_VERSION_MAJOR).arg(CORVANE_VERSION_MINOR);
    });
    step([&] { st.configPath = corvane::defaultConfigPath(); });
    step([&] {
        st.dirwatchers.clear();
        st.processing = false;
        st.loggingReady = false;
    });
    step([&] { ui_.setCaption(QStringLiteral("Corvane Daemon v") + st.versionText); });
    step([&] {
        st.idleMinutes = 0;
        st.hiddenMode = false;
        st.plainConfigFile = false;
        st.configBusy = false;
        st.monitorVisible = false;
    });

    checkCommandLine(commandLine);
    if (processing_.ending())
        return; // usage box, other instance, service action: start-up goes no further

    step([&] { plugins_.loadModuleList(); });
    step([&] {
        // A missing file loads nothing and leaves a warning for the log.
        config_.reloadConfiguration();
    });
    step([&] {
        if (st.hiddenMode)
            ui_.setTrayIconPresent(false);
    });
    step([&] { remote_.bindRemoteSocket(); });
    st.loggingReady = true;
    step([&] {
        log_.writeLog(kSystem, QStringLiteral("Program Started, version %1.%2.%3")
                                 .arg(CORVANE_VERSION_MAJOR).arg(CORVANE_VERSION_MINOR).arg(CORVANE_VERSION_PATCH), 0);
    });
    step([&] {
        // Only what loaded counts as loaded; the skipped ones are named in
        // the warnings after the start lines.
        QString text = QStringLiteral("%1 Plugins loaded").arg(plugins_.loadedCount());
        if (plugins_.skippedCount() > 0)
            text += QStringLiteral(", %1 skipped").arg(plugins_.skippedCount());
        log_.writeLog(kSystem, text, 0);
    });
    step([&] { log_.writeLog(kSystem, QStringLiteral("%1 Dirwatchers loaded").arg(st.dirwatcherCount()), 0); });
    step([&] { log_.writeLog(kSystem, QStringLiteral("Daemon initialized"), 0); });
    // Warnings of the first load (skipped lines, a missing file) came before
    // the log was ready: they follow the start lines.
    step([&] { config_.logPendingWarnings(); });
    // The wake-up timer ticks every minute from here on; it acts only
    // while AutoRestart holds a time.
    step([&] { scheduler_.switchOnWakeUpTimer(); });
    step([&] {
        ui_.stopStartupAnimation();
        if (!st.hiddenMode)
            ui_.setTrayPicture(5);
    });
    step([&] { ui_.setBusyCursor(false); });
}

QString Startup::usageText() const
{
    if (!serviceBuild_)
        return corvane::usageText(QStringLiteral("corvd"), QStringLiteral("corv5b.ini"));
    return corvane::usageText(QStringLiteral("corvd"), QStringLiteral("corv5.ini"))
        + QStringLiteral("\n\ncorvd -install: installs the daemon as the system service (as root)"
                         "\ncorvd -uninstall: removes the system service");
}

void Startup::checkCommandLine(const QString &commandLine)
{
    if (commandLine.isEmpty()) {
        if (processRunningTwice && processRunningTwice(QStringLiteral("corvd")))
            refuseAsSecondInstance();
        return;
    }
    if (corvane::isHelpSwitch(commandLine)) {
        boxes_.show(QStringLiteral("Corvane Daemon"), usageText());
        processing_.endProgram();
        return;
    }
    if (isServiceSwitch(commandLine)) {
        if (serviceBuild_)
            runServiceAction(commandLine);
        else
            processing_.endProgramNow(); // no service is touched
        return;
    }
    st_.configPath = commandLine;
}

QString Startup::serviceLogDirectory() const
{
    // The service runs the default configuration: its log folder is what
    // the service will write besides the system folder.
    corvane::ConfigText text;
    if (!QFileInfo::exists(corvane::defaultConfigPath())
        || !corvane::readConfigFile(corvane::defaultConfigPath(), corvane::scrambleKey(registry_), &text))
        return {};
    return corvane::readConfiguration(text, corvane::daemonReadRules()).globals.LogDirectory.value_or(QString());
}

void Startup::runServiceAction(const QString &commandLine)
{
    static HostServiceSystem hostSystem;
    ServiceSystem &sys = service_ ? *service_ : hostSystem;
    auto fail = [&](const QString &why) {
        const QString text = QStringLiteral("ERROR-SERVICE: ") + why;
        corvane::BoxRequest box{QStringLiteral("SERVICE ERROR"), text, corvane::BoxIcon::Critical};
        // Without a display the box itself goes to standard error, as its
        // text alone: the tag already says what the line is. With one the
        // terminal that ran the switch gets the same line, before the box
        // waits for its click.
        if (corvane::hasDisplay())
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        else
            box.title.clear();
        box.inFront = true; // the daemon has no window of its own to show it beside
        boxes_.show(box);
        // A script or an installer that ran "-install" learns of the failure
        // from the exit code too.
        processing_.endProgramNow(1);
    };
    const ServiceSettings settings = readServiceSettings(registry_);
    if (const QString why = validateServiceSettings(settings); !why.isEmpty())
        return fail(why); // nothing is written from a value that could change the unit

    if (!commandLine.isEmpty()) {
        QString error;
        if (commandLine == QLatin1String("-install")) {
            const QString program = QDir(programDir_).absoluteFilePath(QStringLiteral("corvd"));
            // The unit names the folder this run used, wherever it was started.
            const QString systemFolder = QDir(corvane::systemFolder()).absolutePath();
            if (!installService(settings, sys, program, systemFolder, serviceLogDirectory(),
                                [this] { processing_.waitSeconds(1); }, &error))
                return fail(error);
            processing_.waitSeconds(1);
        } else if (isServiceInstalled(settings)) {
            if (!uninstallService(settings, sys, &error))
                return fail(error);
            processing_.waitSeconds(1);
        }
        // The terminal or the script that ran the switch learns that it
        // worked, in the words the manager's box uses.
        const bool install = commandLine == QLatin1String("-install");
        std::printf("%s\n", install ? "Corvane Service Installed" : "Corvane Service Uninstalled");
        std::fflush(stdout);
        processing_.endProgramNow();
        return;
    }
    // Start mode 3: only a daemon that systemd started announces itself and
    // starts processing; started any other way it stays stopped.
    if (runningUnderServiceManager() && notifyServiceManager(QByteArrayLiteral("READY=1\nSTATUS=Corvane - Service Started")))
        processing_.controlProcessing(Processing::Control::Start);
}

void Startup::autoStarting()
{
    DaemonState &st = st_;
    if (st.settings.AutoStart != 1)
        return;
    switch (st.settings.AutoStartState) {
    case 1:
        ui_.showMainWindow(true);
        log_.writeLog(kSystem, QStringLiteral("AutoStarting - Normal"), 0);
        processing_.controlProcessing(Processing::Control::Start);
        break;
    case 2:
        log_.writeLog(kSystem, QStringLiteral("AutoStarting - SystemTray"), 0);
        processing_.controlProcessing(Processing::Control::Start);
        break;
    case 3:
        if (serviceBuild_) {
            log_.writeLog(kSystem, QStringLiteral("AutoStarting - Service"), 0);
            runServiceAction(QString());
        }
        break;
    case 4:
        log_.writeLog(kSystem, QStringLiteral("AutoStarting - SystemTray"), 0);
        st.hiddenMode = true;
        processing_.controlProcessing(Processing::Control::Start);
        break;
    default:
        break;
    }
}

} // namespace corvd

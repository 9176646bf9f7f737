// From process start to a running or waiting daemon.
#pragma once

#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/StateFwd.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace corvane {
class InstanceLock;
}

namespace corvd {

class DaemonConfigStore;
class DaemonUi;
class Logger;
class PluginHost;
class Processing;
class RemoteServer;
class Scheduler;
class ServiceSystem;

class Startup {
public:
    // `programDir` holds the daemon's own program (the service unit runs
    // it); `service` gives user accounts and systemctl (null: the machine's
    // own); `exitRequested` tells that the program has been told to end.
    Startup(DaemonState &st, DaemonUi &ui, corvane::MessageBoxes &boxes, corvane::SettingsStore &registry, Logger &log,
            DaemonConfigStore &config, Processing &processing, Scheduler &scheduler, PluginHost &plugins,
            RemoteServer &remote, QString programDir, bool serviceBuild, ServiceSystem *service,
            std::function<bool()> exitRequested);
    ~Startup();

    // The whole start: single-instance test, the two-second pause, the
    // initialisation and the start mode.
    void main(const QString &commandLine);
    void initDaemon(const QString &commandLine);
    void checkCommandLine(const QString &commandLine);
    void autoStarting();

    // Installs or removes the systemd unit ("-install", "-uninstall") and
    // ends, or, with an empty command line, tells systemd that the daemon is
    // ready and starts processing. Service build only.
    void runServiceAction(const QString &commandLine);

    // The lock that keeps one daemon per system folder ("corvd.lock" there).
    QString instanceLockPath() const;
    bool acquireInstanceLock();

    // The usage text of the help switch.
    QString usageText() const;

    // Counts the running daemons of this user and system folder for the
    // bare command line; replaceable so that tests need not depend on the
    // machine's process list.
    std::function<bool(const QString &programName)> processRunningTwice;

private:
    void refuseAsSecondInstance();
    // LogDirectory of the configuration the service runs ("" for none).
    QString serviceLogDirectory() const;

    DaemonState &st_;
    DaemonUi &ui_;
    corvane::MessageBoxes &boxes_;
    corvane::SettingsStore &registry_;
    Logger &log_;
    DaemonConfigStore &config_;
    Processing &processing_;
    Scheduler &scheduler_;
    PluginHost &plugins_;
    RemoteServer &remote_;
    QString programDir_;
    bool serviceBuild_;
    ServiceSystem *service_;
    std::function<bool()> exitRequested_;
    std::unique_ptr<corvane::InstanceLock> instanceLock_;
};

} // namespace corvd

// From process start to a running or waiting daemon.
#pragma once

#include "daemon/StateFwd.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace corvane {
class InstanceLock;
}

namespace corvd {

class Engine;

class Startup {
public:
    explicit Startup(Engine &engine);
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

    Engine &e_;
    std::unique_ptr<corvane::InstanceLock> instanceLock_;
};

} // namespace corvd

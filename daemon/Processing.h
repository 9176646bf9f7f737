// Processing control, waits and the orderly end of the program.
#pragma once

#include "daemon/LogKind.h"
#include "daemon/StateFwd.h"

#include "core/Clock.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace corvd {

class DaemonConfigStore;
class DaemonUi;
class Logger;
class RemoteServer;
class Scheduler;
class ScriptRunner;

class Processing {
public:
    // `remote` gives the remote server, which is made after this (it stops
    // and starts processing in turn); `programDir` holds the manager;
    // `requestExit` ends the program, `exitRequested` tells that it ends.
    Processing(DaemonState &st, corvane::Clock &clock, DaemonUi &ui, Logger &log, Scheduler &scheduler,
               ScriptRunner &runner, DaemonConfigStore &config, std::function<RemoteServer &()> remote,
               QString programDir, bool serviceBuild, std::function<void(int exitCode)> requestExit,
               std::function<bool()> exitRequested);
    ~Processing();

    enum class Control { Start, Stop };
    // Starts or stops processing (nothing when it already runs or stands)
    // and refreshes the icon.
    void controlProcessing(Control action);
    void startProcessing();
    // Handlers of the script commands StopDaemon and EndDaemon; their lines
    // go to the log `to` (that of the script's Dirwatcher).
    void stopDaemon(LogKind to);
    void shutdownDaemon(LogKind to);
    // Ends the daemon: returns to its caller, the process ends one second
    // later; meanwhile processing stays off and nothing starts it again. A
    // second call does nothing.
    void endProgram();
    // The end a stop signal asks for: processing stops, the manager hears
    // of it without being waited for, and the program ends. An end that
    // has begun already (a second signal) is left to run its course.
    void endOnSignal();
    // Ends the program at once (no one-second delay): the end of the
    // service installation branches.
    void endProgramNow(int exitCode = 0);
    // From the moment an end begins: nothing starts processing again, and
    // no notice to the manager waits for its acknowledgement any more.
    bool ending() const { return ending_; }
    // Starts the configuration manager from the program folder.
    void startManager();
    QString managerProgram() const;

    // Waits of n one-second or 100-millisecond ticks while serving waiting
    // events. Each wait measures its own time: a wait nested inside another
    // neither ends nor stretches the outer one. A wait ends early once the
    // program has been told to exit.
    void waitSeconds(int n);
    void waitTenths(int n);

    // The polling period for a PollingRate text, in milliseconds: below one
    // second, empty or unreadable reads as one second.
    static int pollingPeriodMs(const QString &pollingRate);

    // Code that works on the Dirwatcher records (a polling walk, a script)
    // holds a RunningCode for as long as it runs; work that replaces the
    // records waits until the last one has been released.
    class RunningCode {
    public:
        explicit RunningCode(Processing &p);
        ~RunningCode();
        RunningCode(const RunningCode &) = delete;
        RunningCode &operator=(const RunningCode &) = delete;

    private:
        Processing &p_;
    };
    // Runs `work` now when no code is running on the records, else as soon
    // as the running code has returned (in request order).
    void runWhenIdle(std::function<void()> work);
    // The reload of the toolbar, the menu and remote RELOAD: when processing
    // runs it is stopped, the configuration reloaded and processing started
    // again; otherwise only the reload. Deferred while code is running.
    void requestReload();

private:
    void finishEnd();
    void reloadNow(bool restart);
    void runDeferred();

    DaemonState &st_;
    corvane::Clock &clock_;
    DaemonUi &ui_;
    Logger &log_;
    Scheduler &scheduler_;
    ScriptRunner &runner_;
    DaemonConfigStore &config_;
    std::function<RemoteServer &()> remote_;
    const QString programDir_;
    const bool serviceBuild_;
    std::function<void(int exitCode)> requestExit_;
    std::function<bool()> exitRequested_;
    bool ending_ = false;
    unsigned switches_ = 0; // counts the starts and stops of processing
    int runningDepth_ = 0;
    bool reloadPending_ = false;
    bool reloadRestart_ = false;
    std::vector<std::function<void()>> deferred_;
    std::unique_ptr<corvane::ClockTimer> stopTimer_;
};

} // namespace corvd

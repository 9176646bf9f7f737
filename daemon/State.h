// The state the daemon's subsystems share: the loaded configuration and the
// daemon-wide flags. What one subsystem alone uses is a member of that
// subsystem. One instance, owned by the Engine and touched only from the
// program's one thread.
#pragma once

#include "daemon/Dirwatcher.h"
#include "daemon/StateFwd.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace corvd {

// The [CONFIGURATION] values as the daemon holds them.
struct DaemonSettings {
    QString LogDirectory;
    QString MaxLinesLogfile;
    int EnableLogging = 0;
    int DailyLogging = 0;
    int AutoLogInternalCommands = 0;
    QString PollingRate;
    int ProcessReadOnlyFiles = 0;
    QString InitialGlobalsValue;
    int IdleTimestamp = 0;
    int IdleTimestampValue = 0;
    int AutoStart = 0;
    int AutoStartState = 0;
    int RemoteAccessPort = 7766; // the default port until a configuration names one
    int CommunicationTimeout = 0;
    QString AutoRestart;
    bool EncryptConfig = false;
    // held by windows in the original layout; kept here so that the
    // configuration reads and writes back whole
    QString DirwatchTitle;
    int EnableLogWindow = 0;
    QString LogwindowFont;
    QString LogwindowFontSize;
};

struct DaemonState {
    std::vector<Dirwatcher> dirwatchers; // 0..dirwatcherCount()-1
    int dirwatcherCount() const { return int(dirwatchers.size()); }
    // Counts the loads that replaced the records: work that let events run
    // sees by it that the Dirwatcher it held is gone.
    unsigned dirwatcherGeneration = 0;

    std::array<QString, corvane::kConstantSlots + 1> globalConstants; // slots 1..15: <GC1>..<GC15>; [0] unused
    std::array<QString, 16> globalVariables;  // slot n-1: <GVn>
    std::vector<corvane::UserDefinedModuleRecord> userModules;
    std::vector<corvane::ModuleEntry> moduleTable{8};   // entry 0 unused, built-ins 1..7
    QStringList pluginNames;

    QString configPath;
    QString versionText;
    DaemonSettings settings;

    bool processing = false;
    bool pollingBusy = false;
    // The last command failed. One flag for the whole chain of runs, not
    // per run: a forked target's failure is seen by the script that forked
    // to it, and the scan, the file operations and the log report into it.
    bool commandFailed = false;
    bool configBusy = false;
    bool loggingReady = false;
    bool hiddenMode = false;
    bool monitorVisible = false;
    int idleMinutes = 0;

    bool plainConfigFile = false;
    bool scrambleEnabled = false;

    // remote management
    bool remoteConnected = false;
    QHostAddress remotePeer;
};

} // namespace corvd

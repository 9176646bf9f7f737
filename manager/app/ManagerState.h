// The configuration manager's working state: one instance for the whole
// run, shared by the start-up, the configuration store, the Dirwatcher list
// and the module catalogue. Touched only from the program's one thread.
#pragma once

#include "core/Records.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace corv {

using namespace corvane;

// One category of the module table: its name as first spelled and the index
// of its image in both image lists.
struct ModuleCategory {
    QString Name;
    int IconIndex = 0;
};

struct ManagerState {
    QString versionText = QStringLiteral("5.4");
    bool scrambleEnabled = true;  // off only while a save without encryption runs
    bool plainConfigFile = false; // scrambling bypassed (plain file, export)
    bool closing = false;

    QString configPath;

    // The Dirwatcher list. The vector holds dirwatcherCount() records; the
    // spare record of the original layout is not needed.
    std::vector<DirwatcherRecord> dirwatchers;
    int dirwatcherCount() const { return int(dirwatchers.size()); }
    int currentDirwatcher = 0;
    bool copyMode = false;
    std::array<QString, 15> constantsBuffer; // constants 1..15 at 0..14

    std::array<QString, corvane::kConstantSlots + 1> globalConstants; // slots 1..15: <GC1>..<GC15>; [0] unused
    std::vector<UserDefinedModuleRecord> userModules;
    int userModuleCount() const { return int(userModules.size()); }
    int userModuleDialogLeft = 0; // twips
    int userModuleDialogTop = 0;
    int editUserModuleIndex = 0;

    // Module table: entry 0 unused, built-ins 1..7, plug-in commands from 8.
    std::vector<ModuleEntry> moduleTable{1};
    int moduleTableCount() const { return int(moduleTable.size()); }
    std::vector<ModuleCategory> categories; // "Workflow" first
    QStringList pluginNames;

    int enableLogWindow = 1;
    bool remoteConnected = false;
    bool largeIcons = true;
    bool autoCreateShortcut = true;
    int scriptListWidth = 3000; // twips
    QStringList remoteHostHistory;
};

// Twips to pixels at the usual 96 dots per inch (15 twips a pixel).
constexpr int twipsToPixels(int twips) { return twips / 15; }

} // namespace corv

// The frame of the configuration manager: start-up behind a splash window,
// the command line, the manager's own settings, the waits, and the one
// orderly shutdown that every way out of the program runs.
#pragma once

#include "common/FileDialogs.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/ProgramStart.h"
#include "core/SettingsStore.h"
#include "manager/app/DaemonProgram.h"
#include "manager/app/ManagerConfigStore.h"
#include "manager/app/ManagerState.h"
#include "manager/app/PluginBrowser.h"
#include "manager/app/SystemServices.h"
#include "manager/dirwatcher/DirwatcherList.h"
#include "manager/editor/ManagerUserModules.h"
#include "manager/editor/ModuleCatalogue.h"
#include "manager/settings/Autostart.h"
#include "manager/settings/GlobalSettings.h"
#include "manager/settings/ServiceSetup.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace corvane::proto {
class RemoteClient;
}

namespace corv {

class ManagerApp;
class RemoteSession;

// The windows of the manager as the start-up and shutdown see them. The
// default does nothing (no windows at all).
class ManagerViews {
public:
    virtual ~ManagerViews() = default;
    virtual void createWindows(ManagerApp &) {}
    virtual void setBusy(bool) {}
    virtual void showSplash(const QString & /*buildText*/) {}
    virtual void splashStatus(const QString &) {}
    virtual void closeSplash() {}
    virtual void showMainWindow() {}
    virtual void mainStatus(const QString &) {}
    virtual void setMainEnabled(bool) {}
    virtual void closeAllWindows() {}
    virtual void refresh() {}
};

// What the manager is built from; tests pass their own.
struct ManagerEnvironment {
    SettingsStore *registry = nullptr;
    MessageBoxes *boxes = nullptr;
    Clock *clock = nullptr;
    corvane::FileDialogs *dialogs = nullptr;
    ToolboxProvider *plugins = nullptr;
    UserModuleDialogRunner *userModuleDialog = nullptr;
    ManagerViews *views = nullptr;    // null: no windows
    QString programFolder;            // Plugins/ and Icons/ below it
    QStringList fontList;             // installed screen fonts
    UrlOpener urlOpener;              // empty: the desktop's (QDesktopServices)
};

// The recent-file items of the File menu.
struct RecentFiles {
    std::array<QString, 10> captions;
    std::array<bool, 10> visible{};
    bool separatorVisible = false;
    RecentFiles();
    // True for a caption that marks an unused slot: "free1" .. "free10".
    static bool isEmptySlot(const QString &caption);
    // Puts a newly chosen path at the top; a path already listed (in any
    // letter case) keeps its place.
    void add(const QString &path);
};

class ManagerApp {
public:
    explicit ManagerApp(const ManagerEnvironment &env);
    ~ManagerApp();

    ManagerState st;
    GlobalSettingsModel settings;
    DirwatcherList list;
    ModuleCatalogue catalogue;
    ManagerConfigStore config;
    ManagerUserModules userModules;
    RecentFiles recent;
    DaemonProgram daemon; // corvd beside the manager
    AutostartActions autostart;
    ServiceSetupModel serviceSetup;
    PluginBrowserModel pluginBrowser;

    // Texts the windows show.
    QString mainCaption, aboutVersion, aboutBuild, buildText, helpFile;
    // The about box's links (settings "WebSite" and "SupportMail").
    QString webSite = QStringLiteral("https://www.velmora.example/corvane");
    QString supportMail = QStringLiteral("support@velmora.example");
    QStringList remoteHostList; // the host list of the remote tab

    // The remote tab: connection, transfers, host history, access list.
    std::unique_ptr<RemoteSession> remoteSession;
    // The remote-management client of the main window (may be null).
    corvane::proto::RemoteClient *remote = nullptr;
    std::function<void()> closeSocket; // closes the main window's UDP socket

    // Ends the process (the event loop); called once, by exitApplication.
    std::function<void(int)> endProcess;
    bool ended() const { return ended_; }

    // The start-up; `args` are the program's arguments after its name.
    // False when the program ended during start-up.
    bool start(const QStringList &args);
    void initializeManager(const QStringList &args);
    // False when the usage box was shown and the program ended.
    bool parseCommandLine(const QString &argumentText);
    void exitApplication();

    // The File menu and the file toolbar. Each asks before unsaved changes
    // are lost.
    void openConfiguration();
    void openRecent(int slot);
    void saveConfiguration();
    // True when the configuration was written to the newly chosen file.
    bool saveConfigurationAs();
    void reloadConfiguration();
    // Loads another file's content; Save still writes the current file.
    void importConfiguration();
    // Writes a plain copy to another file; the current file stays.
    void exportConfiguration();

    // The Options and Help menus.
    void clearAllDirwatchers();
    void startDaemon();
    void openHelp();
    void openWebSite();
    void openSupportMail();

    void loadManagerSettings();
    void saveManagerSettings();
    void loadRemoteHostHistory();
    void saveRemoteHostHistory();

    // Waits ticks of 100 ms while the program's events are served.
    void waitTicks(int ticks);

    static QString usageText();

    // The file and folder dialogs the windows open.
    corvane::FileDialogs &dialogs() const { return *env_.dialogs; }
    // The message boxes the windows show.
    MessageBoxes &boxes() const { return *env_.boxes; }
    // Creates plug-in objects (null: no plug-ins at all).
    ToolboxProvider *plugins() const { return env_.plugins; }

private:
    void fail(const QString &description);
    // The unsaved-changes question and the open dialog: the chosen path, or "".
    QString chooseFileToLoad();
    // The save dialog and the overwrite question: the chosen path, or "".
    QString chooseFileToWrite();
    void openLink(const QString &target, const QString &what);
    // Runs `work` (a load or a save) on another file than the configuration's,
    // which stays the configuration's file afterwards.
    void withOtherFile(const QString &path, const std::function<void()> &work);

    ManagerEnvironment env_;
    bool ended_ = false;
    bool settingsLoaded_ = false;
    bool historyLoaded_ = false;
    corvane::InstanceLock instanceLock_;
};

} // namespace corv

/*
 * Runs the manager from start to exit: it wires the models together, reads the command line and
 * the stored settings, carries out the menu commands and shuts everything down. The state `st` is
 * shared by the models, and `st.configPath` names the file that the config store loads and saves,
 * so commands set the path first and call the store afterwards. Start-up takes the instance lock,
 * shows the splash, and then loads modules, settings, configuration and host history in that
 * order. The paths that end the program meet in `exitApplication`, which writes back only what was
 * loaded before. The windows are reached through `env_.views`, which the constructor makes
 * non-null.
 */
#include "manager/app/ManagerApp.h"

#include "common/Registry.h"
#include "core/ProgramStart.h"
#include "core/RemoteClient.h"
#include "core/ValueReading.h"
#include "manager/app/SystemServices.h"
#include "manager/settings/RemoteSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>

namespace corv {

namespace {

// Used where no dialog can be shown: the dialog is closed at once.
class CancelledDialog : public UserModuleDialogRunner {
public:
    void showModal(UserModuleDialog &dialog) override { dialog.cancel(); }
};
CancelledDialog gCancelledDialog;
ManagerViews gNoViews;

struct InitFailure : std::exception {
    QString text;
    explicit InitFailure(QString t) : text(std::move(t)) {}
};

} // namespace

RecentFiles::RecentFiles()
{
    // Slot 0 gets "free1" and slot 9 gets "free10". These marks are what `isEmptySlot` recognises,
    // and they are also written to the settings as they are.
    for (int i = 0; i < 10; ++i)
        captions[size_t(i)] = QStringLiteral("free%1").arg(i + 1);
}

void RecentFiles::add(const QString &path)
{
    // The search covers all ten slots before anything moves, so a path already listed changes
    // neither the order nor the visibility.
    for (const QString &c : captions)
        if (c.compare(path, Qt::CaseInsensitive) == 0)
            return;
    // Moves from the bottom up, so that each caption is copied before it is overwritten; the one
    // in slot 9 drops out. With a, b, "free3" in the first slots, adding c gives c, a, b, "free3".
    // The mark now sits in slot 3 rather than 2, which is harmless because `isEmptySlot` accepts
    // any of the ten marks in any slot. Stopping at 1 also keeps the unsigned index from passing
    // below zero.
    for (size_t i = 9; i >= 1; --i) {
        if (captions[i - 1].compare(captions[i], Qt::CaseInsensitive) != 0) {
            captions[i] = captions[i - 1];
            visible[i] = !isEmptySlot(captions[i]);
        }
    }
    captions[0] = path;
    visible[0] = true;
    separatorVisible = true;
}

QString ManagerApp::chooseFileToLoad()
{
    // The question comes before the dialog. Cancelling either one gives an empty path, which the
    // callers take as "do nothing".
    return config.confirmDiscardChanges() ? config.selectConfigurationFile() : QString();
}

void ManagerApp::openConfiguration()
{
    const QString path = chooseFileToLoad();
    if (path.isEmpty())
        return;
    // `loadConfiguration` takes no path; it reads `st.configPath`, so this must be set first. The
    // file is listed as recent before the load and stays listed if the load fails.
    st.configPath = path;
    recent.add(path);
    config.loadConfiguration();
    env_.views->refresh();
}

void ManagerApp::openRecent(int slot)
{
    // The range is tested first because the caption lookup indexes the array. An unused slot is
    // ignored without a question.
    if (slot < 0 || slot > 9 || RecentFiles::isEmptySlot(recent.captions[size_t(slot)]))
        return;
    if (!config.confirmDiscardChanges())
        return;
    st.configPath = recent.captions[size_t(slot)];
    config.loadConfiguration();
}

// The false asks for the box that confirms a successful save.
void ManagerApp::saveConfiguration() { config.saveConfiguration(false); }

QString ManagerApp::chooseFileToWrite()
{
    const QString path = config.selectSaveConfigurationFile();
    if (path.isEmpty())
        return {};
    // The store opens its save dialog with the dialog's own overwrite prompt off, so this is where
    // replacing a file is confirmed. Any answer but Yes, the default No included, returns an empty
    // path.
    if (QFileInfo::exists(path)
        && env_.boxes->show(QStringLiteral("File Exists"),
                            QStringLiteral("File <") + path + QStringLiteral("> exists, overwrite?"), BoxIcon::None,
                            BoxButtons::YesNo, BoxAnswer::No)
               != BoxAnswer::Yes)
        return {};
    return path;
}

bool ManagerApp::saveConfigurationAs()
{
    const QString path = chooseFileToWrite();
    if (path.isEmpty())
        return false;
    // The save writes to `st.configPath`, so the new path has to be in place before the result is
    // known. The old one is kept to go back to when the write fails or the user declines it.
    const QString previous = st.configPath;
    st.configPath = path;
    if (!config.saveConfiguration(false)) {
        // The file that could not be written does not become the configuration's.
        st.configPath = previous;
        return false;
    }
    // Saving does not touch the label, unlike loading, so it is set here.
    config.configLabel = path;
    recent.add(path);
    env_.views->refresh();
    return true;
}

void ManagerApp::reloadConfiguration()
{
    // Answering Yes saves the edits to the file that is then read again; answering No lets the
    // load replace them.
    if (!config.confirmDiscardChanges())
        return;
    config.loadConfiguration();
    env_.views->refresh();
}

// The saved state must be captured before `work` runs, because a load or a save records the other
// file's text as the saved one. After an import the restored text is still that of the
// configuration's own file, so the imported content counts as an unsaved change.
void ManagerApp::withOtherFile(const QString &path, const std::function<void()> &work)
{
    const QString current = st.configPath;
    const ManagerConfigStore::SavedState saved = config.savedState();
    recent.add(path);
    st.configPath = path;
    work();
    // The configuration's own file was neither read nor written: Save goes
    // on writing it, and memory differs from it as much as it now does.
    st.configPath = current;
    config.configLabel = current;
    config.restoreSavedState(saved);
    env_.views->refresh();
}

void ManagerApp::importConfiguration()
{
    const QString path = chooseFileToLoad();
    if (!path.isEmpty())
        withOtherFile(path, [this] { config.loadConfiguration(); });
}

void ManagerApp::exportConfiguration()
{
    const QString path = chooseFileToWrite();
    if (path.isEmpty())
        return;
    withOtherFile(path, [this] {
        // Makes the store write unscrambled text even when encryption is switched on in the
        // settings.
        st.plainConfigFile = true; // the store clears it after the save
        config.saveConfiguration(false);
    });
}

void ManagerApp::clearAllDirwatchers()
{
    if (st.dirwatchers.empty())
        return;
    // Two questions in a row: this one confirms the intention, the next one offers to save pending
    // edits.
    if (env_.boxes->show(QStringLiteral("Clear All Dirwatchers"),
                         QStringLiteral("Are you sure you want to clear all Dirwatchers?"), BoxIcon::None,
                         BoxButtons::YesNo, BoxAnswer::No)
        != BoxAnswer::Yes)
        return;
    // Edits not yet saved would be lost for good with the list; the access
    // list stays.
    if (!config.confirmDiscardChanges(ManagerConfigStore::Drops::FileContent))
        return;
    // Nothing marks this as saved, so after a known load or save the emptied list is itself an
    // unsaved change until the user saves. The list model is reloaded before the windows so that
    // they draw the new state.
    st.dirwatchers.clear();
    list.reloadFromState();
    env_.views->refresh();
}

void ManagerApp::startDaemon()
{
    QString error;
    if (!daemon.start(&error))
        env_.boxes->show(QStringLiteral("Start Daemon"), error, BoxIcon::Warning);
}

void ManagerApp::openLink(const QString &target, const QString &what)
{
    if (!openDocument(target, env_.urlOpener))
        env_.boxes->show(QStringLiteral("Corvane"),
                         QStringLiteral("No program was found to open ") + what + QStringLiteral(" [") + target
                             + QStringLiteral("]."),
                         BoxIcon::Warning);
}

void ManagerApp::openHelp()
{
    // Tested first so that a missing manual gets its own message and is not reported as a missing
    // program.
    if (!QFileInfo(helpFile).isFile()) {
        env_.boxes->show(QStringLiteral("Help"),
                         QStringLiteral("The manual [") + helpFile + QStringLiteral("] was not found."),
                         BoxIcon::Warning);
        return;
    }
    openLink(helpFile, QStringLiteral("the manual"));
}

void ManagerApp::openWebSite() { openLink(webSite, QStringLiteral("the web site")); }

void ManagerApp::openSupportMail()
{
    openLink(QStringLiteral("mailto:") + supportMail, QStringLiteral("a mail"));
}

// Compares whole captions without regard to case: "FREE3" is a mark, "free11" is not. An empty
// string is not a mark either, which is why `loadManagerSettings` skips empty stored values.
bool RecentFiles::isEmptySlot(const QString &caption)
{
    // Only the design captions mark an unused slot: a path that merely
    // contains the word is a recent file like any other.
    for (int i = 1; i <= 10; ++i)
        if (caption.compare(QStringLiteral("free%1").arg(i), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Members are built in the order the class declares them, so `st` exists before the models that
// refer to it, and `daemon` before `autostart` and `serviceSetup`. The initialisers read the
// parameter `env` because `env_` is declared near the end and does not exist yet. Registry, boxes,
// clock and dialogs are dereferenced here and must not be null; the dialog runner and the views
// may be.
ManagerApp::ManagerApp(const ManagerEnvironment &env)
    : settings(st),
      list(st, *env.boxes),
      catalogue(st, *env.boxes, *env.clock, env.plugins),
      config(st, settings, list, catalogue, *env.registry, *env.boxes, *env.dialogs),
      userModules(st, *env.boxes, *env.dialogs, catalogue,
                  env.userModuleDialog ? *env.userModuleDialog : gCancelledDialog),
      daemon(env.programFolder),
      autostart(st, settings, *env.boxes, daemon),
      serviceSetup(*env.registry, *env.boxes, daemon),
      pluginBrowser(st, catalogue),
      env_(env),
      instanceLock_(QStringLiteral("corv"))
{
    // From here on `env_.views` can be called without a null test.
    if (!env_.views)
        env_.views = &gNoViews;
    remoteSession = std::make_unique<RemoteSession>(*this, *env_.clock, *env_.boxes);
    catalogue.programFolder = env_.programFolder;
    // The models reach the windows and the app through these hooks. The lambdas capture `this`, so
    // the app must stay at its address while the models are in use.
    catalogue.progress = [this](const QString &t) { env_.views->splashStatus(t); };
    config.splashStatus = [this](const QString &t) { env_.views->splashStatus(t); };
    config.mainStatus = [this](const QString &t) { env_.views->mainStatus(t); };
    config.setBusy = [this](bool busy) {
        env_.views->setBusy(busy);
        env_.views->setMainEnabled(!busy);
    };
    config.saveManagerSettings = [this] { saveManagerSettings(); };
    // The store calls this after a failed load as well as after a good one.
    config.afterLoad = [this] { serviceSetup.loadServiceSettings(); };
    settings.applyAutostart = [this](bool on, AutoStartForm form) { autostart.apply(on, form); };
}

// Defined here because the header only declares `RemoteSession`, while the `unique_ptr` needs the
// complete type to delete it.
ManagerApp::~ManagerApp() = default;

QString ManagerApp::usageText() { return corvane::usageText(QStringLiteral("corv"), QStringLiteral("corv1.ini")); }

bool ManagerApp::start(const QStringList &args)
{
    st.versionText = QStringLiteral("5.4");
    st.scrambleEnabled = true;
    st.closing = false;
    // One manager per system folder: two would overwrite each other's
    // settings and recent files.
    if (!instanceLock_.tryAcquire()) {
        env_.boxes->show(QStringLiteral("Corvane"),
                         QStringLiteral("Another instance of Configuration-Manager is already running!"),
                         BoxIcon::Warning, BoxButtons::Ok);
        // Neither settings nor host history have been read yet, so this exit leaves the stored
        // values of the running instance alone.
        exitApplication();
        return false;
    }
    env_.views->createWindows(*this);
    env_.views->setBusy(true);
    buildText = QStringLiteral("Build %1.%2.%3")
                    .arg(CORVANE_VERSION_MAJOR)
                    .arg(CORVANE_VERSION_MINOR)
                    .arg(CORVANE_VERSION_PATCH);
    env_.views->showSplash(buildText);
    env_.views->splashStatus(QStringLiteral("Initializing....."));
    // Ten ticks are 1000 ms, during which events are served and the splash can be drawn.
    waitTicks(10);
    initializeManager(args);
    // `initializeManager` returns nothing; a usage box or a failure shows only in `ended_`.
    if (ended_)
        return false;
    env_.views->closeSplash();
    env_.views->showMainWindow();
    return true;
}

void ManagerApp::fail(const QString &description)
{
    env_.views->setBusy(false);
    env_.boxes->show(QStringLiteral("Corvane"), QStringLiteral("Error during initialization!\n") + description,
                     BoxIcon::None, BoxButtons::Ok);
    exitApplication();
}

void ManagerApp::initializeManager(const QStringList &args)
{
    // The order matters: the default path is set before the command line may replace it, and the
    // help switch returns before any settings are read, so that exit writes none back.
    try {
        st.configPath = corvane::defaultConfigPath();
        st.dirwatchers.clear();
        st.currentDirwatcher = 0;
        mainCaption = QStringLiteral("Velmora \u00B7 Corvane v") + st.versionText
            + QStringLiteral(" \u00B7 Configuration Manager");
        aboutVersion = QStringLiteral("Version ") + st.versionText;
        // `start` fills `buildText`; the other branch serves a direct call of this method.
        aboutBuild = buildText.isEmpty() ? QStringLiteral("Build %1.%2.%3")
                                               .arg(CORVANE_VERSION_MAJOR)
                                               .arg(CORVANE_VERSION_MINOR)
                                               .arg(CORVANE_VERSION_PATCH)
                                         : buildText;
        settings.browseLogdirEnabled = false;
        st.enableLogWindow = 1;
        settings.serviceButtonEnabled = false;
        st.remoteConnected = false;
        st.largeIcons = true;
        st.plainConfigFile = false;
        helpFile = env_.programFolder + QStringLiteral("/Help/manual.html");
        settings.setFontList(env_.fontList);
        catalogue.loadModuleCatalogue();
        // Joining with a space puts an unquoted path back together: "My" and "corv.ini" become "My
        // corv.ini".
        if (!parseCommandLine(args.join(QLatin1Char(' '))))
            return;
        loadManagerSettings();
        config.loadConfiguration();
        // Must follow the configuration, whose load can set the history size that decides how many
        // hosts are read.
        loadRemoteHostHistory();
        env_.views->setBusy(false);
        env_.views->refresh();
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

bool ManagerApp::parseCommandLine(const QString &argumentText)
{
    if (argumentText.isEmpty())
        return true;
    if (corvane::isHelpSwitch(argumentText)) {
        env_.boxes->show(QStringLiteral("Corvane"), usageText(), BoxIcon::None, BoxButtons::Ok);
        exitApplication();
        return false;
    }
    // The whole text is taken as the path. Whether the file exists is found out by the load.
    st.configPath = argumentText;
    return true;
}

void ManagerApp::loadManagerSettings()
{
    SettingsStore &r = *env_.registry;
    auto get = [&r](const QString &name) { return getRegistryValue(r, kManagerGroup, name); };
    // Anything but "Small", a missing value included, means large icons. `AutoCreateShortcut`
    // follows the same pattern and is on unless "0" is stored.
    st.largeIcons = get(QStringLiteral("ScriptIconSize")) != QLatin1String("Small");
    const QString width = get(QStringLiteral("ScriptListWidth"));
    st.scriptListWidth = width.isEmpty() ? 3000 : valInt(width);
    for (int i = 0; i < 10; ++i) {
        // An empty value keeps the slot's "free" mark. A stored mark is copied but leaves the item
        // hidden, and a real path shows both the item and the separator.
        const QString v = get(QStringLiteral("FileHistory%1").arg(i));
        if (v.isEmpty())
            continue;
        recent.captions[size_t(i)] = v;
        if (!RecentFiles::isEmptySlot(v)) {
            recent.visible[size_t(i)] = true;
            recent.separatorVisible = true;
        }
    }
    st.autoCreateShortcut = get(QStringLiteral("AutoCreateShortcut")) != QLatin1String("0");
    // The two links are replaced only by non-empty values, and `saveManagerSettings` does not
    // write them.
    if (const QString site = get(QStringLiteral("WebSite")); !site.isEmpty())
        webSite = site;
    if (const QString mail = get(QStringLiteral("SupportMail")); !mail.isEmpty())
        supportMail = mail;
    // Set after the last value is read, since it permits `saveManagerSettings` to overwrite the
    // stored ones.
    settingsLoaded_ = true;
    env_.views->refresh();
}

void ManagerApp::saveManagerSettings()
{
    // On an early end nothing was read: the stored values stay as they are.
    if (!settingsLoaded_)
        return;
    SettingsStore &r = *env_.registry;
    auto set = [&r](const QString &name, const QString &value) {
        setRegistryValue(r, kManagerGroup, name, value);
    };
    set(QStringLiteral("ScriptIconSize"), st.largeIcons ? QStringLiteral("Large") : QStringLiteral("Small"));
    set(QStringLiteral("ScriptListWidth"), QString::number(st.scriptListWidth));
    for (int i = 0; i < 10; ++i)
        set(QStringLiteral("FileHistory%1").arg(i), recent.captions[size_t(i)]);
    set(QStringLiteral("AutoCreateShortcut"), st.autoCreateShortcut ? QStringLiteral("1") : QStringLiteral("0"));
}

void ManagerApp::loadRemoteHostHistory()
{
    // The history keeps blanks so that an entry's index matches its stored name, while the visible
    // list leaves them out: "a", "", "b" gives a history of three and a list of two.
    remoteHostList.clear();
    const int n = settings.historySize();
    st.remoteHostHistory.clear();
    for (int i = 0; i < n; ++i) {
        const QString v = getRegistryValue(*env_.registry, kHistoryGroup,
                                           QStringLiteral("RemoteDaemon%1").arg(i));
        st.remoteHostHistory.append(v);
        if (!v.isEmpty())
            remoteHostList.append(v);
    }
    historyLoaded_ = true;
}

void ManagerApp::saveRemoteHostHistory()
{
    if (!historyLoaded_)
        return;
    const int n = settings.historySize();
    // Pads a short history so that `at(i)` stays in range; entries past the history size are not
    // stored.
    while (st.remoteHostHistory.size() < n)
        st.remoteHostHistory.append(QString());
    for (int i = 0; i < n; ++i)
        setRegistryValue(*env_.registry, kHistoryGroup,
                         QStringLiteral("RemoteDaemon%1").arg(i), st.remoteHostHistory.at(i));
}

// A negative count waits for zero time instead of passing a negative duration to the clock.
void ManagerApp::waitTicks(int ticks)
{
    // The clock serves the program's events while the time passes and
    // sleeps between them.
    env_.clock->pumpFor(std::max(0, ticks) * 100);
}

// The disconnect is sent before the socket is closed, and the settings are stored before the
// windows go. `ended_` is set before `endProcess` runs, so a further call from there returns at
// once.
void ManagerApp::exitApplication()
{
    if (ended_)
        return;
    st.closing = true;
    saveRemoteHostHistory();
    if (st.remoteConnected) {
        // A session that has a client closes its own connection; otherwise the main window's
        // client, if set, sends the disconnect message.
        if (remoteSession && remoteSession->client())
            remoteSession->disconnectOnExit();
        else if (remote)
            remote->send(QStringLiteral("CONTROL]~[DISCONNECT"));
        st.remoteConnected = false;
    }
    if (closeSocket)
        closeSocket();
    saveManagerSettings();
    env_.views->closeAllWindows();
    ended_ = true;
    if (endProcess)
        endProcess(0);
}

} // namespace corv

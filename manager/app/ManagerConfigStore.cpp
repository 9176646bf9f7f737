/*
 * Loads and saves the configuration file and, beside it, the access list and history size, which
 * live in the settings store. A load checks the text before it replaces anything in memory, then
 * passes the globals to the settings model and the Dirwatchers to the shared state; a save
 * collects both again and writes them out. Unsaved changes are found by comparing the unscrambled
 * text of memory with the text kept at the last load or save. A path whose file could not be read
 * is remembered, so that saving over it is asked first. The window hooks are optional and tested
 * before use.
 */
#include "manager/app/ManagerConfigStore.h"

#include "common/Registry.h"
#include "core/RemoteAccess.h"
#include "core/ValueReading.h"

#include <QFileInfo>

namespace corv {

namespace {

QString issueText(const ConfigIssue &i)
{
    QString where = QStringLiteral("Line %1").arg(i.lineNumber);
    if (!i.section.isEmpty())
        where += QStringLiteral(" [") + i.section + QLatin1Char(']');
    if (!i.key.isEmpty())
        where += QLatin1Char(' ') + i.key;
    return where + (i.kept ? QStringLiteral(" read in part: ") : QStringLiteral(" skipped: ")) + i.reason;
}

} // namespace

ManagerConfigStore::ManagerConfigStore(ManagerState &state, GlobalSettingsModel &settings, DirwatcherList &list,
                                       ModuleCatalogue &catalogue, SettingsStore &registry, MessageBoxes &boxes,
                                       corvane::FileDialogs &dialogs)
    : st_(state), settings_(settings), list_(list), catalogue_(catalogue), registry_(registry),
      boxes_(boxes), dialogs_(dialogs)
{
}

// Fetched again at each use. The configuration file and the access list are encoded with the same
// key.
QString ManagerConfigStore::key() const { return scrambleKey(registry_); }

void ManagerConfigStore::status(const QString &text)
{
    if (mainStatus)
        mainStatus(text);
}

void ManagerConfigStore::readHistorySetting()
{
    // The history size comes from the settings store, not from the file, and a missing value
    // counts as 5.
    QString h = getRegistryValue(registry_, kManagerGroup, QStringLiteral("History"));
    settings_.setHistory(h.isEmpty() ? QStringLiteral("5") : h);
    const int n = settings_.historySize();
    // Brings the list to exactly two entries more than the history size, so a size of 5 gives 7.
    // It grows with blanks and shrinks from the end, which leaves the first entries in place.
    while (st_.remoteHostHistory.size() < n + 2)
        st_.remoteHostHistory.append(QString());
    while (st_.remoteHostHistory.size() > n + 2)
        st_.remoteHostHistory.removeLast();
}

// Takes over the values that the file contained. An absent optional leaves the current setting
// alone, so loading a short file does not reset the rest to defaults.
void ManagerConfigStore::applyGlobals(const ConfigGlobals &g, std::vector<ConfigIssue> &issues)
{
    // Turns a value the model rejects into an issue, so that it appears in the same warning as the
    // lines the reader could not use.
    auto refused = [&issues](const char *key, const QString &value) {
        ConfigIssue i;
        i.section = kGlobalSectionName;
        i.key = QLatin1String(key);
        i.reason = QStringLiteral("value [") + value + QStringLiteral("] not accepted");
        issues.push_back(i);
    };
    // Converts the text to a number and passes it to the given setter, whose false result means
    // rejected. An absent value stops at the first test and is no issue.
    auto check = [&](const std::optional<QString> &v, const char *key, bool (GlobalSettingsModel::*set)(int)) {
        if (v && !(settings_.*set)(valInt(*v)))
            refused(key, *v);
    };

    if (g.DirwatchTitle)
        settings_.setDirwatchTitle(*g.DirwatchTitle);
    if (g.LogDirectory)
        settings_.setLogDirectory(*g.LogDirectory);
    if (g.MaxLinesLogfile)
        settings_.setMaxLinesLogfile(*g.MaxLinesLogfile);
    check(g.EnableLogging, "ENABLELOGGING", &GlobalSettingsModel::setEnableLogging);
    if (g.EnableLogWindow)
        st_.enableLogWindow = valInt(*g.EnableLogWindow);
    if (g.LogwindowFont)
        settings_.selectFont(*g.LogwindowFont);
    if (g.LogwindowFontSize)
        settings_.setFontSize(valInt(*g.LogwindowFontSize));
    check(g.DailyLogging, "DAILYLOGGING", &GlobalSettingsModel::setDailyLogging);
    check(g.AutoLogInternalCommands, "AUTOLOGINTERNALCOMMANDS", &GlobalSettingsModel::setAutoLogInternal);
    check(g.ProcessReadOnlyFiles, "PROCESSREADONLYFILES", &GlobalSettingsModel::setProcessRO);
    if (g.InitialGlobalsValue)
        settings_.setInitialGlobalValue(*g.InitialGlobalsValue);
    if (g.PollingRate)
        settings_.setPollingRate(*g.PollingRate);
    check(g.IdleTimestamp, "IDLETIMESTAMP", &GlobalSettingsModel::setIdleTimestamp);
    if (g.IdleTimestampValue)
        settings_.setIdleTimestampValue(*g.IdleTimestampValue);
    // The file's list counts from 0 and the slots from 1, so entry 0 goes to slot 1. Entries
    // beyond `kConstantSlots` are dropped, and slots beyond the end of the list keep their
    // content. `collectGlobals` reads the same slots back from 1.
    for (size_t i = 0; i < g.globalConstants.size() && i < size_t(kConstantSlots); ++i)
        st_.globalConstants[i + 1] = g.globalConstants[i];
    st_.userModules = g.userModules;
    check(g.AutoStart, "AUTOSTART", &GlobalSettingsModel::setAutoStart);
    // The comparison is on exact text: "2", "3" and "4" choose a form, and any other text, an
    // empty one included, gives Normal. Without the key the current form stays.
    if (g.AutoStartState) {
        const QString &v = *g.AutoStartState;
        AutoStartForm f = AutoStartForm::Normal;
        if (v == QLatin1String("2"))
            f = AutoStartForm::SystemTray;
        else if (v == QLatin1String("3"))
            f = AutoStartForm::Service;
        else if (v == QLatin1String("4"))
            f = AutoStartForm::Hidden;
        settings_.setAutoStartState(f);
    }
    // A key that is present but empty selects the default port 7766, while an absent key keeps the
    // current port. The timeout below follows the same rule with 5.
    if (g.RemoteAccessPort)
        settings_.setRemotePort(g.RemoteAccessPort->isEmpty() ? QStringLiteral("7766") : *g.RemoteAccessPort);
    if (g.CommunicationTimeout)
        settings_.setComTimeout(g.CommunicationTimeout->isEmpty() ? QStringLiteral("5")
                                                                  : *g.CommunicationTimeout);
    if (g.AutoRestart)
        settings_.setAutoRestart(*g.AutoRestart);
    check(g.EncryptConfig, "ENCRYPTCONFIG", &GlobalSettingsModel::setEncrypt);
}

QByteArray ManagerConfigStore::plainText() const
{
    // The file's text without scrambling: the same for the same settings.
    return writeConfigText(collectGlobals(), st_.dirwatchers, ConfigWriteOptions{});
}

// Until the first call `savedKnown_` is false and memory is not compared with any file.
void ManagerConfigStore::markSaved()
{
    savedText_ = plainText();
    savedKnown_ = true;
}

// Whole texts are compared, so an edit that is undone by hand no longer counts as a change. With
// `Drops::FileContent` the access list is ignored, for actions that leave it alone.
bool ManagerConfigStore::hasUnsavedChanges(Drops drops) const
{
    return (drops == Drops::All && accessListChanged()) || (savedKnown_ && plainText() != savedText_);
}

// The access list is not part of the configuration text, so it needs its own comparison with the
// copies taken at the last load or successful store.
bool ManagerConfigStore::accessListChanged() const
{
    return accessList.entries != storedAccessEntries_ || accessList.deny != storedAccessDeny_;
}

// True means the caller may go on and replace what is in memory. Closing the box or choosing
// Cancel gives false.
bool ManagerConfigStore::confirmDiscardChanges(Drops drops)
{
    if (!hasUnsavedChanges(drops))
        return true;
    switch (boxes_.show(QStringLiteral("Unsaved Changes"),
                        QStringLiteral("The configuration has changes that are not saved.\n"
                                       "Save them first?"),
                        BoxIcon::Question, BoxButtons::YesNoCancel, BoxAnswer::Cancel)) {
    case BoxAnswer::Yes:
        // A save that fails or is declined returns false, so the caller stops and the edits
        // survive. Quiet leaves out the success box, as the user is in the middle of another
        // command.
        return saveConfiguration(true);
    case BoxAnswer::No:
        return true;
    default:
        return false;
    }
}

// The three values belong together: the text to compare with, whether it is known, and the path
// that must not be overwritten without a question.
void ManagerConfigStore::restoreSavedState(const SavedState &s)
{
    savedText_ = s.text;
    savedKnown_ = s.known;
    notConfigurationPath_ = s.notConfigurationPath;
}

// Returns true only if the file was read. The part after the file access runs on failure too, so
// the list, menus, module palette and access list are refreshed in either case.
bool ManagerConfigStore::loadConfiguration()
{
    std::vector<ConfigIssue> issues;
    lastIssues.clear();
    notConfigurationPath_.clear();
    // The window shows the file that Save writes to, whether or not it loads.
    configLabel = st_.configPath;
    QString notLoaded; // why nothing was taken from the file
    // A missing file is reported in the status text without a box. `notConfigurationPath_` stays
    // empty, so a later save creates the file without asking.
    if (!QFileInfo(st_.configPath).isFile()) {
        notLoaded = QStringLiteral("the file was not found");
    } else {
        if (setBusy)
            setBusy(true);
        if (splashStatus)
            splashStatus(QStringLiteral("Loading configuration....."));
        status(QStringLiteral("Loading configuration....."));

        ConfigText text;
        // A file can be readable and still not be a configuration. The second test supplies that
        // reason, and an empty reason means the text can be used.
        if (readConfigFile(st_.configPath, key(), &text, &notLoaded))
            notLoaded = unreadableConfigReason(text);
        if (!notLoaded.isEmpty()) {
            // What is in memory stays; saving it over this file is asked first.
            notConfigurationPath_ = st_.configPath;
        } else {
            // Reached only after the text has passed both tests, so a bad file cannot empty the
            // lists.
            st_.dirwatchers.clear();
            st_.userModules.clear();
            st_.plainConfigFile = text.plain;
            LoadedConfiguration loaded = readConfiguration(text, managerReadRules());
            // The reader's issues are moved in first because `applyGlobals` appends to the same
            // list; the other way round its entries would be overwritten.
            issues = std::move(loaded.issues);
            if (loaded.globalSectionFound)
                applyGlobals(loaded.globals, issues);
            st_.dirwatchers = std::move(loaded.dirwatchers);
            // Skipped when the file yielded neither a global section nor a Dirwatcher.
            if (loaded.globalSectionFound || !st_.dirwatchers.empty())
                readHistorySetting();
        }
    }
    list_.reloadFromState();
    // Ends the flag's use for this load. Left set, it would make the next save write plain text
    // whatever the encryption setting says.
    st_.plainConfigFile = false;
    if (afterLoad)
        afterLoad();
    // A failed load leaves memory as it was, with its changes still unsaved.
    if (notLoaded.isEmpty() || !savedKnown_)
        markSaved();
    // Read from the settings store on each load, even a failed one, so access list edits that were
    // not stored are replaced.
    loadAccessList();
    catalogue_.fillModulePalette();
    list_.refreshLocalConstantMenu();
    list_.refreshGlobalConstantMenu();
    // Busy is cleared before the boxes below, which wait for the user.
    if (setBusy)
        setBusy(false);

    for (const ConfigIssue &i : issues)
        lastIssues.append(issueText(i));
    QString done;
    if (!notLoaded.isEmpty())
        done = QStringLiteral("Configuration not loaded: ") + notLoaded + QLatin1Char('.');
    else if (lastIssues.isEmpty())
        done = QStringLiteral("Configuration loaded.");
    else
        done = QStringLiteral("Configuration loaded. Warning: %1 line(s) could not be read whole.")
                   .arg(lastIssues.size());
    if (splashStatus)
        splashStatus(done);
    status(done);
    // Shown only for a file that exists but was refused, as that is when the path was remembered.
    if (!notConfigurationPath_.isEmpty())
        boxes_.show(QStringLiteral("Configuration Not Loaded"),
                    QStringLiteral("The file [") + st_.configPath + QStringLiteral("] was not loaded: ") + notLoaded
                        + QStringLiteral(".\nNothing was loaded from it."),
                    BoxIcon::Warning, BoxButtons::Ok);
    if (!lastIssues.isEmpty())
        boxes_.show(QStringLiteral("Configuration Lines Skipped"),
                    QStringLiteral("These lines of [") + st_.configPath
                        + QStringLiteral("] could not be read whole:\n") + lastIssues.join(QLatin1Char('\n')),
                    BoxIcon::Warning, BoxButtons::Ok);
    return notLoaded.isEmpty();
}

// The reverse of `applyGlobals`. It also feeds `plainText`, so a setting collected here takes part
// in the search for unsaved changes, and one left out would be neither saved nor noticed.
ConfigGlobals ManagerConfigStore::collectGlobals() const
{
    const GlobalSettingsModel &s = settings_;
    ConfigGlobals g;
    // Trimmed here as well as in the fields below, so blanks typed around a value neither reach
    // the file nor count as a change.
    g.DirwatchTitle = s.dirwatchTitle.trimmed();
    g.LogDirectory = s.logDirectory;
    g.MaxLinesLogfile = s.maxLinesLogfile;
    g.EnableLogging = QString::number(s.enableLogging);
    g.EnableLogWindow = QString::number(st_.enableLogWindow);
    g.LogwindowFont = s.font;
    g.LogwindowFontSize = QString::number(s.fontSize);
    g.DailyLogging = QString::number(s.dailyLogging);
    g.AutoLogInternalCommands = QString::number(s.autoLogInternal);
    g.PollingRate = s.pollingRate.trimmed();
    g.ProcessReadOnlyFiles = QString::number(s.processRO);
    g.InitialGlobalsValue = s.initialGlobalValue;
    g.IdleTimestamp = QString::number(s.idleTimestamp);
    g.IdleTimestampValue = s.idleTimestampValueText;
    for (int k = 1; k <= kConstantSlots; ++k)
        g.globalConstants.push_back(st_.globalConstants[size_t(k)]);
    g.userModules = st_.userModules;
    g.AutoStart = QString::number(s.autoStart);
    // For None the field stays unset, and `applyGlobals` leaves the form alone when it finds no
    // value.
    if (s.autoStartState != AutoStartForm::None)
        g.AutoStartState = QString::number(int(s.autoStartState));
    g.RemoteAccessPort = s.remotePortText.trimmed();
    g.CommunicationTimeout = s.comTimeoutText.trimmed();
    g.AutoRestart = s.autoRestart;
    g.EncryptConfig = QString::number(s.encrypt);
    return g;
}

// Returns false when the user declines to replace a file or when the write fails. A failed access
// list does not change the result, because the configuration itself is on disk by then.
bool ManagerConfigStore::saveConfiguration(bool quiet)
{
    // Asks only if the path is the one whose load was refused and the file is still there. Saving
    // under another name, or after the file has gone, needs no question.
    if (!notConfigurationPath_.isEmpty() && notConfigurationPath_ == st_.configPath
        && QFileInfo::exists(st_.configPath)) {
        const BoxAnswer answer = boxes_.show(
            QStringLiteral("Replace File"),
            QStringLiteral("The file [") + st_.configPath
                + QStringLiteral("] was not read as a configuration. Saving replaces all it holds.\n"
                                 "Save the configuration to it all the same?"),
            BoxIcon::Question, BoxButtons::YesNo);
        if (answer != BoxAnswer::Yes) {
            status(QStringLiteral("Configuration not saved."));
            return false;
        }
    }
    if (setBusy)
        setBusy(true);
    status(QStringLiteral("Saving configuration....."));
    st_.scrambleEnabled = settings_.encrypt == 1;

    ConfigWriteOptions options;
    // Both flags count: encryption on gives scrambled text, but an export sets `plainConfigFile`
    // and gets plain text even then.
    options.scramble = st_.scrambleEnabled && !st_.plainConfigFile;
    options.key = key();
    // The whole text is built in memory before the file is touched.
    const QByteArray bytes = writeConfigText(collectGlobals(), st_.dirwatchers, options);
    QString error;
    const bool ok = saveConfigFile(st_.configPath, bytes, &error);
    // Both flags apply to one save only and are reset before the result is looked at, so a failed
    // write leaves nothing behind for the next one.
    st_.scrambleEnabled = true;
    st_.plainConfigFile = false;
    // The saved text and the remembered path are untouched here, so the changes still count as
    // unsaved.
    if (!ok) {
        boxes_.show(QStringLiteral("Error Saving Configuration"),
                    QStringLiteral("Error saving configuration to [") + st_.configPath + QStringLiteral("]")
                        + (error.isEmpty() ? QString() : QStringLiteral("\n") + error),
                    BoxIcon::Critical, BoxButtons::Ok);
        status(QStringLiteral("Error saving configuration!"));
        if (setBusy)
            setBusy(false);
        return false;
    }
    // The file now holds this configuration, so the next save to it does not ask.
    notConfigurationPath_.clear();
    markSaved();
    // The history size is not in the configuration file and is stored once the file has been
    // written.
    setRegistryValue(registry_, kManagerGroup, QStringLiteral("History"), settings_.historyText);
    QString accessError;
    const bool accessSaved = saveAccessList(&accessError);
    if (saveManagerSettings)
        saveManagerSettings();
    // Quiet suppresses this box alone; the replace question and the error box appear regardless.
    if (!quiet)
        boxes_.show(QStringLiteral("Settings Saved"), QStringLiteral("Settings have been saved!"),
                    BoxIcon::Information, BoxButtons::Ok);
    // The file is saved either way; a daemon on this computer would not see
    // a changed access list, so that is said.
    status(accessSaved ? QStringLiteral("Configuration saved.")
                       : QStringLiteral("Configuration saved. Warning: the access list could not be stored [")
                             + accessError + QLatin1Char(']'));
    if (setBusy)
        setBusy(false);
    return true;
}

void ManagerConfigStore::loadAccessList()
{
    const QString k = key();
    const QString name = corvane::access::localComputerName();
    accessList.entries = corvane::access::decodeAccessList(
        getRegistryValue(registry_, kDaemonKey, corvane::access::kAccessListValue), k);
    // The store holds whether access is granted by default and the model holds whether it is
    // denied, hence the negation: a decoded grant of true gives `deny` false.
    accessList.deny = !corvane::access::decodeDefaultGrant(
        getRegistryValue(registry_, kDaemonKey, corvane::access::kDefaultAccessValue), name, k);
    accessList.clearAllEnabled = !accessList.entries.isEmpty();
    accessList.removeEnabled = false;
    // Copied after decoding, so a freshly loaded list compares as unchanged.
    storedAccessEntries_ = accessList.entries;
    storedAccessDeny_ = accessList.deny;
    // Comes last, so that listeners find the entries, flags and copies already up to date.
    accessListLoaded.notify();
}

bool ManagerConfigStore::saveAccessList(QString *error)
{
    // On failure the stored copies keep their old values, so an edited list still counts as
    // changed and can be saved again.
    if (!corvane::saveAccessList(registry_, accessList.entries, accessList.deny, key(), error))
        return false;
    storedAccessEntries_ = accessList.entries;
    storedAccessDeny_ = accessList.deny;
    return true;
}

namespace {
// Both configuration dialogs start in the system folder and show .ini files.
template <class Args>
Args configurationDialog(const QString &title, QWidget *owner)
{
    // One template serves both argument types, which share these field names; what differs is set
    // by the two callers.
    Args a;
    a.title = title;
    a.filter = QStringLiteral("Configuration File (*.ini)|*.ini");
    a.filterIndex = 1;
    a.initialDir = corvane::systemFolder();
    a.defaultExt = QStringLiteral("ini");
    a.owner = owner;
    return a;
}
} // namespace

QString ManagerConfigStore::selectConfigurationFile()
{
    auto a = configurationDialog<corvane::OpenDialogArgs>(QStringLiteral("Select Corvane Configuration File"),
                                                          dialogOwner);
    a.fileMustExist = true;
    a.hideReadOnly = true;
    // Cancel gives an empty string, which `ManagerApp` takes as no choice.
    return corvane::showOpenDialog(dialogs_, a) ? a.fileName : QString();
}

QString ManagerConfigStore::selectSaveConfigurationFile()
{
    auto a = configurationDialog<corvane::SaveDialogArgs>(QStringLiteral("Save Corvane Configuration File"),
                                                          dialogOwner);
    // Off because `ManagerApp::chooseFileToWrite` asks about an existing file itself; with both,
    // the user would be asked twice.
    a.overwritePrompt = false;
    return corvane::showSaveDialog(dialogs_, a) ? a.fileName : QString();
}

} // namespace corv

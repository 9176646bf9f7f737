// The manager's configuration store: loads the file at configPath into the
// global settings, the global constants, the user-defined modules and the
// Dirwatcher list, and saves them back; the open and save dialogs that
// choose a configuration file.
#pragma once

#include "common/FileDialogs.h"
#include "core/ConfigFormat.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "manager/app/ManagerState.h"
#include "manager/dirwatcher/DirwatcherList.h"
#include "manager/editor/ModuleCatalogue.h"
#include "manager/settings/GlobalSettings.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace corv {

inline const QString kManagerGroup = QStringLiteral("Manager");
inline const QString kHistoryGroup = QStringLiteral("Manager/History");

// The access list of the daemon on this computer, as the remote tab shows it.
struct AccessListModel {
    QStringList entries;
    bool deny = true; // with nothing stored, nobody is let in
    bool clearAllEnabled = false;
    bool removeEnabled = false;
};

class ManagerConfigStore {
public:
    ManagerConfigStore(ManagerState &state, GlobalSettingsModel &settings, DirwatcherList &list,
                       ModuleCatalogue &catalogue, SettingsStore &registry, MessageBoxes &boxes,
                       corvane::FileDialogs &dialogs);

    // Progress texts: panel 1 of the start-up window and of the main window.
    std::function<void(const QString &)> splashStatus;
    std::function<void(const QString &)> mainStatus;
    std::function<void(bool)> setBusy; // busy pointer and main window disabled
    // Saves the manager's own settings (run after every successful save).
    std::function<void()> saveManagerSettings;
    // Runs after a load: service settings, the editor's state, ...
    std::function<void()> afterLoad;

    QString configLabel; // the path shown at the foot of each tab
    AccessListModel accessList;
    Listeners accessListLoaded; // the remote tab shows what the next save writes
    QStringList lastIssues; // the lines the last load skipped

    // Loads st.configPath. A file that is missing or is no configuration
    // loads nothing and leaves what is in memory (false).
    bool loadConfiguration();
    // True when the file was written. Saving over a file that was found but
    // not read as a configuration is asked first.
    bool saveConfiguration(bool quiet);

    // What a command replaces or drops: everything Save writes (a load
    // also reads the access list again), or only what the file holds.
    enum class Drops { All, FileContent };
    // True when the configuration in memory differs from what was last
    // loaded or saved: the file's content, and with Drops::All the access
    // list as well.
    bool hasUnsavedChanges(Drops drops = Drops::All) const;
    // Asked before something replaces or drops the configuration in memory:
    // Save (true when saved), Discard (true) or Cancel (false). True at once
    // when nothing that `drops` names changed.
    bool confirmDiscardChanges(Drops drops = Drops::All);

    // What hasUnsavedChanges compares with. An import or an export reads or
    // writes another file, so the configuration's own file is no nearer to
    // memory afterwards: they put the state back.
    struct SavedState {
        QByteArray text;
        bool known = false;
        QString notConfigurationPath;
    };
    SavedState savedState() const { return {savedText_, savedKnown_, notConfigurationPath_}; }
    void restoreSavedState(const SavedState &s);

    // The chosen path, or "" when the dialog was cancelled.
    QString selectConfigurationFile();
    QString selectSaveConfigurationFile();
    QWidget *dialogOwner = nullptr;

    void loadAccessList();
    // False (with the reason in *error) when the registry could not be written.
    bool saveAccessList(QString *error = nullptr);
    // True when the access list or its default differs from what the
    // registry was last read or written with.
    bool accessListChanged() const;

    // The key of the scramble codec (a setting shared with the daemon).
    QString key() const;

    // The manager's pair of conversions between its settings and the
    // settings record, for the file and for the remote tab's transfers.
    // A value the settings cannot take is reported in `issues`.
    ConfigGlobals collectGlobals() const;
    void applyGlobals(const ConfigGlobals &g, std::vector<ConfigIssue> &issues);

private:
    void readHistorySetting();
    QByteArray plainText() const;
    void markSaved();
    QByteArray savedText_; // the configuration as last loaded or saved
    bool savedKnown_ = false;
    // The access list as the registry holds it: it is read and written
    // apart from the file, so an import or an export leaves it alone.
    QStringList storedAccessEntries_;
    bool storedAccessDeny_ = true;
    void status(const QString &text);

    QString notConfigurationPath_; // the last file loaded, when it was no configuration
    ManagerState &st_;
    GlobalSettingsModel &settings_;
    DirwatcherList &list_;
    ModuleCatalogue &catalogue_;
    SettingsStore &registry_;
    MessageBoxes &boxes_;
    corvane::FileDialogs &dialogs_;
};

} // namespace corv

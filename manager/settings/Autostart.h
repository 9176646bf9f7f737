// Starting the daemon with the user's desktop session: an XDG autostart
// entry ("corvane-daemon.desktop" in $XDG_CONFIG_HOME/autostart), or the
// daemon installed as a system service by "corvd -install". Only the
// user's own changes of the autostart controls act here; loading,
// importing or downloading a configuration never does.
#pragma once

#include "core/MessageBoxes.h"
#include "manager/app/DaemonProgram.h"
#include "manager/app/ManagerState.h"
#include "manager/settings/GlobalSettings.h"

#include <QString>

namespace corv {

// $XDG_CONFIG_HOME/autostart (a relative or empty variable counts as unset:
// ~/.config/autostart).
QString autostartFolder();
QString autostartEntryPath();

// The text of the entry that starts `daemonPath` in `workingFolder`, with
// CORVANE_SYSTEM_DIR set to `systemFolder` unless that is empty. Empty,
// with the reason in *error, for a path that an entry cannot carry (a
// control character).
QString autostartEntryText(const QString &daemonPath, const QString &workingFolder, const QString &systemFolder,
                           QString *error = nullptr);

// Writes the entry (atomically) unless one that runs the same command
// exists: the rest of an existing entry is the user's (switched off in the
// desktop's settings, say) and is left as it is, but an entry that runs
// another command (another program folder or system folder) is replaced.
// False with the reason in *error.
bool createAutostartEntry(const QString &daemonPath, const QString &workingFolder, const QString &systemFolder,
                          QString *error = nullptr);
// The system folder the daemon of the entry is to use: the manager's own
// when CORVANE_SYSTEM_DIR names it (as an absolute path), else empty: the
// daemon then finds the same default folder as the manager.
QString autostartSystemFolder();
// Removes the entry when there is one. False with the reason in *error.
bool deleteAutostartEntry(QString *error = nullptr);

// What the autostart controls do on this computer when the user changes
// them; the manager fills GlobalSettingsModel::applyAutostart with apply().
class AutostartActions {
public:
    AutostartActions(ManagerState &state, GlobalSettingsModel &settings, MessageBoxes &boxes,
                     const DaemonProgram &daemon);

    // `on` and `form` as the controls now show them; the settings model's
    // formBeforeChange tells what the previous form had set up.
    void apply(bool on, AutoStartForm form);

    void createEntry();
    void deleteEntry();
    // Ask first, then run "corvd -install" / "-uninstall" and report.
    void installService();
    void uninstallService();

    // Runs the switch and tells the user how it ended; true when it succeeded.
    static bool runServiceSwitch(const DaemonProgram &daemon, MessageBoxes &boxes, const QString &switchText);

private:
    void askAndRun(const QString &question, const QString &switchText);
    ManagerState &st_;
    GlobalSettingsModel &settings_;
    MessageBoxes &boxes_;
    const DaemonProgram &daemon_;
};

} // namespace corv

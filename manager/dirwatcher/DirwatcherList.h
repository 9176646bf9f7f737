// The list of Dirwatchers being edited and the Dirwatcher editor of the
// main window as a model: add, copy, rename, remove, show and clear,
// constants, run days and the organize list. The editor's setters are the
// change handlers of its controls: each writes its value into the current
// record at once while a Dirwatcher is selected.
#pragma once

#include "core/MessageBoxes.h"
#include "manager/app/Listeners.h"
#include "manager/app/ManagerState.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace corv {

enum class RejectOption { Skip, Remove, Move };

// The controls of the Dirwatcher editor with their enabled state.
struct DirwatcherEditorFields {
    bool fileTrigger = false; // "Hotfolder" selected, else "Scheduled"
    QString description, scanDirectory, filter, reject, rejectMove, interval, stableTimer;
    int includeSubdir = 0;
    int singleFiles = 0;
    RejectOption rejectOption = RejectOption::Skip;
    int enabled = 0; // 0 disabled, 1 enabled, 2 standby
    QString enabledCaption = QStringLiteral("Disabled");
    QString initialLocals; // box of the local constants dialog

    bool scanDirEnabled = false, inputButtonEnabled = false, filterEnabled = false,
         rejectEnabled = false, includeSubdirEnabled = false, singleFilesEnabled = false,
         fraRejectEnabled = false, scannerOptionsEnabled = false, chkEnabledEnabled = false;
};

// Stable timer as the editor and the configuration file show it: "." as
// the decimal sign, no superfluous zeros, no 0 before the point (".5").
QString stableTimerText(double v);

// True when the whole text (blanks around it allowed) is a finite number
// with "." as the decimal sign, as the configuration file writes numbers.
bool numericValue(const QString &text, double *value = nullptr);

// True when `name` can head a configuration section of its own: not
// empty, without "[", "]" or a line break, and not the name of the global
// section ("CONFIGURATION" in any case), which readers take for the settings.
bool isValidDirwatcherName(const QString &name);
// The box that refuses such a name.
void refuseDirwatcherName(MessageBoxes &boxes);

// A filter as the editor keeps it: blanks around the whole text, or around
// each ";"-separated entry, removed; empty entries (a trailing ";") stay.
QString normalizeFilterText(const QString &text);

// True when the input and reject filters would match the same names: the
// daemon matches without regard to case, so the check does too.
bool sameFilter(const QString &a, const QString &b);

// What leaving an editor box asks of the view.
enum class LeaveResult { MoveOn, KeepFocus };

class DirwatcherList {
public:
    DirwatcherList(ManagerState &state, MessageBoxes &boxes);

    Listeners changed; // views refresh from the model

    // --- the list box of the main window
    QStringList names;      // entry i shows dirwatchers[i].Name
    int selectedIndex = -1; // -1: nothing selected
    // Selecting an entry (the list box's click handler).
    void select(int index);

    DirwatcherEditorFields editor;
    // Captions of the constant items of the placeholder menu (item k-1 for
    // constant k); design captions until first set.
    std::array<QString, 15> localCaptions, globalCaptions;
    // The run-days dialog's boxes, Monday first.
    std::array<bool, 7> runDayBoxes{};
    QStringList organizeList;

    // --- operations. `name` is the text of the name box of the add dialog;
    // on a refusal the box is emptied (nameBox).
    QString nameBox;
    bool addDirwatcher();
    bool copyDirwatcher();
    void showDirwatcher(int index);
    void removeDirwatcher();
    void clearDirwatcherFields();
    void renameDirwatcher(const QString &newName);
    // Refuses a name another Dirwatcher carries, or one that cannot head a
    // section, with a box; else renames. The rename dialog's OK.
    bool renameFromDialog(const QString &newName);
    void storeLocalConstants();
    void storeGlobalConstants();
    void refreshLocalConstantMenu();
    void refreshGlobalConstantMenu();
    void showRunDays();
    void storeRunDays(); // OK of the run-days dialog
    void fillOrganizeList();
    // OK of the organize dialog: the list in the order of `orderedNames`
    // (a permutation of the names).
    void applyOrganizeOrder(const QStringList &orderedNames);

    // Rebuilds the list box from the records (after a load) and selects the
    // first entry, or clears the editor when there is none.
    void reloadFromState();

    // --- change handlers of the editor controls
    void setTrigger(bool fileTrigger);
    void setDescription(const QString &t);
    void setScanDirectory(const QString &t);
    void setIncludeSubdir(int v);
    void setFilter(const QString &t);
    void setReject(const QString &t);
    void setRejectOption(RejectOption o);
    void setRejectMove(const QString &t);
    void setInterval(const QString &t);
    void setStableTimer(const QString &t);
    void setSingleFiles(int v);
    void setEnabled(int v);
    void setInitialLocals(const QString &t);

    // --- leaving a box of the editor: the check and normalisation of its
    // text, with a box when the text is refused.
    LeaveResult leaveFilter();
    LeaveResult leaveReject();
    LeaveResult leaveInterval();
    LeaveResult leaveStableTimer();

    // The unit label beside the interval box.
    QString intervalUnit() const;

    DirwatcherRecord *current();

private:
    bool duplicateOrInvalid(const QString &name);
    void appendAndSelect(DirwatcherRecord rec);
    void toggleSetup();
    void notify();
    ManagerState &st_;
    MessageBoxes &boxes_;
};

} // namespace corv

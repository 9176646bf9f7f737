// What the Dirwatcher tab's buttons, small pictures and pop-up menus do:
// the list buttons, Organize, the constants dialogs, the trigger and state
// menus and the scan-folder button. Dialogs are shown through a runner: the
// windows in the program, a script in tests.
#pragma once

#include "common/FileDialogs.h"
#include "manager/app/SystemServices.h"
#include "manager/dirwatcher/ConstantsDialog.h"
#include "manager/dirwatcher/DirwatcherDialogs.h"
#include "manager/dirwatcher/DirwatcherList.h"
#include "manager/dirwatcher/TriggerDialogs.h"
#include "manager/settings/GlobalSettings.h"

#include <QDate>
#include <functional>

class QWidget;

namespace corv {

// Shows a dialog modally and returns when it has closed.
class DirwatcherDialogRunner {
public:
    virtual ~DirwatcherDialogRunner() = default;
    virtual void run(NameDialog &dialog) = 0;
    virtual void run(RenameDialog &dialog) = 0;
    virtual void run(OrganizeDialog &dialog) = 0;
    virtual void run(IntervalDialog &dialog) = 0;
    virtual void run(CalendarDialog &dialog) = 0;
    virtual void run(RunDaysDialog &dialog) = 0;
    virtual void run(ConstantsDialog &dialog) = 0;
};

// The entries of the trigger menu and of the state menu.
enum class TriggerEntry { OnStartup, Interval, RunDays, Date, Time, DateTime };

class DirwatcherActions {
public:
    DirwatcherActions(DirwatcherList &list, ManagerState &state, GlobalSettingsModel &settings,
                      MessageBoxes &boxes, corvane::FileDialogs &dialogs, DirwatcherDialogRunner &runner);
    void setRunner(DirwatcherDialogRunner &runner) { runner_ = &runner; }

    // How a folder is opened in the file manager (the desktop's by default).
    UrlOpener openUrl;
    // The date the calendar opens on.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // Owner of the folder browsers.
    QWidget *owner = nullptr;

    // The list's buttons and the Organize entry of the menus.
    void add();
    void copy();
    void rename();
    void remove();
    void organize();
    // The Local Constants button and the Global Constants button.
    void localConstants();
    void globalConstants();

    // The trigger menu; the calendar mode stays set after the dialog closes.
    void trigger(TriggerEntry entry);
    CalendarMode calendarMode = CalendarMode::None;
    // The state menu: 0 disabled, 1 enabled, 2 standby.
    void setState(int state);

    // A mouse button going down on the scan folder's button: the left one
    // alone browses for the folder, with Shift, Ctrl or Alt it opens the
    // folder in the file manager; other buttons do nothing.
    void scanFolderButton(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void browseRejectMove();

private:
    DirwatcherList &list_;
    ManagerState &st_;
    GlobalSettingsModel &settings_;
    MessageBoxes &boxes_;
    corvane::FileDialogs &dialogs_;
    DirwatcherDialogRunner *runner_;
};

} // namespace corv

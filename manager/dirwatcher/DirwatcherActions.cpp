/*
 * Turns each button or menu entry into a change of the list, either directly or through a dialog
 * model built on the stack and handed to the runner. The runner returns only when the dialog has
 * closed, and nothing is read back from the model afterwards. Dialogs that may have nothing to
 * work on come as an optional, and an empty one means that nothing is shown.
 */
#include "manager/dirwatcher/DirwatcherActions.h"

namespace corv {

DirwatcherActions::DirwatcherActions(DirwatcherList &list, ManagerState &state, GlobalSettingsModel &settings,
                                     MessageBoxes &boxes, corvane::FileDialogs &dialogs,
                                     DirwatcherDialogRunner &runner)
    : list_(list), st_(state), settings_(settings), boxes_(boxes), dialogs_(dialogs), runner_(&runner)
{
}

void DirwatcherActions::add()
{
    NameDialog d = NameDialog::forAdd(list_, st_);
    runner_->run(d);
}

void DirwatcherActions::copy()
{
    if (auto d = NameDialog::forCopy(list_, st_))
        runner_->run(*d);
}

void DirwatcherActions::rename()
{
    if (auto d = RenameDialog::open(list_))
        runner_->run(*d);
}

void DirwatcherActions::remove() { list_.removeDirwatcher(); }

void DirwatcherActions::organize()
{
    if (auto d = OrganizeDialog::open(list_))
        runner_->run(*d);
}

void DirwatcherActions::localConstants()
{
    if (auto d = ConstantsDialog::openLocal(list_, st_, settings_, dialogs_))
        runner_->run(*d);
}

void DirwatcherActions::globalConstants()
{
    ConstantsDialog d = ConstantsDialog::openGlobal(list_, st_, settings_, dialogs_);
    runner_->run(d);
}

void DirwatcherActions::trigger(TriggerEntry entry)
{
    // The first three entries finish inside the switch. The calendar entries only choose a mode
    // and break out to share the dialog below, so Time opens it with TimeOnly.
    switch (entry) {
    case TriggerEntry::OnStartup:
        list_.setInterval(QStringLiteral("*ON-STARTUP*"));
        return;
    case TriggerEntry::Interval: {
        IntervalDialog d(list_, boxes_);
        runner_->run(d);
        return;
    }
    case TriggerEntry::RunDays:
        if (auto d = RunDaysDialog::open(list_))
            runner_->run(*d);
        return;
    case TriggerEntry::Date:
        calendarMode = CalendarMode::DateOnly;
        break;
    case TriggerEntry::Time:
        calendarMode = CalendarMode::TimeOnly;
        break;
    case TriggerEntry::DateTime:
        calendarMode = CalendarMode::DateTime;
        break;
    }
    CalendarDialog d(list_, calendarMode, today());
    runner_->run(d);
}

void DirwatcherActions::setState(int state) { list_.setEnabled(state); }

void DirwatcherActions::scanFolderButton(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton)
        return;
    const QString text = list_.editor.scanDirectory;
    // One of the three keys is enough. An empty box opens the start folder, as there is no path to
    // show.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        openFolderInExplorer(text.isEmpty() ? corvane::emptyBoxStartFolder() : text, openUrl);
        return;
    }
    const QString chosen = corvane::browseFolderForBox(dialogs_, owner, QStringLiteral("Select Input Directory:"), text);
    // A cancelled browser gives back the same text, so the setter runs only for a real change.
    if (chosen != text)
        list_.setScanDirectory(chosen);
}

void DirwatcherActions::browseRejectMove()
{
    const QString text = list_.editor.rejectMove;
    const QString chosen
        = corvane::browseFolderForBox(dialogs_, owner, QStringLiteral("Select Move-Rejected Directory:"), text);
    if (chosen != text)
        list_.setRejectMove(chosen);
}

} // namespace corv

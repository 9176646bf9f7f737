#include "manager/editor/ErrorActionDialog.h"

namespace corv {

ErrorActionDialog::ErrorActionDialog(ManagerApp &app, ErrorActionForm &form, int left, int top, QWidget *parent)
    : CommandDialog(app, form, QStringLiteral("Edit Command: Error Action"), QStringLiteral("Command: ErrorAction"),
                    left, top, parent)
{
    addActions(body(), form.action,
               {{Action::Fork, QStringLiteral("optFork"), QStringLiteral("Fork to Dirwatcher:")},
                {Action::Delete, QStringLiteral("optDelete"), QStringLiteral("Delete File")},
                {Action::Move, QStringLiteral("optMove"), QStringLiteral("Move File")},
                {Action::Abort, QStringLiteral("optAbort"), QStringLiteral("Abort CommandScript")},
                {Action::Stop, QStringLiteral("optStop"), QStringLiteral("Stop Daemon")}},
               {QStringLiteral("cmbDirwatcherList"), QStringLiteral("chkCommandsOnly"), QStringLiteral("lblDirectory"),
                QStringLiteral("txtDirectory"), QStringLiteral("picSelect"), QStringLiteral("cmdBrowse"),
                QStringLiteral("chkResume"), QStringLiteral("Resume CommandScript")});
    finish();
}

} // namespace corv

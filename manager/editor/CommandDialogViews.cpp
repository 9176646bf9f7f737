/*
 * Shows each command dialog for one edit request. A form is built for the requested line, a dialog
 * is laid over it, and exec() blocks until the user closes it. No result is handed back: on OK the
 * form writes into the line itself, and on Cancel it writes nothing.
 */
#include "manager/editor/CommandDialogViews.h"

#include "manager/app/ManagerApp.h"
#include "manager/editor/ErrorActionDialog.h"
#include "manager/editor/IfThenElseDialog.h"
#include "manager/editor/LineTextDialog.h"
#include "manager/editor/LoopDialogs.h"

#include <QPointer>

namespace corv {

namespace {

class WidgetCommandDialogs : public CommandDialogs {
public:
    WidgetCommandDialogs(ManagerApp &app, QWidget *parent) : app_(app), parent_(parent) {}

    void showBuiltin(EditorKind kind, const EditRequest &r) override
    {
        switch (kind) {
        case EditorKind::IfThenElse:
            run<IfThenElseForm, IfThenElseDialog>(r, app_.boxes());
            break;
        case EditorKind::ErrorAction:
            run<ErrorActionForm, ErrorActionDialog>(r, app_.boxes());
            break;
        case EditorKind::DoWhile:
            run<DoWhileForm, DoWhileDialog>(r, app_.boxes());
            break;
        case EditorKind::ForkDirwatcher:
            run<ForkDirwatcherForm, ForkDirwatcherDialog>(r, app_.boxes());
            break;
        // The remaining kinds have no built-in dialog, so the call returns without opening one.
        default:
            break;
        }
    }

    void showUserDefined(int moduleIndex, const EditRequest &r) override
    {
        // The index addresses userModules directly below, so one outside the table opens nothing.
        if (moduleIndex < 0 || moduleIndex >= app_.st.userModuleCount())
            return;
        LineTextForm form(app_.st, r.line);
        LineTextDialog dialog(app_, form, app_.st.userModules[size_t(moduleIndex)].Name, r.left, r.top, parent_);
        dialog.exec();
    }

    void showComment(const EditRequest &r) override
    {
        LineTextForm form(app_.st, r.line);
        LineTextDialog dialog(app_, form, r.left, r.top, parent_);
        dialog.exec();
    }

private:
    // Form is built from state, message boxes and line; Dialog from the application, that form and
    // a position. The form is declared first and so destroyed last, as the dialog keeps references
    // into it.
    template <class Form, class Dialog>
    void run(const EditRequest &r, corvane::MessageBoxes &boxes)
    {
        // The form reads the line first: a refused stored target shows its
        // box before the dialog appears.
        Form form(app_.st, boxes, r.line);
        Dialog dialog(app_, form, r.left, r.top, parent_);
        dialog.exec();
    }

    ManagerApp &app_;
    // Becomes null when the parent window is destroyed; a later dialog then opens without a
    // parent.
    QPointer<QWidget> parent_;
};

} // namespace

// The caller owns the result, which refers to `app` and must not outlive it.
std::unique_ptr<CommandDialogs> makeCommandDialogs(ManagerApp &app, QWidget *parent)
{
    return std::make_unique<WidgetCommandDialogs>(app, parent);
}

} // namespace corv

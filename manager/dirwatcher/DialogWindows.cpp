/*
 * Supplies the shared Ok and Cancel row and the runner that opens the right window for each dialog
 * model. The overloads of run choose the window by the model's type, and runIn blocks until that
 * window closes. Results stay in the model, which belongs to the caller.
 */
#include "manager/dirwatcher/DialogWindows.h"

#include "manager/dirwatcher/AddDirwatcherWindow.h"
#include "manager/dirwatcher/CalendarWindow.h"
#include "manager/dirwatcher/ConstantsWindow.h"
#include "manager/dirwatcher/IntervalWindow.h"
#include "manager/dirwatcher/OrganizeWindow.h"
#include "manager/dirwatcher/RenameDirwatcherWindow.h"
#include "manager/dirwatcher/RunDaysWindow.h"

namespace corv {

OkCancel addOkCancel(QDialog *dialog, QBoxLayout *layout, const QString &okName, const QString &okTip,
                     const QString &cancelTip)
{
    OkCancel b;
    b.ok = new QPushButton(QStringLiteral("&Ok"), dialog);
    b.ok->setObjectName(okName);
    b.ok->setToolTip(okTip);
    b.ok->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
    b.cancel->setObjectName(QStringLiteral("cmdCancel"));
    b.cancel->setToolTip(cancelTip);
    // With auto-default on, focus on Cancel would make it the button that Enter presses.
    b.cancel->setAutoDefault(false);
    // A horizontal layout takes the buttons directly; a vertical one gets a new row at its end.
    auto *row = qobject_cast<QHBoxLayout *>(layout);
    if (!row) {
        row = new QHBoxLayout;
        layout->addLayout(row);
    }
    row->addStretch();
    row->addWidget(b.ok);
    row->addWidget(b.cancel);
    // accept is virtual, so a click reaches ModelDialog::accept, which may keep the dialog open.
    QObject::connect(b.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

namespace {
template <class Window, class Model>
void runIn(QWidget *parent, Model &model)
{
    // The window only borrows the model and is destroyed on return. The result of exec is not
    // needed, as the model holds the outcome.
    Window w(model, parent);
    w.exec();
}
} // namespace

void WidgetDialogRunner::run(NameDialog &d) { runIn<AddDirwatcherWindow>(parent_, d); }
void WidgetDialogRunner::run(RenameDialog &d) { runIn<RenameDirwatcherWindow>(parent_, d); }
void WidgetDialogRunner::run(OrganizeDialog &d) { runIn<OrganizeWindow>(parent_, d); }
void WidgetDialogRunner::run(IntervalDialog &d) { runIn<IntervalWindow>(parent_, d); }
void WidgetDialogRunner::run(CalendarDialog &d) { runIn<CalendarWindow>(parent_, d); }
void WidgetDialogRunner::run(RunDaysDialog &d) { runIn<RunDaysWindow>(parent_, d); }
void WidgetDialogRunner::run(ConstantsDialog &d) { runIn<ConstantsWindow>(parent_, d); }

} // namespace corv

/*
 * Builds the widgets for one user-defined module and ties them to the dialog data passed in, which
 * holds the values and decides on OK and Cancel. Edits go from the widgets into that data; a
 * refresh brings the data back into the run state box and sets which time-out controls are usable.
 * The callbacks keep a reference to the data, so it must outlive the window. showModal meets this
 * by keeping the window on the stack while the caller's dialog data waits.
 */
#include "manager/editor/UserModuleDialogView.h"

#include "manager/app/BoxChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corv {

UserModuleDialogView::UserModuleDialogView(ManagerApp &app, UserModuleDialog &d, QWidget *parent)
    : CommandDialog(app, [&d] { return d.ok(); }, [&d] { d.cancel(); }, d.caption,
                    QStringLiteral("Setup User-Defined Module"), d.left, d.top, parent)
{
    auto *checks = new BoxChecks(this);
    QLineEdit *name = textBox(d.moduleName, QStringLiteral("txtModuleName"));
    QLineEdit *commandLine = textBox(d.commandLine, QStringLiteral("txtCommandline"));
    commandLine->setMinimumWidth(320);
    // Unlike the other two boxes, this one hands its text to setTimeout through a callback.
    QLineEdit *timeout = textBox(d.timeout, QStringLiteral("txtTimeout"), [&d](const QString &t) { d.setTimeout(t); });
    timeout->setAlignment(Qt::AlignRight);
    for (QLineEdit *box : {name, commandLine, timeout})
        checks->add(box);

    auto *browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("cmdBrowseCommand"));
    browse->setToolTip(QStringLiteral("browse to select program"));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this, &d] {
        // The owner is set before browsing starts, and the refresh afterwards brings whatever
        // browseCommand changed into the window.
        d.dialogOwner = this;
        d.browseCommand();
        refresh();
    });
    auto *commandRow = new QHBoxLayout;
    commandRow->addWidget(pickerFor(commandLine, QStringLiteral("picShowPopup2")));
    commandRow->addWidget(commandLine, 1);
    commandRow->addWidget(browse);

    auto *runState = new QComboBox(this);
    runState->setObjectName(QStringLiteral("cmbRunState"));
    runState->addItems({QStringLiteral("Normal"), QStringLiteral("Hide"), QStringLiteral("Maximize"),
                        QStringLiteral("Minimize")});
    // The activated signal comes from a user's choice only, so setting the index in a refresh does
    // not write back to the data.
    connect(runState, &QComboBox::activated, this, [&d, runState] { d.runState = runState->currentText(); });
    auto *timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(timeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("sec."), this));

    QCheckBox *wait = checkBox(d.wait, QStringLiteral("chkWait"), QStringLiteral("Wait for Program to terminate"));
    QCheckBox *trap = checkBox(d.trapError, QStringLiteral("chkTrapError"), QStringLiteral("Set Error on Timeout"));
    QCheckBox *terminate = checkBox(d.terminateTimeout, QStringLiteral("chkTerminateTimeout"),
                                    QStringLiteral("Terminate Program on Timeout"));

    auto *rows = new QFormLayout;
    rows->addRow(QStringLiteral("Module Name :"), name);
    rows->addRow(QStringLiteral("Module Commandline :"), commandRow);
    rows->addRow(QStringLiteral("WindowStyle:"), runState);
    rows->addRow(QStringLiteral("Timeout:"), timeoutRow);
    body()->addLayout(rows);
    for (QCheckBox *c : {wait, trap, terminate})
        body()->addWidget(c);

    onRefresh([&d, runState, timeout, trap, terminate] {
        const QSignalBlocker block(runState);
        // A run state that is not in the list gives index -1: the box shows no choice, and
        // d.runState keeps its value until the user picks one.
        runState->setCurrentIndex(runState->findText(d.runState));
        // Without waiting there is no time-out; the values stay and are stored.
        for (QWidget *w : {static_cast<QWidget *>(timeout), static_cast<QWidget *>(trap),
                           static_cast<QWidget *>(terminate)})
            w->setEnabled(d.wait);
    });
    finish();
}

void WidgetUserModuleDialog::showModal(UserModuleDialog &dialog)
{
    if (!app) {
        dialog.cancel();
        return;
    }
    UserModuleDialogView view(*app, dialog, parent);
    view.exec();
    // A window can end without the data being marked closed; that counts as a cancel, so the
    // caller does not get back a dialog that is still open.
    if (!dialog.closed)
        dialog.cancel();
}

} // namespace corv

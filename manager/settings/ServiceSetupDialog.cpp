/*
 * Puts the service setup model on screen and passes edits to it as they are made. Typing and
 * choosing write straight into the model, Ok stores the model's values, and the two service
 * buttons run its actions through runService(). Cancel only closes the dialog: edits already made
 * remain in the model, and nothing here takes them back. refresh() goes the other way and fills
 * the widgets from the model.
 */
#include "manager/settings/ServiceSetupDialog.h"

#include "manager/app/BoxChecks.h"
#include "manager/app/ManagerState.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corv {

namespace {

// Install or Uninstall: the dialog takes no second click while the daemon
// program runs, and beeps when the model says so.
void runService(QWidget *dialog, ServiceSetupModel &model, bool (ServiceSetupModel::*run)())
{
    // The action's return value cannot tell a refusal from a failed run, so the counter is
    // compared instead: if it goes from 2 to 3, the model refused and one beep sounds; if it stays
    // at 2, the program was run or saving failed, and there is no beep.
    const int beeps = model.beeps;
    dialog->setEnabled(false);
    (model.*run)();
    dialog->setEnabled(true);
    if (model.beeps != beeps)
        QApplication::beep();
}

} // namespace

ServiceSetupDialog::ServiceSetupDialog(ServiceSetupModel &model, QWidget *parent) : QDialog(parent), model_(model)
{
    setWindowTitle(QStringLiteral("Setup Corvane Service"));
    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Configure Corvane Service"), this);
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto *form = new QFormLayout(frame);
    txtServiceName = new QLineEdit(frame);
    txtDisplayName = new QLineEdit(frame);
    txtDependService = new QLineEdit(frame);
    txtDependService->setToolTip(QStringLiteral("Separate Multiple Services By Space"));
    txtDependGroup = new QLineEdit(frame);
    txtDependGroup->setToolTip(QStringLiteral("Separate Multiple Groups By Space"));
    cmbStartupMode = new QComboBox(frame);
    cmbStartupMode->addItems(ServiceSetupModel::startupModes());
    form->addRow(QStringLiteral("Service Name :"), txtServiceName);
    form->addRow(QStringLiteral("Display Name :"), txtDisplayName);
    form->addRow(QStringLiteral("Depend on Service :"), txtDependService);
    form->addRow(QStringLiteral("Depend on Group :"), txtDependGroup);
    form->addRow(QStringLiteral("Startup Mode :"), cmbStartupMode);
    cmdInstall = new QPushButton(QStringLiteral("&Install Service"), frame);
    cmdUninstall = new QPushButton(QStringLiteral("&Uninstall Service"), frame);
    auto *service = new QHBoxLayout;
    service->addWidget(cmdInstall);
    service->addWidget(cmdUninstall);
    form->addRow(service);
    top->addWidget(frame);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);
    setFixedSize(twipsToPixels(4095) + 60, twipsToPixels(3390) + 40);

    auto *selectOnFocus = new BoxChecks(this);
    // The empty second argument means that these boxes get no check on leaving.
    for (QLineEdit *box : {txtServiceName, txtDisplayName, txtDependService, txtDependGroup})
        selectOnFocus->add(box, {});
    connect(txtServiceName, &QLineEdit::textEdited, this, [this](const QString &t) { model_.serviceName = t; });
    connect(txtDisplayName, &QLineEdit::textEdited, this, [this](const QString &t) { model_.displayName = t; });
    connect(txtDependGroup, &QLineEdit::textEdited, this, [this](const QString &t) { model_.dependOnGroup = t; });
    // Deleting the last character makes the model fall back to its default, so the box must be
    // rewritten to match. The text is selected so that the next key replaces it instead of being
    // added to it. setText() does not raise textEdited, so this handler does not call itself.
    connect(txtDependService, &QLineEdit::textEdited, this, [this](const QString &t) {
        model_.setDependOnService(t);
        if (t.isEmpty()) {
            txtDependService->setText(model_.dependOnService);
            txtDependService->selectAll();
        }
    });
    // activated is raised by the user's choice and not by setCurrentIndex(), so refresh() can show
    // "no mode" without writing to the model.
    connect(cmbStartupMode, &QComboBox::activated, this,
            [this](int i) { model_.setStartupMode(cmbStartupMode->itemText(i)); });
    connect(cmdInstall, &QPushButton::clicked, this, [this] { runService(this, model_, &ServiceSetupModel::install); });
    connect(cmdUninstall, &QPushButton::clicked, this,
            [this] { runService(this, model_, &ServiceSetupModel::uninstall); });
    // A failed save leaves the dialog open with the values still in it, after the model has shown
    // the reason.
    connect(cmdOk, &QPushButton::clicked, this, [this] {
        if (model_.saveServiceSettings())
            accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

void ServiceSetupDialog::refresh()
{
    txtServiceName->setText(model_.serviceName);
    txtDisplayName->setText(model_.displayName);
    txtDependService->setText(model_.dependOnService);
    txtDependGroup->setText(model_.dependOnGroup);
    // An empty start mode is not in the list, so indexOf() gives -1 and the box shows no choice;
    // "Automatic" gives 1. This relies on the box having been filled from the same list in the
    // same order.
    cmbStartupMode->setCurrentIndex(ServiceSetupModel::startupModes().indexOf(model_.startupMode));
}

} // namespace corv

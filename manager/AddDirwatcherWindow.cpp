/*
 * Shows a single name box over a dialog model and carries the typed text into it on confirmation.
 * If the model refuses the name, the box is loaded from the model again, so the two agree before
 * the next try.
 */
#include "manager/AddDirwatcherWindow.h"

#include "manager/BoxChecks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corv {

AddDirwatcherWindow::AddDirwatcherWindow(NameDialog &model, QWidget *parent)
    : ModelDialog(model, parent, false)
{
    setWindowTitle(model.caption);
    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Name of Dirwatcher"), this);
    auto *row = new QHBoxLayout(frame);
    row->addWidget(new QLabel(QStringLiteral("Name :"), frame));
    txtAddDirwatch = new QLineEdit(model.name, frame);
    txtAddDirwatch->setObjectName(QStringLiteral("txtAddDirwatch"));
    row->addWidget(txtAddDirwatch, 1);
    top->addWidget(frame);
    buttons = addOkCancel(this, top, QStringLiteral("cmdAdd"), QStringLiteral("add new dirwatcher"),
                          QStringLiteral("cancel"));
    (new BoxChecks(this))->add(txtAddDirwatch);
    setFixedWidth(twipsToPixels(3150) + 60);
    txtAddDirwatch->setFocus();
}

void AddDirwatcherWindow::okAction()
{
    // ok() takes no argument, so the typed name has to be in the model before the call; until then
    // the model still holds the name from opening or from the last refusal.
    model().name = txtAddDirwatch->text();
    model().ok();
}

void AddDirwatcherWindow::afterRefusal()
{
    // The refused name is gone; the box waits for another.
    txtAddDirwatch->setText(model().name);
    txtAddDirwatch->setFocus();
}

} // namespace corv

/*
 * Lays out a one-line dialog that edits NameDialog::name. The base class OneBoxDialog moves the
 * text to the model on OK and shows the model's text again if the dialog stays open.
 */
#include "manager/dirwatcher/AddDirwatcherWindow.h"

#include "manager/app/BoxChecks.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corv {

AddDirwatcherWindow::AddDirwatcherWindow(NameDialog &model, QWidget *parent)
    : OneBoxDialog(model, parent, false)
{
    setWindowTitle(model.caption);
    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Name of Dirwatcher"), this);
    auto *row = new QHBoxLayout(frame);
    row->addWidget(new QLabel(QStringLiteral("Name :"), frame));
    // box_ has to be set here: OneBoxDialog uses it on OK and after a refusal without testing for
    // null.
    txtAddDirwatch = box_ = new QLineEdit(model.name, frame);
    txtAddDirwatch->setObjectName(QStringLiteral("txtAddDirwatch"));
    row->addWidget(txtAddDirwatch, 1);
    top->addWidget(frame);
    buttons = addOkCancel(this, top, QStringLiteral("cmdAdd"), QStringLiteral("add new dirwatcher"),
                          QStringLiteral("cancel"));
    (new BoxChecks(this))->add(txtAddDirwatch);
    setFixedWidth(twipsToPixels(3150) + 60);
    txtAddDirwatch->setFocus();
}

} // namespace corv

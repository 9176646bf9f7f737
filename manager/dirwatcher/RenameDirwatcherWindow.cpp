/*
 * Builds the rename dialog: one box that starts with the model's name, above the two buttons.
 */
#include "manager/dirwatcher/RenameDirwatcherWindow.h"

#include "manager/app/BoxChecks.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace corv {

RenameDirwatcherWindow::RenameDirwatcherWindow(RenameDialog &model, QWidget *parent)
    : OneBoxDialog(model, parent, false)
{
    setWindowTitle(RenameDialog::kCaption);
    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(QStringLiteral("Enter New Dirwatcher Name:"), this);
    auto *inner = new QVBoxLayout(frame);
    // The same box is given to the base class as box_, which is tied to RenameDialog::name;
    // nothing in this constructor copies typed text back to the model.
    txtRenameDirwatch = box_ = new QLineEdit(model.name, frame);
    txtRenameDirwatch->setObjectName(QStringLiteral("txtRenameDirwatch"));
    inner->addWidget(txtRenameDirwatch);
    top->addWidget(frame);
    buttons = addOkCancel(this, top, QStringLiteral("cmdAdd"), QStringLiteral("add new dirwatcher"), QString());
    (new BoxChecks(this))->add(txtRenameDirwatch);
    setFixedWidth(twipsToPixels(3135) + 60);
    txtRenameDirwatch->setFocus();
}

} // namespace corv

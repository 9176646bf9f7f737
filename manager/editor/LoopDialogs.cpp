#include "manager/editor/LoopDialogs.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace corv {

namespace {
QLabel *message(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("lblMessage"));
    return l;
}
} // namespace

ForkDirwatcherDialog::ForkDirwatcherDialog(ManagerApp &app, ForkDirwatcherForm &form, int left, int top,
                                           QWidget *parent)
    : CommandDialog(app, form, QStringLiteral("Edit Command: Fork Dirwatcher"),
                    QStringLiteral("Command: ForkDirwatcher"), left, top, parent)
{
    body()->addWidget(message(QStringLiteral("Select Dirwatcher:"), this));
    body()->addWidget(targetList(form.target, QStringLiteral("cmbDirwatcherList")));
    body()->addWidget(checkBox(form.commandsOnly, QStringLiteral("chkCommandsOnly"), QStringLiteral("Commands Only")));
    finish();
}

DoWhileDialog::DoWhileDialog(ManagerApp &app, DoWhileForm &form, int left, int top, QWidget *parent)
    : CommandDialog(app, form, QStringLiteral("Edit Command: Do While"), QStringLiteral("Command: DoWhile"), left,
                    top, parent)
{
    addCondition(subFrame(QStringLiteral("fraIf"), QStringLiteral("Do While"), 18, QColor(0, 0, 128)), form.condition,
                 QStringLiteral("Picture3"), checkBox(form.negate, QStringLiteral("chkNOT"), QStringLiteral("NOT")));
    body()->addWidget(message(QStringLiteral("Select Dirwatcher to Execute During Loop :"), this));
    body()->addWidget(targetList(form.target, QStringLiteral("cmbDirwatcherList")));
    body()->addWidget(checkBox(form.commandsOnly, QStringLiteral("chkCommandsOnly"), QStringLiteral("Commands Only")));
    finish();
}

} // namespace corv

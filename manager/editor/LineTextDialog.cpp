#include "manager/editor/LineTextDialog.h"

#include "manager/app/BoxChecks.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corv {

LineTextDialog::LineTextDialog(ManagerApp &app, LineTextForm &form, int left, int top, QWidget *parent)
    : CommandDialog(app, form, QStringLiteral("Edit Command: Comment"), QStringLiteral("Command: Comment"), left, top,
                    parent)
{
    QLineEdit *comment = textBox(form.text, QStringLiteral("txtComment"));
    comment->setMinimumWidth(320);
    (new BoxChecks(this))->add(comment);
    auto *rows = new QFormLayout;
    rows->addRow(QStringLiteral("Comment :"), comment);
    body()->addLayout(rows);
    finish();
}

LineTextDialog::LineTextDialog(ManagerApp &app, LineTextForm &form, const QString &moduleName, int left, int top,
                               QWidget *parent)
    : CommandDialog(app, form, QStringLiteral("Edit Command: UserDefined"), QStringLiteral("Command: UserDefined"),
                    left, top, parent)
{
    auto *name = new QLineEdit(moduleName, this);
    name->setObjectName(QStringLiteral("txtModuleName"));
    name->setReadOnly(true);
    QLineEdit *parameters = textBox(form.text, QStringLiteral("txtParameters"));
    parameters->setMinimumWidth(320);
    auto *parameterRow = new QHBoxLayout;
    parameterRow->addWidget(pickerFor(parameters, QStringLiteral("picShowPopup2")));
    parameterRow->addWidget(parameters, 1);
    auto *rows = new QFormLayout;
    rows->addRow(QStringLiteral("Module Name :"), name);
    rows->addRow(QStringLiteral("Module Parameters :"), parameterRow);
    body()->addLayout(rows);
    finish();
}

} // namespace corv

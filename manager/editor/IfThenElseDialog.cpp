#include "manager/editor/IfThenElseDialog.h"

#include <QColor>
#include <QVBoxLayout>

namespace corv {

IfThenElseDialog::IfThenElseDialog(ManagerApp &app, IfThenElseForm &form, int left, int top, QWidget *parent)
    : CommandDialog(app, form, QStringLiteral("Edit Command: If Then Else"), QStringLiteral("Command: IfThenElse"),
                    left, top, parent)
{
    addCondition(subFrame(QStringLiteral("fraIf"), QStringLiteral("If"), 18, QColor(0, 0, 128)), form.condition,
                 QStringLiteral("picShowPopup2"));
    auto branch = [this](ActionChoice &a, const QString &b, const QColor &color, const QString &abortText) {
        const QString opt = QStringLiteral("opt") + b;
        addActions(subFrame(QStringLiteral("fra") + b, b, 13.5, color), a,
                   {{Action::Fork, opt + QStringLiteral("Fork"), QStringLiteral("Fork to Dirwatcher:")},
                    {Action::Delete, opt + QStringLiteral("Delete"), QStringLiteral("Delete File")},
                    {Action::Continue, opt + QStringLiteral("Continue"), QStringLiteral("Continue")},
                    {Action::Move, opt + QStringLiteral("Move"), QStringLiteral("Move File")},
                    {Action::Abort, opt + QStringLiteral("Abort"), abortText}},
                   {QStringLiteral("cmb%1DirwatcherList").arg(b), QStringLiteral("chk%1CommandsOnly").arg(b),
                    QStringLiteral("lbl%1Directory").arg(b), QStringLiteral("txt%1Directory").arg(b),
                    QStringLiteral("pic") + b, QStringLiteral("cmd%1Browse").arg(b), QStringLiteral("chk%1Exit").arg(b),
                    QStringLiteral("Exit CommandScript")});
    };
    branch(form.thenAction, QStringLiteral("Then"), QColor(0, 100, 0), QStringLiteral("Abort CommandScript"));
    branch(form.elseAction, QStringLiteral("Else"), QColor(139, 0, 0), QStringLiteral("Abort Command Script"));
    finish();
}

} // namespace corv

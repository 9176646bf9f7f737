#include "manager/editor/LoopForms.h"

namespace corv {

ForkDirwatcherForm::ForkDirwatcherForm(ManagerState &state, corvane::MessageBoxes &boxes, int line)
    : LineForm(state, line), target(state, boxes)
{
    if (const ScriptCommandRecord *l = this->line()) {
        target.selectStored(l->Params[1]);
        commandsOnly = readCheck(l->Params[2], commandsOnly);
    }
}

void ForkDirwatcherForm::write(ScriptCommandRecord &line) const
{
    line.Params[1] = target.selectedName();
    line.Params[2] = checkText(commandsOnly);
    clearParamsFrom(line, 3);
}

DoWhileForm::DoWhileForm(ManagerState &state, corvane::MessageBoxes &boxes, int line)
    : LineForm(state, line), target(state, boxes)
{
    const ScriptCommandRecord *l = this->line();
    if (!l)
        return;
    const auto &p = l->Params;
    condition.first = p[1];
    condition.loadOperator(p[2]);
    condition.caseSensitive = readCheck(p[3], condition.caseSensitive);
    condition.second = p[4];
    target.selectStored(p[5]);
    commandsOnly = readCheck(p[6], commandsOnly);
    negate = readCheck(p[7], negate);
}

bool DoWhileForm::complete() const
{
    return target.selected() >= 0 && condition.operatorIndex() >= 0 && !condition.first.isEmpty();
}

void DoWhileForm::write(ScriptCommandRecord &line) const
{
    auto &p = line.Params;
    p[1] = condition.first;
    p[2] = condition.operatorText();
    p[3] = checkText(condition.caseSensitive);
    p[4] = condition.second;
    p[5] = target.selectedName();
    p[6] = checkText(commandsOnly);
    p[7] = checkText(negate);
    clearParamsFrom(line, 8);
}

} // namespace corv

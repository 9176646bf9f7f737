#include "manager/editor/ErrorActionForm.h"

namespace corv {

ErrorActionForm::ErrorActionForm(ManagerState &state, corvane::MessageBoxes &boxes, int line)
    : LineForm(state, line), action(state, boxes)
{
    const ScriptCommandRecord *l = this->line();
    if (!l)
        return;
    const auto &p = l->Params;
    action.target.selectStored(p[2]);
    if (!p[5].isEmpty())
        action.directory = p[5];
    action.after = readCheck(p[7], action.after);
    action.commandsOnly = readCheck(p[8], action.commandsOnly);
    action.loadOptions({{Action::Fork, p[1]},
                        {Action::Delete, p[3]},
                        {Action::Move, p[4]},
                        {Action::Abort, p[6]},
                        {Action::Stop, p[9]}});
}

void ErrorActionForm::write(ScriptCommandRecord &line) const
{
    auto &p = line.Params;
    const Action a = action.action();
    p[1] = optionText(a == Action::Fork);
    p[2] = action.target.selectedName();
    p[3] = optionText(a == Action::Delete);
    p[4] = optionText(a == Action::Move);
    p[5] = action.directory;
    p[6] = optionText(a == Action::Abort);
    p[7] = checkText(action.after);
    p[8] = checkText(action.commandsOnly);
    p[9] = optionText(a == Action::Stop);
    clearParamsFrom(line, 10);
}

} // namespace corv

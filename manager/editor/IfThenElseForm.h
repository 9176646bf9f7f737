// The IfThenElse dialog as a model: a condition and, for each outcome, one
// action (fork, delete, move, continue or abort) with its "Exit
// CommandScript" and fork "Commands Only" checks. Parameters 1 to 22 of
// the line; 23 to 30 are left as they are.
#pragma once

#include "manager/editor/CommandForm.h"

namespace corv {

class IfThenElseForm : public LineForm {
public:
    // Opens on line `line` of the current Dirwatcher: a stored fork target
    // that the loop guard refuses shows its box now.
    IfThenElseForm(ManagerState &state, corvane::MessageBoxes &boxes, int line);

    Condition condition;
    ActionChoice thenAction, elseAction;

protected:
    bool complete() const override;
    void write(ScriptCommandRecord &line) const override;
};

} // namespace corv

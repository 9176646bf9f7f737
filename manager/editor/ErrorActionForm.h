// The ErrorAction dialog as a model: what the daemon does when a later
// command of the script fails (fork, delete, move, abort or stop the
// daemon), with "Resume CommandScript" and the fork's "Commands Only".
// Parameters 1 to 9; OK empties 10 to 30.
#pragma once

#include "manager/editor/CommandForm.h"

namespace corv {

class ErrorActionForm : public LineForm {
public:
    ErrorActionForm(ManagerState &state, corvane::MessageBoxes &boxes, int line);

    ActionChoice action; // `after` is "Resume CommandScript"

protected:
    bool complete() const override { return action.complete(); }
    void write(ScriptCommandRecord &line) const override;
};

} // namespace corv

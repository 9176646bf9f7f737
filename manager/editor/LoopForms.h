// The dialogs of the commands that run another Dirwatcher from a script:
// ForkDirwatcher (the target and "Commands Only") and DoWhile (a condition
// with "NOT" and the Dirwatcher run in every pass). OK writes their
// parameters and empties the rest of the line up to 30.
#pragma once

#include "manager/editor/CommandForm.h"

namespace corv {

class ForkDirwatcherForm : public LineForm {
public:
    ForkDirwatcherForm(ManagerState &state, corvane::MessageBoxes &boxes, int line);

    TargetList target;
    bool commandsOnly = true;

protected:
    bool complete() const override { return target.selected() >= 0; }
    void write(ScriptCommandRecord &line) const override;
};

class DoWhileForm : public LineForm {
public:
    DoWhileForm(ManagerState &state, corvane::MessageBoxes &boxes, int line);

    Condition condition;
    bool negate = false; // "NOT"
    TargetList target;
    bool commandsOnly = true;

protected:
    // A loop needs its operand A, an operator the daemon knows and its
    // Dirwatcher; operand B may be empty.
    bool complete() const override;
    void write(ScriptCommandRecord &line) const override;
};

} // namespace corv

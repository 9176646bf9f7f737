// The one-text dialogs of a script line: the argument of a user-defined
// module and the text of a comment, both parameter 1. OK stores the text
// as it stands (also empty) and empties parameters 2 to 30.
#pragma once

#include "manager/editor/CommandForm.h"

namespace corv {

class LineTextForm : public LineForm {
public:
    LineTextForm(ManagerState &state, int line);

    QString text;

protected:
    bool complete() const override { return true; }
    void write(ScriptCommandRecord &line) const override;
};

} // namespace corv

#include "manager/editor/LineTextForm.h"

namespace corv {

LineTextForm::LineTextForm(ManagerState &state, int line) : LineForm(state, line)
{
    if (const ScriptCommandRecord *l = this->line())
        text = l->Params[1];
}

void LineTextForm::write(ScriptCommandRecord &line) const
{
    line.Params[1] = text;
    clearParamsFrom(line, 2);
}

} // namespace corv

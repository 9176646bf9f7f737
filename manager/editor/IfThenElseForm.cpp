#include "manager/editor/IfThenElseForm.h"

namespace corv {

namespace {

// Parameters of one branch: Then at 4..10, 18, 21; Else at 11..17, 19, 22.
struct BranchParams {
    int fork, target, del, move, directory, cont, abort, exit, commandsOnly;
};
constexpr BranchParams kThen{4, 5, 6, 7, 8, 9, 10, 18, 21};
constexpr BranchParams kElse{11, 12, 13, 14, 15, 16, 17, 19, 22};

void loadBranch(ActionChoice &a, const ScriptCommandRecord &line, const BranchParams &k)
{
    const auto &p = line.Params;
    a.target.selectStored(p[size_t(k.target)]);
    if (!p[size_t(k.directory)].isEmpty())
        a.directory = p[size_t(k.directory)];
    a.after = readCheck(p[size_t(k.exit)], a.after);
    a.commandsOnly = readCheck(p[size_t(k.commandsOnly)], a.commandsOnly);
    a.loadOptions({{Action::Fork, p[size_t(k.fork)]},
                   {Action::Delete, p[size_t(k.del)]},
                   {Action::Move, p[size_t(k.move)]},
                   {Action::Continue, p[size_t(k.cont)]},
                   {Action::Abort, p[size_t(k.abort)]}});
}

void writeBranch(const ActionChoice &a, ScriptCommandRecord &line, const BranchParams &k)
{
    auto &p = line.Params;
    p[size_t(k.fork)] = optionText(a.action() == Action::Fork);
    p[size_t(k.target)] = a.target.selectedName();
    p[size_t(k.del)] = optionText(a.action() == Action::Delete);
    p[size_t(k.move)] = optionText(a.action() == Action::Move);
    p[size_t(k.directory)] = a.directory;
    p[size_t(k.cont)] = optionText(a.action() == Action::Continue);
    p[size_t(k.abort)] = optionText(a.action() == Action::Abort);
    p[size_t(k.exit)] = checkText(a.after);
    p[size_t(k.commandsOnly)] = checkText(a.commandsOnly);
}

} // namespace

IfThenElseForm::IfThenElseForm(ManagerState &state, corvane::MessageBoxes &boxes, int line)
    : LineForm(state, line), thenAction(state, boxes), elseAction(state, boxes)
{
    const ScriptCommandRecord *l = this->line();
    if (!l)
        return;
    const auto &p = l->Params;
    if (!p[1].isEmpty())
        condition.first = p[1];
    condition.loadOperator(p[2]);
    if (!p[3].isEmpty())
        condition.second = p[3];
    condition.caseSensitive = readCheck(p[20], condition.caseSensitive);
    loadBranch(thenAction, *l, kThen);
    loadBranch(elseAction, *l, kElse);
}

bool IfThenElseForm::complete() const
{
    return !condition.first.isEmpty() && thenAction.complete() && elseAction.complete();
}

void IfThenElseForm::write(ScriptCommandRecord &line) const
{
    line.Params[1] = condition.first;
    line.Params[2] = condition.operatorText();
    line.Params[3] = condition.second;
    writeBranch(thenAction, line, kThen);
    writeBranch(elseAction, line, kElse);
    line.Params[20] = checkText(condition.caseSensitive);
}

} // namespace corv

/*
 * Holds the tree of the current Dirwatcher's script as plain nodes, with the selection and the
 * button states that go with it. Line operations change the record through the script functions,
 * then afterChange rebuilds the nodes and selects the line the operation returned. Appending
 * instead keeps the old nodes and adds one without raising generation, so a view can draw just
 * that node.
 */
#include "manager/editor/ScriptEditor.h"

namespace corv {

using corvane::BoxAnswer;
using corvane::BoxButtons;
using corvane::BoxIcon;

ScriptEditor::ScriptEditor(ManagerState &state, corvane::MessageBoxes &boxes) : st_(state), boxes_(boxes) {}

DirwatcherRecord *ScriptEditor::current()
{
    // The record itself is not const, as st_ refers to changeable state; the cast only takes off
    // the const of the shared lookup's return type.
    return const_cast<DirwatcherRecord *>(currentRecord());
}

const DirwatcherRecord *ScriptEditor::currentRecord() const
{
    if (st_.currentDirwatcher < 0 || st_.currentDirwatcher >= st_.dirwatcherCount())
        return nullptr;
    return &st_.dirwatchers[size_t(st_.currentDirwatcher)];
}

void ScriptEditor::rebuild()
{
    // Without a current Dirwatcher the tree of an empty record is built. Old keys may not fit the
    // new nodes, so the selection goes, and callers that want one reselect.
    const DirwatcherRecord *dw = current();
    nodes = buildScriptTree(dw ? *dw : DirwatcherRecord{}, st_);
    ++generation;
    selectedKey.clear();
    upEnabled = downEnabled = commentEnabled = deleteEnabled = false;
}

void ScriptEditor::showCurrent()
{
    rebuild();
    const DirwatcherRecord *dw = current();
    clearAllEnabled = dw && dw->CommandCount > 0;
}

void ScriptEditor::click(const QString &key)
{
    // An empty key keeps the selection as it is; the root key takes it away.
    if (key.isEmpty())
        return;
    if (key == kScriptRootKey) {
        selectedKey.clear();
        upEnabled = downEnabled = commentEnabled = deleteEnabled = false;
        return;
    }
    selectedKey = key;
    const DirwatcherRecord *dw = current();
    commentEnabled = deleteEnabled = true;
    upEnabled = downEnabled = dw && dw->CommandCount >= 2;
}

void ScriptEditor::reselect(int line)
{
    // A line's key is made from its number and its command's name, so it cannot be formed from the
    // number alone. Parameter nodes can carry the same number, hence the test for C.
    for (const ScriptTreeNode &n : nodes) {
        if (n.key.startsWith(QLatin1Char('C')) && keyNumber(n.key) == line) {
            click(n.key);
            return;
        }
    }
}

void ScriptEditor::focusLost()
{
    upEnabled = downEnabled = commentEnabled = deleteEnabled = false;
}

int ScriptEditor::currentLine() const
{
    return selectedKey.isEmpty() ? 0 : keyNumber(selectedKey).value_or(0);
}

void ScriptEditor::afterChange(int select)
{
    rebuild();
    if (select > 0)
        reselect(select);
}

int ScriptEditor::addCommand(const QString &paletteText)
{
    DirwatcherRecord *dw = current();
    if (!dw)
        return 0;
    const std::optional<PaletteChoice> choice = paletteCommand(paletteText, st_);
    if (!choice) {
        if (paletteText == QLatin1String("User Defined") && addUserDefinedModule)
            addUserDefinedModule();
        return 0;
    }
    const int n = script::append(*dw, *choice);
    // One node is appended; the selection stays where it was.
    nodes.push_back({scriptLineKey(n, choice->name), kScriptRootKey, choice->name, choice->image});
    clearAllEnabled = true;
    return n;
}

void ScriptEditor::deleteCommand(int line)
{
    DirwatcherRecord *dw = current();
    if (!dw || line < 1 || line > dw->CommandCount)
        return;
    // Line n lies in slot n of Commands, so the check above admits 1 to CommandCount.
    const QString name = dw->Commands[size_t(line)].ModuleName;
    if (boxes_.show(QStringLiteral("Remove Command"),
                    QStringLiteral("Are you sure you want to remove command [") + name + QLatin1Char(']'),
                    BoxIcon::None, BoxButtons::YesNo, BoxAnswer::No)
        != BoxAnswer::Yes)
        return;
    const int select = script::remove(*dw, line);
    clearAllEnabled = dw->CommandCount > 0;
    afterChange(select);
}

void ScriptEditor::clearScript()
{
    DirwatcherRecord *dw = current();
    if (!dw)
        return;
    if (boxes_.show(QStringLiteral("Clear Command Script"), QStringLiteral("Are you sure you want to clear the command-script?"),
                    BoxIcon::None, BoxButtons::YesNo, BoxAnswer::No)
        != BoxAnswer::Yes)
        return;
    script::clear(*dw);
    rebuild();
}

void ScriptEditor::moveUp()
{
    // A result of 0 leaves the tree and the selection as they are.
    if (DirwatcherRecord *dw = current())
        if (const int n = script::moveUp(*dw, currentLine()))
            afterChange(n);
}

void ScriptEditor::moveDown()
{
    if (DirwatcherRecord *dw = current())
        if (const int n = script::moveDown(*dw, currentLine()))
            afterChange(n);
}

void ScriptEditor::toggleLine()
{
    DirwatcherRecord *dw = current();
    const int n = currentLine();
    if (!dw || n < 1)
        return;
    // Only a line node switches; a parameter node just passes the selection
    // to its line.
    if (selectedKey.startsWith(QLatin1Char('C')))
        script::toggle(*dw, n);
    afterChange(n);
}

void ScriptEditor::drop(const DropState &state, const QString &paletteText)
{
    DirwatcherRecord *dw = current();
    if (!dw)
        return;
    // added stays 0 for a dragged script line, so any line returned rebuilds the tree. A palette
    // command appended as 6 and moved to 2 gives 2 against 6 and rebuilds too; left at 6, both
    // agree and nothing more is done.
    int added = 0;
    const int select = dropOnScript(*dw, state, [&] { return added = addCommand(paletteText); });
    // A palette command that stays last only gained its node; anything
    // that moved shows in a rebuilt tree with the moved line selected.
    if (select > 0 && select != added)
        afterChange(select);
}

} // namespace corv

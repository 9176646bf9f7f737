// The script editor's working model: the tree of the current Dirwatcher's
// script, its selection, the toolbar buttons that depend on it, and the
// line operations with their confirmations. The window renders it.
#pragma once

#include "core/MessageBoxes.h"
#include "manager/editor/ScriptDrop.h"
#include "manager/editor/ScriptModel.h"

#include <functional>

namespace corv {

class ScriptEditor {
public:
    ScriptEditor(ManagerState &state, corvane::MessageBoxes &boxes);

    std::vector<ScriptTreeNode> nodes;
    // Counts whole rebuilds: a view that saw the same number only needs the
    // nodes appended since.
    int generation = 0;
    QString selectedKey; // "" when nothing is selected
    // Toolbar buttons "up", "down", "comment", "clear" and "clearall".
    bool upEnabled = false, downEnabled = false, commentEnabled = false, deleteEnabled = false;
    bool clearAllEnabled = false;
    // The palette's "User Defined" category: opens the new-module dialog.
    std::function<void()> addUserDefinedModule;

    void rebuild();
    // The click on a node (and what follows every reselection).
    void click(const QString &key);
    void reselect(int line);
    // The script tree lost the focus: the buttons of the selection go off.
    void focusLost();
    // The line of the selected node (a parameter stands for its line), or 0.
    int currentLine() const;
    // After switching the Dirwatcher.
    void showCurrent();

    // Returns the new line's number, 0 when nothing was appended.
    int addCommand(const QString &paletteText);
    void deleteCommand(int line);
    void clearScript();
    void moveUp();
    void moveDown();
    void toggleLine();
    // A drop on the script tree; `paletteText` names the palette's selected
    // command. The tree is rebuilt when a line moved.
    void drop(const DropState &state, const QString &paletteText);

    // The current Dirwatcher, null when none is shown.
    const DirwatcherRecord *currentRecord() const;

private:
    DirwatcherRecord *current();
    void afterChange(int select);

    ManagerState &st_;
    corvane::MessageBoxes &boxes_;
};

} // namespace corv

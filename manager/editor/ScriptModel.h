// The command script of one Dirwatcher as the script editor sees it: the
// tree the editor shows, built as plain data, and the line operations. The
// window only renders the nodes and asks for confirmations; everything that
// changes a script lives here so that it can be checked without a window.
#pragma once

#include "manager/app/ManagerState.h"

#include <QString>
#include <optional>
#include <vector>

namespace corv {

// Image indexes shared by the palette and the script tree.
enum ScriptImage {
    kImageRoot = 1,
    kImageUserModule = 7,
    kImageUnknown = 11,
    kImageOffOrComment = 15,
    kImageParameter = 16,
};

struct ScriptTreeNode {
    QString key, parentKey, text; // parentKey "" for the root
    int image = 0;
    bool operator==(const ScriptTreeNode &) const = default;
};

inline const QString kScriptRootKey = QStringLiteral("r");
inline const QString kScriptRootText = QStringLiteral("Command Script");

// The whole tree of a script, root first, each line followed by its
// non-empty parameters.
std::vector<ScriptTreeNode> buildScriptTree(const DirwatcherRecord &dw, const ManagerState &st);

// The line node's key of line `n` named `moduleName`.
QString scriptLineKey(int n, const QString &moduleName);

// The number between a key's first character and its first "_": a line
// node's line, a parameter node's line, a palette node's running number.
// None for keys without a number (the roots, the categories).
std::optional<int> keyNumber(const QString &key);

// 0 nothing or another kind, 1 a line (or palette command), 2 a parameter.
int scriptNodeKind(const QString *key);

bool isCommentName(const QString &moduleName);

// What the palette's text names as a new line, or nothing (a category, the
// root). The catalogue wins over a user-defined module of the same name.
struct PaletteChoice {
    QString name;
    int image = 0;
};
std::optional<PaletteChoice> paletteCommand(const QString &paletteText, const ManagerState &st);

// Line operations on dw.Commands[1..CommandCount]. Each returns the line to
// select afterwards (0 = none); out-of-range lines change nothing.
namespace script {

// Appends `choice` as the new last line with empty parameters ("Comment"
// starts with the text "Comment"). Returns the new line's number.
int append(DirwatcherRecord &dw, const PaletteChoice &choice);
// Removes line n; returns the line to select (n-1, or 1 when n was 1).
int remove(DirwatcherRecord &dw, int n);
void clear(DirwatcherRecord &dw);
int moveUp(DirwatcherRecord &dw, int n);
int moveDown(DirwatcherRecord &dw, int n);
// Moves line s so that it stands before the line that was at d (d may be
// CommandCount+1: the end). Returns the moved line's new number.
int move(DirwatcherRecord &dw, int s, int d);
// Switches line n off ("!" before the name) or back on. Comment lines are
// never switched. False when nothing changed.
bool toggle(DirwatcherRecord &dw, int n);

} // namespace script
} // namespace corv

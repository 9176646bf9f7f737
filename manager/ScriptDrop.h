// The script editor's drag and drop as decisions on plain data: which node
// a drag-over highlights, when the script scrolls by itself, and what a drop
// does to the script. The window feeds it node keys and positions.
#pragma once

#include "manager/ScriptModel.h"

#include <QString>
#include <functional>
#include <optional>

namespace corv {

// The auto-scroll band a drag-over lies in: -1 up, 1 down, 0 none (twips
// within the script tree of height `height`; the upper band wins).
int autoScrollDirection(double y, double height);

// Whether a drag-over highlights the node under the pointer: only line
// nodes, and only while a line or a palette command is being dragged.
bool highlightsDropTarget(int draggedKind, const QString *hitKey);

struct DropState {
    bool dragging = false;       // a node was pressed
    bool fromCatalogue = false;
    int sourceLine = 0;          // pressed script line (0: none)
    QString highlightedKey;      // "" when nothing is highlighted
};

// Applies a drop on the script tree. `appendFromPalette` appends the
// palette's selected command (or opens the new user-module dialog) and
// returns the new line's number, 0 when nothing was appended. Returns the
// line to select, 0 for none.
int dropOnScript(DirwatcherRecord &dw, const DropState &drop, const std::function<int()> &appendFromPalette);

} // namespace corv

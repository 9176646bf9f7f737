// The script editor's drag and drop as decisions on plain data: which node
// a drag-over highlights, when the script scrolls by itself, and what a drop
// does to the script. The window feeds it node keys and positions.
#pragma once

#include "manager/editor/ScriptModel.h"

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

// The drag under way in the script editor: the node pressed in either tree,
// what the script tree highlights as the drop target and which way it
// scrolls by itself. The window reports presses, drag-overs and ticks.
class ScriptDrag {
public:
    // A press on the node `key` ("" for empty space) showing `text`, in the
    // palette or in the script.
    void press(const QString &key, const QString &text, bool fromCatalogue, const ManagerState &st);
    bool pressed() const { return !key_.isEmpty(); }
    const QString &pressedKey() const { return key_; }
    bool fromCatalogue() const { return fromCatalogue_; }
    // The picture of the dragged command (image index), 0 for none.
    int iconIndex() const { return iconIndex_; }

    // A drag-over of the script tree at `y` twips in a tree `height` twips
    // high, over the node `hitKey` ("" for none). Returns the direction to
    // scroll in, 0 to stop.
    int over(double y, double height, const QString &hitKey);
    // A tick of automatic scrolling: the node at the resting pointer is the
    // target, whatever its kind.
    void tick(const QString &restingKey) { highlight = restingKey; }

    DropState dropState() const;
    void clear() { *this = ScriptDrag{}; }

    QString highlight;       // the drop target, "" for none
    int scrollDirection = 0; // -1 up, 1 down

private:
    QString key_, lastHit_;
    int kind_ = 0;
    bool fromCatalogue_ = false;
    int sourceLine_ = 0;
    int iconIndex_ = 0;
};

// Applies a drop on the script tree. `appendFromPalette` appends the
// palette's selected command (or opens the new user-module dialog) and
// returns the new line's number, 0 when nothing was appended. Returns the
// line to select, 0 for none.
int dropOnScript(DirwatcherRecord &dw, const DropState &drop, const std::function<int()> &appendFromPalette);

} // namespace corv

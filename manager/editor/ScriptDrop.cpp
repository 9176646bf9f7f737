/*
 * Follows one drag from press to drop. ScriptDrag notes the pressed node, and over and tick then
 * keep the highlighted target up to date. dropState copies the outcome, and dropOnScript turns it
 * into calls on the script.
 */
#include "manager/editor/ScriptDrop.h"

namespace corv {

int autoScrollDirection(double y, double height)
{
    // In a tree 3000 high, 299 gives -1, 300 to 2700 give 0 and 2701 gives 1. In one 500 high, 250
    // lies in both bands and counts as up.
    if (y > -100 && y < 300)
        return -1;
    if (y > height - 300 && y < height + 100)
        return 1;
    return 0;
}

bool highlightsDropTarget(int draggedKind, const QString *hitKey)
{
    return hitKey && draggedKind == 1 && scriptNodeKind(hitKey) == 1;
}

void ScriptDrag::press(const QString &key, const QString &text, bool fromCatalogue, const ManagerState &st)
{
    clear();
    key_ = key;
    kind_ = scriptNodeKind(&key_);
    fromCatalogue_ = fromCatalogue;
    if (!fromCatalogue)
        sourceLine_ = keyNumber(key).value_or(0);
    const std::optional<PaletteChoice> command = paletteCommand(text, st);
    iconIndex_ = command ? command->image : 0;
    // A switched-off or comment line drags the picture of such lines.
    if (!fromCatalogue && !iconIndex_
        && (key.contains(QLatin1String("_!")) || key.contains(QLatin1String("_COMMENT"), Qt::CaseInsensitive)))
        iconIndex_ = kImageOffOrComment;
}

int ScriptDrag::over(double y, double height, const QString &hitKey)
{
    const int direction = autoScrollDirection(y, height);
    if (direction)
        scrollDirection = direction;
    // Moving within one node changes nothing.
    if (key_.isEmpty() || hitKey == lastHit_)
        return direction;
    lastHit_ = hitKey;
    highlight = highlightsDropTarget(kind_, hitKey.isEmpty() ? nullptr : &hitKey) ? hitKey : QString();
    return direction;
}

DropState ScriptDrag::dropState() const
{
    return {pressed(), fromCatalogue_, sourceLine_, highlight};
}

int dropOnScript(DirwatcherRecord &dw, const DropState &drop, const std::function<int()> &appendFromPalette)
{
    if (!drop.dragging)
        return 0;
    // A parameter node (the auto-scroll tick may highlight one) stands for
    // its line.
    const int target = keyNumber(drop.highlightedKey).value_or(0);
    if (drop.fromCatalogue) {
        const int added = appendFromPalette ? appendFromPalette() : 0;
        if (added < 1)
            return 0;
        if (target >= 1 && target < added)
            return script::move(dw, added, target);
        return added;
    }
    // No target, no source line or a drop of a line on itself leaves the script alone.
    if (target < 1 || drop.sourceLine < 1 || target == drop.sourceLine)
        return 0;
    return script::move(dw, drop.sourceLine, target);
}

} // namespace corv

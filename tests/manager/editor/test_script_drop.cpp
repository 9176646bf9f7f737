// Drag and drop in the script editor: highlight, auto-scroll bands and the
// effect of a drop on the script.
#include "manager/editor/ScriptDrop.h"
#include "tests/manager/editor/ScriptRecords.h"

#include <gtest/gtest.h>

using namespace corv;
using namespace corvtest;

namespace {

DirwatcherRecord abc()
{
    return makeScript({line("A"), line("B"), line("C")});
}

} // namespace

TEST(ScriptDrop, AutoScrollBands)
{
    // With a height of 3000 the upper band covers -99 to 299 and the lower one 2701 to 3099. Both
    // reach just under 100 beyond the edge, and the limits themselves (-100, 300, 2700, 3100) do
    // not scroll.
    const struct {
        double y;
        int dir;
    } cases[] = {{-100, 0}, {-99, -1}, {299, -1}, {300, 0}, {2700, 0}, {2701, 1}, {3099, 1}, {3100, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(autoScrollDirection(c.y, 3000), c.dir) << c.y;
    // A tree too short for two bands scrolls up.
    EXPECT_EQ(autoScrollDirection(100, 200), -1);
}

TEST(ScriptDrop, OnlyLineNodesAreHighlighted)
{
    const QString line = "C2_B", param = "P2_Data1", root = "r";
    EXPECT_TRUE(highlightsDropTarget(1, &line));
    EXPECT_FALSE(highlightsDropTarget(1, &param));
    EXPECT_FALSE(highlightsDropTarget(1, &root));
    // A null key means that no node lies under the pointer.
    EXPECT_FALSE(highlightsDropTarget(1, nullptr));
    EXPECT_FALSE(highlightsDropTarget(0, &line)); // a category is dragged
    EXPECT_FALSE(highlightsDropTarget(2, &line)); // a parameter is dragged
}

TEST(ScriptDrop, DropsTable)
{
    struct Case {
        const char *what;
        DropState drop;
        bool appends; // the palette's selection is a command
        QStringList after;
        int select;
    };
    const Case cases[] = {
        {"no drag", {false, false, 1, "C3_C"}, false, {"A", "B", "C"}, 0},
        {"line onto the next", {true, false, 1, "C2_B"}, false, {"A", "B", "C"}, 1},
        {"line onto one above", {true, false, 3, "C1_A"}, false, {"C", "A", "B"}, 1},
        {"line onto one below", {true, false, 1, "C3_C"}, false, {"B", "A", "C"}, 2},
        {"line onto itself", {true, false, 2, "C2_B"}, false, {"A", "B", "C"}, 0},
        {"line onto empty space", {true, false, 1, ""}, false, {"A", "B", "C"}, 0},
        {"line onto a parameter", {true, false, 3, "P1_Data1"}, false, {"C", "A", "B"}, 1},
        {"line onto the root", {true, false, 3, "r"}, false, {"A", "B", "C"}, 0},
        {"command onto line 2", {true, true, 0, "C2_B"}, true, {"A", "N", "B", "C"}, 2},
        {"command onto empty space", {true, true, 0, ""}, true, {"A", "B", "C", "N"}, 4},
        {"category onto line 2", {true, true, 0, "C2_B"}, false, {"A", "B", "C"}, 0},
    };
    for (const Case &c : cases) {
        // Drops change the script in place, so each case needs a fresh one.
        DirwatcherRecord dw = abc();
        int appendCalls = 0;
        auto append = [&] {
            ++appendCalls;
            return c.appends ? script::append(dw, {"N", 20}) : 0;
        };
        EXPECT_EQ(dropOnScript(dw, c.drop, append), c.select) << c.what;
        EXPECT_EQ(names(dw), c.after) << c.what;
        // A category drag also asks for the append, and learns only from the 0 that there is
        // nothing to insert; dragging a script line never asks.
        EXPECT_EQ(appendCalls, c.drop.dragging && c.drop.fromCatalogue ? 1 : 0) << c.what;
    }
}

// The drag state behind the window: the pressed node's picture and line,
// the highlight the drag-overs and ticks leave, and the drop they make.
TEST(ScriptDrop, DragFollowsThePointer)
{
    ManagerState st;
    st.moduleTable.push_back({"Files", "CopyFile", 20, "files.toolbox"});
    st.userModules.push_back(userModule("Zip"));
    ScriptDrag d;
    d.press("C8_CopyFile", "CopyFile", true, st);
    EXPECT_EQ(d.iconIndex(), 20);
    // Height 1000 of 3000 lies between the bands, so over() returns 0 for no scrolling.
    EXPECT_EQ(d.over(1000, 3000, "P2_Data1"), 0);
    EXPECT_EQ(d.highlight, "");
    d.over(1000, 3000, "C2_B");
    EXPECT_EQ(d.highlight, "C2_B");
    // Moving onto a node that cannot be highlighted clears the old highlight instead of leaving
    // C2_B marked.
    d.over(1000, 3000, "r");
    EXPECT_EQ(d.highlight, "");
    EXPECT_EQ(d.over(2800, 3000, "C3_C"), 1);
    EXPECT_EQ(d.scrollDirection, 1);
    EXPECT_EQ(d.highlight, "C3_C");
    // Unlike over(), a tick takes over a parameter's key as well, and the drop then uses that key.
    d.tick("P3_Data2");
    const DropState drop = d.dropState();
    EXPECT_TRUE(drop.dragging && drop.fromCatalogue);
    EXPECT_EQ(drop.highlightedKey, "P3_Data2");
    d.clear();
    EXPECT_FALSE(d.pressed());
    EXPECT_EQ(d.highlight, "");

    // The source line comes from the number in the key, so "C3_!COPYFILE" gives 3. The leading "!"
    // also matters for the picture: 15 here, against 20 for plain CopyFile.
    const struct {
        QString key, text;
        int icon, line;
        QString highlightOverLine1;
    } presses[] = {
        {"C3_!COPYFILE", "!CopyFile", 15, 3, "C1_A"},
        {"C2_COMMENT", "a remark", 15, 2, "C1_A"},
        {"C1_ZIP", "Zip", 7, 1, "C1_A"},
        {"P2_Data1", "x", 0, 2, ""}, // a parameter is no drop source for the highlight
        {"", "", 0, 0, ""},          // empty space: no drag
    };
    for (const auto &p : presses) {
        // No clear() comes between the rounds, so the C1_A highlight left by the Zip round must be
        // gone once a parameter is dragged.
        d.press(p.key, p.text, false, st);
        d.over(1000, 3000, "C1_A");
        EXPECT_EQ(d.iconIndex(), p.icon) << p.key.toStdString();
        EXPECT_EQ(d.dropState().sourceLine, p.line) << p.key.toStdString();
        EXPECT_EQ(d.highlight, p.highlightOverLine1) << p.key.toStdString();
    }
}

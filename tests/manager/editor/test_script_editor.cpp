// The script editor's model: selection rules, confirmations and the line
// selected again after each operation.
#include "manager/editor/ScriptEditor.h"
#include "manager/editor/ScriptMenus.h"
#include "tests/manager/editor/ScriptRecords.h"

#include <gtest/gtest.h>

using namespace corv;
using corvane::BoxAnswer;

namespace {

struct ScriptEditorTest : ::testing::Test {
    ManagerState st;
    corvane::ScriptedMessageBoxes boxes;
    // Must stay declared after st and boxes: members are built in declaration order and the editor
    // is constructed from both.
    ScriptEditor editor{st, boxes};

    void SetUp() override
    {
        st.moduleTable.push_back({"Workflow", "Comment", 15, ""});
        st.moduleTable.push_back({"Files", "CopyFile", 20, "files.toolbox"});
        DirwatcherRecord &dw = st.dirwatchers.emplace_back();
        for (const char *n : {"A", "B", "C"}) {
            ScriptCommandRecord r;
            r.ModuleName = n;
            r.Params[1] = QString(n).toLower();
            // A new record already has an entry at index 0, so these land at 1 to 3 and line n is
            // Commands[n].
            dw.Commands.push_back(r);
        }
        // The count is separate from the vector and push_back does not change it, so it is set
        // before the editor shows the script.
        dw.CommandCount = 3;
        editor.showCurrent();
    }
    DirwatcherRecord &dw() { return st.dirwatchers[0]; }
    // Folds the five flags into one list in a fixed order, so a single comparison also catches a
    // button that is on when it should be off.
    QStringList buttons() const
    {
        QStringList on;
        if (editor.upEnabled) on << "up";
        if (editor.downEnabled) on << "down";
        if (editor.commentEnabled) on << "comment";
        if (editor.deleteEnabled) on << "clear";
        if (editor.clearAllEnabled) on << "clearall";
        return on;
    }
};

} // namespace

TEST_F(ScriptEditorTest, SelectionRulesAndParameterNodesStandForTheirLine)
{
    EXPECT_EQ(buttons(), QStringList({"clearall"}));
    editor.click("P3_Data1");
    EXPECT_EQ(editor.currentLine(), 3);
    EXPECT_EQ(buttons(), QStringList({"up", "down", "comment", "clear", "clearall"}));
    editor.moveUp(); // with a parameter of line 3 selected
    EXPECT_EQ(dw().Commands[2].ModuleName, "C");
    EXPECT_EQ(editor.selectedKey, "C2_C");
    editor.click("r");
    EXPECT_TRUE(editor.selectedKey.isEmpty());
    EXPECT_EQ(buttons(), QStringList({"clearall"}));
}

TEST_F(ScriptEditorTest, ToggleOnAParameterOnlySelectsItsLine)
{
    editor.click("P2_Data1");
    editor.toggleLine();
    EXPECT_EQ(dw().Commands[2].ModuleName, "B");
    EXPECT_EQ(editor.selectedKey, "C2_B");
    // Now the line itself is selected, so the toggle takes effect: the "!" goes in front of the
    // module name and therefore into the key too.
    editor.toggleLine();
    EXPECT_EQ(dw().Commands[2].ModuleName, "!B");
    EXPECT_EQ(editor.selectedKey, "C2_!B");
}

TEST_F(ScriptEditorTest, RemovingAsksAndSelectsTheLineBefore)
{
    // Answers are used up in order: the first deletion is refused, the second goes through.
    boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
    editor.deleteCommand(3);
    EXPECT_EQ(dw().CommandCount, 3);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Remove Command");
    EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to remove command [C]");
    editor.deleteCommand(3);
    EXPECT_EQ(dw().CommandCount, 2);
    EXPECT_EQ(editor.selectedKey, "C2_B");

    // With a single line there is none before it to select, so the selection ends empty and clear
    // all goes off.
    DirwatcherRecord one;
    one.Commands.push_back({});
    one.Commands[1].ModuleName = "A";
    one.CommandCount = 1;
    dw() = one;
    boxes.answers = {BoxAnswer::Yes};
    editor.deleteCommand(1);
    EXPECT_EQ(dw().CommandCount, 0);
    EXPECT_TRUE(editor.selectedKey.isEmpty());
    EXPECT_FALSE(editor.clearAllEnabled);
}

TEST_F(ScriptEditorTest, AppendAddsOneNodeAndClearAsks)
{
    int userDialogs = 0;
    editor.addUserDefinedModule = [&] { ++userDialogs; };
    editor.click("C1_A");
    // A category name is no command: 0 means no line was added, otherwise the result is the new
    // line's number.
    EXPECT_EQ(editor.addCommand("Files"), 0);
    EXPECT_EQ(editor.addCommand("User Defined"), 0);
    EXPECT_EQ(userDialogs, 1);
    // The name is matched without regard to case; the line takes the table's spelling and the key
    // is upper case.
    EXPECT_EQ(editor.addCommand("copyfile"), 4);
    EXPECT_EQ(editor.nodes.back(), (ScriptTreeNode{"C4_COPYFILE", "r", "CopyFile", 20}));
    EXPECT_EQ(editor.selectedKey, "C1_A");

    boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
    editor.clearScript();
    EXPECT_EQ(dw().CommandCount, 4);
    editor.clearScript();
    EXPECT_EQ(dw().CommandCount, 0);
    EXPECT_EQ(editor.nodes.size(), 1u);
    EXPECT_EQ(boxes.shown[1].text, "Are you sure you want to clear the command-script?");
}

// The line menu's entries are enabled exactly where they would act.
TEST_F(ScriptEditorTest, LineMenuEntriesFollowTheSelection)
{
    dw().Commands.push_back({});
    dw().Commands[4].ModuleName = "comment";
    dw().CommandCount = 4;
    // The record was changed behind the editor's back, so its nodes have to be built again before
    // C4_COMMENT can be clicked.
    editor.rebuild();
    struct Case {
        QString selected;
        int popupLine;
        std::vector<bool> enabled; // Up, Down, Toggle Comment, Delete
    };
    const Case cases[] = {
        {"C1_A", 1, {false, true, true, true}},
        {"C2_B", 2, {true, true, true, true}},
        {"P2_Data1", 2, {true, true, false, true}}, // a parameter only selects its line
        {"C4_COMMENT", 4, {true, false, false, true}},
        {"", 0, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        editor.click(c.selected.isEmpty() ? QString("r") : c.selected);
        const std::vector<MenuEntry> menu = scriptLineMenu(editor, c.popupLine);
        QStringList captions;
        std::vector<bool> enabled;
        for (const MenuEntry &e : menu) {
            captions << e.caption;
            // Separators carry no flag to check, so six captions give four flags.
            if (e.caption != "-")
                enabled.push_back(e.enabled);
        }
        EXPECT_EQ(captions, QStringList({"Up", "Down", "-", "Toggle Comment", "-", "Delete"}));
        EXPECT_EQ(enabled, c.enabled) << c.selected.toStdString();
    }
}

TEST(ScriptMenus, PaletteRightClickMenus)
{
    EXPECT_EQ(paletteMenuFor("USER"), PaletteMenu::AddModule);
    EXPECT_EQ(paletteMenuFor("C9_userdefined0"), PaletteMenu::ModuleOptions);
    for (const char *key : {"r", "WORKFLOW", "C1_workflow1", "C8_Fetch", ""})
        EXPECT_EQ(paletteMenuFor(key), PaletteMenu::None) << key;
    EXPECT_EQ(paletteMenu(PaletteMenu::AddModule), (std::vector<MenuEntry>{{"mnuUserCreate", "Add Module", true}}));
    const std::vector<MenuEntry> options = paletteMenu(PaletteMenu::ModuleOptions);
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].caption, "Edit Module");
    EXPECT_EQ(options[1].caption, "Remove Module");
    EXPECT_TRUE(paletteMenu(PaletteMenu::None).empty());
}

// What a drop does to the model: a palette command lands before the
// highlighted line, a dragged line moves there; both end selected.
TEST_F(ScriptEditorTest, DropsInsertAndMoveThenSelect)
{
    editor.click("C2_B");
    DropState fromPalette{true, true, 0, "P2_Data1"};
    editor.drop(fromPalette, "CopyFile");
    EXPECT_EQ(corvtest::names(dw()), QStringList({"A", "CopyFile", "B", "C"}));
    EXPECT_EQ(editor.selectedKey, "C2_COPYFILE");

    const int before = editor.generation;
    editor.drop({true, true, 0, ""}, "CopyFile"); // nothing highlighted: appended
    EXPECT_EQ(dw().CommandCount, 5);
    EXPECT_EQ(editor.generation, before) << "an append adds one node only";
    EXPECT_EQ(editor.nodes.back().key, "C5_COPYFILE");

    editor.drop({true, false, 4, "C1_A"}, "");
    EXPECT_EQ(corvtest::names(dw()), QStringList({"C", "A", "CopyFile", "B", "CopyFile"}));
    EXPECT_EQ(editor.selectedKey, "C1_C");
}

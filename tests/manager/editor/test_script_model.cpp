// The script editor's model: the tree built from a script and the line
// operations, checked on plain records.
#include "manager/editor/ScriptModel.h"
#include "tests/manager/editor/ScriptRecords.h"

#include <gtest/gtest.h>

using namespace corv;
using namespace corvtest;

namespace {

// Builds small manager records by hand and runs the script editor's functions on them, with no
// window or file involved. The catalogue lists CopyFile both in the module table and among the
// user-defined modules, so the tests can tell which list wins in the tree and which in the
// palette. Scripts come from makeScript and line, and their lines count from 1. After each call
// the tests compare the tree's nodes, or the names and parameters left in the record, with the
// returned value, which for the line operations is the line to select next, or 0 for none.
ManagerState catalogue()
{
    ManagerState st;
    st.moduleTable.push_back({"Workflow", "IfThenElse", 4, ""});
    st.moduleTable.push_back({"Workflow", "Comment", 15, ""});
    st.moduleTable.push_back({"Files", "CopyFile", 20, "files.toolbox"});
    st.moduleTable.push_back({"Text", "AddComment", 21, "text.toolbox"});
    st.userModules.push_back(userModule("Zip"));
    // The clash with the table's CopyFile is deliberate: a CopyFile line in the tree takes image 7
    // from the user-defined module, while paletteCommand returns the table's image 20.
    st.userModules.push_back(userModule("CopyFile"));
    return st;
}

} // namespace

TEST(ScriptTree, EachKindOfLineGetsItsTextImageAndParameters)
{
    const ManagerState st = catalogue();
    const DirwatcherRecord dw = makeScript({
        line("ifthenelse", {{2, "a"}, {5, "b"}}),
        line("comment", {{1, "note"}, {2, "hidden"}}),
        line("!CopyFile", {{1, "x"}}),
        line("Gone"),
        line("CopyFile"), // a user-defined module's name wins over the catalogue
        line("!Comment", {{1, "old"}}),
    });
    const std::vector<ScriptTreeNode> expected = {
        {"r", "", "Command Script", 1},
        {"C1_IFTHENELSE", "r", "ifthenelse", 4},
        {"P1_Data2", "C1_IFTHENELSE", "a", 16},
        {"P1_Data5", "C1_IFTHENELSE", "b", 16},
        {"C2_COMMENT", "r", "note", 15},
        {"C3_!COPYFILE", "r", "!CopyFile", 15},
        {"P3_Data1", "C3_!COPYFILE", "x", 16},
        {"C4_GONE", "r", "Gone", 11},
        {"C5_COPYFILE", "r", "CopyFile", 7},
        {"C6_!COMMENT", "r", "!Comment", 15},
        {"P6_Data1", "C6_!COMMENT", "old", 16},
    };
    EXPECT_EQ(buildScriptTree(dw, st), expected);
    // An empty record still yields the root node, so the size is 1 and not 0.
    EXPECT_EQ(buildScriptTree(DirwatcherRecord{}, st).size(), 1u);
}

TEST(ScriptTree, KeysYieldTheirLineNumber)
{
    EXPECT_EQ(keyNumber("C12_IFTHENELSE"), 12);
    EXPECT_EQ(keyNumber("P3_Data7"), 3);
    // Without digits directly after the first letter there is no number, so the root key, USER and
    // C_X give an empty result rather than 0.
    EXPECT_EQ(keyNumber("r"), std::nullopt);
    EXPECT_EQ(keyNumber("USER"), std::nullopt);
    EXPECT_EQ(keyNumber("C_X"), std::nullopt);
    const QString line = "C1_X", param = "P1_Data1", root = "r";
    EXPECT_EQ(scriptNodeKind(&line), 1);
    EXPECT_EQ(scriptNodeKind(&param), 2);
    EXPECT_EQ(scriptNodeKind(&root), 0);
    // A null key is allowed and counts as neither line nor parameter, just like the root.
    EXPECT_EQ(scriptNodeKind(nullptr), 0);
}

TEST(ScriptLines, PaletteChoiceAndAppend)
{
    const ManagerState st = catalogue();
    EXPECT_FALSE(paletteCommand("Workflow", st));
    EXPECT_FALSE(paletteCommand("User Defined", st));
    const auto copy = paletteCommand("copyfile", st); // catalogue before user module
    ASSERT_TRUE(copy);
    // The search ignores case, but the result carries the catalogue's spelling.
    EXPECT_EQ(copy->name, "CopyFile");
    EXPECT_EQ(copy->image, 20);
    EXPECT_EQ(paletteCommand("zip", st)->image, 7);

    DirwatcherRecord dw = makeScript({line("A"), line("B", {{1, "b1"}})});
    script::remove(dw, 2);
    // The former last line lies above the script until an append reuses it.
    EXPECT_EQ(dw.Commands[2].Params[1], "b1");
    // One line is left after the removal, so the new one goes to slot 2 and has to overwrite the
    // b1 still lying there.
    EXPECT_EQ(script::append(dw, *paletteCommand("comment", st)), 2);
    EXPECT_EQ(dw.Commands[2].ModuleName, "Comment");
    EXPECT_EQ(dw.Commands[2].Params[1], "Comment");
    EXPECT_EQ(script::append(dw, *copy), 3);
    for (int k = 1; k <= kMaxParams; ++k)
        EXPECT_TRUE(dw.Commands[3].Params[size_t(k)].isEmpty());
    // Three lines and the unused slot 0 need 4 entries; at least one spare must follow.
    EXPECT_GE(dw.Commands.size(), 5u);
}

TEST(ScriptLines, OperationsTable)
{
    using Op = std::function<int(DirwatcherRecord &)>;
    struct Case {
        const char *what;
        Op op;
        QStringList after;
        int select;
    };
    // The target of a move counts in the old numbering: moving 1 before 3 takes A out, B drops to
    // 1, and A lands on 2, directly ahead of C. One past the last line, 4 here, means the end.
    // Moving before the next line or onto itself changes nothing but still returns the line's
    // number. After a removal the line that took the place is selected, or the new last one.
    const Case cases[] = {
        {"up on 1", [](auto &d) { return script::moveUp(d, 1); }, {"A", "B", "C"}, 0},
        {"up on 3", [](auto &d) { return script::moveUp(d, 3); }, {"A", "C", "B"}, 2},
        {"down on 3", [](auto &d) { return script::moveDown(d, 3); }, {"A", "B", "C"}, 0},
        {"down on 1", [](auto &d) { return script::moveDown(d, 1); }, {"B", "A", "C"}, 2},
        {"remove 1", [](auto &d) { return script::remove(d, 1); }, {"B", "C"}, 1},
        {"remove 3", [](auto &d) { return script::remove(d, 3); }, {"A", "B"}, 2},
        {"remove 4", [](auto &d) { return script::remove(d, 4); }, {"A", "B", "C"}, 0},
        {"move 1 before 3", [](auto &d) { return script::move(d, 1, 3); }, {"B", "A", "C"}, 2},
        {"move 1 before 2", [](auto &d) { return script::move(d, 1, 2); }, {"A", "B", "C"}, 1},
        {"move 3 before 1", [](auto &d) { return script::move(d, 3, 1); }, {"C", "A", "B"}, 1},
        {"move 1 to the end", [](auto &d) { return script::move(d, 1, 4); }, {"B", "C", "A"}, 3},
        {"move onto itself", [](auto &d) { return script::move(d, 2, 2); }, {"A", "B", "C"}, 2},
    };
    for (const Case &c : cases) {
        DirwatcherRecord dw = makeScript({line("A", {{1, "a"}}), line("B", {{30, "b"}}), line("C")});
        dw.Commands[1].Params[0] = "zero";
        EXPECT_EQ(c.op(dw), c.select) << c.what;
        EXPECT_EQ(names(dw), c.after) << c.what;
        // Parameters travel with their line; parameter 0 never moves.
        for (int i = 1; i <= dw.CommandCount; ++i) {
            const ScriptCommandRecord &l = dw.Commands[size_t(i)];
            if (l.ModuleName == "A") {
                EXPECT_EQ(l.Params[1], "a") << c.what;
            } else if (l.ModuleName == "B") {
                EXPECT_EQ(l.Params[30], "b") << c.what;
            }
        }
        // Parameter 0 belongs to the slot: after "remove 1" slot 1 holds B, yet its parameter 0
        // still reads zero.
        EXPECT_EQ(dw.Commands[1].Params[0], "zero") << c.what;
    }
}

TEST(ScriptLines, RemovingTheOnlyLineAndClearing)
{
    DirwatcherRecord dw = makeScript({line("A")});
    EXPECT_EQ(script::remove(dw, 1), 0);
    EXPECT_EQ(dw.CommandCount, 0);
    dw = makeScript({line("A"), line("B")});
    script::clear(dw);
    EXPECT_EQ(dw.CommandCount, 0);
    // Clearing leaves slot 0 and an empty slot 1, so Commands[1] can still be read with a count of
    // 0.
    EXPECT_EQ(dw.Commands.size(), 2u);
    EXPECT_EQ(dw.Commands[1], ScriptCommandRecord{});
}

TEST(ScriptLines, SwitchingOffAndOn)
{
    DirwatcherRecord dw = makeScript({line("CopyFile"), line("cOmMeNt"), line("AddComment"), line("!Comment")});
    EXPECT_TRUE(script::toggle(dw, 1));
    EXPECT_EQ(dw.Commands[1].ModuleName, "!CopyFile");
    EXPECT_TRUE(script::toggle(dw, 1));
    EXPECT_EQ(dw.Commands[1].ModuleName, "CopyFile");
    // A comment line cannot be switched off; its name is compared whole and without regard to
    // case, and a refusal leaves it as it was.
    EXPECT_FALSE(script::toggle(dw, 2));
    EXPECT_EQ(dw.Commands[2].ModuleName, "cOmMeNt");
    // A command that only contains the word is an ordinary command.
    EXPECT_TRUE(script::toggle(dw, 3));
    EXPECT_EQ(dw.Commands[3].ModuleName, "!AddComment");
    // A comment line stored switched off can be switched on again.
    EXPECT_TRUE(script::toggle(dw, 4));
    EXPECT_EQ(dw.Commands[4].ModuleName, "Comment");
    // Slot 0 exists in the array but is not a line, so it is refused just as 5 is in a script of
    // four.
    EXPECT_FALSE(script::toggle(dw, 0));
    EXPECT_FALSE(script::toggle(dw, 5));
}

// The Dirwatcher list: add, copy, rename, remove, show, constants, run days.
#include "manager/dirwatcher/DirwatcherList.h"

#include <gtest/gtest.h>

using namespace corv;
using corvane::BoxAnswer;

namespace {

// The list works on the state and the message boxes it is given, so both are declared before it:
// members are built in that order and destroyed in reverse. A test drives the list's methods, then
// compares the records in st, the list's editor values and the boxes that were shown.
class ListTest : public ::testing::Test {
protected:
    ManagerState st;
    corvane::ScriptedMessageBoxes boxes;
    DirwatcherList list{st, boxes};

    // A failed ASSERT leaves only this helper, not the test that called it, so later lines still
    // run after a refused name.
    void add(const QString &name)
    {
        list.nameBox = name;
        ASSERT_TRUE(list.addDirwatcher());
    }
};

// Adding fills a record from the name alone, selects it and loads the editor from it, so each
// default is checked twice where the two forms differ: the number 20 in the record is the text
// "20" in the editor.
TEST_F(ListTest, NewDirwatcherHasItsDefaults)
{
    add("Jobs");
    ASSERT_EQ(st.dirwatcherCount(), 1);
    const DirwatcherRecord &d = st.dirwatchers[0];
    EXPECT_EQ(d.Description, "Jobs");
    EXPECT_EQ(d.Trigger, "TIME");
    EXPECT_EQ(d.RunDays, "1111111");
    EXPECT_EQ(d.Interval, "30");
    EXPECT_EQ(d.StableTimer, 20);
    EXPECT_EQ(d.InputFilter, "*");
    EXPECT_TRUE(d.RemoveRejected);
    EXPECT_FALSE(d.SkipRejected);
    EXPECT_EQ(d.Enabled, 1);
    EXPECT_EQ(d.InitialLocalsValue, "0");
    EXPECT_EQ(list.selectedIndex, 0);
    // shown in the editor
    EXPECT_FALSE(list.editor.fileTrigger);
    EXPECT_EQ(list.editor.interval, "30");
    EXPECT_EQ(list.editor.stableTimer, "20");
    EXPECT_EQ(list.editor.includeSubdir, 1);
    EXPECT_EQ(list.editor.rejectOption, RejectOption::Remove);
    EXPECT_EQ(list.editor.enabledCaption, "Enabled");
    // The scan folder belongs to the file trigger, and a new Dirwatcher starts with TIME.
    EXPECT_FALSE(list.editor.scanDirEnabled);
    EXPECT_TRUE(list.editor.scannerOptionsEnabled);
}

TEST_F(ListTest, NamesAreRefusedWhenTakenOrUnfitForASection)
{
    add("JOBS");
    // Each case pairs a name with the expected message. An empty message means the wording is not
    // compared, only that a warning appears. "Jobs" collides with "JOBS" because names are
    // compared without case.
    const std::vector<std::pair<QString, QString>> cases{
        {"Jobs", "Dirwatcher <Jobs> already exists!"},
        {"", ""},
        {"a[b", ""},
        {"a]b", ""},
        {"two\nlines", ""},
        {"Configuration", ""}, // the settings' section: its Dirwatcher would vanish on reload
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name.toStdString());
        boxes.shown.clear();
        list.nameBox = name;
        EXPECT_FALSE(list.addDirwatcher());
        EXPECT_FALSE(list.copyDirwatcher());
        EXPECT_EQ(st.dirwatcherCount(), 1);
        EXPECT_TRUE(list.nameBox.isEmpty());
        // Two refused calls give two boxes, and the first is the one from addDirwatcher.
        ASSERT_EQ(boxes.shown.size(), 2u);
        if (!text.isEmpty()) {
            EXPECT_EQ(boxes.shown[0].text, text);
            EXPECT_EQ(boxes.shown[0].title, "Dirwatcher Exists");
        }
        EXPECT_EQ(boxes.shown[0].icon, corvane::BoxIcon::Warning);
    }
    // Renaming keeps to the same limits, and the settings' section name is refused in other case
    // too.
    EXPECT_FALSE(list.renameFromDialog("a]b"));
    EXPECT_FALSE(list.renameFromDialog("CONFIGURATION"));
    EXPECT_EQ(st.dirwatchers[0].Name, "JOBS");
}

// The copy takes the script and constants of the selected Dirwatcher, but its description comes
// from the new name. It must own its commands: an edit in one script may not show in the other.
TEST_F(ListTest, CopyHasItsOwnScript)
{
    add("Source");
    DirwatcherRecord &src = st.dirwatchers[0];
    src.Description = "the source";
    src.Constants[3] = "C:/in";
    for (int i = 1; i <= 5; ++i) {
        ScriptCommandRecord c;
        c.ModuleName = QStringLiteral("Cmd%1").arg(i);
        c.Params[1] = "p";
        // Commands count from 1. A new record already has an element at index 0, so five
        // push_backs fill 1 to 5, and CommandCount is 5 while the container holds six.
        src.Commands.push_back(c);
    }
    src.CommandCount = 5;
    list.nameBox = "Copy of Source";
    ASSERT_TRUE(list.copyDirwatcher());
    ASSERT_EQ(st.dirwatcherCount(), 2);
    // The reference is taken after the copy was added, because growing the list can move the
    // records and leave earlier references such as src dangling.
    DirwatcherRecord &copy = st.dirwatchers[1];
    EXPECT_EQ(copy.Description, "Copy of Source");
    EXPECT_EQ(copy.CommandCount, 5);
    EXPECT_EQ(copy.Commands[5].ModuleName, "Cmd5");
    EXPECT_EQ(copy.Constants[3], "C:/in");
    copy.Commands[2].Params[1] = "changed";
    EXPECT_EQ(st.dirwatchers[0].Commands[2].Params[1], "p");
    EXPECT_EQ(list.selectedIndex, 1);
}

TEST_F(ListTest, RemoveMovesLaterEntriesAndSelectsFirst)
{
    add("A");
    add("B");
    add("C");
    // A mark in the last slot of C shows that the whole record moves down from index 2 to 1, not
    // just its name.
    st.dirwatchers[2].Constants[15] = "last";
    // Adding C left it selected, so B has to be chosen before the removal.
    list.select(1);
    boxes.answers = {BoxAnswer::No};
    list.removeDirwatcher();
    EXPECT_EQ(st.dirwatcherCount(), 3);
    EXPECT_EQ(boxes.shown.back().text, "Are you sure you want to remove [B]");
    boxes.answers = {BoxAnswer::Yes};
    list.removeDirwatcher();
    ASSERT_EQ(st.dirwatcherCount(), 2);
    EXPECT_EQ(st.dirwatchers[1].Name, "C");
    EXPECT_EQ(st.dirwatchers[1].Constants[15], "last");
    EXPECT_EQ(list.names, (QStringList{"A", "C"}));
    // The selection goes to the first entry, not to the neighbour of the removed one, and the
    // list's index and the state's must agree.
    EXPECT_EQ(list.selectedIndex, 0);
    EXPECT_EQ(st.currentDirwatcher, 0);
}

TEST_F(ListTest, RemovingTheLastClearsTheEditor)
{
    // On an empty list there is nothing to confirm: a notice appears in place of the question.
    list.removeDirwatcher();
    EXPECT_EQ(boxes.shown.back().title, "No Dirwatcher Selected");
    add("Only");
    boxes.answers = {BoxAnswer::Yes};
    list.removeDirwatcher();
    EXPECT_EQ(st.dirwatcherCount(), 0);
    EXPECT_EQ(list.selectedIndex, -1);
    EXPECT_EQ(list.editor.enabled, 0);
    EXPECT_FALSE(list.editor.chkEnabledEnabled);
    EXPECT_TRUE(list.editor.description.isEmpty());
    // with nothing selected the handlers write nowhere
    list.setDescription("x");
    EXPECT_EQ(st.dirwatcherCount(), 0);
}

TEST_F(ListTest, ShowAndEditorHandlers)
{
    add("A");
    add("B");
    // The comparison is exact, so "file" in lower case is shown as a timed Dirwatcher.
    st.dirwatchers[0].Trigger = "file"; // only exactly FILE is a hot folder
    st.dirwatchers[0].StableTimer = 0.5;
    st.dirwatchers[1].Trigger = "FILE";
    st.dirwatchers[1].RejectFilter = "*.tmp";
    list.select(0);
    EXPECT_FALSE(list.editor.fileTrigger);
    EXPECT_EQ(list.editor.stableTimer, ".5");
    list.select(1);
    EXPECT_TRUE(list.editor.fileTrigger);
    EXPECT_TRUE(list.editor.scanDirEnabled);
    EXPECT_TRUE(list.editor.fraRejectEnabled);
    // every change lands in the record shown
    list.setStableTimer("2.5");
    // The reject options exclude each other: choosing Move also clears the Remove flag that a new
    // record starts with.
    list.setRejectOption(RejectOption::Move);
    list.setEnabled(2);
    EXPECT_EQ(st.dirwatchers[1].StableTimer, 2.5);
    EXPECT_TRUE(st.dirwatchers[1].MoveRejected);
    EXPECT_FALSE(st.dirwatchers[1].RemoveRejected);
    EXPECT_EQ(st.dirwatchers[1].Enabled, 2);
    EXPECT_EQ(list.editor.enabledCaption, "Standby");
    // Record 0 still has its 0.5, so the edits went to the selected record alone.
    EXPECT_EQ(st.dirwatchers[0].StableTimer, 0.5);
    list.setReject("");
    EXPECT_FALSE(list.editor.fraRejectEnabled);
}

// The zero before the decimal point is dropped, also behind a minus sign, yet plain 0 stays "0".
// One third shows the limit of 15 digits.
TEST_F(ListTest, StableTimerText)
{
    const std::vector<std::pair<double, QString>> cases{
        {20, "20"}, {2.5, "2.5"}, {0.5, ".5"}, {0, "0"}, {-0.25, "-.25"}, {1.0 / 3, ".333333333333333"}};
    for (const auto &[v, text] : cases)
        EXPECT_EQ(stableTimerText(v), text) << v;
}

TEST_F(ListTest, RenameKeepsDescriptionAndRefusesOthersNames)
{
    add("A");
    add("B");
    // B was added last and is the one being renamed; "a" is taken by A, without regard to case.
    EXPECT_FALSE(list.renameFromDialog("a"));
    EXPECT_EQ(boxes.shown.back().text, "Dirwatcher [a] already exists!");
    EXPECT_TRUE(list.renameFromDialog("b2"));
    EXPECT_EQ(st.dirwatchers[1].Name, "b2");
    EXPECT_EQ(st.dirwatchers[1].Description, "B");
    EXPECT_EQ(list.names[1], "b2");
    EXPECT_TRUE(list.renameFromDialog("B2")); // its own name in other case
}

TEST_F(ListTest, ConstantsAndCaptions)
{
    add("A");
    // The buffer counts from 0 and the stored constants from 1: buffer index 2 becomes slot 3 and
    // is captioned "<LC3>". An empty constant keeps its tag and the space after it.
    st.constantsBuffer[2] = "C:\\in";
    list.storeLocalConstants();
    EXPECT_EQ(st.dirwatchers[0].Constants[3], "C:\\in");
    EXPECT_EQ(list.localCaptions[2], "<LC3> C:\\in");
    EXPECT_EQ(list.localCaptions[0], "<LC1> ");
    st.constantsBuffer[14] = "g15";
    list.storeGlobalConstants();
    EXPECT_EQ(st.globalConstants[15], "g15");
    EXPECT_EQ(list.globalCaptions[14], "<GC15> g15");
}

TEST_F(ListTest, RunDays)
{
    add("A");
    st.dirwatchers[0].RunDays = "1111100";
    list.showRunDays();
    EXPECT_EQ(list.runDayBoxes, (std::array<bool, 7>{true, true, true, true, true, false, false}));
    // Six characters do not make a week, so the text is ignored. Had it been taken, the first box
    // would now be off.
    st.dirwatchers[0].RunDays = "000000";
    list.showRunDays(); // wrong length: boxes unchanged
    EXPECT_TRUE(list.runDayBoxes[0]);
    // Storing is the reverse of showing: each ticked box becomes a 1 and each empty one a 0, in
    // the same order.
    list.runDayBoxes = {false, true, false, true, false, true, false};
    list.storeRunDays();
    EXPECT_EQ(st.dirwatchers[0].RunDays, "0101010");
}

TEST_F(ListTest, OrganizeReorders)
{
    add("A");
    add("B");
    add("C");
    list.fillOrganizeList();
    EXPECT_EQ(list.organizeList, (QStringList{"A", "B", "C"}));
    // The new order is given by name, and the records move along with the displayed names. It must
    // name the whole list, or the Dirwatchers left out would be lost.
    list.applyOrganizeOrder({"C", "A", "B"});
    EXPECT_EQ(st.dirwatchers[0].Name, "C");
    EXPECT_EQ(list.names, (QStringList{"C", "A", "B"}));
    list.applyOrganizeOrder({"C", "A"}); // not the whole list: ignored
    EXPECT_EQ(st.dirwatcherCount(), 3);
}

} // namespace

// The dialogs of the Dirwatcher list as models: the name dialog of Add and
// Copy, the rename dialog and the organize dialog; what OK writes, what is
// refused with which box, and that Cancel writes nothing.
#include "manager/dirwatcher/DirwatcherDialogs.h"

#include <gtest/gtest.h>

using namespace corv;

namespace {

// Drives the dialog models directly against a bare state, with message boxes answered from a
// script. No window is involved.
class ListDialogs : public ::testing::Test {
protected:
    // Adds through the dialog itself, so the new Dirwatcher is also the selected one afterwards.
    // Tests that need another one call select again.
    void add(const QString &name)
    {
        NameDialog d = NameDialog::forAdd(list, st);
        d.name = name;
        ASSERT_TRUE(d.ok());
    }
    // Reads the records, not the list's own copy of the names, so the tests see what was really
    // stored.
    QStringList names() const
    {
        QStringList n;
        for (const DirwatcherRecord &d : st.dirwatchers)
            n << d.Name;
        return n;
    }
    ManagerState st;
    corvane::ScriptedMessageBoxes boxes;
    // Holds references to the two members above it. They must stay declared first so that they are
    // built before the list and destroyed after it.
    DirwatcherList list{st, boxes};
};

TEST_F(ListDialogs, AddProposesTheNextNumberAndRefusesATakenName)
{
    for (const char *n : {"Dirwatcher1", "Dirwatcher2", "Dirwatcher3"})
        add(n);
    // Removing the middle one leaves Dirwatcher1 and Dirwatcher3. The count is 2, so the proposal
    // is number 3, which is already taken and must be refused.
    list.select(1);
    boxes.answers = {corvane::BoxAnswer::Yes};
    list.removeDirwatcher();

    NameDialog d = NameDialog::forAdd(list, st);
    EXPECT_EQ(d.caption, "Add Dirwatcher");
    EXPECT_EQ(d.name, "Dirwatcher3");
    EXPECT_FALSE(d.ok());
    EXPECT_FALSE(d.closed);
    EXPECT_TRUE(d.name.isEmpty()); // emptied for another try
    EXPECT_EQ(boxes.shown.back().text, "Dirwatcher <Dirwatcher3> already exists!");
    EXPECT_EQ(boxes.shown.back().title, "Dirwatcher Exists");
    EXPECT_EQ(boxes.shown.back().icon, corvane::BoxIcon::Warning);
    EXPECT_EQ(st.dirwatcherCount(), 2);

    // Taken names are compared without regard to case.
    d.name = "DIRWATCHER1";
    EXPECT_FALSE(d.ok());
    d.name = "Fresh";
    EXPECT_TRUE(d.ok());
    EXPECT_TRUE(d.closed);
    EXPECT_EQ(names(), (QStringList{"Dirwatcher1", "Dirwatcher3", "Fresh"}));
    EXPECT_EQ(list.selectedIndex, 2);
    EXPECT_EQ(list.editor.description, "Fresh");
}

// Two copies are opened here, one cancelled and one confirmed, with an Add in between that must
// not pick up anything from the source.
TEST_F(ListDialogs, CopyTakesTheCurrentDirwatcherAndCancelWritesNothing)
{
    EXPECT_FALSE(NameDialog::forCopy(list, st)); // nothing selected
    add("Source");
    // The reference is used only until the next add, which may move the records.
    DirwatcherRecord &src = st.dirwatchers[0];
    src.Description = "the source";
    src.RunDays = "1010100";
    src.Constants[15] = "last";

    auto cancelled = NameDialog::forCopy(list, st);
    ASSERT_TRUE(cancelled);
    cancelled->cancel();
    EXPECT_TRUE(cancelled->closed);
    EXPECT_EQ(st.dirwatcherCount(), 1);

    // Add after Copy adds again: the mode belongs to the opening.
    auto copy = NameDialog::forCopy(list, st);
    // Both dialogs are open at once, and each keeps its own caption, name and mode.
    NameDialog added = NameDialog::forAdd(list, st);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->caption, "Copy Dirwatcher");
    EXPECT_EQ(copy->name, "Copy of Source");
    added.name = "New";
    ASSERT_TRUE(added.ok());
    // A plain Add starts with all seven days on, not with the source's 1010100.
    EXPECT_EQ(st.dirwatchers[1].RunDays, "1111111");

    // The Add made New the current one, so the source has to be selected again before it can be
    // copied.
    list.select(0);
    auto again = NameDialog::forCopy(list, st);
    ASSERT_TRUE(again->ok());
    const DirwatcherRecord &c = st.dirwatchers[2];
    EXPECT_EQ(c.Name, "Copy of Source");
    // The description follows the new name, while the run days and constants come from the source.
    EXPECT_EQ(c.Description, "Copy of Source");
    EXPECT_EQ(c.RunDays, "1010100");
    EXPECT_EQ(c.Constants[15], "last");
}

TEST_F(ListDialogs, RenameAllowsACaseChangeOfItsOwnNameOnly)
{
    EXPECT_FALSE(RenameDialog::open(list));
    add("Dirwatcher1");
    add("Other");
    // a script elsewhere names the Dirwatcher to be renamed
    ScriptCommandRecord fork;
    fork.ModuleName = "ForkDirwatcher";
    fork.Params[1] = "Dirwatcher1";
    // Command lines count from 1. The pushed line lands in Commands[1], as the check further down
    // reads it, and CommandCount has to be set by hand.
    st.dirwatchers[1].Commands.push_back(fork);
    st.dirwatchers[1].CommandCount = 1;
    list.select(0);

    auto d = RenameDialog::open(list);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Dirwatcher1");
    // Clashes with Other although the case differs, since that name belongs to another record.
    d->name = "other";
    EXPECT_FALSE(d->ok());
    EXPECT_EQ(d->name, "other"); // stays for correction
    EXPECT_EQ(boxes.shown.back().text, "Dirwatcher [other] already exists!");
    EXPECT_EQ(boxes.shown.back().title, "DIRWATCHER EXISTS");
    // An empty name is refused, and so are names holding a square bracket.
    for (const char *bad : {"", "a]~[b", "x[y"}) {
        d->name = bad;
        EXPECT_FALSE(d->ok()) << bad;
    }
    d->name = "DIRWATCHER1";
    EXPECT_TRUE(d->ok());
    EXPECT_EQ(names(), (QStringList{"DIRWATCHER1", "Other"}));
    // Renaming changes the name alone. The description and the script line that mentions the old
    // spelling stay as they were.
    EXPECT_EQ(st.dirwatchers[0].Description, "Dirwatcher1");
    EXPECT_EQ(st.dirwatchers[1].Commands[1].Params[1], "Dirwatcher1");
    EXPECT_EQ(list.selectedIndex, 0);

    auto cancelled = RenameDialog::open(list);
    cancelled->name = "Never";
    cancelled->cancel();
    EXPECT_EQ(names(), (QStringList{"DIRWATCHER1", "Other"}));
}

TEST_F(ListDialogs, OrganizeMovesTheSelectedLine)
{
    for (const char *n : {"A", "B", "C"})
        add(n);
    // One toolbar click: the key, the line selected before it, and the order and selection
    // expected after it.
    struct Case {
        const char *key;
        int selected;
        QStringList lines;
        int after;
    };
    // The table covers a normal move, a line already at its edge, no selection (-1) and unknown
    // keys. Keys are matched with case, so Up does nothing.
    const Case cases[] = {
        {"up", 1, {"B", "A", "C"}, 0},      {"up", 0, {"A", "B", "C"}, 0},
        {"down", 1, {"A", "C", "B"}, 2},    {"down", 2, {"A", "B", "C"}, 2},
        {"top", 2, {"C", "A", "B"}, 0},     {"top", 0, {"A", "B", "C"}, 0},
        {"bottom", 0, {"B", "C", "A"}, 2},  {"bottom", 2, {"A", "B", "C"}, 2},
        {"up", -1, {"A", "B", "C"}, -1},    {"down", -1, {"A", "B", "C"}, -1},
        {"top", -1, {"A", "B", "C"}, -1},   {"bottom", -1, {"A", "B", "C"}, -1},
        {"Up", 1, {"A", "B", "C"}, 1},      {"", 1, {"A", "B", "C"}, 1},
    };
    for (const Case &c : cases) {
        // Each case opens its own dialog and cancels it, so each starts again from A, B, C.
        auto d = OrganizeDialog::open(list);
        ASSERT_TRUE(d);
        d->selected = c.selected;
        d->toolbarClick(c.key);
        EXPECT_EQ(d->lines, c.lines) << c.key << " " << c.selected;
        EXPECT_EQ(d->selected, c.after) << c.key << " " << c.selected;
        d->cancel();
    }
    EXPECT_EQ(names(), (QStringList{"A", "B", "C"}));
}

TEST_F(ListDialogs, OrganizeSortsWithoutCaseAndOkRebuildsTheList)
{
    EXPECT_FALSE(OrganizeDialog::open(list));
    for (const char *n : {"beta", "Alpha", "gamma"})
        add(n);
    // The record gets values in several places, so that the reordering is seen to carry the whole
    // record and not just its name.
    DirwatcherRecord &beta = st.dirwatchers[0];
    beta.Constants[7] = "c7";
    beta.InitialLocalsValue = "5";
    beta.RunDays = "0000011";
    ScriptCommandRecord line;
    line.ModuleName = "Duplicate";
    line.Params[30] = "p30";
    beta.Commands.push_back(line);
    beta.CommandCount = 1;
    // Starts on the last line, so ending at 0 shows that OK moved the selection to the first.
    list.select(2);

    auto d = OrganizeDialog::open(list);
    d->selected = 1;
    d->sortList();
    EXPECT_EQ(d->lines, (QStringList{"Alpha", "beta", "gamma"}));
    // Sorting drops the selection, so a toolbar move afterwards needs a new one.
    EXPECT_EQ(d->selected, -1);
    EXPECT_EQ(names(), (QStringList{"beta", "Alpha", "gamma"})); // only OK reorders
    d->ok();
    EXPECT_TRUE(d->closed);
    EXPECT_EQ(names(), (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(list.names, names());
    EXPECT_EQ(list.selectedIndex, 0);
    EXPECT_EQ(st.currentDirwatcher, 0);
    // beta has gone from position 0 to 1, and its constants, days and command line must have gone
    // with it.
    const DirwatcherRecord &moved = st.dirwatchers[1];
    EXPECT_EQ(moved.Constants[7], "c7");
    EXPECT_EQ(moved.InitialLocalsValue, "5");
    EXPECT_EQ(moved.RunDays, "0000011");
    ASSERT_EQ(moved.CommandCount, 1);
    EXPECT_EQ(moved.Commands[1].Params[30], "p30");

    // OK without a move still shows the first Dirwatcher
    list.select(2);
    OrganizeDialog::open(list)->ok();
    EXPECT_EQ(list.selectedIndex, 0);
}

} // namespace

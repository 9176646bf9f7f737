// The setup dialogs of WindowPilot, Shell, ProcessStart, PackArchive,
// UnpackArchive and DisplayIdle through their Toolbox objects: a box
// enables its fields, OK with a required field empty keeps the dialog open,
// OK fills the data list and Cancel leaves it empty. And WindowPilot's
// key-list menu.
#include "CmdLaunch.h"
#include "DisplayIdle.h"
#include "KeyList.h"
#include "PackArchive.h"
#include "ProcessStart.h"
#include "UnpackArchive.h"
#include "WindowPilot.h"

#include "tests/support/SetupAnswer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using corvane::plugins::windowpilot::WindowPilotCommand;
using namespace corvane::plugin;
using corvtest::answerSetup;

namespace {

using namespace corvtest::dialog;

// The answers travel as a positional string list. Here the third entry is the state of chkWait and
// the fourth the time-out, so a changed field order in the command breaks these expectations.
TEST(WindowPilotDialog, WaitEnablesItsTimeOutWhichStaysAWholeNumber)
{
    WindowPilotCommand cmd;
    // The lambda works on the open dialog before cmdSave is pressed, so the expected list mixes
    // the values passed in with the edits made in the lambda.
    EXPECT_EQ(answerSetup(cmd, "WindowPilot", {"Editor", "abc", "1", "", "0", "1"}, "cmdSave",
                          [](QWidget *dlg) {
                              EXPECT_EQ(dlg->windowTitle(), "Edit Command: Window Pilot");
                              QLineEdit *timeout = edit(dlg, "txtTimeout");
                              // The time-out was passed as an empty string, and the dialog
                              // replaces it with 10.
                              EXPECT_EQ(timeout->text(), "10");
                              EXPECT_TRUE(timeout->isEnabled());
                              EXPECT_TRUE(box(dlg, "chkTrapError")->isEnabled());
                              // The correction happens on setText itself, with no editingFinished
                              // needed. It cuts the fraction off rather than rounding: 2.7 becomes
                              // 2, not 3.
                              timeout->setText("2.7");
                              EXPECT_EQ(timeout->text(), "2");
                              // Clearing the box disables the time-out but does not reset it,
                              // which is why the list below holds 0 for the wait and still 2 for
                              // the time-out.
                              box(dlg, "chkWait")->setChecked(false);
                              EXPECT_FALSE(timeout->isEnabled());
                              EXPECT_FALSE(box(dlg, "chkTrapError")->isEnabled());
                          }),
              (QStringList{"Editor", "abc", "0", "2", "0", "1"}));

    // a new command opens with all boxes cleared and its time-out disabled;
    // OK without a title or keys keeps the dialog open
    EXPECT_TRUE(answerSetup(cmd, "WindowPilot", {}, "cmdCancel", [](QWidget *dlg) {
                    // The same command object is used again, so this also shows that an empty list
                    // opens a blank dialog and not the values of the previous run.
                    EXPECT_FALSE(box(dlg, "chkWait")->isChecked());
                    EXPECT_FALSE(edit(dlg, "txtTimeout")->isEnabled());
                    click(dlg, "cmdSave");
                    EXPECT_TRUE(dlg->isVisible());
                    // With the title filled in, the second refusal can come only from the missing
                    // keys.
                    edit(dlg, "txtWindow")->setText("Editor");
                    click(dlg, "cmdSave");
                    EXPECT_TRUE(dlg->isVisible());
                }).isEmpty());
}

TEST(WindowPilotDialog, KeyListAppendsKeysAndTypesPlaceholdersAtTheCaret)
{
    // Two entries are enough to open the dialog. The entries left out come back as defaults: 0,
    // 10, 0, 0.
    WindowPilotCommand cmd;
    EXPECT_EQ(answerSetup(cmd, "WindowPilot", {"Editor", "ab"}, "cmdSave",
                          [](QWidget *dlg) {
                              QLineEdit *keys = edit(dlg, "txtKeySequence");
                              EXPECT_EQ(keys->toolTip(), "put simultaneous key-strokes in ()");
                              // The caret goes to the start so that the two ways of inserting
                              // differ: typing at the caret would give {F12}ab, appending gives
                              // ab{F12}.
                              keys->setCursorPosition(0);
                              dlg->findChild<QAbstractButton *>("Picture2")->click();
                              // This lookup runs while the menu is open, so the click that opens
                              // it has to return at once. A menu that blocked until closed would
                              // hang the test here.
                              auto *menu = dlg->findChild<QMenu *>("mnuKeyList");
                              // A failed ASSERT leaves just this lambda. The dialog is still
                              // answered and the comparison of the list still runs.
                              ASSERT_TRUE(menu);
                              EXPECT_EQ(menu->title(), "KeyList");
                              auto action = [menu](const QString &caption) -> QAction * {
                                  // findChildren searches recursively, so entries in submenus are
                                  // found too. The first match wins, so a caption looked up here
                                  // must not occur twice in the menu.
                                  for (QAction *a : menu->findChildren<QAction *>())
                                      if (a->text() == caption)
                                          return a;
                                  return nullptr;
                              };
                              // Checked first because the next line dereferences the result, which
                              // is null for an unknown caption.
                              ASSERT_TRUE(action("F12"));
                              action("F12")->trigger(); // at the end, wherever the caret is
                              EXPECT_EQ(keys->text(), "ab{F12}");
                              // Position 1 lies between a and b, so the placeholder splits the old
                              // text: a, then <FileName>, then b{F12}.
                              keys->setCursorPosition(1);
                              action("<FileName>")->trigger(); // at the caret
                              EXPECT_EQ(keys->text(), "a<FileName>b{F12}");
                              // The popup is closed before the lambda ends, so that the dialog is
                              // answered with no menu open above it.
                              menu->close();
                          }),
              (QStringList{"Editor", "a<FileName>b{F12}", "0", "10", "0", "0"}));
}

TEST(WindowPilotDialog, KeyListTable)
{
    QStringList locals;
    // arg replaces both %1 markers with the same number, so n = 3 gives "<LC3> value 3". These
    // strings become the captions of the local constants.
    for (int n = 1; n <= 15; ++n)
        locals << QStringLiteral("<LC%1> value %1").arg(n);
    // The second list is empty, yet the table below still expects an entry <GC1>, with no value
    // after its name.
    const std::vector<corvane::plugins::windowpilot::KeyListItem> items =
        corvane::plugins::windowpilot::keyListItems(locals, {});
    // A caption may be looked up only together with its submenu path. A miss is recorded as a
    // failure and yields an empty item, so the remaining cases still run.
    auto find = [&](const QStringList &path, const QString &caption) {
        for (const auto &i : items)
            if (i.path == path && i.caption == caption)
                return i;
        ADD_FAILURE() << caption.toStdString();
        return corvane::plugins::windowpilot::KeyListItem{};
    };
    // The path runs from the top menu downwards, and an empty one means an entry directly in the
    // top menu. The text is what gets typed, which can be shorter than the caption: "<LC3> value
    // 3" types <LC3>. Key codes have append set and go to the end; placeholders have it cleared
    // and go to the caret.
    const struct { QStringList path; const char *caption, *text; bool append; } cases[] = {
        {{"Control Keys"}, "Shift", "+", true},
        {{"Control Keys"}, "Alt", "%", true},
        {{"Special Keys"}, "Scroll Lock", "{SCROLLLOCK}", true},
        {{"Arrow Keys"}, "Left Arrow", "{LEFT}", true},
        {{"Function Keys"}, "F1", "{F1}", true},
        {{"Function Keys"}, "F16", "{F16}", true},
        {{}, "Page Down", "{PGDN}", true},
        {{}, "Help", "{HELP}", true},
        {{"File"}, "<ScanPathFileName>", "<ScanPathFileName>", false},
        {{"File"}, "<DecompressedFileName>", "<DecompressedFileName>", false},
        {{"Directory"}, "<SubDir>", "<SubDir>", false},
        {{"Locals", "Constants"}, "<LC3> value 3", "<LC3>", false},
        {{"Locals", "Variables"}, "<LV15>", "<LV15>", false},
        {{"Globals", "Constants"}, "<GC1>", "<GC1>", false},
        {{"Date"}, "<dayofweek>", "<dayofweek>", false},
        {{"Time"}, "<ss>", "<ss>", false},
    };
    for (const auto &c : cases) {
        const auto item = find(c.path, c.caption);
        EXPECT_EQ(item.text, c.text) << c.caption;
        EXPECT_EQ(item.append, c.append) << c.caption;
    }
    // the order of the top of the menu
    QStringList top;
    // Collects the submenus in order of first appearance. Entries without a path, such as Page
    // Down, are skipped, and Locals counts once although it holds both Constants and Variables.
    for (const auto &i : items)
        if (!i.path.isEmpty() && !top.contains(i.path.first()))
            top << i.path.first();
    EXPECT_EQ(top, (QStringList{"Control Keys", "Special Keys", "Arrow Keys", "Function Keys", "File", "Directory",
                                "FileInfo", "Locals", "Globals", "Date", "Time"}));
}

TEST(LaunchDialogs, WaitEnablesTimeOutErrorAndTermination)
{
    corvane::plugins::cmdlaunch::CmdLaunchCommand shell;
    // The fifth entry is the wait flag: it goes in as 0 and comes back as 1 after the box is
    // ticked. The fourth and sixth go in empty and come back as 1, though the lambda never sets
    // their boxes.
    EXPECT_EQ(answerSetup(shell, "Shell", {"ls > out", "hide", "", "", "0", ""}, "cmdSave",
                          [](QWidget *dlg) {
                              QLineEdit *timeout = edit(dlg, "txtTimeout");
                              // An empty time-out opens as 0 here, unlike the 10 of WindowPilot.
                              EXPECT_EQ(timeout->text(), "0");
                              // The entry "hide" selects no run state of that name; the box shows
                              // Normal, and Normal is also what is saved.
                              EXPECT_EQ(dlg->findChild<QComboBox *>("cmbRunState")->currentText(), "Normal");
                              for (const char *n : {"txtTimeout", "chkTrapError", "chkTimeoutTerminate"})
                                  EXPECT_FALSE(control(dlg, n)->isEnabled()) << n;
                              box(dlg, "chkWait")->setChecked(true);
                              for (const char *n : {"txtTimeout", "chkTrapError", "chkTimeoutTerminate"})
                                  EXPECT_TRUE(control(dlg, n)->isEnabled()) << n;
                              // A negative time-out is raised to 0 and a fraction is cut off, both
                              // as soon as the text changes.
                              timeout->setText("-3");
                              EXPECT_EQ(timeout->text(), "0");
                              timeout->setText("12.9");
                              EXPECT_EQ(timeout->text(), "12");
                          }),
              (QStringList{"ls > out", "Normal", "12", "1", "1", "1"}));

    corvane::plugins::processstart::ProcessStartCommand start;
    // The wait flag is 1 on opening, so the dependent box must be enabled without a click on
    // chkWait.
    EXPECT_TRUE(answerSetup(start, "ProcessStart", {"", "Hide", "5", "0", "1", "0"}, "cmdCancel", [](QWidget *dlg) {
                    EXPECT_TRUE(control(dlg, "chkTerminateTimeout")->isEnabled());
                    click(dlg, "cmdSave"); // no command line
                    EXPECT_TRUE(dlg->isVisible());
                }).isEmpty());
}

TEST(ArchiveDialogs, SaveBoxEnablesTheVariableFrame)
{
    corvane::plugins::packarchive::PackArchiveCommand pack;
    EXPECT_EQ(answerSetup(pack, "PackArchive", {"/in/a.txt"}, "cmdSave",
                          [](QWidget *dlg) {
                              auto *number = dlg->findChild<QComboBox *>("cmbVarNum");
                              // Index -1 is an empty combo box, and it is saved as the empty
                              // seventh entry of the list below.
                              EXPECT_EQ(number->currentIndex(), -1); // nothing chosen
                              EXPECT_FALSE(number->isEnabled());
                              EXPECT_FALSE(control(dlg, "optScope")->isEnabled());
                              box(dlg, "chkSaveFilename")->setChecked(true);
                              EXPECT_TRUE(number->isEnabled());
                              EXPECT_TRUE(control(dlg, "optScope")->isEnabled());
                          }),
              // a variable number is not required
              (QStringList{"/in/a.txt", "0", "0", "True", "False", "1", "", "LOCAL"}));

    corvane::plugins::unpackarchive::UnpackArchiveCommand unpack;
    // The fourth entry is the save flag, followed by the variable number and the scope. Clearing
    // the box changes the flag to 0 and leaves 7 and GLOBAL as they were.
    EXPECT_EQ(answerSetup(unpack, "UnpackArchive", {"/in/a.zip", "1", "0", "1", "7", "GLOBAL"}, "cmdSave",
                          [](QWidget *dlg) {
                              EXPECT_TRUE(dlg->findChild<QComboBox *>("cmbVarNum")->isEnabled());
                              box(dlg, "chkSaveFilename")->setChecked(false);
                              // disabled, the number and scope are kept
                              EXPECT_FALSE(dlg->findChild<QComboBox *>("cmbVarNum")->isEnabled());
                          }),
              (QStringList{"/in/a.zip", "1", "0", "0", "7", "GLOBAL"}));
    EXPECT_TRUE(answerSetup(unpack, "UnpackArchive", {}, "cmdSave").isEmpty()); // no archive
}

TEST(DisplayIdleDialog, EachBoxEnablesItsFrameAndNeedsItsValue)
{
    corvane::plugins::displayidle::DisplayIdleCommand cmd;
    // Collects the message boxes the dialog raises, so the test can inspect them afterwards
    // instead of waiting for someone to close them.
    corvane::ScriptedMessageBoxes boxes;
    EXPECT_EQ(answerSetup(
                  cmd, "DisplayIdle", {}, "cmdSave",
                  [](QWidget *dlg) {
                      for (const char *n : {"optEnableDisable", "cmbVarNum", "optScope", "cmbVarnumStatus",
                                            "optScopeStatus", "txtTimeout"})
                          EXPECT_FALSE(control(dlg, n)->isEnabled()) << n;
                      box(dlg, "chkEnableDisable")->setChecked(true);
                      EXPECT_TRUE(control(dlg, "optEnableDisable")->isEnabled());
                      box(dlg, "chkSaveTimeout")->setChecked(true);
                      // Unlike in PackArchive, a ticked save box makes the variable number
                      // required here.
                      click(dlg, "cmdSave"); // no variable number chosen
                      EXPECT_TRUE(dlg->isVisible());
                      // The index counts from 0 and the variables from 1, so index 3 is saved as
                      // 4. With the number chosen, the next refusal can come only from the empty
                      // time-out.
                      dlg->findChild<QComboBox *>("cmbVarNum")->setCurrentIndex(3);
                      box(dlg, "chkSetTimeout")->setChecked(true);
                      click(dlg, "cmdSave"); // no time-out
                      EXPECT_TRUE(dlg->isVisible());
                      QLineEdit *timeout = edit(dlg, "txtTimeout");
                      timeout->setText("abc");
                      // setText does not emit editingFinished, so the signal is sent by hand to
                      // run the numeric check. That check empties the field on "abc" and accepts
                      // 600, which lies between 0 and 65535.
                      emit timeout->editingFinished();
                      EXPECT_EQ(timeout->text(), "");
                      timeout->setText("600");
                      emit timeout->editingFinished();
                  },
                  &boxes),
              (QStringList{"1", "1", "4", "LOCAL", "0", "", "LOCAL", "1", "600", "1"}));
    // Two refused saves and one bad number leave a single box, the one for "abc". ASSERT stops the
    // test here if the list is empty, before shown[0] is read.
    ASSERT_EQ(boxes.shown.size(), 1u); // the save refusals only beep
    EXPECT_EQ(boxes.shown[0].title, "Value Not Numerical");
    EXPECT_EQ(boxes.shown[0].text, "Please enter a numeric value between 0 and 65535");
    EXPECT_EQ(boxes.shown[0].icon, corvane::BoxIcon::Warning);

    // Cancel returns an empty list even when the dialog was opened with values; the old entries
    // are not handed back.
    EXPECT_TRUE(answerSetup(cmd, "DisplayIdle", {"1", "1", "4"}, "cmdCancel").isEmpty());
}

} // namespace

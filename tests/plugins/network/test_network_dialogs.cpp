// The rules of the network setup dialogs, through their Toolbox objects:
// boxes and options enable their fields, a refused OK says the form's own
// box and keeps the dialog open, the FTP number boxes check themselves when
// left, OK fills the data list and Cancel leaves it empty.
#include "ClockFetch.h"
#include "LetterSend.h"
#include "RemoteCatalog.h"
#include "RemoteErase.h"
#include "RemoteFetch.h"
#include "RemotePut.h"

#include "tests/support/SetupAnswer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using corvane::BoxRequest;
using corvane::ScriptedMessageBoxes;
using corvtest::answerSetup;

namespace {

using namespace corvtest::dialog;

// Flattens each box to "title|text" in the order shown, so one comparison checks wording, order
// and count. The icon is dropped; a test that cares about it reads boxes.shown itself.
QStringList said(const ScriptedMessageBoxes &boxes)
{
    QStringList out;
    for (const BoxRequest &b : boxes.shown)
        out << b.title + "|" + b.text;
    return out;
}

// The refusal shared by the FTP dialogs below; LetterSend has its own title and text.
const QString kMissing = "MISSING DATA|ATTENTION: Missing required data!";

// Walks one dialog through its dependent fields in a single session, so each step starts from the
// state the previous one left. The order of the steps decides both the saved list and the order of
// the boxes.
TEST(FtpDialogs, RemoteFetchModesVariableAndLocalFolder)
{
    corvane::plugins::remotefetch::RemoteFetchCommand cmd;
    ScriptedMessageBoxes boxes;
    // The lambda works on the open dialog, and the named button ends it afterwards. Clicks on
    // cmdSave inside the lambda are therefore the ones expected to be refused.
    const QStringList saved = answerSetup(
        cmd, "RemoteFetch", {"host", "u", "pw", "", "", "", "", "/pub", ""}, "cmdSave",
        [&](QWidget *dlg) {
            auto *number = dlg->findChild<QComboBox *>("cmbVarNum");
            EXPECT_EQ(number->count(), 15);
            // Index -1 means nothing is chosen yet, which is what makes the first OK fail once the
            // variable box is ticked.
            EXPECT_EQ(number->currentIndex(), -1);
            EXPECT_FALSE(number->isEnabled());
            EXPECT_FALSE(control(dlg, "optLocalExists")->isEnabled()); // no local folder yet
            edit(dlg, "txtLocalDir")->setText("/tmp/in");
            EXPECT_TRUE(control(dlg, "optLocalExists")->isEnabled());

            box(dlg, "chkSaveFilename")->setChecked(true);
            EXPECT_TRUE(number->isEnabled());
            click(dlg, "cmdSave"); // the variable needs its number
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->focusWidget(), number);
            // The list counts from 0 and the stored number from 1, so index 2 is saved as "3".
            number->setCurrentIndex(2);

            // all files take the variable away
            box(dlg, "chkProcesAll")->setChecked(true);
            EXPECT_FALSE(box(dlg, "chkSaveFilename")->isChecked());
            EXPECT_FALSE(box(dlg, "chkSaveFilename")->isEnabled());
            // one named file takes all files and the filter away
            box(dlg, "chkCopySpecific")->setChecked(true);
            EXPECT_FALSE(box(dlg, "chkProcesAll")->isChecked());
            EXPECT_FALSE(box(dlg, "chkProcesAll")->isEnabled());
            EXPECT_FALSE(edit(dlg, "txtFilter")->isEnabled());
            // The variable box can be used again but stays unticked, which is why its flag is
            // saved as "0" at the end.
            EXPECT_TRUE(box(dlg, "chkSaveFilename")->isEnabled());
            click(dlg, "cmdSave"); // the name is missing
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->focusWidget(), edit(dlg, "txtSpecificFilename"));
            edit(dlg, "txtSpecificFilename")->setText("report.txt");
            box(dlg, "chkCopySpecific")->setChecked(false); // empties the name
            EXPECT_EQ(edit(dlg, "txtSpecificFilename")->text(), "");
            EXPECT_FALSE(edit(dlg, "txtSpecificFilename")->isEnabled());
            // Ticking again does not bring the cleared name back, so it has to be typed once more
            // or the final OK would be refused.
            box(dlg, "chkCopySpecific")->setChecked(true);
            edit(dlg, "txtSpecificFilename")->setText("report.txt");

            // a bad port is said when the box is left and put back to 21
            edit(dlg, "txtPort")->setText("0");
            // setText does not emit editingFinished, so the signal is sent by hand to stand for
            // leaving the box.
            emit edit(dlg, "txtPort")->editingFinished();
            EXPECT_EQ(edit(dlg, "txtPort")->text(), "21");
            // 1000 is the first value above the allowed range of 1 to 999; the box falls back to
            // 30.
            edit(dlg, "txtTimeout")->setText("1000");
            emit edit(dlg, "txtTimeout")->editingFinished();
            EXPECT_EQ(edit(dlg, "txtTimeout")->text(), "30");
            EXPECT_EQ(edit(dlg, "txtFilter")->toolTip(), "separate filters by ;");
            // entering the time-out box selects its text
            QFocusEvent entering(QEvent::FocusIn, Qt::TabFocusReason);
            QCoreApplication::sendEvent(edit(dlg, "txtTimeout"), &entering);
            // Lets anything the focus handler has queued run before the selection is read.
            QCoreApplication::processEvents();
            EXPECT_EQ(edit(dlg, "txtTimeout")->selectedText(), "30");
        },
        &boxes);
    ASSERT_EQ(saved.size(), 23);
    EXPECT_EQ(saved[3], "21");
    EXPECT_EQ(saved[5], "30");
    EXPECT_EQ(saved[8], "/tmp/in");
    EXPECT_EQ(saved[10], "0");           // all files
    // Entries 17 to 19 are the tick, the scope and the number. Unticking clears only the first, so
    // the number 3 survives.
    EXPECT_EQ(saved.mid(17, 3), (QStringList{"0", "LOCAL", "3"})); // unticked, its number kept
    EXPECT_EQ(saved.mid(20, 2), (QStringList{"1", "report.txt"}));
    // Four boxes in the order they were provoked: missing number, missing file name, port,
    // time-out. The final OK must add none.
    EXPECT_EQ(said(boxes), (QStringList{kMissing, kMissing, "Incorrect Value|<Port> must be a positive numerical value!",
                                        "Incorrect Value|<Timeout> must be between 1 and 999!"}));

    // an empty parameter keeps the working value of the last edit; Cancel
    // stores nothing
    EXPECT_EQ(answerSetup(cmd, "RemoteFetch", {"host", "u", "pw", "", "", "", "", "/pub", "/tmp"}, "cmdSave").value(19),
              "3");
    EXPECT_TRUE(answerSetup(cmd, "RemoteFetch", {"host"}, "cmdCancel").isEmpty());
}

// Each optional value has its own tick, scope and number. The listing mode can take the size group
// away, and that must not disturb the count group.
TEST(FtpDialogs, RemoteCatalogGroupsAndDirectoryListing)
{
    corvane::plugins::remotecatalog::RemoteCatalogCommand cmd;
    ScriptedMessageBoxes boxes;
    const QStringList saved = answerSetup(
        cmd, "RemoteCatalog", {"host", "u", "pw", "", "", "", "/pub"}, "cmdSave",
        [&](QWidget *dlg) {
            for (const char *n : {"cmbVarNum", "cmbVarNumfiles", "cmbSaveSizeVarNum", "cmbSavePermVarNum"})
                EXPECT_FALSE(control(dlg, n)->isEnabled()) << n;
            box(dlg, "chkSaveNumfiles")->setChecked(true);
            box(dlg, "chkSaveSize")->setChecked(true);
            EXPECT_TRUE(control(dlg, "cmbVarNumfiles")->isEnabled());
            EXPECT_TRUE(control(dlg, "optNumScope")->isEnabled());
            // directories have no size: its group is unticked and disabled
            dlg->findChild<QRadioButton *>("optList1")->setChecked(true);
            EXPECT_FALSE(box(dlg, "chkSaveSize")->isChecked());
            EXPECT_FALSE(box(dlg, "chkSaveSize")->isEnabled());
            dlg->findChild<QRadioButton *>("optList0")->setChecked(true);
            EXPECT_TRUE(box(dlg, "chkSaveSize")->isEnabled());
            // Going back to the first listing mode enables the box but does not restore its tick,
            // so the size stays unsaved until it is ticked again.
            EXPECT_FALSE(box(dlg, "chkSaveSize")->isChecked());
            // Only the count is still ticked, so a single box is expected here although the size
            // was ticked earlier without a number as well.
            click(dlg, "cmdSave"); // the count needs its number
            EXPECT_TRUE(dlg->isVisible());
            dlg->findChild<QComboBox *>("cmbVarNumfiles")->setCurrentIndex(4);
            dlg->findChild<QRadioButton *>("optNumScope1")->setChecked(true);
        },
        &boxes);
    ASSERT_EQ(saved.size(), 25);
    // Entries 11 to 13 hold the count's tick, scope and number: the second scope option gives
    // GLOBAL and index 4 gives "5".
    EXPECT_EQ(saved.mid(11, 3), (QStringList{"1", "GLOBAL", "5"}));
    EXPECT_EQ(saved[19], "0"); // size not saved
    EXPECT_EQ(said(boxes), QStringList{kMissing});
}

// The file name is loaded even while another delete mode is selected; the mode only decides
// whether the name can be edited and is required.
TEST(FtpDialogs, RemoteEraseSpecificFile)
{
    corvane::plugins::remoteerase::RemoteEraseCommand cmd;
    ScriptedMessageBoxes boxes;
    const QStringList saved = answerSetup(
        cmd, "RemoteErase", {"host", "u", "pw", "", "", "", "/pub", "", "old.txt"}, "cmdSave",
        [&](QWidget *dlg) {
            EXPECT_FALSE(edit(dlg, "txtSpecific")->isEnabled());
            EXPECT_EQ(edit(dlg, "txtSpecific")->text(), "old.txt");
            EXPECT_FALSE(box(dlg, "chkCaseSens")->isEnabled());
            dlg->findChild<QRadioButton *>("optDelete2")->setChecked(true);
            EXPECT_TRUE(edit(dlg, "txtSpecific")->isEnabled());
            EXPECT_TRUE(box(dlg, "chkCaseSens")->isEnabled());
            // The loaded old.txt would satisfy the check, so it is removed to provoke the refusal.
            edit(dlg, "txtSpecific")->clear();
            click(dlg, "cmdSave");
            EXPECT_TRUE(dlg->isVisible());
            edit(dlg, "txtSpecific")->setText("new.txt");
            box(dlg, "chkCaseSens")->setChecked(true);
        },
        &boxes);
    ASSERT_EQ(saved.size(), 15);
    // Entries 7 to 9 are the mode, the name and the case tick; optDelete2 is stored as "2".
    EXPECT_EQ(saved.mid(7, 3), (QStringList{"2", "new.txt", "1"}));
    EXPECT_EQ(said(boxes), QStringList{kMissing});
}

TEST(FtpDialogs, RemotePutNeedsItsSource)
{
    corvane::plugins::remoteput::RemotePutCommand cmd;
    ScriptedMessageBoxes boxes;
    // Eight parameters end at index 7, so the source at index 8 is absent. The refused OK leaves
    // the data list empty.
    EXPECT_TRUE(answerSetup(cmd, "RemotePut", {"host", "u", "pw", "", "", "", "", "/in"}, "cmdSave", {}, &boxes)
                    .isEmpty());
    EXPECT_EQ(said(boxes), QStringList{kMissing});
    // The same call with a ninth parameter goes through, which shows that the source alone caused
    // the refusal.
    EXPECT_EQ(answerSetup(cmd, "RemotePut", {"host", "u", "pw", "", "", "", "", "/in", "/out/a.txt"}, "cmdSave")
                  .value(8),
              "/out/a.txt");
}

// The log-in fields are hidden rather than disabled, and their values are loaded and saved whether
// or not they can be seen.
TEST(MailDialogs, LetterSendShowsItsLoginAndSaysMissingValues)
{
    corvane::plugins::lettersend::LetterSendCommand cmd;
    ScriptedMessageBoxes boxes;
    const QStringList saved = answerSetup(
        cmd, "LetterSend", {"smtp", "", "me@x.org", "", "", "", "", "", "", "", "", "", "", "", "", "0", "u", "pw"},
        "cmdSave",
        [&](QWidget *dlg) {
            EXPECT_FALSE(edit(dlg, "txtUserName")->isVisible());
            EXPECT_FALSE(edit(dlg, "txtPassword")->isVisible());
            // The dialog is fitted to its contents before each measurement, so the two heights
            // differ only by the log-in fields.
            dlg->adjustSize();
            const int closed = dlg->height();
            box(dlg, "ckLogin")->setChecked(true);
            EXPECT_TRUE(edit(dlg, "txtUserName")->isVisible());
            EXPECT_EQ(edit(dlg, "txtPassword")->text(), "pw");
            dlg->adjustSize();
            EXPECT_GT(dlg->height(), closed);
            click(dlg, "cmdSave"); // no recipient
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(dlg->focusWidget(), edit(dlg, "txtRecipientEmail"));
            edit(dlg, "txtRecipientEmail")->setText("you@x.org");
            // Unlike the file name in RemoteFetch, hidden values are not emptied: entry 15 becomes
            // "0" while "u" and "pw" stay behind it.
            box(dlg, "ckLogin")->setChecked(false); // hidden, the log-in is kept
        },
        &boxes);
    ASSERT_EQ(saved.size(), 18);
    EXPECT_EQ(saved.mid(15, 3), (QStringList{"0", "u", "pw"}));
    // Stops the test here if the count is wrong, since the next lines read the first element.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Error");
    EXPECT_EQ(boxes.shown[0].text, "Missing required values!");
    EXPECT_EQ(boxes.shown[0].icon, corvane::BoxIcon::Warning);
}

// The date and time groups are independent: ticking one must enable its own three controls and
// leave the other group disabled.
TEST(ClockDialogs, ClockFetchFramesWaitForTheirBoxes)
{
    corvane::plugins::clockfetch::ClockFetchCommand cmd;
    const QStringList saved =
        answerSetup(cmd, "ClockFetch", {"srv"}, "cmdSave", [&](QWidget *dlg) {
            for (const char *n : {"cmbVarNum", "optDateScope", "cmbFormatDate", "cmbVarNumTime", "optTimeScope",
                                  "cmbFormatTime"})
                EXPECT_FALSE(control(dlg, n)->isEnabled()) << n;
            box(dlg, "chkSaveTime")->setChecked(true);
            for (const char *n : {"cmbVarNumTime", "optTimeScope", "cmbFormatTime"})
                EXPECT_TRUE(control(dlg, n)->isEnabled()) << n;
            EXPECT_FALSE(control(dlg, "cmbVarNum")->isEnabled());
            dlg->findChild<QComboBox *>("cmbVarNumTime")->setCurrentIndex(1);
            // A number has been chosen, so the missing format alone keeps the dialog open.
            click(dlg, "cmdSave"); // no format chosen: only a beep
            EXPECT_TRUE(dlg->isVisible());
            dlg->findChild<QComboBox *>("cmbFormatTime")->setCurrentIndex(3);
        });
    // Entries 5 to 7 are the time tick, its number (index 1 stored as "2") and its scope. The
    // format is stored as its text in the last entry, not as an index.
    EXPECT_EQ(saved, (QStringList{"srv", "0", "0", "", "LOCAL", "1", "2", "LOCAL", "", "hh:mm:ss"}));
    EXPECT_TRUE(answerSetup(cmd, "ClockFetch", {"srv"}, "cmdCancel").isEmpty());
}

} // namespace

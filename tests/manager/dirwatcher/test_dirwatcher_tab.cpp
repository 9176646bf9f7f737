// The Dirwatcher tab: the checks run when a box is left (on the model and
// through the widgets), the enabled states and the write-through of edits.
#include "tests/manager/dirwatcher/TabFixture.h"

using namespace corv;
using corvane::BoxAnswer;

namespace {

// The list model without widgets, holding one Dirwatcher on the file trigger. A setter stands for
// typing and a leave method for the focus moving away; its result tells whether the focus may go
// on or must stay. A leave method may also correct the text, and then the editor and the record
// have to change together.
class EditorLeave : public corvtest::OneDirwatcher {
protected:
    EditorLeave() { list.setTrigger(true); }
};

// Spaces around each entry go, but separators and the case of letters stay: " *.pdf ; *.TIF ;"
// keeps its last semicolon and "a;;b" its empty entry. Ignoring case is left to sameFilter, which
// compares the full text.
TEST(FilterText, NormalisesEntriesAndComparesWithoutCase)
{
    const std::vector<std::pair<QString, QString>> cases{
        {" *.pdf ", "*.pdf"},
        {" *.pdf ; *.TIF ;", "*.pdf;*.TIF;"},
        {"a;;b", "a;;b"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(normalizeFilterText(in), out) << in.toStdString();
    EXPECT_TRUE(sameFilter("*.PDF", "*.pdf"));
    EXPECT_FALSE(sameFilter("*.pdf", "*.pd"));
}

TEST_F(EditorLeave, FilterIsNormalisedAndStored)
{
    list.setFilter(" *.pdf ; *.tif ;");
    EXPECT_EQ(list.leaveFilter(), LeaveResult::MoveOn);
    EXPECT_EQ(list.editor.filter, "*.pdf;*.tif;");
    EXPECT_EQ(rec().InputFilter, "*.pdf;*.tif;");
    EXPECT_TRUE(boxes.shown.empty());
}

// The box being left is the one that gives way: it is emptied and keeps the focus, while the other
// keeps its value. Leaving the filter and leaving the reject box are tried in turn, each with its
// own wording.
TEST_F(EditorLeave, FilterEqualToRejectIsRefusedWithoutRegardToCase)
{
    list.setReject("*.TMP");
    list.setFilter("*.tmp");
    EXPECT_EQ(list.leaveFilter(), LeaveResult::KeepFocus);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_EQ(boxes.shown[0].text, "<Filter> and <Reject> cannot have the same value!");
    EXPECT_EQ(rec().InputFilter, "");

    list.setFilter("*");
    list.setReject("*");
    EXPECT_EQ(list.leaveReject(), LeaveResult::KeepFocus);
    EXPECT_EQ(boxes.shown.back().text, "<Reject> and <Filter> cannot have the same value!");
    EXPECT_EQ(rec().RejectFilter, "");
}

TEST_F(EditorLeave, BothStarsNeverSurviveTheChecks)
{
    list.setReject("*");
    list.setFilter("*");
    EXPECT_EQ(list.leaveFilter(), LeaveResult::KeepFocus); // same value: filter emptied
    // The filter is now empty, which stands for "*", and that would equal the reject filter again.
    // Here the reject filter is emptied instead, so the second attempt can leave the box, and the
    // reject options are disabled with it.
    EXPECT_EQ(list.leaveFilter(), LeaveResult::MoveOn);    // empty: "*" and the reject gives way
    EXPECT_EQ(boxes.shown.back().title, "Empty Filter");
    EXPECT_EQ(rec().InputFilter, "*");
    EXPECT_EQ(rec().RejectFilter, "");
    EXPECT_FALSE(list.editor.fraRejectEnabled);
}

// An emptied interval is replaced by "20", not by the "30" of a new Dirwatcher, and the focus may
// move on after the notice.
TEST_F(EditorLeave, EmptyIntervalBecomesTwentyAndTheUnitFollowsTheText)
{
    list.setInterval("");
    EXPECT_EQ(list.leaveInterval(), LeaveResult::MoveOn);
    EXPECT_EQ(boxes.shown.at(0).title, "Empty Interval");
    EXPECT_EQ(rec().Interval, "20");
    // Only a plain number counts as seconds. A time of day, a date or a startup word is shown
    // without a unit.
    const std::vector<std::pair<QString, QString>> units{
        {"20", "sec."}, {"08:30", ""}, {"24-12-2026", ""}, {"*ON-STARTUP*", ""}};
    for (const auto &[text, unit] : units) {
        list.setInterval(text);
        EXPECT_EQ(list.intervalUnit(), unit) << text.toStdString();
    }
}

TEST_F(EditorLeave, StableTimerStoresOnlyPositiveNumbers)
{
    list.setStableTimer("2.5");
    EXPECT_DOUBLE_EQ(rec().StableTimer, 2.5);
    // Each of these texts is tried on top of a stored 2.5, and the record keeps that value: zero
    // and negatives are not positive, "2x" and the empty text are not numbers.
    for (const char *t : {"0", "-3", "2x", ""}) {
        list.setStableTimer(t);
        EXPECT_DOUBLE_EQ(rec().StableTimer, 2.5) << t;
    }
    // The check on leaving asks only for a numeric text, so "0" passes although the setter did not
    // store it. The empty text fails, and both editor and record go back to 20.
    list.setStableTimer("0");
    EXPECT_EQ(list.leaveStableTimer(), LeaveResult::MoveOn);
    list.setStableTimer("");
    EXPECT_EQ(list.leaveStableTimer(), LeaveResult::KeepFocus);
    EXPECT_EQ(boxes.shown.back().text, "Illegal <StableTimer> value, must be a numeric value!");
    EXPECT_EQ(list.editor.stableTimer, "20");
    EXPECT_DOUBLE_EQ(rec().StableTimer, 20);
}

TEST_F(EditorLeave, LoadedFiltersAreNormalisedLikeTypedOnes)
{
    // The values are written straight into the record, past the setters, as loading does.
    // reloadFromState then has to tidy the record as well as the editor.
    st.dirwatchers[0].InputFilter = " *.a ; *.b ";
    st.dirwatchers[0].RejectFilter = " x ";
    list.reloadFromState();
    EXPECT_EQ(list.editor.filter, "*.a;*.b");
    EXPECT_EQ(rec().RejectFilter, "x");
}

// --- the widgets

class Tab : public corvtest::TabFixture {
protected:
    // Keyboard focus needs an active window; without the wait, the hasFocus checks could fail
    // before the window is ready.
    Tab() { EXPECT_TRUE(QTest::qWaitForWindowActive(window.get())); }
    // Types `text` into `box` and leaves it with Tab.
    void typeAndLeave(QLineEdit *box, const QString &text)
    {
        retype(box, text);
        // The Tab key moves the focus as a user would, so the check runs through the widget's own
        // focus handling and not by a direct call.
        QTest::keyClick(box, Qt::Key_Tab);
    }
};

// Two conditions are kept apart: the state decides whether the options frame is enabled, and the
// trigger decides it for the scan folder and stable timer inside that frame.
TEST_F(Tab, EnabledStatesFollowStateAndTrigger)
{
    struct Case {
        int state;
        bool hot;
        QString caption;
        bool frame, scanDir;
    };
    // State 0 with the file trigger is the telling case: the frame is disabled while the scan
    // folder is still marked enabled within it.
    const Case cases[] = {
        {0, true, "Disabled", false, true},
        {1, false, "Enabled", true, false},
        {1, true, "Enabled", true, true},
        {2, true, "Standby", true, true},
    };
    for (const Case &c : cases) {
        app->list.setTrigger(c.hot);
        app->list.setEnabled(c.state);
        EXPECT_EQ(tab->chkEnabled->text(), c.caption);
        EXPECT_EQ(tab->fraDirwatcherOptions->isEnabled(), c.frame) << c.state;
        // isEnabledTo looks at the widget and its parents below the frame, leaving out the frame
        // itself. isEnabled would be false in state 0 whatever the trigger.
        EXPECT_EQ(tab->txtScanDirectory->isEnabledTo(tab->fraDirwatcherOptions), c.scanDir) << c.state;
        EXPECT_EQ(tab->txtStabletimer->isEnabledTo(tab->fraDirwatcherOptions), c.scanDir) << c.state;
    }
    // reject options: only with a reject filter; move box only with Move
    app->list.setReject("");
    EXPECT_FALSE(tab->fraReject->isEnabled());
    app->list.setReject("*.tmp");
    EXPECT_TRUE(tab->fraReject->isEnabled());
    // A click on a disabled button does nothing, so this relies on the last case having left the
    // frame enabled and on the reject filter just set.
    tab->optRejectMove->click();
    EXPECT_TRUE(tab->txtRejectMove->isEnabled());
    tab->optRejectRemove->click();
    EXPECT_FALSE(tab->txtRejectMove->isEnabled());
    EXPECT_TRUE(app->st.dirwatchers[0].RemoveRejected);
}

TEST_F(Tab, TypingWritesThroughAndSwitchingShowsEachRecord)
{
    app->list.setTrigger(true);
    typeAndLeave(tab->txtDescription, "Invoices");
    EXPECT_EQ(app->st.dirwatchers[0].Description, "Invoices");
    tab->cmbDirwatcherList->setCurrentIndex(1);
    // Setting the index in code does not emit activated, which Qt keeps for a choice by the user,
    // so the test emits it by hand.
    emit tab->cmbDirwatcherList->activated(1);
    EXPECT_EQ(tab->txtDescription->text(), "Beta");
    emit tab->cmbDirwatcherList->activated(0);
    EXPECT_EQ(tab->txtDescription->text(), "Invoices");
    // Beta is still on its default TIME trigger, so this shows that coming back to Alpha restores
    // the buttons as well as the text.
    EXPECT_TRUE(tab->optFileTrigger->isChecked());
}

TEST_F(Tab, LeavingABoxRunsItsCheckAndKeepsTheFocusOnARefusal)
{
    app->list.setTrigger(true);
    typeAndLeave(tab->txtFilter, " *.pdf ; *.tif ");
    EXPECT_EQ(tab->txtFilter->text(), "*.pdf;*.tif");
    EXPECT_EQ(app->st.dirwatchers[0].InputFilter, "*.pdf;*.tif");
    // An accepted filter lets the focus go on to the next box in tab order.
    EXPECT_TRUE(tab->txtReject->hasFocus());

    typeAndLeave(tab->txtStabletimer, "abc");
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().title, "Illegal Value");
    EXPECT_EQ(tab->txtStabletimer->text(), "20");
    // After the refusal the box holds the replacement "20" and the focus has not moved on, unlike
    // the empty interval below, which is filled in and left.
    EXPECT_TRUE(tab->txtStabletimer->hasFocus());

    typeAndLeave(tab->txtInterval, "");
    EXPECT_EQ(tab->txtInterval->text(), "20");
    EXPECT_EQ(tab->lblIntervalType->text(), "sec.");
}

TEST_F(Tab, KeysTypedRightAfterATabAreKept)
{
    // The keys wait in the queue behind the Tab, as on a busy machine: the
    // box is entered with its text selected, and no later selection may
    // swallow what was typed.
    app->list.setTrigger(true);
    // Entering by Tab makes a line edit select its whole text, so the reason passed here matters:
    // a plain setFocus would not bring about that selection.
    tab->txtScanDirectory->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(tab->txtScanDirectory, "/data/");
    // Any selection put off until the event loop runs would happen here. It would cover "/data/",
    // and the next keys would replace it, leaving "in" instead of "/data/in".
    QCoreApplication::processEvents();
    QTest::keyClicks(tab->txtScanDirectory, "in");
    EXPECT_EQ(app->st.dirwatchers[0].ScanDirectory, "/data/in");
}

TEST_F(Tab, WithNothingSelectedEditsChangeNoRecord)
{
    app->list.select(-1);
    // A copy of the records, taken before the edits, to compare with afterwards. Record 0 was the
    // selected one until now, so it is where a stray write through an old index would land.
    const auto before = app->st.dirwatchers;
    EXPECT_FALSE(tab->chkEnabled->isEnabled());
    app->list.setDescription("x");
    app->list.setTrigger(true);
    EXPECT_EQ(app->st.dirwatchers[0].Description, before[0].Description);
    EXPECT_EQ(app->st.dirwatchers[0].Trigger, before[0].Trigger);
}

} // namespace

// The Dirwatcher tab's buttons, pictures and pop-up menus with the dialog
// windows they open, driven through key presses and clicks on the
// offscreen platform: each main path from the tab to what lands in the
// Dirwatcher records.
#include "tests/manager/dirwatcher/TabFixture.h"

#include "manager/dirwatcher/AddDirwatcherWindow.h"
#include "manager/dirwatcher/CalendarWindow.h"
#include "manager/dirwatcher/ConstantsWindow.h"
#include "manager/dirwatcher/IntervalWindow.h"
#include "manager/dirwatcher/OrganizeWindow.h"
#include "manager/dirwatcher/RenameDirwatcherWindow.h"
#include "manager/dirwatcher/RunDaysWindow.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>

using namespace corv;

namespace {

// Runs a script on the next modal dialog as soon as it is shown, inside
// its own event loop.
class NextDialog : public QObject {
public:
    explicit NextDialog(std::function<void(QDialog *)> script) : script_(std::move(script))
    {
        // Filtering on the application object shows this class events bound for widgets that do
        // not exist yet. It can therefore be set up before the click that creates the dialog.
        qApp->installEventFilter(this);
    }
    bool ran = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *d = qobject_cast<QDialog *>(watched);
        // A Show event also arrives for menus, labels and plain windows, so the cast and the modal
        // test pick out the dialog. The flag keeps a second dialog from running the script again.
        if (event->type() == QEvent::Show && d && d->isModal() && !ran) {
            ran = true;
            // Several of these objects can live in one test body. Letting go here leaves the next
            // dialog to the object made after this one.
            qApp->removeEventFilter(this);
            // Show arrives while the dialog is still on its way into its event loop. The zero
            // timer puts the script off until that loop turns, and having d as context drops the
            // call if the dialog dies first.
            QTimer::singleShot(0, d, [this, d] {
                // Keyboard focus belongs to the active window, so the scripts' focus checks and
                // Tab keys depend on this.
                QApplication::setActiveWindow(d);
                script_(d);
            });
        }
        // False lets the event travel on, so the dialog is shown as usual.
        return false;
    }

private:
    std::function<void(QDialog *)> script_;
};

// Gives a script the concrete window behind the dialog and records a failure if another one
// opened. It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
template <class W>
W *as(QDialog *d)
{
    auto *w = dynamic_cast<W *>(d);
    EXPECT_NE(w, nullptr);
    return w;
}

// A mouse button going down (or up) on a widget, as the window system
// delivers it.
void mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    const QPointF at = QRectF(w->rect()).center();
    // Qt wants both the button that changed and the buttons held after the change. A left press
    // therefore passes left twice, while a release passes left and then none.
    QMouseEvent e(type, at, w->mapToGlobal(at), button,
                  type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, modifiers);
    // sendEvent delivers at once, so a test can check the result on its next line.
    QCoreApplication::sendEvent(w, &e);
}

// Adds to the tab fixture a record of opened addresses and a way to fire entries of the trigger
// menu.
class TabWindows : public corvtest::TabFixture {
protected:
    TabWindows()
    {
        // Takes the place of the desktop's opener, so nothing starts outside the test. The address
        // is kept in opened, and true reports success to the caller.
        tab->actions().openUrl = [this](const QUrl &u) {
            opened << u;
            return true;
        };
    }
    QStringList names() const { return app->list.names; }
    // Fires a menu entry by its object name without popping the menu up. If the entry opens a
    // modal dialog, this returns only after the dialog closes, so the NextDialog must be in place
    // first. The ASSERT leaves this helper only, not the calling test.
    void triggerEntry(const char *name)
    {
        QAction *a = tab->mnuTrigger->findChild<QAction *>(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }

    // Addresses in the order they were opened.
    QList<QUrl> opened;
};

// The script runs inside the click further down, which does not return until the dialog closes.
// The expectations after the click therefore see the finished result.
TEST_F(TabWindows, AddRefusesATakenNameInTheOpenDialogThenAdds)
{
    NextDialog next([this](QDialog *d) {
        auto *w = as<AddDirwatcherWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Add Dirwatcher");
        // The proposed number is the count plus one: Alpha and Beta exist, so 2 + 1 gives 3.
        EXPECT_EQ(w->txtAddDirwatch->text(), "Dirwatcher3");
        // Differs from Alpha only in case, which is enough to be taken.
        retype(w->txtAddDirwatch, "alpha");
        QTest::keyClick(w->txtAddDirwatch, Qt::Key_Return);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->txtAddDirwatch->text(), "");
        EXPECT_EQ(boxes.shown.back().text, "Dirwatcher <alpha> already exists!");
        // The refusal has emptied the box, so plain typing is enough and nothing old has to be
        // selected first.
        QTest::keyClicks(w->txtAddDirwatch, "Gamma");
        QTest::mouseClick(w->buttons.ok, Qt::LeftButton);
    });
    QTest::mouseClick(tab->cmdAddDirwatcher, Qt::LeftButton);
    // Without this check a dialog that never opened would pass unnoticed, because the script's
    // expectations would not run at all.
    EXPECT_TRUE(next.ran);
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta", "Gamma"}));
    // The added Dirwatcher becomes the current one, and its description starts as its name.
    EXPECT_EQ(tab->cmbDirwatcherList->currentText(), "Gamma");
    EXPECT_EQ(tab->txtDescription->text(), "Gamma");
}

// The steps build on each other. The copy becomes current, so rename works on it, and remove then
// takes the renamed one. Changing their order changes which record each button acts on.
TEST_F(TabWindows, CopyRenameAndRemoveFromTheButtons)
{
    NextDialog copy([](QDialog *d) {
        auto *w = as<AddDirwatcherWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Copy Dirwatcher");
        EXPECT_EQ(w->txtAddDirwatch->text(), "Copy of Alpha");
        QTest::keyClick(w->txtAddDirwatch, Qt::Key_Return);
    });
    QTest::mouseClick(tab->cmdCopy, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta", "Copy of Alpha"}));

    NextDialog rename([](QDialog *d) {
        auto *w = as<RenameDirwatcherWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Rename Dirwatcher");
        EXPECT_EQ(w->txtRenameDirwatch->text(), "Copy of Alpha");
        retype(w->txtRenameDirwatch, "Second");
        QTest::keyClick(w->txtRenameDirwatch, Qt::Key_Return);
    });
    QTest::mouseClick(tab->cmdRenameDirwatcher, Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta", "Second"}));

    // Escape must drop the typed name, so the list is expected to be the same as after the first
    // rename.
    NextDialog cancelled([](QDialog *d) {
        auto *w = as<RenameDirwatcherWindow>(d);
        retype(w->txtRenameDirwatch, "Never");
        QTest::keyClick(w->txtRenameDirwatch, Qt::Key_Escape);
    });
    QTest::mouseClick(tab->cmdRenameDirwatcher, Qt::LeftButton);
    EXPECT_TRUE(cancelled.ran);
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta", "Second"}));

    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    boxes.answers = {corvane::BoxAnswer::Yes};
    QTest::mouseClick(tab->cmdRemoveDirwatcher, Qt::LeftButton);
    EXPECT_EQ(boxes.shown.back().text, "Are you sure you want to remove [Second]");
    EXPECT_EQ(names(), (QStringList{"Alpha", "Beta"}));
}

TEST_F(TabWindows, OrganizeMovesWithTheToolbarAndOkReorders)
{
    // Beta is selected beforehand and is also the line moved to the top, so it ends as entry 0 of
    // the reordered list.
    app->list.select(1);
    NextDialog next([](QDialog *d) {
        auto *w = as<OrganizeWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Organize Dirwatchers");
        // each button shows a picture, the sort button one of its own, not
        // the list-view picture of the script editor's "Small Icons"
        std::vector<QImage> pictures{w->style()->standardIcon(QStyle::SP_FileDialogListView).pixmap(16).toImage()};
        // Sort comes last on purpose: after the loop pictures.back() is its picture, with the
        // style's own icon in slot 0.
        for (const char *key : {"up", "down", "top", "bottom", "sort"}) {
            pictures.push_back(w->tbToolbar->findChild<QAction *>(key)->icon().pixmap(16).toImage());
            EXPECT_FALSE(pictures.back().isNull()) << key;
        }
        // Compares the sort picture with the five before it, i from 0 to 4. Stopping one short
        // keeps it from being compared with itself.
        for (size_t i = 0; i + 1 < pictures.size(); ++i)
            EXPECT_NE(pictures[i], pictures.back()) << i;
        // A null style picture would differ from the sort picture without proving anything, so it
        // is ruled out here.
        EXPECT_FALSE(pictures[0].isNull());
        QListWidgetItem *beta = w->lbList->item(1);
        // A list widget takes its clicks on the viewport, and visualItemRect is given in viewport
        // coordinates. A click sent to the list itself would not reach the line.
        QTest::mouseClick(w->lbList->viewport(), Qt::LeftButton, {}, w->lbList->visualItemRect(beta).center());
        w->tbToolbar->findChild<QAction *>("top")->trigger();
        EXPECT_EQ(w->lbList->item(0)->text(), "Beta");
        // The selection travels with the moved line, so pressing the button again would act on
        // Beta once more.
        EXPECT_EQ(w->lbList->currentRow(), 0);
        QTest::mouseClick(w->buttons.ok, Qt::LeftButton);
    });
    tab->organizeDirwatchers();
    EXPECT_EQ(names(), (QStringList{"Beta", "Alpha"}));
    EXPECT_EQ(tab->cmbDirwatcherList->currentIndex(), 0);
    EXPECT_EQ(tab->txtDescription->text(), "Beta");
}

// Follows one value through the dialog's check, the tab's box and the record, then replaces it
// with an entry that needs no dialog.
TEST_F(TabWindows, IntervalDialogChecksOnLeavingAndWritesTheIntervalBox)
{
    NextDialog next([this](QDialog *d) {
        auto *w = as<IntervalWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Setup Trigger Interval");
        // The current interval is a time of day, 08:30, and the box opens empty for it.
        EXPECT_EQ(w->txtInterval->text(), "");
        retype(w->txtInterval, "abc");
        // Tab leaves the box, and leaving is what sets off the check. The refused text is replaced
        // by 20 and the focus stays for another try.
        QTest::keyClick(w->txtInterval, Qt::Key_Tab);
        EXPECT_EQ(boxes.shown.back().text, "Illegal <Interval> value, must be a numeric value!");
        EXPECT_EQ(w->txtInterval->text(), "20");
        EXPECT_TRUE(w->txtInterval->hasFocus());
        retype(w->txtInterval, "2.9");
        QTest::keyClick(w->txtInterval, Qt::Key_Tab);
        // The fraction is cut, not rounded: 2.9 becomes 2.
        EXPECT_EQ(w->txtInterval->text(), "2");
        QTest::mouseClick(w->buttons.ok, Qt::LeftButton);
    });
    // This runs before the script above, which waits for the dialog that the next line opens.
    app->list.setInterval("08:30");
    triggerEntry("mnuScheduledInterval");
    EXPECT_TRUE(next.ran);
    EXPECT_EQ(tab->txtInterval->text(), "2");
    EXPECT_EQ(tab->lblIntervalType->text(), "sec.");
    EXPECT_EQ(rec().Interval, "2");

    // This entry opens no dialog and writes its marker at once. The marker is not a number of
    // seconds, so the unit label goes empty.
    triggerEntry("mnuTriggerStartup");
    EXPECT_EQ(tab->txtInterval->text(), "*ON-STARTUP*");
    EXPECT_EQ(tab->lblIntervalType->text(), "");
}

// Opens the calendar twice, first for date and time with OK and then for the date alone with
// Cancel.
TEST_F(TabWindows, CalendarBeepsWithoutAMinuteAndWritesDateAndTime)
{
    NextDialog next([](QDialog *d) {
        auto *w = as<CalendarWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Scheduler");
        EXPECT_TRUE(w->calendar->isEnabled());
        // Index -1 means no hour is chosen yet, so the user has to pick both hour and minute.
        EXPECT_EQ(w->cmbHour->currentIndex(), -1);
        w->calendar->setSelectedDate(QDate(2024, 12, 31));
        w->cmbHour->setFocus();
        // End jumps to the last entry, which is 23 for the hours and 55 for the minutes, as those
        // go in steps of five.
        QTest::keyClick(w->cmbHour, Qt::Key_End);
        EXPECT_EQ(w->cmbHour->currentText(), "23");
        QTest::mouseClick(w->buttons.ok, Qt::LeftButton);
        EXPECT_TRUE(w->isVisible()); // no minute chosen
        w->cmbMinutes->setFocus();
        QTest::keyClick(w->cmbMinutes, Qt::Key_End);
        QTest::mouseClick(w->buttons.ok, Qt::LeftButton);
    });
    triggerEntry("mnuScheduledDateTime");
    EXPECT_TRUE(next.ran);
    EXPECT_EQ(rec().Interval, "31-12-2024 23:55");
    EXPECT_EQ(tab->txtInterval->text(), "31-12-2024 23:55");

    NextDialog cancelled([](QDialog *d) {
        auto *w = as<CalendarWindow>(d);
        // With only a date wanted, the hour list is switched off.
        EXPECT_FALSE(w->cmbHour->isEnabled());
        QTest::keyClick(w, Qt::Key_Escape);
    });
    triggerEntry("mnuScheduledDate");
    EXPECT_TRUE(cancelled.ran);
    EXPECT_EQ(rec().Interval, "31-12-2024 23:55");
    // The mode is set when the calendar opens, so it stays at DateOnly even though the dialog was
    // cancelled.
    EXPECT_EQ(tab->actions().calendarMode, CalendarMode::DateOnly);
}

TEST_F(TabWindows, RunDaysAndLocalConstantsWriteTheCurrentRecord)
{
    // The stored days are put straight into the record, and the check boxes must open from them.
    app->st.dirwatchers[0].RunDays = "1010101";
    NextDialog days([](QDialog *d) {
        auto *w = as<RunDaysWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Valid RunDays");
        EXPECT_TRUE(w->days[0]->isChecked());
        EXPECT_FALSE(w->days[1]->isChecked());
        EXPECT_EQ(w->days[6]->objectName(), "chkSunday");
        // Space flips a check box. Flipping positions 1 and 6 turns 1010101 into 1110100.
        QTest::keyClick(w->days[1], Qt::Key_Space);
        QTest::keyClick(w->days[6], Qt::Key_Space);
        QTest::mouseClick(w->buttons.ok, Qt::LeftButton);
    });
    triggerEntry("mnuScheduledRundays");
    EXPECT_EQ(rec().RunDays, "1110100");

    NextDialog constants([](QDialog *d) {
        auto *w = as<ConstantsWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Dirwatcher \u00b7 Local Constants");
        EXPECT_EQ(w->txtPreset->objectName(), "txtInitialLocals");
        // The boxes count from 0 but the record's constants count from 1, so box 11 fills
        // Constants[12], shown as LC12.
        retype(w->txtConstant[11], "/data/in");
        retype(w->txtPreset, "5");
        QTest::mouseClick(w->buttons.ok, Qt::LeftButton);
    });
    QTest::mouseClick(tab->cmdParameters, Qt::LeftButton);
    EXPECT_TRUE(constants.ran);
    EXPECT_EQ(rec().Constants[12], "/data/in");
    EXPECT_EQ(rec().InitialLocalsValue, "5");
    // The captions are refreshed by OK too. They count from 0 like the boxes, while the text
    // inside counts from 1.
    EXPECT_EQ(app->list.localCaptions[11], "<LC12> /data/in");
}

// The constants and the preset follow different rules: constants wait for OK, but the preset
// reaches the settings even when the dialog is left with Escape.
TEST_F(TabWindows, GlobalConstantsClearAllThenCancelKeepsThemButNotThePreset)
{
    app->st.globalConstants[1] = "g1";
    NextDialog next([](QDialog *d) {
        auto *w = as<ConstantsWindow>(d);
        EXPECT_EQ(w->windowTitle(), "Global Constants");
        EXPECT_EQ(w->txtConstant[0]->text(), "g1");
        EXPECT_EQ(w->txtPreset->text(), "0");
        // Clear All empties the boxes only. The stored value g1 is untouched until OK, which this
        // script never presses.
        QTest::mouseClick(w->cmdClearAll, Qt::LeftButton);
        EXPECT_EQ(w->txtConstant[0]->text(), "");
        retype(w->txtPreset, "7");
        QTest::keyClick(w->txtPreset, Qt::Key_Escape);
    });
    tab->editGlobalConstants();
    EXPECT_TRUE(next.ran);
    EXPECT_EQ(app->st.globalConstants[1], "g1");
    EXPECT_EQ(app->settings.initialGlobalValue, "7");
}

// One button does three things by modifier and mouse button: a plain left press browses, a left
// press with Shift or Ctrl opens the folder, and a right press does nothing. Counting both lists
// shows which path was taken.
TEST_F(TabWindows, ScanFolderButtonBrowsesOrOpensTheFolder)
{
    app->list.setTrigger(true);
    app->list.setScanDirectory("");
    tab->refresh();
    mouse(tab->cmdBrowseScanDirectory, QEvent::MouseButtonPress, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(opened.size(), 1);
    // With no scan folder set, the home folder is opened instead.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QDir::homePath()));
    EXPECT_TRUE(dialogs.folderRequests.empty());

    mouse(tab->cmdBrowseScanDirectory, QEvent::MouseButtonPress, Qt::LeftButton); // browser cancelled
    // No answer was queued, so the browser comes back empty-handed. The request is still counted
    // and the box stays empty.
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].title, "Select Input Directory:");
    EXPECT_EQ(tab->txtScanDirectory->text(), "");

    // The next request takes this answer, so it has to be queued before the press.
    dialogs.folderAnswers << path("system");
    mouse(tab->cmdBrowseScanDirectory, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(tab->txtScanDirectory->text(), path("system"));
    EXPECT_EQ(rec().ScanDirectory, path("system"));
    mouse(tab->cmdBrowseScanDirectory, QEvent::MouseButtonPress, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(path("system")));
    mouse(tab->cmdBrowseScanDirectory, QEvent::MouseButtonPress, Qt::RightButton, Qt::ShiftModifier);
    // Still two of each: home and system were opened, and one browse was cancelled and one
    // answered. The right button added nothing.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(dialogs.folderRequests.size(), 2u);
}

// The menu opens on the release, so no press is sent. It does not block, which lets the test look
// at it and fire an entry while it is up.
TEST_F(TabWindows, StateMenuOnTheRightButtonSetsStandby)
{
    app->list.setEnabled(0);
    mouse(tab->chkEnabled, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_TRUE(tab->mnuDirwatchStatus->isVisible());
    tab->mnuDirwatchStatus->findChild<QAction *>("mnuDirwatchStandby")->trigger();
    tab->mnuDirwatchStatus->hide();
    // Standby is stored as 2 and shown as a half tick. The options stay usable in that state.
    EXPECT_EQ(rec().Enabled, 2);
    EXPECT_EQ(tab->chkEnabled->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(tab->chkEnabled->text(), "Standby");
    EXPECT_TRUE(tab->fraDirwatcherOptions->isEnabled());
}

TEST_F(TabWindows, PickerTypesIntoTheMoveFolderWithCurrentConstantCaptions)
{
    app->list.setTrigger(true);
    app->list.setReject("*.tmp");
    app->list.setRejectOption(RejectOption::Move);
    // Written straight into the record, so the menu must show the value the record holds when it
    // opens.
    app->st.dirwatchers[0].Constants[1] = "/srv/out";
    retype(tab->txtRejectMove, "x/");
    mouse(tab->txtRejectMove, QEvent::MouseButtonPress, Qt::LeftButton, Qt::ShiftModifier);
    QMenu *menu = tab->picker().menu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(tab->txtRejectMove->hasFocus());
    // The action's index counts from 0 while constants count from 1: LC(0) stands for Constants[1]
    // and inserts <LC1>.
    QAction *lc1 = tab->picker().action("mnuLocalsConstantsLC(0)");
    EXPECT_EQ(lc1->text(), "<LC1> /srv/out");
    menu->hide();
    lc1->trigger();
    // The placeholder goes in after the typed text, not the folder it stands for, and the record
    // follows the box.
    EXPECT_EQ(tab->txtRejectMove->text(), "x/<LC1>");
    EXPECT_EQ(rec().MoveRejectedDirectory, "x/<LC1>");

    // the small picture next to the box opens the same menu
    mouse(tab->picRejectVariables, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // a plain click in the box is an ordinary click
    mouse(tab->txtRejectMove, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(TabWindows, TabWalksTheEditorInOrder)
{
    // Without an active window there is no focus widget to send keys to, so the test stops here if
    // activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Tab skips disabled widgets. These settings bring the scan and move fields into the walk.
    app->list.setTrigger(true);
    app->list.setReject("*.tmp");
    app->list.setRejectOption(RejectOption::Move);
    // Radio buttons take the focus as the platform's style has them; the
    // order of everything else is fixed.
    const std::vector<QWidget *> order{tab->txtDescription, tab->picTrigger, tab->txtInterval,
                                       tab->txtStabletimer, tab->txtScanDirectory, tab->cmdBrowseScanDirectory,
                                       tab->chkIncludeSubdir, tab->chkSingleFiles, tab->txtFilter, tab->txtReject,
                                       tab->txtRejectMove, tab->picRejectVariables,
                                       tab->cmdBrowseRejectMove, tab->cmdCommands, tab->cmdParameters};
    tab->txtDescription->setFocus();
    std::vector<QWidget *> walked{tab->txtDescription};
    // Radio buttons are stepped over without being counted, so the loop ends once 15 other widgets
    // have been visited, whatever radio buttons lie between.
    while (walked.size() < order.size()) {
        // The key goes to whichever widget holds the focus now, so each step starts where the last
        // one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        if (!qobject_cast<QRadioButton *>(w))
            walked.push_back(w);
    }
    EXPECT_EQ(walked, order);
}

} // namespace

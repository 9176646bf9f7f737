// The trigger dialogs as models: the interval's check and what OK writes,
// the calendar's texts in each mode, the run days; and that what they write
// reaches the daemon with the same meaning through the configuration file.
#include "tests/manager/dirwatcher/TabFixture.h"

#include "daemon/Scheduler.h"
#include "manager/dirwatcher/TriggerDialogs.h"

#include <QLocale>

using namespace corv;

namespace {

using Triggers = corvtest::OneDirwatcher;

// Leaving the box is checked on its own here: a number is tidied in place, anything else brings a
// warning and 20.
TEST_F(Triggers, IntervalBoxTakesWholeSecondsOfAtLeastOne)
{
    // The fraction is cut first and the result is then raised to at least 1: 2.9 gives 2, while
    // 0.5 and -3 both give 1. Blanks around a number are ignored.
    const std::vector<std::pair<QString, QString>> taken{
        {"45", "45"}, {"2.9", "2"}, {"0.5", "1"}, {"-3", "1"}, {" 7 ", "7"}, {"86400", "86400"}};
    for (const auto &[typed, shown] : taken) {
        IntervalDialog d(list, boxes);
        d.text = typed;
        EXPECT_EQ(d.leave(), LeaveResult::MoveOn) << typed.toStdString();
        EXPECT_EQ(d.text, shown) << typed.toStdString();
    }
    EXPECT_TRUE(boxes.shown.empty());
    // The whole text must be a finite number with a point as decimal sign, so a number with
    // letters after it, a comma or inf is refused.
    for (const QString typed : {"abc", "", "12abc", "1,5", "inf"}) {
        IntervalDialog d(list, boxes);
        d.text = typed;
        EXPECT_EQ(d.leave(), LeaveResult::KeepFocus) << typed.toStdString();
        EXPECT_EQ(d.text, "20");
        // Stops here if no box was shown, because back() on an empty list is undefined.
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, "Illegal <Interval> value, must be a numeric value!");
        EXPECT_EQ(boxes.shown.back().title, "Illegal Value");
        EXPECT_EQ(boxes.shown.back().icon, corvane::BoxIcon::Warning);
    }
    EXPECT_EQ(rec().Interval, "30"); // leaving the box writes nothing
}

TEST_F(Triggers, IntervalOkWritesTheIntervalBoxAndCancelNothing)
{
    // A time of day as starting value makes a later write of seconds easy to tell apart.
    list.setInterval("08:30");
    IntervalDialog empty(list, boxes);
    // An empty box is refused with a beep and the dialog stays open.
    EXPECT_FALSE(empty.ok());
    EXPECT_EQ(empty.beeps, 1);
    EXPECT_FALSE(empty.closed);

    IntervalDialog cancelled(list, boxes);
    cancelled.text = "99";
    cancelled.cancel();
    EXPECT_EQ(rec().Interval, "08:30");

    // Enter in the box: OK checks what the box holds
    IntervalDialog typed(list, boxes);
    typed.text = "2.9";
    // OK applies the same check as leaving the box, so 2.9 is written as 2 without a separate
    // leave.
    EXPECT_TRUE(typed.ok());
    EXPECT_TRUE(typed.closed);
    EXPECT_EQ(list.editor.interval, "2");
    EXPECT_EQ(rec().Interval, "2");
    EXPECT_EQ(list.intervalUnit(), "sec.");

    IntervalDialog refused(list, boxes);
    refused.text = "soon";
    EXPECT_FALSE(refused.ok());
    // The box now offers 20, but that is not written: the record keeps 2 until OK is given again.
    EXPECT_EQ(refused.text, "20");
    EXPECT_EQ(rec().Interval, "2");
}

TEST_F(Triggers, CalendarWritesItsModeTextWhateverTheLocale)
{
    // The default locale holds for the whole process, so it is put back after the loop for the
    // sake of later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // month first
    // One opening of the calendar with its choices. An empty text means that OK must refuse.
    struct Case {
        CalendarMode mode;
        QDate date;
        QString hour, minute;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {CalendarMode::DateOnly, {2024, 3, 5}, "", "", "05-03-2024"},
        {CalendarMode::DateTime, {2024, 12, 31}, "23", "55", "31-12-2024 23:55"},
        {CalendarMode::DateTime, {2024, 12, 31}, "23", "", std::nullopt},
        {CalendarMode::TimeOnly, {2024, 1, 1}, "07", "05", "07:05"},
        {CalendarMode::TimeOnly, {2024, 1, 1}, "07", "", std::nullopt},
        {CalendarMode::TimeOnly, {2024, 1, 1}, "", "05", std::nullopt},
        {CalendarMode::TimeOnly, {2024, 1, 1}, "07", "07", std::nullopt}, // only five-minute steps
    };
    for (const Case &c : cases) {
        // Puts the interval back before each case, so a refused OK is seen as an unchanged 30 with
        // its seconds unit.
        list.setInterval("30");
        CalendarDialog d(list, c.mode, c.date);
        d.hour = c.hour;
        d.minute = c.minute;
        EXPECT_EQ(d.ok(), c.text.has_value());
        EXPECT_EQ(d.closed, c.text.has_value());
        // A refusal beeps exactly once, a success not at all.
        EXPECT_EQ(d.beeps, c.text ? 0 : 1);
        EXPECT_EQ(rec().Interval, c.text.value_or("30"));
        EXPECT_EQ(list.intervalUnit(), c.text ? "" : "sec.");
    }
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(CalendarDialog::hours().size(), 24);
    EXPECT_EQ(CalendarDialog::hours().last(), "23");
    EXPECT_EQ(CalendarDialog::minutes(), (QStringList{"00", "05", "10", "15", "20", "25", "30", "35", "40", "45",
                                                       "50", "55"}));
    CalendarDialog cancelled(list, CalendarMode::DateOnly, {2030, 1, 2});
    cancelled.cancel();
    EXPECT_EQ(rec().Interval, "30");
    // The date may be left null here, because a time of day makes no use of it and the calendar is
    // switched off.
    CalendarDialog time(list, CalendarMode::TimeOnly, {});
    EXPECT_FALSE(time.calendarEnabled());
    EXPECT_TRUE(time.timeEnabled());
}

// Goes from the stored text to the seven ticks and back. Character n of the text belongs to
// days[n].
TEST_F(Triggers, RunDaysOpenFromTheRecordAndOkWritesSevenCharacters)
{
    struct Case {
        QString stored;
        std::array<bool, 7> shown;
    };
    const Case cases[] = {
        {"1010101", {true, false, true, false, true, false, true}},
        {"111110", {}},                                             // wrong length: all clear
        {"2111111", {false, true, true, true, true, true, true}}, // ticked only where the daemon runs
    };
    for (const Case &c : cases) {
        st.dirwatchers[0].RunDays = c.stored;
        auto d = RunDaysDialog::open(list);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->days, c.shown) << c.stored.toStdString();
        // Ticks are changed before Cancel, so that a dialog writing too early would show up in the
        // record.
        d->days = {true, true, true, true, true, false, false};
        d->cancel();
        EXPECT_EQ(rec().RunDays, c.stored);
    }
    auto d = RunDaysDialog::open(list);
    d->days = {true, true, true, true, true, false, false};
    d->ok();
    EXPECT_EQ(rec().RunDays, "1111100");
    d = RunDaysDialog::open(list);
    // Switching off all seven days is accepted and stored as seven zeros.
    d->days = {};
    d->ok();
    EXPECT_EQ(rec().RunDays, "0000000");

    // With nothing selected there is no record to open from, so no dialog is made.
    list.select(-1);
    EXPECT_FALSE(RunDaysDialog::open(list));
}

// --- through the file, as the daemon reads it

class TriggerFile : public corvtest::ManagerFixture {};

// Fills four Dirwatchers through the dialogs, saves them, reads the file back with the daemon's
// rules and gives the intervals to its scheduler. Both sides must agree on each text's meaning.
TEST_F(TriggerFile, DialogValuesMeanTheSameToTheDaemon)
{
    started();
    DirwatcherList &list = app->list;
    // Adds a Dirwatcher and then runs set, whose dialogs write to the one just added because it is
    // now selected.
    auto addWith = [&](const QString &name, auto set) {
        list.nameBox = name;
        ASSERT_TRUE(list.addDirwatcher());
        set();
    };
    addWith("Seconds", [&] {
        IntervalDialog d(list, boxes);
        d.text = "90.7";
        d.ok();
    });
    addWith("Daily", [&] {
        CalendarDialog d(list, CalendarMode::TimeOnly, {});
        d.hour = "07";
        d.minute = "05";
        d.ok();
    });
    addWith("Once", [&] {
        CalendarDialog d(list, CalendarMode::DateTime, {2024, 12, 31});
        d.hour = "23";
        d.minute = "55";
        d.ok();
    });
    // Two dialogs write to the same record here, one the date and the other the run days.
    addWith("OnDate", [&] {
        CalendarDialog d(list, CalendarMode::DateOnly, {2024, 3, 5});
        d.ok();
        auto days = RunDaysDialog::open(list);
        days->days = {false, false, false, false, false, true, true};
        days->ok();
    });
    ASSERT_TRUE(app->config.saveConfiguration(true));

    corvane::ConfigText text;
    // Reads the saved file instead of the state in memory, with the key it was saved with.
    ASSERT_TRUE(corvane::readConfigFile(app->st.configPath, app->config.key(), &text));
    const auto loaded = corvane::readConfiguration(text, corvane::daemonReadRules());
    ASSERT_EQ(loaded.dirwatchers.size(), 4u);
    const auto &dw = loaded.dirwatchers;
    EXPECT_EQ(dw[0].Interval, "90");
    // 90 must be taken as seconds, whereas 07:05 below has the daily shape.
    EXPECT_FALSE(corvd::Scheduler::hasDailyShape(dw[0].Interval));
    EXPECT_EQ(corvd::Scheduler::parseTimeOfDay(dw[1].Interval), QTime(7, 5));
    EXPECT_TRUE(corvd::Scheduler::hasDailyShape(dw[1].Interval));
    // Printed year first, unlike the stored 31-12-2024 23:55, so the check rests on the parsed
    // moment and not on the text.
    EXPECT_EQ(corvd::Scheduler::parseMoment(dw[2].Interval)->toString("yyyy-MM-dd hh:mm"), "2024-12-31 23:55");
    // The stored text is 05-03-2024. Reading the month first would give 3 May instead of 5 March.
    EXPECT_EQ(corvd::Scheduler::parseMoment(dw[3].Interval)->date(), QDate(2024, 3, 5));
    EXPECT_EQ(dw[3].RunDays, "0000011");
    // Its run days were never opened, so it keeps the seven days it was added with.
    EXPECT_EQ(dw[2].RunDays, "1111111");
}

} // namespace

// Schedules and the polling walk, driven through a manual clock: every case
// that spans minutes or days runs in milliseconds.
#include "tests/daemon/control_fixture.h"
#include "daemon/State.h"

#include <QFile>
#include <QHash>
#include <stdexcept>

using namespace controltest;
using corvd::Scheduler;

namespace {
QDateTime at(int y, int m, int d, int hh, int mm, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// Remembers when each Dirwatcher's script ran.
struct FiringLog {
    QHash<QString, QList<QDateTime>> times;
    void attach(HookUi &ui, corvane::ManualClock &clock)
    {
        // Takes the single onLine slot of ui, so a test cannot set a hook of its own beside it.
        // The time is read as the line is written: Executing commands of Dirwatcher [A] files the
        // moment under A. The callback keeps this and the clock by address, so the log must stay
        // where it is once attached.
        ui.onLine = [this, &clock](const QString &text) {
            static const QString prefix = QStringLiteral("Executing commands of Dirwatcher [");
            if (text.startsWith(prefix))
                times[text.mid(prefix.size()).chopped(1)].append(clock.now());
        };
    }
};
} // namespace

TEST_F(ControlTest, InitEventTimersDerivesEachScheduleFromItsInterval)
{
    // The clock stands at Monday 05-Jan-2026 12:00:00.
    struct Case {
        QString interval;
        QString type;
        QString nextRun;
        bool armed;
    };
    // The form of the text decides the type, whether or not the value exists: 25:99 is still TIME
    // and 31-02-2026 still DATE, but neither is armed. A time earlier than 12:00:00 moves to the
    // next day, so 8:15 becomes 06-Jan, while a time equal to now stays today. A bare date gets
    // 12:00:00, and dates keep their dd-mm-yyyy form in NextRun. An empty interval is treated as
    // NORMAL and is due at once.
    const Case cases[] = {
        {QStringLiteral("*ON-STARTUP*"), QStringLiteral("STARTUP"), QStringLiteral("05-Jan-2026 12:00:00"), true},
        {QStringLiteral("30"), QStringLiteral("NORMAL"), QStringLiteral("05-Jan-2026 12:00:00"), true},
        {QString(), QStringLiteral("NORMAL"), QStringLiteral("05-Jan-2026 12:00:00"), true},
        {QStringLiteral("8:15"), QStringLiteral("TIME"), QStringLiteral("06-Jan-2026 08:15:00"), true},
        {QStringLiteral("13:00"), QStringLiteral("TIME"), QStringLiteral("05-Jan-2026 13:00:00"), true},
        {QStringLiteral("12:00:00"), QStringLiteral("TIME"), QStringLiteral("05-Jan-2026 12:00:00"), true},
        {QStringLiteral("05-01-2026"), QStringLiteral("DATE"), QStringLiteral("05-01-2026 12:00:00"), true},
        {QStringLiteral("24-12-2001"), QStringLiteral("DATE"), QStringLiteral("24-12-2001 12:00:00"), false},
        {QStringLiteral("24-12-2030 08:15"), QStringLiteral("DATETIME"), QStringLiteral("24-12-2030 08:15"), true},
        {QStringLiteral("24-12-2001 08:15"), QStringLiteral("DATETIME"), QStringLiteral("24-12-2001 08:15"), false},
        // unreadable: never fires, the others are not disturbed
        {QStringLiteral("25:99"), QStringLiteral("TIME"), QString(), false},
        {QStringLiteral("31-02-2026"), QStringLiteral("DATE"), QStringLiteral("31-02-2026 12:00:00"), false},
    };
    auto &e = ready();
    for (const Case &c : cases) {
        auto d = dirwatcher(c.interval, c.interval);
        d.LastRun = QStringLiteral("05-Jan-2026");
        e.st.dirwatchers.push_back(d);
    }
    e.scheduler().initEventTimers();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const auto &d = e.st.dirwatchers[i];
        SCOPED_TRACE(c.interval.toStdString());
        EXPECT_EQ(d.ScheduleType, c.type);
        EXPECT_EQ(d.NextRun, c.nextRun);
        EXPECT_EQ(d.ScheduleArmed, c.armed);
        if (c.type != QLatin1String("NORMAL") && c.type != QLatin1String("STARTUP")) {
            EXPECT_TRUE(d.LastRun.isEmpty());
        }
    }
    EXPECT_EQ(ui.texts().first(), QStringLiteral("Initializing Event Timers"));
    EXPECT_TRUE(ui.contains(QStringLiteral("WARNING-EVENT_TIMERS: Interval [25:99]")));
    EXPECT_TRUE(ui.contains(QStringLiteral("WARNING-EVENT_TIMERS: Interval [31-02-2026]")));

    // Deriving again never arms a one-shot that has lapsed.
    e.scheduler().initEventTimers();
    // Index 7 is the row 24-12-2001, whose date lies behind the clock; the number has to change
    // when rows are added before it.
    EXPECT_FALSE(e.st.dirwatchers[7].ScheduleArmed);
}

TEST_F(ControlTest, IntervalCountsFromTheEndOfEachFiring)
{
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.settings.PollingRate = QStringLiteral("1");
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("30"))};
    start();
    clock.advance(1000);
    EXPECT_EQ(runs(QStringLiteral("A")), 1);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Done."));
    // The tick at 12:00:01 fires, as a new interval is due at once, and the next run is planned 30
    // seconds after that firing. At 12:00:30 nothing happens; the tick at 12:00:31 is the second
    // run.
    EXPECT_EQ(e.st.dirwatchers[0].NextRun, QStringLiteral("05-Jan-2026 12:00:31"));
    EXPECT_EQ(e.st.dirwatchers[0].LastRun, QStringLiteral("05-Jan-2026"));
    clock.advance(29000);
    EXPECT_EQ(runs(QStringLiteral("A")), 1);
    clock.advance(1000);
    EXPECT_EQ(runs(QStringLiteral("A")), 2);
    EXPECT_FALSE(e.st.pollingBusy);
}

TEST_F(ControlTest, IntervalKeepsFiringWhenTheClockIsSetBack)
{
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("30")),
                        dirwatcher(QStringLiteral("daily"), QStringLiteral("13:00"))};
    start();
    clock.advance(1000);
    ASSERT_EQ(runs(QStringLiteral("A")), 1);
    // An hour back (the end of daylight saving time): the 30-second job
    // fires at the next tick, not an hour later; the daily one keeps its time.
    clock.setNow(clock.now().addSecs(-3600));
    e.scheduler().startPollingTimer(1000); // the tick itself runs on steady time
    clock.advance(1000);
    // The clock now reads 11:00:02, while the run planned before the change was at 12:00:31. That
    // plan is not waited for: A fires and plans 11:00:32, which the last two steps reach exactly.
    // The daily job stays at 13:00 and has no run by the end.
    EXPECT_EQ(runs(QStringLiteral("A")), 2);
    EXPECT_EQ(e.st.dirwatchers[0].NextRun, Scheduler::momentText(clock.now().addSecs(30)));
    clock.advance(29000);
    EXPECT_EQ(runs(QStringLiteral("A")), 2);
    clock.advance(1000);
    EXPECT_EQ(runs(QStringLiteral("A")), 3);
    EXPECT_EQ(runs(QStringLiteral("daily")), 0);
}

TEST_F(ControlTest, DailyTimeFiresOncePerDayAtItsFirstTick)
{
    clock.setNow(at(2026, 1, 5, 9, 0));
    FiringLog log;
    log.attach(ui, clock);
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.settings.PollingRate = QStringLiteral("60");
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("08:15"))};
    start();
    // From Monday 09:00 this is three days less one hour. On Monday 08:15 has passed already, so
    // the runs are those of Tuesday and Wednesday; Thursday's is 15 minutes away at the end. Ticks
    // come on full minutes from 09:00, so one of them meets 08:15 exactly.
    clock.advance(qint64(3) * 24 * 3600 * 1000 - 3600 * 1000); // to Thursday 08:00
    EXPECT_EQ(log.times[QStringLiteral("A")],
              (QList<QDateTime>{at(2026, 1, 6, 8, 15), at(2026, 1, 7, 8, 15)}));
}

TEST_F(ControlTest, OneShotSchedulesFireOnceAndStayDoneAfterRestart)
{
    FiringLog log;
    log.attach(ui, clock);
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.settings.PollingRate = QStringLiteral("60");
    e.st.dirwatchers = {dirwatcher(QStringLiteral("startup"), QStringLiteral("*ON-STARTUP*")),
                        dirwatcher(QStringLiteral("date"), QStringLiteral("06-01-2026")),
                        dirwatcher(QStringLiteral("datetime"), QStringLiteral("05-01-2026 12:30")),
                        dirwatcher(QStringLiteral("past"), QStringLiteral("24-12-2001 08:15"))};
    start();
    clock.advance(qint64(2) * 24 * 3600 * 1000);
    // The two days cover each moment that is still to come, up to Wednesday noon. The second start
    // and one more day would add an entry to a list if a finished one-shot fired again.
    stop();
    start();
    clock.advance(qint64(24) * 3600 * 1000);
    // Fires at the first tick, a minute after the start at 12:00, as PollingRate is 60. The next
    // two schedules fall on a tick and run at their own time.
    EXPECT_EQ(log.times[QStringLiteral("startup")], QList<QDateTime>{at(2026, 1, 5, 12, 1)});
    EXPECT_EQ(log.times[QStringLiteral("date")], QList<QDateTime>{at(2026, 1, 6, 12, 0)});
    EXPECT_EQ(log.times[QStringLiteral("datetime")], QList<QDateTime>{at(2026, 1, 5, 12, 30)});
    EXPECT_TRUE(log.times[QStringLiteral("past")].isEmpty());
}

TEST_F(ControlTest, RunDaysHoldBackExcludedDays)
{
    clock.setNow(at(2026, 1, 10, 10, 0)); // a Saturday
    FiringLog log;
    log.attach(ui, clock);
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.settings.PollingRate = QStringLiteral("60");
    auto weekdays = dirwatcher(QStringLiteral("A"), QStringLiteral("3600"));
    // One digit for each day from Monday to Sunday, 1 meaning that the day is allowed.
    weekdays.RunDays = QStringLiteral("1111100");
    e.st.dirwatchers = {weekdays};
    start();
    // Saturday 10:00 plus 39 and a half hours is Monday 01:30. The interval is due from the start
    // and stays due through the weekend, so the run comes at midnight and not an hour later. The
    // next follows after 3600 seconds, and the one after that would be at 02:00.
    clock.advance(qint64(39) * 3600 * 1000 + 1800 * 1000); // to Monday 01:30
    const auto &t = log.times[QStringLiteral("A")];
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0], at(2026, 1, 12, 0, 0)); // the first tick of Monday
    EXPECT_EQ(t[1], at(2026, 1, 12, 1, 0));
}

TEST(SchedulerDays, WeekdayWeekNumberAndRunDayMask)
{
    struct Case {
        QDate date;
        QString dayOfWeek;
        QString week;
    };
    // Days count from Monday as 1 to Sunday as 7, and weeks follow ISO 8601, where a week belongs
    // to the year of its Thursday. So 1 January 2027, a Friday, is in week 53 of 2026, and 30
    // December 2024 is in week 1 of 2025. Neither text has a leading zero.
    const Case cases[] = {
        {QDate(2026, 1, 5), QStringLiteral("1"), QStringLiteral("2")},
        {QDate(2026, 1, 4), QStringLiteral("7"), QStringLiteral("1")},
        {QDate(2027, 1, 1), QStringLiteral("5"), QStringLiteral("53")},
        {QDate(2024, 12, 30), QStringLiteral("1"), QStringLiteral("1")},
    };
    corvane::ManualClock clock;
    corvane::ScriptedMessageBoxes boxes;
    corvd::HeadlessUi ui;
    QTemporaryDir tmp;
    corvane::SettingsStore registry(tmp.filePath(QStringLiteral("registry.ini")));
    corvd::Engine e({&clock, &boxes, &ui, &registry, tmp.path(), true, false});
    for (const Case &c : cases) {
        clock.setNow(QDateTime(c.date, QTime(10, 0)));
        EXPECT_EQ(e.scheduler().dayOfWeekToday(), c.dayOfWeek) << c.date.toString().toStdString();
        EXPECT_EQ(e.scheduler().weekNumberToday(), c.week) << c.date.toString().toStdString();
    }
    // Tuesday 06-Jan-2026 is position 2 of the mask.
    clock.setNow(QDateTime(QDate(2026, 1, 6), QTime(10, 0)));
    e.st.dirwatchers.resize(1);
    // The second character decides, and it takes a 1 there to allow the day. A mask too short to
    // have one, and a mask with an x in its place, give false.
    for (const auto &[mask, expected] : {std::pair{"0100000", true}, std::pair{"1011111", false},
                                         std::pair{"1", false}, std::pair{"1x11111", false}}) {
        e.st.dirwatchers[0].RunDays = QString::fromLatin1(mask);
        EXPECT_EQ(e.scheduler().isRunDay(0), expected) << mask;
    }
}

TEST_F(ControlTest, OverlappingTickStopsWaitsAMinuteAndStartsAgain)
{
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.settings.PollingRate = QStringLiteral("1");
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("3600"))};
    QHash<QString, QDateTime> when;
    bool slow = true;
    ui.onLine = [&](const QString &text) {
        // A text that comes again overwrites its earlier time, so each entry holds the last moment
        // the line was written.
        when.insert(text, clock.now());
        // The first script of A hands the message pump two seconds: the
        // next tick comes while this one is still working.
        if (slow && text == QLatin1String("Executing commands of Dirwatcher [A]")) {
            // Cleared before the wait, because waitSeconds lets ticks run and this hook is entered
            // again from within it.
            slow = false;
            e.processing().waitSeconds(2);
        }
    };
    start();
    ui.lines.clear();
    // A single step is enough, since the waits move the manual clock themselves: two seconds for
    // the script, during which the next tick finds the first one busy, and then the minute before
    // processing starts again. Control comes back here only after the interrupted tick has ended.
    clock.advance(1000);
    const QStringList t = ui.texts();
    const int busy = int(t.indexOf(QStringLiteral("Busy!!!")));
    ASSERT_GE(busy, 1);
    EXPECT_EQ(t.mid(busy, 3), (QStringList{QStringLiteral("Busy!!!"),
                                           QStringLiteral("Stop signal received, finishing last command....."),
                                           QStringLiteral("Initializing Event Timers")}));
    EXPECT_EQ(when[QStringLiteral("Busy!!!")].secsTo(when[QStringLiteral("Processing Started")]), 60);
    // The interrupted tick then finishes its Dirwatcher.
    EXPECT_EQ(t.last(), QStringLiteral("Done."));
    EXPECT_TRUE(e.st.processing);
    EXPECT_FALSE(e.st.pollingBusy);
}

TEST_F(ControlTest, StopInTheMiddleOfAWalkLeavesTheRemainingDirwatchersUntouched)
{
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("*ON-STARTUP*")),
                        dirwatcher(QStringLiteral("B"), QStringLiteral("*ON-STARTUP*")),
                        dirwatcher(QStringLiteral("C"), QStringLiteral("*ON-STARTUP*"))};
    ui.onLine = [&](const QString &text) {
        if (text == QLatin1String("Executing commands of Dirwatcher [A]"))
            e.processing().stopDaemon(corvd::LogKind::dirwatcher(e.scheduler().lastFired())); // the script of A says StopDaemon
    };
    start();
    ui.lines.clear();
    clock.advance(1000);
    // The stop takes effect between Dirwatchers: A still writes Done. before the daemon halts, and
    // neither B nor C writes a line.
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Executing commands of Dirwatcher [A]"),
                                       QStringLiteral("Stopping daemon....."),
                                       QStringLiteral("Stop signal received, finishing last command....."),
                                       QStringLiteral("Done."), QStringLiteral("DAEMON HALTED!")}));
    EXPECT_FALSE(e.st.dirwatchers[0].ScheduleArmed);
    EXPECT_TRUE(e.st.dirwatchers[1].ScheduleArmed);
    EXPECT_TRUE(e.st.dirwatchers[2].ScheduleArmed);

    ui.onLine = nullptr;
    start();
    clock.advance(1000);
    // This one run of A is from before the stop, as ui.lines was not emptied again. The second
    // start brings just B and C, whose schedules were still armed.
    EXPECT_EQ(runs(QStringLiteral("A")), 1);
    EXPECT_EQ(runs(QStringLiteral("B")), 1);
    EXPECT_EQ(runs(QStringLiteral("C")), 1);
}

TEST_F(ControlTest, FailureInOneDirwatcherSkipsItForThisTickOnly)
{
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    auto a = dirwatcher(QStringLiteral("A"), QStringLiteral("3600"));
    corvane::ScriptCommandRecord comment;
    comment.ModuleName = QStringLiteral("Comment");
    // Slot 0 stays empty, as commands count from 1; CommandCount leaves it out.
    a.Commands = {{}, comment};
    a.CommandCount = 1;
    e.st.dirwatchers = {a, dirwatcher(QStringLiteral("B"), QStringLiteral("3600"))};
    // The window side fails while A's script runs.
    bool failing = true;
    // The exception is thrown from inside the engine's own call to the ui, while A's script is at
    // work. It must end up in the log without ending the tick as a whole: B still runs and
    // processing goes on.
    ui.onPicture = [&](int picture) {
        if (failing && picture >= 0 && picture <= 3)
            throw std::runtime_error("icon lost");
    };
    start();
    clock.advance(1000);
    EXPECT_TRUE(ui.contains(QStringLiteral("ERROR-MAIN_EVENT_LOOP: Error during Main-Event-Loop [icon lost]")));
    EXPECT_EQ(runs(QStringLiteral("B")), 1);
    EXPECT_TRUE(e.st.processing);
    EXPECT_FALSE(e.exitRequested());
    EXPECT_FALSE(e.st.pollingBusy);

    failing = false; // A is tried again at the next tick
    clock.advance(1000);
    // One Done. is B's from the first tick, the other is A's from the second. B is not due again
    // for an hour, so its count stays at 1, while A was left due by its failure.
    EXPECT_EQ(ui.count(QStringLiteral("Done.")), 2);
    EXPECT_EQ(runs(QStringLiteral("B")), 1);
}

TEST_F(ControlTest, WakeUpStartsStoppedProcessingNearAutoRestart)
{
    struct Case {
        QString autoRestart;
        QTime now;
        bool starts;
    };
    // The daemon is woken when less than 90 seconds lie between now and the set time, before or
    // after it: 05:58:31 is 89 seconds off and starts, 05:58:30 is 90 off and does not. The
    // distance is taken within one day, so 23:59:30 is far from 0:00. An empty or unreadable time
    // starts nothing.
    const Case cases[] = {
        {QStringLiteral("06:00"), QTime(5, 58, 30), false}, {QStringLiteral("06:00"), QTime(5, 58, 31), true},
        {QStringLiteral("06:00"), QTime(6, 1, 29), true},   {QStringLiteral("06:00"), QTime(6, 1, 30), false},
        {QStringLiteral("0:00"), QTime(23, 59, 30), false}, // no wrap around midnight
        {QString(), QTime(6, 0), false},                    {QStringLiteral("soon"), QTime(6, 0), false},
    };
    auto &e = ready();
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("3600"))};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.autoRestart + QLatin1Char(' ') + c.now.toString()).toStdString());
        stop();
        ui.lines.clear();
        e.st.settings.AutoRestart = c.autoRestart;
        clock.setNow(QDateTime(QDate(2026, 1, 5), c.now));
        e.scheduler().wakeUpTick();
        EXPECT_EQ(e.st.processing, c.starts);
        EXPECT_EQ(ui.contains(QStringLiteral("Waking up daemon.....")), c.starts);
    }
    // Running processing is left alone.
    e.st.settings.AutoRestart = QStringLiteral("06:00");
    clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(6, 0)));
    start();
    ui.lines.clear();
    e.scheduler().wakeUpTick();
    EXPECT_TRUE(ui.lines.empty());
}

TEST_F(ControlTest, IdleLineAfterQuietMinutes)
{
    auto &e = ready();
    e.st.settings.IdleTimestamp = 1;
    e.st.settings.PollingRate = QStringLiteral("86400"); // no tick in the way
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("30"))};

    e.st.settings.IdleTimestampValue = 3;
    start();
    ui.lines.clear();
    // With a value of 3 the first line comes after three quiet minutes. The entry written at
    // minute 5 restarts the count, so minute 7 is still quiet and the second line comes at minute
    // 8; without the restart it would have come at minute 6.
    clock.advance(3 * 60000);
    EXPECT_EQ(ui.count(QStringLiteral("Idle")), 1);
    clock.advance(2 * 60000);
    e.writeLog(corvd::LogKind::System, QStringLiteral("something happened"), 0); // counts from here
    clock.advance(2 * 60000);
    EXPECT_EQ(ui.count(QStringLiteral("Idle")), 1);
    clock.advance(60000);
    EXPECT_EQ(ui.count(QStringLiteral("Idle")), 2);

    e.st.settings.IdleTimestampValue = 0; // every minute
    ui.lines.clear();
    clock.advance(3 * 60000);
    EXPECT_EQ(ui.count(QStringLiteral("Idle")), 3);
}

namespace {
// A hot folder with three files and a hidden one, all old enough to be stable.
QString makeHotFolder(const QTemporaryDir &tmp, const QDateTime &now)
{
    const QString dir = tmp.filePath(QStringLiteral("hot"));
    for (const char *name : {"a.txt", "b.txt", "c.txt", ".hidden.txt"}) {
        const QString path = corvtest::writeFile(dir + QLatin1Char('/') + QLatin1String(name), "x");
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(now.addSecs(-60), QFileDevice::FileModificationTime);
    }
    return dir;
}

int foundLines(const HookUi &ui)
{
    int n = 0;
    for (const QString &t : ui.texts())
        n += t.startsWith(QLatin1String("Found file: [")) ? 1 : 0;
    return n;
}
} // namespace

TEST_F(ControlTest, HotFolderRunsEachVisibleFileOrOnlyTheFirst)
{
    const QString dir = makeHotFolder(tmp, clock.now());
    for (const int single : {0, 1}) {
        SCOPED_TRACE(single);
        // The hidden file sorts first; with one file per firing it must not
        // block the folder.
        build(true);
        auto &e = ready();
        e.st.settings.AutoLogInternalCommands = 1;
        auto hot = dirwatcher(QStringLiteral("H"), QStringLiteral("3600"), QStringLiteral("FILE"));
        hot.ScanDirectory = dir;
        hot.InputFilter = QStringLiteral("*");
        hot.SingleFileHandling = single;
        e.st.dirwatchers = {hot};
        start();
        ui.lines.clear();
        clock.advance(1000);
        const auto &d = e.st.dirwatchers[0];
        // With one file per firing the list itself is cut down, so FileCount is 1. Otherwise all 4
        // files stay in the list, while the hidden one is passed over at its turn, which leaves 3
        // runs.
        if (single) {
            EXPECT_EQ(foundLines(ui), 1);
            EXPECT_EQ(d.FileCount, 1);
            EXPECT_TRUE(ui.contains(QStringLiteral("Found file: [%1/a.txt]").arg(dir)));
            EXPECT_EQ(d.RunCount, 1);
        } else {
            EXPECT_EQ(foundLines(ui), 3); // the hidden file is found but never run
            EXPECT_EQ(d.FileCount, 4);
            EXPECT_FALSE(ui.contains(QStringLiteral(".hidden.txt")));
            EXPECT_EQ(d.RunCount, 3);
        }
        EXPECT_EQ(ui.count(QStringLiteral("Done.")), single ? 1 : 3);
        EXPECT_EQ(d.NextRun, Scheduler::momentText(clock.now().addSecs(3600)));
    }
}

// A fork hands a hot folder's file to a scheduled Dirwatcher for that run
// only: when the scheduled one fires by itself later, it has no file, so
// neither its placeholders nor its file actions reach the other's file.
TEST_F(ControlTest, AScheduledFiringHasNoFileLeftFromAnEarlierFork)
{
    const QString dir = makeHotFolder(tmp, clock.now());
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    // Fills in the parameters by number and leaves the others unset; the script of S counts on
    // that, as its comparison is made with an operand that is empty.
    auto line = [](const QString &module, std::initializer_list<std::pair<int, QString>> params) {
        corvane::ScriptCommandRecord c;
        c.ModuleName = module;
        for (const auto &[k, v] : params)
            c.Params[size_t(k)] = v;
        return c;
    };
    auto hot = dirwatcher(QStringLiteral("H"), QStringLiteral("*ON-STARTUP*"), QStringLiteral("FILE"));
    hot.ScanDirectory = dir;
    hot.InputFilter = QStringLiteral("*");
    hot.SingleFileHandling = 1;
    hot.Commands.push_back(line(QStringLiteral("ForkDirwatcher"), {{1, QStringLiteral("S")}, {2, QStringLiteral("1")}}));
    hot.CommandCount = 1;
    // A new interval is due at once, so S fires by itself in the same tick, after H because it
    // stands later in the list.
    auto scheduled = dirwatcher(QStringLiteral("S"), QStringLiteral("60"));
    // "Which file do I have?", answered in the log by the compared operands.
    scheduled.Commands.push_back(line(QStringLiteral("IfThenElse"),
                                      {{1, QStringLiteral("<FileName><TotalFileNumber>")},
                                       {2, QStringLiteral("EqualsString")},
                                       {9, QStringLiteral("True")},
                                       {16, QStringLiteral("True")}}));
    scheduled.CommandCount = 1;
    e.st.dirwatchers = {hot, scheduled};
    start();
    ui.lines.clear();
    clock.advance(1000); // H forks to S with a.txt, then S fires by itself
    // The compared text is the file name followed by the number of files. For the fork that is
    // a.txt and 1, which differs from the empty operand, hence FALSE. With no file both
    // placeholders give nothing, and empty equals empty is TRUE.
    const QString withFile = QStringLiteral("IfThenElse result is FALSE (a.txt1 <EqualsString> )");
    const QString withoutFile = QStringLiteral("IfThenElse result is TRUE ( <EqualsString> )");
    EXPECT_EQ(ui.count(withFile), 1);
    EXPECT_EQ(ui.count(withoutFile), 1);
    EXPECT_LT(ui.texts().indexOf(withFile), ui.texts().indexOf(withoutFile));
}

TEST_F(ControlTest, StopUnderAFileEndsTheTickAndKeepsAOneShotArmed)
{
    const QString dir = makeHotFolder(tmp, clock.now());
    auto &e = ready();
    e.st.settings.AutoLogInternalCommands = 1;
    auto hot = dirwatcher(QStringLiteral("H"), QStringLiteral("*ON-STARTUP*"), QStringLiteral("FILE"));
    hot.ScanDirectory = dir;
    hot.InputFilter = QStringLiteral("*");
    e.st.dirwatchers = {hot, dirwatcher(QStringLiteral("later"), QStringLiteral("30"))};
    ui.onLine = [&](const QString &text) {
        // Reacts to the Found file line of a.txt, so the stop is asked for while the first file is
        // being handled and b.txt and c.txt are still to come.
        if (text.endsWith(QLatin1String("/a.txt]")))
            e.processing().stopDaemon(corvd::LogKind::dirwatcher(e.scheduler().lastFired()));
    };
    start();
    ui.lines.clear();
    clock.advance(1000);
    EXPECT_EQ(foundLines(ui), 1);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("DAEMON HALTED!"));
    EXPECT_EQ(runs(QStringLiteral("later")), 0);
    // Only the first of the files was handled, so the one shot is not spent. A Dirwatcher without
    // files that is stopped during its script still finishes and is disarmed, as the earlier stop
    // in the middle of a walk shows.
    EXPECT_TRUE(e.st.dirwatchers[0].ScheduleArmed);
    EXPECT_TRUE(e.st.pollingBusy); // until the next start
    start();
    EXPECT_FALSE(e.st.pollingBusy);
}

/*
 * Checks where a log line goes and in what form: the window, the message bar, the tray, the memory
 * buffers, standard output and the files on disk, which are also trimmed, rotated and guarded
 * against links. The LoggerTest cases drive an Engine inside the test process, with a clock that
 * moves only when told to and a LogUi that records the calls it gets. Time matters because the
 * logger looks again at its open files, and cuts idle ones, by that clock. The DaemonProgramLog
 * cases start the real program instead and judge it by its output and its files.
 */
#include "core/Clock.h"
#include "core/FileSystem.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/Engine.h"
#include "daemon/Logger.h"
#include "daemon/FileOps.h"
#include "daemon/State.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvd;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

// Remembers everything the logger hands to the windows.
struct LogUi : HeadlessUi {
    // For a Dirwatcher's line dw is its index counted from 0; for a System line it is -1.
    struct Row { QString ts, text; int level, dw; };
    std::vector<Row> rows;
    QString bar;
    // Starts at a value that is no level used here, so a bar that was never set differs from one
    // set at level 0.
    int barLevel = -1;
    QString tooltip;
    std::vector<std::pair<int, QString>> monitor;
    int clears = 0;
    void addLogLine(const QString &ts, const QString &t, int level, int dw) override { rows.push_back({ts, t, level, dw}); }
    void clearLog() override { rows.clear(); ++clears; }
    void setMessageBar(const QString &t, int level) override { bar = t; barLevel = level; }
    void setTrayTooltip(const QString &t) override { tooltip = t; }
    void updateMonitorRow(int dw, const QString &m) override { monitor.emplace_back(dw, m); }
};

// Splits a log at CR LF and expects the last line to be ended too. "a\r\nb\r\n" splits into "a",
// "b" and an empty rest, which is dropped, so the size is the number of lines, 2. An empty file
// gives 0.
QStringList fileLines(const QString &path)
{
    QByteArray all = readFile(path);
    EXPECT_TRUE(all.isEmpty() || all.endsWith("\r\n")) << path.toStdString();
    QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class LoggerTest : public ::testing::Test {
protected:
    LoggerTest()
    {
        registry = std::make_unique<corvane::SettingsStore>(tmp.filePath("registry.ini"));
        // The options hold plain pointers to members of this fixture, so those members have to
        // outlive the engine.
        EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = &ui;
        o.registry = registry.get();
        o.programDir = tmp.path();
        engine = std::make_unique<Engine>(o);
        engine->st.loggingReady = true;
        for (const char *name : {"Inbox", "Outbox", "Third"}) {
            corvd::Dirwatcher d;
            d.Name = name;
            engine->st.dirwatchers.push_back(d);
        }
        // The per-Dirwatcher buffers are sized separately from st.dirwatchers. This has to match
        // the three entries just added, or a line for one of them would have no buffer of its own.
        log().resizeDirwatcherLogs(3);
        auto &s = engine->st.settings;
        s.LogDirectory = logDir();
        s.EnableLogging = 1;
        // "0" stands for no limit, so files grow freely unless a test sets a limit of its own.
        s.MaxLinesLogfile = "0";
    }
    Logger &log() { return engine->logger(); }
    QString logDir() const { return tmp.filePath("logs"); }
    void writeM(int dw, const QString &text, int level = 0)
    {
        engine->writeLog(LogKind::dirwatcher(dw), text, level);
    }

    // Members are destroyed in reverse order, so the engine goes first, while the clock, the
    // recording windows and the folder still exist. Its destruction can still cut log files, which
    // needs them; keep engine last.
    QTemporaryDir tmp;
    corvane::ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 3, 7))};
    corvane::ScriptedMessageBoxes boxes;
    LogUi ui;
    std::unique_ptr<corvane::SettingsStore> registry;
    std::unique_ptr<Engine> engine;
};

TEST_F(LoggerTest, NothingHappensBeforeStartUpHasFinished)
{
    engine->st.loggingReady = false;
    // A line that is accepted sets idleMinutes to 0. That it stays at 7 shows the line was dropped
    // before it had any effect.
    engine->st.idleMinutes = 7;
    engine->writeLog(LogKind::System, "x", 2);
    EXPECT_TRUE(ui.rows.empty());
    EXPECT_TRUE(ui.bar.isEmpty());
    EXPECT_TRUE(log().totalLog().empty());
    EXPECT_EQ(log().errorCount(), 0);
    EXPECT_EQ(engine->st.idleMinutes, 7);
    EXPECT_FALSE(QFile::exists(logDir()));
}

TEST_F(LoggerTest, DirwatcherLineReachesEveryPlaceWithItsPrefix)
{
    engine->st.monitorVisible = true;
    engine->st.idleMinutes = 4;
    writeM(0, "Done.");
    EXPECT_EQ(engine->st.idleMinutes, 0);
    ASSERT_EQ(log().totalLog().size(), 1u);
    // The prefix appears only where lines of several sources mix, in the total log and the bar.
    // The Dirwatcher's own buffer, the tooltip, the window row and the file carry the bare text.
    EXPECT_EQ(log().totalLog()[0].Message, "[DW1] Done.");
    EXPECT_EQ(log().totalLog()[0].Timestamp, "05-03-2024 14:03.07");
    EXPECT_EQ(log().totalLog()[0].mType, "0");
    ASSERT_EQ(log().dirwatcherLog(1).size(), 1u);
    EXPECT_EQ(log().dirwatcherLog(1)[0].Message, "Done.");
    EXPECT_TRUE(log().dirwatcherLog(2).empty());
    EXPECT_EQ(ui.bar, "[DW1] Done.");
    EXPECT_EQ(ui.tooltip, "Done.");
    ASSERT_EQ(ui.rows.size(), 1u);
    EXPECT_EQ(ui.rows[0].text, "Done.");
    EXPECT_EQ(ui.rows[0].dw, 0);
    ASSERT_EQ(ui.monitor.size(), 1u);
    EXPECT_EQ(ui.monitor[0], std::make_pair(0, QString("Done.")));
    EXPECT_EQ(readFile(logDir() + "/DW1_Inbox.log"), "[05-03-2024 14:03.07] Done.\r\n");

    engine->st.monitorVisible = false;
    engine->writeLog(LogKind::System, "Daemon initialized", 1);
    // The bar marks a System line with [SYS], but the total log keeps it without a prefix. The
    // monitor count stays at 1, and the Dirwatcher's buffer does not grow.
    EXPECT_EQ(ui.bar, "[SYS] Daemon initialized");
    EXPECT_EQ(ui.barLevel, 1);
    EXPECT_EQ(log().totalLog().back().Message, "Daemon initialized");
    EXPECT_EQ(ui.rows.back().dw, -1);
    EXPECT_EQ(ui.monitor.size(), 1u);
    EXPECT_EQ(fileLines(logDir() + "/System.log"), QStringList{"[05-03-2024 14:03.07] Daemon initialized"});
    EXPECT_EQ(log().dirwatcherLog(1).size(), 1u);
}

TEST_F(LoggerTest, BuffersKeepOneLineMoreThanTheWindowShows)
{
    for (int i = 1; i <= 100; ++i)
        writeM(1, QString("line %1").arg(i));
    EXPECT_EQ(log().totalLog().size(), 76u);
    EXPECT_EQ(log().totalLog().front().Message, "[DW2] line 25");
    EXPECT_EQ(log().dirwatcherLog(2).size(), 76u);
    EXPECT_EQ(log().dirwatcherLog(2).back().Message, "line 100");
    // A smaller size takes effect at once: 3 + 1 lines remain, 97 to 100. The next line then
    // pushes out 97, which puts 98 at the front.
    log().setBufferSize(3);
    EXPECT_EQ(log().totalLog().size(), 4u);
    engine->writeLog(LogKind::System, "more", 0);
    EXPECT_EQ(log().totalLog().size(), 4u);
    EXPECT_EQ(log().totalLog().front().Message, "[DW2] line 98");
}

TEST_F(LoggerTest, ErrorCounterAndClearLogs)
{
    auto &s = engine->st.settings;
    // Errors are counted even when no file is written. Only level 2 counts, so the warning below
    // leaves the number at 2.
    s.EnableLogging = 0;
    engine->writeLog(LogKind::System, "bad", 2);
    writeM(0, "worse", 2);
    engine->writeLog(LogKind::System, "warn", 1);
    EXPECT_EQ(log().errorCount(), 2);
    log().clearLogs();
    EXPECT_EQ(log().errorCount(), 0);
    EXPECT_TRUE(log().totalLog().empty());
    EXPECT_TRUE(log().dirwatcherLog(1).empty());
    EXPECT_EQ(ui.clears, 1);
    EXPECT_FALSE(QFile::exists(logDir()));
}

TEST_F(LoggerTest, DisabledLogWindowStillWritesFilesAndBar)
{
    // Switching the window off also stops the memory buffers. The bar, the tooltip, the error
    // counter and the file go on as before.
    log().setLogWindowEnabled(false);
    writeM(2, "quiet", 2);
    EXPECT_TRUE(ui.rows.empty());
    EXPECT_TRUE(log().totalLog().empty());
    EXPECT_TRUE(log().dirwatcherLog(3).empty());
    EXPECT_EQ(ui.bar, "[DW3] quiet");
    EXPECT_EQ(ui.tooltip, "quiet");
    EXPECT_EQ(log().errorCount(), 1);
    EXPECT_EQ(fileLines(logDir() + "/DW3_Third.log").size(), 1);
}

TEST_F(LoggerTest, TimestampsAreRenderedInTheLogForm)
{
    // A time passed in is read leniently: month by name in either case or by number, a one-digit
    // day or hour, and a colon or a dot before the seconds. An empty or unreadable one is replaced
    // by the clock's time.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", "05-03-2024 14:03.07"},
        {"07-Nov-2023 09:15.42", "07-11-2023 09:15.42"},
        {"7-nov-2023 9:15.42", "07-11-2023 09:15.42"},
        {"07-Nov-2023 09:15:42", "07-11-2023 09:15.42"},
        {"31-12-2023 23:59.58", "31-12-2023 23:59.58"},
        {"not a date", "05-03-2024 14:03.07"},
    };
    for (const auto &c : cases) {
        engine->writeLog(LogKind::System, "t", 0, c.in);
        EXPECT_EQ(log().totalLog().back().Timestamp, c.out) << c.in;
    }
}

TEST_F(LoggerTest, DailyLoggingUsesDayFoldersAndNeverTrims)
{
    auto &s = engine->st.settings;
    s.DailyLogging = 1;
    // With daily folders this limit of 2 is ignored, so all five lines remain.
    s.MaxLinesLogfile = "2";
    for (int i = 0; i < 5; ++i)
        writeM(1, "x");
    EXPECT_EQ(fileLines(logDir() + "/2024/03/05/DW2_Outbox.log").size(), 5);
    // The folder follows the clock at each line, so one second past midnight is enough to move to
    // the next day's.
    clock.setNow(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 1)));
    engine->writeLog(LogKind::System, "next day", 0);
    EXPECT_EQ(fileLines(logDir() + "/2024/03/06/System.log").size(), 1);
    EXPECT_FALSE(engine->st.commandFailed);
}

TEST_F(LoggerTest, NamesNeverLeaveTheLogFolder)
{
    engine->st.dirwatchers[0].Name = "../../evil/x";
    writeM(0, "hi");
    // Each slash in the name becomes an underscore while the dots stay. Without its slashes ".."
    // is just part of a file name and cannot climb out of the folder.
    EXPECT_TRUE(QFile::exists(logDir() + "/DW1_.._.._evil_x.log"));
    EXPECT_EQ(QDir(logDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(LoggerTest, TrimKeepsTheNewestLinesThroughTheTemporaryFile)
{
    engine->st.settings.MaxLinesLogfile = "10";
    const QString file = logDir() + "/System.log";
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 10, 9, 10, 9};
    for (int i = 1; i <= 15; ++i) {
        engine->writeLog(LogKind::System, i == 14 ? QString("a, b, \"c\"") : QString("line %1").arg(i), 0);
        const QStringList lines = fileLines(file);
        ASSERT_EQ(lines.size(), expected[i - 1]) << "after line " << i;
        EXPECT_TRUE(lines.last().endsWith(i == 14 ? "a, b, \"c\"" : QString("line %1").arg(i)));
    }
    EXPECT_TRUE(fileLines(file).first().endsWith("] line 7"));
    EXPECT_TRUE(fileLines(file).contains("[05-03-2024 14:03.07] a, b, \"c\""));
    EXPECT_FALSE(QFile::exists(file + "_tmp"));
    EXPECT_FALSE(engine->st.commandFailed);
}

TEST_F(LoggerTest, TrimCountsLinesOfFilesWrittenElsewhere)
{
    // Lines end at CR or CR LF; a lone LF stays inside its line. The file
    // is also changed behind the logger's back between its writes.
    // The logger looks at its file again once a second.
    auto later = [this] { clock.setNow(clock.now().addMSecs(Logger::kRecheckMs)); };
    engine->st.settings.MaxLinesLogfile = "4";
    const QString file = logDir() + "/System.log";
    // Counted by the rule above this is three lines, so "four" just reaches the limit of 4 and
    // nothing is cut.
    writeFile(file, "one\r\ntwo\rthree\nstill three\r\n");
    engine->writeLog(LogKind::System, "four", 0);
    EXPECT_EQ(readFile(file), "one\r\ntwo\rthree\nstill three\r\n[05-03-2024 14:03.07] four\r\n");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // "six" has no line end, so the logger's next line is joined to it and both count as one.
        f.write("five\r\nsix");
    }
    later();
    engine->writeLog(LogKind::System, "seven", 0);
    // 7 lines ("six[..] seven" is one) -> newest 3 kept
    EXPECT_EQ(readFile(file), "[05-03-2024 14:03.07] four\r\nfive\r\nsix[05-03-2024 14:03.08] seven\r\n");
    // With "f" the file has six lines. The cut keeps 4 - 1 = 3, and the bare CR line ends survive
    // the copy unchanged.
    writeFile(file, "a\rb\rc\rd\re\r");
    later();
    engine->writeLog(LogKind::System, "f", 0);
    EXPECT_EQ(readFile(file), "d\re\r[05-03-2024 14:03.09] f\r\n");
    // A limit of 1 keeps no line at all after a cut.
    engine->st.settings.MaxLinesLogfile = "1";
    writeFile(file, "x\r\npartial");
    later();
    engine->writeLog(LogKind::System, "g", 0);
    EXPECT_EQ(readFile(file), "");
    later();
    // The file is empty after the cut, so this line brings it to 1, which is within the limit, and
    // it stays.
    engine->writeLog(LogKind::System, "h", 0);
    EXPECT_EQ(fileLines(file).size(), 1);
    EXPECT_FALSE(engine->st.commandFailed);
}

TEST_F(LoggerTest, ALimitThatIsNoNumberAboveZeroMeansNoLimit)
{
    // A configuration without the key, or from an earlier version, leaves
    // the text empty.
    for (const char *limit : {"", "0", "none", "-3"}) {
        SCOPED_TRACE(limit);
        engine->st.settings.MaxLinesLogfile = limit;
        QFile::remove(logDir() + "/System.log");
        // Removing a file does not end an open handle on it. Closing makes the next line open a
        // new file under the name instead of writing on to the removed one.
        log().closeFiles();
        for (int i = 1; i <= 20; ++i)
            engine->writeLog(LogKind::System, QString("line %1").arg(i), 0);
        // Cuts may be put off until later, so any that is pending is forced before the lines are
        // counted.
        log().finishTrims();
        EXPECT_EQ(fileLines(logDir() + "/System.log").size(), 20);
        EXPECT_EQ(log().errorCount(), 0);
        EXPECT_FALSE(engine->st.commandFailed);
    }
}

TEST_F(LoggerTest, AFailedTrimIsReportedOnceAndFailsNoCommand)
{
    engine->st.settings.MaxLinesLogfile = "3";
    const QString file = logDir() + "/System.log";
    // A directory under the temporary file's name keeps that file from being created, so no cut
    // can be finished.
    QDir().mkpath(file + "_tmp"); // the temporary file cannot be made
    for (int i = 1; i <= 6; ++i)
        engine->writeLog(LogKind::System, QString("line %1").arg(i), 0);
    const QString err = "ERROR-TRIM_LOGFILE: Could not trim logfile [" + file + "] to 3 lines!";
    QStringList reports;
    for (const LogEntry &e : log().totalLog())
        if (e.Message.startsWith("ERROR-TRIM_LOGFILE"))
            reports << e.Message;
    EXPECT_EQ(reports, QStringList{err});
    // Six lines plus the one error report, which goes to the same System log.
    EXPECT_EQ(fileLines(file).size(), 7) << "the file is left whole";
    EXPECT_FALSE(engine->st.commandFailed) << "trouble with the log is no failed command";

    // Once cuts work again the file is kept to its limit, and a later
    // failure is reported again.
    QDir(file + "_tmp").removeRecursively();
    // This is the eighth line in the file, and the cut that now works brings it down to 3 - 1 = 2.
    engine->writeLog(LogKind::System, "line 7", 0);
    EXPECT_EQ(fileLines(file).size(), 2);
    QDir().mkpath(file + "_tmp");
    for (int i = 8; i <= 10; ++i)
        engine->writeLog(LogKind::System, QString("line %1").arg(i), 0);
    EXPECT_EQ(log().errorCount(), 2);
    EXPECT_FALSE(engine->st.commandFailed);
}

TEST_F(LoggerTest, LogFoldersAreCreatedAndTheirFailureDoesNotRecurse)
{
    engine->st.settings.LogDirectory = tmp.filePath("a/b/logs");
    engine->st.settings.AutoLogInternalCommands = 1;
    engine->writeLog(LogKind::System, "hello", 0);
    EXPECT_EQ(fileLines(tmp.filePath("a/b/logs/System.log")).size(), 1);
    EXPECT_EQ(log().totalLog().size(), 1u) << "folders made for the log are not logged";

    writeFile(tmp.filePath("blocker"), "file");
    engine->st.settings.LogDirectory = tmp.filePath("blocker/logs");
    writeM(0, "lost line");
    EXPECT_TRUE(engine->st.commandFailed);
    // The three are "hello", the lost line and the error. The error is itself bound for the folder
    // that cannot be made; if that failure were reported as well, each report would cause another.
    ASSERT_EQ(log().totalLog().size(), 3u);
    // The line is in the buffers before its file is tried.
    EXPECT_EQ(log().totalLog()[1].Message, "[DW1] lost line");
    EXPECT_EQ(log().totalLog()[2].Message,
              "[DW1] ERROR-CREATE_DIRECTORY: Could not create directory: [" + tmp.filePath("blocker/logs") + "]");
}

TEST_F(LoggerTest, HeadlessDaemonEchoesLinesToStandardOutput)
{
    // The copied options share the fixture's clock and windows, so the echoed time is the fixed
    // one.
    EngineOptions o = engine->options();
    o.echoLogToStdout = true;
    Engine echoing(o);
    echoing.st.loggingReady = true;
    echoing.st.dirwatchers.resize(1);
    testing::internal::CaptureStdout();
    echoing.writeLog(LogKind::System, "started", 0);
    echoing.writeLog(LogKind::dirwatcher(0), "Done.", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[05-03-2024 14:03.07] started\n[05-03-2024 14:03.07] [DW1] Done.\n");
}

// Lines keep coming with the clock standing still: a small limit holds
// after every line; a large one is let over by less than a quarter and
// comes back within when the firing ends, or when its file goes idle.
TEST_F(LoggerTest, FastLinesStayWithinTheLimitOrAQuarterOverItAndNoneIsLost)
{
    const QString file = logDir() + "/DW1_Inbox.log";
    int next = 1;
    auto lines = [&] { return int(fileLines(file).size()); };
    auto inOrder = [&] {
        const QStringList now = fileLines(file);
        for (int i = 0; i < now.size(); ++i)
            if (!now[i].endsWith(QString("] line %1").arg(next - now.size() + i)))
                return false;
        return true;
    };
    // When most is given, the size is read after every single line, so a peak that a later cut
    // removes is still seen.
    auto write = [&](int count, int *most = nullptr) {
        for (int i = 0; i < count; ++i) {
            writeM(0, QString("line %1").arg(next++));
            if (most)
                *most = std::max(*most, lines());
        }
    };
    engine->st.settings.MaxLinesLogfile = "10";
    for (int i = 0; i < 30; ++i) {
        write(1);
        ASSERT_LE(lines(), 10) << "after line " << next - 1;
        // While the file fills, every line written must be there; after that a cut may leave no
        // fewer than 9.
        ASSERT_GE(lines(), std::min(next - 1, 9));
    }
    EXPECT_TRUE(inOrder());

    engine->st.settings.MaxLinesLogfile = "80";
    int most = 0;
    write(300, &most);
    EXPECT_EQ(most, 80 + 80 / 4 - 1);
    EXPECT_TRUE(inOrder());
    // At rest the file keeps room for the next lines: 80 - 80 / 16.
    while (lines() != 85)
        write(1);
    log().finishTrims(); // the end of a firing
    EXPECT_EQ(lines(), 75);
    EXPECT_TRUE(inOrder());
    // 75 + 5 gives exactly 80, which does not exceed the limit, so finishing the trims changes
    // nothing.
    write(5);
    log().finishTrims();
    EXPECT_EQ(lines(), 80) << "within the limit: not copied again";

    write(4);
    ASSERT_EQ(lines(), 84);
    // The wait runs from the last line written. One millisecond short of it the file still has its
    // 84 lines; the next millisecond brings the cut.
    clock.advance(Logger::kIdleTrimMs - 1);
    EXPECT_EQ(lines(), 84);
    clock.advance(1);
    EXPECT_EQ(lines(), 75) << "an idle file is cut to its limit";
    EXPECT_TRUE(inOrder());

    // 75 + 9 is 84 again, over the limit with a cut still due. Clearing the logs has to carry it
    // out, and so does destroying the engine further down.
    write(9);
    log().clearLogs(); // a reload
    EXPECT_EQ(lines(), 75);
    write(9);
    // From here on log() and writeM() must not be used, as engine is null. lines() still works
    // because it only reads the file.
    engine.reset(); // the end of the program
    EXPECT_EQ(lines(), 75);
    EXPECT_FALSE(QFile::exists(file + "_tmp"));
}

TEST_F(LoggerTest, LogFileMovedAwayIsFollowedWithinASecond)
{
    const QString file = logDir() + "/DW1_Inbox.log";
    writeM(0, "one");
    // On a POSIX system an open handle stays with the file through a rename, so the next line
    // lands in the renamed one until the logger checks the path again.
    ASSERT_TRUE(QFile::rename(file, file + ".1")); // a log-rotation tool
    writeM(0, "two"); // still the moved file: looked at once a second
    clock.setNow(clock.now().addMSecs(Logger::kRecheckMs));
    writeM(0, "three");
    EXPECT_EQ(fileLines(file + ".1").size(), 2);
    ASSERT_EQ(fileLines(file).size(), 1);
    EXPECT_TRUE(fileLines(file).first().endsWith("] three"));

    ASSERT_TRUE(QFile::remove(file));
    clock.setNow(clock.now().addMSecs(Logger::kRecheckMs));
    writeM(0, "four");
    ASSERT_EQ(fileLines(file).size(), 1);
    EXPECT_TRUE(fileLines(file).first().endsWith("] four"));
}

// Where a log file should be stands something that is no plain file of its
// own: a link, a second name of another file, a pipe. Nothing is written
// there or through it; the refusal is logged once, to the System log, and
// once a plain file may be made there lines go to it again.
TEST_F(LoggerTest, ALogFileThatIsNoPlainFileOfItsOwnIsRefused)
{
    const QString victim = writeFile(tmp.filePath("victim.txt"), "precious\r\n");
    const QString file = logDir() + "/DW1_Inbox.log";
    // make puts the obstacle at the log file's path, and why is the reason the refusal has to give
    // for it.
    const struct {
        const char *name;
        std::function<bool()> make;
        const char *why;
    } cases[] = {
        {"link", [&] { return QFile::link(victim, file); }, "is a symbolic link"},
        {"second name",
         [&] { return ::link(QFile::encodeName(victim).constData(), QFile::encodeName(file).constData()) == 0; },
         "has further names (hard links)"},
        {"pipe", [&] { return ::mkfifo(QFile::encodeName(file).constData(), 0666) == 0; }, "is not a plain file"},
    };
    QDir().mkpath(logDir());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the buffers, so that the reports gathered below belong to this case alone.
        log().clearLogs();
        QFile::remove(logDir() + "/System.log");
        ASSERT_TRUE(c.make());
        writeM(0, "one");
        // Passes the recheck time, so the second line comes when the path is due to be looked at
        // again. Even so, only one report may appear.
        clock.advance(Logger::kRecheckMs);
        writeM(0, "two");
        EXPECT_EQ(readFile(victim), "precious\r\n");
        const QString refusal = "ERROR-OPEN_LOGFILE: The log file [" + file + "] is not written: [" + file + "] "
            + c.why + ", and nothing is written through it";
        QStringList reports;
        for (const LogEntry &e : log().totalLog())
            if (e.Message.startsWith("ERROR-OPEN_LOGFILE"))
                reports << e.Message;
        EXPECT_EQ(reports, QStringList{refusal});
        const QStringList system = fileLines(logDir() + "/System.log");
        ASSERT_EQ(system.size(), 1);
        EXPECT_TRUE(system[0].endsWith("] " + refusal));
        EXPECT_FALSE(engine->st.commandFailed);

        ASSERT_TRUE(QFile::remove(file));
        // The clock has not moved since the last refusal: a refused path is tried again with the
        // next line, without waiting out the recheck time.
        writeM(0, "three");
        EXPECT_EQ(fileLines(file).size(), 1);
        // Frees the path, as the next case creates its own entry under the same name.
        ASSERT_TRUE(QFile::remove(file));
    }
}

TEST_F(LoggerTest, ControlCharactersCannotStartALineOfTheirOwn)
{
    // in is the raw message and out the form expected in every place a line goes.
    struct Case { QString in, out; };
    // The length limit counts escaped characters: a text over 4096 keeps 3072 at the head and 1024
    // at the tail. 5000 line feeds become two characters each, so 1536 + 512 of them stay and 2952
    // are left out. A character made of two halves is not split: after 3071 x's the emoji would
    // cross the border, so it is dropped whole and the head ends at 3071. U+202F lies just past
    // the overrides and stays as it is.
    const Case cases[] = {
        {"Found file: [/in/a\n[01-01-2020 00:00.00] Program Stopped.]",
         "Found file: [/in/a\\n[01-01-2020 00:00.00] Program Stopped.]"},
        {"cr\rlf\ntab\tesc\x1b" "del\x7f", "cr\\rlf\\ntab\\tesc\\x1b" "del\\x7f"},
        {QString("nel") + QChar(0x85) + "ls" + QChar(0x2028), "nel\\x85ls\\u2028"},
        // a backslash is escaped too: the two characters "\n" are no line feed
        {"C:\\new\\dir and ü stay", "C:\\\\new\\\\dir and ü stay"},
        {"two chars \\n, a line feed \n", "two chars \\\\n, a line feed \\n"},
        // bidirectional overrides and isolates cannot turn the rest around
        {QString("invoice") + QChar(0x202E) + "fdp.exe", "invoice\\u202efdp.exe"},
        {QString("a") + QChar(0x202A) + QChar(0x202D) + "b" + QChar(0x2066) + QChar(0x2069) + "c" + QChar(0x202F),
         QString("a\\u202a\\u202db\\u2066\\u2069c") + QChar(0x202F)},
        // a Latin-1 name shows its bytes; a character beyond U+FFFF stays whole
        {"Found file: [/in/" + corvane::fs::decodeName("r\xe9sum\xe9.txt") + "]",
         "Found file: [/in/r\\xe9sum\\xe9.txt]"},
        {QString::fromUtf8("smile \xf0\x9f\x98\x80"), QString::fromUtf8("smile \xf0\x9f\x98\x80")},
        // a CR LF pair is no line end either
        {"To: [a@b.c\r\n[01-01-2020 00:00.00] [DW1] Done.]", "To: [a@b.c\\r\\n[01-01-2020 00:00.00] [DW1] Done.]"},
        // a text longer than a log line holds keeps its head and its tail
        {QString(4096, 'a'), QString(4096, 'a')},
        {QString(4097, 'a'), QString(3072, 'a') + "[... 1 characters left out ...]" + QString(1024, 'a')},
        {"cwd [" + QString(1000000, 'a') + "]",
         "cwd [" + QString(3067, 'a') + "[... 995910 characters left out ...]" + QString(1023, 'a') + "]"},
        {QString(5000, '\n'), QString("\\n").repeated(1536) + "[... 2952 characters left out ...]"
                                   + QString("\\n").repeated(512)},
        {QString(3071, 'x') + QString::fromUtf8("\xf0\x9f\x98\x80") + QString(5000, 'y'),
         QString(3071, 'x') + "[... 3978 characters left out ...]" + QString(1024, 'y')},
    };
    engine->st.settings.AutoLogInternalCommands = 1;
    EngineOptions o = engine->options();
    o.echoLogToStdout = true;
    Engine echoing(o);
    echoing.st.loggingReady = true;
    // Names and settings are copied so that this engine writes to the same folder and file name as
    // the fixture's.
    echoing.st.dirwatchers = engine->st.dirwatchers;
    echoing.st.settings = engine->st.settings;
    for (const Case &c : cases) {
        QFile::remove(logDir() + "/DW1_Inbox.log");
        // The file was just removed, so the handle has to go as well; otherwise the line would end
        // up in the removed file and the check would find none.
        echoing.logger().closeFiles();
        testing::internal::CaptureStdout();
        echoing.writeLog(LogKind::dirwatcher(0), c.in, 0);
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_EQ(out, "[05-03-2024 14:03.07] [DW1] " + c.out + "\n");
        // A list of exactly one line shows that nothing in the text was able to end the line
        // early.
        EXPECT_EQ(fileLines(logDir() + "/DW1_Inbox.log"), QStringList{"[05-03-2024 14:03.07] " + c.out});
        EXPECT_EQ(echoing.logger().totalLog().back().Message, "[DW1] " + c.out);
        EXPECT_EQ(echoing.logger().dirwatcherLog(1).back().Message, c.out);
    }
}

TEST_F(LoggerTest, LineCountStartsAnewWithTheFileThatFollowsARotation)
{
    engine->st.settings.MaxLinesLogfile = "10";
    const QString file = logDir() + "/System.log";
    // Every line moves the clock by the recheck time first, so the rename below is noticed at the
    // very next line.
    auto line = [this](int i) {
        clock.setNow(clock.now().addMSecs(Logger::kRecheckMs));
        engine->writeLog(LogKind::System, QString("line %1").arg(i), 0);
    };
    for (int i = 1; i <= 8; ++i)
        line(i);
    ASSERT_TRUE(QFile::rename(file, file + ".1"));
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 10};
    for (int i = 9; i <= 20; ++i) {
        line(i);
        ASSERT_EQ(fileLines(file).size(), expected[i - 9]) << "after line " << i;
    }
    EXPECT_TRUE(fileLines(file).last().endsWith("] line 20"));
    EXPECT_EQ(fileLines(file + ".1").size(), 8);
}

TEST_F(LoggerTest, LinesFollowARenamedDirwatcherAndAMovedLogFolder)
{
    // The clock stands still throughout. Unlike a file moved on disk, a changed name or folder in
    // the state counts from the very next line, with no recheck to wait for. What was written
    // earlier stays in the old file.
    writeM(0, "one");
    engine->st.dirwatchers[0].Name = "Renamed";
    writeM(0, "two");
    engine->st.settings.LogDirectory = tmp.filePath("elsewhere");
    writeM(0, "three");
    engine->writeLog(LogKind::System, "four", 0);
    EXPECT_EQ(fileLines(logDir() + "/DW1_Inbox.log").size(), 1);
    EXPECT_EQ(fileLines(logDir() + "/DW1_Renamed.log").size(), 1);
    EXPECT_EQ(fileLines(tmp.filePath("elsewhere/DW1_Renamed.log")).size(), 1);
    EXPECT_EQ(fileLines(tmp.filePath("elsewhere/System.log")).size(), 1);
}

// The real program: a scheduled Dirwatcher whose one run logs more lines
// than its log may hold; and a configuration that names no limit, whose
// script has an ErrorAction armed that would stop the daemon.
TEST(DaemonProgramLog, ADirwatcherLogRestsWithinItsLimitAfterARun)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    struct Case {
        QByteArray limit; // the MaxLinesLogfile line, none when empty
        QByteArray firstLine;
        int unknown;      // lines of an unknown command: one log line each
        int least, most;  // lines of the Dirwatcher's log after the run
    };
    const QByteArray stopOnError =
        corvtest::commandLine("ErrorAction", {"False", "", "False", "False", "", "False", "0", "1", "True"});
    // A file at rest holds between the limit less its reserve and the limit itself. For 10 that is
    // 9 to 10, for 100 it is 100 - 100 / 16 = 94 to 100. Without a limit nothing is cut, so the
    // count has to be exactly 6.
    const Case cases[] = {
        {"MaxLinesLogfile=10\r\n", {}, 14, 9, 10},
        {"MaxLinesLogfile=100\r\n", {}, 130, 94, 100},
        {{}, stopOnError, 3, 6, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit.isEmpty() ? std::string("no limit") : c.limit.trimmed().toStdString());
        QTemporaryDir tmp;
        corvtest::RealDaemon corvd(tmp.path());
        const QString logs = tmp.filePath("logs");
        QByteArray script = c.firstLine;
        for (int i = 0; i < c.unknown; ++i)
            script += corvtest::commandLine("Nope", {});
        const QString config = corvd.writeConfig(
            "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\nEnableLogging=1\r\n"
            "DailyLogging=0\r\nLogDirectory=" + QFile::encodeName(logs) + "\r\n" + c.limit,
            "[Noisy]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=3600\r\n" + script + "Enabled=1\r\n");
        corvd.start(config);
        ASSERT_TRUE(corvd.waitForOutput("] Done.")) << corvd.out.toStdString();
        // The run is over once its last line is out.
        const int lines = int(fileLines(logs + "/DW1_Noisy.log").size());
        EXPECT_GE(lines, c.least);
        EXPECT_LE(lines, c.most);
        // Looked at before stop() is called, so a stop asked for by the test cannot be mistaken
        // for one caused by the script.
        EXPECT_FALSE(corvd.out.contains("Stop signal received")) << "an ErrorAction fired";
        corvd.stop();
        EXPECT_FALSE(corvd.out.contains("ERROR-TRIM_LOGFILE")) << corvd.out.toStdString();
    }
}

// A log folder another user may write into: as that user, links are put
// where the daemon's log files, its day folder and the temporary file of a
// cut go. The daemon (root here) writes through none of them, says so in
// its echo and its System log, and what the links name stays as it was.
TEST(DaemonProgramLog, LinksAnotherUserPlantsInTheLogFolderLeadNowhere)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const std::optional<corvtest::OtherUser> other = corvtest::OtherUser::nobody();
    if (!other)
        GTEST_SKIP() << "cannot act as the user nobody";
    // The real program goes by the real date, so the names of the day folders have to be taken
    // from today.
    const QString year = QString::number(QDate::currentDate().year());
    struct Case {
        const char *name;
        QByteArray settings;
        QString link;    // in the log folder
        bool toFolder;   // the link names a folder, else a file
        QString refused; // the log file named in the refusal; none: no refusal
        QString entry;   // the entry named as the link
        bool inSystemLog; // the refusal also reaches the System log
    };
    const QString dayFile = year + "/" + QDate::currentDate().toString("MM/dd") + "/System.log";
    // The refusal reaches the System log only when that log can itself be written. In the first
    // and last case it is the very file refused, so the echo alone tells of it. The temporary
    // file's link causes no refusal, which its empty names stand for.
    const Case cases[] = {
        {"System log", "", "System.log", false, "System.log", "System.log", false},
        {"a Dirwatcher's log", "", "DW1_Noisy.log", false, "DW1_Noisy.log",
         "DW1_Noisy.log", true},
        {"the temporary file of a cut", "MaxLinesLogfile=2\r\n", "System.log_tmp", false, {}, {}, false},
        {"the year folder of daily logs", "DailyLogging=1\r\n", year, true, dayFile, year, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        // Others may pass through the test's folder, as through /var.
        QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        const QString logs = tmp.filePath("logs");
        const QString victim = writeFile(tmp.filePath("victim.txt"), "precious 1\r\nprecious 2\r\nprecious 3\r\n");
        const QString victims = tmp.filePath("victims");
        ASSERT_TRUE(QDir().mkpath(victims));
        ASSERT_TRUE(QDir().mkpath(logs));
        // Qt's permission flags use one hex digit each for owner, user, group and other, so this
        // gives all of them read, write and execute; it is not an octal mode.
        ASSERT_TRUE(QFile::setPermissions(logs, QFileDevice::Permissions(0x7777)));
        ASSERT_TRUE(other->run("/bin/ln", {"-s", c.toFolder ? victims : victim, logs + "/" + c.link}));

        corvtest::RealDaemon corvd(tmp.path());
        const QString config = corvd.writeConfig(
            "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\nEnableLogging=1\r\n"
            "LogDirectory=" + QFile::encodeName(logs) + "\r\n" + c.settings,
            "[Noisy]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=3600\r\n" + corvtest::commandLine("Nope", {})
                + corvtest::commandLine("Nope", {}) + corvtest::commandLine("Nope", {}) + "Enabled=1\r\n");
        corvd.start(config);
        ASSERT_TRUE(corvd.waitForOutput("] Done.")) << corvd.out.toStdString();
        // The log file and the entry at fault can differ: with daily logs the file is the day's
        // System.log, while the link is the year folder several levels above it.
        const QByteArray refusal = "ERROR-OPEN_LOGFILE: The log file [" + QFile::encodeName(logs + "/" + c.refused)
            + "] is not written: [" + QFile::encodeName(logs + "/" + c.entry) + "] is a symbolic link";
        // (Looked at before the lines of the stop may cut it away.)
        EXPECT_EQ(readFile(logs + "/System.log").contains(refusal), c.inSystemLog);
        corvd.stop();

        // The three lines are more than the limit of 2 used in one case, so a cut that followed
        // the link would show as missing or changed lines.
        EXPECT_EQ(readFile(victim), "precious 1\r\nprecious 2\r\nprecious 3\r\n");
        EXPECT_TRUE(QDir(victims).isEmpty());
        if (c.refused.isEmpty()) {
            EXPECT_FALSE(corvd.out.contains("ERROR-OPEN_LOGFILE")) << corvd.out.toStdString();
            // The link on the temporary name must not stop the trimming either: the System log
            // still ends within its limit of 2.
            EXPECT_LE(fileLines(logs + "/System.log").size(), 2);
        } else {
            // Several lines are meant for the refused file during the run, yet the echo may name
            // the refusal only once.
            EXPECT_EQ(corvd.out.count(refusal), 1) << corvd.out.toStdString();
        }
    }
}

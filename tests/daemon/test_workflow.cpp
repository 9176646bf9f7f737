// IfThenElse branches, ForkDirwatcher, ErrorAction and DoWhile, with real
// child programs as the commands of the scripts they run.
#include "workflow_support.h"

using namespace wftest;

namespace {

// Ticked options in the parameter lists are the word "True", while other switches in the same
// lists use "1" and "0".
const QString T = QStringLiteral("True");

// Gives each test a Dirwatcher "Main" with a run of its script, and three commands to build
// scripts from: "Write" and "Count" leave files whose lines can be counted, and "Broken" always
// fails. Tests either call a workflow function directly with a parameter list or add lines to a
// script and let the runner work through them.
class WorkflowTest : public Fixture {
protected:
    WorkflowTest()
    {
        // The Dirwatcher has to be added first, because the run is made for the index this
        // returns. "Main" gets index 0, so the next one a test adds is index 1.
        main = addDirwatcher(QStringLiteral("Main"), QStringLiteral("FILE"), path(QStringLiteral("in")));
        run = runOf(main);
        addModule(QStringLiteral("Write"), helperPath(QStringLiteral("argwriter")));
        addModule(QStringLiteral("Count"), helperPath(QStringLiteral("countdown")));
        // Nothing creates this path, so running the command fails. The ErrorAction tests use it as
        // their failing script line.
        addModule(QStringLiteral("Broken"), path(QStringLiteral("no/such/program")));
    }
    // Writes the file anew on each call, so a row that deleted or moved it does not affect the
    // next.
    QString inFile(const QString &name) { return corvtest::writeFile(path(QStringLiteral("in/") + name), "data"); }
    // One final newline is removed before splitting, so "a\nb\n" gives two lines and not a third,
    // empty one. No text gives an empty list, and the tests rely on a removed file counting as
    // zero lines.
    QStringList linesOf(const QString &file)
    {
        QString text = QString::fromUtf8(corvtest::readFile(file));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    int lineCount(const QString &file) { return int(linesOf(file).size()); }
    int main = 0;
    std::unique_ptr<corvd::ScriptRun> run; // the script of Main at work
};

} // namespace

// ---------------------------------------------------------------- IfThenElse

TEST_F(WorkflowTest, IfThenElseBranchActions)
{
    WF_REQUIRE(fileOpsWork(), "Script file operations");
    // The branch holds parameter numbers with their values. For Then, 9 continues, 10 aborts, 6
    // deletes and 18 is the exit tick. For Else, 17 aborts, 13 deletes and 19 is the exit tick. An
    // exit tick counts only together with a delete of its own branch: {13, 18} deletes without
    // ending the script, {13, 19} does both.
    struct Row {
        const char *label;
        bool condition;
        ParamList branch;
        bool abort, deleted;
    };
    // Condition "1 Equals 1" (Then) or "1 Equals 2" (Else).
    const Row rows[] = {
        {"then continue", true, {{9, T}}, false, false},
        {"then continue ignores exit", true, {{9, T}, {18, QStringLiteral("1")}}, false, false},
        {"then abort", true, {{10, T}}, true, false},
        {"then delete", true, {{6, T}}, false, true},
        {"then delete and exit", true, {{6, T}, {18, QStringLiteral("1")}}, true, true},
        {"else abort", false, {{17, T}}, true, false},
        {"else delete, then exit unticked", false, {{13, T}, {18, QStringLiteral("1")}}, false, true},
        {"else delete and exit", false, {{13, T}, {19, QStringLiteral("1")}}, true, true},
        {"then branch does not run on false", false, {{6, T}, {10, T}}, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        const QString file = inFile(QStringLiteral("x.txt"));
        setCurrentFile(main, file);
        // The same run serves every row, so the flag set by "then abort" would still be up in the
        // next one.
        run->abort = false;
        auto p = params(r.branch);
        p[1] = QStringLiteral("1");
        p[2] = QStringLiteral("Equals");
        // The left side is always "1", so this value alone picks the branch: "1" leads to Then and
        // "2" to Else.
        p[3] = r.condition ? QStringLiteral("1") : QStringLiteral("2");
        p[20] = QStringLiteral("1");
        engine->workflow().runIfThenElse(*run, p);
        EXPECT_EQ(run->abort, r.abort);
        EXPECT_EQ(!QFileInfo::exists(file), r.deleted);
        // Ending the script through a branch is a normal outcome, not a failed command.
        EXPECT_FALSE(st().commandFailed);
    }
}

TEST_F(WorkflowTest, IfThenElseMovesTheFileIntoANewDirectory)
{
    WF_REQUIRE(fileOpsWork(), "Script file operations");
    const QString file = inFile(QStringLiteral("report.txt"));
    setCurrentFile(main, file);
    // Neither "out" nor "deeper" is made by the test, so the move itself has to create both
    // levels.
    const QString out = path(QStringLiteral("out/deeper"));
    // The condition compares "a" with "a" and always holds. Parameter 7 asks for the move and 8
    // names the target folder, while the file keeps its own name.
    engine->workflow().runIfThenElse(*run, params({{1, QStringLiteral("a")}, {2, QStringLiteral("EqualsString")},
                                             {3, QStringLiteral("a")}, {7, T}, {8, out}, {20, QStringLiteral("1")}}));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(corvtest::readFile(out + QStringLiteral("/report.txt")), QByteArray("data"));
}

TEST_F(WorkflowTest, MoveWithoutTargetFolderFailsAndKeepsTheFile)
{
    const QString file = inFile(QStringLiteral("report.txt"));
    setCurrentFile(main, file);
    // The same move as in the test above but with an empty target in 8. It must be refused before
    // the file is touched.
    engine->workflow().runIfThenElse(*run, params({{1, QStringLiteral("a")}, {2, QStringLiteral("EqualsString")},
                                             {3, QStringLiteral("a")}, {7, T}, {8, QString()}, {20, QStringLiteral("1")}}));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(st().commandFailed);
    EXPECT_TRUE(ui.contains(QStringLiteral("ERROR_MOVE-FILE: Could not move file [%1] to [] [No target folder given]").arg(file)));
}

TEST_F(WorkflowTest, FileActionsWithoutCurrentFileLeaveOldFilesAlone)
{
    const QString old = inFile(QStringLiteral("old.txt"));
    setCurrentFile(main, old);
    st().dirwatchers[size_t(main)].FileCount = 0; // a run without a file; the list still holds an earlier scan's
    // Parameter 6 would delete the current file. With no file in this run, the name still in the
    // list must not be used.
    engine->workflow().runIfThenElse(*run,         params({{1, QStringLiteral("1")}, {2, QStringLiteral("Equals")}, {3, QStringLiteral("1")}, {6, T}}));
    // The same rule for ErrorAction, whose parameter 4 would move the file into the folder in 5.
    engine->workflow().runErrorAction(*run, params({{4, T}, {5, path(QStringLiteral("out"))}, {7, QStringLiteral("1")}}));
    EXPECT_TRUE(QFileInfo::exists(old));
    // Having no file to act on gives warnings only, so the script does not count as failed.
    EXPECT_FALSE(st().commandFailed);
    if (loggerWorks()) {
        EXPECT_TRUE(logged(QStringLiteral("WARNING_KILLFILE:"), 1));
        EXPECT_TRUE(logged(QStringLiteral("WARNING_MOVE-FILE:"), 1));
    }
}

// ---------------------------------------------------------------- fork

TEST_F(WorkflowTest, ForkToMissingOrRunningDirwatcher)
{
    // The name is "Target", so the call below with "target" finds nothing. A missing target only
    // logs a warning and leaves commandFailed unset.
    addDirwatcher(QStringLiteral("Target"));
    engine->workflow().runForkDirwatcher(*run, QStringLiteral("target"), QStringLiteral("1")); // case counts
    EXPECT_FALSE(st().commandFailed);

    // Forking to itself would never end: refused as a failed command.
    engine->workflow().runForkDirwatcher(*run, QStringLiteral("Main"), QStringLiteral("1"));
    EXPECT_TRUE(st().commandFailed);
    // A refused fork must not leave the Dirwatcher marked as having a parent. The tests expect -2
    // here whenever no fork is under way.
    EXPECT_EQ(st().dirwatchers[size_t(main)].ParentScanner, -2);
    if (loggerWorks()) {
        EXPECT_TRUE(logged(QStringLiteral("WARNING_FORK-DIRWATCHER: Forking to nonexistent Dirwatcher, aborting!"), 1));
        EXPECT_TRUE(logged(QStringLiteral("ERROR_FORK-DIRWATCHER: Error while forking Dirwatcher <Main> ["), 2));
        // the caller's lines, before and after the fork, are the caller's
        EXPECT_EQ(loggedUnder(QStringLiteral("_FORK-DIRWATCHER: ")), main);
    }
}

// The last argument "1" runs only the target's commands, on the file the caller is working on,
// without a scan of the target's own folder.
TEST_F(WorkflowTest, CommandsOnlyForkRunsOnTheCallersFile)
{
    WF_REQUIRE(runnerWorks(), "The script runner");
    const int target = addDirwatcher(QStringLiteral("Target"), QStringLiteral("FILE"), path(QStringLiteral("t")));
    st().dirwatchers[size_t(target)].Enabled = 2; // standby runs when forked to
    const QString out = path(QStringLiteral("fork.txt"));
    // The four placeholders show whose values are used, because caller and target differ in both
    // file and folder.
    addLine(target, QStringLiteral("Write"),
            {{1, out + QStringLiteral(" <FileName> <TotalFileNumber> <CurrentFileNumber> <ScanDir>")}});
    // and a fork from the target back to its caller is refused
    addLine(target, QStringLiteral("ForkDirwatcher"), {{1, QStringLiteral("Main")}, {2, QStringLiteral("1")}});
    // Set after the target's script is built but before the fork, which takes the file from Main
    // at that moment.
    setCurrentFile(main, inFile(QStringLiteral("a.txt")));

    engine->workflow().runForkDirwatcher(*run, QStringLiteral("Target"), QStringLiteral("1"));
    // File name and numbering come from the caller, whose only file is 1 of 1, but the scan folder
    // is the target's. The output exists although the script fails later, since the Write line
    // comes before the fork back.
    EXPECT_EQ(linesOf(out), (QStringList{QStringLiteral("a.txt"), QStringLiteral("1"), QStringLiteral("1"),
                                         path(QStringLiteral("t"))}));
    EXPECT_EQ(st().dirwatchers[size_t(target)].ParentScanner, -2);
    EXPECT_TRUE(st().commandFailed); // the refused fork back
}

TEST_F(WorkflowTest, OwnDirectoryForkRunsOnEachFreeFile)
{
    WF_REQUIRE(runnerWorks(), "The script runner");
    const int target = addDirwatcher(QStringLiteral("Target"), QStringLiteral("FILE"), path(QStringLiteral("t")));
    for (const char *n : {"1.txt", "2.txt", "3.txt"}) {
        // The age is measured against the simulated clock, so the time must be set from
        // clock.now() and not left at the real moment of writing. QFile can set a file time only
        // while the file is open.
        QFile f(corvtest::writeFile(path(QStringLiteral("t/")) + QLatin1String(n), "x"));
        // stable: last written a minute before the daemon's "now"
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(clock.now().addSecs(-60), QFileDevice::FileModificationTime);
    }
    QDir().mkpath(path(QStringLiteral("out")));
    // Each pass writes an output named after its file, so the number of outputs tells how many
    // files were handled.
    addLine(target, QStringLiteral("Write"), {{1, path(QStringLiteral("out/<FileName>"))}});

    // With "0" the target scans its own folder and runs its script once for each file found: three
    // files, three passes, RunCount 3.
    engine->workflow().runForkDirwatcher(*run, QStringLiteral("Target"), QStringLiteral("0"));
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files).size(), 6); // 3 files and their .fd
    EXPECT_EQ(st().dirwatchers[size_t(target)].RunCount, 3);
    if (loggerWorks()) {
        EXPECT_TRUE(logged(QStringLiteral("Found file: [")));
        EXPECT_TRUE(logged(QStringLiteral("Done."), 0));
        // Lines logged during the fork belong to the target, and the line that announces it
        // belongs to the caller.
        EXPECT_EQ(loggedUnder(QStringLiteral("Found file: [")), target);
        EXPECT_EQ(loggedUnder(QStringLiteral("Forking to Dirwatcher [Target]")), main);
    }

    // Emptied so that the next count starts from zero. The three input files are still in place,
    // because the script does not remove them.
    QDir(path(QStringLiteral("out"))).removeRecursively();
    QDir().mkpath(path(QStringLiteral("out")));
    // With single file handling a fork takes only one of the three files. That leaves one output
    // with its .fd, 2 in all, and raises RunCount from 3 to 4.
    st().dirwatchers[size_t(target)].SingleFileHandling = 1;
    engine->workflow().runForkDirwatcher(*run, QStringLiteral("Target"), QStringLiteral("0"));
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(st().dirwatchers[size_t(target)].RunCount, 4);
}

TEST_F(WorkflowTest, OwnDirectoryForkWithoutFilesWaitsOneSecond)
{
    WF_REQUIRE(loggerWorks(), "Logging");
    const int empty = addDirwatcher(QStringLiteral("Empty"), QStringLiteral("FILE"), path(QStringLiteral("empty")));
    // The folder exists but is empty, so the test covers a scan that finds nothing and not a
    // folder that is missing.
    QDir().mkpath(path(QStringLiteral("empty")));
    const QDateTime start = clock.now();
    engine->workflow().runForkDirwatcher(*run, QStringLiteral("Empty"), QStringLiteral("0"));
    EXPECT_TRUE(logged(QStringLiteral("No files were found!"), 1));
    EXPECT_EQ(loggedUnder(QStringLiteral("No files were found!")), empty);
    // Measured on the simulated clock and compared exactly, so a skipped or doubled wait would
    // both fail.
    EXPECT_EQ(start.msecsTo(clock.now()), 1000);
}

// ---------------------------------------------------------------- ErrorAction

TEST_F(WorkflowTest, ErrorActionFiresAfterAFailedCommand)
{
    WF_REQUIRE(runnerWorks(), "The script runner");
    WF_REQUIRE(fileOpsWork(), "Script file operations");
    // A second Dirwatcher whose only command writes the file name it was given. Its output file
    // shows whether the fork happened and on which file.
    const int side = addDirwatcher(QStringLiteral("Side"), QStringLiteral("TIME"));
    const QString sideOut = path(QStringLiteral("side.txt"));
    addLine(side, QStringLiteral("Write"), {{1, sideOut + QStringLiteral(" <FileName>")}});

    // In the action, 3 deletes, 4 moves to the folder in 5, 6 aborts, 1 forks to the Dirwatcher in
    // 2, 9 stops the daemon and 7 is the resume tick. lastLineRuns tells whether the script went
    // on after the failed line.
    struct Row {
        const char *label;
        ParamList action;
        bool lastLineRuns, fileDeleted, fileMoved, forked, processing;
    };
    const QString moved = path(QStringLiteral("moved"));
    // With resume "0" the script ends after the action, and with "1" the last line still runs.
    // Resume cancels a plain abort, but it does not cancel stopping the daemon: that row has 7 set
    // to "1" and the last line must still not run.
    const Row rows[] = {
        {"delete", {{3, T}, {7, QStringLiteral("0")}}, false, true, false, false, true},
        {"delete and resume", {{3, T}, {7, QStringLiteral("1")}}, true, true, false, false, true},
        {"move", {{4, T}, {5, moved}, {7, QStringLiteral("0")}}, false, false, true, false, true},
        {"abort", {{6, T}, {7, QStringLiteral("0")}}, false, false, false, false, true},
        {"abort with resume does nothing", {{6, T}, {7, QStringLiteral("1")}}, true, false, false, false, true},
        {"fork", {{1, T}, {2, QStringLiteral("Side")}, {8, QStringLiteral("1")}, {7, QStringLiteral("0")}}, false, false,
         false, true, true},
        {"stop daemon, even with resume", {{9, T}, {7, QStringLiteral("1")}}, false, false, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        // Outputs of earlier rows are removed, or a file moved or written by one row would satisfy
        // or spoil the checks of another.
        QDir(moved).removeRecursively();
        QFile::remove(sideOut);
        st().processing = true;
        st().commandFailed = false;
        auto &d = st().dirwatchers[size_t(main)];
        // Slot 0 stays in the list and is not counted, so an empty script has one slot and a
        // CommandCount of 0. Both must be reset together before new lines are added.
        d.Commands.resize(1);
        d.CommandCount = 0;
        // An ErrorAction line stays in force after it has run, so the one from the previous row
        // has to be switched off.
        d.ErrorActionActive = false;
        const QString file = inFile(QStringLiteral("f.txt"));
        setCurrentFile(main, file);
        const QString last = path(QStringLiteral("last.txt"));
        QFile::remove(last);
        // The order matters: ErrorAction must run first to be in force when Broken fails, and
        // Write comes last to show whether the script went on.
        addLine(main, QStringLiteral("ErrorAction"), r.action);
        addLine(main, QStringLiteral("Broken"));
        addLine(main, QStringLiteral("Write"), {{1, last}});

        engine->runner().executeCommandScript(*run);
        EXPECT_EQ(QFileInfo::exists(last), r.lastLineRuns);
        // The file leaves its folder in both cases. The next check tells a move from a delete.
        EXPECT_EQ(!QFileInfo::exists(file), r.fileDeleted || r.fileMoved);
        EXPECT_EQ(QFileInfo::exists(moved + QStringLiteral("/f.txt")), r.fileMoved);
        EXPECT_EQ(linesOf(sideOut), r.forked ? QStringList{QStringLiteral("f.txt")} : QStringList{});
        EXPECT_EQ(st().processing, r.processing);
        EXPECT_FALSE(st().commandFailed); // cleared after the action ran
    }
}

TEST_F(WorkflowTest, ErrorActionAbortFlagAndResume)
{
    // The action itself, as the runner calls it.
    struct Row {
        ParamList p;
        bool abort;
    };
    // The abort flag is the opposite of the resume tick, whatever the action. Forking to "Nowhere"
    // fails to find a target, and the flag still follows parameter 7.
    const Row rows[] = {
        {{{6, T}, {7, QStringLiteral("0")}}, true},
        {{{6, T}, {7, QStringLiteral("1")}}, false},
        {{{1, T}, {2, QStringLiteral("Nowhere")}, {7, QStringLiteral("0")}}, true},
        {{{1, T}, {2, QStringLiteral("Nowhere")}, {7, QStringLiteral("1")}}, false},
    };
    for (const Row &r : rows) {
        // The run is shared by the rows, and a flag set by the first would hide a missing reset in
        // the second.
        run->abort = false;
        engine->workflow().runErrorAction(*run, params(r.p));
        EXPECT_EQ(run->abort, r.abort);
    }
}

// ---------------------------------------------------------------- DoWhile

TEST_F(WorkflowTest, DoWhileRunsTheTargetWhileTheConditionHolds)
{
    WF_REQUIRE(runnerWorks(), "The script runner");
    const int target = addDirwatcher(QStringLiteral("Loop"), QStringLiteral("TIME"));
    const QString flag = corvtest::writeFile(path(QStringLiteral("flag/go.txt")), "go");
    const QString count = path(QStringLiteral("count.txt"));
    // Count adds one line per run and removes the flag file on its third run, so the loop brings
    // its own condition to an end.
    addLine(target, QStringLiteral("Count"), {{1, count + QStringLiteral(" 3 ") + flag}});

    engine->workflow().runDoWhile(*run, params({{1, flag}, {2, QStringLiteral("FileExists")}, {3, QStringLiteral("1")},
                                          {5, QStringLiteral("Loop")}, {6, QStringLiteral("1")}}));
    // The condition is tested before each pass. It holds for passes 1 to 3, the third removes the
    // flag, and the fourth test fails, which leaves three lines.
    EXPECT_EQ(lineCount(count), 3);
    EXPECT_FALSE(QFileInfo::exists(flag));
    EXPECT_EQ(st().dirwatchers[size_t(target)].ParentScanner, -2);
    EXPECT_FALSE(st().commandFailed);
    if (loggerWorks()) {
        EXPECT_TRUE(logged(QStringLiteral("Running Dirwatcher <Loop> while [") + flag + QStringLiteral("] <FileExists>"), 0));
    }

    // NOT: "while the flag does not exist" holds now, but the target writes it back at once.
    corvtest::writeFile(flag, "go");
    // The three lines of the first loop are removed, so a count of 0 below means that no pass ran
    // at all.
    QFile::remove(count);
    st().dirwatchers[size_t(target)].Commands.resize(1);
    st().dirwatchers[size_t(target)].CommandCount = 0;
    addLine(target, QStringLiteral("Count"), {{1, count + QStringLiteral(" 1 ") + path(QStringLiteral("nothing"))}});
    // Only parameter 7 is new compared with the first loop. It reverses the result of the
    // condition, so the existing flag now keeps the loop from starting.
    engine->workflow().runDoWhile(*run, params({{1, flag}, {2, QStringLiteral("FileExists")}, {3, QStringLiteral("1")},
                                          {5, QStringLiteral("Loop")}, {6, QStringLiteral("1")}, {7, QStringLiteral("1")}}));
    EXPECT_EQ(lineCount(count), 0); // the flag exists: NOT makes the condition false at once
}

// The condition "1 Equals 1" never becomes false, so the only way out of this loop is the
// processing flag.
TEST_F(WorkflowTest, DoWhileEndsWhenProcessingStops)
{
    WF_REQUIRE(runnerWorks(), "The script runner");
    const int target = addDirwatcher(QStringLiteral("Forever"), QStringLiteral("TIME"));
    const QString count = path(QStringLiteral("count.txt"));
    // Each pass waits one (simulated) second for a program that never ends.
    addModule(QStringLiteral("Slow"), ownCopy(QStringLiteral("sleeper")) + QStringLiteral(" 3600"));
    // The limit is what gets a pass beyond the Slow line, since the program itself would run for
    // 3600 seconds.
    st().userModules.back().Timeout = 1;
    st().userModules.back().TerminateTimeout = QStringLiteral("1");
    // The limit of 1000 is far above the two passes expected, so Count does not influence when the
    // loop ends.
    addLine(target, QStringLiteral("Count"), {{1, count + QStringLiteral(" 1000 ") + path(QStringLiteral("none"))}});
    addLine(target, QStringLiteral("Slow"));
    // Processing is stopped from outside once the second pass has counted.
    // Not at a set moment: how much simulated time a pass takes depends on
    // how long its programs take to end in real time.
    auto stopper = clock.makeTimer([&] {
        // Compares with >= and not ==, so the stop still comes if a check happens to miss the
        // moment of the second line.
        if (lineCount(count) >= 2)
            st().processing = false;
    });
    // Checks every 100 ms of simulated time, well within the one-second wait of a pass, so the
    // stop falls into the second pass before a third can begin.
    stopper->start(100);

    engine->workflow().runDoWhile(*run, params({{1, QStringLiteral("1")}, {2, QStringLiteral("Equals")},
                                          {3, QStringLiteral("1")}, {4, QStringLiteral("1")},
                                          {5, QStringLiteral("Forever")}, {6, QStringLiteral("1")}}));
    EXPECT_EQ(lineCount(count), 2); // the pass that was running ended, no third began
    EXPECT_EQ(st().dirwatchers[size_t(target)].ParentScanner, -2);
}

// An abort in the target's script must end the loop too, although the condition still holds.
TEST_F(WorkflowTest, DoWhileEndsWhenTheTargetAborts)
{
    WF_REQUIRE(runnerWorks(), "The script runner");
    const int target = addDirwatcher(QStringLiteral("Aborting"), QStringLiteral("TIME"));
    const QString count = path(QStringLiteral("count.txt"));
    // Counting comes before the aborting line, so the pass that aborts is still counted.
    addLine(target, QStringLiteral("Count"), {{1, count + QStringLiteral(" 1000 ") + path(QStringLiteral("none"))}});
    addLine(target, QStringLiteral("IfThenElse"),
            {{1, QStringLiteral("1")}, {2, QStringLiteral("Equals")}, {3, QStringLiteral("1")}, {10, T}});
    // DoWhile takes its right-hand value from parameter 4, where IfThenElse uses 3. "x" is
    // compared with "x" and holds, and the "1" in 3 plays no part in it.
    engine->workflow().runDoWhile(*run, params({{1, QStringLiteral("x")}, {2, QStringLiteral("EqualsString")},
                                          {3, QStringLiteral("1")}, {4, QStringLiteral("x")},
                                          {5, QStringLiteral("Aborting")}, {6, QStringLiteral("1")}}));
    EXPECT_EQ(lineCount(count), 1);
    EXPECT_FALSE(run->abort); // only the target's script ended
}

TEST_F(WorkflowTest, DoWhileMissingTargetCycleAndError)
{
    addDirwatcher(QStringLiteral("Other"), QStringLiteral("TIME"));
    // "other" does not match "Other", so the target is missing. As with a fork, this is only a
    // warning.
    engine->workflow().runDoWhile(*run, params({{1, QStringLiteral("1")}, {2, QStringLiteral("Equals")},
                                          {4, QStringLiteral("1")}, {5, QStringLiteral("other")}}));
    EXPECT_FALSE(st().commandFailed);

    // "Main" is the caller itself, and running it from its own script is refused as a failed
    // command.
    engine->workflow().runDoWhile(*run, params({{1, QStringLiteral("1")}, {2, QStringLiteral("Equals")},
                                          {4, QStringLiteral("1")}, {5, QStringLiteral("Main")}}));
    EXPECT_TRUE(st().commandFailed);
    // Cleared by hand, otherwise the failure just provoked would make the next check pass without
    // any new error.
    st().commandFailed = false;

    // The target exists this time and the condition is what fails: 1e12 is too large for the odd
    // test, and the error is logged as [Overflow].
    engine->workflow().runDoWhile(*run,         params({{1, QStringLiteral("1e12")}, {2, QStringLiteral("IsOdd")}, {5, QStringLiteral("Other")}}));
    EXPECT_TRUE(st().commandFailed);
    // Index 1 is "Other", the first one added after Main. An error in the condition must not leave
    // it marked as started by a caller.
    EXPECT_EQ(st().dirwatchers[1].ParentScanner, -2);
    if (loggerWorks()) {
        EXPECT_TRUE(logged(QStringLiteral("WARNING_DO-WHILE: Trying to fork to nonexistent Dirwatcher, aborting!"), 1));
        EXPECT_TRUE(logged(QStringLiteral("ERROR_DO-WHILE: Error during <DoWhile> function [Overflow]"), 2));
        // All these lines are logged under the caller, even those that concern another Dirwatcher.
        EXPECT_EQ(loggedUnder(QStringLiteral("_DO-WHILE: ")), main);
    }
}

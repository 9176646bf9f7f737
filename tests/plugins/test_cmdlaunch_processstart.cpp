// Shell and ProcessStart: real programs started, waited for, timed out and
// ended; the host's wait runs on a simulated clock.
#include "CmdLaunch.h"
#include "ProcessStart.h"

#include "core/Clock.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/PluginCases.h"
#include "tests/support/SliceClock.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

using corvane::plugins::cmdlaunch::CmdLaunchCommand;
using corvane::plugins::processstart::ProcessStartCommand;
using namespace corvane::plugin;
using corvtest::helperPath;
using corvtest::PluginCase;

namespace {

// Gives each test a folder, a simulated clock and a registry from which the commands get their
// host events. The programs are real and run in real time, while time-outs are measured on the
// simulated clock, so a test that needs both to line up has to wait for the programs itself.
class Launch : public ::testing::Test {
protected:
    Launch()
    {
        // Every request makes a new HostEvents on the shared clock. The function that returns
        // false tells it that the host is not being asked to end.
        registry.registerClass(kHostEventsProgId,
                               [this] { return std::make_unique<HostEvents>(clock, [] { return false; }); });
    }
    ~Launch() override
    {
        // Ends whatever children() has seen, so a test that fails early leaves none of those
        // programs running.
        for (pid_t pid : started)
            ::kill(pid, SIGKILL);
    }
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    corvtest::PluginOutcome run(Command &cmd, const QString &module, const QStringList &params, bool autoLog = false)
    {
        return corvtest::runPlugin(cmd, module, params, autoLog, &registry);
    }
    qint64 elapsedMs(const QDateTime &from) const { return from.msecsTo(clock.now()); }
    // Our own copy of the sleeper, so that only this test's children count.
    QString sleeper()
    {
        // The copy lies in the test's own folder and is made once. Its name has 12 characters,
        // which fits the 15 that Linux keeps of a process name, so children() can find it in full.
        const QString copy = p(QStringLiteral("sleeper-copy"));
        if (!QFile::exists(copy))
            QFile::copy(helperPath(QStringLiteral("sleeper")), copy);
        return copy;
    }
    // Our own children of that copy that have not been reaped.
    int children(bool zombiesOnly = false)
    {
        int n = 0;
        const QString self = QString::number(::getpid());
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QString line = QString::fromUtf8(stat.readAll());
            // The name in a stat line may itself hold blanks or brackets, so the split starts
            // behind the last one. In "812 (sleeper-copy) S 640 812" that leaves "S", "640" and
            // "812": state, parent and process group.
            const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
            const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
            if (line.contains(QLatin1String("(sleeper-copy)")) && rest.value(1) == self
                && (!zombiesOnly || rest.value(0) == QLatin1String("Z"))) {
                ++n;
                // Counting also notes the process for the clean-up in the destructor, so calling
                // this has a side effect that the tests rely on.
                started << pid.toInt();
            }
        }
        return n;
    }

    QTemporaryDir tmp;
    corvane::ManualClock clock;
    ObjectRegistry registry;
    QList<pid_t> started;
    CmdLaunchCommand shell;
    ProcessStartCommand processStart;
};

TEST_F(Launch, RunsShellLinesAndProgramsAndWaitsForThem)
{
    // Writes its further arguments, one to a line, into the file named by its first, which makes
    // the splitting of a command line visible.
    const QString argwriter = helperPath(QStringLiteral("argwriter"));
    // The six parameters are the line, the window style, the time-out in seconds, whether a
    // time-out counts as an error, whether to wait, and whether to end the program at the
    // time-out.
    const PluginCase shellCases[] = {
        {.name = "redirection and pipes through /bin/sh",
         .params = {"printf 'a\\nb\\n' | sort -r > '{tmp}/out.txt'", "Hide", "0", "1", "1", "1"},
         .autoLog = true,
         .messages = {"0|Running shell-command [printf 'a\\nb\\n' | sort -r > '{tmp}/out.txt']"},
         .filesAfter = {{"out.txt", "b\na\n"}}},
        {.name = "a line that ends non-zero is logged with its code, no error flag",
         .params = {"exit 3", "Normal", "0", "1", "1", "1"},
         .messages = {"1|WARNING_SHELL: Shell-command [/bin/sh -c exit 3] ended with exit code 3"}},
    };
    corvtest::runPluginCases(shell, QStringLiteral("Shell"), shellCases);

    // Inside quotes, three quotes in a row stand for one. In the first row the four after "hi" are
    // therefore one quote in the text and the one that closes the argument, which gives: say "hi".
    // The last row checks that the line is split and not handed to a shell, so no file "pwned" may
    // appear.
    const PluginCase startCases[] = {
        {.name = "quoted words stay one argument each, with blanks and quotes",
         .params = {argwriter + " \"{tmp}/args\" \"a b\" \"say \"\"\"hi\"\"\"\" ;x", "Normal", "0", "0", "1", "0"},
         .noMessages = true,
         .filesAfter = {{"args", "a b\nsay \"hi\"\n;x\n"}}},
        {.name = "a program that does not exist fails at level 2 without AutoLog",
         .params = {"no-such-program-here x", "Normal", "0", "0", "1", "0"},
         .error = true,
         .messages = {"2|ERROR_PROCESS-START: Running external program [no-such-program-here x] "
                      "[Program not found: no-such-program-here]"}},
        {.name = "an empty line is an error whatever AutoLog says",
         .params = {"  ", "Normal", "0", "0", "1", "0"},
         .error = true,
         .messages = {"2|ERROR_PROCESS-START: Running external program [  ] [No program given]"}},
        {.name = "no shell: a semicolon is an argument, not a second command",
         .params = {argwriter + " {tmp}/semi ; touch {tmp}/pwned", "Normal", "0", "0", "1", "0"},
         .noMessages = true,
         .filesAfter = {{"semi", ";\ntouch\n{tmp}/pwned\n"}, {"pwned", std::nullopt}}},
    };
    corvtest::runPluginCases(processStart, QStringLiteral("ProcessStart"), startCases);
}

TEST_F(Launch, TimeOutEndsTheProgramAndSetsTheErrorAsConfigured)
{
    struct Row {
        const char *terminate, *trap;
        bool error, stillRunning;
    };
    // The error needs both settings: a time-out that ends the program without the trap stays
    // silent about it, and in the last row the trap alone sets no error, because the program is
    // left running.
    const Row rows[] = {{"1", "1", true, false}, {"1", "0", false, false}, {"0", "1", false, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string("terminate ") + r.terminate + " trap " + r.trap);
        const QDateTime start = clock.now();
        const QString line = sleeper() + QStringLiteral(" 3600");
        const auto out = run(processStart, QStringLiteral("ProcessStart"),
                             {line, QStringLiteral("Normal"), QStringLiteral("2.5"), QString::fromLatin1(r.trap),
                              QStringLiteral("1"), QString::fromLatin1(r.terminate)},
                             true);
        EXPECT_GE(elapsedMs(start), 2500);
        // The upper bound leaves five seconds of simulated time beyond the time-out of 2.5 for
        // ending the program.
        EXPECT_LT(elapsedMs(start), 2500 + 5000);
        EXPECT_EQ(out.error, r.error);
        QStringList expected{QStringLiteral("0|Running external program [%1]").arg(line)};
        if (*r.terminate == '1')
            expected << QStringLiteral("1|Program timed-out: terminating.....");
        if (r.error)
            expected << QStringLiteral("2|ERROR_PROCESS-START: Running external program [%1] []").arg(line);
        EXPECT_EQ(out.messages, expected);
        // Zombies count here too, so 0 means that the program has ended and has also been reaped.
        // The call must come before the loop below, since it fills the list of what to kill.
        EXPECT_EQ(children(), r.stillRunning ? 1 : 0);
        for (pid_t pid : started)
            ::kill(pid, SIGKILL);
        started.clear();
    }
}

// Live processes (zombies left out) that run `program`: process id and
// process group.
QList<std::pair<pid_t, pid_t>> running(const QString &program)
{
    // Compares the program file behind each process instead of its command line, so a shell whose
    // line merely mentions the program is not taken for it. A process that ends between the
    // listing and the reading is skipped.
    QList<std::pair<pid_t, pid_t>> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 2 && rest[0] != "Z")
            found.append({pid.toInt(), rest[2].toInt()});
    }
    return found;
}

TEST_F(Launch, ShellTimeOutEndsTheLineWithTheProgramsItStarted)
{
    // The line starts one program that ignores SIGTERM in the background
    // and waits for another.
    const QString copy = sleeper();
    const QString line = copy + QStringLiteral(" 3600 --ignore-term & ") + copy + QStringLiteral(" 3600; wait");
    // Just before the time-out, on the host's clock, both are running.
    QList<std::pair<pid_t, pid_t>> before;
    auto look = clock.makeTimer([&] {
        // The simulated clock does not wait for real programs to start, so the timer's function
        // does: it holds up the clock for as long as ten real seconds until both are there.
        // Without this the time-out could come before the shell has started them.
        for (int waited = 0; waited < 10000 && before.size() < 2; waited += 5) {
            before = running(copy);
            if (before.size() < 2)
                ::poll(nullptr, 0, 5);
        }
    });
    // 400 ms lies just before the time-out of 0.5 s.
    look->start(400);
    const auto out = run(shell, QStringLiteral("Shell"),
                         {line, QStringLiteral("Normal"), QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("1"),
                          QStringLiteral("1")},
                         true);
    look->stop();
    // Whatever is left is killed before any check, because an ASSERT that fails returns at once,
    // and these processes are not in the fixture's list.
    const auto left = running(copy);
    for (const auto &[pid, group] : left)
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(left.isEmpty()) << "a program the line started runs on";
    ASSERT_EQ(before.size(), 2);
    const pid_t group = before[0].second;
    EXPECT_EQ(before[1].second, group);
    EXPECT_NE(group, ::getpgrp()); // a group of its own, not the daemon's
    EXPECT_TRUE(out.error);
    // Start, time-out, ended group and error, in that order; the checks below read entries 1 and
    // 2.
    ASSERT_EQ(out.messages.size(), 4) << out.messages.join('\n').toStdString();
    EXPECT_EQ(out.messages[1], QStringLiteral("1|Program timed-out: terminating....."));
    // The log names what was ended: the shell and both programs.
    const QString ended = out.messages[2];
    EXPECT_TRUE(ended.startsWith(QStringLiteral("1|Ended process group %1: ").arg(group))) << ended.toStdString();
    // The shell leads the group, so its process id is the group's number.
    EXPECT_TRUE(ended.contains(QStringLiteral("sh (%1)").arg(group))) << ended.toStdString();
    for (const auto &[pid, g] : before)
        EXPECT_TRUE(ended.contains(QStringLiteral("sleeper-copy (%1)").arg(pid))) << ended.toStdString();
}

// The daemon asked to end while a time-out's termination waits for a line
// that ignores SIGTERM: the grace still runs out on the host's clock, the
// line is killed and the command returns, where a wait the host no longer
// serves would have it ask again and again for ever.
TEST_F(Launch, AnEndDuringTheTerminationStillEndsTheLine)
{
    const QString copy = sleeper();
    const QDateTime start = clock.now();
    // The host is asked to end just after the time-out (0.5 s), while the
    // termination waits.
    int askedWhileEnding = 0;
    bool stuck = false;
    ObjectRegistry ending;
    ending.registerClass(kHostEventsProgId, [&] {
        return std::make_unique<HostEvents>(clock, [&] {
            // The time-out comes at 500 ms, so 700 falls about 200 ms into the wait for the
            // program to end. Up to then the host must look normal, or the command would stop for
            // another reason than the one tested.
            if (start.msecsTo(clock.now()) <= 700)
                return false;
            // A command that asks this often is stuck: its line is ended
            // here, so that the test ends.
            if (++askedWhileEnding > 1000 && !stuck) {
                stuck = true;
                for (const auto &[pid, group] : running(copy))
                    ::kill(pid, SIGKILL);
            }
            return true;
        });
    });
    // Uses the registry made above and not the fixture's, whose host is not asked to end.
    const auto out = corvtest::runPlugin(shell, QStringLiteral("Shell"),
                                         {copy + QStringLiteral(" 3600 --ignore-term"), QStringLiteral("Normal"),
                                          QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("1"),
                                          QStringLiteral("1")},
                                         true, &ending);
    const auto left = running(copy);
    for (const auto &[pid, group] : left)
        ::kill(pid, SIGKILL);
    EXPECT_FALSE(stuck) << "the termination kept waiting on a host that was ending";
    EXPECT_TRUE(left.isEmpty()) << "the line runs on";
    EXPECT_TRUE(out.error);
    // value() gives an empty text if the entry is not there, so a short list fails the check
    // without stopping the test run.
    EXPECT_EQ(out.messages.value(1), QStringLiteral("1|Program timed-out: terminating....."));
}

TEST_F(Launch, ProgramsNobodyWaitsForAreReapedWhenTheyEnd)
{
    // Without waiting, and after a time-out that leaves it running.
    run(processStart, QStringLiteral("ProcessStart"),
        {sleeper() + QStringLiteral(" 0.1"), QStringLiteral("Normal"), QStringLiteral("0"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("0")});
    // With "exec" the shell turns into the sleeper, so the process has the name and the parent
    // that children() looks for. It sleeps 0.2 s against a time-out of 0.1 s and may run on,
    // because the last parameter is 0.
    run(shell, QStringLiteral("Shell"),
        {QStringLiteral("exec ") + sleeper() + QStringLiteral(" 0.2"), QStringLiteral("Normal"), QStringLiteral("0.1"),
         QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")});
    bool gone = false;
    // Each round lets the clock's due work run without moving time on, then sleeps 5 ms of real
    // time, for ten seconds at most. children() includes zombies, so it reaches 0 after the
    // programs have been reaped and not as soon as they end.
    for (int waited = 0; waited < 10000 && !gone; waited += 5) {
        clock.pumpFor(0);
        gone = children() == 0;
        if (!gone)
            ::poll(nullptr, 0, 5);
    }
    EXPECT_TRUE(gone) << "a program that ended was left a zombie";
}

TEST(LaunchWait, AWaitEndsWhenItsProgramEndsNotAtTheEndOfASlice)
{
    corvtest::SliceClock clock;
    ObjectRegistry registry;
    registry.registerClass(kHostEventsProgId, [&] { return std::make_unique<HostEvents>(clock, [] { return false; }); });
    // Long enough to outlast the first look at the program.
    const QString program = helperPath(QStringLiteral("sleeper")) + QStringLiteral(" 0.05");
    CmdLaunchCommand shell;
    ProcessStartCommand processStart;
    const std::pair<Command *, QString> commands[] = {{&shell, QStringLiteral("Shell")},
                                                      {&processStart, QStringLiteral("ProcessStart")}};
    for (const auto &[command, module] : commands) {
        const QDateTime start = clock.now();
        const auto out = corvtest::runPlugin(*command, module,
                                             {program, QStringLiteral("Hide"), QStringLiteral("60"), QStringLiteral("1"),
                                              QStringLiteral("1"), QStringLiteral("1")},
                                             false, &registry);
        EXPECT_FALSE(out.error) << module.toStdString();
        // No simulated time may pass, although the time-out is 60 s: a wait that ran to the end of
        // its slice before looking at the program again would have moved the clock.
        EXPECT_EQ(start.msecsTo(clock.now()), 0) << module.toStdString();
    }
}

TEST_F(Launch, DialogOpensWithDefaultsAndKeepsTheSixParameters)
{
    // load() skips the first text, as in a command's stored parameters, and save() gives back the
    // other six unchanged, quotes included.
    FormModel model(corvane::plugins::processstart::setupForm());
    model.load({QString(), QStringLiteral("prog \"a b\""), QStringLiteral("Normal"), QStringLiteral("7"),
                QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")});
    EXPECT_EQ(model.text(QStringLiteral("txtExternalCommandline")), QStringLiteral("prog \"a b\""));
    EXPECT_EQ(model.save(), (QStringList{QStringLiteral("prog \"a b\""), QStringLiteral("Normal"),
                                         QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("1"),
                                         QStringLiteral("0")}));
    FormModel empty(corvane::plugins::cmdlaunch::setupForm());
    // Fewer texts than the form has fields are accepted here, and the empty command is what keeps
    // save() from giving a result.
    empty.load({QString(), QString(), QStringLiteral("Normal"), QStringLiteral("0")});
    EXPECT_FALSE(empty.save().has_value()); // the command is required
}

} // namespace

// User-defined modules: real child programs started, waited for, timed out
// and terminated; arguments that stay whole; descriptors that stay home.
#include "workflow_support.h"

#include <fcntl.h>
#include <unistd.h>

using namespace wftest;

namespace {

// Runs modules through the engine against small helper programs, then judges them by the files the
// helpers write, the command-failed flag, the logged lines and the processes still alive. A test
// sets up state such as the current file or a variable, calls runModule, and reads the outcome
// from st(), ui.lines and the test folder. The fixture's clock measures how long a wait took. Both
// the flag and the log lines outlast a run, so tests that loop over rows clear them before each
// one.
class UserModulesTest : public Fixture {
protected:
    // The script run is looked up by the number that addDirwatcher returns, so the Dirwatcher has
    // to be added first.
    UserModulesTest()
    {
        main = addDirwatcher(QStringLiteral("Main"));
        run = runOf(main);
    }
    // The defaults describe the plainest run: wait for the end, no time limit (0), no trap, no
    // termination. The switches travel as the texts "0" and "1", and rawArgument goes in with its
    // placeholders still unresolved, so substitution is part of what is tested.
    void runModule(const QString &commandLine, const QString &rawArgument, const QString &wait = QStringLiteral("1"),
                   int timeout = 0, const QString &trap = QStringLiteral("0"), const QString &terminate = QStringLiteral("0"))
    {
        engine->userModules().runUserDefinedModule(*run, QStringLiteral("MYMOD"), commandLine, QStringLiteral("Normal"),
                                                   timeout, rawArgument, wait, trap, terminate);
    }
    // One final newline is dropped, but blank lines in between stay, because they stand for empty
    // arguments: "a\n\nb\n" gives a, an empty string and b. An empty file gives an empty list. So
    // does a file with a lone newline, which means a single empty argument cannot be told from
    // none.
    QStringList linesOf(const QString &file)
    {
        QString text = QString::fromUtf8(corvtest::readFile(file));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    // Read from the fixture's clock, the same one the tests set timers on, so results can be
    // compared with the time limits given to a module.
    qint64 elapsedMs(const QDateTime &from) const { return from.msecsTo(clock.now()); }
    // Children of this test process named `comm`, running or ended but not reaped.
    static int childrenNamed(const QByteArray &comm)
    {
        int n = 0;
        const QString self = QString::number(::getpid());
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
            // Passes over entries without a readable stat file, among them a process that ended
            // after the folder was listed.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray stat = f.readAll();
            // The program name stands in parentheses and may itself hold blanks or a ")", so the
            // fields are counted from the last one. In "812 (reapme) Z 700 1" the rest starts at
            // "Z": rest[0] is the state and rest[1] the parent, 700.
            const qsizetype close = stat.lastIndexOf(')');
            const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
            // The size check covers a read that came back empty. The state is not looked at, so a
            // zombie counts as much as a running child.
            if (stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1) == comm && rest.size() > 1
                && rest[1] == self.toLatin1())
                ++n;
        }
        return n;
    }
    // Index of the Dirwatcher in st().dirwatchers.
    int main = 0;
    std::unique_ptr<corvd::ScriptRun> run; // the script of Main at work
};

} // namespace

// Command line and argument become one word list in which only blanks and double quotes matter. A
// semicolon is an ordinary character, since no shell takes part here: "a;rm -rf x" is merely three
// words. Two empty texts give no words, not one empty word.
TEST_F(UserModulesTest, CommandLineIsSplitOnceWithQuotes)
{
    struct Row {
        const char *commandLine, *argument;
        QStringList expected;
    };
    const Row rows[] = {
        {"/bin/pack -r", "out.zip", {"/bin/pack", "-r", "out.zip"}},
        {"/bin/pack -r", "", {"/bin/pack", "-r"}},
        {"\"/opt/my tools/pack\" -r", "\"a b.txt\" c", {"/opt/my tools/pack", "-r", "a b.txt", "c"}},
        {"/bin/pack", "a;rm -rf x", {"/bin/pack", "a;rm", "-rf", "x"}},
        {"", "", {}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(engine->userModules().buildCommand(*run, QString::fromUtf8(r.commandLine), QString::fromUtf8(r.argument)),
                  r.expected)
            << r.commandLine << " + " << r.argument;
}

TEST_F(UserModulesTest, SubstitutedFileNameStaysOneArgument)
{
    WF_REQUIRE(placeholdersWork(), "Placeholder substitution");
    // Blanks and double quotes would break the name into several words if it were put in before
    // the split; the other characters would matter only to a shell.
    const QString nasty = QStringLiteral("my \"file\"; rm -rf $HOME `x` 'y'.txt");
    setCurrentFile(main, corvtest::writeFile(path(QStringLiteral("in/") + nasty), "data"));
    const QString out = path(QStringLiteral("args.txt"));
    runModule(helperPath(QStringLiteral("argwriter")) + QLatin1Char(' ') + out, QStringLiteral("out.zip <FileName>"));
    EXPECT_FALSE(st().commandFailed);
    EXPECT_EQ(linesOf(out), (QStringList{QStringLiteral("out.zip"), nasty}));
}

TEST_F(UserModulesTest, EmptyPlaceholderLeavesNoArgumentUnlessQuoted)
{
    WF_REQUIRE(placeholdersWork(), "Placeholder substitution");
    // Global variables count from zero here: index 0 is <GV1>, index 1 is <GV2>.
    st().globalVariables[0].clear();
    st().globalVariables[1] = QStringLiteral("two");
    const QString out = path(QStringLiteral("args.txt"));
    // Word by word: a stays, the bare <GV1> vanishes, the quoted one leaves an empty argument,
    // <GV2> becomes two, the bare pair of quotes is another empty argument, and b stays. That
    // makes five lines in the file.
    runModule(helperPath(QStringLiteral("argwriter")) + QLatin1Char(' ') + out,
              QStringLiteral("a <GV1> \"<GV1>\" <GV2> \"\" b"));
    EXPECT_FALSE(st().commandFailed);
    EXPECT_EQ(linesOf(out), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("two"), QString(),
                                         QStringLiteral("b")}));
}

TEST_F(UserModulesTest, AConstantStaysOneArgumentAndAShellScriptKeepsValuesLiteral)
{
    WF_REQUIRE(placeholdersWork(), "Placeholder substitution");
    // The apostrophe in "it's" matters as much as the substitution: simply putting single quotes
    // around the name would end the quoting there.
    const QString nasty = QStringLiteral("x; touch pwned $(touch pwned) \"q\" it's");
    setCurrentFile(main, corvtest::writeFile(path(QStringLiteral("in/") + nasty), "data"));
    // Unlike the global variables, the constant that <LC1> reads is at index 1.
    st().dirwatchers[size_t(main)].Constants[1] = QStringLiteral("-a \"b c\"");
    const QString out = path(QStringLiteral("args.txt"));
    runModule(helperPath(QStringLiteral("argwriter")) + QLatin1Char(' ') + out, QStringLiteral("<LC1> <FileName>"));
    // Words are split before the constant goes in, so its blanks and quotes
    // stay inside one argument, as stored configurations expect.
    EXPECT_EQ(linesOf(out), (QStringList{QStringLiteral("-a \"b c\""), nasty}));

    // A module that is a shell: the file name stays literal in its script.
    runModule(QStringLiteral("/bin/sh -c"),
              QStringLiteral("\"cd '%1' && printf '%s' <FileName> > shell.txt\"").arg(path(QString())));
    EXPECT_FALSE(st().commandFailed);
    EXPECT_EQ(corvtest::readFile(path(QStringLiteral("shell.txt"))), nasty.toUtf8());
    // The script first changes into the test folder, so a "touch pwned" carried out by the shell
    // would leave its file exactly here.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("pwned"))));
}

TEST_F(UserModulesTest, AShellThatCouldReadANameAsCodeAgainIsRefusedAndNotStarted)
{
    WF_REQUIRE(placeholdersWork(), "Placeholder substitution");
    WF_REQUIRE(loggerWorks(), "Logging");
    const QString nasty = QStringLiteral("x; touch pwned");
    setCurrentFile(main, corvtest::writeFile(path(QStringLiteral("in/") + nasty), "data"));
    // The double quote opened here is closed by the argument of each row, so that the cd and the
    // row's command form one script word.
    const QString cd = QStringLiteral("\"cd '%1' && ").arg(path(QString()));
    struct Row {
        const char *commandLine, *argument, *refusal;
    };
    // In the second row the name arrives as $1 and eval would read its value as code once more, so
    // quoting the argument itself would not help.
    const Row rows[] = {
        {"/bin/bash --rcfile /dev/null -c", "printf %s <FileName>\"",
         "stands in a command where bash has the option --rcfile, which the line reader does not model"},
        {"/bin/sh -c", "eval \"\"\"$1\"\"\"\" sh <FileName>", "(kept in a positional parameter)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.commandLine);
        ui.lines.clear();
        st().commandFailed = false;
        runModule(QString::fromUtf8(r.commandLine), cd + QString::fromUtf8(r.argument));
        EXPECT_TRUE(st().commandFailed);
        EXPECT_TRUE(logged(QStringLiteral("ERROR: COMMAND-INTERPRETER [The value of <FileName> %1")
                               .arg(QString::fromUtf8(r.refusal)),
                           2));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("pwned"))));
    }
    // "--" and -x around -c are followed: the name stays literal.
    runModule(QStringLiteral("/bin/sh -c -x --"), cd + QStringLiteral("printf '%s' <FileName> > shell.txt\""));
    // The last refusal set commandFailed and nothing clears it here, so the written text is the
    // evidence that this script ran.
    EXPECT_EQ(corvtest::readFile(path(QStringLiteral("shell.txt"))), nasty.toUtf8());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("pwned"))));
}

TEST_F(UserModulesTest, ChildrenInheritNoDescriptorOfTheDaemon)
{
    // A descriptor opened without close-on-exec, as a careless library would.
    const int leaky = ::open(QFile::encodeName(path(QStringLiteral("leaky.log"))).constData(), O_CREAT | O_WRONLY, 0600);
    // Must lie above the three standard streams; otherwise the expected list 0, 1, 2 could not
    // show whether it was inherited.
    ASSERT_GE(leaky, 3);
    for (const char *wait : {"1", "0"}) {
        const QString out = path(QStringLiteral("fds-%1.txt").arg(QLatin1String(wait)));
        runModule(helperPath(QStringLiteral("argwriter")) + QLatin1Char(' ') + out, QStringLiteral("x"),
                  QString::fromLatin1(wait));
        // With wait "0" runModule may return before the child has written its list, so the file is
        // awaited.
        ASSERT_TRUE(waitForFile(out + QStringLiteral(".fd"))) << "wait " << wait;
        EXPECT_EQ(linesOf(out + QStringLiteral(".fd")), (QStringList{QStringLiteral("0"), QStringLiteral("1"),
                                                                       QStringLiteral("2")}))
            << "wait " << wait;
        EXPECT_FALSE(st().commandFailed);
    }
    ::close(leaky);
}

TEST_F(UserModulesTest, WithoutWaitTheScriptGoesOnAtOnce)
{
    const QDateTime start = clock.now();
    const QString sleeper = ownCopy(QStringLiteral("sleeper"));
    // Limit, trap and terminate are all set although nothing is waited for: none of them may fail
    // the command or end the program.
    runModule(sleeper + QStringLiteral(" 60"), {}, QStringLiteral("0"), 10, QStringLiteral("1"), QStringLiteral("1"));
    // Exactly zero, not merely little: the clock must not have been moved on at all.
    EXPECT_EQ(elapsedMs(start), 0);
    EXPECT_FALSE(st().commandFailed);
    EXPECT_EQ(runningCopies(QStringLiteral("sleeper")), 1); // runs on by itself
}

TEST_F(UserModulesTest, ExitCodeIsNotLookedAtAndTheWaitEndsWithTheProgram)
{
    const QDateTime start = clock.now();
    // The program returns 3 and the trap is on, yet the command succeeds: the trap concerns
    // time-outs, not exit codes. The limit of 100 seconds is the 100000 ms below, so a shorter
    // time shows that the program's end stopped the wait.
    runModule(helperPath(QStringLiteral("exitcode")) + QStringLiteral(" 3"), {}, QStringLiteral("1"), 100,
              QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_FALSE(st().commandFailed);
    EXPECT_LT(elapsedMs(start), 100000);
    EXPECT_FALSE(logged(QStringLiteral("Module timed-out")));
}

TEST_F(UserModulesTest, NoTimeLimitWaitsForTheEnd)
{
    const QString sleeper = ownCopy(QStringLiteral("sleeper"));
    // Trap and terminate are on so that a limit of 0 taken as "expired at once" would show up as a
    // failed command.
    runModule(sleeper + QStringLiteral(" 0.3"), {}, QStringLiteral("1"), 0, QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_FALSE(st().commandFailed);
    EXPECT_EQ(runningCopies(QStringLiteral("sleeper")), 0);
}

TEST_F(UserModulesTest, TimeOutTerminatesAndTrapsAsConfigured)
{
    WF_REQUIRE(loggerWorks(), "Logging");
    struct Row {
        const char *terminate, *trap;
        bool failed, stillRunning;
        int autoLog;
        bool timedOutLine;
    };
    // The trap fails the command only together with termination: the last row traps without
    // terminating, so its program runs on and the command succeeds. The third row shows that with
    // logging off the time-out line disappears while the failure stays.
    const Row rows[] = {
        {"1", "1", true, false, 1, true},
        {"1", "0", false, false, 2, true}, // "not 0" logs the time-out line
        {"1", "1", true, false, 0, false},
        {"0", "1", false, true, 1, false},
    };
    const QString sleeper = ownCopy(QStringLiteral("sleeper"));
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("terminate %1 trap %2 autolog %3")
                         .arg(QLatin1String(r.terminate), QLatin1String(r.trap))
                         .arg(r.autoLog)
                         .toStdString());
        ui.lines.clear();
        st().commandFailed = false;
        st().settings.AutoLogInternalCommands = r.autoLog;
        const QDateTime start = clock.now();
        runModule(sleeper + QStringLiteral(" 3600"), {}, QStringLiteral("1"), 10, QString::fromLatin1(r.trap),
                  QString::fromLatin1(r.terminate));
        // The limit of 10 seconds must be used up in full; after it, ending the program may take
        // two grace periods plus a second of slack.
        EXPECT_GE(elapsedMs(start), 10000);
        EXPECT_LT(elapsedMs(start), 10000 + 2 * corvd::DaemonUserModules::kTerminateGraceMs + 1000);
        EXPECT_EQ(st().commandFailed, r.failed);
        EXPECT_EQ(runningCopies(QStringLiteral("sleeper")), r.stillRunning ? 1 : 0);
        EXPECT_EQ(logged(QStringLiteral("Module timed-out: terminating....."), 1), r.timedOutLine);
        // a trapped time-out is an error line whatever the verbose setting
        EXPECT_EQ(logged(QStringLiteral("ERROR-USER_DEFINED_MODULE: Error during execution of module [MYMOD]"), 2),
                  r.failed);
        // Without termination the program would sleep on for an hour and be found by later counts
        // of running copies.
        killMatching(sleeper);
    }
}

TEST_F(UserModulesTest, ProgramLeftRunningAfterTheTimeOutIsReapedWhenItEnds)
{
    // A private name, so that no other test's child counts.
    QDir().mkpath(path(QStringLiteral("bin")));
    // The name has to fit into the 15 characters that the kernel keeps of a program's name, or
    // childrenNamed would not find it.
    const QString program = path(QStringLiteral("bin/reapme"));
    ASSERT_TRUE(QFile::copy(helperPath(QStringLiteral("sleeper")), program));
    // Trap is on but terminate is off, so an expired limit leaves the program alone and does not
    // fail the command.
    runModule(program + QStringLiteral(" 0.2"), {}, QStringLiteral("1"), 1, QStringLiteral("1"), QStringLiteral("0"));
    EXPECT_FALSE(st().commandFailed);
    // The program ends on its own later; the daemon must not keep it as a zombie.
    bool gone = false;
    // Each pass delivers pending events, looks, and then really sleeps 5 ms, for poll without
    // descriptors only waits. The child runs in real time, so at most 2000 passes give it about
    // ten seconds.
    for (int waited = 0; waited < 10000 && !gone; waited += 5) {
        clock.pumpPending();
        gone = childrenNamed("reapme") == 0;
        if (!gone)
            ::poll(nullptr, 0, 5);
    }
    EXPECT_TRUE(gone) << "the ended program was never reaped";
}

TEST_F(UserModulesTest, ProgramThatIgnoresTerminationIsKilled)
{
    const QString sleeper = ownCopy(QStringLiteral("sleeper"));
    // The program disregards the polite request to end, so finding no copy after the return shows
    // that a stronger one followed. The command fails as for any trapped time-out.
    runModule(sleeper + QStringLiteral(" 3600 --ignore-term"), {}, QStringLiteral("1"), 1, QStringLiteral("1"),
              QStringLiteral("1"));
    EXPECT_TRUE(st().commandFailed);
    EXPECT_EQ(runningCopies(QStringLiteral("sleeper")), 0);
}

TEST_F(UserModulesTest, ProgramThatCannotStartFailsAndIsAlwaysLogged)
{
    WF_REQUIRE(loggerWorks(), "Logging");
    st().settings.AutoLogInternalCommands = 0;
    // Exists but has no execute permission, so it fails at the start and not at the search.
    const QString notExecutable = corvtest::writeFile(path(QStringLiteral("plain.txt")), "x");
    for (const QString &commandLine : {path(QStringLiteral("no/such/program")), QStringLiteral("no-such-program-corvane"),
                                       notExecutable, QString()}) {
        // A failed start has to be noticed without waiting for the end too.
        for (const char *wait : {"1", "0"}) {
            ui.lines.clear();
            st().commandFailed = false;
            runModule(commandLine, QStringLiteral("arg"), QString::fromLatin1(wait));
            EXPECT_TRUE(st().commandFailed) << commandLine.toStdString() << " wait " << wait;
            EXPECT_TRUE(logged(QStringLiteral("ERROR-USER_DEFINED_MODULE: Error during execution of module [MYMOD] ["), 2))
                << commandLine.toStdString();
        }
    }
}

TEST_F(UserModulesTest, ProgramsAreFoundThroughPath)
{
    const QString out = path(QStringLiteral("via-path.txt"));
    const QByteArray savedPath = qgetenv("PATH");
    // The helper's folder goes in front and the old value stays behind it; the command line then
    // names the program without a folder.
    qputenv("PATH", QFile::encodeName(QFileInfo(helperPath(QStringLiteral("argwriter"))).absolutePath()) + ":" + savedPath);
    runModule(QStringLiteral("argwriter ") + out, QStringLiteral("hello"));
    // Put back before the checks, since the environment belongs to the whole test process and
    // later tests use it.
    qputenv("PATH", savedPath);
    EXPECT_FALSE(st().commandFailed);
    EXPECT_EQ(linesOf(out), QStringList{QStringLiteral("hello")});
}

TEST_F(UserModulesTest, EventsAndEndRequestsAreServedDuringTheWait)
{
    const QString sleeper = ownCopy(QStringLiteral("sleeper"));
    bool ticked = false;
    // The sleeper lasts an hour and has no time limit, so this request at 2500 ms is all that can
    // end the wait early. It fires only if the wait serves timers, and it must not count as a
    // failure of the command.
    auto timer = clock.makeTimer([&] {
        ticked = true;
        engine->requestExit(0);
    });
    timer->start(2500);
    const QDateTime start = clock.now();
    runModule(sleeper + QStringLiteral(" 3600"), {}, QStringLiteral("1"), 0);
    EXPECT_TRUE(ticked);
    EXPECT_LT(elapsedMs(start), 4000); // the end request ended the wait
    EXPECT_FALSE(st().commandFailed);
}

TEST_F(UserModulesTest, VerboseModeNamesTheModule)
{
    WF_REQUIRE(loggerWorks(), "Logging");
    runModule(helperPath(QStringLiteral("exitcode")), {});
    EXPECT_TRUE(logged(QStringLiteral("Running User-Defined Module [MYMOD]"), 0));
}

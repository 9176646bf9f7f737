// Start-up: the command line, the single-instance rules, the initialisation
// with its log lines and the start modes, in both daemon builds.
#include "tests/daemon/control_fixture.h"

#include "core/SettingsStore.h"
#include "daemon/RemoteServer.h"
#include "daemon/State.h"
#include "platform/ProcessList.h"
#include "tests/support/RealDaemon.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using namespace controltest;
using corvane::BoxIcon;

namespace {
const QByteArray kTwoDirwatchers = "; test configuration\r\n[CONFIGURATION]\r\nPollingRate=1\r\n"
                                   "[first]\r\nInterval=30\r\nTrigger=TIME\r\nEnabled=1\r\n"
                                   "[second]\r\nInterval=30\r\nTrigger=TIME\r\nEnabled=0\r\n";
}

// Runs one command line per row through initDaemon, in the build the row asks for. A switch must
// stop start-up and anything else must come through unchanged as the configuration path, so a
// switch that is no longer recognised would show up here as a path.
TEST_F(ControlTest, CommandLineSwitchesInBothBuilds)
{
    // Every row must agree with itself: a row that ends has no configPath, and endsAtOnce only has
    // meaning when ends is true. A help row therefore has ends true and endsAtOnce false, because
    // its exit is requested only after the delay.
    struct Case {
        QString commandLine;
        bool serviceBuild;
        QString box;         // text of the box shown, empty for none
        bool ends;           // start-up goes no further
        bool endsAtOnce;     // without the one-second delay
        QString configPath;  // when start-up goes on
    };
    const QString sys = path(QStringLiteral("system"));
    // QString::arg fills every %1 in the text, so the single argument supplies the folder for both
    // the example line and the default line.
    const QString usageNont = QStringLiteral("Usage: corvd {inifile}\n\nExample: corvd %1/corv5b.ini\n\n"
                                             "default {inifile} = %1/corv5.ini").arg(sys);
    // Only the build that can install the service names its switches.
    QString usage = usageNont;
    // The trailing newline limits the replacement to the example line. The default line already
    // says corv5.ini, and in this build both lines name the same file.
    usage.replace(QStringLiteral("corv5b.ini\n"), QStringLiteral("corv5.ini\n"));
    usage += QStringLiteral("\n\ncorvd -install: installs the daemon as the system service (as root)"
                            "\ncorvd -uninstall: removes the system service");
    // Help is accepted with "-" or "/" and as "?" alone, and "/H" shows that the capital letter
    // works too. The install switches are matched exactly: "-Install" is no switch and becomes the
    // configuration path. A path with a blank in it stays in one piece, and an empty command line
    // falls back to the default path.
    const Case cases[] = {
        {QStringLiteral("-h"), true, usage, true, false, {}},
        {QStringLiteral("/H"), true, usage, true, false, {}},
        {QStringLiteral("/?"), true, usage, true, false, {}},
        {QStringLiteral("--help"), false, usageNont, true, false, {}},
        {QStringLiteral("?"), false, usageNont, true, false, {}},
        {QStringLiteral("-install"), true, {}, true, true, {}},
        {QStringLiteral("-uninstall"), false, {}, true, true, {}},
        {QStringLiteral("-Install"), true, {}, false, false, QStringLiteral("-Install")},
        {QStringLiteral("/srv/my jobs/corv5.ini"), false, {}, false, false, QStringLiteral("/srv/my jobs/corv5.ini")},
        {QString(), true, {}, false, false, corvane::defaultConfigPath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine.toStdString() + (c.serviceBuild ? " (service build)" : " (nont)"));
        build(c.serviceBuild);
        // The recorder outlives the row, so a box left from the previous command line would spoil
        // the count below.
        boxes.shown.clear();
        // The bare command line asks whether another daemon runs. A fixed "no" keeps the last row
        // independent of the processes on the machine that runs the tests.
        engine->startup().processRunningTwice = [](const QString &) { return false; };
        engine->startup().initDaemon(c.commandLine);
        // This has to be an ASSERT, because the checks below read element 0 and would run past the
        // end of an empty list.
        ASSERT_EQ(boxes.shown.size(), c.box.isEmpty() ? 0u : 1u);
        if (!c.box.isEmpty()) {
            EXPECT_EQ(boxes.shown[0].text, c.box);
            EXPECT_EQ(boxes.shown[0].icon, BoxIcon::None);
        }
        EXPECT_EQ(engine->processing().ending(), c.ends);
        // Read before the clock moves, since this is what separates an immediate exit from a
        // delayed one. After the advance below both kinds have exited.
        EXPECT_EQ(engine->exitRequested(), c.endsAtOnce);
        if (c.ends) {
            EXPECT_FALSE(engine->st.loggingReady); // nothing is logged for these
            // The clock is simulated, so the one-second delay costs no real time. Rows that ended
            // at once already have the exit requested and pass unchanged.
            clock.advance(1000);
            EXPECT_TRUE(engine->exitRequested());
        } else {
            EXPECT_EQ(engine->st.configPath, c.configPath);
            EXPECT_TRUE(engine->st.loggingReady);
        }
    }
}

// The process test is replaced by a function that records the name it is given and answers yes, so
// the refusal can be checked without starting a second program.
TEST_F(ControlTest, BareCommandLineEndsWithAWarningWhenAnotherDaemonRuns)
{
    QString asked;
    engine->startup().processRunningTwice = [&](const QString &name) {
        asked = name;
        return true;
    };
    engine->startup().initDaemon(QString());
    EXPECT_EQ(asked, QStringLiteral("corvd"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Another instance of Corvane Daemon is already running!"));
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(engine->processing().ending());

    // With a configuration path the process test is not made.
    build(true);
    bool tested = false;
    // The assignment both records the call and answers "yes, another one runs". If start-up did
    // ask, it would be refused as well, and both checks below would fail.
    engine->startup().processRunningTwice = [&](const QString &) { return tested = true; };
    engine->startup().initDaemon(tmp.filePath(QStringLiteral("other.ini")));
    EXPECT_FALSE(tested);
    EXPECT_FALSE(engine->processing().ending());
}

// Calls main, which goes through the whole start-up, rather than initDaemon alone. It covers a
// configuration with two entries and one whose file does not exist.
TEST_F(ControlTest, StartUpLogsItsOwnLinesOnly)
{
    const QString config = corvtest::writeFile(tmp.filePath(QStringLiteral("jobs.ini")), kTwoDirwatchers);
    engine->startup().main(config);
    // The whole list is compared, so an additional line or a changed order fails the test. The
    // count is 2 although the second entry has Enabled=0: the line counts what was loaded, not
    // what is enabled.
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Program Started, version 5.0.1"),
                                       QStringLiteral("0 Plugins loaded"), QStringLiteral("2 Dirwatchers loaded"),
                                       QStringLiteral("Daemon initialized")}));
    // The state keeps the short version, while the log line above carries the full 5.0.1.
    EXPECT_EQ(engine->st.versionText, QStringLiteral("5.0"));
    EXPECT_EQ(engine->st.configPath, config);
    EXPECT_TRUE(engine->st.scrambleEnabled);
    EXPECT_FALSE(engine->st.processing); // no AutoStart: the daemon waits
    EXPECT_TRUE(engine->scheduler().wakeUpTimerActive());

    // A missing configuration file is no error.
    build(true);
    // Lines of the first start are dropped, so the checks below can only be met by the second one.
    ui.lines.clear();
    engine->startup().main(tmp.filePath(QStringLiteral("missing.ini")));
    EXPECT_TRUE(ui.contains(QStringLiteral("0 Dirwatchers loaded")));
    EXPECT_TRUE(boxes.shown.empty());
    // An empty list is accepted at start-up and is reported only when processing is asked to
    // start.
    engine->processing().controlProcessing(corvd::Processing::Control::Start);
    EXPECT_TRUE(ui.contains(QStringLiteral("There are no Dirwatchers defined!")));
}

TEST_F(ControlTest, EndDuringTheStartPauseStopsStartUp)
{
    // Half-way through the two-second pause the daemon is told to end.
    auto ender = clock.makeTimer([&] { engine->processing().endProgram(); });
    // 1500 ms falls inside the pause of 2000 ms. The timer runs on the simulated clock, so it can
    // fire only while main lets that clock move on.
    ender->start(1500);
    engine->startup().main(tmp.filePath(QStringLiteral("a.ini")));
    // Stopped here so that the timer cannot call endProgram again when the clock is advanced
    // below.
    ender->stop();
    // Not even "Program Started" may appear: after the pause, start-up has to notice the end
    // before it logs, shows the icon or binds the remote server.
    EXPECT_TRUE(ui.lines.empty());
    EXPECT_FALSE(ui.trayIcon); // the icon that the end removed does not come back
    EXPECT_FALSE(engine->st.loggingReady);
    EXPECT_FALSE(engine->remote().isBound());
    clock.advance(1000);
    EXPECT_TRUE(engine->exitRequested());
}

TEST_F(ControlTest, StartModesInBothBuilds)
{
    // The expected outcome depends on three inputs together: AutoStart, the state number and the
    // build. processing and hidden are what the engine's state must show afterwards.
    struct Case {
        int autoStart;
        int state;
        bool serviceBuild;
        QString line; // empty: no line
        bool processing;
        bool hidden;
    };
    // State 3 logs its line only in the service build and starts no processing in either build.
    // State 4 logs the same text as state 2 but also sets hidden mode. An unknown state such as 7
    // does nothing, and AutoStart 0 makes the state irrelevant.
    const Case cases[] = {
        {1, 1, true, QStringLiteral("AutoStarting - Normal"), true, false},
        {1, 2, false, QStringLiteral("AutoStarting - SystemTray"), true, false},
        {1, 3, true, QStringLiteral("AutoStarting - Service"), false, false},
        {1, 3, false, {}, false, false},
        {1, 4, true, QStringLiteral("AutoStarting - SystemTray"), true, true},
        {1, 7, true, {}, false, false},
        {0, 1, true, {}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("AutoStart %1, state %2, %3").arg(c.autoStart).arg(c.state)
                         .arg(c.serviceBuild ? QStringLiteral("service build") : QStringLiteral("nont")).toStdString());
        build(c.serviceBuild);
        auto &e = ready();
        e.st.settings.AutoStart = c.autoStart;
        e.st.settings.AutoStartState = c.state;
        // One entry is needed for the rows that expect processing, because a start with an empty
        // list only reports that no Dirwatchers are defined.
        e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("30"))};
        ui.lines.clear();
        e.startup().autoStarting();
        // Only the first line is compared when one is expected, so anything the start logs after
        // it does not matter here.
        if (c.line.isEmpty())
            EXPECT_TRUE(ui.lines.empty());
        else
            EXPECT_EQ(ui.texts().first(), c.line);
        // Hidden mode is not announced. Row {1, 4} logs "SystemTray", and only the hiddenMode flag
        // tells the difference.
        EXPECT_FALSE(ui.contains(QStringLiteral("Hidden")));
        EXPECT_EQ(e.st.processing, c.processing);
        EXPECT_EQ(e.st.hiddenMode, c.hidden);
        EXPECT_FALSE(e.exitRequested());
    }
}

// The lock file lies in the system folder, so that folder decides what counts as the same daemon.
// The test tries the same folder, then another folder, then the first folder again after its
// daemon has gone.
TEST_F(ControlTest, SecondDaemonForTheSameSystemFolderIsRefused)
{
    engine->startup().main(tmp.filePath(QStringLiteral("a.ini")));
    ASSERT_FALSE(engine->processing().ending());
    EXPECT_EQ(engine->startup().instanceLockPath(), path(QStringLiteral("system/corvd.lock")));

    // The second engine gets its own recorders, so its warning and its missing log lines cannot be
    // mixed up with those of the first. All other options are copied from the first, and the
    // fixture's clock drives its exit too.
    HookUi otherUi;
    corvane::ScriptedMessageBoxes otherBoxes;
    corvd::EngineOptions o = engine->options();
    o.ui = &otherUi;
    o.boxes = &otherBoxes;
    {
        // Another configuration path does not make it another daemon.
        corvd::Engine second(o);
        // Starting at -1 makes the later check for 0 prove two things: that onExit was called, and
        // that a refusal exits with code 0.
        int code = -1;
        second.onExit = [&](int c) { code = c; };
        second.startup().main(tmp.filePath(QStringLiteral("b.ini")));
        EXPECT_TRUE(second.processing().ending());
        ASSERT_EQ(otherBoxes.shown.size(), 1u);
        EXPECT_EQ(otherBoxes.shown[0].text, QStringLiteral("Another instance of Corvane Daemon is already running!"));
        EXPECT_EQ(otherBoxes.shown[0].icon, BoxIcon::Warning);
        EXPECT_TRUE(otherUi.lines.empty());
        clock.advance(1000);
        EXPECT_EQ(code, 0);
    }
    // Another system folder is another daemon.
    otherBoxes.shown.clear();
    // Must be set before the third engine starts, because the lock path follows the system folder.
    qputenv("CORVANE_SYSTEM_DIR", path(QStringLiteral("system2")).toLocal8Bit());
    {
        corvd::Engine third(o);
        // The bare command line would be stopped by the process test first. Answering "no" leaves
        // the lock as the check that decides.
        third.startup().processRunningTwice = [](const QString &) { return false; };
        third.startup().main(QString());
        EXPECT_FALSE(third.processing().ending());
        EXPECT_TRUE(otherBoxes.shown.empty());
    }
    // Put back before the next engine starts, or that start would lock system2 and prove nothing
    // about the first folder.
    qputenv("CORVANE_SYSTEM_DIR", path(QStringLiteral("system")).toLocal8Bit());
    // Once the first has gone, a daemon starts again.
    build(true);
    // Same folder and same configuration as the first start. It would be refused if the lock
    // outlived the engine that held it.
    engine->startup().main(tmp.filePath(QStringLiteral("a.ini")));
    EXPECT_FALSE(engine->processing().ending());
}

TEST(DaemonProgram, OneDaemonPerSystemFolder)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    // The first two share a folder and so compete for one lock, while the third has a folder of
    // its own.
    corvtest::RealDaemon first(tmp.path()), second(tmp.path()), third(tmp.filePath(QStringLiteral("other")));
    const QString config = first.writeConfig({}, {});
    first.start(config);
    // Waiting for this line makes sure the first daemon is fully up. Without it the second could
    // win the race and the first would be the one refused.
    ASSERT_TRUE(first.waitForOutput("Daemon initialized", 15000)) << first.out.toStdString();

    // The same system folder, another configuration: refused, and it says why.
    second.start(tmp.filePath(QStringLiteral("another.ini")));
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    // The reason for the refusal goes to standard error only, and standard output must stay empty.
    EXPECT_TRUE(second.process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.process.readAllStandardError().contains("Another instance of Corvane Daemon is already running!"));
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // Another system folder, even with the bare command line that looks for
    // other daemons: the first one is none of its business. Its default
    // configuration takes a port of its own.
    QDir().mkpath(tmp.filePath(QStringLiteral("other/system")));
    // QFile::copy creates no folders, which is why the path is made first. The copy carries the
    // default name because the third daemon is started without arguments and looks for its
    // configuration there.
    ASSERT_TRUE(QFile::copy(third.writeConfig({}, {}), tmp.filePath(QStringLiteral("other/system/corv5.ini"))));
    third.startWith({});
    EXPECT_TRUE(third.waitForOutput("Daemon initialized", 15000)) << third.err.toStdString();
    third.stop();

    // SIGTERM ends the daemon in order, as its End Daemon command does.
    first.stop();
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);
    EXPECT_TRUE(first.out.contains("Program Stopped.")) << first.out.toStdString();
}

// Random bytes, and a plain file written by hand that does not begin with
// ";" (so it is read as scrambled): the warning names the rule to mend it.
TEST(DaemonProgram, RealProgramSaysWhyAFileThatIsNoConfigurationLoadsNothing)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QByteArray random;
    // The bytes are the same in every run: they start with 13, then 151 (7932 % 251), and repeat
    // after 251 bytes. The first one is not ";", so the content is not taken as plain.
    for (int i = 0; i < 4096; ++i)
        random += char((i * 7919 + 13) % 251);
    for (const QByteArray &content : {random, QByteArray("[CONFIGURATION]\r\nPollingRate=1\r\n[Jobs]\r\n"
                                                          "Trigger=TIME\r\nInterval=30\r\nEnabled=1\r\n")}) {
        // A new folder for each content, so the second daemon finds no lock, log or configuration
        // of the first.
        QTemporaryDir tmp;
        const QString config = corvtest::writeFile(tmp.filePath(QStringLiteral("jobs.ini")), content);
        const QByteArray warning = "WARNING-READ_CONFIG: Configuration file [" + config.toUtf8()
                                   + "] not read: the file could not be read as plain or as scrambled with this "
                                     "key (a plain configuration begins with \";\"), nothing loaded";
        corvtest::RealDaemon daemon(tmp.path());
        daemon.start(config);
        // Before logging is ready the warning goes to standard error, and to the log once it is.
        EXPECT_TRUE(daemon.waitFor([&] { return daemon.err.contains(warning) || daemon.out.contains(warning); }))
            << daemon.out.toStdString() << daemon.err.toStdString();
        // An unreadable configuration does not stop the daemon: it finishes start-up with an empty
        // list.
        EXPECT_TRUE(daemon.waitForOutput("0 Dirwatchers loaded")) << daemon.out.toStdString();
        daemon.stop();
    }
}

// Checks with the real program that the usage text reaches standard error, where no fixture
// records the boxes.
TEST(DaemonProgram, HelpSwitchShowsUsageAndEnds)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QString system = tmp.filePath(QStringLiteral("system"));
    for (const char *sw : {"--help", "-h"}) {
        SCOPED_TRACE(sw);
        corvtest::RealDaemon d(tmp.path());
        d.startWith({QString::fromLatin1(sw)});
        ASSERT_TRUE(d.process.waitForFinished(15000));
        const QString err = QString::fromLocal8Bit(d.process.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("Usage: corvd {inifile}"))) << err.toStdString();
        // The folder in the text must be the one this daemon was started for, which shows that the
        // usage is filled in at run time.
        EXPECT_TRUE(err.contains(QStringLiteral("default {inifile} = %1/corv5.ini").arg(system))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("corvd -install: ")) && err.contains(QStringLiteral("corvd -uninstall: ")))
            << err.toStdString();
    }
}

TEST(ProcessList, OwnDaemonsAreCountedPerSystemFolder)
{
    // Copies of a waiting program named "corvd", started for two system
    // folders: only the ones for this process's folder count.
    QTemporaryDir tmp;
    // The file name matters, because the processes are looked up by program name.
    const QString fake = tmp.filePath(QStringLiteral("bin/corvd"));
    QDir().mkpath(tmp.filePath(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), fake));
    qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("mine")).toLocal8Bit());
    // Each child gets its own copy of the environment, so the folder can differ per child while
    // this process keeps "mine". The ASSERT leaves only the lambda when it fails, not the test.
    auto run = [&](QProcess &p, const QString &system) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), system);
        p.setProcessEnvironment(env);
        p.start(fake, {QStringLiteral("60")});
        ASSERT_TRUE(p.waitForStarted());
    };
    QProcess other1, other2, mine1, mine2;
    run(other1, tmp.filePath(QStringLiteral("theirs")));
    run(other2, tmp.filePath(QStringLiteral("theirs")));
    run(mine1, tmp.filePath(QStringLiteral("mine")));
    // Three programs of that name are running, but only one belongs to this folder, so the answer
    // is no. The name is given in capitals although the file is "corvd", so letter case must not
    // matter.
    EXPECT_FALSE(corvane::platform::ProcessList::isOwnProgramRunningTwice(QStringLiteral("CORVD")));
    run(mine2, tmp.filePath(QStringLiteral("mine")));
    // The only change is a second child for "mine", which must turn the answer to yes.
    EXPECT_TRUE(corvane::platform::ProcessList::isOwnProgramRunningTwice(QStringLiteral("CORVD")));
    // The children would otherwise sleep for up to 60 seconds. Each is waited for, so none still
    // runs when its QProcess and the temporary folder are destroyed.
    for (QProcess *p : {&other1, &other2, &mine1, &mine2}) {
        p->kill();
        p->waitForFinished();
    }
    // The variable belongs to the whole test program, so later tests would otherwise still see
    // this folder.
    qunsetenv("CORVANE_SYSTEM_DIR");
}

// Processing control: start and stop, the start summary, the script
// commands that stop or end the daemon, the end of the program, the waits,
// the manager start and the deferral of work that replaces the records.
#include "tests/daemon/control_fixture.h"

#include "core/Protocol.h"
#include "daemon/RemoteServer.h"
#include "daemon/ScriptRunner.h"
#include "daemon/State.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QNetworkDatagram>
#include <climits>

using namespace controltest;
using corvd::Processing;

namespace {
// The tests compare whole log lines, so this text must match the daemon's line exactly, down to
// the five trailing dots.
const QString kStopLine = QStringLiteral("Stop signal received, finishing last command.....");
}

// A refused start leaves the same traces as a start followed by a stop: the reason, then the stop
// line, with no polling timer, no processing display and the idle tooltip.
TEST_F(ControlTest, StartWithNothingToProcessLogsTheReasonAndStopsAgain)
{
    struct Case {
        const char *what;
        std::vector<int> enabled;
        QString reason;
    };
    // The numbers become the Enabled value of one Dirwatcher each. 0 is disabled and 2 is standby,
    // so {0, 2} gives two records of which neither counts as enabled, and the reason differs from
    // that of an empty list.
    const Case cases[] = {
        {"no Dirwatchers", {}, QStringLiteral("There are no Dirwatchers defined!")},
        {"disabled and standby only", {0, 2}, QStringLiteral("There are no Dirwatchers enabled!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log is compared as a whole, so lines from the previous case must not be left in it.
        ui.lines.clear();
        auto &e = ready();
        e.st.dirwatchers.clear();
        for (int en : c.enabled)
            e.st.dirwatchers.push_back(dirwatcher(QStringLiteral("D%1").arg(en), QStringLiteral("30"), QStringLiteral("TIME"), en));
        start();
        EXPECT_EQ(ui.texts(), (QStringList{c.reason, kStopLine}));
        EXPECT_FALSE(e.st.processing);
        EXPECT_FALSE(e.scheduler().pollingTimerActive());
        EXPECT_FALSE(ui.processingShown);
        EXPECT_EQ(ui.tooltip, QStringLiteral("Corvane Daemon is idle"));
    }
}

// The summary has one line per record in list order, numbered from DW1, and names disabled and
// standby records too. One enabled record among the three is enough for processing to start.
TEST_F(ControlTest, StartSummarisesEveryDirwatcherPresetsLocalsAndArmsThePollingTimer)
{
    auto &e = ready();
    e.st.settings.PollingRate = QStringLiteral("2");
    auto a = dirwatcher(QStringLiteral("A"), QStringLiteral("30"), QStringLiteral("TIME"), 1);
    a.InitialLocalsValue = QStringLiteral("0");
    e.st.dirwatchers = {a, dirwatcher(QStringLiteral("B"), QStringLiteral("30"), QStringLiteral("FILE"), 2),
                        dirwatcher(QStringLiteral("C"), QStringLiteral("30"), QStringLiteral("FILE"), 0)};
    e.st.pollingBusy = true; // left over from a halted walk
    start();

    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Initializing Event Timers"),
                                       QStringLiteral("  > [DW1] [A job] is enabled"),
                                       QStringLiteral("  > [DW2] [B job] is standby"),
                                       QStringLiteral("  > [DW3] [C job] is disabled"),
                                       QStringLiteral("Processing Started")}));
    EXPECT_TRUE(e.st.processing);
    EXPECT_FALSE(e.st.pollingBusy);
    EXPECT_TRUE(ui.processingShown);
    EXPECT_EQ(ui.tooltip, QStringLiteral("Corvane Daemon is running"));
    // The rate is in seconds and the timer period in milliseconds, so "2" gives 2000.
    EXPECT_EQ(e.scheduler().pollingTimerPeriod(), 2000);
    EXPECT_FALSE(e.scheduler().idleTimerActive());
    EXPECT_EQ(e.st.dirwatchers[0].LocalVariables[0], QStringLiteral("0"));
    EXPECT_EQ(e.st.dirwatchers[0].LocalVariables[14], QStringLiteral("0"));
    // The preset reaches index 14 but not 15: only A has an InitialLocalsValue, and even there
    // this entry stays empty.
    EXPECT_EQ(e.st.dirwatchers[0].LocalVariables[15], QString());

    // A second Start and, after one Stop, a second Stop change nothing.
    const int before = int(ui.lines.size());
    start();
    EXPECT_EQ(int(ui.lines.size()), before);
    stop();
    stop();
    // mid(before) drops everything logged up to the second start, so a single stop line shows that
    // the second stop logged nothing.
    EXPECT_EQ(ui.texts().mid(before), QStringList{kStopLine});
    EXPECT_FALSE(e.scheduler().pollingTimerActive());
}

TEST_F(ControlTest, IdleTimerRunsOnlyWhileProcessingWithIdleTimestamp)
{
    auto &e = ready();
    e.st.settings.IdleTimestamp = 1;
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("3600"))};
    start();
    EXPECT_TRUE(e.scheduler().idleTimerActive());
    stop();
    EXPECT_FALSE(e.scheduler().idleTimerActive());
}

// Two steps after the first start show pictures 0 and 1. After a stop and a new start, the service
// build begins again at 0, while the other build carries on with 2.
TEST_F(ControlTest, BusyAnimationRestartsAtEachStartOnlyInTheServiceBuild)
{
    for (const bool serviceBuild : {true, false}) {
        SCOPED_TRACE(serviceBuild ? "service build" : "nont");
        build(serviceBuild);
        auto &e = ready();
        e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("3600"))};
        QList<int> frames;
        ui.onPicture = [&](int picture) { frames << picture; };
        start();
        e.runner().advanceBusyAnimation();
        e.runner().advanceBusyAnimation();
        stop();
        start();
        e.runner().advanceBusyAnimation();
        // The callback holds a reference to the local frames list, so it must be gone before this
        // pass of the loop ends.
        ui.onPicture = nullptr;
        EXPECT_EQ(frames, (QList<int>{0, 1, serviceBuild ? 0 : 2}));
    }
}

TEST(ProcessingPeriod, PollingRateReadings)
{
    struct Case {
        const char *rate;
        int ms;
    };
    // Spaces and a trailing unit are ignored, so " 3 s" reads as 3 seconds. Text without a number
    // falls back to 1000 ms, and 1000 is also the floor: 0.2 would be 200 ms but is raised. 1e12
    // seconds does not fit an int of milliseconds and is capped at INT_MAX.
    const Case cases[] = {{"1", 1000}, {"2", 2000}, {"1.5", 1500}, {" 3 s", 3000}, {"", 1000},
                          {"abc", 1000}, {"0", 1000}, {"0.2", 1000}, {"-5", 1000}, {"1e12", INT_MAX}};
    for (const Case &c : cases)
        EXPECT_EQ(Processing::pollingPeriodMs(QString::fromLatin1(c.rate)), c.ms) << c.rate;
}

TEST_F(ControlTest, StopAndShutdownCommandsLogTheirStepsInOrder)
{
    auto &e = ready();
    // With this setting on, each command's own line is expected in the log ahead of the lines its
    // work produces.
    e.st.settings.AutoLogInternalCommands = 1;
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("3600"))};

    start();
    ui.lines.clear();
    e.processing().stopDaemon(corvd::LogKind::dirwatcher(e.scheduler().lastFired()));
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Stopping daemon....."), kStopLine}));
    EXPECT_FALSE(e.st.processing);
    EXPECT_FALSE(e.st.commandFailed);

    // The daemon has to run again here, because stopping an idle one logs nothing and the stop
    // line would be missing from the shutdown sequence.
    start();
    ui.lines.clear();
    e.processing().shutdownDaemon(corvd::LogKind::dirwatcher(e.scheduler().lastFired()));
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("Shutting down daemon....."), kStopLine,
                                       QStringLiteral("Program Stopped.")}));
    // The caller returns first; the process ends one second later.
    EXPECT_FALSE(e.exitRequested());
    // 999 ms and then 1 ms more pin the delay to exactly 1000 ms on the test clock.
    clock.advance(999);
    EXPECT_FALSE(e.exitRequested());
    clock.advance(1);
    EXPECT_TRUE(e.exitRequested());
    EXPECT_EQ(exitCode, 0);
}

TEST_F(ControlTest, EndProgramTellsTheLastPeerOnceWithoutWaiting)
{
    auto &e = ready();
    e.st.settings.RemoteAccessPort = 0; // any free port
    e.remote().bindRemoteSocket();
    // A real loopback socket plays the manager. Port 0 lets the system choose a free port, which
    // is then handed to the daemon as the last peer's.
    QUdpSocket manager;
    ASSERT_TRUE(manager.bind(QHostAddress::LocalHost, 0));
    e.remote().rememberPeer(QHostAddress::LocalHost, manager.localPort());
    e.st.remoteConnected = false; // told whether connected or not
    ASSERT_TRUE(e.remote().isBound());

    e.processing().endProgram();
    e.processing().endProgram(); // a second end does nothing more
    EXPECT_EQ(ui.count(QStringLiteral("Program Stopped.")), 1);
    // Ending the program does not forget the peer, so the single message below is not due to a
    // cleared address.
    EXPECT_FALSE(e.st.remotePeer.isNull());

    // The socket waits run in real time, unlike the exit delay, which is driven by the test clock.
    ASSERT_TRUE(manager.waitForReadyRead(5000));
    const QByteArray datagram = manager.receiveDatagram().data();
    const auto frame = corvane::proto::decodeDatagram(datagram, e.scrambleKey());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->record, QStringLiteral("CONTROL]~[END"));
    EXPECT_TRUE(frame->isRequest());
    EXPECT_FALSE(manager.waitForReadyRead(200)); // only once
    EXPECT_FALSE(e.exitRequested());             // it did not wait for an answer
    clock.advance(1000);
    EXPECT_TRUE(e.exitRequested());
}

// The end is final: even with an enabled Dirwatcher, a start that comes after endProgram is
// ignored.
TEST_F(ControlTest, EndedDaemonStartsNoMore)
{
    auto &e = ready();
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("30"))};
    e.processing().endProgram();
    start();
    EXPECT_FALSE(e.st.processing);
    EXPECT_FALSE(e.scheduler().pollingTimerActive());
}

TEST_F(ControlTest, WaitsMeasureTheirOwnTimeWhenNested)
{
    auto &p = engine->processing();
    // A wait that runs inside another one neither ends nor stretches it:
    // the outer wait ends at its own end, or at once after a longer inner one.
    struct Case {
        int innerSeconds;
        qint64 outerEndsAtMs;
    };
    // The inner wait begins at 1000 ms. With 1 second it ends at 2000, and the outer wait still
    // ends at its own 5000. With 10 seconds it ends at 11000, past the outer end, so the outer
    // wait returns right then.
    for (const Case c : {Case{1, 5000}, Case{10, 11000}}) {
        SCOPED_TRACE(c.innerSeconds);
        const QDateTime t0 = clock.now();
        bool inner = false;
        auto t = clock.makeTimer([&] {
            if (inner)
                return;
            // Set before the wait, because the timer can fire again while the inner wait runs and
            // would otherwise nest further waits.
            inner = true;
            p.waitSeconds(c.innerSeconds);
        });
        t->start(1000);
        // Timers keep firing during a wait, which is how the callback gets to start the inner one.
        p.waitSeconds(5);
        t->stop();
        EXPECT_EQ(t0.msecsTo(clock.now()), c.outerEndsAtMs);
    }
    const QDateTime t0 = clock.now();
    p.waitTenths(3);
    EXPECT_EQ(t0.msecsTo(clock.now()), 300);
}

TEST_F(ControlTest, StartManagerUsesTheProgramFolderNeverThePath)
{
    auto &e = ready();
    // The manager script writes three lines: its argument count and the targets of its standard
    // output and error. It writes to a temporary name and then renames it, so the marker never
    // exists half written.
    const QString marker = tmp.filePath(QStringLiteral("marker"));
    // A "corv" on the search path must not be the one that starts.
    const QString decoyDir = tmp.filePath(QStringLiteral("decoy"));
    corvtest::writeFile(decoyDir + QStringLiteral("/corv"), "#!/bin/sh\necho decoy > \"$1\"\n");
    QFile::setPermissions(decoyDir + QStringLiteral("/corv"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString manager = e.processing().managerProgram();
    EXPECT_EQ(manager, tmp.filePath(QStringLiteral("program/corv")));
    // It notes its arguments and where its output goes.
    corvtest::writeFile(manager, QByteArray("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$(readlink /proc/$$/fd/1)\" "
                                            "\"$(readlink /proc/$$/fd/2)\" > ")
                                     + marker.toLocal8Bit() + ".tmp && mv " + marker.toLocal8Bit() + ".tmp "
                                     + marker.toLocal8Bit() + "\n");
    QFile::setPermissions(manager, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The search path belongs to the whole test process, so it is changed only around the start
    // and put back right after.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", decoyDir.toLocal8Bit() + ":" + oldPath);

    // Watching begins before the start, so that a quick script cannot create the marker unnoticed.
    QFileSystemWatcher watcher({tmp.path()});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    e.processing().startManager();
    qputenv("PATH", oldPath);
    // Waits at most 20 times 500 ms, about ten seconds, and leaves as soon as the marker exists.
    for (int i = 0; i < 20 && !QFile::exists(marker); ++i)
        changed.wait(500);
    // Started without arguments, and what it prints stays out of our output.
    EXPECT_EQ(corvtest::readFile(marker), QByteArray("0\n/dev/null\n/dev/null\n"));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Start Configuration Manager")});

    // A missing manager is not reported.
    QFile::remove(manager);
    e.processing().startManager();
    // The line is logged for each attempt, whether or not the program could be started, and no
    // message box appears.
    EXPECT_EQ(ui.count(QStringLiteral("Start Configuration Manager")), 2);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ControlTest, WorkOnTheRecordsWaitsForRunningCode)
{
    auto &p = engine->processing();
    QStringList order;
    {
        // Each RunningCode object marks code as running for as long as it lives. Work given to
        // runWhenIdle is held until the last of them is destroyed, then runs in the order it was
        // given.
        Processing::RunningCode walk(p);
        {
            Processing::RunningCode script(p); // nested: a script inside the walk
            p.runWhenIdle([&] { order << QStringLiteral("first"); });
        }
        EXPECT_TRUE(order.isEmpty()); // the walk still runs
        p.runWhenIdle([&] { order << QStringLiteral("second"); });
        order << QStringLiteral("walk ends");
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("walk ends"), QStringLiteral("first"), QStringLiteral("second")}));
    // With nothing running, the work is done inside the call itself, so its entry is already there
    // on the next line.
    p.runWhenIdle([&] { order << QStringLiteral("now"); });
    EXPECT_EQ(order.last(), QStringLiteral("now"));
}

// A reload has two halves: processing stops inside the request, while the records are replaced
// only once the walk's RunningCode object is gone, since the walk may still be using them.
TEST_F(ControlTest, ReloadDuringAWalkStopsAtOnceAndReloadsAfterwards)
{
    auto &e = ready();
    // The configuration on disk names one Dirwatcher; the records in memory two.
    e.st.configPath = corvtest::writeFile(tmp.filePath(QStringLiteral("corv5.ini")),
                                          "; test\r\n[CONFIGURATION]\r\nPollingRate=1\r\n[NEW]\r\nInterval=3600\r\n"
                                          "Trigger=TIME\r\nEnabled=1\r\n");
    e.st.dirwatchers = {dirwatcher(QStringLiteral("A"), QStringLiteral("3600")),
                        dirwatcher(QStringLiteral("B"), QStringLiteral("3600"))};
    start();
    {
        Processing::RunningCode walk(e.processing());
        e.processing().requestReload();
        EXPECT_FALSE(e.st.processing); // stopped at once: the walk ends after its file
        EXPECT_EQ(e.st.dirwatcherCount(), 2); // never replaced under running code
        // Processing is already off at this point, yet the daemon must still start again
        // afterwards: the second request may not overwrite what the first one found.
        e.processing().requestReload(); // a second request joins the first
    }
    // An assertion that ends the test, because the next line reads the first record.
    ASSERT_EQ(e.st.dirwatcherCount(), 1);
    EXPECT_EQ(e.st.dirwatchers[0].Name, QStringLiteral("NEW"));
    EXPECT_TRUE(e.st.processing); // started again, as it ran before
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Processing Started"));

    // Without running code and with processing off: the reload alone.
    stop();
    // Nothing is running, so the reload happens within the call, and processing that was off
    // beforehand stays off.
    e.processing().requestReload();
    EXPECT_FALSE(e.st.processing);
}

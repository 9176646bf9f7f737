// The daemon's remote server over real UDP on 127.0.0.1, driven by a client
// built on the same protocol code. Time is the fixture's manual clock.
#include "common/Registry.h"
#include "core/Protocol.h"
#include "core/RemoteClient.h"
#include "core/RemoteConfig.h"
#include "core/Scramble.h"
#include "daemon/AccessControl.h"
#include "daemon/ConfigTransfer.h"
#include "daemon/Processing.h"
#include "daemon/RemoteServer.h"
#include "daemon/State.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/SampleConfig.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace corvane;
using namespace corvane::proto;
using corvtest::EngineFixture;

namespace {

DirwatcherRecord dirwatcher(const QString &name, int enabled, int lines)
{
    DirwatcherRecord d;
    d.Name = name;
    d.Description = name + QStringLiteral(" job");
    d.Trigger = QStringLiteral("TIME");
    d.Interval = QStringLiteral("3600");
    d.ScanDirectory = QStringLiteral("/srv/") + name;
    d.InputFilter = QStringLiteral("*.*");
    d.StableTimer = 2.5;
    d.Enabled = enabled;
    d.RunDays = QStringLiteral("1111111");
    d.Commands.resize(size_t(lines) + 1);
    d.CommandCount = lines;
    for (int j = 1; j <= lines; ++j) {
        d.Commands[size_t(j)].ModuleName = QStringLiteral("Comment");
        d.Commands[size_t(j)].Params[1] = QStringLiteral("line %1").arg(j);
        d.Commands[size_t(j)].Params[30] = QStringLiteral("last");
    }
    for (int k = 1; k <= 15; ++k)
        d.Constants[size_t(k)] = QStringLiteral("%1-c%2").arg(name).arg(k);
    return d;
}

class RemoteServerTest : public EngineFixture {
protected:
    void SetUp() override
    {
        key = engine->scrambleKey();
        allow({QStringLiteral("127.0.0.1")}, /*deny*/ true);
        auto &s = engine->st.settings;
        s.AutoLogInternalCommands = 1;
        s.CommunicationTimeout = 5;
        s.RemoteAccessPort = 0; // a free port: tests run side by side
        s.PollingRate = QStringLiteral("1");
        engine->st.loggingReady = true;
        engine->st.configPath = path(QStringLiteral("corv5.ini"));
        engine->st.dirwatchers = {dirwatcher(QStringLiteral("alpha"), 1, 1)};
        engine->remote().bindRemoteSocket();
        ASSERT_TRUE(engine->remote().isBound());
        client = std::make_unique<RemoteClient>(clock, key);
        ASSERT_TRUE(client->bind());
        client->setPeer(QHostAddress(QHostAddress::LocalHost), engine->remote().localPort());
        client->onRecord = [this](const Frame &f) { received << f.record; };
    }

    void allow(const QStringList &entries, bool deny)
    {
        ASSERT_TRUE(saveAccessList(*registry, entries, deny, key));
        engine->access().loadAccessList();
    }

    bool send(const QString &request) { return client->send(controlRecord(request)); }
    bool waitForRecord(const QString &record)
    {
        return client->waitFor(10000, [&] { return received.contains(record); });
    }
    int logCount(const QString &fragment) const
    {
        int n = 0;
        for (const auto &l : ui.lines)
            n += l.text.contains(fragment) ? 1 : 0;
        return n;
    }
    // Uploads a whole configuration the way the manager does.
    void upload(const QStringList &records)
    {
        ASSERT_TRUE(send(kLoad));
        client->waitFor(500);
        for (const QString &r : records)
            ASSERT_TRUE(client->send(r)) << r.toStdString();
    }

    QString key;
    std::unique_ptr<RemoteClient> client;
    QStringList received;
};

ReceivedConfiguration uploadedSettings()
{
    ReceivedConfiguration c = corvtest::sampleSettings();
    c.DirwatchTitle = QStringLiteral("Remote title");
    c.PollingRate = QStringLiteral("3");
    c.InitialGlobalsValue = QStringLiteral("init");
    for (int k = 1; k <= 15; ++k)
        c.globalConstants[size_t(k - 1)] = QStringLiteral("g%1").arg(k);
    c.userModules = {{QStringLiteral("Archiver"), QStringLiteral("/usr/bin/arc"), QStringLiteral("Normal"), 30,
                      QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}};
    c.RemoteAccessPort = QStringLiteral("7800");
    return c;
}

} // namespace

TEST_F(RemoteServerTest, StatusOfAnIdleDaemonIsAcknowledgedAndAnsweredIdle)
{
    EXPECT_TRUE(send(kStatus));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[IDLE")));
    EXPECT_EQ(received, QStringList{QStringLiteral("CONTROL]~[IDLE")});
    EXPECT_TRUE(engine->st.remoteConnected);
    EXPECT_EQ(engine->st.remotePeer.toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(logCount(QStringLiteral("Receiving STATUS request from Configuration Manager [127.0.0.1]")), 1);

    // From now on the daemon's own state changes reach that manager.
    engine->processing().controlProcessing(corvd::Processing::Control::Start);
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
}

TEST_F(RemoteServerTest, ControlRequestsActAndReportEveryChange)
{
    ASSERT_TRUE(send(kStart));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    EXPECT_TRUE(engine->st.processing);
    ASSERT_TRUE(send(kStatus));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[ACTIVE")));

    received.clear();
    ASSERT_TRUE(send(kReload)); // stop, reload, start again
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    EXPECT_EQ(received, (QStringList{"CONTROL]~[STOP", "CONTROL]~[START"}));
    EXPECT_TRUE(engine->st.processing);

    received.clear();
    ASSERT_TRUE(send(kStop));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[STOP")));
    EXPECT_FALSE(engine->st.processing);

    // After DISCONNECT the daemon keeps its news to itself...
    ASSERT_TRUE(send(kDisconnect));
    EXPECT_FALSE(engine->st.remoteConnected);
    received.clear();
    engine->processing().controlProcessing(corvd::Processing::Control::Start);
    client->waitFor(2000);
    EXPECT_TRUE(received.isEmpty());
    // ...until the manager speaks again.
    ASSERT_TRUE(send(kStatus));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[ACTIVE")));
}

TEST_F(RemoteServerTest, EndStopsProcessingReportsAndEndsTheProgram)
{
    ASSERT_TRUE(send(kStart));
    ASSERT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    received.clear();
    ASSERT_TRUE(send(kEnd));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[END")));
    EXPECT_EQ(received, (QStringList{"CONTROL]~[STOP", "CONTROL]~[END"}));
    client->waitFor(1500, [&] { return engine->exitRequested(); });
    EXPECT_TRUE(engine->exitRequested());
}

TEST_F(RemoteServerTest, RefusedSenderGetsNothingAndIsLoggedOncePerMinute)
{
    registry->remove(QStringLiteral("Daemon"), QStringLiteral("AccessList"));
    registry->remove(QStringLiteral("Daemon"), QStringLiteral("DefaultAccess"));
    engine->access().loadAccessList(); // nothing stored: nobody may, this computer included
    const QString denied = QStringLiteral("Remote-Access request from [127.0.0.1] denied");

    client->setCommunicationTimeout(1);
    EXPECT_FALSE(send(kStart));
    EXPECT_FALSE(send(kStatus));
    EXPECT_EQ(client->acknowledgementsReceived(), 0);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_FALSE(engine->st.processing);
    EXPECT_FALSE(engine->st.remoteConnected);
    EXPECT_TRUE(engine->st.remotePeer.isNull());
    EXPECT_EQ(logCount(denied), 1);

    clock.advance(61 * 1000);
    EXPECT_FALSE(send(kStatus));
    EXPECT_EQ(logCount(denied), 2);
}

TEST_F(RemoteServerTest, BusyDaemonIgnoresStartButStillAnswersStatus)
{
    ASSERT_TRUE(send(kLoad));
    EXPECT_TRUE(engine->st.configBusy);
    for (const QString &r : {kStart, kDump, kReload, kLoad})
        EXPECT_TRUE(send(r)) << r.toStdString(); // acknowledged, nothing more
    EXPECT_FALSE(engine->st.processing);
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(send(kStatus));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[IDLE")));

    // The finished upload clears the flag and START works again.
    const auto c = uploadedSettings();
    for (const QString &r : buildConfigStream(c, {dirwatcher(QStringLiteral("beta"), 1, 2)}))
        ASSERT_TRUE(client->send(r));
    EXPECT_FALSE(engine->st.configBusy);
    ASSERT_TRUE(send(kStart));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
}

TEST_F(RemoteServerTest, UploadReplacesTheConfigurationAndDownloadGivesItBack)
{
    const ReceivedConfiguration c = uploadedSettings();
    const std::vector<DirwatcherRecord> dws{dirwatcher(QStringLiteral("one"), 1, 3),
                                            dirwatcher(QStringLiteral("two"), 2, 0)};
    QStringList records = buildConfigStream(c, dws);
    const QString done = records.takeLast();
    upload(records);
    // Nothing changes before the transfer is whole, not even at an Enabled record.
    ASSERT_EQ(engine->st.dirwatcherCount(), 1);
    EXPECT_EQ(engine->st.dirwatchers[0].Name, QStringLiteral("alpha"));
    ASSERT_TRUE(client->send(done));

    {
        const auto &st = engine->st;
        ASSERT_EQ(st.dirwatcherCount(), 2);
        EXPECT_TRUE(st.dirwatchers[0] == dws[0]);
        EXPECT_TRUE(st.dirwatchers[1] == dws[1]);
        EXPECT_EQ(st.dirwatchers[0].ParentScanner, -2);
        EXPECT_EQ(st.settings.DirwatchTitle, QStringLiteral("Remote title"));
        EXPECT_EQ(st.settings.PollingRate, QStringLiteral("3"));
        EXPECT_EQ(st.settings.RemoteAccessPort, 7800);
        EXPECT_EQ(st.settings.AutoStartState, 2);
        EXPECT_EQ(st.globalConstants[15], QStringLiteral("g15"));
        EXPECT_EQ(st.globalVariables[0], QStringLiteral("init"));
        ASSERT_EQ(st.userModules.size(), 1u);
        EXPECT_EQ(st.userModules[0].CommandLine, QStringLiteral("/usr/bin/arc"));
        EXPECT_EQ(st.userModules[0].Timeout, 30);
        EXPECT_EQ(st.userModules[0].TrapError, QStringLiteral("1"));
        EXPECT_FALSE(st.configBusy);
    }
    EXPECT_EQ(logCount(QStringLiteral("Receive complete")), 1);
    // The file holds what was uploaded, and the running records were reloaded from it.
    const QByteArray file = corvtest::readFile(engine->st.configPath);
    EXPECT_TRUE(file.contains("DirwatchTitle=Remote title\r\n"));
    EXPECT_TRUE(file.contains("[one]\r\n"));
    EXPECT_TRUE(file.contains("[two]\r\n"));
    EXPECT_TRUE(engine->st.dirwatchers[0].ScheduleArmed);

    ConfigReceiver download;
    client->onRecord = [&](const Frame &f) { download.receive(f.fields); };
    ASSERT_TRUE(send(kDump));
    ASSERT_TRUE(client->waitFor(60000, [&] { return download.doneReceived(); }));
    QString missing;
    ASSERT_TRUE(download.isComplete(&missing)) << missing.toStdString();
    EXPECT_EQ(download.config(), c);
    ASSERT_EQ(download.dirwatcherCount(), 2);
    EXPECT_TRUE(download.dirwatchers()[0] == dws[0]);
    EXPECT_TRUE(download.dirwatchers()[1] == dws[1]);
    EXPECT_EQ(logCount(QStringLiteral("Upload complete")), 1);
    EXPECT_FALSE(engine->st.configBusy);
}

TEST_F(RemoteServerTest, UploadWithoutDirwatchersLeavesNone)
{
    upload(buildConfigStream(uploadedSettings(), {}));
    EXPECT_EQ(engine->st.dirwatcherCount(), 0);
    EXPECT_EQ(engine->st.settings.InitialGlobalsValue, QStringLiteral("init"));
    const QByteArray file = corvtest::readFile(engine->st.configPath);
    EXPECT_TRUE(file.contains("[CONFIGURATION]"));
    EXPECT_EQ(file.count("\n["), 1);
}

TEST_F(RemoteServerTest, UploadStopsProcessingAndStartsItAgainAfterwards)
{
    ASSERT_TRUE(send(kStart));
    ASSERT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    received.clear();
    ASSERT_TRUE(send(kLoad));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[STOP")));
    EXPECT_FALSE(engine->st.processing);
    for (const QString &r : buildConfigStream(uploadedSettings(), {dirwatcher(QStringLiteral("b"), 1, 1)}))
        ASSERT_TRUE(client->send(r));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    EXPECT_TRUE(engine->st.processing);
    EXPECT_EQ(engine->st.dirwatchers[0].Name, QStringLiteral("b"));
}

TEST_F(RemoteServerTest, IncompleteUploadIsDroppedAndTheDaemonGoesBack)
{
    ASSERT_TRUE(send(kStart));
    ASSERT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    const auto before = engine->st.dirwatchers;
    const QString title = engine->st.settings.DirwatchTitle;

    // One record lost on the way.
    QStringList records = buildConfigStream(uploadedSettings(), {dirwatcher(QStringLiteral("x"), 1, 2)});
    records.removeOne(QStringLiteral("SCANNER0]~[Constant4]~[x-c4"));
    received.clear();
    upload(records);
    EXPECT_EQ(logCount(QStringLiteral("Incomplete configuration transfer from Configuration Manager [127.0.0.1]")), 1);
    EXPECT_TRUE(std::any_of(ui.lines.begin(), ui.lines.end(), [](const auto &l) {
        return l.level == 2 && l.text.contains(QLatin1String("SCANNER0 Constant4"));
    }));
    ASSERT_EQ(engine->st.dirwatcherCount(), 1);
    EXPECT_TRUE(engine->st.dirwatchers[0] == before[0]);
    EXPECT_EQ(engine->st.settings.DirwatchTitle, title);
    EXPECT_FALSE(engine->st.configBusy);
    EXPECT_TRUE(engine->st.processing); // running again, as before the LOAD
    EXPECT_EQ(received, (QStringList{"CONTROL]~[STOP", "CONTROL]~[START"}));

    // A manager that stops half-way: no CONFIG DONE ever comes.
    records = buildConfigStream(uploadedSettings(), {});
    records.removeLast();
    upload(records.mid(0, 10));
    EXPECT_TRUE(engine->st.configBusy);
    EXPECT_FALSE(engine->st.processing);
    client->waitFor(engine->remote().transfer().idleLimitSeconds() * 1000 + 1000,
                    [&] { return !engine->st.configBusy; });
    EXPECT_FALSE(engine->st.configBusy);
    EXPECT_TRUE(engine->st.processing);
    EXPECT_EQ(logCount(QStringLiteral("Incomplete configuration transfer")), 2);
    EXPECT_EQ(engine->st.dirwatchers[0].Name, QStringLiteral("alpha"));
}

// An upload that goes past what a configuration can hold, by its indexes
// or by its text, is refused as incomplete as soon as it does: the buffer
// is dropped and the daemon goes back to what it did. The rest of that
// upload is not taken until the sender has paused (at most five minutes,
// whatever CommunicationTimeout says) or starts anew with LOAD.
TEST_F(RemoteServerTest, AnUploadBeyondWhatAConfigurationHoldsIsRefused)
{
    using corvd::ConfigTransfer;
    const QString text(30000, QLatin1Char('x'));
    struct Case {
        const char *name;
        std::function<QString(int)> record; // the i-th record after LOAD
        QString why;
    };
    const Case cases[] = {
        {"script lines at the highest indexes",
         [](int i) { return QStringLiteral("SCANNER%1]~[Command999]~[Comment").arg(i); },
         QStringLiteral("more than %1 Dirwatchers, script lines and user-defined modules")
             .arg(ConfigReceiver::kMaxEntries)},
        {"records of 30,000 characters",
         [&](int i) { return QStringLiteral("SCANNER0]~[Command%1]~[Comment]~[").arg(i % 999 + 1) + text; },
         QStringLiteral("more than %1 characters of records").arg(ConfigReceiver::kMaxChars)},
    };
    engine->st.settings.CommunicationTimeout = 32767;
    ASSERT_TRUE(send(kStart));
    ASSERT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    const ConfigTransfer &transfer = engine->remote().transfer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int refusals = logCount(QStringLiteral("Incomplete configuration transfer"));
        ASSERT_TRUE(send(kLoad));
        int sent = 0;
        while (logCount(QStringLiteral("Incomplete configuration transfer")) == refusals && sent < 5000)
            ASSERT_TRUE(client->send(c.record(sent++)));
        EXPECT_EQ(logCount(QStringLiteral("Incomplete configuration transfer from Configuration Manager [127.0.0.1], ")
                           + c.why),
                  1);
        EXPECT_LT(sent, 5000);
        EXPECT_EQ(transfer.buffer().dirwatcherCount(), -1);
        EXPECT_FALSE(engine->st.configBusy);
        EXPECT_TRUE(engine->st.processing); // running again, as before the LOAD
        EXPECT_EQ(engine->st.dirwatchers[0].Name, QStringLiteral("alpha"));

        // The rest of it is not taken, nor reported again...
        ASSERT_TRUE(client->send(c.record(sent)));
        EXPECT_EQ(transfer.buffer().dirwatcherCount(), -1);
        // ...until the sender has paused.
        EXPECT_EQ(transfer.idleLimitSeconds(), 300);
        client->waitFor(301 * 1000);
        ASSERT_TRUE(client->send(QStringLiteral("SCANNER0]~[Name]~[next")));
        EXPECT_EQ(transfer.buffer().dirwatcherCount(), 1);
        client->waitFor(301 * 1000); // that one goes silent in turn and is dropped
        EXPECT_EQ(transfer.buffer().dirwatcherCount(), -1);
        EXPECT_EQ(logCount(QStringLiteral("Incomplete configuration transfer")), refusals + 2);
    }

    // The large configuration of the benchmarks (1,000 Dirwatchers of 20
    // script lines) is well within the limits.
    ASSERT_TRUE(send(kDisconnect)); // its records are handed over directly: nobody would acknowledge a notice
    std::vector<DirwatcherRecord> large;
    for (int i = 0; i < 1000; ++i)
        large.push_back(dirwatcher(QStringLiteral("dw%1").arg(i), 1, 20));
    for (const QString &r : buildConfigStream(uploadedSettings(), large))
        ASSERT_TRUE(engine->remote().transfer().receiveRecord(r.split(QStringLiteral("]~["))));
    client->waitFor(1000, [&] { return engine->st.dirwatcherCount() == 1000; });
    EXPECT_EQ(engine->st.dirwatcherCount(), 1000);
    EXPECT_EQ(engine->st.dirwatchers[999].CommandCount, 20);
}

// An upload that is never silent for long but brings a record only now and
// then is dropped as incomplete once it has lasted longer than its records
// allow (the idle limit and a second a record, two hours at most), and
// processing goes on as before the LOAD; the rest of that upload is not
// taken. An upload at the manager's pace that lasts many minutes goes
// through.
TEST_F(RemoteServerTest, AnUploadThatTricklesIsDroppedAndProcessingGoesOn)
{
    using corvd::ConfigTransfer;
    const ConfigTransfer &transfer = engine->remote().transfer();
    const QString tooSlow = QStringLiteral("Incomplete configuration transfer from Configuration Manager [127.0.0.1], "
                                           "too slow: ");
    struct Case {
        const char *name;
        int gapMs; // between one record's acknowledgement and the next record
        int earliestSecs, latestSecs; // the drop, counted from LOAD
    };
    const Case cases[] = {
        {"a record every 10 seconds", 10000, 30, 40},
        {"a record every half second", 500, ConfigTransfer::kUploadCeilingSecs, ConfigTransfer::kUploadCeilingSecs + 2},
    };
    ASSERT_TRUE(send(kStart));
    ASSERT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int drops = logCount(tooSlow);
        auto droppedNow = [&] { return logCount(tooSlow) > drops; };
        received.clear();
        ASSERT_TRUE(send(kLoad));
        ASSERT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[STOP")));
        const QDateTime loaded = clock.now();
        int sent = 0;
        auto trickle = [&] {
            client->waitFor(c.gapMs, droppedNow);
            return client->send(QStringLiteral("SCANNER0]~[Description]~[part %1").arg(sent++));
        };
        while (!droppedNow() && loaded.secsTo(clock.now()) <= c.latestSecs)
            ASSERT_TRUE(trickle());
        const qint64 droppedAfter = loaded.secsTo(clock.now());
        ASSERT_TRUE(droppedNow());
        EXPECT_GE(droppedAfter, c.earliestSecs);
        EXPECT_LE(droppedAfter, c.latestSecs);
        EXPECT_EQ(logCount(tooSlow), drops + 1);
        EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[START")));
        EXPECT_TRUE(engine->st.processing); // running again, as before the LOAD
        EXPECT_FALSE(engine->st.configBusy);
        EXPECT_EQ(engine->st.dirwatchers[0].Name, QStringLiteral("alpha"));

        // The sender goes on as before: nothing of it is taken, nothing stops.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(trickle());
        EXPECT_EQ(transfer.buffer().dirwatcherCount(), -1);
        EXPECT_EQ(logCount(tooSlow), drops + 1);
        EXPECT_TRUE(engine->st.processing);
    }

    // The configuration of 100 Dirwatchers that the manager's benchmark
    // uploads: some 3,300 records, more than five minutes at the manager's pace.
    std::vector<DirwatcherRecord> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(dirwatcher(QStringLiteral("dw%1").arg(i), 1, 1));
    client->waitFor(transfer.idleLimitSeconds() * 1000); // the sender pauses: a new upload is taken
    const QDateTime began = clock.now();
    upload(buildConfigStream(uploadedSettings(), hundred));
    EXPECT_GT(began.secsTo(clock.now()), 300);
    EXPECT_EQ(engine->st.dirwatcherCount(), 100);
    EXPECT_EQ(logCount(QStringLiteral("Receive complete")), 1);
}

TEST_F(RemoteServerTest, RecordsAreNotReplacedUnderRunningCode)
{
    std::optional<corvd::Processing::RunningCode> running;
    running.emplace(engine->processing());
    // Records without a LOAD before them are taken as well.
    for (const QString &r : buildConfigStream(uploadedSettings(), {dirwatcher(QStringLiteral("new"), 1, 1)}))
        ASSERT_TRUE(client->send(r));
    EXPECT_EQ(engine->st.dirwatchers[0].Name, QStringLiteral("alpha"));
    EXPECT_TRUE(engine->st.configBusy);
    running.reset();
    client->waitFor(1000, [&] { return !engine->st.configBusy; });
    EXPECT_EQ(engine->st.dirwatchers[0].Name, QStringLiteral("new"));
    EXPECT_FALSE(engine->st.configBusy);
}

TEST_F(RemoteServerTest, ManagerThatStopsAcknowledgingIsDisconnected)
{
    QUdpSocket mute; // sends requests, never acknowledges
    ASSERT_TRUE(mute.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QHostAddress daemon(QHostAddress::LocalHost);
    const quint16 port = engine->remote().localPort();
    auto drain = [&] {
        QStringList got;
        while (mute.hasPendingDatagrams())
            if (auto f = decodeDatagram(mute.receiveDatagram().data(), key))
                got << f->record;
        return got;
    };

    mute.writeDatagram(encodeRequest(controlRecord(kStatus), key), daemon, port);
    const QDateTime t0 = clock.now();
    client->waitFor(10000, [&] { return logCount(QStringLiteral("Receiving STATUS")) == 1 && !engine->st.remoteConnected; });
    EXPECT_FALSE(engine->st.remoteConnected);
    EXPECT_GE(t0.msecsTo(clock.now()), 5000); // waited CommunicationTimeout seconds
    EXPECT_EQ(drain(), (QStringList{"-]~[-", "CONTROL]~[IDLE"}));

    // A download to it stops after the first unacknowledged record.
    mute.writeDatagram(encodeRequest(controlRecord(kDump), key), daemon, port);
    client->waitFor(20000, [&] { return logCount(QStringLiteral("Upload complete")) == 1; });
    EXPECT_EQ(drain(), (QStringList{"-]~[-", "CONFIG]~[DirwatchTitle]~["}));
    EXPECT_FALSE(engine->st.remoteConnected);
    EXPECT_FALSE(engine->st.configBusy);
}

TEST_F(RemoteServerTest, ZeroTimeoutDisconnectsAfterTheFirstSend)
{
    engine->st.settings.CommunicationTimeout = 0;
    ASSERT_TRUE(send(kStatus));
    EXPECT_TRUE(waitForRecord(QStringLiteral("CONTROL]~[IDLE")));
    EXPECT_FALSE(engine->st.remoteConnected);
}

TEST_F(RemoteServerTest, BadDatagramsAreNotAcknowledged)
{
    client->setCommunicationTimeout(1);
    // An index past the bound: refused before anything is allocated.
    EXPECT_FALSE(client->send(QStringLiteral("SCANNER1000000]~[Name]~[x")));
    EXPECT_EQ(engine->remote().transfer().buffer().dirwatcherCount(), -1);
    EXPECT_FALSE(engine->st.remoteConnected);

    QUdpSocket raw;
    ASSERT_TRUE(raw.bind(QHostAddress(QHostAddress::LocalHost), 0));
    raw.writeDatagram(QByteArray("ABC"), QHostAddress(QHostAddress::LocalHost), engine->remote().localPort());
    raw.writeDatagram(scrambleText(QStringLiteral("no frame"), key).toLatin1(), QHostAddress(QHostAddress::LocalHost),
                      engine->remote().localPort());
    client->waitFor(1000, [&] { return engine->remote().failedDatagrams() == 2; });
    EXPECT_EQ(engine->remote().failedDatagrams(), 2);
    EXPECT_FALSE(raw.hasPendingDatagrams());

    // A fourth Dirwatcher named first makes the receive list four long.
    EXPECT_TRUE(client->send(QStringLiteral("SCANNER3]~[Name]~[fourth")));
    EXPECT_EQ(engine->remote().transfer().buffer().dirwatcherCount(), 4);
    EXPECT_EQ(engine->remote().transfer().buffer().dirwatchers()[3].Name, QStringLiteral("fourth"));
}

// The real corvd program run as users run it: files with unusual names in a
// hot folder, the order of its last lines, what start-up prints, the build
// without service support, a manager that misbehaves.
#include "common/Registry.h"
#include "core/FileSystem.h"
#include "core/Protocol.h"
#include "core/SettingsStore.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using corvtest::commandLine;
using corvtest::RealDaemon;

namespace {

#define REQUIRE_CORVD()                                                                                      \
    if (!RealDaemon::built())                                                                                \
    GTEST_SKIP() << "corvd not built"

const QByteArray kStartAtOnce = "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n";

// A hot folder on `in` that takes every file and runs `commands`.
QByteArray hotFolder(const QByteArray &name, const QString &in, const QByteArray &extra, const QByteArray &commands)
{
    return "[" + name + "]\r\nTrigger=FILE\r\nRunDays=1111111\r\nScanDirectory=" + in.toUtf8()
           + "\r\nInputFilter=*\r\nInterval=1\r\nStableTimer=0\r\n" + extra + commands + "Enabled=1\r\n";
}

// Creates a file whose name is exactly these bytes.
void createRawName(const QString &dir, const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(dir) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, "data", 4), 4);
    ::close(fd);
}

bool rawNameExists(const QString &dir, const QByteArray &name)
{
    struct stat st {};
    return ::stat((QFile::encodeName(dir) + '/' + name).constData(), &st) == 0;
}

const char *buildName(RealDaemon::Build build)
{
    return build == RealDaemon::Build::Service ? "corvd" : "corvd-nont";
}

// A configuration manager on a UDP port of its own, allowed by the daemon's
// access list, that answers what it is sent as `answer` decides.
class Manager {
public:
    explicit Manager(const RealDaemon &daemon) : port_(daemon.remotePort())
    {
        corvane::SettingsStore registry(daemon.systemFolder() + QStringLiteral("/registry.ini"));
        key_ = corvane::scrambleKey(registry);
        EXPECT_TRUE(corvane::saveAccessList(registry, {QStringLiteral("127.0.0.1")}, /*deny*/ true, key_));
        EXPECT_TRUE(socket_.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }
    // A request record; true once it was acknowledged (within ten seconds).
    bool send(const QString &record)
    {
        const int acks = acks_;
        socket_.writeDatagram(corvane::proto::encodeRequest(record, key_), QHostAddress(QHostAddress::LocalHost), port_);
        for (int i = 0; i < 100 && acks_ == acks; ++i)
            if (socket_.waitForReadyRead(100))
                serve();
        return acks_ > acks;
    }
    // Takes what the daemon sent; a record it is sent is acknowledged
    // unless `answer` says no.
    void serve()
    {
        while (socket_.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket_.receiveDatagram();
            const auto frame = corvane::proto::decodeDatagram(d.data(), key_);
            if (!frame)
                continue;
            if (frame->isAck()) {
                ++acks_;
                continue;
            }
            received << frame->record;
            if (!answer || answer(frame->record))
                socket_.writeDatagram(corvane::proto::encodeAck(key_), d.senderAddress(), quint16(d.senderPort()));
        }
    }
    std::function<bool(const QString &record)> answer;
    QStringList received;

private:
    QUdpSocket socket_;
    QString key_;
    quint16 port_;
    int acks_ = 0;
};

} // namespace

// Linux names are bytes: a Latin-1 name is processed and moved like any
// other, by a user-defined program and by the move of a rejected file.
TEST(DaemonProgram, FileNamesThatAreNotUtf8AreProcessed)
{
    REQUIRE_CORVD();
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in")), out = tmp.filePath(QStringLiteral("out")),
                  rejected = tmp.filePath(QStringLiteral("rejected"));
    for (const QString &d : {in, out, rejected})
        QDir().mkpath(d);
    const QByteArray resume = "r\xE9sum\xE9.txt";        // Latin-1 "résumé.txt"
    const QByteArray rejectMe = "caf\xE9-reject.txt";
    createRawName(in, resume);
    createRawName(in, rejectMe);

    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        kStartAtOnce + "UserDefinedModule=MoveOut]~[/bin/mv]~[Hide]~[30]~[1]~[1]~[1\r\n",
        hotFolder("Names", in,
                  "RejectFilter=reject\r\nSkipRejected=False\r\nRemoveRejected=False\r\nMoveRejected=True\r\n"
                  "MoveRejectedDirectory=" + rejected.toUtf8() + "\r\n",
                  commandLine("MoveOut", {"<ScanPathFileName> " + out.toUtf8() + "/"})));
    corvd.start(config);
    const bool moved = corvd.waitFor([&] { return rawNameExists(out, resume) && rawNameExists(rejected, rejectMe); });
    corvd.stop();
    EXPECT_TRUE(moved) << corvd.out.toStdString() << corvd.err.toStdString();
    EXPECT_FALSE(rawNameExists(in, resume));
    EXPECT_FALSE(rawNameExists(in, rejectMe));
}

// "[" and "]" are no wildcards: a plug-in moves a file named with them.
TEST(DaemonProgram, NamesWithBracketsAreMovedByPlugins)
{
    REQUIRE_CORVD();
    if (!QFile::exists(QStringLiteral(CORVANE_BIN_DIR "/Plugins/Relocate.so")))
        GTEST_SKIP() << "the Relocate plug-in is not built";
    QTemporaryDir tmp;
    const QString in = tmp.filePath(QStringLiteral("in")), out = tmp.filePath(QStringLiteral("out"));
    QDir().mkpath(in);
    QDir().mkpath(out);
    const QString name = QStringLiteral("glob*?[x].txt");
    corvtest::writeFile(in + QLatin1Char('/') + name, "data");

    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        kStartAtOnce,
        hotFolder("Brackets", in, {},
                  commandLine("Relocate", {"<ScanPathFileName>", out.toUtf8() + "/<FileName>", "0", "0"})));
    corvd.start(config);
    const bool moved = corvd.waitFor([&] { return QFile::exists(out + QLatin1Char('/') + name); });
    corvd.stop();
    EXPECT_TRUE(moved) << corvd.out.toStdString();
    EXPECT_FALSE(corvd.out.contains("not found")) << corvd.out.toStdString();
}

// One hot-folder script with every file command of the folder kind: each
// line runs in the real daemon with its placeholders substituted.
TEST(DaemonProgram, FileCommandsRunInOneScript)
{
    REQUIRE_CORVD();
    for (const char *p : {"FolderMake", "FolderPrune", "FolderMirror", "FlagStamp", "AgeSweep", "Expunge"})
        if (!QFile::exists(QStringLiteral(CORVANE_BIN_DIR "/Plugins/") + QLatin1String(p) + QStringLiteral(".so")))
            GTEST_SKIP() << p << " is not built";
    QTemporaryDir tmp;
    auto at = [&](const char *rel) { return tmp.filePath(QLatin1String(rel)); };
    QDir().mkpath(at("in"));
    corvtest::writeFile(at("master/a.txt"), "alpha");
    corvtest::writeFile(at("master/sub/b.txt"), "beta");
    corvtest::writeFile(at("slave/surplus.txt"), "gone soon");
    QDir().mkpath(at("slave/emptied/deeper"));
    QDir().mkpath(at("prune/x/y"));
    corvtest::writeFile(at("prune/keep/file"), "k");
    corvtest::writeFile(at("old.log"), "old");
    {
        QFile old(at("old.log"));
        old.open(QIODevice::ReadWrite);
        old.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime);
    }
    corvtest::writeFile(at("in/job one.txt"), "");

    const QByteArray root = tmp.path().toUtf8();
    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        kStartAtOnce,
        hotFolder("Files", at("in"), {},
                  commandLine("FolderMake", {root + "/made/<FileNameNoExt>"})
                      + commandLine("FolderMirror", {root + "/master", "1", root + "/slave", "1", "0", "0", "0"})
                      + commandLine("FolderPrune", {root + "/prune"})
                      + commandLine("FlagStamp", {root + "/slave/a.txt", "0", "1", "0", "0", "1"})
                      + commandLine("AgeSweep", {"7", root + "/old.log"})
                      + commandLine("Expunge", {"<ScanPathFileName>", "1"})));
    corvd.start(config);
    const bool done = corvd.waitFor([&] { return !QFile::exists(at("in/job one.txt")); });
    corvd.stop();
    const std::string log = corvd.out.toStdString();
    ASSERT_TRUE(done) << log;
    EXPECT_TRUE(QFileInfo(at("made/job one")).isDir()) << log;
    EXPECT_EQ(corvtest::readFile(at("slave/sub/b.txt")), "beta");
    EXPECT_FALSE(QFile::exists(at("slave/surplus.txt")));
    EXPECT_FALSE(QFile::exists(at("slave/emptied")));
    EXPECT_FALSE(QFile::exists(at("prune/x")));
    EXPECT_TRUE(QFile::exists(at("prune/keep/file")));
    EXPECT_TRUE(corvane::fs::isReadOnly(at("slave/a.txt")));
    EXPECT_FALSE(QFile::exists(at("old.log")));
    for (const char *line : {"Created directory [", "are synchronized [2 file(s)]", "Removed directory [",
                             "] set to [ReadOnly+Archive]", "Purging file [", "Deleting empty file ["})
        EXPECT_TRUE(corvd.out.contains(line)) << line << "\n" << log;
    EXPECT_FALSE(corvd.out.contains("ERROR")) << log;
    corvane::fs::setReadOnly(at("slave/a.txt"), false);
}

// A script that ends the daemon: "Program Stopped." is the last line.
TEST(DaemonProgram, ProgramStoppedIsTheLastLineAfterEndDaemon)
{
    REQUIRE_CORVD();
    QTemporaryDir tmp;
    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(kStartAtOnce, "[Ender]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n"
                                                           + commandLine("EndDaemon", {}) + "Enabled=1\r\n");
    corvd.start(config);
    ASSERT_TRUE(corvd.process.waitForFinished(30000));
    corvd.stop();
    const QList<QByteArray> lines = corvd.out.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("Program Stopped.")) << corvd.out.toStdString();
    EXPECT_TRUE(corvd.out.contains("Shutting down daemon")) << corvd.out.toStdString();
}

// A warning at start-up reaches the terminal once, not on both of its
// streams.
TEST(DaemonProgram, StartUpWarningsArePrintedOnce)
{
    REQUIRE_CORVD();
    QTemporaryDir tmp;
    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig("this line has no equals sign\r\n", {});
    corvd.start(config);
    ASSERT_TRUE(corvd.waitForOutput("Daemon initialized"));
    corvd.stop();
    const QByteArray all = corvd.out + corvd.err;
    EXPECT_EQ(all.count("the line holds no"), 1) << all.toStdString();
}

// The build without service support loads every plug-in the other build
// has, from a folder of its own that the plug-in rules accept, and runs a
// plug-in command.
TEST(DaemonProgram, TheBuildWithoutServiceSupportLoadsAndRunsThePlugins)
{
    if (!RealDaemon::built(RealDaemon::Build::NoService))
        GTEST_SKIP() << "corvd-nont not built";
    const qsizetype libraries =
        QDir(QStringLiteral(CORVANE_BIN_DIR "/Plugins")).entryList({QStringLiteral("*.so")}, QDir::Files).size();
    ASSERT_GT(libraries, 0);
    QTemporaryDir tmp;
    const QString made = tmp.filePath(QStringLiteral("made/by nont"));
    RealDaemon corvd(tmp.path(), RealDaemon::Build::NoService);
    const QString config = corvd.writeConfig(kStartAtOnce,
                                             "[Maker]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=*ON-STARTUP*\r\n"
                                                 + commandLine("FolderMake", {made.toUtf8()}) + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] { return QFileInfo(made).isDir(); });
    corvd.stop();
    const std::string log = corvd.out.toStdString();
    EXPECT_TRUE(done) << log;
    EXPECT_TRUE(corvd.out.contains("] " + QByteArray::number(libraries) + " Plugins loaded\n")) << log;
    EXPECT_FALSE(corvd.out.contains("skipped")) << log;
    EXPECT_FALSE(corvd.out.contains("unknown or not registered")) << log;
}

// A stop of the program (SIGTERM) while a notice waits for the manager's
// acknowledgement: the START that the manager's request caused, or the STOP
// of its END. The end does not wait out the notice, even when the manager
// acknowledges nothing any more (CommunicationTimeout is a minute here);
// processing does not start after all, no Dirwatcher fires, nothing logs
// after "Program Stopped.", and the stop line comes once, before it.
TEST(DaemonProgram, AStopSignalWhileANoticeWaitsEndsTheProgramInOrder)
{
    using Build = RealDaemon::Build;
    const QString start = QStringLiteral("CONTROL]~[START"), stop = QStringLiteral("CONTROL]~[STOP"),
                  end = QStringLiteral("CONTROL]~[END");
    struct Case {
        const char *name;
        Build build;
        // Requests sent one after the other, each with the notice it makes
        // the daemon send; the signal comes while the last notice waits.
        QList<std::pair<QString, QString>> steps;
        bool mute; // from then on the manager acknowledges nothing
        bool started; // processing ran before the signal
    };
    const Case cases[] = {
        {"START notice", Build::Service, {{start, start}}, false, false},
        {"START notice", Build::NoService, {{start, start}}, false, false},
        {"START notice, mute manager", Build::Service, {{start, start}}, true, false},
        {"STOP notice of an END, mute manager", Build::Service, {{start, start}, {end, stop}}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + buildName(c.build));
        if (!RealDaemon::built(c.build)) {
            std::cout << "[  SKIPPED ] " << buildName(c.build) << " not built\n";
            continue;
        }
        QTemporaryDir tmp;
        RealDaemon corvd(tmp.path(), c.build);
        const QString config = corvd.writeConfig(
            "PollingRate=1\r\nAutoLogInternalCommands=1\r\nCommunicationTimeout=60\r\n",
            "[Ticker]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" + commandLine("Comment", {"tick"})
                + "Enabled=1\r\n");
        Manager manager(corvd);
        corvd.start(config);
        ASSERT_TRUE(corvd.waitForOutput("Daemon initialized")) << corvd.out.toStdString();

        bool signalled = false;
        manager.answer = [&](const QString &record) {
            if (!signalled && record == c.steps.last().second && manager.received.size() == c.steps.size()) {
                signalled = true;
                corvd.process.terminate(); // while the daemon waits for this acknowledgement
                return false;
            }
            return !(signalled && c.mute);
        };
        for (const auto &[request, notice] : c.steps) {
            ASSERT_TRUE(manager.send(request)) << request.toStdString();
            ASSERT_TRUE(corvd.waitFor([&] {
                manager.serve();
                return manager.received.contains(notice);
            })) << corvd.out.toStdString();
        }
        const bool ended = corvd.waitFor(
            [&] {
                manager.serve();
                return corvd.process.state() == QProcess::NotRunning;
            },
            20000);
        corvd.stop();
        const std::string log = corvd.out.toStdString();
        ASSERT_TRUE(ended) << log;
        EXPECT_EQ(manager.received, (QStringList{start, stop, end})) << log;
        EXPECT_EQ(corvd.out.count("Stop signal received, finishing last command....."), 1) << log;
        const qsizetype stopped = corvd.out.indexOf("] Program Stopped.\n");
        ASSERT_GE(stopped, 0) << log;
        EXPECT_EQ(corvd.out.indexOf('\n', stopped) + 1, corvd.out.size()) << "lines after the end:\n" << log;
        if (!c.started) {
            EXPECT_FALSE(corvd.out.contains("Processing Started")) << log;
            EXPECT_FALSE(corvd.out.contains("Executing commands of Dirwatcher")) << log;
        }
    }
}

// A manager that sends LOAD and then records without end: past the limit of
// an upload's text the daemon refuses the upload, takes no more of it and
// serves START again, its memory having grown by no more than the limit.
TEST(DaemonProgram, AnUploadWithoutEndIsRefusedAtItsLimit)
{
    REQUIRE_CORVD();
    QTemporaryDir tmp;
    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        "PollingRate=1\r\n", "[Ticker]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=3600\r\n"
                                 + commandLine("Comment", {"tick"}) + "Enabled=1\r\n");
    Manager manager(corvd);
    corvd.start(config);
    ASSERT_TRUE(corvd.waitForOutput("Daemon initialized")) << corvd.out.toStdString();
    const qint64 startKb = corvd.memoryKb("VmRSS");

    ASSERT_TRUE(manager.send(QStringLiteral("CONTROL]~[LOAD")));
    const QString text(32000, QLatin1Char('x')); // about what one datagram can carry
    for (int i = 0; i < 1100; ++i) // the limit lies at about 1,050 of them
        ASSERT_TRUE(manager.send(QStringLiteral("SCANNER%1]~[Command%2]~[Comment]~[").arg(i / 999).arg(i % 999 + 1)
                                 + text))
            << i;
    const qint64 peakKb = corvd.memoryKb("VmHWM");
    ASSERT_TRUE(manager.send(QStringLiteral("CONTROL]~[START")));
    EXPECT_TRUE(corvd.waitFor([&] {
        manager.serve();
        return manager.received.contains(QStringLiteral("CONTROL]~[START"));
    })) << corvd.out.toStdString();
    corvd.stop();
    EXPECT_EQ(corvd.out.count("Incomplete configuration transfer from Configuration Manager [127.0.0.1], more than "),
              1)
        << corvd.out.toStdString();
    EXPECT_TRUE(corvd.out.contains("Processing Started")) << corvd.out.toStdString();
    // What the upload held at most, with room for the allocator: the text
    // of a whole upload (two bytes a character) and its records.
    EXPECT_LT(peakKb - startKb, RealDaemon::memoryKb(128 * 1024)) << "from " << startKb << " KiB to " << peakKb;
}

// The four FTP commands in a script of the real corvd, and as the hosts
// find them in the program's Plugins folder.
#include "FtpCase.h"

#include "core/FileSystem.h"
#include "plugins/framework/PluginLoader.h"
#include "tests/support/RealDaemon.h"

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using corvtest::commandLine;
using corvtest::RealDaemon;

namespace {

class FtpDaemon : public FtpCase {
protected:
    // Runs corvd on one RemoteFetch of every file in "in" of the server on
    // `port` into the emptied local folder, resuming after an error, until
    // it stops (within a minute).
    RealDaemon::Run fetchAll(RealDaemon &corvd, int port, const QByteArray &timeout, const QByteArray &deleteAfter)
    {
        QDir(local()).removeRecursively();
        QDir().mkpath(local());
        const QString config = corvd.writeConfig(
            "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
            "[Ftp]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" +
                commandLine("ErrorAction", {"", "", "", "", "", "True", "1"}) +
                commandLine("RemoteFetch", {"127.0.0.1", "u", "p", QByteArray::number(port), "1", timeout, "1", "in",
                                            local().toUtf8(), deleteAfter, "1", "0", "0", "", "0", "", "", "0", "",
                                            "0", "0", "", "*"}) +
                commandLine("EndDaemon", {}) + "Enabled=1\r\n");
        // Far past the goal there is no use waiting any longer.
        return corvd.runUntil(config, "Program Stopped.", RealDaemon::memoryKb(256 * 1024), 60000);
    }
};

TEST_F(FtpDaemon, AScriptUploadsCountsFetchesAndErases)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    startServer();
    corvtest::writeFile(local("up.txt"), "round trip");
    QDir().mkpath(local("out"));
    const QByteArray p = port().toUtf8(), lo = local().toUtf8();
    const QList<QByteArray> login{"127.0.0.1", "u", "secret", p};
    RealDaemon corvd(tmp.filePath("daemon"));
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
        "[Ftp]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" +
            commandLine("RemotePut", login + QList<QByteArray>{"1", "30", "1", "in", lo + "/up.txt", "1", "0", "",
                                                               "0", "", ""}) +
            commandLine("RemoteCatalog", login + QList<QByteArray>{"30", "1", "in", "0", "1", "LOCAL", "1", "1",
                                                                   "LOCAL", "2", "0", "", "0", "", ""}) +
            commandLine("RemoteFetch", login + QList<QByteArray>{"1", "30", "1", "in", lo + "/out", "0", "1", "0",
                                                                 "0", "", "0", "", "", "0", "", "0", "0", "",
                                                                 "<LV1>"}) +
            commandLine("RemoteErase", login + QList<QByteArray>{"30", "1", "in", "1", "", "0", "0", "", "0", "",
                                                                 ""}) +
            commandLine("EndDaemon", {}) + "Enabled=1\r\n");
    corvd.start(config);
    const bool ended = corvd.waitForOutput("Program Stopped.", 60000);
    corvd.stop();
    EXPECT_TRUE(ended) << corvd.out.toStdString();
    // The catalogue's name went into LV1, which became RemoteFetch's filter.
    EXPECT_EQ(corvtest::readFile(local("out/up.txt")), "round trip") << corvd.out.toStdString();
    EXPECT_TRUE(corvd.out.contains("Total number of files found in [127.0.0.1:in] : 1"));
    EXPECT_TRUE(corvd.out.contains("Number of files downloaded : 1"));
    EXPECT_TRUE(corvd.out.contains("Number of files deleted: 1"));
    EXPECT_FALSE(QFile::exists(root("in/up.txt")));
    EXPECT_FALSE(corvd.out.contains("secret"));
    EXPECT_FALSE(corvd.out.contains("ERROR"));
}

// What a user meets on an ordinary server: text files in ASCII mode, links
// and names with leading blanks come over whole; a name holding a control
// character is never sent.
TEST_F(FtpDaemon, AsciiTransfersLinksAndOddNames)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary += char(i * 7);
    serverFile("in/text.txt", "line 1\nline 2\nend\n");
    serverFile("in/data.bin", binary);
    serverFile("in/ lead.txt", "lead");
    ASSERT_TRUE(QFile::link("data.bin", root("in/alias.bin")));
    serverFile("hostile/a\x1b[2Jb.txt", "x");
    startServer();
    QDir().mkpath(local("ascii"));
    QDir().mkpath(local("bin"));
    const QByteArray p = port().toUtf8(), lo = local().toUtf8();
    const QList<QByteArray> login{"127.0.0.1", "u", "secret", p};
    auto fetchAll = [&](const QByteArray &type, const QByteArray &into) {
        return commandLine("RemoteFetch", login + QList<QByteArray>{type, "30", "1", "in", lo + into, "0", "1",
                                                                      "0", "0", "", "0", "", "", "0", "", "0", "0",
                                                                      "", "*"});
    };
    auto eraseNamed = [&](const QByteArray &dir, const QByteArray &name) {
        return commandLine("RemoteErase",
                           login + QList<QByteArray>{"30", "1", dir, "2", name, "1", "0", "", "0", "", ""});
    };
    RealDaemon corvd(tmp.filePath("daemon"));
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
        "[Ftp]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" + fetchAll("0", "/ascii") +
            fetchAll("1", "/bin") + eraseNamed("in", " lead.txt") + eraseNamed("hostile", "a\x1b[2Jb.txt") +
            commandLine("EndDaemon", {}) + "Enabled=1\r\n");
    corvd.start(config);
    const bool ended = corvd.waitForOutput("Program Stopped.", 60000);
    corvd.stop();
    EXPECT_TRUE(ended) << corvd.out.toStdString();
    const std::string log = corvd.out.toStdString();
    EXPECT_FALSE(corvd.out.contains("Incomplete")) << log;
    // ASCII mode: the server sends CR LF line ends, the copy has this
    // system's own again.
    EXPECT_EQ(corvtest::readFile(local("ascii/text.txt")), "line 1\nline 2\nend\n") << log;
    EXPECT_TRUE(QFile::exists(local("ascii/data.bin")));
    EXPECT_EQ(corvtest::readFile(local("bin/data.bin")), binary);
    EXPECT_EQ(corvtest::readFile(local("bin/alias.bin")), binary);
    EXPECT_EQ(corvtest::readFile(local("bin/ lead.txt")), "lead");
    EXPECT_FALSE(QFile::exists(root("in/ lead.txt")));
    EXPECT_TRUE(corvd.out.contains("File [ lead.txt] successfully deleted!"));
    EXPECT_TRUE(QFile::exists(root("hostile/a\x1b[2Jb.txt")));
    EXPECT_TRUE(corvd.out.contains(
        "ERROR_REMOTEERASE: Could not delete [a\\x1b[2Jb.txt] [The name holds a control character: refused]"))
        << log;
}

// Servers that never end a reply, and one whose listing no one can read:
// the command ends within a minute, with a level-2 error and the error flag
// where the reply was refused, nothing is written, the log stays short and
// the daemon small.
TEST_F(FtpDaemon, AServerThatNeverEndsItsReplyIsRefused)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QByteArray unreadable;
    for (int i = 0; i < 1000; ++i)
        unreadable += "unreadable line " + QByteArray::number(i) + ' ' + QByteArray(1000, 'x') + '\n';
    const QString listing = corvtest::writeFile(tmp.filePath("listing.txt"), unreadable);
    const struct {
        const char *mode;
        const char *expected;
        bool error;
    } cases[] = {
        {"listing", "ERROR_REMOTEFETCH: Error getting remote listing [the listing holds more than 100000 entries]",
         true},
        {"garbage", "ERROR_REMOTEFETCH: Error getting remote listing [the listing is longer than 64 MiB]", true},
        {"banner", "ERROR_REMOTEFETCH: Could not login! [", true},
        {"line", "ERROR_REMOTEFETCH: Could not login! [", true},
        {"file", "... (995 more lines left out)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        corvtest::HostileFtpServer hostile;
        ASSERT_TRUE(hostile.start(c.mode, listing)) << hostile.failure().toStdString();
        RealDaemon corvd(tmp.filePath(QStringLiteral("daemon-") + c.mode));
        const RealDaemon::Run run = fetchAll(corvd, hostile.port(), "30", "0");
        const std::string log = corvd.out.left(4000).toStdString();
        EXPECT_TRUE(run.seen) << log;
        EXPECT_LT(run.seconds, 60);
        EXPECT_LT(run.peakKb, RealDaemon::memoryKb(200 * 1024));
        EXPECT_TRUE(corvd.out.contains(c.expected)) << log;
        EXPECT_EQ(corvd.out.contains("Resuming CommandScript after Error"), c.error) << log;
        EXPECT_LT(corvd.out.size(), 64 * 1024);
        EXPECT_TRUE(QDir(local()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        std::cout << c.mode << ": " << run.seconds << " s, peak " << run.peakKb / 1024 << " MiB\n";
    }
}

// Everything in a folder, hidden names included, joined by blanks.
std::string entries(const QString &dir)
{
    return QDir(dir)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(QLatin1Char(' '))
        .toStdString();
}

// A download is whole only where the server ends the data: a file that grew
// past the size the server announced is kept whole and then deleted on the
// server; a copy cut off, one whose data never ends, trickles on for ever or
// floods past every bound is an error within seconds, with nothing under
// the file's name and no DELE.
TEST_F(FtpDaemon, ADownloadEndsOnlyWhereTheServerEndsTheData)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    const struct {
        const char *mode;
        int listed;
        const char *expected;
        bool whole;
    } cases[] = {
        {"grown", 50, "Downloaded [f.bin]", true},
        {"cut", 50, "ERROR_REMOTEFETCH: Could not download [f.bin] [Incomplete download: 20 of 50 bytes]", false},
        {"endless", 5, "ERROR_REMOTEFETCH: Could not download [f.bin] [Operation too slow", false},
        {"trickle", 5, "ERROR_REMOTEFETCH: Could not download [f.bin] [The server has sent ", false},
        {"flood", 5,
         "ERROR_REMOTEFETCH: Could not download [f.bin] [The server sends more than 67108869 bytes of a file of 5 "
         "bytes]",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString listing = corvtest::writeFile(
            tmp.filePath(QStringLiteral("listing-") + c.mode),
            "-rw-r--r-- 1 u g " + QByteArray::number(c.listed) + " Mar 01 12:00 f.bin\n");
        const QString commands = tmp.filePath(QStringLiteral("commands-") + c.mode);
        corvtest::HostileFtpServer hostile;
        ASSERT_TRUE(hostile.start(c.mode, listing, commands)) << hostile.failure().toStdString();
        RealDaemon corvd(tmp.filePath(QStringLiteral("daemon-") + c.mode));
        // A time-out of one second, the server's file deleted after the copy.
        const RealDaemon::Run run = fetchAll(corvd, hostile.port(), "1", "1");
        const std::string log = corvd.out.left(8000).toStdString();
        EXPECT_TRUE(run.seen) << log;
        EXPECT_LT(run.seconds, 30);
        EXPECT_TRUE(corvd.out.contains(c.expected)) << log;
        const bool deleted = corvtest::readFile(commands).contains("DELE f.bin");
        if (c.whole) {
            EXPECT_EQ(entries(local()), "f.bin");
            EXPECT_EQ(corvtest::readFile(local("f.bin")), QByteArray(5000, 'g'));
            EXPECT_TRUE(deleted);
            EXPECT_FALSE(corvd.out.contains("ERROR_")) << log;
        } else {
            EXPECT_EQ(entries(local()), "");
            EXPECT_FALSE(deleted);
            EXPECT_FALSE(corvd.out.contains("Downloaded [")) << log;
            EXPECT_TRUE(corvd.out.contains("Resuming CommandScript after Error")) << log;
        }
        std::cout << c.mode << ": " << run.seconds << " s\n";
    }
}

// Whether process pid holds a file in dir open (one being written, named
// or not).
bool writesInto(qint64 pid, const QString &dir)
{
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd/";
    const QByteArray prefix = QDir::cleanPath(dir).toUtf8() + '/';
    QStringList fds;
    corvane::fs::listNames(QString::fromLatin1(fdDir), &fds);
    for (const QString &fd : fds) {
        char target[4096];
        const ssize_t n = ::readlink((fdDir + fd.toLatin1()).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n).startsWith(prefix))
            return true;
    }
    return false;
}

// A daemon killed in the middle of a download leaves nothing in the folder;
// the temporary files that earlier versions left there go at the next
// download into it; a download gets the permissions of any new file under
// the daemon's umask.
TEST_F(FtpDaemon, AKilledDownloadLeavesNothingAndFilesGetTheUsualMode)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    serverFile("in/big.bin", QByteArray(4 << 20, 'b'));
    serverFile("in/a.txt", "fresh");
    startServer(256 * 1024);
    const QByteArray p = port().toUtf8(), lo = local().toUtf8();
    auto fetchNamed = [&](const QByteArray &name) {
        return "[Ftp]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" +
               commandLine("RemoteFetch", {"127.0.0.1", "u", "secret", p, "1", "30", "1", "in", lo, "0", "0", "1",
                                           "0", "", "0", "", "", "0", "", "0", "1", name, "*"}) +
               commandLine("EndDaemon", {}) + "Enabled=1\r\n";
    };
    const QByteArray globals = "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n";
    {
        RealDaemon corvd(tmp.filePath("killed"));
        corvd.start(corvd.writeConfig(globals, fetchNamed("big.bin")));
        const qint64 pid = corvd.process.processId();
        ASSERT_TRUE(corvd.waitFor([&] { return writesInto(pid, local()); })) << corvd.out.toStdString();
        corvd.process.kill();
        ASSERT_TRUE(corvd.process.waitForFinished(10000));
        EXPECT_FALSE(corvd.out.contains("Downloaded [big.bin]"));
    }
    EXPECT_EQ(entries(local()), "");
    corvtest::writeFile(local(".big.bin.corvpart-Ab12Cd"), "half of it, from an earlier version");

    RealDaemon corvd(tmp.filePath("again"));
    corvd.process.setChildProcessModifier([] { ::umask(027); });
    corvd.start(corvd.writeConfig(globals, fetchNamed("a.txt")));
    EXPECT_TRUE(corvd.waitForOutput("Program Stopped.", 60000));
    corvd.stop();
    EXPECT_TRUE(corvd.out.contains("Downloaded [a.txt]")) << corvd.out.toStdString();
    EXPECT_EQ(entries(local()), "a.txt");
    EXPECT_EQ(corvtest::readFile(local("a.txt")), "fresh");
    struct stat st {};
    ASSERT_EQ(::stat(local("a.txt").toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FtpDaemon, HostsFindTheFourNetworkCommands)
{
    corvane::plugin::PluginLoader loader(corvane::plugin::pluginFolder(QStringLiteral(CORVANE_BIN_DIR)));
    for (const char *name : {"RemoteFetch", "RemoteCatalog", "RemoteErase", "RemotePut"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<corvane::plugin::Toolbox> tb = loader.create(QString(name) + ".Toolbox");
        ASSERT_TRUE(tb);
        tb->init();
        EXPECT_EQ(tb->info(), QString("Corvane Plugin: ") + name);
        EXPECT_EQ(tb->moduleCount(), 1);
        EXPECT_EQ(tb->moduleInfo(1).Name, name);
        EXPECT_EQ(tb->moduleInfo(1).Cat, "Network");
        EXPECT_EQ(tb->moduleInfo(1).IconLarge, "il_" + QString(name).toLower() + ".ico");
    }
}

} // namespace

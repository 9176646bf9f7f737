// The four FTP commands in a script of the real corvd, and as the hosts
// find them in the program's Plugins folder.
#include "FtpCase.h"

#include "plugins/framework/PluginLoader.h"
#include "tests/support/RealDaemon.h"

#include <iostream>

using corvtest::commandLine;
using corvtest::RealDaemon;

namespace {

class FtpDaemon : public FtpCase {};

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
        QDir(local()).removeRecursively();
        QDir().mkpath(local());
        RealDaemon corvd(tmp.filePath(QStringLiteral("daemon-") + c.mode));
        const QString config = corvd.writeConfig(
            "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
            "[Ftp]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" +
                commandLine("ErrorAction", {"", "", "", "", "", "True", "1"}) +
                commandLine("RemoteFetch",
                            {"127.0.0.1", "u", "p", QByteArray::number(hostile.port()), "1", "30", "1", "in",
                             local().toUtf8(), "0", "1", "0", "0", "", "0", "", "", "0", "", "0", "0", "", "*"}) +
                commandLine("EndDaemon", {}) + "Enabled=1\r\n");
        // Far past the goal there is no use waiting any longer.
        const RealDaemon::Run run = corvd.runUntil(config, "Program Stopped.", RealDaemon::memoryKb(256 * 1024), 60000);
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

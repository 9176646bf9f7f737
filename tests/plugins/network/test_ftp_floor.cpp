// The four FTP commands against a server that trickles: a listing, a file
// or an upload that moves a few bytes a second is given up by the floor on
// progress (here a short one), with a level-2 error, nothing kept locally
// and nothing deleted on the server.
#include "FtpCase.h"
#include "RemoteCatalog.h"
#include "RemoteErase.h"
#include "RemoteFetch.h"
#include "RemotePut.h"

#include "core/Clock.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/ServerFloor.h"


using namespace corvane::plugin;

namespace {

class FtpFloor : public FtpCase {
protected:
    // Runs `command` as a daemon would, which ends it (the host's End) once
    // it has been waiting for about a minute: a command the floor does not
    // end is cancelled instead of holding the test for ever.
    corvtest::PluginOutcome run(Command &command, const QString &module, const QStringList &params)
    {
        corvane::ManualClock clock;
        int served = 0;
        ObjectRegistry registry;
        registry.registerClass(kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
            return std::make_unique<HostEvents>(clock, [&] { return ++served > 3000; });
        });
        return corvtest::runPlugin(command, module, params, false, &registry);
    }
    // The connection of every command: this server, time-out 30 s, passive.
    QStringList login(const corvtest::LocalServer &s) const
    {
        return {"127.0.0.1", "u", "secret", QString::number(s.port())};
    }
};

TEST_F(FtpFloor, ATricklingServerIsGivenUpByEveryCommand)
{
    const QString listing =
        corvtest::writeFile(tmp.filePath("listing"), "-rw-r--r-- 1 u g 100000 Mar 01 12:00 f.bin\n");
    corvtest::writeFile(local("up.bin"), QByteArray(16 << 20, 'u')); // more than the sockets hold
    corvane::plugins::remotefetch::RemoteFetchCommand fetch;
    corvane::plugins::remotecatalog::RemoteCatalogCommand catalog;
    corvane::plugins::remoteerase::RemoteEraseCommand erase;
    corvane::plugins::remoteput::RemotePutCommand put;
    const QString givenUp = "the connection moved fewer than 512 bytes in 1 s: given up]";
    const struct {
        const char *name;
        const char *mode;
        Command &command;
        const char *module;
        QStringList rest; // the parameters after the connection's
        QString expected; // the first message
    } cases[] = {
        {"a file that comes a byte at a time", "crawl", fetch, "RemoteFetch",
         {"1", "30", "1", "in", local(), "1", "1", "1", "0", "", "0", "", "", "0", "", "0", "0", "", "*"},
         "2|ERROR_REMOTEFETCH: Could not download [f.bin] [" + givenUp},
        {"a listing that comes a byte at a time", "crawllist", fetch, "RemoteFetch",
         {"1", "30", "1", "in", local(), "1", "1", "1", "0", "", "0", "", "", "0", "", "0", "0", "", "*"},
         "2|ERROR_REMOTEFETCH: Error getting remote listing [" + givenUp},
        {"the catalogue's listing", "crawllist", catalog, "RemoteCatalog",
         {"30", "1", "in", "0", "0", "LOCAL", "1", "0", "LOCAL", "2", "0", "", "0", "", "", "0", "LOCAL", "3", "0",
          "LOCAL", "4"},
         "2|ERROR_REMOTECATALOG: Error getting remote listing [" + givenUp},
        {"the eraser's listing", "crawllist", erase, "RemoteErase",
         {"30", "1", "in", "1", "", "0", "0", "", "0", "", ""},
         "2|ERROR_REMOTEERASE: Error getting remote listing [" + givenUp},
        {"an upload the server takes a byte at a time", "slowstore", put, "RemotePut",
         {"1", "30", "1", "in", local("up.bin"), "1", "0", "", "0", "", ""},
         "2|ERROR_REMOTEPUT: Could not upload file! [" + givenUp},
    };
    const corvtest::ShortFloor floor(1000, 512);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString commands = tmp.filePath(QStringLiteral("commands-%1").arg(c.module));
        QFile::remove(commands);
        corvtest::HostileFtpServer hostile;
        ASSERT_TRUE(hostile.start(c.mode, listing, commands, 0.1)) << hostile.failure().toStdString();
        const corvtest::PluginOutcome out = run(c.command, c.module, login(hostile) + c.rest);
        EXPECT_TRUE(out.error);
        EXPECT_EQ(out.messages.value(0), c.expected) << out.messages.join('\n').toStdString();
        EXPECT_EQ(QDir(local()).entryList(QDir::Files | QDir::Hidden), QStringList{"up.bin"});
        EXPECT_FALSE(corvtest::readFile(commands).contains("DELE"));
    }
}

} // namespace

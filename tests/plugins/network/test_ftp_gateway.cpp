// The FTP commands through gateway proxies: each kind reaches the server the
// way it prescribes (the gateway's log shows what it was sent) and moves
// files both ways; bad values are refused before anything is sent.
#include "FtpCase.h"
#include "RemoteFetch.h"
#include "RemotePut.h"

#include <QFile>

using corvane::plugins::remoteput::RemotePutCommand;
using corvane::plugins::remotefetch::RemoteFetchCommand;
using namespace corvane::plugin;

namespace {

// Runs RemoteFetch and RemotePut through a gateway proxy to the FTP server of the fixture, then
// compares the files moved, the messages and the lines the gateway logged. The FTP server has to
// run first, since startGateway writes its port into the gateway's options. startGateway in turn
// sets gatewayPort, which fetch and put read when they build their parameter lists. gatewayLog
// turns the server's port back into {port}, so the tables of cases can hold fixed text although
// the ports differ from run to run.
struct Proxy {
    int kind;
    QString user, password;
    QString host = "127.0.0.1";
};

class FtpGatewayTest : public FtpCase {
protected:
    // Takes the options by value, so the table of cases keeps its {port} for the next use. The
    // gateway belongs to the caller and must live until the last transfer through it is over.
    void startGateway(corvtest::FtpGatewayServer &gateway, QStringList options)
    {
        for (QString &o : options)
            o.replace("{port}", port());
        ASSERT_TRUE(gateway.start(logPath(), options)) << gateway.failure().toStdString();
        gatewayPort = QString::number(gateway.port());
    }
    QString logPath() const { return tmp.filePath("gateway.log"); }
    // Reads the whole log at each call, so lines of earlier runs through the same gateway come
    // back too. Blank lines are dropped: an empty log gives an empty list, which is what the cases
    // refused before connecting expect.
    QStringList gatewayLog() const
    {
        QStringList lines = QString::fromUtf8(corvtest::readFile(logPath())).split('\n', Qt::SkipEmptyParts);
        for (QString &l : lines)
            l.replace(port(), "{port}");
        return lines;
    }
    // The keys of changes count parameters from 1: here 2 is the user, 3 the password, 4 the
    // server's port, 6 the time-out and 7 passive mode. The proxy fills 13 to 17.
    corvtest::PluginOutcome fetch(const Proxy &p, const std::map<int, QString> &changes = {})
    {
        QStringList params{"127.0.0.1", "u", "secret", port(), "1", "30", "1", "in", local(), "0", "0", "0",
                           QString::number(p.kind), p.host, gatewayPort, p.user, p.password, "0", "", "0", "0", "",
                           "*"};
        return corvtest::runPlugin(fetchCommand, "RemoteFetch", with(params, changes));
    }
    // The first eight parameters stand where fetch has them, so one change such as {7, "0"} suits
    // both commands; the proxy's values start at 11 here, not at 13.
    corvtest::PluginOutcome put(const Proxy &p, const std::map<int, QString> &changes = {})
    {
        QStringList params{"127.0.0.1", "u", "secret", port(), "1", "30", "1", "in", local("up.txt"), "1",
                           QString::number(p.kind), p.host, gatewayPort, p.user, p.password};
        return corvtest::runPlugin(putCommand, "RemotePut", with(params, changes));
    }

    // Read anew by every fetch and put, so a test may start another gateway between two runs.
    QString gatewayPort = "0";
    RemoteFetchCommand fetchCommand;
    RemotePutCommand putCommand;
};

TEST_F(FtpGatewayTest, EachKindLogsInItsOwnWayAndMovesFilesBothWays)
{
    startServer();
    const struct {
        const char *name;
        QStringList gatewayOptions;
        Proxy proxy;
        QString passive;
        QStringList sent; // what the gateway reads of one run
    } cases[] = {
        {"SITE after a login at the proxy", {"--login", "pu:ppw"}, {3, "pu", "ppw"}, "1",
         {"CONNECT", "USER pu", "PASS ***", "SITE 127.0.0.1:{port}"}},
        {"USER after a login at the proxy", {"--login", "pu:ppw"}, {4, "pu", "ppw"}, "1",
         {"CONNECT", "USER pu", "PASS ***", "USER u@127.0.0.1:{port}"}},
        {"USER without a login at the proxy", {}, {5, "", ""}, "1", {"CONNECT", "USER u@127.0.0.1:{port}"}},
        // a proxy user left from another kind is not used: OPEN shows none
        {"OPEN", {}, {6, "stale", "stale"}, "1", {"CONNECT", "OPEN 127.0.0.1:{port}"}},
        {"OPEN with active data connections", {}, {6, "", ""}, "0", {"CONNECT", "OPEN 127.0.0.1:{port}"}},
        {"Pipe", {"--pipe", "127.0.0.1:{port}"}, {7, "", ""}, "1", {"CONNECT"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both targets go before each case; otherwise a file moved by the case before could pass
        // for this one's result.
        QFile::remove(local("a.txt"));
        QFile::remove(root("in/up.txt"));
        serverFile("in/a.txt", "from the server");
        corvtest::writeFile(local("up.txt"), "to the server");
        corvtest::FtpGatewayServer gateway;
        startGateway(gateway, c.gatewayOptions);

        // Passive mode varies by case: OPEN is tried a second time with "0", where the server
        // opens the data connections.
        auto out = fetch(c.proxy, {{7, c.passive}});
        EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
        EXPECT_EQ(corvtest::readFile(local("a.txt")), "from the server");
        EXPECT_EQ(gatewayLog(), c.sent);

        out = put(c.proxy, {{7, c.passive}});
        EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
        EXPECT_EQ(corvtest::readFile(root("in/up.txt")), "to the server");
        // The log has grown by the upload's own login: for SITE the four lines of the download are
        // followed by the same four, which shows that both commands log in alike.
        EXPECT_EQ(gatewayLog(), c.sent + c.sent);
    }
}

// Replies put together across many reads: a multi-line greeting, a
// preliminary reply before the final one, lines cut anywhere.
TEST_F(FtpGatewayTest, RepliesInSmallPiecesAreWaitedForWhole)
{
    startServer();
    serverFile("in/a.txt", "from the server");
    corvtest::LocalServer gateway;
    ASSERT_TRUE(gateway.start("/usr/bin/python3", {CORVANE_SOURCE_DIR "/tests/support/ftp_gateway_pieces.py"}))
        << gateway.failure().toStdString();
    // Set by hand, as startGateway takes the other kind of gateway. The script is given no port:
    // kind 6 names the server in its OPEN line.
    gatewayPort = QString::number(gateway.port());
    const auto out = fetch({6, "", ""});
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(corvtest::readFile(local("a.txt")), "from the server");
}

TEST_F(FtpGatewayTest, RefusalsNameTheStepAndNeverAPassword)
{
    startServer();
    serverFile("in/a.txt", "x");
    // A port with no listener, and a different one from the server's, so gatewayLog does not turn
    // it into {port}.
    const QString nobody = QString::number(corvtest::freePort());
    const struct {
        const char *name;
        QStringList gatewayOptions;
        Proxy proxy;
        std::map<int, QString> changes;
        QString message;  // the first one
        QStringList sent; // what the gateway read
    } cases[] = {
        {"wrong proxy password", {"--login", "pu:ppw"}, {3, "pu", "nope"}, {},
         "2|ERROR_REMOTEFETCH: Could not login! [The proxy [127.0.0.1] refused [PASS] [530 Gateway login "
         "incorrect]]",
         {"CONNECT", "USER pu", "PASS ***"}},
        {"a proxy that never answers", {"--silent"}, {6, "", ""}, {{6, "1"}},
         "2|ERROR_REMOTEFETCH: Could not login! [", {"CONNECT"}},
        {"OPEN to a server that is not there", {}, {6, "", ""}, {{4, nobody}},
         "2|ERROR_REMOTEFETCH: Could not login! [The proxy [127.0.0.1] refused [OPEN 127.0.0.1:" + nobody +
             "] [421 Cannot reach the server]]",
         {"CONNECT", "OPEN 127.0.0.1:" + nobody}},
        // a line break would end the command and start one of the caller's
        // choosing: nothing reaches the proxy
        {"line break in the user name", {}, {5, "", ""}, {{2, "u\r\nDELE a.txt"}},
         "2|ERROR_REMOTEFETCH: Could not login! [The user name holds a line break: refused]", {}},
        {"line break in the password", {}, {6, "", ""}, {{3, "secret\nDELE a.txt"}},
         "2|ERROR_REMOTEFETCH: Could not login! [The password holds a line break: refused]", {}},
        {"line break in the proxy user name", {"--login", "pu:ppw"}, {3, "pu\r\nDELE a.txt", "ppw"}, {},
         "2|ERROR_REMOTEFETCH: Could not login! [The proxy user name holds a line break: refused]", {}},
        {"line break in the proxy password", {"--login", "pu:ppw"}, {4, "pu", "ppw\rDELE a.txt"}, {},
         "2|ERROR_REMOTEFETCH: Could not login! [The proxy password holds a line break: refused]", {}},
        {"NUL in the proxy host name", {}, {7, "", "", QString("127.0.0.1") + QChar(0) + "x"}, {},
         "2|ERROR_REMOTEFETCH: Could not login! [The proxy host name holds a line break: refused]", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        corvtest::FtpGatewayServer gateway;
        startGateway(gateway, c.gatewayOptions);
        const auto out = fetch(c.proxy, c.changes);
        EXPECT_TRUE(out.error);
        ASSERT_FALSE(out.messages.isEmpty());
        // An expected message ending in an open bracket is a beginning: the reason after it is
        // left open for the proxy that does not answer.
        if (c.message.endsWith('['))
            EXPECT_TRUE(out.messages.first().startsWith(c.message)) << out.messages.first().toStdString();
        else
            EXPECT_EQ(out.messages.first().toStdString(), c.message.toStdString());
        // The three words are the server's password, the right proxy password and the wrong one;
        // every message is searched, not just the first.
        for (const QString &line : out.messages)
            EXPECT_FALSE(line.contains("secret") || line.contains("ppw") || line.contains("nope")) << line.toStdString();
        // For the line-break and NUL cases the list is empty, without even CONNECT: the values are
        // checked before a connection is made.
        EXPECT_EQ(gatewayLog(), c.sent);
        EXPECT_FALSE(QFile::exists(local("a.txt")));
    }
}

} // namespace

// RemoteFetch against a real FTP server.
#include "FtpCase.h"
#include "RemoteFetch.h"

#include "core/Clock.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using corvane::plugins::remotefetch::RemoteFetchCommand;
using namespace corvane::plugin;

namespace {

// Drives the fetch command through downloads, failures, cancellation, a proxy and its setup
// dialog. params() holds a working set of 23 parameters and run() executes the command with some
// of them replaced, keyed from 1. By default one file is taken from "in" to the local folder: 11
// asks for all files, 12 for overwriting, 21 and 22 for a named file, 18 to 20 for saving the name
// in a variable. The tests judge a run by its error flag, its messages, the variables and what
// lies in the local folder.
class RemoteFetchTest : public FtpCase {
protected:
    QStringList params(const std::map<int, QString> &changes = {}) const
    {
        return with({"127.0.0.1", "u", "secret", port(), "1", "30", "1", "in", local(), "0", "0", "0", "0", "",
                     "0", "", "", "0", "", "0", "0", "", "*"},
                    changes);
    }
    corvtest::PluginOutcome run(const std::map<int, QString> &changes = {}, bool autoLog = false)
    {
        return corvtest::runPlugin(command, "RemoteFetch", params(changes), autoLog);
    }
    RemoteFetchCommand command;
};

TEST_F(RemoteFetchTest, FetchesEveryFileAndSaysWhatItDoes)
{
    serverFile("in/b.txt", "bee");
    serverFile("in/a.txt", QByteArray(5000, 'a'));
    serverFile("in/sub/x", "x");
    startServer();
    // Parameters 18 and 20 ask for the name in variable 3, yet parameter 11 selects all files, and
    // in that mode no variable is written.
    const auto out = run({{11, "1"}, {18, "1"}, {20, "3"}}, true);
    EXPECT_FALSE(out.error);
    // The listing counts 3 entries because the folder sub is one of them, but just the two files
    // are downloaded. They come in name order although b.txt was created first. In the text from
    // plain() the temporary folder reads {tmp}.
    EXPECT_EQ(plain(out.messages).join('\n').toStdString(),
              (QStringList{"0|Setup FTP connection ...", "0|Connecting with [127.0.0.1] ...", "0|Connected!",
                           "0|Retrieving filelist ...", "0|Number of files & directories found: 3",
                           "0|Downloading [a.txt] to [{tmp}/local/a.txt] (5000 Bytes) ...",
                           "0|Downloaded [a.txt] <unknown> kBps",
                           "0|Downloading [b.txt] to [{tmp}/local/b.txt] (3 Bytes) ...",
                           "0|Downloaded [b.txt] <unknown> kBps", "0|Number of files downloaded : 2",
                           "0|Disconnecting from [127.0.0.1] ..."}).join('\n').toStdString());
    EXPECT_EQ(corvtest::readFile(local("a.txt")), QByteArray(5000, 'a'));
    EXPECT_EQ(corvtest::readFile(local("b.txt")), "bee");
    EXPECT_TRUE(out.localVariables.empty()); // never in the all-files mode
    // nothing but the two files arrived: no temporary left over
    EXPECT_EQ(QDir(local()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(RemoteFetchTest, Modes)
{
    startServer();
    struct Case {
        const char *name;
        std::map<int, QString> changes;
        // Server files hold "s" and earlier local files hold "mine", so the content shows whether
        // a local file was fetched or kept.
        std::map<QString, QByteArray> server, localBefore;
        QStringList fetched;     // local files that hold the server's text
        QStringList untouched;   // local files that kept their own text
        QStringList goneRemote;  // server files deleted
        std::map<int, QString> locals, globals;
    };
    // A file that is skipped, filtered out or already present is not a failure: each row here must
    // end without an error, even when nothing is fetched.
    const Case cases[] = {
        {"first file only", {}, {{"b.txt", "s"}, {"c.txt", "s"}}, {}, {"b.txt"}, {}, {}, {}, {}},
        {"first file exists, overwrite off: the run ends there",
         {},
         {{"b.txt", "s"}, {"c.txt", "s"}},
         {{"b.txt", "mine"}},
         {},
         {"b.txt"},
         {},
         {},
         {}},
        {"a hidden local file is not overwritten either",
         {{11, "1"}},
         {{".h", "s"}},
         {{".h", "mine"}},
         {},
         {".h"},
         {},
         {},
         {}},
        {"overwrite on replaces", {{12, "1"}}, {{"b.txt", "s"}}, {{"b.txt", "mine"}}, {"b.txt"}, {}, {}, {}, {}},
        {"named file wins over all, exact case, into a global variable",
         {{11, "1"}, {21, "1"}, {22, "report.txt"}, {18, "1"}, {19, "GLOBAL"}, {20, "15"}},
         {{"Report.TXT", "s"}, {"report.txt", "s"}, {"z", "s"}},
         {},
         {"report.txt"},
         {},
         {},
         {},
         {{15, "report.txt"}}},
        {"the filter shapes the table",
         {{11, "1"}, {23, "txt;log"}},
         {{"a.TXT", "s"}, {"b.log", "s"}, {"c.bin", "s"}},
         {},
         {"a.TXT", "b.log"},
         {},
         {},
         {},
         {}},
        {"an empty filter lets nothing in", {{11, "1"}, {23, ""}}, {{"a", "s"}}, {}, {}, {}, {}, {}, {}},
        {"delete after copy, name into a local variable",
         {{10, "1"}, {18, "1"}, {20, "2"}},
         {{"a", "s"}, {"b", "s"}},
         {},
         {"a"},
         {},
         {"a"},
         {{2, "a"}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root("in")).removeRecursively();
        // Both sides are emptied for each row. A b.txt left from the row before would stop the
        // next run at its first file, since overwriting is off by default.
        QDir(local()).removeRecursively();
        QDir().mkpath(root("in"));
        QDir().mkpath(local());
        for (const auto &[n, t] : c.server)
            serverFile("in/" + n, t);
        for (const auto &[n, t] : c.localBefore)
            corvtest::writeFile(local(n), t);
        const auto out = run(c.changes);
        EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
        // Hidden files have to be listed here, or the .h row would find an empty folder. Because
        // the list must equal fetched plus untouched, an unwanted download or a leftover temporary
        // file fails the row as well.
        QStringList present = QDir(local()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QStringList expected = c.fetched + c.untouched;
        expected.sort();
        present.sort();
        EXPECT_EQ(present, expected);
        for (const QString &n : c.fetched)
            EXPECT_EQ(corvtest::readFile(local(n)), "s") << n.toStdString();
        for (const QString &n : c.untouched)
            EXPECT_EQ(corvtest::readFile(local(n)), "mine") << n.toStdString();
        for (const QString &n : c.goneRemote)
            EXPECT_FALSE(QFile::exists(root("in/" + n))) << n.toStdString();
        // An empty scope in parameter 19 means the local variables: the last row sets 18 and 20
        // alone and expects "a" in local variable 2. GLOBAL moves the name to the other map.
        EXPECT_EQ(out.localVariables, c.locals);
        EXPECT_EQ(out.globalVariables, c.globals);
    }
}

TEST_F(RemoteFetchTest, FailuresAreErrorsAndLeaveNoPartialFile)
{
    serverFile("in/short.bin", QByteArray(100000, 's'));
    serverFile("in/stall.bin", "never");
    startServer();
    // Nothing in this test listens on this port, so the proxy connection is refused. The command
    // reports that as a failed login with the proxy's reason in the brackets.
    const QString nobody = QString::number(corvtest::freePort());
    const struct {
        const char *name;
        std::map<int, QString> changes;
        QStringList messagesStart; // the first messages, {port} for the port
    } cases[] = {
        {"wrong password", {{3, "wrong"}}, {"2|ERROR_REMOTEFETCH: Could not login! ["}},
        {"missing folder", {{8, "nowhere"}}, {"2|ERROR_REMOTEFETCH: Could not change-directory to [nowhere] ["}},
        {"port out of range", {{4, "70000"}},
         {"2|ERROR_REMOTEFETCH [<Port> must be a whole number from 1 to 65535, not [70000]]"}},
        {"empty port", {{4, ""}}, {"2|ERROR_REMOTEFETCH [<Port> must be a whole number from 1 to 65535, not []]"}},
        {"short download", {{21, "1"}, {22, "short.bin"}},
         {"2|ERROR_REMOTEFETCH: Could not download [short.bin] ["}},
        {"server never answers within the time-out", {{6, "1"}, {21, "1"}, {22, "stall.bin"}},
         {"2|ERROR_REMOTEFETCH: Could not download [stall.bin] ["}},
        {"gateway proxy that is not there", {{13, "6"}, {14, "127.0.0.1"}, {15, nobody}},
         {"2|ERROR_REMOTEFETCH: Could not login! [Cannot connect to the proxy [127.0.0.1] [Connection refused]]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = run(c.changes);
        const QStringList m = plain(out.messages);
        EXPECT_TRUE(out.error);
        // The table gives just the first messages, so more may follow. The assertion also keeps
        // m[i] within the list in the loop below.
        ASSERT_GE(m.size(), c.messagesStart.size()) << m.join('\n').toStdString();
        for (int i = 0; i < c.messagesStart.size(); ++i)
            EXPECT_TRUE(m[i].startsWith(c.messagesStart[i])) << m[i].toStdString();
        for (const QString &line : m)
            EXPECT_FALSE(line.contains("secret"));
        // Neither a short nor a stalled download may leave a file behind, hidden ones included; a
        // later run with overwriting off would take it for a finished copy.
        EXPECT_TRUE(QDir(local()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(RemoteFetchTest, TheHostKeepsServingDuringADownloadAndEndsIt)
{
    // The download must outlast 40 calls of the callback below. A file that arrives sooner would
    // finish normally, and the test would see no cancellation.
    serverFile("in/big.bin", QByteArray(2 * 1024 * 1024, 'b'));
    startServer(256 * 1024);
    corvane::ManualClock clock;
    // Declared before the registry because the registered factory captures clock and asked by
    // reference; both must outlive the objects it creates.
    int asked = 0;
    ObjectRegistry registry;
    registry.registerClass(kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
        // Calls 1 to 40 answer false and the transfer goes on; call 41 answers true, which tells
        // the command that the host is ending.
        return std::make_unique<HostEvents>(clock, [&] { return ++asked > 40; });
    });
    ModuleState state;
    state.registry = &registry;
    ToolboxObject tb(state, command);
    tb.init();
    // The toolbox counts parameters from 1, so index 0 is filled with an empty string.
    QStringList data = QStringList{""} + params();
    tb.execute("RemoteFetch", data);
    EXPECT_GT(asked, 40); // served many times while the bytes came in
    EXPECT_TRUE(tb.error());
    EXPECT_TRUE(QDir(local()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    bool cancelled = false;
    // The position of the cancel message is not fixed, since other messages may surround it; the
    // loop accepts it anywhere.
    for (int i = 0; i < tb.messageCount(); ++i)
        cancelled |= tb.message(i).Message.contains("Cancelled: the daemon is ending");
    EXPECT_TRUE(cancelled);
}

TEST_F(RemoteFetchTest, ThroughASocks5ProxyWithPassword)
{
    serverFile("in/a.txt", "via proxy");
    startServer();
    corvtest::SocksServer socks;
    ASSERT_TRUE(socks.start("pu", "ppw")) << socks.failure().toStdString();
    const QString sp = QString::number(socks.port());
    // Parameters 13 to 17 are proxy type, host, port, user and password; type 2 goes through the
    // SOCKS5 server started above.
    auto out = run({{13, "2"}, {14, "127.0.0.1"}, {15, sp}, {16, "pu"}, {17, "ppw"}});
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(corvtest::readFile(local("a.txt")), "via proxy");
    // The second run then starts with an empty local folder like the first one, with no copy left
    // from the run that worked.
    QFile::remove(local("a.txt"));
    out = run({{13, "2"}, {14, "127.0.0.1"}, {15, sp}, {16, "pu"}, {17, "nope"}});
    EXPECT_TRUE(out.error);
    for (const QString &line : out.messages)
        EXPECT_FALSE(line.contains("nope") || line.contains("secret"));
}

TEST_F(RemoteFetchTest, DialogKeepsWorkingValuesAndSavesTwentyThreeParameters)
{
    using namespace corvane::plugins::remotefetch;
    FetchValues v;
    // The empty parameter 5 leaves transferType at 1. The trailing slash of /pub/ is gone once the
    // values have passed through toParams and takeSaved.
    takeSetupParams(v, QStringList{""} + params({{4, "2121"}, {5, ""}, {8, "/pub/"}}));
    EXPECT_EQ(v.transferType, 1);
    takeSaved(v, toParams(v));
    EXPECT_EQ(v.remoteDir, "/pub");
    // an empty parameter keeps the working value
    takeSetupParams(v, QStringList{""} + QStringList(23, QString()));
    EXPECT_EQ(v.host, "127.0.0.1");
    EXPECT_EQ(toParams(v).size(), 23);
    // Index 4 is the port, and text that is no number throws. The list has five entries, so a
    // short list is no error in itself; v still holds the password that the form shows next.
    EXPECT_THROW(takeSetupParams(v, QStringList{"", "", "", "", "abc"}), RunError);

    FormModel form(setupForm());
    form.load(QStringList{""} + toParams(v));
    EXPECT_EQ(form.text("txtPassword"), "secret");
    // save() returns an optional, which is empty when the form refuses; the assertion guards the
    // dereference on the next line.
    ASSERT_TRUE(form.save());
    const QStringList saved = *form.save();
    ASSERT_EQ(saved.size(), 23);
    // The comparison stops after parameter 12, because the form does not return all later ones
    // unchanged: the empty scope comes back as LOCAL.
    EXPECT_EQ(saved.mid(0, 12), toParams(v).mid(0, 12));
    EXPECT_EQ(saved[18], "LOCAL"); // an empty scope is the local one
    // the proxy dialog edits the held settings, not the form's parameters
    takeSaved(v, saved);
    // Offset 12 with length 5 covers parameters 13 to 17, the proxy settings. They must survive a
    // save of the main form, which has no fields for them.
    EXPECT_EQ(toParams(v).mid(12, 5), (QStringList{"0", "", "0", "", ""}));
}

} // namespace

namespace {

// The setup dialog as the manager shows it: masked password, the proxy
// button, OK saving 23 parameters, Cancel nothing.
TEST_F(RemoteFetchTest, SetupDialogWindow)
{
    for (const bool ok : {false, true}) {
        bool seen = false;
        // setup() blocks in the dialog's own event loop, so the callback is queued before the call
        // and runs once that loop is turning. Its references to seen and ok stay valid because
        // setup() returns within the same pass.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            seen = true;
            EXPECT_EQ(d->windowTitle(), "Edit Command: RemoteFetch");
            EXPECT_EQ(d->findChild<QLineEdit *>("txtPassword")->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(d->findChild<QPushButton *>("cmdProxySetup"));
            EXPECT_EQ(d->findChild<QLineEdit *>("txtPort")->text(), "21");
            if (ok)
                d->findChild<QPushButton *>("cmdSave")->click();
            else
                d->reject();
        });
        ModuleState state;
        ToolboxObject tb(state, command);
        tb.init();
        // Parameters 4 to 7 are empty and the list ends at 9, so the dialog must fill in the rest
        // itself: port 21, type 1, time-out 30 and the filter *.
        tb.setup("remotefetch", QStringList{"", "host", "u", "pw", "", "", "", "", "/pub/", "/tmp"});
        // Without this check, a dialog that never opened would pass the cancel pass, where no data
        // is expected anyway.
        EXPECT_TRUE(seen);
        ASSERT_EQ(tb.dataCount(), ok ? 23 : 0);
        if (ok) {
            EXPECT_EQ(tb.data(4), "21");
            EXPECT_EQ(tb.data(5), "1");
            EXPECT_EQ(tb.data(6), "30");
            EXPECT_EQ(tb.data(8), "/pub");
            EXPECT_EQ(tb.data(23), "*");
        }
    }
}

} // namespace

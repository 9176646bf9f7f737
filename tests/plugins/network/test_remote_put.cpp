// RemotePut against a real FTP server.
#include "FtpCase.h"
#include "RemotePut.h"

using corvane::plugins::remoteput::RemotePutCommand;

namespace {

// Uploads a local file with the put command and reads the result straight from the server's folder
// on disk. params() describes an upload of r.txt into "in", and run() executes it with single
// parameters replaced, keyed from 1. Parameter 10 is the store mode: 1 replaces, 2 takes a free
// name, 3 appends. Further tests check the failure messages and how Setup fills the held values.
class RemotePutTest : public FtpCase {
protected:
    QStringList params(const std::map<int, QString> &changes = {}) const
    {
        return with({"127.0.0.1", "u", "secret", port(), "1", "30", "1", "in", local("r.txt"), "1", "0", "", "0", "",
                     ""},
                    changes);
    }
    corvtest::PluginOutcome run(const std::map<int, QString> &changes = {}, bool autoLog = false)
    {
        return corvtest::runPlugin(command, "RemotePut", params(changes), autoLog);
    }
    RemotePutCommand command;
};

TEST_F(RemotePutTest, UploadsReplacesAppendsAndFindsAFreeName)
{
    corvtest::writeFile(local("r.txt"), "new");
    serverFile("in/r.txt", "old");
    startServer();
    auto out = run({}, true);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(plain(out.messages).join('\n').toStdString(),
              QStringList({"0|Setup FTP connection ...", "0|Connecting with [127.0.0.1] ...", "0|Connected!",
                           "0|Uploading [{tmp}/local/r.txt] to [127.0.0.1:in] ...",
                           "0|Uploaded [{tmp}/local/r.txt] <unknown> kBps", "0|Disconnecting from [127.0.0.1] ..."})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(corvtest::readFile(root("in/r.txt")), "new");

    // The steps build on each other: r.txt holds "new" from the first run, so appending the same
    // source gives "newnew".
    out = run({{10, "3"}});
    EXPECT_FALSE(out.error);
    EXPECT_EQ(corvtest::readFile(root("in/r.txt")), "newnew");

    // The name r.txt is taken, so the upload goes to r.txt.1 and the existing file must stay as it
    // was.
    out = run({{10, "2"}});
    EXPECT_FALSE(out.error);
    EXPECT_EQ(corvtest::readFile(root("in/r.txt")), "newnew");
    EXPECT_EQ(corvtest::readFile(root("in/r.txt.1")), "new");

    // an absolute remote folder, no messages without AutoLog
    QDir().mkpath(root("abs"));
    out = run({{8, "/abs"}});
    EXPECT_TRUE(out.messages.isEmpty());
    EXPECT_EQ(corvtest::readFile(root("abs/r.txt")), "new");
}

TEST_F(RemotePutTest, Failures)
{
    // The source exists in the rows about login, folder and transfer type, so these fail for their
    // own reason and not for a missing file.
    corvtest::writeFile(local("r.txt"), "new");
    corvtest::writeFile(local(".hidden"), "h");
    startServer();
    const struct {
        const char *name;
        std::map<int, QString> changes;
        QStringList messagesStart;
    } cases[] = {
        {"missing source is an error", {{9, local("none")}},
         {"2|REMOTEPUT: Sourcefile [{tmp}/local/none] not found, aborting RemotePut!"}},
        {"a hidden source counts as missing", {{9, local(".hidden")}},
         {"2|REMOTEPUT: Sourcefile [{tmp}/local/.hidden] not found, aborting RemotePut!"}},
        {"refused login", {{2, "nobody"}}, {"2|ERROR_REMOTEPUT: Could not login! [", "2|ERROR_REMOTEPUT ["}},
        {"missing folder", {{8, "nowhere"}},
         {"2|ERROR_REMOTEPUT: Could not change-directory to [nowhere] [", "2|ERROR_REMOTEPUT ["}},
        {"bad transfer type", {{5, "x"}}, {"2|ERROR_REMOTEPUT [<TransferType> must be a whole number"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = run(c.changes);
        const QStringList m = plain(out.messages);
        EXPECT_TRUE(out.error);
        // The number of messages must match exactly: a refused login or folder gives two, while a
        // missing source or a bad parameter gives one.
        ASSERT_EQ(m.size(), c.messagesStart.size()) << m.join('\n').toStdString();
        for (int i = 0; i < m.size(); ++i)
            EXPECT_TRUE(m[i].startsWith(c.messagesStart[i])) << m[i].toStdString();
    }
    EXPECT_FALSE(QFile::exists(root("in/r.txt")));
}

TEST_F(RemotePutTest, SetupPresetsAndStoreModes)
{
    using namespace corvane::plugins::remoteput;
    PutValues v;
    v.storeMode = 3;
    // Unlike values that an empty parameter leaves alone, the store mode falls back to 1 here
    // although v held 3.
    takeSetupParams(v, QStringList{""} + QStringList(15, QString()));
    EXPECT_EQ(v.storeMode, 1); // preset on every Setup
    EXPECT_EQ(v.transferType, 1);
    // Index 5 is the transfer type and index 10 the store mode; given values replace the presets,
    // and the list may end before parameter 15.
    takeSetupParams(v, QStringList{"", "h", "", "", "2121", "0", "", "", "", "", "2"});
    EXPECT_EQ(v.storeMode, 2);
    EXPECT_EQ(v.transferType, 0);
    EXPECT_EQ(toParams(v).size(), 15);
}

} // namespace

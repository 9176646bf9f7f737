// RemoteCatalog against a real FTP server.
#include "FtpCase.h"
#include "RemoteCatalog.h"

#include <QFile>

using corvane::plugins::remotecatalog::RemoteCatalogCommand;

namespace {

// Runs the catalog command against a folder tree behind a live server and checks the messages and
// variables it leaves. SetUp builds the tree and starts the server; params() returns 25 parameters
// with chosen ones replaced. The keys of the change map count from 1, so {7, "only"} picks another
// remote folder. Both tests pass that list to runPlugin. Comparing whole variable maps also
// catches a variable that was written without being asked for.
class RemoteCatalogTest : public FtpCase {
protected:
    void SetUp() override
    {
        FtpCase::SetUp();
        for (const char *d : {"in/d1", "in/d2", "in/d3", "only/x", "empty"})
            QDir().mkpath(root(d));
        // The folder "in" now has five entries, three folders and two files. The 5 bytes of f1.txt
        // are the size expected later in local variable 3.
        serverFile("in/f1.txt", "12345");
        serverFile("in/f2.txt", "1");
        startServer();
    }
    QStringList params(const std::map<int, QString> &changes = {}) const
    {
        return with({"127.0.0.1", "u", "secret", port(), "30", "1", "in", "0", "1", "LOCAL", "1", "1", "GLOBAL", "2",
                     "0", "", "0", "", "", "1", "LOCAL", "3", "1", "GLOBAL", "4"},
                    changes);
    }
    RemoteCatalogCommand command;
};

TEST_F(RemoteCatalogTest, CountsAndSaves)
{
    // files
    auto out = corvtest::runPlugin(command, "RemoteCatalog", params(), true);
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_TRUE(out.messages.contains("0|Number of files & directories found: 5"));
    EXPECT_TRUE(out.messages.contains("0|Found file [f1.txt] (5 Bytes) in [127.0.0.1:in]"));
    EXPECT_TRUE(out.messages.contains("0|Total number of files found in [127.0.0.1:in] : 2"));
    EXPECT_EQ(out.localVariables, (std::map<int, QString>{{1, "f1.txt"}, {3, "5"}}));
    // The & binds tighter than ?:, so the expected mode follows the owner-execute bit of f1.txt on
    // disk: 755 with it, 644 without.
    EXPECT_EQ(out.globalVariables, (std::map<int, QString>{{2, "2"}, {4, QFile(root("in/f1.txt")).permissions() & QFile::ExeOwner ? "755" : "644"}}));

    // directories: no size, each to its own scope
    out = corvtest::runPlugin(command, "RemoteCatalog", params({{8, "1"}}), true);
    EXPECT_TRUE(out.messages.contains("0|Found directory [d1] in [127.0.0.1:in]"));
    EXPECT_TRUE(out.messages.contains("0|Total number of directories found in [127.0.0.1:in] : 3"));
    EXPECT_EQ(out.localVariables, (std::map<int, QString>{{1, "d1"}}));
    EXPECT_EQ(out.globalVariables.at(2), "3");

    // only folders, listing files: count 0 and nothing else
    out = corvtest::runPlugin(command, "RemoteCatalog", params({{7, "only"}}));
    // The folder x makes the listing non-empty, so the count 0 is still saved, but there is no
    // file to give a name or size.
    EXPECT_TRUE(out.localVariables.empty());
    EXPECT_EQ(out.globalVariables, (std::map<int, QString>{{2, "0"}}));

    // an empty folder writes no variable at all
    out = corvtest::runPlugin(command, "RemoteCatalog", params({{7, "empty"}}), true);
    EXPECT_TRUE(out.messages.contains("0|No files found."));
    EXPECT_TRUE(out.localVariables.empty() && out.globalVariables.empty());
}

TEST_F(RemoteCatalogTest, ShortLinesAndBadNumbers)
{
    // a line without the trailing groups saves nothing it does not name
    QStringList shortLine = params().mid(0, 19);
    auto out = corvtest::runPlugin(command, "RemoteCatalog", shortLine);
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(out.localVariables, (std::map<int, QString>{{1, "f1.txt"}}));

    // a variable number with no slot fails the run
    out = corvtest::runPlugin(command, "RemoteCatalog", params({{11, "17"}}));
    EXPECT_TRUE(out.error);
    EXPECT_TRUE(out.messages.last().startsWith("2|ERROR_REMOTECATALOG [")) << out.messages.join('\n').toStdString();

    out = corvtest::runPlugin(command, "RemoteCatalog", params({{7, "nowhere"}}));
    EXPECT_TRUE(out.error);
    EXPECT_TRUE(out.messages.value(0).startsWith("2|ERROR_REMOTECATALOG: Could not change-directory to [nowhere]"));
}

} // namespace

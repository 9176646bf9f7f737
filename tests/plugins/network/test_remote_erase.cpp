// RemoteErase against a real FTP server.
#include "FtpCase.h"
#include "RemoteErase.h"

using corvane::plugins::remoteerase::RemoteEraseCommand;

namespace {

// Checks which files the erase command removes from a served folder, by comparing the folder on
// disk before and after a run. Parameter 8 is the mode (0 the first file, 1 every file, 2 the file
// named in parameter 9) and parameter 10 turns on case-sensitive matching. Modes runs a table of
// such settings against one server; FailuresEndTheRun checks that a refused login or an empty port
// ends in an error.
class RemoteEraseTest : public FtpCase {
protected:
    QStringList params(const std::map<int, QString> &changes = {}) const
    {
        return with({"127.0.0.1", "u", "secret", port(), "30", "1", "in", "0", "", "0", "0", "", "0", "", ""},
                    changes);
    }
    RemoteEraseCommand command;
};

TEST_F(RemoteEraseTest, Modes)
{
    startServer();
    const struct {
        const char *name;
        std::map<int, QString> changes;
        QStringList before, after; // files of "in" ("d/" a folder)
        bool error;
        const char *count; // the count line's number, empty for none
    } cases[] = {
        {"the first file, after the folders", {}, {"d1/", "d2/", "c"}, {"d1/", "d2/"}, false, "1"},
        {"only one file in mode 0", {}, {"a", "b"}, {}, false, "1"},
        {"all files and links, never folders", {{8, "1"}}, {"d/", "a", "b"}, {"d/"}, false, "2"},
        {"named file, any case", {{8, "2"}, {9, "report.txt"}}, {"REPORT.TXT", "x"}, {"x"}, false, "1"},
        {"named file, case-sensitive, no match", {{8, "2"}, {9, "report.txt"}, {10, "1"}}, {"Report.txt"},
         {"Report.txt"}, false, "0"},
        {"a folder's name never matches", {{8, "2"}, {9, "d"}}, {"d/"}, {"d/"}, false, "0"},
        {"no wildcards", {{8, "2"}, {9, "*.txt"}}, {"a.txt"}, {"a.txt"}, false, "0"},
        {"an unknown mode deletes nothing", {{8, "5"}}, {"a", "b"}, {"a", "b"}, true, ""},
        {"an empty folder", {}, {}, {}, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps running through the table, so the folder is rebuilt on disk for each
        // row; leftovers of the previous row would change which file comes first.
        QDir(root("in")).removeRecursively();
        QDir().mkpath(root("in"));
        for (const QString &n : c.before) {
            if (n.endsWith('/'))
                QDir().mkpath(root("in/" + n));
            else
                serverFile("in/" + n, "x");
        }
        const auto out = corvtest::runPlugin(command, "RemoteErase", params(c.changes), true);
        EXPECT_EQ(out.error, c.error) << out.messages.join('\n').toStdString();
        QStringList left;
        for (const QFileInfo &f : QDir(root("in")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
            left << f.fileName() + (f.isDir() ? "/" : "");
        QStringList expected = c.after;
        expected.sort();
        // Of the rows, just "only one file in mode 0" has two files before and an empty after
        // list. Whether a or b goes is left open, so the number of survivors is checked instead of
        // their names.
        if (c.after.isEmpty() && c.before.size() == 2)
            EXPECT_EQ(left.size(), 1); // the listing's order decides which one
        else
            EXPECT_EQ(left.join(' ').toStdString(), expected.join(' ').toStdString());
        // contains() compares whole entries, so an expected count of 1 is not met by a line that
        // ends in 10.
        const QString countLine = QString("0|Number of files deleted: ") + c.count;
        EXPECT_EQ(out.messages.contains(countLine), *c.count != '\0') << out.messages.join('\n').toStdString();
    }
}

TEST_F(RemoteEraseTest, FailuresEndTheRun)
{
    startServer();
    serverFile("in/a", "x");
    const auto out = corvtest::runPlugin(command, "RemoteErase", params({{3, "bad"}}));
    EXPECT_TRUE(out.error);
    // The size is asserted first because messages[0] on an empty list would abort the test
    // program.
    ASSERT_EQ(out.messages.size(), 2);
    EXPECT_TRUE(out.messages[0].startsWith("2|ERROR_REMOTEERASE: Could not login! ["));
    EXPECT_TRUE(QFile::exists(root("in/a")));
    const auto empty = corvtest::runPlugin(command, "RemoteErase", params({{4, ""}}));
    EXPECT_TRUE(empty.error);
    EXPECT_TRUE(empty.messages.value(0).startsWith("2|ERROR_REMOTEERASE [<Port>"));
}

} // namespace

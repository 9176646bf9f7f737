// JournalSift on real files: matching, replace and append modes, what an
// error leaves behind, line ends, and its dialog.
#include "JournalSift.h"

#include "core/FileSystem.h"
#include "plugins/framework/SetupForm.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using corvane::plugins::journalsift::JournalSiftCommand;
using namespace corvane::plugin;
using corvtest::PluginCase;

namespace {

// With the entries error and warn, the first and third lines match once, the second not at all and
// the fourth twice, which makes four lines of output.
const QByteArray kLog = "ERROR 1\r\nok\r\nWarning: disk\r\nerror and warning\r\n";
// Messages are compared as type, bar, text. The prefix ends inside an open bracket, so an expected
// message adds the cause and a closing bracket.
const char *kErrorPrefix = "2|ERROR_JOURNAL-SIFT: Error during JournalSift module [";

TEST(JournalSift, Matching)
{
    JournalSiftCommand sift;
    // Parameters are the log, the entries split at semicolons, the result and the mode. A line is
    // written once for each entry it contains, however often that entry occurs in it. With
    // "error;" the second entry is empty and matches any line that has text: "ERROR 1" comes out
    // twice, "ok" once and the blank line not at all. Output lines end in CR LF whatever the log
    // used, and std::nullopt stands for a file that must not exist.
    const PluginCase cases[] = {
        {.name = "a line holding two entries is written twice",
         .params = {"{tmp}/log", "error;warn", "{tmp}/res", "0"},
         .filesBefore = {{"log", kLog}},
         .noMessages = true,
         .filesAfter = {{"res", "ERROR 1\r\nWarning: disk\r\nerror and warning\r\nerror and warning\r\n"}}},
        {.name = "a trailing separator matches every non-empty line",
         .params = {"{tmp}/log", "error;", "{tmp}/res", "0"},
         .filesBefore = {{"log", "ERROR 1\r\n\r\nok\r\n"}},
         .filesAfter = {{"res", "ERROR 1\r\nERROR 1\r\nok\r\n"}}},
        {.name = "LF, CR LF and CR all end lines; the last needs no end",
         .params = {"{tmp}/log", "x", "{tmp}/res", "0"},
         .filesBefore = {{"log", "x1\nno\r\nx2\rx3\r\nno\nx4"}},
         .filesAfter = {{"res", "x1\r\nx2\r\nx3\r\nx4\r\n"}}},
        {.name = "bytes that are not UTF-8 pass through",
         .params = {"{tmp}/log", "caf", "{tmp}/res", "0"},
         .filesBefore = {{"log", "caf\xe9 au lait\nother\n"}},
         .filesAfter = {{"res", "caf\xe9 au lait\r\n"}}},
        {.name = "non-ASCII entries ignore case",
         .params = {"{tmp}/log", "ÄRGER", "{tmp}/res", "0"},
         .filesBefore = {{"log", "viel ärger\nkein\n"}},
         .filesAfter = {{"res", "viel ärger\r\n"}}},
        {.name = "an entry twice in one line counts once; entries need not begin with a letter",
         .params = {"{tmp}/log", "error;[e2]", "{tmp}/res", "0"},
         .filesBefore = {{"log", "x error ERROR y\n[E2] z\n[e3] error\n" + QByteArray(40, 'p') + "[e2]Error\n"}},
         .filesAfter = {{"res", "x error ERROR y\r\n[E2] z\r\n[e3] error\r\n" + QByteArray(40, 'p')
                                   + "[e2]Error\r\n" + QByteArray(40, 'p') + "[e2]Error\r\n"}}},
        {.name = "an empty log gives no result",
         .params = {"{tmp}/log", "a", "{tmp}/res", "1"},
         .filesBefore = {{"log", ""}},
         .noMessages = true,
         .filesAfter = {{"res", std::nullopt}}},
    };
    corvtest::runPluginCases(sift, "JournalSift", cases);
}

TEST(JournalSift, ReplaceAndAppend)
{
    JournalSiftCommand sift;
    // In the fourth parameter "0" replaces, while "1" and an empty string append. Replacing
    // without a hit removes the old result, but a log that cannot be opened must leave it alone,
    // so the log has to be opened before the old result is given up. A hidden result is the
    // exception: it is appended to even with "0".
    const PluginCase cases[] = {
        {.name = "append adds at the end",
         .params = {"{tmp}/log", "warn", "{tmp}/res", "1"},
         .filesBefore = {{"log", kLog}, {"res", "old\r\n"}},
         .filesAfter = {{"res", "old\r\nWarning: disk\r\nerror and warning\r\n"}}},
        {.name = "an empty fourth parameter appends",
         .params = {"{tmp}/log", "ok", "{tmp}/res", ""},
         .filesBefore = {{"log", kLog}, {"res", "old\r\n"}},
         .filesAfter = {{"res", "old\r\nok\r\n"}}},
        {.name = "replace holds only the new hits",
         .params = {"{tmp}/log", "ok", "{tmp}/res", "0"},
         .filesBefore = {{"log", kLog}, {"res", "old\r\n"}},
         .filesAfter = {{"res", "ok\r\n"}}},
        {.name = "replace without a hit leaves no result",
         .params = {"{tmp}/log", "none", "{tmp}/res", "0"},
         .filesBefore = {{"log", kLog}, {"res", "old\r\n"}},
         .noMessages = true,
         .filesAfter = {{"res", std::nullopt}}},
        {.name = "append without a hit leaves the result untouched",
         .params = {"{tmp}/log", "none", "{tmp}/res", "1"},
         .filesBefore = {{"log", kLog}, {"res", "old\r\n"}},
         .filesAfter = {{"res", "old\r\n"}}},
        {.name = "append without a hit creates nothing",
         .params = {"{tmp}/log", "none", "{tmp}/res", "1"},
         .filesBefore = {{"log", kLog}},
         .filesAfter = {{"res", std::nullopt}}},
        {.name = "a missing log keeps the old result in replace mode",
         .params = {"{tmp}/none.log", "ok", "{tmp}/res", "0"},
         .filesBefore = {{"res", "old\r\n"}},
         .error = true,
         .messages = {QString(kErrorPrefix) + "Cannot open file [{tmp}/none.log]: No such file or directory]"},
         .filesAfter = {{"res", "old\r\n"}}},
        {.name = "a result in a missing folder fails without touching the log",
         .params = {"{tmp}/log", "ok", "{tmp}/no/res", "0"},
         .filesBefore = {{"log", kLog}},
         .error = true,
         .filesAfter = {{"log", kLog}, {"no", std::nullopt}}},
        {.name = "a hidden result is appended to, not replaced",
         .params = {"{tmp}/log", "ok", "{tmp}/.res", "0"},
         .filesBefore = {{"log", kLog}, {".res", "old\r\n"}},
         .filesAfter = {{".res", "old\r\nok\r\n"}}},
    };
    corvtest::runPluginCases(sift, "JournalSift", cases);
}

// Read-only is the owner's write permission, whoever runs the command (CI
// runs as root, whom the kernel would let write).
TEST(JournalSift, AReadOnlyResultIsNeitherReplacedNorDeletedNorAppendedTo)
{
    JournalSiftCommand sift;
    QTemporaryDir tmp;
    corvtest::writeFile(tmp.filePath("log"), kLog);
    corvtest::writeFile(tmp.filePath("res"), "old");
    // Set after the content is written, since the file could otherwise not be filled by an
    // ordinary user.
    ASSERT_TRUE(corvane::fs::setReadOnly(tmp.filePath("res"), true));
    // Both patterns run in replace mode and threaten the file differently: "ok" has a hit and
    // would overwrite it, "none" has no hit and would delete it.
    for (const char *pattern : {"ok", "none"}) {
        const auto out =
            corvtest::runPlugin(sift, "JournalSift", {tmp.filePath("log"), pattern, tmp.filePath("res"), "0"});
        EXPECT_TRUE(out.error);
        EXPECT_EQ(corvtest::readFile(tmp.filePath("res")), "old");
    }
    const auto append = corvtest::runPlugin(sift, "JournalSift", {tmp.filePath("log"), "ok", tmp.filePath("res"), "1"});
    EXPECT_TRUE(append.error);
    // Two closing brackets in a row of meaning: the first ends the file name, the last ends the
    // bracket opened after the module name.
    EXPECT_EQ(append.messages, QStringList{"2|ERROR_JOURNAL-SIFT: Error during JournalSift module [File ["
                                           + tmp.filePath("res") + "] is read-only]"});
    EXPECT_EQ(corvtest::readFile(tmp.filePath("res")), "old");
    // No hit: nothing to write, so nothing refused.
    EXPECT_FALSE(
        corvtest::runPlugin(sift, "JournalSift", {tmp.filePath("log"), "none", tmp.filePath("res"), "1"}).error);
}

// Lines that straddle the blocks the file is read in are found whole.
TEST(JournalSift, LongFilesAcrossBlocks)
{
    QTemporaryDir tmp;
    QByteArray log, expected;
    // About 1010 bytes a line and 40000 lines make some 40 MB, enough for many lines to fall
    // across a block edge.
    const QByteArray pad(1000, 'p');
    for (int i = 0; i < 40000; ++i) {
        const QByteArray line = (i % 97 == 0 ? "HIT " : "miss ") + QByteArray::number(i) + pad;
        // Odd lines end in CR LF and even ones in CR alone. When a CR is the last byte of a block,
        // only the next block tells which of the two it is. Hits come at 0, 97, 194 and so on, so
        // both kinds of end occur among them.
        log += line + (i % 2 ? "\r\n" : "\r");
        if (i % 97 == 0)
            expected += line + "\r\n";
    }
    corvtest::writeFile(tmp.filePath("log"), log);
    QByteArray got;
    int blocks = 0;
    // The callback gets the line without its end, its length and the number of matching entries.
    // The pointer is used with the length and copied at once, so nothing here relies on it
    // afterwards.
    corvane::plugins::journalsift::siftFile(
        tmp.filePath("log"), {"hit"},
        [&](const char *line, qsizetype n, int copies) {
            for (int c = 0; c < copies; ++c)
                got += QByteArray(line, n) + "\r\n";
        },
        [&] { ++blocks; });
    EXPECT_EQ(got, expected);
    // Guards the test itself: were the file read in one piece, no line would straddle anything and
    // the comparison above would prove little.
    EXPECT_GT(blocks, 1);
}

// A line is held whole while it is searched, up to a bound: a file with no
// line end in its first 64 MiB is refused, not held in memory whole.
TEST(JournalSift, ALineWithoutEndIsBounded)
{
    QTemporaryDir tmp;
    // Four bytes of "HIT " plus 64 MiB of filler puts the file just past the bound, with no line
    // end in it.
    corvtest::writeFile(tmp.filePath("log"), "HIT " + QByteArray((qsizetype(64) << 20), 'x'));
    int hits = 0;
    try {
        corvane::plugins::journalsift::siftFile(
            tmp.filePath("log"), {"hit"}, [&](const char *, qsizetype, int) { ++hits; }, [] {});
        // Reached only when no exception came; without it, a sift that accepted the line would
        // pass unnoticed here.
        ADD_FAILURE() << "sifted a line of 64 MiB";
    } catch (const corvane::plugin::RunError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read file [" + tmp.filePath("log").toStdString() + "]: a line runs past 64 MiB without a line end");
    }
    // The entry stands at the very start, yet no hit may be reported, because a line is handed on
    // only once its end is known.
    EXPECT_EQ(hits, 0);
}

// The search tests many positions at once; every hit at every offset, for
// short and long entries, letters and other bytes at their ends, more
// entries than it holds at once, and lines longer than a block read, is
// what a line-by-line search finds.
TEST(JournalSift, FindsWhatALineByLineSearchFinds)
{
    // A fixed seed gives the same log on every run, since the standard defines this generator's
    // output; a failure can thus be repeated.
    std::mt19937 random(7);
    // A small set drawn mostly from the characters of the entries, in both cases, makes hits and
    // near misses frequent. The last two bytes do not form valid UTF-8.
    const QByteArray alphabet = "abeErRxXzZ0[]. -\t\xe9\xc3";
    const QByteArray ends[] = {"\r\n", "\r", "\n"};
    QByteArray log;
    for (int i = 0; i < 20000; ++i) {
        QByteArray line;
        const int length = int(random() % 140);
        for (int k = 0; k < length; ++k)
            line += alphabet.at(int(random() % unsigned(alphabet.size())));
        log += line + ends[random() % 3];
        // The hit sits at the far end of the first long line, so the search must carry the whole
        // line across several reads. The second long line has no hit and must be dropped whole.
        if (i == 10000) // lines longer than a block read at once
            log += QByteArray(600000, 'a') + "ERR\r" + QByteArray(300000, 'b') + "\r\n";
    }
    const QStringList few{"x", "Err", "[e]", "zZ0", "a b", QString(40, QLatin1Char('e')), "rE."};
    QStringList many = few;
    // The same entries plus four more, so both lists cover the same hits while the longer one
    // takes the search beyond what it holds at once.
    many << "0." << "-x" << "]]" << "Ez";
    QTemporaryDir tmp;
    corvtest::writeFile(tmp.filePath("log"), log);
    // Lowers ASCII letters alone. That is enough because the entries are pure ASCII, and it leaves
    // the other bytes as they are.
    const auto lower = [](QByteArray s) {
        for (char &c : s)
            c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        return s;
    };
    // Lines are split from the finished log, not kept while generating: a line ending in CR
    // followed by an empty line ending in LF merges into a single CR LF. That pair is replaced
    // first, or it would count as two ends.
    const QList<QByteArray> lines = QByteArray(log).replace("\r\n", "\n").replace('\r', '\n').split('\n');
    for (const QStringList &entries : {few, many}) {
        QByteArray want;
        // The slow reference: one copy for each entry found in the line, copies of a line side by
        // side, which is the order the callback produces.
        for (const QByteArray &line : lines)
            for (const QString &e : entries)
                if (lower(line).contains(lower(e.toLatin1())))
                    want += line + "\r\n";
        QByteArray got;
        corvane::plugins::journalsift::siftFile(
            tmp.filePath("log"), entries,
            [&](const char *line, qsizetype n, int copies) {
                for (int c = 0; c < copies; ++c)
                    got += QByteArray(line, n) + "\r\n";
            },
            {});
        EXPECT_EQ(got, want) << entries.size() << " entries";
        // Two empty results would also be equal, so a large number of hits is demanded as well.
        EXPECT_GT(want.count('\n'), 1000);
    }
}

TEST(JournalSift, Dialog)
{
    FormModel m(corvane::plugins::journalsift::setupForm());
    // The loaded list has the filler in front and the saved one does not. "abc" is no valid mode:
    // the box stays unchecked and "0" is saved in its place.
    m.load({"", "/var/log/a.log", "error;warn", "/tmp/res", "abc"});
    EXPECT_FALSE(m.checked("chkAppend"));
    EXPECT_EQ(m.save(), (QStringList{"/var/log/a.log", "error;warn", "/tmp/res", "0"}));
    m.setChecked("chkAppend", true);
    EXPECT_EQ(m.save()->at(3), "1");
    // The search text is required. Saving then yields no list at all, and missing() names the
    // field to blame.
    m.setText("txtSearchString", "");
    EXPECT_EQ(m.save(), std::nullopt);
    EXPECT_EQ(m.missing(), QStringList{"txtSearchString"});

    // The dialog works on a model of its own, declared first so that it outlives the dialog.
    FormModel shown(corvane::plugins::journalsift::setupForm());
    shown.load({"", "a", "b", "c", "1"});
    SetupDialog dlg(shown, SetupContext{});
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Edit Command: Journal Sift");
    EXPECT_NE(dlg.button("cmdBrowseForFile"), nullptr);
    dlg.textBox("txtResult")->setText("");
    // A required box is empty, so the click must neither close the dialog nor store anything;
    // cancelling afterwards leaves the saved value unset.
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible());
    dlg.button("cmdCancel")->click();
    EXPECT_FALSE(dlg.saved().has_value());
}

} // namespace

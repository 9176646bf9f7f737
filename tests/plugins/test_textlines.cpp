// Reading text files line by line: every kind of line end, also where it
// falls across the blocks the file is read in, and bytes kept as they are.
#include "plugins/framework/TextLines.h"
#include "plugins/framework/ToolboxModule.h"
#include "tests/support/TempFolder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane::plugin;

namespace {

QList<QByteArray> readAll(const QString &path)
{
    LineReader in;
    in.open(path);
    QList<QByteArray> lines;
    QByteArray line;
    while (in.next(&line))
        lines << line;
    return lines;
}

TEST(TextLines, EveryLineEnd)
{
    QTemporaryDir tmp;
    const std::pair<QByteArray, QList<QByteArray>> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"caf\xe9\xff\r\n", {"caf\xe9\xff"}},
    };
    for (const auto &[content, lines] : cases) {
        corvtest::writeFile(tmp.filePath("f"), content);
        EXPECT_EQ(readAll(tmp.filePath("f")), lines) << content.toStdString();
    }
}

TEST(TextLines, ACrLfAcrossTwoBlocksIsOneEnd)
{
    QTemporaryDir tmp;
    for (int at : {65535, 65536, 65537}) {
        const QByteArray first(at - 1, 'x'); // its CR is byte at-1, the LF byte at
        corvtest::writeFile(tmp.filePath("f"), first + "\r\nnext");
        const auto lines = readAll(tmp.filePath("f"));
        ASSERT_EQ(lines.size(), 2) << at;
        EXPECT_EQ(lines[0], first);
        EXPECT_EQ(lines[1], "next");
    }
}

TEST(TextLines, BytesSurviveTheWayThroughText)
{
    const QByteArray bytes = "a\xe9 \xc3\xa9 \xff\xfe z";
    EXPECT_EQ(lineBytes(lineText(bytes)), bytes);
    EXPECT_EQ(lineText("\xc3\xa9"), QString::fromUtf8("é"));
}

TEST(TextLines, AMissingFileIsNamed)
{
    LineReader in;
    try {
        in.open("/nonexistent/x.txt");
        FAIL() << "no error";
    } catch (const RunError &e) {
        EXPECT_STREQ(e.what(), "Cannot open file [/nonexistent/x.txt]: No such file or directory");
    }
}

} // namespace

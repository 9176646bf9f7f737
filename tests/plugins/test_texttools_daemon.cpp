// The real corvd runs a script with AssignValue, Sleep, JournalNote,
// JournalSift and MarkupCase on each file that lands in a hot folder.
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using corvtest::commandLine;
using corvtest::RealDaemon;

namespace {

// The file count made by the first command feeds later ones, so this also checks that a local
// variable lasts through the script.
TEST(TextToolsInTheDaemon, AScriptRunsTheFiveCommands)
{
    // A daemon that was not built skips the test, but a missing plugin library fails it.
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    for (const char *lib : {"AssignValue", "Sleep", "JournalNote", "JournalSift", "MarkupCase"})
        ASSERT_TRUE(QFile::exists(QStringLiteral(CORVANE_BIN_DIR "/Plugins/%1.so").arg(lib))) << lib;
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    QDir().mkpath(in);
    // The log mixes LF, CR LF and a lone CR, and holds the entry in both cases; the result must
    // have both hits, each ended by CR LF.
    corvtest::writeFile(tmp.filePath("app.log"), "ok\nERROR disk\nfine\r\nerror net\r");

    RealDaemon corvd(tmp.path());
    const QByteArray o = out.toUtf8();
    // AssignValue must come first: page.htm has 3 lines, the last without a line end, so <LV1> is
    // 3 and Sleep takes 3 x 100 = 300 ms.
    const QByteArray commands =
        commandLine("AssignValue", {"Local", "1", "GetFileTotalLines", "<ScanPathFileName>"})
        + commandLine("Sleep", {"<LV1>", "100"})
        + commandLine("MarkupCase", {"<ScanPathFileName>", o + "/<FileName>", "href=", "LowerCase", "1", "1"})
        + commandLine("JournalSift", {tmp.filePath("app.log").toUtf8(), "error", o + "/errors.txt", "0"})
        + commandLine("JournalNote", {"Converted <FileName>, <LV1> lines"});
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
        "[Pages]\r\nTrigger=FILE\r\nRunDays=1111111\r\nScanDirectory=" + in.toUtf8()
            + "\r\nInputFilter=*\r\nInterval=1\r\nStableTimer=0\r\n" + commands + "Enabled=1\r\n");
    corvtest::writeFile(in + "/page.htm", "<a HREF=\"Index.HTM\">\n<p>\n<img>");
    corvd.start(config);

    // JournalNote is the last command, so once its text appears the others have run and their
    // results can be read.
    ASSERT_TRUE(corvd.waitForOutput("Converted page.htm, 3 lines"))
        << corvd.out.toStdString() << corvd.err.toStdString();
    EXPECT_TRUE(corvd.out.contains("Sleeping for 300 ms.....")) << corvd.out.toStdString();
    // Only the value after href= is lowered; the attribute's own name keeps its capitals.
    EXPECT_EQ(corvtest::readFile(out + "/page.htm"), "<a HREF=\"index.htm\">\r\n<p>\r\n<img>\r\n");
    EXPECT_EQ(corvtest::readFile(out + "/errors.txt"), "ERROR disk\r\nerror net\r\n");
    corvd.stop();
}

} // namespace

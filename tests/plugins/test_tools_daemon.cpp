// The tool commands in scripts of the real corvd: a file with a hostile name
// goes through Shell, ProcessStart, PackArchive and UnpackArchive as one
// literal name; DisplayIdle and WindowPilot, with no display, report why.
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using corvtest::commandLine;
using corvtest::RealDaemon;

TEST(ToolCommandsInCorvd, RunInScriptsWithHostileFileNames)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    for (const char *p : {"CmdLaunch", "ProcessStart", "PackArchive", "UnpackArchive", "DisplayIdle", "WindowPilot"})
        ASSERT_TRUE(QFile::exists(QStringLiteral(CORVANE_BIN_DIR "/Plugins/%1.so").arg(QLatin1String(p)))) << p;
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    QDir().mkpath(in);
    QDir().mkpath(out + "/done");
    const QString name = QStringLiteral("x; touch pwned $(touch pwned2) `touch pwned3` \"q\" it's.txt");
    corvtest::writeFile(in + "/" + name, "payload");

    const QByteArray o = out.toUtf8();
    RealDaemon corvd(tmp.path());
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
        "[Tools]\r\nTrigger=FILE\r\nRunDays=1111111\r\nScanDirectory=" + in.toUtf8()
            + "\r\nInputFilter=.txt\r\nRejectFilter=.zip\r\nSkipRejected=True\r\nRemoveRejected=False\r\n"
              "MoveRejected=False\r\nInterval=1\r\nStableTimer=0\r\n"
            + commandLine("Shell", {"cd " + o + " && printf '%s' <FileName> > shell.txt", "Hide", "0", "1", "1", "1"})
            + commandLine("ProcessStart", {"/bin/cp <ScanPathFileName> " + o + "/copy.txt", "Normal", "0", "1", "1", "1"})
            + commandLine("PackArchive", {"<ScanPathFileName>", "1", "0", "True", "False", "1", "1", "LOCAL"})
            + commandLine("ProcessStart", {"/bin/cp <ScanPath>/<LV1> " + o + "/packed.zip", "Normal", "0", "1", "1", "1"})
            + commandLine("UnpackArchive", {"<ScanPath>/<LV1>", "1", "1", "1", "2", "GLOBAL"})
            + commandLine("ProcessStart", {"/bin/mv <ScanPathFileName> " + o + "/done/<GV2>", "Normal", "0", "1", "1", "1"})
            + commandLine("DisplayIdle", {"1", "1", "3", "LOCAL", "0", "", "", "0", "", "0"})
            + commandLine("WindowPilot", {"Some Window", "<FileName>", "0", "1", "1", "0"}) + "Enabled=1\r\n");
    corvd.start(config);
    const bool done = corvd.waitFor([&] {
        return QFile::exists(out + "/done/" + name) && corvd.out.contains("ERROR_WINDOW-PILOT");
    });
    corvd.stop();
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();
    EXPECT_EQ(corvtest::readFile(out + "/shell.txt"), name.toUtf8());
    EXPECT_EQ(corvtest::readFile(out + "/copy.txt"), "payload");
    EXPECT_EQ(corvtest::readFile(out + "/done/" + name), "payload");
    EXPECT_TRUE(QFile::exists(out + "/packed.zip"));
    EXPECT_FALSE(QFile::exists(in + "/" + name + ".zip")); // unpacked and removed
    for (const char *planted : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(QFile::exists(out + "/" + planted)) << planted;
        EXPECT_FALSE(QFile::exists(in + "/" + planted)) << planted;
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(planted))) << planted;
    }
    EXPECT_TRUE(corvd.out.contains("ERROR_SETDISPLAYIDLE: Could not read/adjust DisplayIdle settings [Cannot open "
                                   "the X display"))
        << corvd.out.toStdString();
    EXPECT_TRUE(corvd.out.contains("ERROR_WINDOW-PILOT: Could not send control-sequence to window [Some Window] "
                                   "[Cannot open the X display"))
        << corvd.out.toStdString();
}

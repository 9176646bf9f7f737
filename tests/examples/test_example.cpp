// The bundled example, set up as run.sh sets it up and run by the real
// daemon, from a folder whose name has a blank and a character that sed
// would read.
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Example, MovesAFileWhenCheckedOutUnderAFolderWithABlank)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QString ex = tmp.filePath(QStringLiteral("my examples & more"));
    for (const char *sub : {"hotfolder/in", "hotfolder/out", "logs", "system"})
        ASSERT_TRUE(QDir().mkpath(ex + QLatin1Char('/') + QLatin1String(sub)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/examples/corv5.ini"),
                            ex + QStringLiteral("/corv5.ini")));
    const QString config = ex + QStringLiteral("/system/corv5.ini");

    // The fill-in step of run.sh.
    QProcess fill;
    const QString script = QStringLiteral("source \"$0/scripts/common.sh\" && example_config \"$1\" \"$2\"");
    fill.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral(CORVANE_SOURCE_DIR), ex, config});
    ASSERT_TRUE(fill.waitForFinished(30000));
    ASSERT_EQ(fill.exitCode(), 0) << fill.readAllStandardError().toStdString();
    // A port of its own instead of the example's, so that daemons of tests
    // running side by side never meet.
    QByteArray text = corvtest::readFile(config);
    text.replace("RemoteAccessPort=7766", "RemoteAccessPort=" + corvtest::freeRemotePort());
    corvtest::writeFile(config, text);

    corvtest::RealDaemon daemon(ex);
    daemon.start(config);
    ASSERT_TRUE(daemon.waitForOutput("AutoStarting - SystemTray")) << daemon.out.toStdString();

    corvtest::writeFile(ex + QStringLiteral("/hotfolder/in/report 1.txt"), "data");
    const QString moved = ex + QStringLiteral("/hotfolder/out/report 1.txt");
    EXPECT_TRUE(daemon.waitFor([&] { return QFile::exists(moved) && daemon.out.contains("Done."); }))
        << daemon.out.toStdString();
    EXPECT_FALSE(QFile::exists(ex + QStringLiteral("/hotfolder/in/report 1.txt")));
    EXPECT_FALSE(daemon.out.contains("ERROR")) << daemon.out.toStdString();
    // The heartbeat touched its own stamp and nothing beside the folder.
    EXPECT_TRUE(QFile::exists(ex + QStringLiteral("/logs/heartbeat.stamp")));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("my examples & more")});
}

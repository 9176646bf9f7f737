// The bundled example, set up as run.sh sets it up and run by the real
// daemon, from a folder whose name has a blank and a character that sed
// would read.
#include "tests/support/Fixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

TEST(Example, MovesAFileWhenCheckedOutUnderAFolderWithABlank)
{
    const QString corvd = QStringLiteral(CORVANE_BIN_DIR "/corvd");
    if (!QFile::exists(corvd))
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

    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_SYSTEM_DIR"), ex + QStringLiteral("/system"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    daemon.setProcessEnvironment(env);
    daemon.start(corvd, {config});
    ASSERT_TRUE(daemon.waitForStarted());
    // Ends the daemon however the test leaves.
    const std::unique_ptr<QProcess, void (*)(QProcess *)> ender(&daemon, [](QProcess *p) {
        p->kill();
        p->waitForFinished(5000);
    });
    QByteArray out;
    QDeadlineTimer deadline(60000);
    auto readUntil = [&](const std::function<bool()> &done) {
        while (!done() && !deadline.hasExpired() && daemon.state() == QProcess::Running) {
            daemon.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
            out += daemon.readAllStandardOutput();
        }
        return done();
    };
    ASSERT_TRUE(readUntil([&] { return out.contains("AutoStarting - SystemTray"); })) << out.toStdString();

    corvtest::writeFile(ex + QStringLiteral("/hotfolder/in/report 1.txt"), "data");
    const QString moved = ex + QStringLiteral("/hotfolder/out/report 1.txt");
    // The daemon logs every poll; the move is done when "Done." follows it.
    EXPECT_TRUE(readUntil([&] { return QFile::exists(moved) && out.contains("Done."); })) << out.toStdString();
    EXPECT_FALSE(QFile::exists(ex + QStringLiteral("/hotfolder/in/report 1.txt")));
    EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();
    // The heartbeat touched its own stamp and nothing beside the folder.
    EXPECT_TRUE(QFile::exists(ex + QStringLiteral("/logs/heartbeat.stamp")));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("my examples & more")});
}

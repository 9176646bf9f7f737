/*
 * Runs the daemon's deletion, move and directory-making commands on real files, then compares the
 * disk, the first Dirwatcher's log and the commandFailed flag with what is expected. The commands
 * are reached through ops(), and lines() reads their messages back from the logger's buffer. Both
 * the buffer and the flag outlive a single command, so a test that runs several clears them
 * wherever an earlier result would blur the next one.
 */
#include "core/FileSystem.h"
#include "daemon/FileOps.h"
#include "daemon/Logger.h"
#include "daemon/State.h"
#include "tests/support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace corvane;
using namespace corvd;
using corvtest::readFile;
using corvtest::writeFile;

class FileOpsTest : public corvtest::EngineFixture {
protected:
    FileOpsTest()
    {
        // Until loggingReady is set the logger drops what it is given, and lines() would stay
        // empty.
        engine->st.loggingReady = true;
        engine->st.dirwatchers.resize(1);
        engine->st.dirwatchers[0].Name = "Inbox";
        // With this at 1 the commands also log their ordinary progress, such as "Moving file".
        // Warnings and errors do not depend on it.
        engine->st.settings.AutoLogInternalCommands = 1;
    }
    FileOps &ops() { return engine->fileOps(); }
    const LogKind inbox = LogKind::dirwatcher(0); // the log lines() reads
    // The Dirwatcher's log lines as "level:text".
    QStringList lines() const
    {
        QStringList out;
        // Buffers are numbered from 1 while LogKind::dirwatcher() counts from 0, so this is the
        // log that inbox writes to.
        for (const auto &e : engine->logger().dirwatcherLog(1))
            out << e.mType + ":" + e.Message;
        return out;
    }
};

TEST_F(FileOpsTest, DeleteScanFile)
{
    const QString f = writeFile(path("in/a.txt"), "x");
    ops().deleteScanFile(inbox, f);
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(lines(), QStringList{"0:Deleting file [" + f + "]"});
    EXPECT_FALSE(engine->st.commandFailed);

    // Already gone, or hidden: a warning that is no failure.
    const QString hidden = writeFile(path("in/.hidden"), "x");
    for (const QString &p : {f, hidden}) {
        engine->logger().clearLogs();
        ops().deleteScanFile(inbox, p);
        EXPECT_EQ(lines(), QStringList{"1:WARNING_KILLFILE: Sourcefile [" + p + "] not found!"});
        EXPECT_FALSE(engine->st.commandFailed);
    }
    EXPECT_TRUE(QFile::exists(hidden));

    engine->logger().clearLogs();
    const QString ro = writeFile(path("in/ro.txt"), "x");
    // POSIX lets a file be removed by whoever may write to its folder, whatever the file's own
    // mode, so a plain unlink is not enough to give the refusal expected here.
    ASSERT_TRUE(corvane::fs::setReadOnly(ro, true));
    ops().deleteScanFile(inbox, ro);
    EXPECT_TRUE(QFile::exists(ro));
    // The deletion is announced before it is tried, so a refusal leaves two lines: the
    // announcement at level 0, then the error at level 2.
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines()[1].startsWith("2:ERROR_KILLFILE: Could not delete file [" + ro + "] [")) << lines()[1].toStdString();
    EXPECT_TRUE(engine->st.commandFailed);
}

TEST_F(FileOpsTest, MoveCreatesTheTargetFolderAndReplacesAFileThere)
{
    const QString src = writeFile(path("in/a.txt"), "new");
    // Only "out" is made beforehand. The move has to add "2026" itself, which accounts for the
    // single "Created directory" line below.
    QDir().mkpath(path("out"));
    ops().moveScanFile(inbox, src, path("out/2026/a.txt"));
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(readFile(path("out/2026/a.txt")), "new");
    EXPECT_EQ(lines(), (QStringList{"0:Created directory [" + path("out/2026") + "]",
                                   "0:Moving file [" + src + "] to [" + path("out/2026/a.txt") + "]..."}));

    // The first move took the source away, so it is written again. This time the target exists and
    // has to be replaced.
    writeFile(src, "newer");
    engine->st.settings.AutoLogInternalCommands = 0;
    engine->logger().clearLogs();
    ops().moveScanFile(inbox, src, path("out/2026/a.txt"));
    EXPECT_EQ(readFile(path("out/2026/a.txt")), "newer");
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_FALSE(engine->st.commandFailed);

    // The source went with the second move. The warning appears although progress logging is still
    // off.
    ops().moveScanFile(inbox, src, path("out/b.txt"));
    EXPECT_EQ(lines(), QStringList{"1:WARNING_MOVE-FILE: Sourcefile [" + src + "] not found!"});
    EXPECT_FALSE(engine->st.commandFailed);
}

TEST_F(FileOpsTest, RefusedMovesKeepBothFiles)
{
    struct Case {
        const char *name;
        std::function<QString(const QString &src)> target; // prepares and names the target
    };
    const std::vector<Case> cases = {
        {"read-only target",
         [this](const QString &) {
             const QString t = writeFile(path("out/ro.txt"), "old");
             EXPECT_TRUE(corvane::fs::setReadOnly(t, true));
             return t;
         }},
        {"target is the source", [](const QString &src) { return src; }},
        {"directory in the way", [this](const QString &) { QDir().mkpath(path("out/dir.txt")); return path("out/dir.txt"); }},
        {"folder cannot be made",
         [this](const QString &) { writeFile(path("out/file"), "x"); return path("out/file/sub/a.txt"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag would otherwise stay true from the case before and hide a refusal that failed
        // to raise it.
        engine->st.commandFailed = false;
        engine->logger().clearLogs();
        const QString src = writeFile(path("in/a.txt"), "payload");
        const QString target = c.target(src);
        const QByteArray before = readFile(target);
        ops().moveScanFile(inbox, src, target);
        EXPECT_EQ(readFile(src), "payload");
        EXPECT_EQ(readFile(target), before);
        EXPECT_TRUE(engine->st.commandFailed);
        ASSERT_FALSE(lines().isEmpty());
        // Only the start is compared, because the reason in the last brackets differs from case to
        // case.
        EXPECT_TRUE(lines().last().startsWith("2:ERROR_MOVE-FILE: Could not move file [" + src + "] to [" + target + "] ["))
            << lines().last().toStdString();
    }
}

TEST_F(FileOpsTest, MoveOntoAFileHeldOpenFails)
{
    const QString src = writeFile(path("in/a.txt"), "new");
    const QString target = writeFile(path("out/a.txt"), "old");
    QProcess holder;
    // The shell opens the target on descriptor 3 before it prints "ready", then blocks in read.
    // Waiting for that output guarantees that the file is open when the move is tried; closing the
    // write channel ends the read and with it the shell.
    holder.start("/bin/sh", {"-c", "exec 3<\"$1\"; echo ready; read x", "sh", target});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ops().moveScanFile(inbox, src, target);
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(src), "new");
    EXPECT_TRUE(engine->st.commandFailed);
    EXPECT_TRUE(lines().last().startsWith("2:ERROR_MOVE-FILE:"));
}

TEST_F(FileOpsTest, MakeDirectoryPathWalksEveryLevel)
{
    const QString base = path("d");
    QDir().mkpath(base);
    const QString nested = base + "/A/B/";
    EXPECT_TRUE(ops().makeDirectoryPath(inbox, nested, false));
    EXPECT_TRUE(QFileInfo(base + "/A/B").isDir());
    // Each missing level gets its own line. The last one shows the path as it was passed, closing
    // slash included.
    EXPECT_EQ(lines(), (QStringList{"0:Created directory [" + base + "/A]", "0:Created directory [" + nested + "]"}));

    engine->logger().clearLogs();
    EXPECT_TRUE(ops().makeDirectoryPath(inbox, base + "/C/D", true));
    EXPECT_TRUE(QFileInfo(base + "/C/D").isDir());
    EXPECT_TRUE(lines().isEmpty()) << "quiet";

    // A hidden folder counts as present, as any other entry.
    QDir().mkpath(base + "/.cache");
    EXPECT_TRUE(ops().makeDirectoryPath(inbox, base + "/.cache/x", true));
    EXPECT_FALSE(engine->st.commandFailed);

    // Backslashes read as separators; the log shows the path as given (a
    // backslash escaped, as every log line writes it).
    engine->logger().clearLogs();
    // The literal holds one backslash before E and one before F. The log doubles each, which takes
    // four in the expected literal.
    QString back = base + "\\E\\F";
    EXPECT_TRUE(ops().makeDirectoryPath(inbox, back, false));
    EXPECT_TRUE(QFileInfo(base + "/E/F").isDir());
    EXPECT_EQ(lines().last(), "0:Created directory [" + base + "\\\\E\\\\F]");

    // A network root is never tested: //<a>/<b> is taken as it stands.
    engine->logger().clearLogs();
    const QString unc = "/" + path("d") + "/G/H";
    EXPECT_TRUE(ops().makeDirectoryPath(inbox, unc, false));
    EXPECT_TRUE(QFileInfo(base + "/G/H").isDir());
    // Cutting the last two characters removes "/H", which leaves the first level that had to be
    // made.
    EXPECT_EQ(lines().first(), "0:Created directory [" + unc.left(unc.size() - 2) + "]");

    engine->logger().clearLogs();
    writeFile(base + "/file", "x");
    // A plain file stands where a folder is needed, so the walk fails at B, yet the one error line
    // names the whole path asked for.
    EXPECT_FALSE(ops().makeDirectoryPath(inbox, base + "/file/B/C", false));
    EXPECT_EQ(lines(), QStringList{"2:ERROR-CREATE_DIRECTORY: Could not create directory: [" + base + "/file/B/C]"});
    EXPECT_TRUE(engine->st.commandFailed);
}

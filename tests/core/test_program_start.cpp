// What both programs do first: the help switch and the one-per-system-folder
// lock.
#include "core/ProgramStart.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProgramStart, HelpSwitches)
{
    for (const char *s : {"-h", "-H", "/h", "/H", "/?", "?", "--help"})
        EXPECT_TRUE(corvane::isHelpSwitch(QString::fromLatin1(s))) << s;
    for (const char *s : {"", "-help", "/help", "-h ", "h", "-install"})
        EXPECT_FALSE(corvane::isHelpSwitch(QString::fromLatin1(s))) << s;
}

namespace {
// A lock file as a process `pid` running `program` leaves it.
void writeLock(const QString &path, qint64 pid, const QString &program)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("%1\n%2\n%3\n").arg(pid).arg(program, QSysInfo::machineHostName()).toUtf8());
}
} // namespace

TEST(ProgramStart, LockOfALiveProcessHoldsAndOneLeftByACrashIsTakenOver)
{
    QTemporaryDir tmp;
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());

    corvane::InstanceLock lock(QStringLiteral("sleep"), tmp.path());
    EXPECT_EQ(lock.path(), tmp.filePath(QStringLiteral("sleep.lock")));
    writeLock(lock.path(), holder.processId(), QStringLiteral("sleep"));
    EXPECT_FALSE(lock.tryAcquire());
    EXPECT_FALSE(lock.held());

    // The holder crashes: its lock stays behind and is taken over.
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(lock.tryAcquire());
    EXPECT_TRUE(lock.held());

    // A second lock in the same process, as a second program would see it.
    corvane::InstanceLock second(QStringLiteral("sleep"), tmp.path());
    EXPECT_FALSE(second.tryAcquire());
    corvane::InstanceLock elsewhere(QStringLiteral("sleep"), tmp.filePath(QStringLiteral("other")));
    EXPECT_TRUE(elsewhere.tryAcquire());
}

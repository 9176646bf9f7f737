// The list of running programs, read from /proc.
#include "platform/ProcessList.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using corvane::platform::ProcessList;

// Reads the running programs from the live system, using the test's own executable and a started
// "sleep" as entries known to be there. Matching by name is checked on a fixed list.
TEST(ProcessListing, ListsExecutablePathsAndSkipsKernelThreads)
{
    const QStringList all = ProcessList::listProcesses();
    EXPECT_TRUE(all.contains(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()));
    for (const QString &entry : all)
        EXPECT_FALSE(entry.isEmpty());
    // Only the file name counts, without its folder and letter case: "/usr/bin/CorvD" matches
    // "corvd", "/bin/sh" does not.
    EXPECT_EQ(ProcessList::countMatches({QStringLiteral("/usr/bin/CorvD"), QStringLiteral("/bin/sh")},
                                        QStringLiteral("corvd")),
              1);
}

TEST(ProcessListing, AnotherInstanceIsSeenByItsProgramName)
{
    EXPECT_FALSE(ProcessList::isAnotherInstanceRunning(QStringLiteral("corv-test-no-such-program")));
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_TRUE(ProcessList::isAnotherInstanceRunning(QStringLiteral("sleep")));
    child.kill();
    child.waitForFinished();
}

// The list of running programs, read from /proc.
#include "platform/ProcessList.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using corvane::platform::ProcessList;

TEST(ProcessListing, ListsExecutablePathsAndSkipsKernelThreads)
{
    const QStringList all = ProcessList::listProcesses();
    EXPECT_TRUE(all.contains(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()));
    for (const QString &entry : all)
        EXPECT_FALSE(entry.isEmpty());
    EXPECT_EQ(ProcessList::countMatches({QStringLiteral("/usr/bin/CorvD"), QStringLiteral("/bin/sh")},
                                        QStringLiteral("corvd")),
              1);
}

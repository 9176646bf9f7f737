// Registry values over the settings store.
#include "common/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

TEST(RegistryGroup, KeyPathsMapToGroups)
{
    // The product's own prefix is dropped in any letter case, with or without leading backslashes,
    // and the rest is joined with "/". The prefix alone still needs a group and gives its last
    // part, "Corvane"; a path outside it is kept whole.
    const struct { const char *path; const char *group; } cases[] = {
        {"Software\\Velmora\\Corvane\\Daemon", "Daemon"},
        {"\\\\Software\\Velmora\\Corvane\\Daemon\\Service", "Daemon/Service"},
        {"software\\velmora\\corvane\\Manager\\History", "Manager/History"},
        {"Software\\Velmora\\Corvane", "Corvane"},
        {"Software\\Other\\Tool", "Software/Other/Tool"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(registryGroup(QString::fromLatin1(c.path)), QString::fromLatin1(c.group)) << c.path;
}

TEST(RegistryValues, ReadTrimmedWriteCreatesReadMissingCreatesNothing)
{
    QTemporaryDir tmp;
    SettingsStore store(tmp.filePath(QStringLiteral("registry.ini")));
    const QString key = QStringLiteral("\\Software\\Velmora\\Corvane\\Manager\\History");

    // A missing value reads as empty text, and the read must not create the file. QString()
    // compares equal to an empty string, so null or empty would both do here.
    EXPECT_EQ(getRegistryValue(store, key, QStringLiteral("RemoteDaemon0")), QString());
    EXPECT_FALSE(QFile::exists(store.path()));

    // Blanks at the ends are trimmed but a tab is not: "  7 " reads as "7" while "\tx" keeps its
    // tab. The characters ";" and "=" must survive the ini format, or a stored list would be cut
    // short.
    const struct { const char *stored; const char *read; } cases[] = {
        {"  7 ", "7"}, {"", ""}, {"a;b=c]~[d", "a;b=c]~[d"}, {"\tx", "\tx"}};
    for (const auto &c : cases) {
        // Zero means success. The rows write to one and the same name, so each also shows that an
        // older value is replaced.
        EXPECT_EQ(setRegistryValue(store, key, QStringLiteral("RemoteDaemon0"), QString::fromLatin1(c.stored)), 0);
        // Reached with and without the leading "\".
        EXPECT_EQ(getRegistryValue(store, key.mid(1), QStringLiteral("RemoteDaemon0")), QString::fromLatin1(c.read));
    }
    // Longer than the old 254-character buffer: read whole.
    const QString longValue(600, QLatin1Char('F'));
    EXPECT_EQ(setRegistryValue(store, key, QStringLiteral("Long"), longValue), 0);
    EXPECT_EQ(getRegistryValue(store, key, QStringLiteral("Long")), longValue);
}

TEST(RegistryValues, FailedWriteIsReported)
{
    QTemporaryDir tmp;
    // The store's folder cannot be created: a file stands in its place.
    QFile blocker(tmp.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path runs through a plain file as if it were a folder. That fails even for a user with
    // full rights, where removing write permission would not.
    SettingsStore store(tmp.filePath(QStringLiteral("blocked/registry.ini")));
    QString error;
    EXPECT_NE(setRegistryValue(store, kDaemonKey, QStringLiteral("AccessList"), QStringLiteral("x"), &error), 0);
    EXPECT_FALSE(error.isEmpty());
    // Cleared so that the message of the first failure cannot satisfy the check on the second.
    error.clear();
    EXPECT_FALSE(saveAccessList(store, {"10.0"}, true, QStringLiteral("k"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(saveServiceSettings(store, {}, &error));
}

TEST(RegistryValues, ServiceSettingsAreAllWritten)
{
    QTemporaryDir tmp;
    SettingsStore store(tmp.filePath(QStringLiteral("registry.ini")));
    ServiceSettings s;
    // An emptied field must still get its key. The last check therefore asks contains(), which
    // rests on the key being there and not on its text.
    s.DependOnGroup.clear();
    s.StartupMode = QStringLiteral("Automatic");
    ASSERT_TRUE(saveServiceSettings(store, s));
    // ServiceName and DependOnService are not set in this test, so these texts are what a default
    // ServiceSettings leads to.
    EXPECT_EQ(store.value(QStringLiteral("Daemon/Service"), QStringLiteral("ServiceName")), QStringLiteral("Corvane"));
    EXPECT_EQ(store.value(QStringLiteral("Daemon/Service"), QStringLiteral("DependOnService")), QStringLiteral("RPCSS"));
    EXPECT_EQ(store.value(QStringLiteral("Daemon/Service"), QStringLiteral("StartupMode")), QStringLiteral("Automatic"));
    EXPECT_TRUE(store.contains(QStringLiteral("Daemon/Service"), QStringLiteral("DependOnGroup")));
}

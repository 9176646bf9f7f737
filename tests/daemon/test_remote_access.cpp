// Which senders may manage the daemon, as read from the settings store.
#include "common/Registry.h"
#include "core/RemoteAccess.h"
#include "core/Scramble.h"
#include "daemon/AccessControl.h"
#include "tests/support/EngineFixture.h"

using namespace corvane;
using corvtest::EngineFixture;

namespace {

// Writes an access list and a default access to the settings store, has the engine load them, and
// checks which sender addresses are then granted or refused. The default applies to senders the
// list doesn't match, and a match gets the opposite: listed senders are refused under Grant and
// granted under Deny. Checks read the loaded state, so a stored change counts only after
// loadAccessList(), which expectAccess() calls first.
class AccessControlTest : public EngineFixture {
protected:
    void store(const QString &list, const QString &defaultAccess)
    {
        const QString key = engine->scrambleKey();
        ASSERT_TRUE(registry->setValue(QStringLiteral("Daemon"), QStringLiteral("AccessList"), scrambleText(list, key)));
        ASSERT_TRUE(registry->setValue(QStringLiteral("Daemon"), QStringLiteral("DefaultAccess"),
                                       scrambleText(defaultAccess, key)));
    }
    // Stored defaults start with this upper-case computer name; a default carrying another name
    // counts as Deny.
    QString me() { return engine->access().getLocalComputerName().toUpper(); }
    void expectAccess(const QStringList &granted, const QStringList &refused)
    {
        engine->access().loadAccessList();
        for (const QString &a : granted)
            EXPECT_TRUE(engine->access().isRemoteAccessGranted(a)) << a.toStdString();
        for (const QString &a : refused)
            EXPECT_FALSE(engine->access().isRemoteAccessGranted(a)) << a.toStdString();
    }
};

} // namespace

TEST_F(AccessControlTest, NothingStoredRefusesEveryone)
{
    // With nothing stored, even loopback is refused.
    expectAccess({}, {"127.0.0.1", "10.0.0.1", "192.168.1.1"});
    EXPECT_EQ(engine->st.defaultAccess, QStringLiteral("DENY"));
    EXPECT_TRUE(engine->st.accessList.isEmpty());
}

TEST_F(AccessControlTest, EntriesCoverWholeOctetsAndTurnTheDefaultRound)
{
    store(QStringLiteral("192.168.1"), me() + QStringLiteral("Grant"));
    expectAccess({"192.168.10.5", "10.0.0.1"}, {"192.168.1.20", "192.168.1.255"});

    store(QStringLiteral("127.0.0.1;192.168"), me() + QStringLiteral("Deny"));
    expectAccess({"127.0.0.1", "192.168.3.4"}, {"192.169.0.1", "127.0.0.2", "127.0.0.10", "192.1680.0.1"});

    store(QStringLiteral("10.1"), me() + QStringLiteral("Deny"));
    expectAccess({"10.1.0.5"}, {"10.10.0.5", "10.100.2.3"});
}

TEST_F(AccessControlTest, DefaultCopiedFromAnotherComputerOrOddValuesDeny)
{
    // The empty list matches nobody, so the default alone decides here.
    store(QString(), QStringLiteral("OTHERHOSTGrant"));
    expectAccess({}, {"127.0.0.1"});
    store(QString(), me() + QStringLiteral("grant")); // compared exactly
    expectAccess({}, {"127.0.0.1"});
    // A trailing ";" gives an empty last entry, which matches nobody.
    store(QStringLiteral("10.0.0.1;"), me() + QStringLiteral("Grant"));
    expectAccess({"127.0.0.1", ""}, {"10.0.0.1"});
    // Loading keeps the empty entry, whereas saveAccessList() drops empty ones before storing.
    EXPECT_EQ(engine->st.accessList, (QStringList{"10.0.0.1", ""}));
}

TEST_F(AccessControlTest, ManagerWritesWhatTheDaemonReads)
{
    ASSERT_TRUE(saveAccessList(*registry, {"10.0.0", "", "172.16.5.4"}, /*deny*/ true, engine->scrambleKey()));
    // Scrambled in the store, never in the clear.
    EXPECT_FALSE(registry->value(QStringLiteral("Daemon"), QStringLiteral("AccessList")).contains(QLatin1String("10.0")));
    expectAccess({"10.0.0.7", "172.16.5.4"}, {"10.0.1.7", "172.16.5.40"});
    EXPECT_EQ(engine->st.accessList, (QStringList{"10.0.0", "172.16.5.4"}));

    // A changed list takes effect at the next load, not before.
    ASSERT_TRUE(saveAccessList(*registry, {}, /*deny*/ false, engine->scrambleKey()));
    // The loaded state still holds the Deny default with two entries, neither matching 8.8.8.8.
    EXPECT_FALSE(engine->access().isRemoteAccessGranted(QStringLiteral("8.8.8.8")));
    expectAccess({"8.8.8.8", "10.0.0.7"}, {});
}

TEST(AccessEntries, ManagerAcceptsOneToFourOctets)
{
    for (const char *ok : {"10", "10.1", "192.168.1", "255.255.255.255", "0.0.0.0"})
        EXPECT_TRUE(access::isValidEntry(QString::fromLatin1(ok))) << ok;
    // Refused are empty octets, values above 255, a fifth octet, letters and a trailing space,
    // which isn't trimmed.
    for (const char *bad : {"", "10.", ".10", "10..1", "256.1", "1.2.3.4.5", "a.b", "10.1 "})
        EXPECT_FALSE(access::isValidEntry(QString::fromLatin1(bad))) << bad;
}

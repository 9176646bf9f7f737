// The network plug-in shell: identity, number reading, the Setup boundary.
#include "NetworkShell.h"
#include "tests/support/PluginCases.h"

#include <gtest/gtest.h>
#include <functional>

using namespace corvane::plugin;
using namespace corvane::plugin::network;

namespace {

// A network command whose worker and dialog read parameter 1 as a port.
class PortCommand : public NetworkCommand {
public:
    Identity identity() const override { return networkIdentity(QStringLiteral("ClientInbox")); }
    bool edited = false;

protected:
    void run(Work &w, const QStringList &data) override
    {
        w.info(QStringLiteral("port %1").arg(toPort(data.value(1), QStringLiteral("<Port>"))));
    }
    std::optional<QStringList> edit(const SetupContext &, const QStringList &data) override
    {
        toPort(data.value(1), QStringLiteral("<Port>"));
        edited = true;
        return QStringList{data.value(1)};
    }
};

TEST(NetworkShell, IdentityOfANetworkCommand)
{
    PortCommand command;
    ModuleState state;
    ToolboxObject tb(state, command);
    tb.init();
    EXPECT_EQ(tb.info(), "Corvane Plugin: ClientInbox");
    EXPECT_EQ(tb.moduleInfo(1), (ModType{"ClientInbox", "il_clientinbox.ico", "is_clientinbox.ico", "Network",
                                         "icl_network.ico", "ics_network.ico"}));
    EXPECT_EQ(networkIdentity("RemoteFetch").modType().Cat, "Network");
}

TEST(NetworkShell, FailuresNeverReachTheHostAndInitClearsTheFlag)
{
    PortCommand command;
    ModuleState state;
    {
        ToolboxObject tb(state, command);
        tb.init();
        // a hand-edited line with a port that does not convert
        EXPECT_NO_THROW(tb.setup("clientinbox", {"", "70000"}));
        EXPECT_EQ(tb.dataCount(), 0);
        EXPECT_FALSE(command.edited);
        tb.setup("CLIENTINBOX", {"", "21"});
        EXPECT_EQ(tb.dataCount(), 1);
        EXPECT_NO_THROW(tb.execute("ClientInbox", {"", "abc"}));
        EXPECT_TRUE(tb.error());
        ASSERT_EQ(tb.messageCount(), 1);
        EXPECT_EQ(tb.message(0).Message,
                  "ERROR_CLIENTINBOX: <Port> must be a whole number from 1 to 65535, not [abc]");
    }
    ToolboxObject next(state, command);
    next.init();
    EXPECT_FALSE(next.error());
    next.setAutoLog(true);
    next.execute("clientinbox", {"", "65535"});
    EXPECT_FALSE(next.error());
    EXPECT_EQ(next.message(0).Message, "port 65535");
}

TEST(NetworkShell, NumbersAndFlags)
{
    const struct { const char *text; qint64 lo, hi; bool ok; int value; } numbers[] = {
        {"21", 1, 65535, true, 21},    {" 21 ", 1, 65535, true, 21}, {"65535", 1, 65535, true, 65535},
        {"70000", 1, 65535, false, 0}, {"", 1, 65535, false, 0},     {"0", 1, 65535, false, 0},
        {"2x", 1, 65535, false, 0},    {"-5", -32768, 32767, true, -5}, {"32768", -32768, 32767, false, 0},
        {"1.5", 0, 9, false, 0},
    };
    for (const auto &c : numbers) {
        SCOPED_TRACE(c.text);
        if (c.ok)
            EXPECT_EQ(toNumber(c.text, "<n>", c.lo, c.hi), c.value);
        else
            EXPECT_THROW(toNumber(c.text, "<n>", c.lo, c.hi), RunError);
    }
    EXPECT_TRUE(runFlag(""));
    EXPECT_TRUE(runFlag("yes"));
    EXPECT_FALSE(runFlag("0"));
    EXPECT_TRUE(setupFlag("x", true));
    EXPECT_FALSE(setupFlag("0", true));
    EXPECT_TRUE(setupFlag("1", false));
}

TEST(NetworkShell, TransferRate)
{
    EXPECT_EQ(rateText(10240, 2), "5");
    EXPECT_EQ(rateText(2097152, 4), "512");
    EXPECT_EQ(rateText(1000, 1), "<unknown>");
    EXPECT_EQ(rateText(500, 2), "<unknown>");
    EXPECT_EQ(rateText(1 << 20, 0), "<unknown>");
}

// The floor of the product on every server connection: a server trickling
// a byte every two seconds is given up within a minute of starting to,
// whether from the start or after a burst; a slow link or a server that
// thinks a while is not.
TEST(NetworkShell, TheFloorEndsATrickleWithinAMinute)
{
    using corvane::platform::ProgressFloor;
    // The time (ms) a request moving moved(t) by t is given up, or -1.
    auto givenUpAt = [](const std::function<qint64(qint64)> &moved) -> qint64 {
        ProgressFloor floor(kServerFloorWindowMs, kServerFloorBytes);
        for (qint64 t = 0; t <= 3600 * 1000; t += 100)
            if (!floor.keeps(t, moved(t)))
                return t;
        return -1;
    };
    EXPECT_LE(givenUpAt([](qint64 t) { return t / 2000; }), 60000);
    const qint64 burstEnd = kServerFloorWindowMs - 100;
    const qint64 afterBurst = givenUpAt([&](qint64 t) { return t < burstEnd ? t * 100 : burstEnd * 100 + (t - burstEnd) / 2000; });
    EXPECT_GT(afterBurst, burstEnd);
    EXPECT_LE(afterBurst - burstEnd, 60000);
    EXPECT_EQ(givenUpAt([](qint64 t) { return t / 20; }), -1) << "50 bytes a second";
    EXPECT_EQ(givenUpAt([](qint64 t) { return t < 25000 ? 100 : 100 + t; }), -1) << "an answer after 25 s";
    ProgressFloor none;
    EXPECT_TRUE(none.keeps(3600 * 1000, 0));
}

} // namespace

// ClockFetch against the SNTP responder on loopback; the clock setter is
// replaced, so the real clock is never touched.
#include "ClockFetch.h"
#include "ServerName.h"
#include "Sntp.h"

#include "core/Clock.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/PluginCases.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/SliceClock.h"
#include "tests/support/SntpResponder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <ctime>

using namespace corvane::plugins::clockfetch;
using namespace corvane::plugins::network;

namespace {

// Drives ClockFetchCommand against an SNTP responder whose time is fixed, and records what would
// have been done to the system clock. SetUp puts a lambda in place of the process-wide clock
// setter; it notes each requested time in setTo and succeeds or fails as allowed says. The time
// zone is fixed too, so the local dates and times in the expected texts hold on any machine.
// TearDown puts back both the setter and the zone, which later tests in the same process share.
class ClockFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A zone two hours east of UTC without summer time.
        oldTz = qgetenv("TZ");
        // In this notation the sign counts hours west of Greenwich, so "-2" is two hours ahead of
        // UTC. No summer time rule follows, so the offset is the same all year.
        qputenv("TZ", "EET-2");
        // The C library may keep the old zone until it is told to read TZ again.
        tzset();
        savedSetter = clockSetter();
        // The lambda holds this fixture's address, so it must be taken out again before the
        // fixture is destroyed. It records a request even when it refuses it, and error may be
        // null.
        clockSetter() = [this](const QDateTime &when, QString *error) {
            setTo << when;
            if (!allowed && error)
                *error = QStringLiteral("no right to set the system clock");
            return allowed;
        };
        // Chosen late in the UTC day: two hours on, the local date changes as well as the hour, so
        // a missing conversion shows in both.
        server.setTime(QDateTime(QDate(2024, 3, 5), QTime(23, 30, 9), Qt::UTC));
    }
    void TearDown() override
    {
        clockSetter() = savedSetter;
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }
    // Builds the whole expected line, with the severity "2|" in front, for the responder's
    // address.
    QString error(const QString &description)
    {
        return QStringLiteral("2|ERROR_CLOCKFETCH: Could not request/set date/time from server [%1] [%2]")
            .arg(server.address(), description);
    }

    QByteArray oldTz;
    ClockSetter savedSetter;
    QList<QDateTime> setTo;
    bool allowed = true;
    corvtest::SntpResponder server;
    ClockFetchCommand command;
};

TEST_F(ClockFetch, ReadsTheServerTimeInThisComputersZoneAndSetsTheClock)
{
    const QString s = server.address();
    // After the server comes the flag for setting the clock, then flag, number and scope for the
    // date variable, the same three for the time variable, and last the date and time formats.
    // Here the date goes to local variable 3 and the time to global variable 4.
    const corvtest::PluginOutcome out = corvtest::runPlugin(
        command, "ClockFetch", {s, "1", "1", "3", "LOCAL", "1", "4", "GLOBAL", "dd-mmm-yyyy", "hh:mm:ss"}, true);
    EXPECT_FALSE(out.error);
    ASSERT_EQ(out.messages.size(), 3);
    EXPECT_EQ(out.messages[0], "0|Synchronizing time with [" + s + "]");
    EXPECT_TRUE(out.messages[1].startsWith("0|Time on [" + s + "] is ")) << out.messages[1].toStdString();
    EXPECT_TRUE(out.messages[1].endsWith(" 01:30:09"));
    EXPECT_EQ(out.messages[2], "0|Local date/time synchronized with server [" + s + "]");
    // 23:30 UTC is half past one on the next day here
    EXPECT_EQ(out.localVariables, (std::map<int, QString>{{3, "06-Mar-2024"}}));
    EXPECT_EQ(out.globalVariables, (std::map<int, QString>{{4, "01:30:09"}}));
    ASSERT_EQ(setTo.size(), 1);
    // The setter must get the instant itself, not the local reading: QDateTime compares points in
    // time, so a value two hours off would fail.
    EXPECT_EQ(setTo[0], QDateTime(QDate(2024, 3, 5), QTime(23, 30, 9), Qt::UTC));
}

// The wait for the reply ends when it comes, not at the end of a step: the
// time read is the server's, not one step older.
TEST_F(ClockFetch, TheWaitForTheReplyEndsWhenItComes)
{
    corvtest::SliceClock clock;
    corvane::plugin::ObjectRegistry registry;
    // The command gets its waiting from the object registered under this id, so the test's clock
    // decides how time passes. The factory holds the clock by reference, so the clock must outlive
    // the run.
    registry.registerClass(corvane::plugin::kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
        return std::make_unique<corvane::plugin::HostEvents>(clock, nullptr);
    });
    const QDateTime start = clock.now();
    const corvtest::PluginOutcome out = corvtest::runPlugin(command, "ClockFetch", {server.address()}, false, &registry);
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    // No time at all may pass on the host's clock; even one full waiting step would show here.
    EXPECT_EQ(start.msecsTo(clock.now()), 0);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ClockFetch, Cases)
{
    const QString s = server.address();
    // "{server}" stands for the responder's address, whose port is known only at run time. In the
    // third case date and time both go to variable 5, which ends as "01:30", so the date must be
    // written first.
    const corvtest::PluginCase cases[] = {
        {.name = "a one-parameter line reads the time only",
         .params = {"{server}"},
         .autoLog = true,
         .localVariables = {},
         .globalVariables = {}},
        {.name = "scope compared exactly: Global is local",
         .params = {"{server}", "0", "1", "2", "Global", "0", "", "", "dd-mm-yyyy", ""},
         .noMessages = true,
         .localVariables = {{2, "06-03-2024"}}},
        {.name = "same variable for date and time: the time wins",
         .params = {"{server}", "0", "1", "5", "LOCAL", "1", "5", "LOCAL", "yy", "hh:mm"},
         .noMessages = true,
         .localVariables = {{5, "01:30"}}},
        {.name = "variable number outside the tables",
         .params = {"{server}", "0", "1", "17", "LOCAL", "0", "", "", "dd", ""},
         .error = true},
        {.name = "host name with a shell's characters",
         .params = {"time;reboot", "1"},
         .error = true,
         .messages = {"2|ERROR_CLOCKFETCH: Could not request/set date/time from server [time;reboot] "
                      "[invalid server name]"}},
    };
    // The table is const, so the addresses are filled into a copy.
    std::vector<corvtest::PluginCase> expanded(std::begin(cases), std::end(cases));
    for (auto &c : expanded)
        c.params.replaceInStrings("{server}", s);
    corvtest::runPluginCases(command, "clockfetch", expanded);
    // This includes the last case, which asks for the clock to be set but is refused for its
    // server name.
    EXPECT_TRUE(setTo.isEmpty());
}

TEST_F(ClockFetch, FailuresLeaveClockAndVariablesAlone)
{
    const QStringList params{server.address(), "1", "1", "1", "LOCAL", "1", "2", "LOCAL", "dd", "hh"};
    // The server answers properly here and only the setter refuses. The date and time were asked
    // for too, yet neither may be stored.
    allowed = false;
    corvtest::PluginOutcome out = corvtest::runPlugin(command, "ClockFetch", params);
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{error("no right to set the system clock")});
    EXPECT_TRUE(out.localVariables.empty());

    // Answers that are not the server's reply to our request count as none.
    allowed = true;
    // The refused attempt above was recorded, so the list must be emptied for the final check to
    // speak for the four modes alone.
    setTo.clear();
    for (auto mode : {corvtest::SntpResponder::Mode::Unsynchronized, corvtest::SntpResponder::Mode::WrongRequest,
                      corvtest::SntpResponder::Mode::ZeroTransmitTime, corvtest::SntpResponder::Mode::Silent}) {
        SCOPED_TRACE(int(mode));
        server.setMode(mode);
        // The host's clock runs the time-out out at once.
        corvane::ManualClock clock;
        corvane::plugin::ObjectRegistry registry;
        registry.registerClass(corvane::plugin::kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
            return std::make_unique<corvane::plugin::HostEvents>(clock, nullptr);
        });
        corvane::plugin::ModuleState state;
        state.registry = &registry;
        corvane::plugin::ToolboxObject tb(state, command);
        tb.init();
        // An empty entry goes in front, so the server name stands at index 1.
        tb.execute("ClockFetch", QStringList{QString()} + params);
        EXPECT_TRUE(tb.error());
        ASSERT_EQ(tb.messageCount(), 1);
        // The message text carries no severity, so "2|" is added to match what error() builds.
        EXPECT_EQ("2|" + tb.message(0).Message, error("cannot get remote TOD"));
        EXPECT_FALSE(tb.localVar(0).Use);
    }
    EXPECT_TRUE(setTo.isEmpty());
}

// A reply without a transmit time (all zero) through the real daemon: it
// is no time at all, so the run fails as if the server never answered.
TEST_F(ClockFetch, TheDaemonTakesNoTimeFromAReplyWithoutOne)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    server.setMode(corvtest::SntpResponder::Mode::ZeroTransmitTime);
    QTemporaryDir tmp;
    corvtest::RealDaemon corvd(tmp.filePath("daemon"));
    // The daemon is a process of its own, which the replaced setter does not reach; the "0" after
    // the address keeps it from setting the real clock. EndDaemon follows the fetch in the same
    // job, so the daemon stops by itself.
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nAutoLogInternalCommands=1\r\n",
        "[Clock]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=1\r\n" +
            corvtest::commandLine("ClockFetch", {server.address().toUtf8(), "0", "1", "1", "LOCAL", "0", "", "",
                                                 "yyyy", ""}) +
            corvtest::commandLine("EndDaemon", {}) + "Enabled=1\r\n");
    corvd.start(config);
    // The responder answers on this thread.
    const bool ended = corvd.waitFor(
        [&] {
            QCoreApplication::processEvents();
            return corvd.out.contains("Program Stopped.");
        },
        60000);
    corvd.stop();
    const std::string log = corvd.out.toStdString();
    EXPECT_TRUE(ended) << log;
    // A request that never arrived would end in the same error text, so the count shows that the
    // daemon did ask.
    EXPECT_GT(server.requests(), 0);
    EXPECT_TRUE(corvd.out.contains(("ERROR_CLOCKFETCH: Could not request/set date/time from server [" +
                                    server.address() + "] [cannot get remote TOD]")
                                       .toUtf8()))
        << log;
    EXPECT_FALSE(corvd.out.contains("Time on [")) << log;
}

TEST_F(ClockFetch, APortNobodyServesFailsAtOnce)
{
    quint16 port;
    {
        // Binding to port 0 lets the system pick a free port. The socket closes at the end of the
        // block, which leaves a port number with nobody behind it.
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        port = probe.localPort();
    }
    QString why;
    // The wait function returns true at once without looking at its arguments, so the 60000 is
    // never waited out; the fetch has to notice by itself that no reply is there.
    EXPECT_FALSE(fetchSntpTime({"127.0.0.1", port}, [](int, const std::function<bool()> &) { return true; }, 60000, &why));
    EXPECT_EQ(why, "cannot get remote TOD");
}

TEST(ClockFetchParts, ServerNames)
{
    struct Case {
        const char *text;
        const char *host;
        int port; // 0: refused
    } const cases[] = {
        {"time.example.org", "time.example.org", 123}, {"127.0.0.1:1234", "127.0.0.1", 1234},
        {"[::1]:99", "::1", 99},                       {"host_1", "host_1", 123},
        {"a b", "", 0},                                {"-x", "", 0},
        {"h:0", "", 0},                                {"h:70000", "", 0},
        {"h:", "", 0},                                 {"", "", 0},
        {"\\\\srv", "", 0},                            {"[fe80::1", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // 123 is the port used when the text names none. A colon with nothing after it is refused
        // and does not fall back to it, and 70000 is above the highest port, 65535. Brackets
        // around an IPv6 address are not part of the host.
        const auto name = parseServerName(c.text, 123);
        ASSERT_EQ(name.has_value(), c.port != 0);
        if (name) {
            EXPECT_EQ(name->host, c.host);
            EXPECT_EQ(name->port, c.port);
        }
    }
}

TEST(ClockFetchParts, NtpTimestampsAcrossEras)
{
    // NTP counts seconds since 1900 in 32 bits, which run over in February 2036. The 2040 date
    // lies past that point and would come back about 136 years too early if the era were ignored.
    // The 250 ms are exactly a quarter of a second, which the binary fraction holds without
    // rounding.
    for (const QDateTime &t : {QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9, 250), Qt::UTC),
                               QDateTime(QDate(2040, 1, 1), QTime(0, 0, 1), Qt::UTC)})
        EXPECT_EQ(ntpToDateTime(dateTimeToNtp(t)), t);
}

TEST(ClockFetchParts, Patterns)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 5, 9));
    const QLocale c(QLocale::C);
    // "mm" means minutes after an hour, as in "hh:mm", and otherwise the month, while "nn" gives
    // minutes. With month 03 and minute 05 a mix-up shows. Single letters drop the leading zero,
    // as "d/m" does.
    const std::pair<const char *, const char *> cases[] = {
        {"hh", "14"},      {"ss", "09"}, {"hh:mm", "14:05"},         {"hh:mm:ss", "14:05:09"},
        {"dd", "05"},      {"mm", "03"}, {"yy", "24"},               {"dd-mm-yyyy", "05-03-2024"},
        {"mmm", "Mar"},    {"dd-mmm-yy", "05-Mar-24"},              {"dddd", "Tuesday"},
        {"yyyy", "2024"},  {"mmmm", "March"}, {"hh:nn", "14:05"}, {"d/m", "5/3"},
    };
    for (const auto &[pattern, expected] : cases)
        EXPECT_EQ(formatDateTime(pattern, t, c), expected) << pattern;
}

TEST(ClockFetchParts, DialogKeepsItsTenParameters)
{
    corvane::plugin::FormModel m(setupForm());
    // The first entry is not one of the ten parameters, and save() leaves it out.
    m.load({"", "srv", "1", "1", "4", "GLOBAL", "0", "", "LOCAL", "dd-mmm-yy", ""});
    // nothing chosen for the time: its number and format stay empty
    EXPECT_EQ(m.save(), (QStringList{"srv", "1", "1", "4", "GLOBAL", "0", "", "LOCAL", "dd-mmm-yy", ""}));
    // The server is required: without it save() gives no list.
    m.setText("txtTimeServer", "");
    EXPECT_EQ(m.save(), std::nullopt);
}

} // namespace

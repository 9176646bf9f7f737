// WindowPilot: the key-sequence syntax, and keys typed into a real window
// on a private X server.
#include "KeySequence.h"
#include "WindowPilot.h"

#include "core/Clock.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PluginCases.h"
#include "tests/support/XServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>

using namespace corvane::plugin;
using corvane::platform::KeyStroke;
using namespace corvane::plugins::windowpilot;

namespace {

constexpr int S = corvane::platform::ModShift, C = corvane::platform::ModCtrl, A = corvane::platform::ModAlt;
KeyStroke ch(const char *t, int mods = 0) { return KeyStroke{QString::fromUtf8(t), false, mods}; }
KeyStroke key(const char *t, int mods = 0) { return KeyStroke{QString::fromLatin1(t), true, mods}; }

TEST(KeySequence, ModifiersGroupsNamesAndEscapes)
{
    const std::pair<const char *, std::vector<KeyStroke>> cases[] = {
        {"ab", {ch("a"), ch("b")}},
        {"+a b", {ch("a", S), ch(" "), ch("b")}},
        {"^%{F4}", {key("F4", C | A)}},
        {"+(ab)c", {ch("a", S), ch("b", S), ch("c")}},
        {"^(+(x)y)", {ch("x", C | S), ch("y", C)}},
        {"~{enter}{Tab 2}", {key("Return"), key("Return"), key("Tab"), key("Tab")}},
        {"{PGUP}{pgdn}{BS}{F16}", {key("Prior"), key("Next"), key("BackSpace"), key("F16")}},
        {"{+}{^}{%}{~}{(}{)}{{}{}}{[}{]}", {ch("+"), ch("^"), ch("%"), ch("~"), ch("("), ch(")"), ch("{"), ch("}"),
                                           ch("["), ch("]")}},
        {"{a 3}", {ch("a"), ch("a"), ch("a")}},
        {"é😀", {ch("é"), ch("😀")}},
        {"", {}},
    };
    for (const auto &[text, strokes] : cases)
        EXPECT_EQ(parseKeySequence(QString::fromUtf8(text)), strokes) << text;

    for (const char *bad : {"{ENTER", "(ab", "ab)", "{NOSUCHKEY}", "{a x}"})
        EXPECT_THROW(parseKeySequence(QString::fromUtf8(bad)), KeySequenceError) << bad;
}

class Pilot : public ::testing::Test {
protected:
    Pilot()
    {
        registry.registerClass(kHostEventsProgId,
                               [this] { return std::make_unique<HostEvents>(clock, [] { return false; }); });
    }
    ~Pilot() override
    {
        if (field.state() != QProcess::NotRunning) {
            field.kill();
            field.waitForFinished();
        }
    }
    // A window titled title that records the text typed into it.
    bool openField(const QString &title)
    {
        field.start(corvtest::helperPath(QStringLiteral("xtextfield")), {title, tmp.filePath("typed")});
        return field.waitForReadyRead(60000) && field.readLine().startsWith("ready");
    }
    // The recorded text once it holds `expected` (or what arrived meanwhile).
    QByteArray typed(const QByteArray &expected)
    {
        QByteArray now;
        for (int waited = 0; waited < 5000; waited += 10) {
            now = corvtest::readFile(tmp.filePath("typed"));
            if (now == expected)
                break;
            ::poll(nullptr, 0, 10);
        }
        return now;
    }
    corvtest::PluginOutcome run(const QStringList &params, bool autoLog = false)
    {
        return corvtest::runPlugin(pilot, QStringLiteral("WindowPilot"), params, autoLog, &registry);
    }

    QTemporaryDir tmp;
    QProcess field;
    corvane::ManualClock clock;
    ObjectRegistry registry;
    WindowPilotCommand pilot;
};

TEST_F(Pilot, TypesIntoTheWindowWithTheTitle)
{
    CORVTEST_REQUIRE_X_SERVER(x);
    corvtest::DisplayScope scope(x->display());
    ASSERT_TRUE(openField(QStringLiteral("Pilot Target")));
    const auto out = run({"Pilot Target", "Hello, +world{!}{ENTER}+(ab)c{BS}{%}", "1", "10", "1", "1"}, true);
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(out.messages, QStringList{"0|Sending control-sequence to window [Pilot Target]"});
    EXPECT_EQ(typed("Hello, World!\nAB%"), QByteArray("Hello, World!\nAB%"));

    // Alt+F4 reaches the window as a key combination.
    run({"Pilot Target", "%{F4}", "0", "10", "1", "0"});
    EXPECT_EQ(typed("Hello, World!\nAB%<Alt+F4>"), QByteArray("Hello, World!\nAB%<Alt+F4>"));
}

TEST_F(Pilot, AMissingWindowTimesOutOrFails)
{
    CORVTEST_REQUIRE_X_SERVER(x);
    corvtest::DisplayScope scope(x->display());
    // Waiting: about the time-out passes on the host's clock.
    for (const char *trap : {"1", "0"}) {
        const QDateTime start = clock.now();
        const auto out = run({"No Such Window", "abc", "1", "3", "1", trap});
        EXPECT_GE(start.msecsTo(clock.now()), 3000);
        EXPECT_LT(start.msecsTo(clock.now()), 4000);
        EXPECT_EQ(out.error, *trap == '1');
        EXPECT_EQ(out.messages, QStringList{"2|ERROR_WINDOW-PILOT: Timeout while waiting for window [No Such Window]"});
    }
    // Not waiting: the activation fails.
    auto out = run({"No Such Window", "abc", "0", "3", "1", "0"});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_WINDOW-PILOT: Could not send control-sequence to window "
                                        "[No Such Window] [No window titled [No Such Window]]"});
    // A time-out of 0 is over at once, even for a window that exists.
    ASSERT_TRUE(openField(QStringLiteral("There")));
    out = run({"There", "abc", "1", "0", "1", "1"});
    EXPECT_TRUE(out.error);
    // A bad sequence is reported before anything is typed.
    out = run({"There", "(abc", "0", "1", "1", "0"});
    EXPECT_TRUE(out.error);
    EXPECT_TRUE(out.messages.value(0).contains("\"(\" without \")\""));
}

TEST(PilotWithoutDisplay, FailsClearly)
{
    corvtest::DisplayScope scope(":65002");
    WindowPilotCommand pilot;
    const auto out = corvtest::runPlugin(pilot, QStringLiteral("WindowPilot"), {"T", "a", "0", "1", "1", "0"});
    EXPECT_TRUE(out.error);
    EXPECT_TRUE(out.messages.value(0).startsWith(
        "2|ERROR_WINDOW-PILOT: Could not send control-sequence to window [T] [Cannot open the X display"));
}

} // namespace

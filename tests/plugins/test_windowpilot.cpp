// WindowPilot: the key-sequence syntax, and keys typed into a real window
// on a private X server.
#include "KeySequence.h"
#include "WindowPilot.h"

#include "core/Clock.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/TempFolder.h"
#include "tests/support/PluginCases.h"
#include "tests/support/XServer.h"
#include "platform/X11Windows.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>

#include <X11/Xlib.h>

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
    ~Pilot() override { closeField(); }
    void closeField()
    {
        if (field.state() != QProcess::NotRunning) {
            field.kill();
            field.waitForFinished();
        }
    }
    // A window titled title that records the text typed into it.
    bool openField(const QString &title)
    {
        closeField();
        QFile::remove(tmp.filePath("typed"));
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

// The keyboard map of a display, seen through a connection of the test's own.
class KeyMap {
public:
    explicit KeyMap(const QByteArray &display) : dpy_(corvane::platform::openDisplay(display))
    {
        XDisplayKeycodes(dpy_, &min_, &max_);
    }
    ~KeyMap()
    {
        for (int code : taken_)
            bind(code, {});
        XCloseDisplay(dpy_);
    }
    // The key codes that have no symbols.
    std::vector<int> spare() const
    {
        int per = 0;
        KeySym *map = XGetKeyboardMapping(dpy_, KeyCode(min_), max_ - min_ + 1, &per);
        std::vector<int> codes;
        for (int c = min_; c <= max_; ++c)
            if (std::all_of(map + (c - min_) * per, map + (c - min_ + 1) * per, [](KeySym s) { return s == 0; }))
                codes.push_back(c);
        XFree(map);
        return codes;
    }
    // Binds a spare code to syms (core layout: group 1 levels 1 and 2, then
    // group 2), and frees it again at the end of the test.
    void take(int code, std::vector<KeySym> syms)
    {
        bind(code, syms);
        taken_.push_back(code);
    }

private:
    void bind(int code, std::vector<KeySym> syms)
    {
        syms.resize(4, NoSymbol);
        XChangeKeyboardMapping(dpy_, code, 4, syms.data(), 1);
        XSync(dpy_, False);
    }

    Display *dpy_;
    int min_ = 8, max_ = 255;
    std::vector<int> taken_;
};

TEST_F(Pilot, TypesCharactersTheKeyboardLacks)
{
    CORVTEST_REQUIRE_X_SERVER(x);
    corvtest::DisplayScope scope(x->display());
    KeyMap keys(x->display());
    // "₽" only in the second group of a key: pressed alone that key types "x".
    keys.take(keys.spare().at(0), {'x', 'X', 0x10020bd, 0x10020bd});
    ASSERT_TRUE(openField(QStringLiteral("Pilot Target")));

    // A new window reads the keyboard map when its first key arrives, while
    // the next ones are already on their way.
    const QByteArray first = "aé€ßΩ1";
    auto out = run({"Pilot Target", QString::fromUtf8(first), "0", "10", "1", "1"});
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(typed(first), first);

    // Typed again, with Shift held and next to a new one: the bound codes
    // are reused, and only "₽" takes one more. A window still busy with its
    // very first key misses a binding made meanwhile (Xlib asks to hear of
    // changes only once it has read the map), so a fresh window takes these.
    const size_t spare = keys.spare().size();
    ASSERT_TRUE(openField(QStringLiteral("Second Target")));
    run({"Second Target", QString::fromUtf8("+(é)€₽ß"), "0", "10", "1", "1"});
    EXPECT_EQ(typed("é€₽ß"), QByteArray("é€₽ß"));
    EXPECT_EQ(keys.spare().size(), spare - 1);
}

TEST_F(Pilot, NoSpareKeyCodeLeftFailsBeforeTyping)
{
    CORVTEST_REQUIRE_X_SERVER(x);
    corvtest::DisplayScope scope(x->display());
    KeyMap keys(x->display());
    KeySym filler = 0x1002460; // circled digits and on
    for (int code : keys.spare()) {
        keys.take(code, {filler, filler});
        ++filler;
    }
    ASSERT_TRUE(openField(QStringLiteral("Full Map")));

    const auto out = run({"Full Map", QString::fromUtf8("abcЖ"), "0", "10", "1", "1"});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_WINDOW-PILOT: Could not send control-sequence to window [Full Map] "
                                        "[No free key code to type a character the keyboard lacks]"});
    // Characters on the map still type; nothing of the failed sequence came.
    run({"Full Map", "ok", "0", "10", "1", "1"});
    EXPECT_EQ(typed("ok"), QByteArray("ok"));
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

TEST_F(Pilot, AWindowThatCannotTakeTheFocusGetsNoKeys)
{
    CORVTEST_REQUIRE_X_SERVER(x);
    corvtest::DisplayScope scope(x->display());
    // Another window (a terminal, say) holds the input focus.
    ASSERT_TRUE(openField(QStringLiteral("Focus Holder")));
    Display *dpy = corvane::platform::openDisplay(x->display());
    Window holder = 0, root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
    for (unsigned int i = 0; i < n && !holder; ++i) {
        char *name = nullptr;
        if (XFetchName(dpy, children[i], &name) && name) {
            if (QByteArray(name) == "Focus Holder")
                holder = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    ASSERT_NE(holder, 0u);
    XSetInputFocus(dpy, holder, RevertToParent, CurrentTime);
    // The target exists but is withdrawn: created and never mapped.
    const Window hidden = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
    XStoreName(dpy, hidden, "Hidden Target");
    XSync(dpy, False);

    const QDateTime start = clock.now();
    const auto out = run({"Hidden Target", "rm -rf ~{ENTER}", "1", "3", "1", "0"});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_WINDOW-PILOT: Could not send control-sequence to window "
                                        "[Hidden Target] [The window did not become the active one with the input "
                                        "focus within 3 s: the window is not shown (not mapped)]"});
    EXPECT_GE(start.msecsTo(clock.now()), 3000); // the window had the time-out to show up
    // Nothing reached the window with the focus: keys typed to it now are
    // all it has.
    run({"Focus Holder", "ok", "0", "3", "1", "1"});
    EXPECT_EQ(typed("ok"), QByteArray("ok"));
    XDestroyWindow(dpy, hidden);
    XCloseDisplay(dpy);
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

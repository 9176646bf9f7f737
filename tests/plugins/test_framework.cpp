// The Toolbox contract, the message routine and directory-path creation,
// driven through a small command defined here.
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "plugins/framework/DirectoryPath.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/Messages.h"
#include "plugins/framework/ObjectRegistry.h"
#include "plugins/framework/ToolboxModule.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace corvane::plugin;

namespace {

// A command whose worker does what data(1) says.
class TestCommand : public Command {
public:
    // The tests lean on both strings: Sleep reappears in upper case in the ERROR_SLEEP prefix, and
    // the two names together yield the module info and its icon names.
    Identity identity() const override { return Identity(QStringLiteral("Sleep"), QStringLiteral("Tools")); }
    // Element 0 of the data is a filler, so the action word sits at index 1 and its arguments
    // follow from index 2. An action that matches no branch does nothing.
    void work(Work &w, const QStringList &data) override
    {
        const QString a = data.value(1);
        if (a == "var")
            w.setVariable(data.value(2), data.value(3), QStringLiteral("result"));
        else if (a == "three") {
            // Types 0, 1 and 2 match the order of sending, so a test can use one index for both.
            // The middle text has an inner and a trailing line break to show that neither is
            // trimmed.
            w.addMessage("m0", 0);
            w.addMessage("m1\r\nsecond\r\n", 1);
            w.addMessage("m2", 2);
        } else if (a == "info")
            w.info("only with AutoLog");
        else if (a == "fail")
            w.fail("ERROR_SLEEP: failed");
        else if (a == "throw")
            throw std::runtime_error("bad thing");
        else if (a == "mkdir")
            w.makeDirectoryPath(data.value(2), data.value(3) == "quiet");
        else if (a == "wait") {
            // The return value tells a wait that ran its full time from one that was cut short;
            // the two variables below carry that answer and the stop flag out to the test.
            const bool waited = w.wait(w.param(2).toInt());
            w.setLocalVariable(1, waited ? "waited" : "stopped");
            // Numbers given here count from 1 while the host reads slots from 0, so global
            // variable 16 is read back as globalVar(15), the last slot.
            w.setGlobalVariable(16, w.stopRequested() ? "stop" : "go");
        } else if (a == "flags")
            w.setLocalVariable(2, QString("%1%2|%3").arg(w.isOn(2)).arg(w.isOff(2)).arg(w.param(31)));
    }
    std::optional<QStringList> setup(const SetupContext &c, const QStringList &data) override
    {
        // Context and count are recorded before the cancel check, so a cancelled dialog still
        // counts as a call. A count of 0 therefore proves that the command was not asked at all.
        lastContext = c;
        setupCalls++;
        if (data.value(1) == "cancel")
            return std::nullopt;
        // No filler element in front here, unlike the incoming data; the host reads these back as
        // data(1) and data(2).
        return QStringList{"a", "b"};
    }
    SetupContext lastContext;
    int setupCalls = 0;
};

// Stands for the daemon's "corvd.IPCdaemon".
class FakeDaemon : public QObject {
    Q_OBJECT
public:
    struct Call { int type; QString text, ts; };
    // Static because the registry's factory creates the object and the test never holds it. The
    // list outlives a single test, so it must be cleared before a run whose calls are counted.
    static inline std::vector<Call> calls;
    // Q_INVOKABLE enters the method in the meta-object, which lets it be called by name through a
    // plain QObject pointer. That also needs Q_OBJECT and the moc include at the end.
    Q_INVOKABLE bool SetMessage(int iType, const QString &iText, const QString &iTimestamp)
    {
        calls.push_back({iType, iText, iTimestamp});
        return false; // a refused message is still not kept
    }
};

// googletest builds a new fixture for each test, so state and command start fresh. The message
// boxes take part only where a test puts their address into the state.
class Contract : public ::testing::Test {
protected:
    Contract() { state.version = {4, 0, 39}; }
    // Puts the empty filler at index 0: params({"var", "3"}) gives {"", "var", "3"}, which is the
    // layout the worker reads.
    QStringList params(std::initializer_list<QString> p)
    {
        QStringList d{QString()};
        d << QStringList(p);
        return d;
    }
    ModuleState state;
    TestCommand command;
    corvane::ScriptedMessageBoxes boxes;
};

TEST_F(Contract, InitGivesFreshStateAndIdentity)
{
    // The first run fails on purpose, to leave an error and a message behind in the state that the
    // second object shares.
    ToolboxObject tb(state, command);
    tb.init();
    tb.execute("SLEEP", params({"fail"}));
    ASSERT_TRUE(tb.error());
    ASSERT_EQ(tb.messageCount(), 1);

    // a new object after a failed run in the same library
    ToolboxObject again(state, command);
    again.init();
    EXPECT_EQ(again.messageCount(), 0);
    EXPECT_EQ(again.moduleCount(), 1);
    EXPECT_FALSE(again.error());
    EXPECT_EQ(again.info(), "Corvane Plugin: Sleep");
    EXPECT_EQ(again.version(), "4.0.39");
    const ModType m = again.moduleInfo(1);
    // The command supplied just two names, so the four icon names must follow from them in lower
    // case: Sleep gives il_ and is_, Tools gives icl_ and ics_.
    EXPECT_EQ(m, (ModType{"Sleep", "il_sleep.ico", "is_sleep.ico", "Tools", "icl_tools.ico", "ics_tools.ico"}));
    for (int i = 0; i <= 14; ++i) {
        EXPECT_EQ(again.localVar(i), VarType{});
        EXPECT_EQ(again.globalVar(i), VarType{});
    }
}

TEST_F(Contract, OutOfRangeMembersRaiseToTheHost)
{
    ToolboxObject tb(state, command);
    tb.init();
    // Messages count from 0 and modules from 1. With no message yet, message(0) is already out of
    // range, and with one module both 0 and 2 are.
    EXPECT_THROW(tb.message(0), ToolboxError);
    EXPECT_THROW(tb.moduleInfo(0), ToolboxError);
    EXPECT_THROW(tb.moduleInfo(2), ToolboxError);
    EXPECT_THROW(tb.data(1), ToolboxError);
    // Slots run from 0 to 15, so 16 is the first bad one and 15, tested below, the last good one.
    EXPECT_THROW(tb.localVar(16), ToolboxError);
    // Positions must fit a signed 16-bit number: 40000 is above 32767, while -32768 is the lowest
    // value that still fits.
    EXPECT_THROW(tb.setLeft(40000), ToolboxError);
    EXPECT_NO_THROW(tb.setLeft(-32768));
    EXPECT_NO_THROW(tb.globalVar(15));
}

TEST_F(Contract, VariableSlotsFollowNumberAndScope)
{
    struct Case { QString number, scope; bool global; int slot; };
    // The slot is the number less one, and just the exact upper-case GLOBAL selects the global
    // set; "Global" and an empty scope go to the local one. A fraction is rounded first: 2.6
    // becomes 3 and so slot 2, where cutting it off would give slot 1.
    const Case cases[] = {{"3", "GLOBAL", true, 2}, {"3", "Global", false, 2}, {"1", "", false, 0},
                          {"15", "GLOBAL", true, 14}, {"2.6", "x", false, 2}};
    for (const Case &c : cases) {
        ToolboxObject tb(state, command);
        tb.init();
        tb.execute("Sleep", params({"var", c.number, c.scope}));
        const VarType v = c.global ? tb.globalVar(c.slot) : tb.localVar(c.slot);
        EXPECT_EQ(v, (VarType{true, "result"})) << c.number.toStdString() << " " << c.scope.toStdString();
        EXPECT_FALSE(tb.error());
    }
    ToolboxObject tb(state, command);
    tb.init();
    // Number 17 would be slot 16, one past the end. The refusal has to come back as an ordinary
    // error message of type 2 with the command's prefix, not as an exception.
    tb.execute("Sleep", params({"var", "17", "GLOBAL"}));
    EXPECT_TRUE(tb.error());
    ASSERT_EQ(tb.messageCount(), 1);
    EXPECT_TRUE(tb.message(0).Message.startsWith("ERROR_SLEEP: ")) << tb.message(0).Message.toStdString();
    EXPECT_EQ(tb.message(0).Mtype, 2);
}

TEST_F(Contract, FlagParametersAreExactlyOneOrZero)
{
    // The expected text is isOn, isOff, a bar and parameter 31. For "1" that is 1, 0 and nothing,
    // hence "10|". The parameter is not trimmed, so " 1" is neither on nor off, and a parameter
    // beyond the end reads as empty.
    const std::pair<QString, QString> cases[] = {{"1", "10|"}, {"0", "01|"}, {"", "00|"}, {"yes", "00|"},
                                                 {" 1", "00|"}};
    for (const auto &[param, expected] : cases) {
        ToolboxObject tb(state, command);
        tb.init();
        tb.execute("Sleep", params({"flags", param}));
        EXPECT_EQ(tb.localVar(1).Value, expected) << param.toStdString();
    }
}

TEST_F(Contract, WaitGoesThroughTheHostAndEndsWhenTheHostStops)
{
    corvane::ManualClock clock;
    // Shared by reference between the timer, which sets it, and the host object, which is asked
    // for it during the wait.
    bool stop = false;
    int ticks = 0;
    auto timer = clock.makeTimer([&] {
        if (++ticks == 5)
            stop = true;
    });
    // Nothing in the test moves the manual clock, so ticks can only come from the wait itself. The
    // fifth is due at 500 ms, far short of the 60000 ms asked for.
    timer->start(100);
    ObjectRegistry registry;
    registry.registerClass(kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
        return std::make_unique<HostEvents>(clock, [&] { return stop; });
    });
    state.registry = &registry;
    const QDateTime start = clock.now();

    ToolboxObject tb(state, command);
    tb.init();
    tb.execute("Sleep", params({"wait", "60000"}));
    // The host's timers ran during the wait; it ended once the host stopped.
    EXPECT_EQ(ticks, 5);
    // Stopping at the fifth tick leaves the clock near 500 ms; a wait that noticed the stop only
    // at its end would show 60000.
    EXPECT_LT(start.msecsTo(clock.now()), 1000);
    EXPECT_EQ(tb.localVar(0).Value, "stopped");
    EXPECT_EQ(tb.globalVar(15).Value, "stop");

    // A stopped host ends every further wait at once.
    tb.execute("Sleep", params({"wait", "60000"}));
    EXPECT_EQ(ticks, 5);
}

TEST_F(Contract, WithoutAHostWaitServesEventsAndNeverStops)
{
    ObjectRegistry empty;
    // Two ways to have no host: no registry at all, and one without the class. The cast is needed
    // because a bare nullptr and a pointer would give the list two different element types.
    for (ObjectRegistry *registry : {static_cast<ObjectRegistry *>(nullptr), &empty}) {
        state.registry = registry;
        bool served = false;
        // A zero timer fires only when events are processed, so the flag shows that even a wait of
        // 0 ms serves the event loop once.
        QTimer::singleShot(0, [&] { served = true; });
        ToolboxObject tb(state, command);
        tb.init();
        tb.execute("Sleep", params({"wait", "0"}));
        EXPECT_TRUE(served);
        EXPECT_EQ(tb.localVar(0).Value, "waited");
        EXPECT_EQ(tb.globalVar(15).Value, "go");
    }
}

TEST_F(Contract, WorkerExceptionsStayInsideThePlugin)
{
    ToolboxObject tb(state, command);
    tb.init();
    // The worker throws a plain std::runtime_error without the prefix. The framework has to catch
    // it and put ERROR_SLEEP in front of its text.
    EXPECT_NO_THROW(tb.execute("Sleep", params({"throw"})));
    EXPECT_TRUE(tb.error());
    ASSERT_EQ(tb.messageCount(), 1);
    EXPECT_EQ(tb.message(0).Message, "ERROR_SLEEP: bad thing");
}

TEST_F(Contract, UnknownModule)
{
    state.boxes = &boxes;
    ToolboxObject tb(state, command);
    tb.init();
    // Had the worker run, "fail" would have set the error. A clear error flag together with a
    // warning of type 1 shows that the name was rejected before it.
    tb.execute("Sleepy", params({"fail"}));
    EXPECT_FALSE(tb.error());
    ASSERT_EQ(tb.messageCount(), 1);
    EXPECT_EQ(tb.message(0).Message, "WARNING: Module [SLEEPY] is unknown!");
    EXPECT_EQ(tb.message(0).Mtype, 1);

    tb.setup("Sleepy", params({}));
    EXPECT_EQ(tb.dataCount(), 0);
    EXPECT_EQ(command.setupCalls, 0);
    // Just one box, from setup: execute reports an unknown module as a message and setup reports
    // it on screen. Both print the name in upper case.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Unknown Module");
    EXPECT_EQ(boxes.shown[0].text, "Module [SLEEPY] is unknown!");
    EXPECT_EQ(boxes.shown[0].icon, corvane::BoxIcon::Warning);
}

TEST_F(Contract, SetupStoresSavedDataAndKeepsPlacementAndConstants)
{
    ToolboxObject tb(state, command);
    tb.init();
    tb.setLeft(1500);
    tb.setTop(3000);
    // Constants also carry a filler at index 0, whereas captions start at 0. Constant 2, "abc",
    // therefore shows up as caption 1 with the label <LC2>.
    QStringList constants{""};
    for (int i = 1; i <= 15; ++i)
        constants << (i == 2 ? "abc" : "");
    tb.setLocalConstants(constants);
    tb.setup("sleep", params({"x"}));
    EXPECT_EQ(tb.dataCount(), 2);
    EXPECT_EQ(tb.data(1), "a");
    EXPECT_EQ(tb.data(2), "b");
    EXPECT_EQ(command.lastContext.leftTwips, 1500);
    EXPECT_EQ(command.lastContext.topTwips, 3000);
    EXPECT_EQ(command.lastContext.localConstantCaptions.value(1), "<LC2> abc");
    EXPECT_EQ(command.lastContext.localConstantCaptions.value(2), "<LC3> ");
    // Global constants were never set, yet their labels are there with empty text after them.
    EXPECT_EQ(command.lastContext.globalConstantCaptions.value(14), "<GC15> ");

    // cancel after a save: the count goes back to 0
    tb.setup("Sleep", params({"cancel"}));
    EXPECT_EQ(tb.dataCount(), 0);
}

TEST_F(Contract, MessagesAreKeptInOrderWhenNoDaemonAnswers)
{
    ObjectRegistry empty;
    state.registry = &empty;
    ToolboxObject tb(state, command);
    tb.init();
    tb.execute("Sleep", params({"three"}));
    ASSERT_EQ(tb.messageCount(), 3);
    // Day, three-letter month and year, then the time with a dot rather than a colon before the
    // seconds.
    const QRegularExpression stamp("^\\d{2}-[A-Z][a-z]{2}-\\d{4} \\d{2}:\\d{2}\\.\\d{2}$");
    const QString texts[] = {"m0", "m1\r\nsecond\r\n", "m2"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tb.message(k).Message, texts[k]);
        EXPECT_EQ(tb.message(k).Mtype, k);
        EXPECT_TRUE(stamp.match(tb.message(k).Timestamp).hasMatch()) << tb.message(k).Timestamp.toStdString();
    }
}

TEST_F(Contract, MessagesGoToTheDaemonAtOnce)
{
    ObjectRegistry registry;
    registry.registerClass("corvd.IPCdaemon", [] { return std::make_unique<FakeDaemon>(); });
    state.registry = &registry;
    // A fixed time with single-digit parts, so that the zero padding shows: 7 March, 9:05:02
    // becomes "07-Mar-2026 09:05.02".
    state.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)); };
    FakeDaemon::calls.clear();
    ToolboxObject tb(state, command);
    tb.init();
    tb.execute("Sleep", params({"three"}));
    EXPECT_EQ(tb.messageCount(), 0);
    ASSERT_EQ(FakeDaemon::calls.size(), 3u);
    EXPECT_EQ(FakeDaemon::calls[1].type, 1);
    EXPECT_EQ(FakeDaemon::calls[1].text, "m1\r\nsecond\r\n");
    EXPECT_EQ(FakeDaemon::calls[1].ts, "07-Mar-2026 09:05.02");

    // information only with AutoLog
    FakeDaemon::calls.clear();
    tb.init();
    tb.execute("Sleep", params({"info"}));
    EXPECT_TRUE(FakeDaemon::calls.empty());
    // Same action, same daemon: AutoLog alone decides whether information is sent, while the
    // messages of "three" went out without it.
    tb.setAutoLog(true);
    tb.execute("Sleep", params({"info"}));
    EXPECT_EQ(FakeDaemon::calls.size(), 1u);
}

TEST_F(Contract, ARegisteredObjectWithoutSetMessageKeepsTheMessage)
{
    ObjectRegistry registry;
    // A bare QObject can be created but has no SetMessage in its meta-object, so the call by name
    // cannot succeed and the message must stay with the plugin.
    registry.registerClass("CORVD.ipcdaemon", [] { return std::make_unique<QObject>(); });
    state.registry = &registry;
    ToolboxObject tb(state, command);
    tb.init();
    tb.execute("Sleep", params({"fail"}));
    EXPECT_EQ(tb.messageCount(), 1);
}

// ------------------------------------------------------ directory paths

class DirectoryPath : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    // Returns the levels in the order they were reported. The result flag is optional; tests
    // preset it to the opposite of what they expect, so a flag left unwritten fails.
    QStringList make(const QString &path, bool *ok = nullptr)
    {
        QStringList created;
        const bool r = makeDirectoryLevels(path, [&](const QString &d) { created << d; });
        if (ok)
            *ok = r;
        return created;
    }
    QTemporaryDir tmp;
};

TEST_F(DirectoryPath, CreatesMissingLevelsOutermostFirst)
{
    bool ok = false;
    EXPECT_EQ(make(p("A/B"), &ok), (QStringList{p("A"), p("A/B")}));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(QFileInfo(p("A/B")).isDir());
    EXPECT_TRUE(make(p("A/B"), &ok).isEmpty()); // all present: nothing
    EXPECT_TRUE(ok);
    // The slash stays in the reported path and does not count as another, empty level.
    EXPECT_EQ(make(p("C/"), &ok), QStringList{p("C/")}); // trailing slash: once
    EXPECT_TRUE(make(QString(), &ok).isEmpty());
    EXPECT_TRUE(ok);
}

TEST_F(DirectoryPath, AFileInTheWayFails)
{
    corvtest::writeFile(p("F"), "x");
    bool ok = true;
    EXPECT_TRUE(make(p("F/B"), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST_F(DirectoryPath, ServerAndShareAreNeverTouched)
{
    bool ok = false;
    // "//srv/share" alone: nothing to do, nothing tested
    EXPECT_TRUE(make("//srv/share", &ok).isEmpty());
    EXPECT_TRUE(ok);
    // A server without a share is no usable path and fails, whereas server plus share succeeds
    // with nothing to create.
    EXPECT_TRUE(make("//srv", &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST_F(DirectoryPath, WorkerReportsCreatedDirectoriesUnlessQuiet)
{
    ModuleState state;
    TestCommand command;
    ToolboxObject tb(state, command);
    tb.init();
    // Reports of created directories are information, so they need AutoLog. With no registry set,
    // they stay in the object and can be counted.
    tb.setAutoLog(true);
    tb.execute("Sleep", QStringList{"", "mkdir", p("X/Y")});
    ASSERT_EQ(tb.messageCount(), 2);
    EXPECT_EQ(tb.message(0).Message, QString("Created directory [%1]").arg(p("X")));
    EXPECT_EQ(tb.message(1).Message, QString("Created directory [%1]").arg(p("X/Y")));
    tb.init();
    tb.execute("Sleep", QStringList{"", "mkdir", p("Q/R"), "quiet"});
    EXPECT_EQ(tb.messageCount(), 0);
    EXPECT_TRUE(QFileInfo(p("Q/R")).isDir());

    corvtest::writeFile(p("F"), "x");
    tb.init();
    tb.execute("Sleep", QStringList{"", "mkdir", p("F/B")});
    EXPECT_TRUE(tb.error());
    EXPECT_EQ(tb.messageCount(), 0); // base form: no message
}

} // namespace

#include "test_framework.moc"

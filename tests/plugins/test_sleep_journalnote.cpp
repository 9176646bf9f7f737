// Sleep and JournalNote: their workers, their dialogs, and a Sleep and a
// program's run in the daemon engine that keep the daemon serving.
#include "JournalNote.h"
#include "Sleep.h"

#include "common/Registry.h"
#include "core/Protocol.h"
#include "core/RemoteClient.h"
#include "daemon/AccessControl.h"
#include "daemon/Engine.h"
#include "daemon/PluginHost.h"
#include "daemon/Processing.h"
#include "daemon/RemoteServer.h"
#include "daemon/ScriptRun.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PluginCases.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>

using corvane::plugins::journalnote::JournalNoteCommand;
using corvane::plugins::sleep::SleepCommand;
using namespace corvane::plugin;
using corvtest::PluginCase;

namespace {

// Runs Sleep with a host whose clock is manual: answers the messages and
// how long the command waited.
std::pair<QStringList, qint64> runSleep(const QStringList &params, bool autoLog, bool *error)
{
    // The wait costs no real time: HostEvents below is built on this clock, so waiting moves the
    // clock forward and the 300000 ms case does not hold up the test for five minutes.
    corvane::ManualClock clock;
    ObjectRegistry registry;
    registry.registerClass(kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
        return std::make_unique<HostEvents>(clock, nullptr);
    });
    ModuleState state;
    // The registry must be in the state before init and execute, so that the command can get its
    // HostEvents, and with it the manual clock, from there.
    state.registry = &registry;
    SleepCommand cmd;
    ToolboxObject tb(state, cmd);
    tb.init();
    tb.setAutoLog(autoLog);
    const QDateTime start = clock.now();
    // Parameters count from 1 in the toolbox. The empty entry takes index 0, so the first string
    // of params becomes parameter 1.
    tb.execute("Sleep", QStringList{QString()} + params);
    *error = tb.error();
    QStringList messages;
    // Messages count from 0, unlike the parameters. Each is turned into type|text, so that one
    // comparison of lists checks types, texts, order and number together.
    for (int i = 0; i < tb.messageCount(); ++i)
        messages << QString("%1|%2").arg(tb.message(i).Mtype).arg(tb.message(i).Message);
    return {messages, start.msecsTo(clock.now())};
}

TEST(Sleep, WaitsUnitsTimesUnitSize)
{
    struct Case {
        QStringList params;
        bool autoLog;
        qint64 waited;
        QStringList messages;
        bool error = false;
    };
    // The logged time is the plain product, while the wait is made of whole units: 2.5 x 100 logs
    // 250 ms but takes three units, 300 ms. A delay of zero, below zero or not a number waits for
    // nothing and is no error. A unit size of 0 or one that is not a number is an error, and its
    // type 2 message appears even with autoLog off.
    const Case cases[] = {
        {{"5", "1000"}, true, 5000, {"0|Sleeping for 5000 ms....."}},
        {{"2", "100"}, false, 200, {}},
        {{"3", "100000"}, false, 300000, {}},
        {{"2.5", "100"}, true, 300, {"0|Sleeping for 250 ms....."}}, // every unit begun is waited for
        {{"0", "1000"}, false, 0, {}},
        {{"-3", "1000"}, true, 0, {"0|Sleeping for -3000 ms....."}},
        {{"abc", "1000"}, false, 0, {}},
        {{"3", "0"}, false, 0, {"2|ERROR_SLEEP: Illegal unit size [0]"}, true}, // would never end
        {{"3", "x"}, false, 0, {"2|ERROR_SLEEP: Illegal unit size [x]"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params.join(" x ").toStdString());
        bool error = false;
        const auto [messages, waited] = runSleep(c.params, c.autoLog, &error);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(waited, c.waited);
        EXPECT_EQ(error, c.error);
    }
}

TEST(JournalNote, SendsItsTextWhateverAutoLogSays)
{
    JournalNoteCommand note;
    // An empty text is not skipped: it still sends one message of type 0 with nothing after the
    // bar.
    const PluginCase cases[] = {
        {.name = "AutoLog off", .params = {"Processing a.txt"}, .messages = {"0|Processing a.txt"}},
        {.name = "AutoLog on", .params = {"Processing a.txt"}, .autoLog = true, .messages = {"0|Processing a.txt"}},
        {.name = "empty text", .params = {""}, .messages = {"0|"}},
        {.name = "non-ASCII text", .params = {"Größe ✓"}, .messages = {"0|Größe ✓"}},
    };
    corvtest::runPluginCases(note, "JournalNote", cases);
}

// ------------------------------------------------- in the daemon engine

class InEngine : public corvtest::EngineFixture {
protected:
    // Order matters here: the libraries are in the program folder before loadModuleList runs, and
    // dirwatcher 0 exists before the ScriptRun that is given its index.
    InEngine()
    {
        const QString plugins = path("program/Plugins");
        QDir().mkpath(plugins);
        for (const char *lib : {"Sleep.so", "JournalNote.so", "ProcessStart.so"}) {
            const QString to = plugins + "/" + lib;
            // A constructor cannot use ASSERT_TRUE, because that macro returns from the function
            // with a value-less return that constructors do not allow in gtest. A failed copy is
            // therefore recorded and the constructor goes on.
            EXPECT_TRUE(QFile::copy(QStringLiteral(CORVANE_BIN_DIR "/Plugins/") + lib, to));
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                     | QFile::ReadOther);
        }
        engine->st.loggingReady = true;
        engine->st.dirwatchers.resize(1);
        engine->st.dirwatchers[0].Name = "dw1";
        run_ = std::make_unique<corvd::ScriptRun>(engine->st, 0);
        engine->plugins().loadModuleList();
    }
    // As a member of the derived class it is destroyed before the fixture's base, so the engine
    // state it was given outlives it.
    std::unique_ptr<corvd::ScriptRun> run_; // the script of dw1 at work
    corvane::ModuleEntry entry(const QString &name) const { return corvtest::moduleEntry(*engine, name); }
    static corvd::Params params(std::initializer_list<QString> p) { return corvtest::scriptParams(p); }

    // Runs `command`, which waits 10 s: a remote STATUS is answered and the
    // daemon's timers run while it waits; then an End request ends the
    // same command at once.
    void servesWhileItWaitsAndEndStopsIt(const QString &command, std::initializer_list<QString> line)
    {
        // The ASSERT lines in this helper leave only the helper, not the test that called it. The
        // cleanup after the call in the ProcessStart test therefore still runs when one of them
        // fails.
        ASSERT_EQ(entry(command).ModuleName, command);
        ASSERT_TRUE(corvtest::listenOnLoopback(*engine, *registry));
        corvane::proto::RemoteClient client(clock, engine->scrambleKey());
        ASSERT_TRUE(client.bind());
        // The port is asked for after listenOnLoopback, when the remote server has one.
        client.setPeer(QHostAddress(QHostAddress::LocalHost), engine->remote().localPort());
        QStringList answered;
        client.onRecord = [&](const corvane::proto::Frame &f) { answered << f.record; };
        int ticks = 0;
        bool sentDuringWait = false;
        // The timer uses the same clock as the wait, so it can only tick if the waiting command
        // lets the daemon's timers run. It is started before the command because
        // executePluginCommand does not return until the wait is over.
        auto timer = clock.makeTimer([&] {
            // one second into the wait a manager asks for the daemon's state
            if (++ticks == 1)
                sentDuringWait = client.send(corvane::proto::controlRecord(corvane::proto::kStatus));
        });
        timer->start(1000);
        const QDateTime start = clock.now();

        engine->plugins().executePluginCommand(*run_, entry(command), params(line));
        const qint64 waited = start.msecsTo(clock.now());
        // The lower bound proves that the command really waited its 10 s, and the upper one leaves
        // 3 s of slack. With a tick each 1000 ms, a full wait gives at least the 10 ticks asked
        // for below.
        EXPECT_GE(waited, 10000);
        EXPECT_LT(waited, 13000);
        EXPECT_GE(ticks, 10); // the daemon's timers ran throughout
        EXPECT_TRUE(sentDuringWait);
        // This has to stop the helper on an empty list, since first() in the next line needs an
        // element.
        ASSERT_FALSE(answered.isEmpty());
        EXPECT_TRUE(answered.first().startsWith("CONTROL]~[")) << answered.first().toStdString();
        EXPECT_FALSE(engine->st.commandFailed);

        // The End request comes 2500 ms into the second run, which must be over before 3000 ms, so
        // the command has less than half a second to notice it. Left alone it would take 10000 ms
        // again. The first timer is still running, but ticks is past 1 by now and no second STATUS
        // is sent.
        auto ender = clock.makeTimer([&] { engine->processing().endProgram(); });
        ender->start(2500);
        const QDateTime second = clock.now();
        engine->plugins().executePluginCommand(*run_, entry(command), params(line));
        EXPECT_LT(second.msecsTo(clock.now()), 3000);
    }
};

TEST_F(InEngine, TheDaemonServesDuringASleepAndItsEndStopsIt)
{
    // 10 units of 1000 ms make the 10 s that the helper expects.
    servesWhileItWaitsAndEndStopsIt("Sleep", {"10", "1000"});
}

// While ProcessStart waits for a program, the daemon keeps serving as during
// a Sleep, and an End request ends the wait.
TEST_F(InEngine, TheDaemonServesWhileAProgramRunsAndItsEndStopsTheWait)
{
    // The program runs from a copy with a path of its own, so the search through /proc below finds
    // the processes of this test and kills no other sleeper.
    const QString sleeper = path("sleeper-in-engine");
    ASSERT_TRUE(QFile::copy(corvtest::helperPath("sleeper"), sleeper));
    servesWhileItWaitsAndEndStopsIt("ProcessStart", {sleeper + " 3600", "Hide", "10", "0", "1", "1"});
    // The one the End request left running.
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == sleeper)
            ::kill(pid.toInt(), SIGKILL);
}

TEST_F(InEngine, JournalNoteLogsUnderTheRunningDirwatcher)
{
    engine->plugins().executePluginCommand(*run_, entry("JournalNote"), params({"Processing a.txt"}));
    // back() on an empty container is undefined, so the test stops here if nothing was logged. The
    // dirwatcher expected below is the index 0 that run_ was created with.
    ASSERT_FALSE(ui.lines.empty());
    EXPECT_EQ(ui.lines.back().text, "Processing a.txt");
    EXPECT_EQ(ui.lines.back().level, 0);
    EXPECT_EQ(ui.lines.back().dirwatcher, 0);
}

} // namespace

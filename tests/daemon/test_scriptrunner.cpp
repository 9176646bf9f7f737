// The script runner: skipped lines, unknown commands, the end of a script,
// the ErrorAction line, a plug-in that cannot be loaded, user-defined
// modules and a stop from inside the script.
#include "daemon/PluginHost.h"
#include "daemon/ScriptRun.h"
#include "daemon/ScriptRunner.h"
#include "tests/support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <initializer_list>

namespace {

struct Line {
    const char *name;
    std::initializer_list<std::pair<int, const char *>> params = {};
};

class ScriptRunnerTest : public corvtest::EngineFixture {
protected:
    ScriptRunnerTest()
    {
        auto &st = engine->st;
        st.loggingReady = true;
        st.processing = true;
        st.settings.AutoLogInternalCommands = 1;
        corvd::Dirwatcher d;
        d.Name = QStringLiteral("Job");
        d.Trigger = QStringLiteral("TIME");
        st.dirwatchers.push_back(d);
        run_ = std::make_unique<corvd::ScriptRun>(st, 0);
    }
    corvd::Dirwatcher &dw() { return engine->st.dirwatchers[0]; }

    void script(std::initializer_list<Line> lines)
    {
        dw().Commands.assign(1, corvane::ScriptCommandRecord{});
        for (const Line &l : lines) {
            corvane::ScriptCommandRecord c;
            c.ModuleName = QString::fromUtf8(l.name);
            for (const auto &[k, v] : l.params)
                c.Params[size_t(k)] = QString::fromUtf8(v);
            dw().Commands.push_back(c);
        }
        dw().CommandCount = int(lines.size());
    }
    void run() { engine->runner().executeCommandScript(*run_); }
    std::unique_ptr<corvd::ScriptRun> run_; // the script of the one Dirwatcher at work

    // The log texts, "S:" or "M:" in front, with their levels.
    QStringList log() const
    {
        QStringList out;
        for (const auto &l : ui.lines)
            out << QStringLiteral("%1%2:%3").arg(l.dirwatcher < 0 ? QLatin1Char('S') : QLatin1Char('M')).arg(l.level).arg(l.text);
        return out;
    }
    static QString attention(const char *name)
    {
        return QStringLiteral("S2:ATTENTION: Module <%1> is unknown or not registered!").arg(QString::fromUtf8(name));
    }
    static QString processing(const char *name)
    {
        return QStringLiteral("M0:Processing command <%1> .....").arg(QString::fromUtf8(name));
    }
};

TEST_F(ScriptRunnerTest, NothingRunsWhileStoppedAndAnEmptyScriptIsReported)
{
    script({{"Foo"}});
    engine->st.processing = false;
    run();
    EXPECT_TRUE(ui.lines.empty());

    engine->st.processing = true;
    script({});
    run();
    EXPECT_EQ(log(), QStringList{QStringLiteral("M1:WARNING: Empty command script!")});
}

TEST_F(ScriptRunnerTest, SkippedLinesUnknownCommandsAndAnEmptyName)
{
    script({{"Comment", {{1, "<unclosed"}}}, {"!Sleep"}, {"comment"}, {"COMMENT"}, {"Foo"}, {"bar"}, {""}, {"Baz"}});
    run_->abort = true; // left over from an earlier run
    run();
    EXPECT_EQ(log(), (QStringList{processing("FOO"), attention("FOO"), processing("BAR"), attention("BAR")}));
    EXPECT_FALSE(engine->st.commandFailed);

    engine->st.settings.AutoLogInternalCommands = 0;
    ui.lines.clear();
    run();
    EXPECT_EQ(log(), (QStringList{attention("FOO"), attention("BAR")}));
}

TEST_F(ScriptRunnerTest, ErrorActionFiresOnAFailureSeenAfterItWasPassed)
{
    // Parameter 6 "True" with resume off aborts; with resume on the script goes on.
    for (const char *resume : {"0", "1"}) {
        SCOPED_TRACE(resume);
        ui.lines.clear();
        dw().ErrorActionActive = false;
        script({{"Foo"}, {"ErrorAction", {{6, "True"}, {7, resume}}}, {"Bar"}});
        engine->st.commandFailed = true; // failed before the ErrorAction line
        run();
        EXPECT_TRUE(dw().ErrorActionActive);
        EXPECT_EQ(dw().ErrorActionLine, 2);
        EXPECT_FALSE(engine->st.commandFailed);
        const QStringList l = log();
        EXPECT_TRUE(l.contains(attention("FOO")));
        EXPECT_EQ(l.contains(QStringLiteral("M0:ABORT: CommandScript aborted")), resume[0] == '0');
        EXPECT_EQ(l.contains(attention("BAR")), resume[0] == '1');
    }

    // The armed state outlives the run (the next file of the same firing):
    // a failure before the ErrorAction line fires its action at once.
    ui.lines.clear();
    script({{"Foo"}, {"Bar"}, {"ErrorAction", {{6, "True"}, {7, "0"}}}, {"Baz"}});
    dw().ErrorActionActive = true;
    dw().ErrorActionLine = 3;
    engine->st.commandFailed = true;
    run();
    EXPECT_TRUE(log().contains(attention("FOO")));
    EXPECT_EQ(log().last(), QStringLiteral("M0:ABORT: CommandScript aborted"));
    EXPECT_FALSE(log().contains(processing("BAR")));
    EXPECT_FALSE(engine->st.commandFailed);

    // An unknown command is no failure: the armed line stays quiet.
    ui.lines.clear();
    script({{"ErrorAction", {{6, "True"}, {7, "0"}}}, {"Foo"}, {"Bar"}});
    run();
    EXPECT_TRUE(log().contains(attention("BAR")));
    EXPECT_FALSE(log().contains(QStringLiteral("M0:ABORT: CommandScript aborted")));
}

TEST_F(ScriptRunnerTest, APlugInThatCannotBeLoadedEndsTheRun)
{
    corvane::ModuleEntry gone;
    gone.ModuleName = QStringLiteral("Gone");
    gone.ProgID = QStringLiteral("Gone.toolbox");
    engine->st.moduleTable.push_back(gone);
    script({{"ErrorAction", {{6, "True"}, {7, "0"}}}, {"gone", {{1, "<FileName>"}}}, {"Bar"}});
    run();
    const QStringList l = log();
    ASSERT_EQ(l.size(), 3) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(l[1], processing("GONE"));
    EXPECT_TRUE(l[2].startsWith(QStringLiteral("M2:ERROR-EXECUTE_COMMAND: Could not execute command [GONE] [")));
    EXPECT_TRUE(engine->st.commandFailed);
    EXPECT_FALSE(run_->abort); // the armed line did not run
}

// A plug-in that reports success clears an earlier failure; the armed line's
// parameters are substituted when it fires, with the variables of that moment
// (here the Resume switch comes from local variable 4, set by the plug-in).
TEST_F(ScriptRunnerTest, PlugInFailuresAndTheArmedErrorAction)
{
    const QString plugins = path(QStringLiteral("program/Plugins"));
    QDir().mkpath(plugins);
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_BIN_DIR "/../tests/plugins/Probe.so"), plugins + "/Probe.so"));
    engine->plugins().loadModuleList();
    script({{"Probe", {{1, "fail"}}},
            {"probe", {{1, "vars"}, {2, "0"}}},
            {"ErrorAction", {{6, "True"}, {7, "<LV4>"}}},
            {"Probe", {{1, "vars"}, {2, "1"}}},
            {"Probe", {{1, "fail"}}}, // fires: resume
            {"Foo"},
            {"Probe", {{1, "vars"}, {2, "0"}}},
            {"Probe", {{1, "fail"}}}, // fires: abort
            {"Bar"}});
    run();
    const QStringList l = log();
    EXPECT_TRUE(l.contains(attention("FOO"))) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(l.contains(attention("BAR")));
    EXPECT_EQ(l.last(), QStringLiteral("M0:ABORT: CommandScript aborted"));
    EXPECT_EQ(l.count(QStringLiteral("M2:ERROR_PROBE: failed on purpose")), 3);
    EXPECT_FALSE(engine->st.commandFailed);
}

TEST_F(ScriptRunnerTest, UserDefinedModulesGetTheirParameter)
{
    corvane::UserDefinedModuleRecord touch;
    touch.Name = QStringLiteral("Touch");
    touch.CommandLine = QStringLiteral("/usr/bin/touch");
    touch.Wait = QStringLiteral("1");
    engine->st.userModules.push_back(touch);
    dw().Constants[1] = path(QStringLiteral("made by touch.txt"));
    script({{"touch", {{1, "<LC1>"}}}, {"Foo"}});
    run();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("made by touch.txt"))));
    EXPECT_TRUE(log().contains(attention("FOO")));
    EXPECT_FALSE(log().contains(attention("TOUCH")));
}

TEST_F(ScriptRunnerTest, StopDaemonAndEndDaemonEndTheRunAfterTheirLine)
{
    for (const char *stop : {"stopdaemon", "EndDaemon"}) {
        SCOPED_TRACE(stop);
        ui.lines.clear();
        engine->st.processing = true;
        script({{"Foo"}, {stop}, {"Bar"}});
        run();
        EXPECT_FALSE(engine->st.processing);
        EXPECT_TRUE(log().contains(attention("FOO")));
        EXPECT_FALSE(log().contains(attention("BAR")));
        EXPECT_EQ(log().contains(QStringLiteral("S0:Program Stopped.")), stop[0] == 'E');
    }
}

} // namespace

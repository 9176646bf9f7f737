// The daemon's plug-in host: discovery into the command table, execution
// of plug-in commands and the message path back into the daemon's log,
// with real plug-in libraries copied into the program's Plugins folder.
#include "common/Registry.h"
#include "core/Protocol.h"
#include "core/RemoteClient.h"
#include "daemon/AccessControl.h"
#include "daemon/Engine.h"
#include "daemon/PluginHost.h"
#include "daemon/Processing.h"
#include "daemon/RemoteServer.h"
#include "daemon/ScriptRun.h"
#include "daemon/ScriptRunner.h"
#include "plugins/framework/ObjectRegistry.h"
#include "plugins/framework/PluginLoader.h"
#include "tests/support/EngineFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

using corvtest::EngineFixture;

namespace {

const QString kBin = QStringLiteral(CORVANE_BIN_DIR);
const QString kTestPlugins = kBin + QStringLiteral("/../tests/plugins");

class PluginHostTest : public EngineFixture {
protected:
    PluginHostTest()
    {
        engine->st.loggingReady = true;
        engine->st.dirwatchers.resize(3);
        for (int i = 0; i < 3; ++i)
            engine->st.dirwatchers[size_t(i)].Name = QStringLiteral("dw%1").arg(i + 1);
        run_ = std::make_unique<corvd::ScriptRun>(engine->st, 2);
    }
    std::unique_ptr<corvd::ScriptRun> run_; // the script of dw3 at work
    QString plugins() const { return path("program/Plugins"); }
    void install(const QString &from, const QString &as = {})
    {
        QDir().mkpath(plugins());
        const QString name = as.isEmpty() ? QFileInfo(from).fileName() : as;
        ASSERT_TRUE(QFile::copy(from, plugins() + "/" + name)) << from.toStdString();
        QFile(plugins() + "/" + name)
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                            | QFile::ReadOther);
    }
    void installAll()
    {
        install(kBin + "/Plugins/Duplicate.so");
        install(kBin + "/Plugins/Relocate.so");
        install(kTestPlugins + "/Probe.so");
    }
    corvd::ModuleEntry entry(const QString &name) const { return corvtest::moduleEntry(*engine, name); }
    static std::array<QString, 31> params(std::initializer_list<QString> p) { return corvtest::scriptParams(p); }
    QStringList logged() const
    {
        QStringList out;
        for (const auto &l : ui.lines)
            out << QString("%1|%2|%3").arg(l.dirwatcher).arg(l.level).arg(l.text);
        return out;
    }
};

TEST_F(PluginHostTest, WithoutPluginsOnlyTheBuiltinsAreListed)
{
    engine->plugins().loadModuleList();
    ASSERT_EQ(engine->st.moduleTable.size(), 8u);
    EXPECT_EQ(engine->st.moduleTable[1].ModuleName, "ErrorAction");
    EXPECT_EQ(engine->st.moduleTable[7].ModuleName, "Comment");
    EXPECT_TRUE(engine->st.pluginNames.isEmpty());
}

TEST_F(PluginHostTest, ListsEveryLibraryAndLoadsOnlySafeOnes)
{
    installAll();
    install(kTestPlugins + "/Rogue.so");
    corvtest::writeFile(plugins() + "/Stray.so", "not a library");
    install(kTestPlugins + "/Probe.so", "Writable.so");
    QFile(plugins() + "/Writable.so").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                     | QFile::WriteGroup | QFile::ReadOther);
    QDir().mkpath(plugins() + "/Folder.so");
    corvtest::writeFile(plugins() + "/notes.txt", "x");

    engine->plugins().loadModuleList();
    EXPECT_EQ(engine->st.pluginNames,
              (QStringList{"Duplicate", "Probe", "Relocate", "Rogue", "Stray", "Writable"}));
    QStringList table;
    for (size_t i = 8; i < engine->st.moduleTable.size(); ++i)
        table << engine->st.moduleTable[i].ModuleName + "=" + engine->st.moduleTable[i].ProgID;
    // Rogue fails on its second command: its first stays, the rest of the list goes on.
    EXPECT_EQ(table, (QStringList{"Duplicate=Duplicate.toolbox", "Probe=Probe.toolbox",
                                  "Relocate=Relocate.toolbox", "RogueOne=Rogue.toolbox"}));
    // Each skipped library is named with its reason.
    QStringList warnings;
    for (const auto &l : ui.lines)
        warnings << QString("%1|%2").arg(l.level).arg(l.text.section(':', 0, 1));
    EXPECT_EQ(warnings, (QStringList{"1|WARNING-LOAD_PLUGIN: Plugin [Rogue] skipped",
                                     "1|WARNING-LOAD_PLUGIN: Plugin [Stray] skipped",
                                     "1|WARNING-LOAD_PLUGIN: Plugin [Writable] skipped"}));
    EXPECT_TRUE(ui.lines.back().text.endsWith("Writable.so] is writable by group or others"));
}

TEST_F(PluginHostTest, APluginFolderOthersMayWriteIsRefused)
{
    installAll();
    for (const auto perms : {QFile::WriteGroup, QFile::WriteOther}) {
        ASSERT_TRUE(QFile(plugins()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                    | QFile::ExeOther | perms));
        corvane::plugin::PluginLoader loader(plugins());
        try {
            loader.create("Duplicate.toolbox");
            FAIL() << "loaded from a folder others may write";
        } catch (const corvane::plugin::PluginLoadError &e) {
            EXPECT_EQ(e.description(),
                      QString("Folder [%1] is writable by group or others").arg(QFileInfo(plugins()).absoluteFilePath()));
        }
        EXPECT_EQ(loader.failure("Duplicate"), loader.failure("duplicate"));
        EXPECT_TRUE(loader.failure("Duplicate").startsWith("Folder ["));
    }
    engine->plugins().loadModuleList();
    EXPECT_EQ(engine->st.moduleTable.size(), 8u); // nothing loaded, the daemon goes on
    EXPECT_EQ(engine->st.pluginNames.size(), 3);
}

TEST_F(PluginHostTest, ALibraryThatCrashesIsTriedApartAndNeverLoaded)
{
    installAll();
    install(kTestPlugins + "/Crash.so");
    corvane::plugin::PluginLoader loader(plugins());
    EXPECT_TRUE(loader.failure("Crash").isEmpty());
    EXPECT_NO_THROW(loader.create("Duplicate.toolbox")); // the trial ran once, for all
    EXPECT_TRUE(loader.failure("Crash").contains("Crash.so] crashed while loading"))
        << loader.failure("Crash").toStdString();
    EXPECT_THROW(loader.create("Crash.toolbox"), corvane::plugin::PluginLoadError);
    // Those after the crashing one were tried by a new child and load.
    EXPECT_NO_THROW(loader.create("Probe.toolbox"));
    EXPECT_NO_THROW(loader.create("Relocate.toolbox"));
}

TEST_F(PluginHostTest, LoaderNamesAndRefusals)
{
    installAll();
    corvane::plugin::PluginLoader loader(plugins());
    EXPECT_NO_THROW(loader.create("probe.TOOLBOX"));
    EXPECT_THROW(loader.create("../Plugins/Probe.toolbox"), corvane::plugin::PluginLoadError);
    EXPECT_THROW(loader.create("Probe"), corvane::plugin::PluginLoadError);
    EXPECT_THROW(loader.create("Missing.toolbox"), corvane::plugin::PluginLoadError);
    auto tb = loader.create("Probe.Toolbox");
    tb->init();
    EXPECT_EQ(tb->version(), "4.0.39");
    EXPECT_EQ(loader.metaData("Duplicate").value("FileDescription").toString(), "Corvane Toolbox: Duplicate");
    EXPECT_EQ(loader.metaData("Duplicate").value("ProductName").toString(), "Corvane Plugin");
    ::symlink(QFile::encodeName(kTestPlugins + "/Probe.so").constData(),
              QFile::encodeName(plugins() + "/Linked.so").constData());
    EXPECT_THROW(loader.create("Linked.toolbox"), corvane::plugin::PluginLoadError);
}

TEST_F(PluginHostTest, VariablesAndFailureFlagComeBack)
{
    installAll();
    engine->plugins().loadModuleList();
    engine->st.commandFailed = true;
    engine->st.dirwatchers[2].LocalVariables[0] = "keep";
    engine->plugins().executePluginCommand(*run_, entry("Probe"), params({"vars", "L4", "G1"}));
    EXPECT_FALSE(engine->st.commandFailed); // a good run clears an earlier failure
    EXPECT_EQ(engine->st.dirwatchers[2].LocalVariables[3], "L4");
    EXPECT_EQ(engine->st.dirwatchers[2].LocalVariables[0], "keep");
    EXPECT_TRUE(engine->st.dirwatchers[0].LocalVariables[3].isEmpty());
    EXPECT_EQ(engine->st.globalVariables[0], "G1");

    engine->plugins().executePluginCommand(*run_, entry("Probe"), params({"fail"}));
    EXPECT_TRUE(engine->st.commandFailed);
    EXPECT_EQ(logged(), QStringList{"2|2|ERROR_PROBE: failed on purpose"});
}

TEST_F(PluginHostTest, MessagesReachTheLogAtOnceUnderTheRunningDirwatcher)
{
    installAll();
    engine->st.settings.AutoLogInternalCommands = 1;
    engine->plugins().loadModuleList();
    engine->plugins().executePluginCommand(*run_, entry("Probe"), params({"messages"}));
    EXPECT_EQ(logged(), (QStringList{"2|0|probe info", "2|1|probe warning", "2|2|line one", "2|2|line two",
                                     "2|2|line three"}));

    // AutoLog follows the setting
    ui.lines.clear();
    engine->st.settings.AutoLogInternalCommands = 0;
    engine->plugins().executePluginCommand(*run_, entry("Probe"), params({"messages"}));
    EXPECT_EQ(logged().size(), 4);
}

TEST_F(PluginHostTest, KeptMessagesAreLoggedAfterTheCommand)
{
    installAll();
    engine->plugins().loadModuleList();
    engine->plugins().registry().unregisterClass("corvd.IPCdaemon");
    engine->plugins().executePluginCommand(*run_, entry("Probe"), params({"messages"}));
    // kept, the three-line text stays one entry, its line breaks visible
    ASSERT_EQ(ui.lines.size(), 2u);
    EXPECT_EQ(ui.lines[0].text, "probe warning");
    EXPECT_EQ(ui.lines[1].text, "line one\\r\\nline two\\r\\nline three");
}

// A command that waits keeps the daemon serving: a remote STATUS sent
// before it started is answered while it waits, and ending the daemon
// ends the wait early.
TEST_F(PluginHostTest, TheDaemonAnswersWhileACommandWaitsAndItsEndStopsTheWait)
{
    installAll();
    engine->plugins().loadModuleList();
    ASSERT_TRUE(corvtest::listenOnLoopback(*engine, *registry));
    corvane::proto::RemoteClient client(clock, engine->scrambleKey());
    ASSERT_TRUE(client.bind());
    client.setPeer(QHostAddress(QHostAddress::LocalHost), engine->remote().localPort());
    bool running = false;
    QStringList answeredWhileRunning;
    client.onRecord = [&](const corvane::proto::Frame &f) {
        if (running)
            answeredWhileRunning << f.record;
    };
    auto ender = clock.makeTimer([&] { engine->processing().endProgram(); });
    ender->start(3000);
    const QDateTime start = clock.now();

    ASSERT_TRUE(client.send(corvane::proto::controlRecord(corvane::proto::kStatus)));
    running = true;
    engine->plugins().executePluginCommand(*run_, entry("Probe"), params({"wait", "100", "100000"}));
    running = false;

    ASSERT_FALSE(answeredWhileRunning.isEmpty());
    EXPECT_TRUE(answeredWhileRunning.first().startsWith("CONTROL]~[")) << answeredWhileRunning.first().toStdString();
    EXPECT_EQ(engine->st.dirwatchers[2].LocalVariables[0], "stopped");
    EXPECT_LT(start.msecsTo(clock.now()), 4000);
}

TEST_F(PluginHostTest, NothingAPluginThrowsReachesTheCaller)
{
    installAll();
    install(kTestPlugins + "/Rogue.so");
    engine->plugins().loadModuleList();
    const corvd::ModuleEntry rogue = entry("RogueOne");
    ASSERT_EQ(rogue.ProgID, "Rogue.toolbox");
    try {
        engine->plugins().executePluginCommand(*run_, rogue, params({}));
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "rogue failure");
    }
    EXPECT_THROW(engine->plugins().executePluginCommand(*run_, rogue, params({"int"})), std::runtime_error);
    corvd::ModuleEntry gone{QString(), "Gone", 0, "Gone.toolbox"};
    EXPECT_THROW(engine->plugins().executePluginCommand(*run_, gone, params({})), std::runtime_error);
}

// Duplicate and Relocate lines of a running script, parameters with
// placeholders: the files move and each message is logged under the
// Dirwatcher before the next line starts.
TEST_F(PluginHostTest, ScriptLinesRunTheFileCommandsWithPlaceholders)
{
    installAll();
    engine->plugins().loadModuleList();
    auto &st = engine->st;
    st.processing = true;
    st.settings.AutoLogInternalCommands = 1;
    corvd::DirwatcherRecord &dw = st.dirwatchers[2];
    const QString in = path("in"), out = path("out");
    corvtest::writeFile(in + "/a.txt", "payload");
    dw.ScanDirectory = in;
    dw.Files.resize(1);
    dw.Files[0].ScanPathFileName = in + "/a.txt";
    dw.Files[0].FileName = "a.txt";
    dw.Files[0].FileNameNoExt = "a";
    dw.FileCount = 1;
    dw.CurrentFile = 0;
    dw.Constants[1] = out;
    auto line = [](const char *name, QStringList p) {
        corvane::ScriptCommandRecord c;
        c.ModuleName = QString::fromLatin1(name);
        for (int k = 0; k < p.size(); ++k)
            c.Params[size_t(k + 1)] = p[k];
        return c;
    };
    dw.Commands = {corvane::ScriptCommandRecord{},
                   line("Duplicate", {"<ScanPathFileName>", "<LC1>/<FileNameNoExt>.bak", "0", "1"}),
                   line("relocate", {"<ScanPathFileName>", "<LC1>/done/<FileName>", "0", "1"})};
    dw.CommandCount = 2;
    engine->runner().executeCommandScript(*run_);

    EXPECT_EQ(corvtest::readFile(out + "/a.bak"), "payload");
    EXPECT_EQ(corvtest::readFile(out + "/done/a.txt"), "payload");
    EXPECT_FALSE(QFileInfo::exists(in + "/a.txt"));
    EXPECT_EQ(logged(), (QStringList{
                            "2|0|Processing command <DUPLICATE> .....",
                            "2|0|Created directory [" + out + "]",
                            "2|0|Copying file [" + in + "/a.txt] to [" + out + "/a.bak]...",
                            "2|0|Processing command <RELOCATE> .....",
                            "2|0|Created directory [" + out + "/done]",
                            "2|0|Moving file [" + in + "/a.txt] to [" + out + "/done/a.txt]...",
                        }));
}

TEST_F(PluginHostTest, SetMessageSplitsLinesAndKeepsAnUnterminatedLastOne)
{
    auto daemon = engine->plugins().registry().create("CORVD.IPCDAEMON");
    ASSERT_TRUE(daemon);
    struct Case { QString text; QStringList lines; };
    const Case cases[] = {{"one", {"one"}},
                          {"a\r\nb\r\nc\r\n", {"a", "b", "c"}},
                          {"a\r\nlast", {"a", "last"}}};
    for (const Case &c : cases) {
        ui.lines.clear();
        bool ok = false;
        ASSERT_TRUE(QMetaObject::invokeMethod(daemon.get(), "SetMessage", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, ok), Q_ARG(int, 2), Q_ARG(QString, c.text),
                                              Q_ARG(QString, "07-Mar-2026 09:05.02")));
        EXPECT_TRUE(ok);
        QStringList texts;
        for (const auto &l : ui.lines) {
            texts << l.text;
            EXPECT_EQ(l.level, 2);
            EXPECT_EQ(l.dirwatcher, 2);
        }
        EXPECT_EQ(texts, c.lines);
    }
}

} // namespace

// The real program with a library that crashes as it loads: the daemon
// starts without it and names it in its log and on the terminal.
TEST(DaemonProgram, StartsWithoutAPluginThatCrashesAndNamesIt)
{
    QTemporaryDir tmp;
    const QString program = tmp.filePath("program");
    ASSERT_TRUE(QDir().mkpath(program + "/Plugins"));
    const QString corvd = program + "/corvd";
    ASSERT_TRUE(QFile::copy(kBin + "/corvd", corvd));
    ASSERT_TRUE(QFile::copy(kBin + "/Plugins/Duplicate.so", program + "/Plugins/Duplicate.so"));
    ASSERT_TRUE(QFile::copy(kTestPlugins + "/Crash.so", program + "/Plugins/Crash.so"));
    for (const QString &f : {corvd, program + "/Plugins/Duplicate.so", program + "/Plugins/Crash.so"})
        QFile(f).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                | QFile::ExeGroup);
    const QString config = corvtest::writeFile(tmp.filePath("jobs.ini"),
                                               "; test\r\n[CONFIGURATION]\r\nPollingRate=1\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_SYSTEM_DIR", tmp.filePath("system"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", tmp.path());

    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.start(corvd, {config});
    QByteArray out;
    // The warning follows the start lines in the log.
    while (!out.contains("skipped") && daemon.waitForReadyRead(15000))
        out += daemon.readAllStandardOutput();
    EXPECT_EQ(daemon.state(), QProcess::Running);
    EXPECT_TRUE(out.contains("Plugin [Crash] skipped: Library [")) << out.toStdString();
    EXPECT_TRUE(out.contains("2 Plugins loaded")) << out.toStdString();
    daemon.terminate();
    ASSERT_TRUE(daemon.waitForFinished(15000));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    // On the terminal once: standard error, or the log's own echo there.
    const QByteArray terminal = out + daemon.readAllStandardOutput() + daemon.readAllStandardError();
    EXPECT_EQ(terminal.count("Crash.so] crashed while loading"), 1) << terminal.toStdString();
}

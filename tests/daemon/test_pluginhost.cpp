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
#include "tests/support/RealDaemon.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <functional>
#include <iostream>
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
    corvane::ModuleEntry entry(const QString &name) const { return corvtest::moduleEntry(*engine, name); }
    static corvd::Params params(std::initializer_list<QString> p) { return corvtest::scriptParams(p); }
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
    EXPECT_EQ(logged(), (QStringList{"2|0|probe info", "2|1|probe warning",
                                     "2|2|line one\\r\\nline two\\r\\nline three"}));

    // AutoLog follows the setting
    ui.lines.clear();
    engine->st.settings.AutoLogInternalCommands = 0;
    engine->plugins().executePluginCommand(*run_, entry("Probe"), params({"messages"}));
    EXPECT_EQ(logged().size(), 2);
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
    const corvane::ModuleEntry rogue = entry("RogueOne");
    ASSERT_EQ(rogue.ProgID, "Rogue.toolbox");
    try {
        engine->plugins().executePluginCommand(*run_, rogue, params({}));
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "rogue failure");
    }
    EXPECT_THROW(engine->plugins().executePluginCommand(*run_, rogue, params({"int"})), std::runtime_error);
    corvane::ModuleEntry gone{QString(), "Gone", 0, "Gone.toolbox"};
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
    corvd::Dirwatcher &dw = st.dirwatchers[2];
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

// A message is one log line, whatever its text holds: a value in it (a
// file name, a recipient, a server's reply) cannot start a line that looks
// like the daemon's own, nor fill the log.
TEST_F(PluginHostTest, SetMessageLogsEachMessageAsOneBoundedLine)
{
    // as a plug-in command of the script of dw3 sends them
    corvd::PluginHost::CommandOf command(engine->plugins(), *run_);
    auto daemon = engine->plugins().registry().create("CORVD.IPCDAEMON");
    ASSERT_TRUE(daemon);
    struct Case { QString text, line; };
    const Case cases[] = {
        {"one", "one"},
        {"Sending to [a@b.c\r\n[07-03-2026 09:05.02] [DW3] Done.]",
         "Sending to [a@b.c\\r\\n[07-03-2026 09:05.02] [DW3] Done.]"},
        {"a\r\nb\r\n", "a\\r\\nb\\r\\n"},
        {"Subject: " + QString(20 * 1024 * 1024, 'x'),
         "Subject: " + QString(3063, 'x') + "[... 20967433 characters left out ...]" + QString(1024, 'x')},
    };
    for (const Case &c : cases) {
        ui.lines.clear();
        bool ok = false;
        ASSERT_TRUE(QMetaObject::invokeMethod(daemon.get(), "SetMessage", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, ok), Q_ARG(int, 2), Q_ARG(QString, c.text),
                                              Q_ARG(QString, "07-Mar-2026 09:05.02")));
        EXPECT_TRUE(ok);
        ASSERT_EQ(ui.lines.size(), 1u);
        EXPECT_EQ(ui.lines[0].text, c.line);
        EXPECT_EQ(ui.lines[0].level, 2);
        EXPECT_EQ(ui.lines[0].dirwatcher, 2);
        EXPECT_EQ(ui.lines[0].timestamp, "07-03-2026 09:05.02");
    }
}

} // namespace

namespace {

// A program folder of its own below a temporary folder, with copies of
// libraries in its Plugins folder, mode 0755 unless the test changes it.
struct ProgramFolder {
    QTemporaryDir tmp;
    QString program() const { return tmp.filePath("program"); }
    QString plugins() const { return program() + "/Plugins"; }
    void install(const QString &from) const
    {
        QDir().mkpath(plugins());
        const QString to = plugins() + "/" + QFileInfo(from).fileName();
        QFile::copy(from, to);
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
};

QString loadError(const QString &pluginFolder, const QString &progId)
{
    corvane::plugin::PluginLoader loader(pluginFolder);
    try {
        loader.create(progId);
    } catch (const corvane::plugin::PluginLoadError &e) {
        return e.description();
    }
    return {};
}

// The real corvd copied into a program folder of its own, with the
// libraries a test gives it and a system folder of its own.
struct CopiedDaemon {
    ProgramFolder f;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString config;

    explicit CopiedDaemon(const QStringList &libraries, const QByteArray &settings = {})
    {
        QDir().mkpath(f.plugins());
        QFile::copy(kBin + "/corvd", program());
        QFile(program()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString &lib : libraries)
            f.install(lib);
        config = corvtest::writeFile(f.tmp.filePath("jobs.ini"),
                                     "; test\r\n[CONFIGURATION]\r\nPollingRate=1\r\nRemoteAccessPort="
                                         + corvtest::freeRemotePort() + "\r\n" + settings);
        env.insert("CORVANE_SYSTEM_DIR", f.tmp.filePath("system"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", f.tmp.path());
    }
    QString program() const { return f.program() + "/corvd"; }

    struct Run {
        QByteArray terminal; // standard output, then standard error
        bool wasRunning = false, crashed = false, endedNormally = false;
    };
    // Runs the daemon until its output holds `until` or it ends, and ends it.
    Run run(const QByteArray &until)
    {
        QProcess daemon;
        daemon.setProcessEnvironment(env);
        daemon.start(program(), {config});
        Run r;
        while (!r.terminal.contains(until) && daemon.waitForReadyRead(15000))
            r.terminal += daemon.readAllStandardOutput();
        r.wasRunning = daemon.state() == QProcess::Running;
        r.crashed = !r.wasRunning && daemon.exitStatus() == QProcess::CrashExit;
        if (r.wasRunning) {
            daemon.terminate();
            r.endedNormally = daemon.waitForFinished(15000) && daemon.exitStatus() == QProcess::NormalExit;
        }
        r.terminal += daemon.readAllStandardOutput() + daemon.readAllStandardError();
        return r;
    }
};

} // namespace

// The real program with a library that crashes as it loads: the daemon
// starts without it and names it in its log and on the terminal.
TEST(DaemonProgram, StartsWithoutAPluginThatCrashesAndNamesIt)
{
    CopiedDaemon corvd({kBin + "/Plugins/Duplicate.so", kTestPlugins + "/Crash.so"});
    // The warning follows the start lines in the log.
    const CopiedDaemon::Run r = corvd.run("skipped");
    EXPECT_TRUE(r.wasRunning);
    EXPECT_TRUE(r.endedNormally);
    EXPECT_TRUE(r.terminal.contains("Plugin [Crash] skipped: Library [")) << r.terminal.toStdString();
    EXPECT_TRUE(r.terminal.contains("1 Plugins loaded, 1 skipped")) << r.terminal.toStdString();
    // On the terminal once: standard error, or the log's own echo there.
    EXPECT_EQ(r.terminal.count("Crash.so] crashed while loading"), 1) << r.terminal.toStdString();
}

// The real program: hot-folder files whose names hold CR LF pairs and what
// looks like a line of the log, a backslash before an n, or a right-to-left
// override, named in a plug-in's message: each is one line on the terminal
// and in the log file, and reads back as the name it is.
TEST(DaemonProgram, FileNamesInTheLogReadBackAsTheyAre)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    struct Case {
        QString name;
        QByteArray line; // as logged after "Got "
    };
    const Case cases[] = {
        {"a\r\n[01-01-2020 00:00.00] [DW1] Done.\r\nb.txt", "a\\r\\n[01-01-2020 00:00.00] [DW1] Done.\\r\\nb.txt"},
        {"c\nd.txt", "c\\nd.txt"},
        {"c\\nd.txt", "c\\\\nd.txt"},
        {QString("e") + QChar(0x202E) + "txt.exe", "e\\u202etxt.exe"},
    };
    QTemporaryDir tmp;
    corvtest::RealDaemon corvd(tmp.path());
    const QString in = tmp.filePath("in"), logs = tmp.filePath("logs");
    for (const Case &c : cases)
        corvtest::writeFile(in + "/" + c.name, "x");
    const QString config = corvd.writeConfig(
        "AutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nEnableLogging=1\r\nLogDirectory="
            + QFile::encodeName(logs) + "\r\n",
        "[Hot]\r\nTrigger=FILE\r\nRunDays=1111111\r\nScanDirectory=" + QFile::encodeName(in)
            + "\r\nInputFilter=*\r\nInterval=1\r\nStableTimer=0\r\n"
            + corvtest::commandLine("JournalNote", {"Got <FileName>"}) + "Enabled=1\r\n");
    corvd.start(config);
    ASSERT_TRUE(corvd.waitFor([&] { return corvd.out.count("] Got ") == qsizetype(std::size(cases)); }))
        << corvd.out.toStdString();
    corvd.stop();
    const QByteArray terminal = corvd.out;
    const QByteArray file = corvtest::readFile(logs + "/DW1_Hot.log").replace("\r\n", "\n");
    for (const QByteArray &text : {terminal, file}) {
        EXPECT_FALSE(text.contains("\n[01-01-2020") || text.contains("\nb.txt")) << text.toStdString();
        for (const Case &c : cases)
            EXPECT_TRUE(text.contains("] " + QByteArray(&text == &terminal ? "[DW1] " : "") + "Got " + c.line + "\n"))
                << c.line.toStdString() << "\n" << text.toStdString();
    }
}


// Whoever may change a library, its folder or a folder above it could put
// code into the program: only root and the user it runs as may. This holds
// for root too.
TEST(PluginLoaderRules, LibrariesOthersCouldChangeAreNotLoaded)
{
    const QString probe = kTestPlugins + "/Probe.so";
    const bool root = ::geteuid() == 0;
    struct Case {
        const char *name;
        bool needsRoot;
        std::function<void(const ProgramFolder &)> arrange;
        std::function<QString(const ProgramFolder &)> refusal; // empty: loads
    };
    auto path = [](const QString &p) { return QFile::encodeName(p); };
    const Case cases[] = {
        {"own library in own folders", false, [](const ProgramFolder &) {}, {}},
        {"library of another user", true,
         [&](const ProgramFolder &f) { ASSERT_EQ(::chown(path(f.plugins() + "/Probe.so"), 54321, 54321), 0); },
         [](const ProgramFolder &f) { return "File [" + f.plugins() + "/Probe.so] is owned by uid 54321, not by root"; }},
        {"plug-in folder of another user", true,
         [&](const ProgramFolder &f) { ASSERT_EQ(::chown(path(f.plugins()), 54321, 54321), 0); },
         [](const ProgramFolder &f) { return "Folder [" + f.plugins() + "] is owned by uid 54321, not by root"; }},
        {"program folder of another user", true,
         [&](const ProgramFolder &f) { ASSERT_EQ(::chown(path(f.program()), 54321, 54321), 0); },
         [](const ProgramFolder &f) { return "Folder [" + f.program() + "] is owned by uid 54321, not by root"; }},
        {"program folder others may write", false,
         [](const ProgramFolder &f) { ASSERT_EQ(::chmod(QFile::encodeName(f.program()), 0777), 0); },
         [](const ProgramFolder &f) { return "Folder [" + f.program() + "] is writable by group or others"; }},
        {"sticky program folder others may write", false,
         [](const ProgramFolder &f) { ASSERT_EQ(::chmod(QFile::encodeName(f.program()), 01777), 0); }, {}},
        {"plug-in folder that is a link", false,
         [&](const ProgramFolder &f) {
             ASSERT_TRUE(QDir().rename(f.plugins(), f.tmp.filePath("elsewhere")));
             ASSERT_EQ(::symlink(path(f.tmp.filePath("elsewhere")), path(f.plugins())), 0);
         },
         [](const ProgramFolder &f) { return "Folder [" + f.plugins() + "] is a symbolic link"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            std::cout << "[  SKIPPED ] " << c.name << ": giving a file to another user needs root\n";
            continue;
        }
        ProgramFolder f;
        f.install(probe);
        c.arrange(f);
        const QString expected = c.refusal ? c.refusal(f) : QString();
        const QString error = loadError(f.plugins(), "Probe.toolbox");
        if (expected.isEmpty())
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.startsWith(expected)) << error.toStdString();
    }
}

// The trial child is paid once per library file: a second start with the
// same libraries tries none in a child; a changed one is tried again.
// Flaky notes every object made of it; this process never loads it, so
// each note is a trial.
TEST_F(PluginHostTest, OnlyNewOrChangedLibrariesAreTriedInAChild)
{
    install(kTestPlugins + "/Flaky.so");
    install(kTestPlugins + "/Probe.so");
    const QString flaky = path("flaky");
    qputenv("CORVANE_TEST_FLAKY", QFile::encodeName(flaky));
    auto trials = [&] { return corvtest::readFile(flaky + ".loads").count('\n'); };
    auto start = [&] {
        corvane::plugin::PluginLoader loader(plugins());
        loader.rememberIn(path("system"), "corvd");
        EXPECT_NO_THROW(loader.create("Probe.toolbox"));
    };
    auto touch = [&](const QString &name) {
        QFile f(plugins() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(-60),
                                  QFileDevice::FileModificationTime));
    };
    start();
    EXPECT_EQ(trials(), 1);
    start();
    start();
    EXPECT_EQ(trials(), 1) << "an unchanged library is not tried again";
    touch("Probe.so");
    start();
    EXPECT_EQ(trials(), 1) << "only the changed library is tried";
    touch("Flaky.so");
    start();
    EXPECT_EQ(trials(), 2) << "a changed library is tried again";
    qunsetenv("CORVANE_TEST_FLAKY");
}

// The real program with a library that passes the trial but crashes the
// daemon as it is loaded: the start after the crash names the library on
// the terminal and in the log and goes on without it, until the file changes.
TEST(DaemonProgram, ALibraryThatCrashedTheDaemonIsNamedAndSkippedUntilItChanges)
{
    if (!corvtest::RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    QTemporaryDir tmp;
    const QString logs = tmp.filePath("logs");
    CopiedDaemon corvd({kBin + "/Plugins/Duplicate.so", kTestPlugins + "/Flaky.so"},
                       "EnableLogging=1\r\nLogDirectory=" + QFile::encodeName(logs) + "\r\n");
    const QString flaky = tmp.filePath("flaky");
    corvd.env.insert("CORVANE_TEST_FLAKY", flaky);
    corvtest::writeFile(flaky, QByteArray::number(QCoreApplication::applicationPid()));
    const QByteArray skipped = "Plugin [Flaky] skipped: Library [" + QFile::encodeName(corvd.f.plugins())
        + "/Flaky.so] was being loaded when the program ended at an earlier start; it is skipped until the file changes";

    CopiedDaemon::Run r = corvd.run("Daemon initialized");
    ASSERT_TRUE(r.crashed) << r.terminal.toStdString();
    for (int start = 2; start <= 3; ++start) {
        SCOPED_TRACE(start);
        r = corvd.run("Daemon initialized");
        EXPECT_TRUE(r.wasRunning);
        EXPECT_EQ(r.terminal.count(skipped), 1) << r.terminal.toStdString();
        EXPECT_TRUE(r.terminal.contains("1 Plugins loaded, 1 skipped")) << r.terminal.toStdString();
        EXPECT_EQ(corvtest::readFile(logs + "/System.log").count(skipped), start - 1);
    }

    // Changed (here: a new time), the library is tried again and loads.
    corvtest::writeFile(flaky, "");
    QFile lib(corvd.f.plugins() + "/Flaky.so");
    ASSERT_TRUE(lib.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lib.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lib.close();
    r = corvd.run("Daemon initialized");
    EXPECT_TRUE(r.wasRunning);
    EXPECT_FALSE(r.terminal.contains("skipped")) << r.terminal.toStdString();
}

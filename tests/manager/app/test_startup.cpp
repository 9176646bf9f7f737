// Start-up, command line, manager settings and the ordered shutdown.
#include "tests/manager/ManagerFixture.h"

#include "common/Registry.h"
#include "manager/app/SystemServices.h"

#include "core/ProgramStart.h"

#include <QProcess>

using namespace corvtest;

namespace {

class Startup : public ManagerFixture {};

TEST_F(Startup, CommandLineSetsPathOrShowsUsage)
{
    // Expected outcome for one command line: either the usage box and an end, or a start with the
    // given path.
    struct Case {
        QStringList args;
        bool usage;
        QString path; // empty: the default path
    };
    // Switches count in either case, but only in these exact forms: "-help" with one dash and
    // "/help" are taken as file names.
    const std::vector<Case> cases{
        {{}, false, {}},
        {{"-h"}, true, {}},
        {{"/h"}, true, {}},
        {{"-H"}, true, {}},
        {{"/?"}, true, {}},
        {{"?"}, true, {}},
        {{"--help"}, true, {}},
        {{"-help"}, false, "-help"},
        {{"/help"}, false, "/help"},
        // a path with blanks given without quotes arrives split and is taken whole
        {{"/srv/My", "Configs/jobs.ini"}, false, "/srv/My Configs/jobs.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Boxes and the end counter belong to the fixture and carry over from pass to pass, so
        // each case starts by clearing them.
        boxes.shown.clear();
        ends = 0;
        corv::ManagerApp &m = started(c.args);
        if (c.usage) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_TRUE(boxes.shown[0].text.startsWith("Usage: corv {inifile}"));
            EXPECT_EQ(boxes.shown[0].title, "Corvane");
            EXPECT_EQ(ends, 1);
            EXPECT_TRUE(m.ended());
        } else {
            EXPECT_EQ(ends, 0);
            // With no argument the path must be the program's default, so the expected value is
            // worked out here and not written into the table.
            EXPECT_EQ(m.st.configPath, c.path.isEmpty() ? corvane::defaultConfigPath() : c.path);
        }
    }
}

TEST_F(Startup, MissingFileGivesEmptyListAndCaptions)
{
    corv::ManagerApp &m = started();
    EXPECT_EQ(m.st.dirwatcherCount(), 0);
    EXPECT_EQ(m.mainCaption, QString::fromUtf8("Velmora \u00B7 Corvane v5.4 \u00B7 Configuration Manager"));
    EXPECT_EQ(m.aboutVersion, "Version 5.4");
    EXPECT_TRUE(m.aboutBuild.startsWith("Build "));
    EXPECT_EQ(m.st.moduleTableCount(), 8); // the seven built-ins
    // A configuration file that is missing at start-up is no error and shows no box.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Startup, SplashHeldOneSecondWithoutSpinning)
{
    const QDateTime before = clock.now();
    started();
    // Exactly 1000 ms have passed on the fixture's clock, so the wait goes through that clock and
    // not through the system's time.
    EXPECT_EQ(before.msecsTo(clock.now()), 1000);
}

TEST_F(Startup, SettingsAreReadAsStored)
{
    struct Case {
        QString iconSize, width, shortcut;
        bool large;
        int widthTwips;
        bool autoCreate;
    };
    // An empty text means not stored. Only the exact "Small" gives small icons; "small" falls back
    // to large. A missing width gives 3000, 1234.7 is rounded to 1235 and "abc" becomes 0. Of the
    // shortcut values only "0" switches it off.
    const std::vector<Case> cases{
        {"Small", "2500", "0", false, 2500, false},
        {"small", "", "1", true, 3000, true},
        {"", "1234.7", "", true, 1235, true},
        {"Large", "abc", "yes", true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iconSize.toStdString());
        // Each case gets a registry file of its own, reg-0.ini to reg-3.ini, so a value left out
        // is truly missing and not the previous case's. The number is the distance of c from the
        // start of the table, which needs c to be a reference.
        registry = std::make_unique<corvane::SettingsStore>(path(QStringLiteral("reg-%1.ini").arg(&c - cases.data())));
        auto put = [this](const QString &n, const QString &v) {
            if (!v.isEmpty())
                corvane::setRegistryValue(*registry, "Manager", n, v);
        };
        put("ScriptIconSize", c.iconSize);
        put("ScriptListWidth", c.width);
        put("AutoCreateShortcut", c.shortcut);
        corv::ManagerApp &m = started();
        EXPECT_EQ(m.st.largeIcons, c.large);
        EXPECT_EQ(m.st.scriptListWidth, c.widthTwips);
        EXPECT_EQ(m.st.autoCreateShortcut, c.autoCreate);
    }
}

TEST_F(Startup, RecentFilesKeepPathsThatContainFree)
{
    corvane::setRegistryValue(*registry, "Manager", "FileHistory0", "/srv/freeware/jobs.ini");
    // "free" followed by a number marks an unused slot, in either case. It must be matched as a
    // whole, or the path in slot 0 would vanish because of its folder name.
    corvane::setRegistryValue(*registry, "Manager", "FileHistory1", "FREE2");
    corvane::setRegistryValue(*registry, "Manager", "FileHistory2", "/etc/corvane/corv5.ini");
    corv::ManagerApp &m = started();
    EXPECT_TRUE(m.recent.visible[0]);
    EXPECT_EQ(m.recent.captions[0], "/srv/freeware/jobs.ini");
    EXPECT_FALSE(m.recent.visible[1]);
    EXPECT_TRUE(m.recent.visible[2]);
    EXPECT_FALSE(m.recent.visible[3]);
    // Slots count from 0 but the placeholders from 1, so the empty slot 3 reads "free4".
    EXPECT_EQ(m.recent.captions[3], "free4");
    EXPECT_TRUE(m.recent.separatorVisible);
}

TEST_F(Startup, ShutdownSavesSettingsAndHistoryOnce)
{
    corv::ManagerApp &m = started();
    m.st.largeIcons = false;
    m.st.scriptListWidth = 4200;
    m.recent.captions[4] = "/data/a.ini";
    m.st.remoteHostHistory[1] = "daemonhost";
    int socketClosed = 0;
    // Stands for the real closing of the socket and counts the calls, to show that the second exit
    // does not repeat it.
    m.closeSocket = [&] { ++socketClosed; };
    m.exitApplication();
    m.exitApplication(); // a second way out does not run the shutdown again
    EXPECT_TRUE(m.st.closing);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(socketClosed, 1);
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "ScriptIconSize"), "Small");
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "ScriptListWidth"), "4200");
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "FileHistory4"), "/data/a.ini");
    // Unused slots are stored with their placeholder, so the next start can tell them from paths.
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "FileHistory5"), "free6");
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "AutoCreateShortcut"), "1");
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager\\History", "RemoteDaemon1"), "daemonhost");
}

TEST_F(Startup, EarlyEndLeavesStoredSettingsAlone)
{
    // Values that differ from the defaults, so an end that wrote the settings out would show up as
    // a change.
    corvane::setRegistryValue(*registry, "Manager", "ScriptIconSize", "Small");
    corvane::setRegistryValue(*registry, "Manager", "FileHistory0", "/data/a.ini");
    corvane::setRegistryValue(*registry, "Manager\\History", "RemoteDaemon0", "host1");
    // The usage switch ends the program before the stored settings are loaded. Saving at that
    // point would write defaults over them.
    started({"-h"});
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "ScriptIconSize"), "Small");
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "FileHistory0"), "/data/a.ini");
    // This value was not there before, and its absence shows that the early end wrote no settings
    // at all.
    EXPECT_FALSE(registry->contains("Manager", "ScriptListWidth"));
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager\\History", "RemoteDaemon0"), "host1");
}

TEST_F(Startup, HostHistoryListsStoredHosts)
{
    corvane::setRegistryValue(*registry, "Manager\\History", "RemoteDaemon0", "alpha");
    // Slot 1 is left out on purpose: the list closes the gap and holds two hosts, not an empty
    // entry between them.
    corvane::setRegistryValue(*registry, "Manager\\History", "RemoteDaemon2", "gamma");
    corv::ManagerApp &m = started();
    EXPECT_EQ(m.remoteHostList, (QStringList{"alpha", "gamma"}));
}

TEST_F(Startup, InitialisationErrorIsReportedAndEnds)
{
    // Any error raised inside the initialisation (here: while the font list
    // is filled) ends the start-up with one box.
    corv::ManagerApp &m = make();
    // make() only builds the manager, so this listener is in place before start() changes the
    // settings and runs into the exception.
    m.settings.changed.add([] { throw std::runtime_error("font list unreadable"); });
    m.start({});
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, "Error during initialization!\nfont list unreadable");
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(m.ended());
}

TEST_F(Startup, OneManagerPerSystemFolder)
{
    corv::ManagerApp &first = started();
    ASSERT_FALSE(first.ended());

    // Built directly and not through started(), because the first manager has to stay alive and
    // keep its lock while this one tries.
    corv::ManagerApp second(environment());
    int secondEnds = 0;
    second.endProcess = [&](int) { ++secondEnds; };
    // The refused manager returns false and calls its own endProcess once; the first one is not
    // touched.
    EXPECT_FALSE(second.start({}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Another instance of Configuration-Manager is already running!");
    EXPECT_EQ(boxes.shown[0].icon, corvane::BoxIcon::Warning);
    EXPECT_EQ(secondEnds, 1);

    // Another system folder (another user's, say) is another manager.
    qputenv("CORVANE_SYSTEM_DIR", path("system2").toLocal8Bit());
    corv::ManagerApp third(environment());
    third.endProcess = [](int) {};
    EXPECT_TRUE(third.start({}));
    // The variable applies to the whole process, so the fixture's folder is put back for whatever
    // runs afterwards.
    qputenv("CORVANE_SYSTEM_DIR", path("system").toLocal8Bit());
}

// The real program, headless: it gets past the single-instance test and the
// command line, then says that it has no window system.
struct ManagerProcess : QProcess {
    // Runs the program within the constructor and waits up to 30 seconds for its end, so err holds
    // its whole error output once the object exists. The environment must be set before start(),
    // as a running process no longer takes it over.
    ManagerProcess(const QString &system, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_SYSTEM_DIR", system);
        // Lets the program run on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        setProcessEnvironment(env);
        start(CORVANE_BIN_DIR "/corv", args);
        waitForFinished(30000);
        err = QString::fromLocal8Bit(readAllStandardError());
    }
    QString err;
};

TEST(ManagerProgram, OtherProgramsNamedCorvDoNotBlockAStart)
{
    if (!QFile::exists(CORVANE_BIN_DIR "/corv"))
        GTEST_SKIP() << "corv not built";
    QTemporaryDir tmp;
    const QString system = tmp.filePath("system");
    // A program of that name that is not this system folder's manager.
    QDir().mkpath(tmp.filePath("bin"));
    ASSERT_TRUE(QFile::copy("/bin/sleep", tmp.filePath("bin/corv")));
    QProcess namesake;
    // The copy of sleep stays alive for a minute under the name corv, longer than the manager's
    // start should take, so a test that went by process names would refuse the start.
    namesake.start(tmp.filePath("bin/corv"), {"60"});
    ASSERT_TRUE(namesake.waitForStarted());
    ManagerProcess alone(system, {});
    // This message comes after the single-instance test, so reading it proves that the start was
    // not refused.
    EXPECT_TRUE(alone.err.contains("no window system")) << alone.err.toStdString();
    EXPECT_FALSE(alone.err.contains("Another instance"));
    namesake.kill();
    namesake.waitForFinished();

    // The system folder's manager holds its lock: refused, and it says why.
    corvane::InstanceLock held("corv", system);
    // The test process holds the lock itself, which stands for a running manager without the need
    // to start one.
    ASSERT_TRUE(held.tryAcquire());
    ManagerProcess refused(system, {});
    EXPECT_TRUE(refused.err.contains("Another instance of Configuration-Manager is already running!"))
        << refused.err.toStdString();
    // The lock is still held here, but it belongs to the other system folder and must not count
    // for this one.
    ManagerProcess elsewhere(tmp.filePath("system2"), {});
    EXPECT_FALSE(elsewhere.err.contains("Another instance")) << elsewhere.err.toStdString();
}

TEST(ManagerProgram, HelpSwitchShowsUsage)
{
    if (!QFile::exists(CORVANE_BIN_DIR "/corv"))
        GTEST_SKIP() << "corv not built";
    QTemporaryDir tmp;
    const QString system = tmp.filePath("system");
    for (const char *sw : {"--help", "-H"}) {
        SCOPED_TRACE(sw);
        ManagerProcess m(system, {sw});
        EXPECT_TRUE(m.err.contains("Usage: corv {inifile}")) << m.err.toStdString();
        // The default path shown follows the system folder from the environment, not a fixed
        // place.
        EXPECT_TRUE(m.err.contains("default {inifile} = " + system + "/corv5.ini")) << m.err.toStdString();
        // Usage is answered before the window system is looked for, so help also works on a
        // machine without one.
        EXPECT_FALSE(m.err.contains("no window system"));
    }
}

TEST(SystemServices, FolderAndDocumentOpening)
{
    QTemporaryDir dir;
    std::vector<QUrl> opened;
    // Takes the place of the desktop's opener: it records each address and reports success, so
    // nothing is really opened.
    auto opener = [&](const QUrl &u) {
        opened.push_back(u);
        return true;
    };
    // A folder that does not exist must be stopped before the opener is called.
    corv::openFolderInExplorer(dir.filePath("missing"), opener);
    EXPECT_TRUE(opened.empty());
    corv::openFolderInExplorer(dir.path(), opener);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.path()));
    corv::openDocument("https://example.org/", opener);
    ASSERT_EQ(opened.size(), 2u);
    // A web address keeps its scheme and is not turned into a local file address.
    EXPECT_EQ(opened[1].scheme(), "https");
    EXPECT_FALSE(corv::getLocalComputerName().isEmpty());
}

} // namespace

#include "core/RemoteClient.h"
#include "core/Scramble.h"

#include <QUdpSocket>

namespace {

TEST_F(Startup, ShutdownTellsAConnectedDaemonGoodbye)
{
    QUdpSocket daemon;
    // Port 0 lets the system pick a free port, which the client is then told through localPort().
    ASSERT_TRUE(daemon.bind(QHostAddress::LocalHost, 0));
    corvane::proto::RemoteClient client(clock, corvane::kDefaultScrambleKey);
    ASSERT_TRUE(client.bind());
    client.setPeer(QHostAddress::LocalHost, daemon.localPort());
    client.setCommunicationTimeout(1);
    corv::ManagerApp &m = started();
    // The manager only gets a pointer, so the client has to live on through exitApplication(). The
    // connected flag is set by hand, as no sign-on has taken place.
    m.remote = &client;
    m.st.remoteConnected = true;
    m.exitApplication();
    EXPECT_FALSE(m.st.remoteConnected);
    // The message may already have arrived by the time exitApplication() returns, so what is
    // pending is looked at before waiting.
    ASSERT_TRUE(daemon.hasPendingDatagrams() || daemon.waitForReadyRead(2000));
    QByteArray data(int(daemon.pendingDatagramSize()), '\0');
    daemon.readDatagram(data.data(), data.size());
    // Latin-1 turns each byte into one character, so the scrambled text reaches unscrambleText()
    // unaltered, where decoding it as UTF-8 could spoil it. Only the start of the record is
    // compared.
    EXPECT_TRUE(corvane::unscrambleText(QString::fromLatin1(data), corvane::kDefaultScrambleKey)
                    .startsWith("CONTROL]~[DISCONNECT"));
}

} // namespace

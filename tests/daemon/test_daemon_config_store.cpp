/*
 * Drives the daemon's configuration store through real files in a test folder: loading, saving,
 * and what happens when either goes wrong. The fixture points the engine's state at a file, and
 * most tests write bytes there, call reloadConfiguration() and compare the state and the logged
 * lines with what was written. Saving goes the other way, from the state to the file, and is
 * checked by reading the bytes or reloading. Since the engine lives through the whole test, a
 * second reload works on top of the values held from the first, and several tests rest on that.
 */
#include "core/ConfigFormat.h"
#include "core/Scramble.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/Logger.h"
#include "daemon/State.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/SampleConfig.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace corvtest;
using namespace corvane;

namespace {

// The last line is ended as well, so {"a", "b"} gives "a\r\nb\r\n". The position in the list plus
// one is the line number that warnings report.
QByteArray crlf(const QStringList &lines)
{
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

class ConfigStoreTest : public EngineFixture {
protected:
    ConfigStoreTest()
    {
        // Warnings met while logging is not ready are held back instead of shown, so most tests
        // need this set before their first reload.
        engine->st.loggingReady = true;
        engine->st.configPath = path(QStringLiteral("system/corv5.ini"));
    }
    corvd::DaemonState &st() { return engine->st; }
    corvd::DaemonConfigStore &store() { return engine->config(); }
    void writeConfig(const QByteArray &bytes) { writeFile(st().configPath, bytes); }

    // Text and level must match in the same line. The levels used in this file are 0 for plain
    // messages, 1 for warnings and 2 for errors.
    bool logged(const QString &fragment, int level) const
    {
        for (const auto &l : ui.lines)
            if (l.text.contains(fragment) && l.level == level)
                return true;
        return false;
    }

    // Builds the file's bytes with the writer directly and not through saveConfiguration(), so the
    // load tests do not depend on the saving code of the store. Two Dirwatchers are written:
    // Alpha, triggered by files and with one command, and Beta, triggered by time.
    QByteArray sample(bool scramble)
    {
        ConfigGlobals g = sampleSettings();
        g.DirwatchTitle = QStringLiteral("Title");
        g.LogDirectory = path(QStringLiteral("logs"));
        g.EnableLogging = QStringLiteral("0");
        g.PollingRate = QStringLiteral("3");
        g.InitialGlobalsValue = QStringLiteral("init");
        g.userModules[0].Timeout = 12;
        g.AutoStartState = QStringLiteral("4");
        // The port and the timeout differ from the values taken when their keys are absent, 7766
        // and 5, so a reload that ignored them would show.
        g.RemoteAccessPort = QStringLiteral("40000");
        g.CommunicationTimeout = QStringLiteral("9");
        // The setting stored in the file and the way the file is written both follow the
        // parameter, so the two agree.
        g.EncryptConfig = QString::fromLatin1(scramble ? "1" : "0");
        DirwatcherRecord a;
        a.Name = QStringLiteral("Alpha");
        a.Trigger = QStringLiteral("FILE");
        a.ScanDirectory = path(QStringLiteral("in"));
        a.StableTimer = 0.5;
        a.Enabled = 1;
        ScriptCommandRecord c;
        c.ModuleName = QStringLiteral("Mod");
        c.Params[1] = QStringLiteral("<FileName>");
        a.Commands.push_back(c);
        a.CommandCount = 1;
        a.Constants[2] = QStringLiteral("lc2");
        DirwatcherRecord b;
        b.Name = QStringLiteral("Beta");
        b.Trigger = QStringLiteral("TIME");
        b.Interval = QStringLiteral("30");
        b.RunDays = QString(); // reads back as every day
        ConfigWriteOptions o;
        o.scramble = scramble;
        // The key has to be the engine's own, or the store could not read the scrambled form back.
        o.key = engine->scrambleKey();
        return writeConfigText(g, {a, b}, o);
    }
};

} // namespace

TEST_F(ConfigStoreTest, ReloadTakesPlainAndScrambledFiles)
{
    // The second round loads the scrambled file over the state left by the first, on the same
    // engine. Both forms must end in the same values, apart from EncryptConfig.
    for (bool scramble : {false, true}) {
        writeConfig(sample(scramble));
        EXPECT_EQ(store().isPlainConfigFile(st().configPath), !scramble);
        store().reloadConfiguration();
        ASSERT_EQ(st().dirwatcherCount(), 2) << scramble;
        const corvd::Dirwatcher &a = st().dirwatchers[0];
        EXPECT_EQ(a.Name, QStringLiteral("Alpha"));
        EXPECT_TRUE(a.ScheduleArmed);
        EXPECT_EQ(a.CommandCount, 1);
        // The record was written with its command at index 0, but the loaded Dirwatcher holds it
        // at index 1: its command list counts from one, as Params does.
        EXPECT_EQ(a.Commands[1].Params[1], QStringLiteral("<FileName>"));
        EXPECT_EQ(a.Constants[2], QStringLiteral("lc2"));
        EXPECT_DOUBLE_EQ(a.StableTimer, 0.5);
        EXPECT_EQ(st().dirwatchers[1].RunDays, QStringLiteral("1111111"));

        const corvd::DaemonSettings &s = st().settings;
        EXPECT_EQ(s.DirwatchTitle, QStringLiteral("Title"));
        EXPECT_EQ(s.PollingRate, QStringLiteral("3"));
        EXPECT_EQ(s.AutoStart, 1);
        // The record holds this setting as the text "4"; the daemon's settings hold the number.
        EXPECT_EQ(s.AutoStartState, 4);
        EXPECT_TRUE(st().hiddenMode);
        EXPECT_EQ(s.RemoteAccessPort, 40000);
        EXPECT_EQ(s.CommunicationTimeout, 9);
        EXPECT_EQ(s.AutoRestart, QStringLiteral("06:30"));
        EXPECT_EQ(s.EncryptConfig, scramble);
        EXPECT_EQ(st().globalConstants[1], QStringLiteral("gc1"));
        EXPECT_EQ(st().globalConstants[3], QStringLiteral("gc3"));
        ASSERT_EQ(st().userModules.size(), 1u);
        EXPECT_EQ(st().userModules[0].Timeout, 12);
        // InitialGlobalsValue fills the global variables on a reload, whatever they held before.
        for (const QString &v : st().globalVariables)
            EXPECT_EQ(v, QStringLiteral("init"));
        EXPECT_FALSE(st().plainConfigFile);
        EXPECT_FALSE(st().configBusy);
        EXPECT_TRUE(logged(QStringLiteral("2 Dirwatchers loaded"), 0));
        EXPECT_TRUE(logged(QStringLiteral("Reload complete"), 0));
    }
}

TEST_F(ConfigStoreTest, AbsentKeysKeepHeldValuesButPortsTakeTheirDefaults)
{
    writeConfig(sample(false));
    store().reloadConfiguration();
    // This value is set in memory only and is in neither file, so it can survive the next reload
    // only if slots without a line are left alone.
    st().globalConstants[5] = QStringLiteral("kept");
    // A single GlobalConstant line replaces slot 1 and leaves slot 5 as it was. AutoRestart and
    // DirwatchTitle have no line and keep the values of the first load.
    writeConfig(crlf({";", "[CONFIGURATION]", "PollingRate=7", "GlobalConstant=new1", "[Only]",
                      "Trigger=TIME"}));
    store().reloadConfiguration();
    const corvd::DaemonSettings &s = st().settings;
    EXPECT_EQ(s.PollingRate, QStringLiteral("7"));
    EXPECT_EQ(s.AutoRestart, QStringLiteral("06:30")); // line removed: value kept
    EXPECT_EQ(s.DirwatchTitle, QStringLiteral("Title"));
    EXPECT_EQ(st().globalConstants[1], QStringLiteral("new1"));
    EXPECT_EQ(st().globalConstants[5], QStringLiteral("kept"));
    // The first load had set 40000 and 9. These two go back to their defaults when their keys are
    // absent, unlike the settings above.
    EXPECT_EQ(s.RemoteAccessPort, 7766);
    EXPECT_EQ(s.CommunicationTimeout, 5);
    // Lists are not merged with what was held: the user modules are gone, and one Dirwatcher
    // replaces the two of the first load.
    EXPECT_TRUE(st().userModules.empty());
    ASSERT_EQ(st().dirwatcherCount(), 1);
    EXPECT_EQ(st().dirwatchers[0].Name, QStringLiteral("Only"));
}

TEST_F(ConfigStoreTest, MissingFileKeepsTheConfigurationAndIsLoggedAsMissing)
{
    writeConfig(sample(false));
    store().reloadConfiguration();
    QFile::remove(st().configPath);
    // The variables are changed after the first load so that the check below can tell a fresh
    // preset from the values left by that load.
    st().globalVariables.fill(QStringLiteral("changed"));
    // The first reload logged "2 Dirwatchers loaded"; without this the check that no such line
    // appears would fail.
    ui.lines.clear();
    store().reloadConfiguration();
    EXPECT_EQ(st().dirwatcherCount(), 2);
    EXPECT_EQ(st().globalVariables[0], QStringLiteral("init")); // preset all the same
    EXPECT_TRUE(logged(QStringLiteral("[") + st().configPath + QStringLiteral("] not found"), 1));
    EXPECT_FALSE(logged(QStringLiteral("Dirwatchers loaded"), 0));
    EXPECT_FALSE(st().configBusy);
}

TEST_F(ConfigStoreTest, BadLineIsLoggedAndTheSectionReadOn)
{
    // Two values cannot be taken: 99999 is above the highest port number, 65535, and "maybe" is no
    // switch value. Each is followed by a good key, which must still be read.
    writeConfig(crlf({";", "[CONFIGURATION]", "RemoteAccessPort=99999", "PollingRate=4", "[Hot]",
                      "Description=d", "SkipRejected=maybe", "ScanDirectory=/after"}));
    store().reloadConfiguration();
    // A rejected port ends at the same default as an absent one.
    EXPECT_EQ(st().settings.RemoteAccessPort, 7766);
    EXPECT_EQ(st().settings.PollingRate, QStringLiteral("4"));
    ASSERT_EQ(st().dirwatcherCount(), 1);
    EXPECT_EQ(st().dirwatchers[0].ScanDirectory, QStringLiteral("/after"));
    const QString file = st().configPath;
    // Line numbers count from the top of the file and not from the section: SkipRejected is the
    // third line of [Hot] but the seventh of the file. The key is reported in capitals.
    EXPECT_TRUE(logged(QStringLiteral("Line 7 of section [Hot] in [%1] skipped, key [SKIPREJECTED]").arg(file), 1));
    EXPECT_TRUE(logged(QStringLiteral("Line 3 of section [CONFIGURATION]"), 1));
}

TEST_F(ConfigStoreTest, WarningsOfTheFirstLoadWaitForLogging)
{
    // This is the state of the first load at start-up, when a warning has nowhere to go yet. It
    // must be held until logPendingWarnings() is called and not be lost.
    st().loggingReady = false;
    writeConfig(crlf({";", "[W]", "Enabled=1e9"}));
    store().reloadConfiguration();
    EXPECT_TRUE(ui.lines.empty());
    st().loggingReady = true;
    store().logPendingWarnings();
    EXPECT_TRUE(logged(QStringLiteral("key [ENABLED]"), 1));
}

TEST_F(ConfigStoreTest, SaveWritesWhatReloadReadsBack)
{
    for (bool encrypt : {false, true}) {
        writeConfig(sample(false));
        store().reloadConfiguration();
        // Copies are needed because the reload below replaces the list. The settings are copied
        // before EncryptConfig is changed, so that field is compared with the loop variable
        // instead.
        const std::vector<corvd::Dirwatcher> before = st().dirwatchers;
        const corvd::DaemonSettings settingsBefore = st().settings;
        st().settings.EncryptConfig = encrypt;
        ASSERT_TRUE(store().saveConfiguration());
        // scrambleEnabled is true after a plain save as well, so it does not tell how the file was
        // written.
        EXPECT_TRUE(st().scrambleEnabled);
        EXPECT_FALSE(st().configBusy);
        EXPECT_TRUE(logged(QStringLiteral("Configuration saved"), 0));
        const QByteArray bytes = readFile(st().configPath);
        // The first line is a lone semicolon and shows the form of the file. In a scrambled file
        // that line is scrambled by itself and its line end stays readable.
        EXPECT_EQ(bytes.startsWith(";\r\n"), !encrypt);
        EXPECT_EQ(bytes.startsWith(scrambleText(";", engine->scrambleKey()).toLatin1() + "\r\n"), encrypt);

        store().reloadConfiguration();
        ASSERT_EQ(st().dirwatchers.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(st().dirwatchers[i] == before[i]) << i;
        EXPECT_EQ(st().settings.RemoteAccessPort, settingsBefore.RemoteAccessPort);
        EXPECT_EQ(st().settings.AutoRestart, settingsBefore.AutoRestart);
        EXPECT_EQ(st().settings.EncryptConfig, encrypt);
    }
}

TEST_F(ConfigStoreTest, FailedSaveIsReportedAndChangesNothing)
{
    // The parent folders do not exist and saving must not create them, so the write fails at the
    // outset and no file may appear.
    st().configPath = path(QStringLiteral("no/such/folder/corv5.ini"));
    EXPECT_FALSE(store().saveConfiguration());
    // The error goes to the user as one message box, and the state flags must end up as they do
    // after a save that worked.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Error Saving Configuration"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Error saving configuration to [") + st().configPath + "]");
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
    EXPECT_TRUE(st().scrambleEnabled);
    EXPECT_FALSE(st().configBusy);
    EXPECT_FALSE(QFile::exists(st().configPath));
}

TEST_F(ConfigStoreTest, SaveThatStopsHalfWayLeavesTheOldFileWhole)
{
    writeConfig(sample(false));
    store().reloadConfiguration();
    const QByteArray before = readFile(st().configPath);
    // Listing the folder beforehand lets a leftover temporary file be noticed under any visible
    // name.
    const QStringList filesBefore = QDir(path(QStringLiteral("system"))).entryList(QDir::Files);
    st().dirwatchers.resize(50, st().dirwatchers[0]); // the new file is far longer than the old one

    // The file system takes no more than the old file's size: the write
    // fails part-way, as on a full disk.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, and that is the case to be tested.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = rlim_t(before.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = store().saveConfiguration();
    // The limit covers every file this process writes, so it is lifted before the checks, whose
    // own output might go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(st().configPath), before);
    EXPECT_EQ(QDir(path(QStringLiteral("system"))).entryList(QDir::Files), filesBefore) << "no temporary file left";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Error Saving Configuration"));
    EXPECT_TRUE(logged(QStringLiteral("ERROR-SAVE_CONFIG: Error saving configuration to [") + st().configPath, 2));
    EXPECT_TRUE(st().scrambleEnabled);
    EXPECT_FALSE(st().configBusy);

    // Memory still holds the 50 Dirwatchers that could not be saved, so a count of 2 can only come
    // from the file on disk.
    store().reloadConfiguration(); // the old configuration is still there
    EXPECT_EQ(st().dirwatcherCount(), 2);
}

TEST_F(ConfigStoreTest, BundledExampleLoads)
{
    QByteArray text = readFile(QStringLiteral(CORVANE_SOURCE_DIR "/examples/corv5.ini"));
    ASSERT_FALSE(text.isEmpty());
    const QString examples = path(QStringLiteral("examples"));
    // The example holds a placeholder for its folder. It is replaced in the text itself, so the
    // comparison at the end of the test is also made with the real path.
    text.replace("@EXAMPLES@", examples.toUtf8());
    writeConfig(text);
    store().reloadConfiguration();
    EXPECT_FALSE(logged(QStringLiteral("WARNING"), 1));
    const corvd::DaemonSettings &s = st().settings;
    EXPECT_EQ(s.EnableLogging, 1);
    EXPECT_EQ(s.LogDirectory, examples + "/logs");
    EXPECT_EQ(s.AutoStart, 1);
    EXPECT_EQ(s.AutoStartState, 2);
    EXPECT_EQ(s.PollingRate, QStringLiteral("2"));
    ASSERT_EQ(st().dirwatcherCount(), 2);
    const DirwatcherRecord &timed = st().dirwatchers[0];
    EXPECT_EQ(timed.Trigger, QStringLiteral("TIME"));
    EXPECT_EQ(timed.Interval, QStringLiteral("30"));
    EXPECT_EQ(timed.Enabled, 1);
    const DirwatcherRecord &hot = st().dirwatchers[1];
    EXPECT_EQ(hot.Trigger, QStringLiteral("FILE"));
    EXPECT_EQ(hot.ScanDirectory, examples + "/hotfolder/in");
    ASSERT_EQ(hot.CommandCount, 1);
    EXPECT_EQ(hot.Commands[1].ModuleName, QStringLiteral("MoveToOut"));
    // The quotes are part of the parameter and must come through the reading unchanged, with the
    // variable not yet filled in.
    EXPECT_EQ(hot.Commands[1].Params[1], "\"<ScanPathFileName>\" \"" + examples + "/hotfolder/out/\"");
    const auto it = std::find_if(st().userModules.begin(), st().userModules.end(),
                                 [](const UserDefinedModuleRecord &m) { return m.Name == "MoveToOut"; });
    // The iterator is used right below, so a missing module has to stop the test here.
    ASSERT_NE(it, st().userModules.end());
    EXPECT_EQ(it->CommandLine, QStringLiteral("/bin/mv"));
    EXPECT_EQ(it->Wait, QStringLiteral("1"));

    // the example is in the writer's own form
    ConfigWriteOptions o;
    o.version = QStringLiteral("5.0.1");
    // Writing the loaded state again must give the same bytes, so the example has to follow the
    // writer's order of keys and its layout. An edit by hand that merely loads correctly is not
    // enough.
    EXPECT_EQ(writeConfigText(engine->config().currentGlobals(), corvd::configuredRecords(st().dirwatchers), o), text);
}

TEST_F(ConfigStoreTest, FileThatIsNoConfigurationLoadsNothingAndSaysWhy)
{
    ConfigWriteOptions otherKey;
    otherKey.scramble = true;
    otherKey.key = engine->scrambleKey();
    // Flipping the lowest bit of the fifth letter gives a key that is almost right. The file must
    // be refused as a whole, although much of it would unscramble properly.
    otherKey.key[4] = QChar(otherKey.key[4].unicode() ^ 1); // one letter off: names would read half right
    QByteArray random;
    // The bytes are computed, so each run sees the same ones: 13 for i = 0, 151 for i = 1, and so
    // on, repeating after 251.
    for (int i = 0; i < 4096; ++i)
        random += char((i * 7919 + 13) % 251);
    const QByteArray plain = sample(false);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"random bytes", random},
        {"cut short in its header", plain.left(20)},
        {"scrambled with another key", writeConfigText({}, {DirwatcherRecord{}}, otherKey)},
        {"plain with a blank first line", "\r\n" + plain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A good file is loaded before each bad one, so there is a configuration that a wrong
        // reload could wipe out.
        writeConfig(sample(false));
        store().reloadConfiguration();
        writeConfig(c.bytes);
        ui.lines.clear();
        store().reloadConfiguration();
        EXPECT_EQ(st().dirwatcherCount(), 2); // what was loaded stays
        EXPECT_EQ(st().dirwatchers[0].Name, QStringLiteral("Alpha"));
        EXPECT_TRUE(logged(QStringLiteral("WARNING-READ_CONFIG: Configuration file [") + st().configPath
                               + QStringLiteral("] not read: "),
                           1));
        EXPECT_TRUE(logged(QStringLiteral("nothing loaded"), 1));
        EXPECT_FALSE(logged(QStringLiteral("Dirwatchers loaded"), 0));
        EXPECT_FALSE(st().configBusy);
    }
    writeConfig(QByteArray()); // an empty file holds nothing to lose: loaded as empty, no warning
    ui.lines.clear();
    store().reloadConfiguration();
    EXPECT_TRUE(logged(QStringLiteral("0 Dirwatchers loaded"), 0));
    EXPECT_FALSE(logged(QStringLiteral("WARNING"), 1));
}

TEST_F(ConfigStoreTest, LostSectionsAndLongScriptLinesAreWarnedAndKept)
{
    // The name Mod and 32 separators make 33 fields, two more than the 31 a script line may have.
    // The name and 30 parameters fit, so Params[30] is the last one kept.
    const QString longLine = QStringLiteral("Command=Mod") + QStringLiteral("]~[p").repeated(32);
    writeConfig(crlf({";", "[CONFIGURATION]", "PollingRate=3", "[Jobs]", "Interval=10", "[",
                      "Interval=99", "[JOBS]", "Interval=20", longLine, "[Last]", "Interval=30"}));
    store().reloadConfiguration();
    ASSERT_EQ(st().dirwatcherCount(), 3);
    EXPECT_EQ(st().dirwatchers[0].Name, QStringLiteral("Jobs"));
    EXPECT_EQ(st().dirwatchers[0].Interval, QStringLiteral("10"));
    EXPECT_EQ(st().dirwatchers[1].Name, QStringLiteral("JOBS")); // its own keys, not a copy of [Jobs]
    EXPECT_EQ(st().dirwatchers[1].Interval, QStringLiteral("20"));
    ASSERT_EQ(st().dirwatchers[1].CommandCount, 1);
    EXPECT_EQ(st().dirwatchers[1].Commands[1].Params[30], QStringLiteral("p"));
    EXPECT_EQ(st().dirwatchers[2].Interval, QStringLiteral("30"));
    EXPECT_TRUE(logged(QStringLiteral("Line 6 of section [] in [%1] skipped").arg(st().configPath), 1));
    EXPECT_TRUE(logged(QStringLiteral("Line 10 of section [JOBS] in [%1] read in part, key [COMMAND]: script line 1 "
                                      "has more than 31 fields")
                           .arg(st().configPath),
                       1));
}

TEST_F(ConfigStoreTest, NewFileIsPrivateAndAnExistingFileKeepsItsMode)
{
    // Gives the nine permission bits, or -1 when the file cannot be examined, so a missing file
    // cannot match an expected mode.
    auto mode = [](const QString &file) {
        struct stat sb {};
        return ::stat(QFile::encodeName(file).constData(), &sb) == 0 ? int(sb.st_mode & 0777) : -1;
    };
    writeConfig(sample(false));
    store().reloadConfiguration();
    // Nothing exists under this name yet, so the save has to choose the mode itself: read and
    // write for the owner and nothing for others.
    st().configPath = path(QStringLiteral("system/new.ini"));
    ASSERT_TRUE(store().saveConfiguration());
    EXPECT_EQ(mode(st().configPath), 0600);

    // 0640 differs from the mode given to a new file, so a save that puts a new file in place of
    // the old one must carry the old mode over.
    ASSERT_EQ(::chmod(QFile::encodeName(st().configPath).constData(), 0640), 0);
    ASSERT_TRUE(store().saveConfiguration());
    EXPECT_EQ(mode(st().configPath), 0640);
}

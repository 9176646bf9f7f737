// Loading and saving the configuration file, plain and scrambled, and the
// exchange of files with the daemon.
#include "tests/manager/ManagerFixture.h"

#include "common/Registry.h"
#include "core/RemoteConfig.h"
#include "core/Scramble.h"
#include "daemon/ConfigTransfer.h"
#include "daemon/DaemonConfigStore.h"
#include "daemon/RemoteServer.h"
#include "daemon/State.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/SampleConfig.h"

using namespace corvtest;

namespace {

QByteArray plainFile(const QStringList &lines)
{
    // join() puts CR LF only between lines, so the last one gets its own.
    return (QStringList{";", "; Corvane - Configuration File", ";"} + lines).join("\r\n").toUtf8() + "\r\n";
}

QStringList fileLines(const QString &path)
{
    // The CR LF at the end of a file makes split() return one empty entry more than there are
    // lines. Only that entry is dropped, so blank lines inside the file keep their index.
    QStringList lines = QString::fromUtf8(readFile(path)).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The values are picked for what a file could damage: an "=" inside a value, a leading blank, a
// decimal below one, a switched-off script line, and constants only in the first and last slot.
corvane::DirwatcherRecord sampleDirwatcher(const QString &name)
{
    corvane::DirwatcherRecord d;
    d.Name = name;
    d.Description = "Incoming orders";
    d.Trigger = "FILE";
    d.RunDays = "1111100";
    d.ScanDirectory = "/srv/in";
    d.IncludeSubdir = 1;
    // The "=" in the value means a reader must split the line at the first "=" only, or "b" is
    // lost.
    d.InputFilter = "*.xml;a=b";
    d.RejectFilter = "*.tmp";
    d.MoveRejected = true;
    // The leading blank is meant: this field is written untrimmed, and the layout test expects
    // "MoveRejectedDirectory= /srv/rejected".
    d.MoveRejectedDirectory = " /srv/rejected";
    d.Interval = "30";
    d.StableTimer = 0.5;
    d.SingleFileHandling = 1;
    d.InitialLocalsValue = "0";
    d.Enabled = 2;
    d.Constants[1] = "LC one";
    d.Constants[15] = "LC fifteen";
    corvane::ScriptCommandRecord c;
    c.ModuleName = "Duplicate";
    c.Params[1] = "<FileName>";
    c.Params[30] = "last";
    d.Commands.push_back(c);
    corvane::ScriptCommandRecord off;
    off.ModuleName = "!Comment";
    off.Params[1] = "switched off";
    d.Commands.push_back(off);
    // The count is a field of its own that filling Commands does not change, so it has to be set
    // to match.
    d.CommandCount = 2;
    return d;
}

// A Dirwatcher whose every configured field differs from a new record's:
// each key of dirwatcherKeys() holds a value of its own, the script has a
// line with all thirty parameters and every constant is set. A field that
// the file, the stream, the daemon's apply or the manager's copy leaves out
// comes back as a new record's.
corvane::DirwatcherRecord everyFieldSet(const QString &name)
{
    using namespace corvane;
    // Serves only for comparison, to prove that each value set below is not one a new record has
    // anyway.
    const DirwatcherRecord fresh;
    DirwatcherRecord d;
    d.Name = name;
    int n = 0;
    for (const DirwatcherKey &k : dirwatcherKeys()) {
        ++n;
        const QString text = name + QLatin1Char(' ') + k.name;
        // by the field's kind, as the file writes it: text, whole number, truth value, decimal
        const std::array<QString, 4> written{k.trimmed ? text : QLatin1Char(' ') + text, QString::number(n + 1), "True",
                                             formatConfigNumber(n + 0.25)};
        // The index of the field's kind picks the text, so the array must keep the order of those
        // kinds. A fifth kind would make at() throw instead of reading past the end.
        EXPECT_EQ(setDirwatcherValue(d, k, written.at(k.field.index())), FieldValueError::None) << k.name.data();
        // Fails when a key's value here equals its default, for in that case a lost field would go
        // unnoticed in the tests that use this record.
        EXPECT_NE(dirwatcherValueText(d, k), dirwatcherValueText(fresh, k)) << k.name.data();
    }
    ScriptCommandRecord line;
    line.ModuleName = "Relocate";
    for (int p = 1; p <= kMaxParams; ++p)
        line.Params[size_t(p)] = QStringLiteral("%1 p%2").arg(name).arg(p);
    // Script lines count from 1: entry 0 is a blank that CommandCount leaves out, so three entries
    // go with a count of 2.
    d.Commands = {{}, line, line};
    d.Commands[2].ModuleName = "!Comment";
    d.CommandCount = 2;
    for (int c = 1; c <= kConstantSlots; ++c)
        d.Constants[size_t(c)] = QStringLiteral("%1 c%2").arg(name).arg(c);
    return d;
}

// The keys, script lines and constants in which two lists of records differ.
std::string differences(const std::vector<corvane::DirwatcherRecord> &got,
                        const std::vector<corvane::DirwatcherRecord> &want)
{
    // Gives only the text for a failure message; the tests themselves decide with == on the
    // records. "1 script" means that the script of the second record differs.
    QStringList out;
    if (got.size() != want.size())
        out << QStringLiteral("%1 records, not %2").arg(got.size()).arg(want.size());
    // Stops at the shorter list, so lists of unequal length are compared as far as both go, after
    // the counts have been named.
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        const corvane::DirwatcherRecord &g = got[i], &w = want[i];
        for (const corvane::DirwatcherKey &k : corvane::dirwatcherKeys())
            if (corvane::dirwatcherValueText(g, k) != corvane::dirwatcherValueText(w, k))
                out << QStringLiteral("%1 %2").arg(i).arg(k.name);
        if (g.Name != w.Name)
            out << QStringLiteral("%1 Name").arg(i);
        if (g.CommandCount != w.CommandCount || g.Commands != w.Commands)
            out << QStringLiteral("%1 script").arg(i);
        if (g.Constants != w.Constants)
            out << QStringLiteral("%1 constants").arg(i);
    }
    return out.join(", ").toStdString();
}

class ConfigStoreTest : public ManagerFixture {
protected:
    // Starts a manager on corv5.ini and then overwrites settings, constants, modules and
    // Dirwatchers in memory. Nothing is written until a test saves, so each test chooses the path
    // and the flags first.
    corv::ManagerApp &withSample()
    {
        corv::ManagerApp &m = started({path("corv5.ini")});
        // The blanks around the title must be gone in the saved file, which is to hold
        // "DirwatchTitle=Plant 4".
        m.settings.setDirwatchTitle("  Plant 4  ");
        m.settings.setLogDirectory("/var/log/corvane");
        m.settings.setEnableLogging(1);
        // Given in lower case on purpose: the file and the next load must show the font's listed
        // spelling, "Monospace".
        m.settings.selectFont("monospace");
        m.settings.setFontSize(12);
        m.settings.setPollingRate("2");
        m.settings.setAutoStartState(corv::AutoStartForm::Hidden);
        m.settings.setRemotePort("7800");
        m.st.globalConstants[1] = "GC one";
        m.st.globalConstants[15] = "GC fifteen";
        m.st.userModules = {{"Zip", "/usr/bin/zip -r", "Minimize", 30, "1", "0", "1"}};
        m.st.dirwatchers = {sampleDirwatcher("Orders"), sampleDirwatcher("Second")};
        // One record keeps a fraction and the other a whole number, so both ways of writing the
        // timer pass through the file.
        m.st.dirwatchers[1].StableTimer = 20;
        // The records were put straight into the state, so the list has to be rebuilt from it
        // before a test works with it.
        m.list.reloadFromState();
        return m;
    }

    // A second manager that loads `file`.
    corv::ManagerApp &loaded(const QString &file)
    {
        // Boxes from the earlier manager are dropped, so what a test finds afterwards comes from
        // this start and its load.
        boxes.shown.clear();
        return started({file});
    }
};

TEST_F(ConfigStoreTest, PlainSaveWritesTheFileLayout)
{
    corv::ManagerApp &m = withSample();
    // Only blanks are trimmed, as the daemon writes the same record.
    m.st.dirwatchers[1].Description = "\tSecond  ";
    // False lets the result be shown in a box. With true a successful save adds no box, which the
    // count in the "Replace File" test relies on.
    ASSERT_TRUE(m.config.saveConfiguration(false));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, "Settings have been saved!");
    EXPECT_EQ(boxes.shown.back().title, "Settings Saved");
    const QStringList lines = fileLines(path("corv5.ini"));
    EXPECT_EQ(lines[0], ";");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "[CONFIGURATION]");
    EXPECT_EQ(lines[7], "DirwatchTitle=Plant 4");
    EXPECT_TRUE(lines.contains("LogwindowFont=Monospace"));
    // Hidden is stored as the number 4, not as a word.
    EXPECT_TRUE(lines.contains("AutoStartState=4"));
    // The module's seven fields are joined by "]~[" in the order of the record; a line with fewer
    // is not taken when read.
    EXPECT_TRUE(lines.contains("UserDefinedModule=Zip]~[/usr/bin/zip -r]~[Minimize]~[30]~[1]~[0]~[1"));
    // A decimal below one is written without the leading zero, and the editor shows it the same
    // way after a load.
    EXPECT_TRUE(lines.contains("StableTimer=.5"));
    EXPECT_TRUE(lines.contains("MoveRejectedDirectory= /srv/rejected"));
    // The two blanks at the end are gone but the tab in front stays, so a general whitespace trim
    // would break this.
    EXPECT_TRUE(lines.contains("Description=\tSecond"));
    // A script line has 31 fields, the name and thirty parameters, so 30 separators. One stands
    // before "switched off" and 29 follow it, which shows that empty parameters are written too.
    EXPECT_TRUE(lines.contains("Command=!Comment]~[switched off" + QString("]~[").repeated(29)));
    EXPECT_EQ(lines.filter("GlobalConstant=").size(), 15);
    // "Constant=" is also part of "GlobalConstant=", so the 15 global lines are taken off. The 30
    // left are 15 for each of the two records: empty slots are written as well, which keeps
    // constant 15 in its place.
    EXPECT_EQ(lines.filter("Constant=").size() - 15, 30);
    EXPECT_EQ(lines.last(), ";");
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "History"), "10"); // the box's design value: no file was read
    EXPECT_FALSE(m.st.plainConfigFile);
    EXPECT_TRUE(m.st.scrambleEnabled);
}

TEST_F(ConfigStoreTest, SavedFileLoadsBackUnchanged)
{
    // The same round trip runs plain and scrambled, and everything checked after the load must be
    // equal in both.
    for (int encrypt : {0, 1}) {
        SCOPED_TRACE(encrypt);
        corv::ManagerApp &m = withSample();
        m.settings.setEncrypt(encrypt);
        ASSERT_TRUE(m.config.saveConfiguration(true));
        // A copy, so that the comparison does not lean on the first manager once loaded() has
        // started another.
        const std::vector<corvane::DirwatcherRecord> saved = m.st.dirwatchers;
        const QStringList lines = fileLines(path("corv5.ini"));
        if (encrypt) {
            EXPECT_EQ(lines[0].size(), 2); // ";" scrambled
            EXPECT_EQ(lines[5], "");       // blank lines stay blank
            // Each line is scrambled by itself and the line ends stay readable, so the file can
            // still be split into lines before the key is applied.
            EXPECT_EQ(corvane::unscrambleText(lines[1], corvane::kDefaultScrambleKey),
                      "; Corvane - Configuration File");
        }
        corv::ManagerApp &back = loaded(path("corv5.ini"));
        EXPECT_TRUE(boxes.shown.empty());
        ASSERT_EQ(back.st.dirwatcherCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(back.st.dirwatchers[size_t(i)] == saved[size_t(i)]) << i;
        EXPECT_EQ(back.settings.dirwatchTitle, "Plant 4");
        EXPECT_EQ(back.settings.font, "Monospace");
        EXPECT_EQ(back.settings.fontSize, 12);
        EXPECT_EQ(back.settings.autoStartState, corv::AutoStartForm::Hidden);
        EXPECT_EQ(back.settings.encrypt, encrypt);
        EXPECT_EQ(back.settings.remotePort(), 7800);
        EXPECT_EQ(back.st.globalConstants[15], "GC fifteen");
        ASSERT_EQ(back.st.userModuleCount(), 1);
        EXPECT_EQ(back.st.userModules[0].CommandLine, "/usr/bin/zip -r");
        // A load selects the first Dirwatcher and fills the editor from it, hence the timer of
        // "Orders" and not the 20 of "Second".
        EXPECT_EQ(back.list.selectedIndex, 0);
        EXPECT_EQ(back.list.editor.stableTimer, ".5");
    }
}

TEST_F(ConfigStoreTest, ExportWritesPlainCopyThatSaysEncrypted)
{
    corv::ManagerApp &m = withSample();
    m.settings.setEncrypt(1);
    // The flag asks for one plain file although encryption is on. The save clears it again, so the
    // next save follows the setting.
    m.st.plainConfigFile = true;
    ASSERT_TRUE(m.config.saveConfiguration(true));
    EXPECT_FALSE(m.st.plainConfigFile);
    const QStringList lines = fileLines(path("corv5.ini"));
    EXPECT_EQ(lines[0], ";");
    // The setting is written as it stands, not as this copy is stored, so a program that loads the
    // copy goes on encrypting.
    EXPECT_TRUE(lines.contains("EncryptConfig=1"));
    // The load works although the file says it is encrypted: a file counts as plain because it
    // begins with ";", whatever its EncryptConfig says.
    corv::ManagerApp &back = loaded(path("corv5.ini"));
    EXPECT_EQ(back.st.dirwatcherCount(), 2);
}

TEST_F(ConfigStoreTest, AccessListThatCannotBeStoredIsReported)
{
    corv::ManagerApp &m = withSample();
    QString shown;
    m.config.mainStatus = [&](const QString &t) { shown = t; };
    QDir().mkpath(path("system/registry.ini.tmp")); // the registry file cannot be replaced
    // The save still counts as done, since the configuration itself was written; the access list
    // goes to the registry, and its failure only changes the status text.
    ASSERT_TRUE(m.config.saveConfiguration(true));
    EXPECT_TRUE(shown.startsWith("Configuration saved. Warning: the access list could not be stored [")) << shown.toStdString();
}

TEST_F(ConfigStoreTest, FailedSaveReportsAndKeepsFlagsSound)
{
    corv::ManagerApp &m = withSample();
    // No folder can be made below an ordinary file, so the save fails whatever rights the test
    // runs with.
    writeFile(path("blocker"), "a file, not a folder");
    m.st.configPath = path("blocker/corv5.ini");
    m.settings.setEncrypt(0);
    m.st.plainConfigFile = true;
    EXPECT_FALSE(m.config.saveConfiguration(false));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Error saving configuration to [" + path("blocker/corv5.ini") + "]"));
    EXPECT_EQ(boxes.shown[0].title, "Error Saving Configuration");
    // The flag is cleared on failure too. If it stayed set, the next ordinary save would come out
    // plain without anyone asking.
    EXPECT_FALSE(m.st.plainConfigFile);
    EXPECT_TRUE(m.st.scrambleEnabled);
    // A successful save stores "History" in the registry, as the layout test shows; a failed one
    // must not get that far.
    EXPECT_FALSE(registry->contains("Manager", "History"));
}

TEST_F(ConfigStoreTest, BadLinesAreSkippedReportedOnceAndReadingGoesOn)
{
    QStringList constants;
    for (int i = 1; i <= 17; ++i)
        constants << QStringLiteral("Constant=c%1").arg(i);
    writeFile(path("bad.ini"), plainFile(QStringList{
        "", "[CONFIGURATION]", "EnableLogging=7", "PollingRate=3", "",
        "[Alpha]", "Interval=10", "SkipRejected=", "no equals sign here", "Description=after",
        "Command=A" + QString("]~[x").repeated(31), "Command=B]~[y"}
        + constants + QStringList{"Enabled=1", "", "[Beta]", "Interval=20", ""}));
    corv::ManagerApp &m = loaded(path("bad.ini"));
    ASSERT_EQ(m.st.dirwatcherCount(), 2);
    const corvane::DirwatcherRecord &a = m.st.dirwatchers[0];
    EXPECT_EQ(a.Interval, "10");
    EXPECT_EQ(a.Description, "after"); // read on after the bad lines
    // a script line of 32 fields is kept, as the daemon runs it: a save
    // must not delete it
    ASSERT_EQ(a.CommandCount, 2);
    EXPECT_EQ(a.Commands[1].ModuleName, "A");
    // The 31st field is the last one used; the 32nd is ignored and reported.
    EXPECT_EQ(a.Commands[1].Params[30], "x");
    EXPECT_EQ(a.Commands[2].ModuleName, "B");
    EXPECT_EQ(a.Constants[15], "c15");
    EXPECT_EQ(a.Enabled, 1);
    EXPECT_EQ(m.st.dirwatchers[1].Interval, "20");
    EXPECT_EQ(m.settings.pollingRate, "3");
    // The 7 is refused and the setting stays 0, while PollingRate on the next line is still read.
    EXPECT_EQ(m.settings.enableLogging, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Configuration Lines Skipped");
    // EnableLogging, SkipRejected, no "=", 32 fields, 16th and 17th constants
    EXPECT_EQ(m.config.lastIssues.size(), 6);
    // the manager saves fifteen constants: the lines past them are named
    for (const int line : {31, 32})
        EXPECT_TRUE(m.config.lastIssues.contains(
            QStringLiteral("Line %1 [Alpha] CONSTANT skipped: more than 15 constants").arg(line)));
    EXPECT_TRUE(m.config.lastIssues.contains(
        "Line 14 [Alpha] COMMAND read in part: script line 1 has more than 31 fields; the line is kept and "
        "the fields after the first 31 are ignored"));
    // One box carries all the issues, however many lines were skipped.
    for (const QString &issue : m.config.lastIssues)
        EXPECT_TRUE(boxes.shown[0].text.contains(issue));
}

TEST_F(ConfigStoreTest, SectionsAreNeitherLostNorMerged)
{
    writeFile(path("s.ini"), plainFile({"", "[CONFIGURATION]", "PollingRate=3", "", "[Jobs]", "Interval=10", "[",
                                        "Interval=99", "[JOBS]", "Interval=20", "[Last]", "Interval=30"}));
    corv::ManagerApp &m = loaded(path("s.ini"));
    ASSERT_EQ(m.st.dirwatcherCount(), 3);
    // Still 10, not 99: the line below the broken header is dropped with it and does not fall to
    // the section before. It gets no issue of its own, so the list below holds one entry.
    EXPECT_EQ(m.st.dirwatchers[0].Interval, "10");
    EXPECT_EQ(m.st.dirwatchers[1].Name, "JOBS");
    EXPECT_EQ(m.st.dirwatchers[1].Interval, "20");
    EXPECT_EQ(m.st.dirwatchers[2].Name, "Last");
    ASSERT_EQ(m.config.lastIssues.size(), 1);
    EXPECT_TRUE(m.config.lastIssues[0].startsWith("Line 10 skipped:")) << m.config.lastIssues[0].toStdString();

    // both come back from a save as they were
    ASSERT_TRUE(m.config.saveConfiguration(true));
    corv::ManagerApp &back = loaded(path("s.ini"));
    ASSERT_EQ(back.st.dirwatcherCount(), 3);
    EXPECT_EQ(back.st.dirwatchers[0].Interval, "10");
    EXPECT_EQ(back.st.dirwatchers[1].Interval, "20");
}

TEST_F(ConfigStoreTest, MissingFileIsShownAsTheFileSaveWrites)
{
    corv::ManagerApp &m = withSample();
    ASSERT_TRUE(m.config.saveConfiguration(true));
    QString shown;
    m.config.mainStatus = [&](const QString &t) { shown = t; };
    m.st.configPath = path("gone.ini"); // a recent file that was deleted
    // The label takes the new path although nothing was loaded, because the next save writes to
    // that path and the user has to see which file it will be.
    m.config.loadConfiguration();
    EXPECT_EQ(m.config.configLabel, path("gone.ini"));
    EXPECT_EQ(shown, "Configuration not loaded: the file was not found.");
    // The file does not exist, so there is nothing to replace and the save goes through without a
    // question.
    ASSERT_TRUE(m.config.saveConfiguration(true));
    EXPECT_TRUE(QFile::exists(path("gone.ini")));
}

TEST_F(ConfigStoreTest, FileThatIsNoConfigurationIsNotSavedOverUnasked)
{
    QByteArray random;
    // The bytes are the same on each run. The first is 13, not ";", so the file is never taken for
    // a plain configuration.
    for (int i = 0; i < 2048; ++i)
        random += char((i * 7919 + 13) % 251);
    for (corvane::BoxAnswer answer : {corvane::BoxAnswer::No, corvane::BoxAnswer::Yes}) {
        corv::ManagerApp &m = withSample();
        // Written anew in each pass, so both answers start from the same bytes.
        writeFile(path("data.bin"), random);
        boxes.shown.clear();
        m.st.configPath = path("data.bin");
        m.config.loadConfiguration();
        // The sample's two records are still in memory, so a save now would put them in place of a
        // file that has nothing to do with them. That is why the save asks first.
        EXPECT_EQ(m.st.dirwatcherCount(), 2); // nothing taken from it
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "Configuration Not Loaded");
        EXPECT_TRUE(boxes.shown[0].text.contains("could not be read as plain or as scrambled with this key"));
        EXPECT_EQ(boxes.shown[0].icon, corvane::BoxIcon::Warning);

        // The answer is queued before the save, which asks for it while it runs.
        boxes.answers = {answer};
        const bool saved = m.config.saveConfiguration(true);
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].title, "Replace File");
        EXPECT_EQ(boxes.shown[1].buttons, corvane::BoxButtons::YesNo);
        EXPECT_EQ(saved, answer == corvane::BoxAnswer::Yes);
        // Both sides are truth values: with No the bytes must be unchanged, with Yes they must
        // have been replaced.
        EXPECT_EQ(readFile(path("data.bin")) == random, answer == corvane::BoxAnswer::No);
    }
}

// A plain file written by hand without the ";" line in front is read as
// scrambled and loads nothing; the box and the status bar name the rule.
TEST_F(ConfigStoreTest, PlainFileWithoutTheCommentLineInFrontSaysWhatToWrite)
{
    corv::ManagerApp &m = withSample();
    QString shown;
    m.config.mainStatus = [&](const QString &t) { shown = t; };
    writeFile(path("hand.ini"), "[CONFIGURATION]\r\nPollingRate=7\r\n[Jobs]\r\nInterval=30\r\n");
    boxes.shown.clear();
    m.st.configPath = path("hand.ini");
    m.config.loadConfiguration();
    // The status bar and the box must give the same reason, so the text is held once and both
    // expectations are built from it.
    const QString reason = "the file could not be read as plain or as scrambled with this key (a plain "
                           "configuration begins with \";\")";
    EXPECT_EQ(m.st.dirwatcherCount(), 2); // nothing taken from it
    EXPECT_EQ(shown, "Configuration not loaded: " + reason + ".");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The file [" + path("hand.ini") + "] was not loaded: " + reason
                                       + ".\nNothing was loaded from it.");
}

TEST_F(ConfigStoreTest, GlobalValuesAndConversions)
{
    // Values that are empty, out of range or oddly written, each with the result it must give
    // below. The key "LogDirectory " has a blank before its "=" and so does not set the folder.
    writeFile(path("a.ini"), plainFile({"", "[CONFIGURATION]", "RemoteAccessPort=", "CommunicationTimeout=0",
                                        "LogwindowFont=dejavu sans", "AutoStartState=7", "LogDirectory =/x",
                                        "IdleTimestamp=0", "MaxLinesLogfile=-3", "GlobalConstant=g1",
                                        "UserDefinedModule=Short]~[cmd", "", "[Jobs]", "", "[jobs ] ", ""}));
    corv::ManagerApp &m = loaded(path("a.ini"));
    EXPECT_EQ(m.settings.remotePortText, "7766");
    EXPECT_EQ(m.settings.remotePort(), 7766);
    EXPECT_EQ(m.settings.comTimeoutText, "1");
    EXPECT_EQ(m.settings.comTimeoutSeconds(), 1);
    EXPECT_EQ(m.settings.font, "DejaVu Sans");
    EXPECT_EQ(m.settings.autoStartState, corv::AutoStartForm::Normal);
    EXPECT_TRUE(m.settings.logDirectory.isEmpty());
    EXPECT_FALSE(m.settings.idleValueEnabled);
    EXPECT_EQ(m.settings.maxLinesLogfile, "0");
    EXPECT_EQ(m.st.userModuleCount(), 0); // fewer than seven fields
    // One issue for the whole file: the port, the time-out, the start state and the line limit
    // were all replaced by usable values, and at most one of them can have been reported.
    EXPECT_EQ(m.config.lastIssues.size(), 1);
    ASSERT_EQ(m.st.dirwatcherCount(), 2);
    // "[Jobs]" holds no line at all, yet it becomes a record with the defaults, here all seven
    // days.
    EXPECT_EQ(m.st.dirwatchers[0].RunDays, "1111111");
    // Taking the first and last characters off "[jobs ] " leaves "jobs ]": the trailing blank
    // goes, and the bracket becomes part of the name.
    EXPECT_EQ(m.st.dirwatchers[1].Name, "jobs ]");

    // A second file keeps what it does not name; Dirwatchers are only its own.
    writeFile(path("b.ini"), plainFile({"", "[CONFIGURATION]", "PollingRate=9", "", "[Other]", ""}));
    m.st.configPath = path("b.ini");
    // Settings and constants missing from the second file keep their earlier values, while the
    // list of Dirwatchers is replaced: Jobs is gone and only Other is left.
    m.config.loadConfiguration();
    EXPECT_EQ(m.settings.font, "DejaVu Sans");
    EXPECT_EQ(m.settings.pollingRate, "9");
    EXPECT_EQ(m.st.globalConstants[1], "g1");
    ASSERT_EQ(m.st.dirwatcherCount(), 1);
    EXPECT_EQ(m.st.dirwatchers[0].Name, "Other");
}

TEST_F(ConfigStoreTest, MissingOrEmptyFile)
{
    corv::ManagerApp &m = withSample();
    m.st.configPath = path("missing.ini");
    m.config.loadConfiguration();
    EXPECT_EQ(m.st.dirwatcherCount(), 2); // what was in memory stays
    EXPECT_TRUE(boxes.shown.empty());
    // Unlike a missing file, an empty one counts as read: it has no sections, so the list becomes
    // empty, without a box.
    writeFile(path("empty.ini"), "");
    m.st.configPath = path("empty.ini");
    m.config.loadConfiguration();
    EXPECT_EQ(m.st.dirwatcherCount(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ConfigStoreTest, FileDialogsStartInTheSystemFolderAndReturnTheChoice)
{
    corv::ManagerApp &m = started();
    // The answers are used up in order: the open dialog is cancelled and returns an empty path,
    // the save dialog gets the file name.
    dialogs.cancel();
    dialogs.choose("/data/new.ini");
    EXPECT_EQ(m.config.selectConfigurationFile(), "");
    EXPECT_EQ(m.config.selectSaveConfigurationFile(), "/data/new.ini");
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    const corvane::FileDialogRequest &open = dialogs.fileRequests[0], &save = dialogs.fileRequests[1];
    EXPECT_FALSE(open.save);
    EXPECT_TRUE(save.save);
    for (const auto *r : {&open, &save}) {
        EXPECT_EQ(r->initialDir, path("system"));
        EXPECT_EQ(corvane::qtNameFilters(r->filter), QStringList{"Configuration File (*.ini)"});
        EXPECT_EQ(r->defaultExt, "ini");
    }
    // Only an existing file opens; saving replaces a file without asking.
    EXPECT_TRUE(open.flags & corvane::DialogFlag::FileMustExist);
    EXPECT_FALSE(save.flags & corvane::DialogFlag::OverwritePrompt);
}

// The daemon and the manager read each other's files into the same records.
class Exchange : public EngineFixture {
protected:
    // A manager beside the engine, started on `file`.
    corv::ManagerApp &manager(const QString &file)
    {
        // The manager shares registry, boxes and clock with the engine beside it, so both see the
        // same stored values and time.
        env.registry = registry.get();
        env.boxes = &boxes;
        env.clock = &clock;
        env.dialogs = &dialogs;
        env.plugins = &plugins;
        env.programFolder = path("program");
        app = std::make_unique<corv::ManagerApp>(env);
        // Replaced before start(), since a start that is refused or fails calls it.
        app->endProcess = [](int) {};
        EXPECT_TRUE(app->start({file}));
        return *app;
    }

    // The order matters: members are destroyed in reverse, so the manager, declared last, goes
    // before the dialogs, plugins and environment it was given.
    corvane::ScriptedFileDialogs dialogs;
    FakePlugins plugins;
    corv::ManagerEnvironment env;
    std::unique_ptr<corv::ManagerApp> app;
};

TEST_F(Exchange, FilesPassBothWays)
{
    const QString file = path("corv5.ini");
    corv::ManagerApp &m = manager(file);
    m.st.dirwatchers = {sampleDirwatcher("Orders"), sampleDirwatcher("Second")};
    m.st.globalConstants[2] = "GC two";
    m.st.userModules = {{"Zip", "/usr/bin/zip -r", "Hide", 30, "1", "0", "1"}};
    // Both directions run on a scrambled file, so each program must also read the other's
    // scrambling.
    m.settings.setEncrypt(1);
    ASSERT_TRUE(m.config.saveConfiguration(true));

    engine->st.configPath = file;
    engine->config().reloadConfiguration();
    ASSERT_EQ(engine->st.dirwatcherCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(engine->st.dirwatchers[size_t(i)] == m.st.dirwatchers[size_t(i)]);
    EXPECT_EQ(engine->st.globalConstants[2], "GC two");
    EXPECT_EQ(engine->st.userModules, m.st.userModules);

    // Changes made on the daemon's side, in a field, a script parameter and a constant, so the way
    // back cannot pass on the manager's old values.
    engine->st.dirwatchers[1].Interval = "12:30";
    engine->st.dirwatchers[1].Commands[1].Params[7] = "from the daemon";
    engine->st.globalConstants[3] = "GC three";
    ASSERT_TRUE(engine->config().saveConfiguration());
    m.config.loadConfiguration();
    ASSERT_EQ(m.st.dirwatcherCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(m.st.dirwatchers[size_t(i)] == engine->st.dirwatchers[size_t(i)]);
    EXPECT_EQ(m.st.globalConstants[3], "GC three");
    // The daemon's save must carry the manager's encryption setting along, or the next save by the
    // manager would be plain.
    EXPECT_EQ(m.settings.encrypt, 1);
}

TEST_F(Exchange, EveryConfiguredFieldTravelsWhole)
{
    using corvane::DirwatcherRecord;
    const std::vector<DirwatcherRecord> dws{everyFieldSet("First"), everyFieldSet("Second")};
    const corvane::ConfigGlobals globals = sampleSettings();

    // The file, plain and scrambled, as either program reads it.
    for (const bool scramble : {false, true}) {
        SCOPED_TRACE(scramble);
        corvane::ConfigWriteOptions o;
        o.scramble = scramble;
        o.key = corvane::kDefaultScrambleKey;
        // The same decoding call takes both forms and is given the key each time; with plain text
        // it has to leave the lines as they are.
        const corvane::ConfigText text = corvane::decodeConfigText(writeConfigText(globals, dws, o), o.key);
        // Both programs' rules read the same text, so a field that only one of them accepts is
        // found here.
        for (const corvane::ConfigReadRules &rules : {corvane::daemonReadRules(), corvane::managerReadRules()}) {
            const std::vector<DirwatcherRecord> read = readConfiguration(text, rules).dirwatchers;
            EXPECT_TRUE(read == dws) << differences(read, dws);
        }
    }

    // The stream.
    const QStringList stream = corvane::proto::buildConfigStream(globals, dws);
    corvane::proto::ConfigReceiver received;
    // The records are fed one by one, split into fields as they arrive over the connection;
    // isComplete() must hold before the result may be used.
    for (const QString &r : stream)
        received.receive(r.split(corvane::kFieldSeparator));
    ASSERT_TRUE(received.isComplete());
    EXPECT_TRUE(received.dirwatchers() == dws) << differences(received.dirwatchers(), dws);

    // The daemon's apply, the file it saves and reloads, and its download.
    engine->st.configPath = path("daemon.ini");
    // The file path is set before the first record, because applying the stream saves the
    // configuration and loads it again.
    for (const QString &r : stream)
        ASSERT_TRUE(engine->remote().transfer().receiveRecord(r.split(corvane::kFieldSeparator)));
    const std::vector<DirwatcherRecord> applied = corvd::configuredRecords(engine->st.dirwatchers);
    EXPECT_TRUE(applied == dws) << differences(applied, dws);
    // The filter takes only the records containing "SCANNER" from both streams; the others are
    // left out of the comparison.
    EXPECT_EQ(corvane::proto::buildConfigStream(engine->config().currentGlobals(), applied).filter("SCANNER"),
              stream.filter("SCANNER"));

    // The manager's copy, and its save and load.
    corv::ManagerApp &m = manager(path("corv5.ini"));
    m.st.dirwatchers = dws;
    m.list.reloadFromState();
    m.list.nameBox = "Copy";
    ASSERT_TRUE(m.list.copyDirwatcher());
    // A copy may differ from its source in name and description alone; everything else must equal
    // dws[0].
    DirwatcherRecord copy = dws[0];
    copy.Name = copy.Description = "Copy";
    const std::vector<DirwatcherRecord> withCopy{dws[0], dws[1], copy};
    EXPECT_TRUE(m.st.dirwatchers == withCopy) << differences(m.st.dirwatchers, withCopy);
    ASSERT_TRUE(m.config.saveConfiguration(true));
    m.config.loadConfiguration();
    EXPECT_TRUE(m.st.dirwatchers == withCopy) << differences(m.st.dirwatchers, withCopy);
}

} // namespace

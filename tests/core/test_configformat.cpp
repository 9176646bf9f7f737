/*
 * Tests the configuration file from bytes to records and back. decodeConfigText() turns plain or
 * scrambled bytes into lines, ConfigIndex finds the sections among them, and readConfiguration()
 * fills the globals and one record per Dirwatcher, noting bad lines as issues. writeConfigText()
 * goes the other way, and the round-trip tests compare its result after reading with the records
 * it was given. The single-key fields of a Dirwatcher are described by the table dirwatcherKeys().
 * Scrambled text has to be read with the key it was written with.
 */
#include "core/ConfigFormat.h"
#include "core/LineSplitter.h"
#include "core/Scramble.h"
#include "core/SettingsStore.h"
#include "core/ValueReading.h"
#include "tests/support/SampleConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

const QString kKey = kDefaultScrambleKey;

// Ends each line, the last one included, with CR LF, as the writer does, so the result can be
// compared with written bytes directly.
QByteArray crlf(std::initializer_list<const char *> lines)
{
    QByteArray out;
    for (const char *l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

// Both steps of a read in one. Whether the data is scrambled is found out from the data itself, so
// the same call serves both forms.
LoadedConfiguration load(const QByteArray &data, const ConfigReadRules &rules = {})
{
    return readConfiguration(decodeConfigText(data, kKey), rules);
}

// Values are chosen to strain the format: "=" and ";" inside texts, blanks at the edges, a
// fraction and a last parameter far from the others. A record compared after a round trip then
// shows what was lost.
DirwatcherRecord sampleDirwatcher(const QString &name)
{
    DirwatcherRecord d;
    d.Name = name;
    d.Description = QStringLiteral("Moves = files");
    d.ScanDirectory = QStringLiteral("/data/in");
    d.IncludeSubdir = 1;
    d.InputFilter = QStringLiteral("*.pdf;*.PS");
    d.RejectFilter = QStringLiteral(".tmp");
    d.MoveRejected = true;
    d.MoveRejectedDirectory = QStringLiteral(" /data/rejected"); // a blank at the line end is not kept
    d.Interval = QStringLiteral("30");
    d.Trigger = QStringLiteral("FILE");
    d.StableTimer = 0.5;
    d.Enabled = 2;
    d.SingleFileHandling = 1;
    d.InitialLocalsValue = QStringLiteral("0");
    d.RunDays = QStringLiteral("1111100");
    ScriptCommandRecord c1;
    c1.ModuleName = QStringLiteral("Relocate");
    c1.Params[1] = QStringLiteral("<ScanPathFileName>");
    // The blank behind the path survives because further fields follow it on the script line; only
    // blanks at the end of a whole line go.
    c1.Params[2] = QStringLiteral(" /data/out/ ");
    c1.Params[30] = QStringLiteral("last");
    ScriptCommandRecord c2;
    c2.ModuleName = QStringLiteral("!Comment");
    c2.Params[1] = QStringLiteral("switched off; a=b");
    // Commands, Params and Constants are counted from 1. Slot 0 of Commands is an empty filler
    // that must be there, and CommandCount leaves it out: three elements, count 2.
    d.Commands = {ScriptCommandRecord{}, c1, c2};
    d.CommandCount = 2;
    d.Constants[1] = QStringLiteral("one");
    d.Constants[15] = QStringLiteral("fifteen");
    return d;
}

} // namespace

TEST(ConfigLines, EveryLineEndEndsALine)
{
    // CR LF counts as one end, a lone CR or LF as one each. A last line without an end is still a
    // line, but an end at the very end adds no empty line after it.
    EXPECT_EQ(splitTextLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(splitTextLines("a\r\n\r\nb\r\n"), (QStringList{"a", "", "b"}));
    // The first CR ends one empty line and the CR LF pair ends another, hence two and not three.
    EXPECT_EQ(splitTextLines("\r\r\n"), (QStringList{"", ""}));
    EXPECT_TRUE(splitTextLines("").isEmpty());
}

TEST(ConfigLines, PlainOrScrambled)
{
    struct Case { QByteArray data; bool plain; };
    // The first character decides, after an optional byte-order mark: ";" means plain, and so does
    // no data at all. Whatever else comes first, even readable text, is taken for scrambled, which
    // is why a written file has to begin with a comment line.
    const Case cases[] = {
        {";\r\n[X]", true},
        {"; Corvane", true},
        {"", true},                      // empty file
        {"\xEF\xBB\xBF;\n", true},       // editor's byte-order mark
        {"\r\n;\r\n", false},            // blank first line
        {"[CONFIGURATION]\r\n", false},  // key or section line first
        {"AA\r\n", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPlainConfigData(c.data), c.plain) << c.data.toStdString();

    QTemporaryDir dir;
    // A file that does not exist counts as plain, like an empty one.
    EXPECT_TRUE(isPlainConfigFile(dir.filePath("missing.ini")));
    QFile f(dir.filePath("s.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AA\r\n");
    f.close();
    EXPECT_FALSE(isPlainConfigFile(f.fileName()));
}

// Only the file's own byte-order mark is dropped: a U+FEFF that begins a
// later line is part of it, and stays there when the line is saved and read
// again, plain or scrambled.
TEST(ConfigLines, AByteOrderMarkInsideTheFileIsText)
{
    // Each EF BB BF is one U+FEFF in UTF-8. The first is the file's mark and goes; the two on the
    // second line stay, so a repeated strip or one made per line would fail here.
    const QByteArray data = "\xEF\xBB\xBF;\r\n\xEF\xBB\xBF\xEF\xBB\xBF; x\r\nA=\xC3\xA9\r\n";
    const QStringList lines{";", QStringLiteral("\uFEFF\uFEFF; x"), QStringLiteral("A=\u00E9")};
    const ConfigText plain = decodeConfigText(data, kKey);
    EXPECT_EQ(plain.lines, lines);
    QByteArray scrambled;
    // Lines are scrambled one by one with their ends left outside. The result consists of
    // hexadecimal digits, so toLatin1() loses nothing.
    for (const QString &line : lines)
        scrambled += scrambleText(line, kKey).toLatin1() + "\r\n";
    EXPECT_EQ(decodeConfigText(scrambled, kKey, false).lines, lines);
}

TEST(ConfigLines, ScrambledLinesAreDecodedOddLinesReadEmpty)
{
    // The line ends are mixed on purpose. "ABC" has an odd number of digits and cannot be decoded;
    // it becomes an empty line and is not removed, so that later lines keep their numbers.
    const QByteArray data = scrambleText(";", kKey).toLatin1() + "\r\n\r\n"
                          + scrambleText("[CONFIGURATION]", kKey).toLatin1() + "\n" + "ABC\r"
                          + scrambleText("PollingRate=7", kKey).toLatin1();
    const ConfigText t = decodeConfigText(data, kKey);
    EXPECT_FALSE(t.plain);
    EXPECT_EQ(t.lines, (QStringList{";", "", "[CONFIGURATION]", "", "PollingRate=7"}));
    // a file that begins with ";" is plain even when later lines are hexadecimal
    const ConfigText p = decodeConfigText(";\r\n" + scrambleText("[X]", kKey).toLatin1(), kKey);
    EXPECT_TRUE(p.plain);
    EXPECT_EQ(p.lines.at(1), scrambleText("[X]", kKey));
}

TEST(ConfigSections, HeadersAreFoundWithoutRegardToCaseButUntrimmed)
{
    // A section name is what lies between the first and the last character of the header line,
    // whatever that last character is. "[odd] " with its closing blank is therefore named "odd]",
    // and "[ Lower]" keeps its blank.
    const ConfigText t = decodeConfigText(crlf({";", "[configuration]", "PollingRate=3", "[ Lower]",
                                                "Trigger=TIME", "[lower]", "Trigger=FILE", "[LOWER]",
                                                "[odd] ", "[", "[After]"}),
                                          kKey);
    const ConfigIndex index(t);
    // a line that is only "[" names no section and the sections after it stay
    EXPECT_EQ(index.sectionNames(), (QStringList{" Lower", "lower", "LOWER", "odd]", "After"}));
    EXPECT_EQ(index.bareHeaderLines(), std::vector<int>{10});
    EXPECT_TRUE(index.section("CONFIGURATION").found);
    EXPECT_EQ(index.section("Lower").headerLine, 6); // the first "[lower]" in any case
    EXPECT_FALSE(index.section("Missing").found);

    const LoadedConfiguration c = readConfiguration(t);
    EXPECT_EQ(c.globals.PollingRate, QStringLiteral("3"));
    ASSERT_EQ(c.dirwatchers.size(), 5u);
    // two sections differing only in case each keep their own keys
    EXPECT_EQ(c.dirwatchers[1].Name, QStringLiteral("lower"));
    EXPECT_EQ(c.dirwatchers[1].Trigger, QStringLiteral("FILE"));
    EXPECT_EQ(c.dirwatchers[2].Name, QStringLiteral("LOWER"));
    // "[LOWER]" has no key lines. Finding its keys by name would land in "[lower]" and give FILE;
    // an empty Trigger shows that it is read from its own place in the file.
    EXPECT_EQ(c.dirwatchers[2].Trigger, QString());
    EXPECT_EQ(c.dirwatchers[2].RunDays, QStringLiteral("1111111"));
    EXPECT_EQ(c.dirwatchers[4].Name, QStringLiteral("After"));
    // The bare "[" is the only complaint. kept is false because the line contributes nothing to
    // the records.
    ASSERT_EQ(c.issues.size(), 1u);
    EXPECT_EQ(c.issues[0].lineNumber, 10);
    EXPECT_FALSE(c.issues[0].kept);
}

TEST(ConfigSections, WhatIsNoConfigurationIsTold)
{
    const QByteArray plain = crlf({";", "[CONFIGURATION]", "PollingRate=3"});
    QByteArray scrambled;
    for (const char *l : {";", "[CONFIGURATION]"})
        scrambled += scrambleText(QString::fromLatin1(l), kKey).toLatin1() + "\r\n";
    struct Case {
        const char *what;
        QByteArray bytes;
        bool readable;
    };
    // An empty file is acceptable, but comments with no section after them look like a file cut
    // short. Plain text behind a blank first line fails too, since the blank line makes it count
    // as scrambled.
    const Case cases[] = {
        {"plain", plain, true},
        {"plain, Dirwatchers only", crlf({";", "[A]"}), true},
        {"scrambled", scrambled, true},
        {"empty", "", true},
        {"cut short", ";\r\n; Corva", false},
        {"blank first line", "\r\n" + plain, false},
        {"binary", QByteArray("\x01\x02\xff\r\n\x7f", 6), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(unreadableConfigReason(decodeConfigText(c.bytes, kKey)).isEmpty(), c.readable) << c.what;
    // With the wrong key the lines still decode to something, but not to section headers. This is
    // how a wrong key is noticed before the result is used.
    EXPECT_FALSE(unreadableConfigReason(decodeConfigText(scrambled, QStringLiteral("another key"))).isEmpty());
}

TEST(ConfigSections, KeyLines)
{
    const LoadedConfiguration c = load(crlf({";", "[CONFIGURATION]", "InitialGlobalsValue=a=b",
                                             "LogDirectory =/ignored", " PollingRate=9",
                                             "pollingrate=4   ", "; PollingRate=8", "", "[W]",
                                             "scandirectory=/in", "SCANDIRECTORY=/in2",
                                             "InputFilter= *.txt ;=", "UnknownKey=1"}));
    // Only the first "=" divides key from value; the rest belong to the value.
    EXPECT_EQ(c.globals.InitialGlobalsValue, QStringLiteral("a=b"));
    EXPECT_FALSE(c.globals.LogDirectory.has_value()); // "LOGDIRECTORY " is an unknown key
    EXPECT_EQ(c.globals.PollingRate, QStringLiteral("4")); // indented and comment lines skipped
    ASSERT_EQ(c.dirwatchers.size(), 1u);
    // When a key is repeated in a section the later line wins.
    EXPECT_EQ(c.dirwatchers[0].ScanDirectory, QStringLiteral("/in2"));
    // Blanks after "=" are part of the value, and ";" starts a comment only at the beginning of a
    // line.
    EXPECT_EQ(c.dirwatchers[0].InputFilter, QStringLiteral(" *.txt ;="));
    // Unknown keys are passed over without an issue, so "LogDirectory " and UnknownKey leave no
    // trace.
    EXPECT_TRUE(c.issues.empty());
}

TEST(ConfigValues, DirwatcherFields)
{
    const LoadedConfiguration c = load(crlf(
        {";", "[A]", "Trigger=TIME", "RunDays=", "Description=d", "IncludeSubdir=1",
         "SkipRejected=true", "RemoveRejected=0", "MoveRejected=-1", "StableTimer=.5",
         "SingleFileHandling=2.5", "Enabled=1.5", "Command=Comment]~[hello]~[x]~[y",
         "Command=]~[empty name kept", "Command=A", "Command=B", "Command=!C", "Constant=c1",
         "Constant=", "Constant=c3", "[B]", "Trigger=FILE"}));
    ASSERT_EQ(c.dirwatchers.size(), 2u);
    const DirwatcherRecord &a = c.dirwatchers[0];
    // An empty RunDays is treated like a missing one and gives seven ones.
    EXPECT_EQ(a.RunDays, QStringLiteral("1111111"));
    EXPECT_EQ(a.IncludeSubdir, 1);
    EXPECT_TRUE(a.SkipRejected);
    EXPECT_FALSE(a.RemoveRejected);
    EXPECT_TRUE(a.MoveRejected);
    EXPECT_DOUBLE_EQ(a.StableTimer, 0.5);
    EXPECT_EQ(a.SingleFileHandling, 2); // halves go to the even neighbour
    EXPECT_EQ(a.Enabled, 2);
    // The line with an empty name is counted here, although the writer leaves such lines out.
    ASSERT_EQ(a.CommandCount, 5);
    // One more than the count, for the unused slot 0.
    ASSERT_EQ(a.Commands.size(), 6u);
    EXPECT_EQ(a.Commands[1].ModuleName, QStringLiteral("Comment"));
    EXPECT_EQ(a.Commands[1].Params[1], QStringLiteral("hello"));
    EXPECT_EQ(a.Commands[1].Params[3], QStringLiteral("y"));
    // Parameters the line does not reach are empty, so reading them needs no check of how many
    // were given.
    EXPECT_EQ(a.Commands[1].Params[4], QString());
    EXPECT_EQ(a.Commands[2].ModuleName, QString());
    EXPECT_EQ(a.Commands[5].ModuleName, QStringLiteral("!C"));
    EXPECT_EQ(a.Constants[1], QStringLiteral("c1"));
    // The empty "Constant=" takes slot 2. If it were skipped, c3 would move up and scripts would
    // see it under another number.
    EXPECT_EQ(a.Constants[3], QStringLiteral("c3"));
    EXPECT_EQ(c.dirwatchers[1].Trigger, QStringLiteral("FILE"));
    EXPECT_EQ(c.dirwatchers[1].RunDays, QStringLiteral("1111111")); // no RunDays line
    EXPECT_TRUE(c.issues.empty());
}

// Every member of DirwatcherRecord, named by hand, with whether it has a
// line of its own. The binding names them all, so a member added to the
// record without a place here does not compile.
static std::vector<std::pair<const void *, const char *>> membersWithALine(const DirwatcherRecord &d)
{
    // The names refer to the members of d itself, so the addresses returned stay good only as long
    // as the caller's record lives. Some names are bound just to make the list complete, hence
    // maybe_unused.
    [[maybe_unused]] const auto &[Name, Description, ScanDirectory, IncludeSubdir, InputFilter, RejectFilter,
                                  SkipRejected, RemoveRejected, MoveRejected, MoveRejectedDirectory, Interval,
                                  Trigger, StableTimer, Enabled, Commands, CommandCount, Constants,
                                  SingleFileHandling, InitialLocalsValue, RunDays] = d;
    // Written on their own: the section name, the script lines and the constants.
    return {{&Description, "Description"},
            {&ScanDirectory, "ScanDirectory"},
            {&IncludeSubdir, "IncludeSubdir"},
            {&InputFilter, "InputFilter"},
            {&RejectFilter, "RejectFilter"},
            {&SkipRejected, "SkipRejected"},
            {&RemoveRejected, "RemoveRejected"},
            {&MoveRejected, "MoveRejected"},
            {&MoveRejectedDirectory, "MoveRejectedDirectory"},
            {&Interval, "Interval"},
            {&Trigger, "Trigger"},
            {&StableTimer, "StableTimer"},
            {&Enabled, "Enabled"},
            {&SingleFileHandling, "SingleFileHandling"},
            {&InitialLocalsValue, "InitialLocalsValue"},
            {&RunDays, "RunDays"}};
}

// The file, the stream and the round-trip tests walk dirwatcherKeys(): a
// field without its row would be left out of all of them unseen.
TEST(ConfigValues, EveryFieldWithALineHasExactlyOneRow)
{
    // Both sides take addresses inside this one record; two records would never match.
    const DirwatcherRecord d;
    std::map<const void *, int> rows;
    // Each row holds a pointer to a member, of a type that differs by field. Applying it to d
    // turns it into an address, which can be compared whatever the type.
    for (const DirwatcherKey &k : dirwatcherKeys())
        ++rows[std::visit([&](auto member) -> const void * { return &(d.*member); }, k.field)];
    for (const auto &[member, name] : membersWithALine(d)) {
        // A field without a row is created here with the count 0 and fails; a field with two rows
        // gives 2. Erasing it afterwards leaves just the rows that belong to no listed member.
        EXPECT_EQ(rows[member], 1) << name;
        rows.erase(member);
    }
    EXPECT_TRUE(rows.empty()) << "rows for members that are written on their own";
}

TEST(ConfigValues, DirwatcherKeysAreFoundInAnyLetterCaseOnly)
{
    // the key lookup folds case by one bit, which is sound for letters only
    for (const DirwatcherKey &k : dirwatcherKeys()) {
        const QString name(k.name);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        })) << name.toStdString();
        // The addresses are compared, so dirwatcherKeys() has to hand out the same table on every
        // call and not a fresh copy.
        EXPECT_EQ(findDirwatcherKey(name.toLower()), &k);
        EXPECT_EQ(findDirwatcherKey(name.toUpper()), &k);
    }
    // The whole name must match: neither a beginning of a key nor a key with a blank behind it is
    // accepted.
    EXPECT_EQ(findDirwatcherKey(u"Trigge"), nullptr);
    EXPECT_EQ(findDirwatcherKey(u"Trigger "), nullptr);
    // Unicode upper-casing turns U+0131 into a plain "I", so a lookup by way of toUpper() would
    // take this for Interval.
    EXPECT_EQ(findDirwatcherKey(QString::fromUtf8("\u0131nterval")), nullptr); // dotless i
}

TEST(ConfigValues, TruthAndIntegerReadings)
{
    struct Truth { const char *text; bool ok; bool value; };
    // Numbers are true unless zero, and the text must be a number throughout: " 2.5 " passes, "1x"
    // does not, though val() would read 1 from it.
    const Truth truths[] = {{"True", true, true},   {"FALSE", true, false}, {"0", true, false},
                            {" 2.5 ", true, true},  {"-1", true, true},     {"", false, false},
                            {"yes", false, false},  {"1x", false, false},   {"1e3", true, true}};
    for (const Truth &t : truths) {
        // Starts as the opposite of what is wanted, so that a call which reports success without
        // storing a value is caught.
        bool v = !t.value;
        EXPECT_EQ(readTruthValue(QString::fromLatin1(t.text), &v), t.ok) << t.text;
        if (t.ok) {
            EXPECT_EQ(v, t.value) << t.text;
        }
    }
    int n = 0;
    EXPECT_TRUE(readInteger("32767", kIntegerMin, kIntegerMax, &n));
    EXPECT_FALSE(readInteger("32768", kIntegerMin, kIntegerMax, &n));
    EXPECT_TRUE(readInteger("1 2", kIntegerMin, kIntegerMax, &n)); // blanks inside are ignored
    EXPECT_EQ(n, 12);
    // Text with no number in it is accepted as 0. n still holds 12 from the line before, so the 0
    // shows that it was stored.
    EXPECT_TRUE(readInteger("abc", kIntegerMin, kIntegerMax, &n));
    EXPECT_EQ(n, 0);
}

TEST(ConfigValues, BadLinesAreReportedAndSkipped)
{
    // Seven of these lines are bad: 3, 4, 5 and 6 in the globals, then 10, 11 and 12 in the
    // Dirwatcher. An out-of-range value leaves its field unset and is not cut to the limit.
    const QByteArray file = crlf({";", "[CONFIGURATION]", "EnableLogWindow=3", "RemoteAccessPort=70000",
                                  "UserDefinedModule=Short]~[/bin/true", "IdleTimestampValue=40000",
                                  "PollingRate=5", "[DW]", "Description=before", "SkipRejected=",
                                  "no equals sign here", "IncludeSubdir=99999", "Interval=30"});
    const LoadedConfiguration c = load(file);
    EXPECT_FALSE(c.globals.EnableLogWindow.has_value());
    EXPECT_FALSE(c.globals.RemoteAccessPort.has_value());
    EXPECT_TRUE(c.globals.userModules.empty());
    EXPECT_FALSE(c.globals.IdleTimestampValue.has_value());
    EXPECT_EQ(c.globals.PollingRate, QStringLiteral("5")); // read on after the bad lines
    ASSERT_EQ(c.dirwatchers.size(), 1u);
    EXPECT_EQ(c.dirwatchers[0].Description, QStringLiteral("before"));
    EXPECT_EQ(c.dirwatchers[0].Interval, QStringLiteral("30"));
    // Issues come in file order over both sections, so index 4 is the first one of DW. Keys are
    // given in capitals, not as spelled in the file.
    ASSERT_EQ(c.issues.size(), 7u);
    EXPECT_EQ(c.issues[0].section, QStringLiteral("CONFIGURATION"));
    EXPECT_EQ(c.issues[0].lineNumber, 3);
    EXPECT_EQ(c.issues[0].key, QStringLiteral("ENABLELOGWINDOW"));
    EXPECT_EQ(c.issues[4].section, QStringLiteral("DW"));
    EXPECT_EQ(c.issues[4].lineNumber, 10);
    EXPECT_EQ(c.issues[4].key, QStringLiteral("SKIPREJECTED"));
    EXPECT_EQ(c.issues[5].lineNumber, 11);

    // the manager reads on past a bad line as well
    const LoadedConfiguration m = load(file, managerReadRules());
    EXPECT_EQ(m.globals.PollingRate, QStringLiteral("5"));
    EXPECT_EQ(m.dirwatchers[0].Interval, QStringLiteral("30"));
    EXPECT_EQ(m.issues.size(), 7u);

    // a rule that stops ends the section's read at its first bad line
    ConfigReadRules stop = daemonReadRules();
    stop.stopSectionAtBadLine = true;
    const LoadedConfiguration s = load(file, stop);
    EXPECT_FALSE(s.globals.PollingRate.has_value());
    EXPECT_EQ(s.dirwatchers[0].Description, QStringLiteral("before"));
    EXPECT_EQ(s.dirwatchers[0].Interval, QString());
    EXPECT_EQ(s.issues.size(), 2u);
}

TEST(ConfigValues, PortsAndTimeoutDefaults)
{
    struct Case { const char *line; std::optional<QString> port; };
    // An empty value asks for the default, while a value out of range leaves the port unset. 40000
    // has to pass: the port goes up to 65535 and is not held to the 32767 of the integer fields.
    const Case cases[] = {{"RemoteAccessPort=", QStringLiteral("7766")},
                          {"RemoteAccessPort=65535", QStringLiteral("65535")},
                          {"RemoteAccessPort=40000", QStringLiteral("40000")},
                          {"RemoteAccessPort=0", std::nullopt},
                          {"RemoteAccessPort=65536", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(load(crlf({";", "[CONFIGURATION]", c.line})).globals.RemoteAccessPort, c.port) << c.line;
    const LoadedConfiguration c = load(crlf({";", "[CONFIGURATION]", "CommunicationTimeout="}));
    EXPECT_EQ(c.globals.CommunicationTimeout, QStringLiteral("5"));
    // A missing line is not the same as an empty one: without the line the field stays unset and
    // no default is filled in.
    EXPECT_FALSE(load(crlf({";", "[CONFIGURATION]"})).globals.CommunicationTimeout.has_value());
}

TEST(ConfigValues, ProgramRulesForConstantsCommandsAndSwitches)
{
    QList<QByteArray> lines{";", "[CONFIGURATION]", "AutoStart=5"};
    for (int i = 1; i <= 17; ++i)
        lines << "GlobalConstant=g" + QByteArray::number(i);
    lines << "[W]";
    // A name and 30 parameters make 31 fields, the most a script line can hold; cmd32 goes one
    // past that.
    QByteArray cmd31 = "Command=N", cmd32;
    for (int p = 1; p <= 30; ++p)
        cmd31 += "]~[p" + QByteArray::number(p);
    cmd32 = cmd31 + "]~[extra";
    lines << cmd31 << cmd32;
    for (int i = 1; i <= 16; ++i)
        lines << "Constant=c" + QByteArray::number(i);
    const QByteArray file = lines.join("\r\n");

    // a script line of 32 fields is kept by both programs, with a note
    auto longLineNote = [](const LoadedConfiguration &c) {
        return std::count_if(c.issues.begin(), c.issues.end(), [](const ConfigIssue &i) {
            return i.kept && i.key == QLatin1String("COMMAND") && i.lineNumber == 23;
        });
    };
    const LoadedConfiguration d = load(file, daemonReadRules());
    EXPECT_EQ(d.globals.AutoStart, QStringLiteral("5"));
    EXPECT_EQ(d.globals.globalConstants.size(), 15u);
    EXPECT_EQ(d.dirwatchers[0].CommandCount, 2);
    EXPECT_EQ(d.dirwatchers[0].Commands[2].Params[30], QStringLiteral("p30"));
    EXPECT_EQ(d.dirwatchers[0].Constants[15], QStringLiteral("c15"));
    // Under the daemon's rules the surplus constants are left out without an issue, so the long
    // script line is the only note.
    EXPECT_EQ(d.issues.size(), 1u);
    EXPECT_EQ(longLineNote(d), 1);

    const LoadedConfiguration m = load(file, managerReadRules());
    // AutoStart is not taken over under the manager's rules; it shows up among the issues.
    EXPECT_FALSE(m.globals.AutoStart.has_value());
    EXPECT_EQ(m.globals.globalConstants.size(), 15u);
    EXPECT_EQ(m.dirwatchers[0].CommandCount, 2);
    EXPECT_EQ(m.dirwatchers[0].Commands[2].Params[30], QStringLiteral("p30"));
    EXPECT_EQ(m.dirwatchers[0].Constants[15], QStringLiteral("c15"));
    // The manager writes fifteen of each: what lies past them is reported,
    // not dropped at the next save without a word.
    std::vector<std::pair<int, QString>> extra;
    for (const ConfigIssue &i : m.issues)
        if (i.key.endsWith(QLatin1String("CONSTANT")))
            extra.push_back({i.lineNumber, i.reason});
    EXPECT_EQ(extra, (std::vector<std::pair<int, QString>>{{19, QStringLiteral("more than 15 global constants")},
                                                          {20, QStringLiteral("more than 15 global constants")},
                                                          {39, QStringLiteral("more than 15 constants")}}));
    EXPECT_EQ(m.issues.size(), 5u); // AutoStart, the three constants, 32 fields
    EXPECT_EQ(longLineNote(m), 1);
}

TEST(ConfigWriter, ExactTextOfAnEmptyConfiguration)
{
    ConfigGlobals g;
    // One field is set so that the text shows both cases: a field with a value, and unset ones,
    // which are still written with nothing after "=".
    g.EnableLogging = QStringLiteral("0");
    ConfigWriteOptions o;
    o.version = QStringLiteral("5.4.6");
    QByteArray expected = crlf({";", "; Corvane - Configuration File", ";", "; Corvane v5.4.6", ";", "",
                                "[CONFIGURATION]", "DirwatchTitle=", "LogDirectory=", "MaxLinesLogfile=",
                                "EnableLogging=0", "EnableLogWindow=", "LogwindowFont=",
                                "LogwindowFontSize=", "DailyLogging=", "AutoLogInternalCommands=",
                                "PollingRate=", "ProcessReadOnlyFiles=", "InitialGlobalsValue=",
                                "IdleTimestamp=", "IdleTimestampValue="});
    // Fifteen lines are written even when there are no constants. Constants are known by their
    // position, so the file keeps a line for each place.
    for (int i = 0; i < 15; ++i)
        expected += "GlobalConstant=\r\n";
    expected += crlf({"AutoStart=", "RemoteAccessPort=", "CommunicationTimeout=", "AutoRestart=",
                      "EncryptConfig=", "", ";", "; End of Corvane - Configuration File", ";"});
    EXPECT_EQ(writeConfigText(g, {}, o), expected);
}

TEST(ConfigWriter, DirwatcherSectionText)
{
    DirwatcherRecord d = sampleDirwatcher(QStringLiteral("Hot"));
    d.Description = QStringLiteral("  lead");
    d.StableTimer = 20;
    // A command with parameters but no name, put between the two real ones. It must vanish from
    // the text, and the named one behind it must follow directly.
    ScriptCommandRecord unnamed;
    unnamed.Params[1] = QStringLiteral("lost");
    d.Commands.insert(d.Commands.begin() + 2, unnamed);
    d.CommandCount = 3;
    const QStringList lines = splitTextLines(writeConfigText(ConfigGlobals{}, {d}, {}));
    const qsizetype at = lines.indexOf(QStringLiteral("[Hot]"));
    ASSERT_GE(at, 0);
    // The header and fifteen keys fill 0 to 15, the two commands 16 and 17, the constants 18 to
    // 32, then come Enabled and the blank line.
    const QStringList section = lines.mid(at, 36);
    // Description loses its leading blanks, but MoveRejectedDirectory keeps the one it has.
    // Switches are written as words, numeric fields as digits.
    EXPECT_EQ(section.mid(0, 16),
              (QStringList{"[Hot]", "Trigger=FILE", "RunDays=1111100", "Description=lead",
                           "ScanDirectory=/data/in", "IncludeSubdir=1", "InputFilter=*.pdf;*.PS",
                           "RejectFilter=.tmp", "SkipRejected=False", "RemoveRejected=False",
                           "MoveRejected=True", "MoveRejectedDirectory= /data/rejected", "Interval=30",
                           "StableTimer=20", "SingleFileHandling=1", "InitialLocalsValue=0"}));
    // From parameter 2 to parameter 30 there are 28 separators; the empty ones between are written
    // out so that the last keeps its place.
    EXPECT_EQ(section[16], QStringLiteral("Command=Relocate]~[<ScanPathFileName>]~[ /data/out/ ")
                               + QStringLiteral("]~[").repeated(28) + QStringLiteral("last"));
    EXPECT_TRUE(section[17].startsWith(QStringLiteral("Command=!Comment]~[switched off; a=b]~[")));
    EXPECT_EQ(section[18], QStringLiteral("Constant=one"));
    EXPECT_EQ(section[32], QStringLiteral("Constant=fifteen"));
    EXPECT_EQ(section[33], QStringLiteral("Enabled=2"));
    EXPECT_EQ(section[34], QString());
}

TEST(ConfigWriter, NumbersInTheFileForm)
{
    struct Case { double v; const char *text; };
    // There is no zero before the point and no point after a whole number. Fifteen significant
    // digits are kept, which is why a third ends after fifteen threes and is compared below with a
    // tolerance.
    const Case cases[] = {{0.5, ".5"}, {20, "20"}, {0, "0"}, {-0.25, "-.25"}, {1.5, "1.5"},
                          {123456.789, "123456.789"}, {1.0 / 3, ".333333333333333"}};
    for (const Case &c : cases) {
        EXPECT_EQ(formatConfigNumber(c.v), QString::fromLatin1(c.text));
        EXPECT_NEAR(val(formatConfigNumber(c.v)), c.v, 1e-14);
    }
}

TEST(ConfigWriter, ReadsBackIntoTheSameRecordsPlainAndScrambled)
{
    const ConfigGlobals g = corvtest::sampleSettings();
    DirwatcherRecord a = sampleDirwatcher(QStringLiteral("First"));
    // A name outside ASCII, to show that the header line also survives the encoding in both forms.
    DirwatcherRecord b = sampleDirwatcher(QStringLiteral("Second Ünïcode"));
    b.Trigger = QStringLiteral("TIME");
    b.SkipRejected = true;
    b.MoveRejected = false;
    // 12.75 is exact in binary and short in decimal, so the records can be compared for equality
    // with no tolerance.
    b.StableTimer = 12.75;
    for (bool scramble : {false, true}) {
        ConfigWriteOptions o;
        o.scramble = scramble;
        o.key = kKey;
        const QByteArray bytes = writeConfigText(g, {a, b}, o);
        // The two forms must be told apart from the bytes alone, as load() is not told which one
        // it gets.
        EXPECT_EQ(isPlainConfigData(bytes), !scramble);
        const LoadedConfiguration c = load(bytes);
        EXPECT_TRUE(c.issues.empty());
        EXPECT_EQ(c.globals, g);
        ASSERT_EQ(c.dirwatchers.size(), 2u);
        EXPECT_TRUE(c.dirwatchers[0] == a);
        EXPECT_TRUE(c.dirwatchers[1] == b);
    }
}

TEST(ConfigWriter, ScrambledFileShape)
{
    ConfigWriteOptions o;
    o.scramble = true;
    o.key = kKey;
    const QByteArray bytes = writeConfigText(corvtest::sampleSettings(), {sampleDirwatcher("X")}, o);
    EXPECT_TRUE(bytes.startsWith("AA\r\n"));
    const QList<QByteArray> lines = bytes.split('\n');
    int blanks = 0;
    // split() leaves an empty piece after the final LF; it is no line of the file and is left out.
    for (QByteArray l : lines.mid(0, lines.size() - 1)) {
        ASSERT_TRUE(l.endsWith('\r'));
        l.chop(1);
        // Blank lines are written blank and not scrambled, so they are counted apart and skip the
        // digit checks.
        if (l.isEmpty()) {
            ++blanks;
            continue;
        }
        // An odd number of digits would read back as an empty line, and its content would be lost.
        EXPECT_EQ(l.size() % 2, 0);
        for (char ch : l)
            EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'));
    }
    EXPECT_EQ(blanks, 3); // after the header, [CONFIGURATION] and the one section
}

TEST(ConfigWriter, LineBreaksInScriptParametersSurviveSaveAndLoad)
{
    DirwatcherRecord d = sampleDirwatcher(QStringLiteral("Mail"));
    // Holds CR LF, a lone LF and a lone CR at the end, since each kind has to come back as it was
    // and not as a common form.
    d.Commands[1].Params[10] = QStringLiteral("Dear all,\r\n\r\nthe report is attached.\nBye\r");
    d.Commands[1].Params[11] = QStringLiteral("a] b");
    for (bool scramble : {false, true}) {
        SCOPED_TRACE(scramble);
        ConfigWriteOptions o;
        o.scramble = scramble;
        o.key = kKey;
        const QByteArray bytes = writeConfigText(ConfigGlobals{}, {d}, o);
        const LoadedConfiguration c = load(bytes);
        ASSERT_EQ(c.dirwatchers.size(), 1u);
        EXPECT_TRUE(c.issues.empty());
        EXPECT_TRUE(c.dirwatchers[0] == d);
        // the script line stays one line of the file
        EXPECT_EQ(writeConfigText(ConfigGlobals{}, c.dirwatchers, o), bytes);
    }
    const QByteArray plain = writeConfigText(ConfigGlobals{}, {d}, {});
    // CR and LF each get a mark of their own, so a CR LF pair becomes two. The marks never contain
    // the separator "]~[", so the line still splits into the same fields.
    EXPECT_TRUE(plain.contains("]~[Dear all,]~CR~[]~LF~[]~CR~[]~LF~[the report is attached.]~LF~[Bye]~CR~[]~[a] b]~["));
    // parameters without a line break are written as they are
    EXPECT_EQ(encodeParamLineBreaks(QStringLiteral("a]~b~[c")), QStringLiteral("a]~b~[c"));
    EXPECT_EQ(decodeParamLineBreaks(QStringLiteral("a]~b~[c")), QStringLiteral("a]~b~[c"));
}

TEST(ConfigWriter, KnownLimitsOfTheFormat)
{
    DirwatcherRecord d = sampleDirwatcher(QStringLiteral("Limits"));
    // The separator is not escaped. The field becomes two and what follows moves up by one: "p2"
    // goes from 2 to 3, and "last" from 30 to 31, past the end.
    d.Commands[1].Params[1] = QStringLiteral("a]~[b"); // splits into two fields when read back
    d.Commands[1].Params[2] = QStringLiteral("p2");
    d.Description = QStringLiteral("two\nlines\r\n[Injected]");
    ScriptCommandRecord blank;
    d.Commands.push_back(blank);
    d.CommandCount = 3;
    const LoadedConfiguration c = load(writeConfigText(ConfigGlobals{}, {d}, {}));
    ASSERT_EQ(c.dirwatchers.size(), 1u); // a line break in a value never makes a new section
    const DirwatcherRecord &r = c.dirwatchers[0];
    // Each line-break character becomes one blank, so LF gives one and CR LF two. The bracketed
    // text thus stays inside the value and cannot start a section.
    EXPECT_EQ(r.Description, QStringLiteral("two lines  [Injected]"));
    EXPECT_EQ(r.CommandCount, 2); // the line without a name is not written
    EXPECT_EQ(r.Commands[1].Params[1], QStringLiteral("a"));
    EXPECT_EQ(r.Commands[1].Params[2], QStringLiteral("b"));
    EXPECT_EQ(r.Commands[1].Params[3], QStringLiteral("p2"));
    EXPECT_EQ(r.Commands[1].Params[30], QString()); // the last parameter is lost
}

TEST(ConfigFile, SaveReplacesWholeAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corv5.ini");
    ASSERT_TRUE(saveConfigFile(path, "old\r\n"));
    // The second save meets an existing file, so this covers replacing as well as creating.
    ASSERT_TRUE(saveConfigFile(path, ";\r\n[CONFIGURATION]\r\nPollingRate=3\r\n"));
    ConfigText t;
    QString error;
    ASSERT_TRUE(readConfigFile(path, kKey, &t, &error));
    EXPECT_EQ(readConfiguration(t).globals.PollingRate, QStringLiteral("3"));
    // Any helper file used while saving must be gone again; a file left beside the configuration
    // would appear in this list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"corv5.ini"}); // no leftovers

    // Saving does not create missing folders; it fails and says why.
    EXPECT_FALSE(saveConfigFile(dir.filePath("no/such/folder/corv5.ini"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // Reading a missing file is an error here, although isPlainConfigFile() answers true for one.
    // A caller has to tell that case apart itself.
    EXPECT_FALSE(readConfigFile(dir.filePath("missing.ini"), kKey, &t, &error));
}

// Placeholder substitution: file fields, constants and variables, the clock,
// texts that are no placeholders, and a substitution that fails.
#include "core/Clock.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/ScriptRun.h"
#include "daemon/State.h"
#include "platform/ChildProcess.h"
#include "tests/support/RecordingUi.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The placeholders with what they work with, wired as the daemon wires
// them, and no engine.
class PlaceholdersTest : public ::testing::Test {
protected:
    PlaceholdersTest()
    {
        st.loggingReady = true;
        corvd::Dirwatcher dw;
        dw.Name = QStringLiteral("In");
        dw.ScanDirectory = QStringLiteral("/data/In");
        st.dirwatchers.push_back(dw);
    }
    corvd::Dirwatcher &dw() { return st.dirwatchers[0]; }
    QString sub(const QString &text) { return placeholders.substituteVariables(0, text); }

    QTemporaryDir tmp;
    corvane::ManualClock clock;
    corvtest::RecordingUi ui;
    corvd::DaemonState st;
    corvd::Logger log{st, clock, ui, false, [](corvd::LogKind, const QString &) {}};
    corvd::Placeholders placeholders{st, clock, log};

    // Three files found; the second is current.
    void threeFiles()
    {
        dw().Files.assign(4, corvd::ScannedFile{});
        for (int i = 0; i < 3; ++i) {
            auto &f = dw().Files[size_t(i)];
            f.FileName = QStringLiteral("f%1.txt").arg(i);
            f.ScanPathFileName = QStringLiteral("/data/In/f%1.txt").arg(i);
        }
        auto &f = dw().Files[1];
        f.ScanPathFileName = QStringLiteral("/data/In/sub/report.txt");
        f.ScanPath = QStringLiteral("/data/In/sub");
        f.FileName = QStringLiteral("report.txt");
        f.FileNameNoExt = QStringLiteral("report");
        f.FileNameExt = QStringLiteral("txt");
        f.SubDir = QStringLiteral("sub");
        f.FileSize = QStringLiteral(" 1234 ");
        f.FileTimestamp = QStringLiteral("03-Feb-2026 14:05:09");
        dw().FileCount = 3;
        dw().CurrentFile = 1;
    }
};

TEST_F(PlaceholdersTest, FileFieldsOfTheCurrentFile)
{
    threeFiles();
    const std::pair<const char *, const char *> cases[] = {
        {"<ScanPathFileName>", "/data/In/sub/report.txt"},
        {"<SCANPATH>", "/data/In/sub"},
        {"<filename>", "report.txt"},
        {"<FileNameNoExt>.bak", "report.bak"},
        {"<FileNameExt>", "txt"},
        {"<SubDir>", "sub"},
        {"<ScanDir>", "/data/In"},
        {"[<FileSize>]", "[1234]"},
        {"<FileTimeStamp>", "03-Feb-2026 14:05:09"},
        {"<CurrentFileNumber>/<TotalFileNumber>", "2/3"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(sub(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    // A name with blanks at either end is passed on as found.
    auto &f = dw().Files[1];
    f.ScanPath = QStringLiteral("/data/In/ sub ");
    f.ScanPathFileName = QStringLiteral("/data/In/ sub / report.txt ");
    f.FileName = QStringLiteral(" report.txt ");
    f.SubDir = QStringLiteral(" sub ");
    EXPECT_EQ(sub(QStringLiteral("[<ScanPathFileName>|<ScanPath>|<FileName>|<SubDir>]")),
              QStringLiteral("[/data/In/ sub / report.txt |/data/In/ sub | report.txt | sub ]"));
}

TEST_F(PlaceholdersTest, FileFieldsAreEmptyWithoutAFileOfThePresentList)
{
    const QString text = QStringLiteral("x<FileName>y<ScanDir><TotalFileNumber><CurrentFileNumber><SubDir>");
    EXPECT_EQ(sub(text), QStringLiteral("xy")); // a scheduled Dirwatcher: no file at all

    // Records of an earlier scan are still in the list but the scan found nothing.
    threeFiles();
    dw().FileCount = 0;
    EXPECT_EQ(sub(text), QStringLiteral("xy"));

    // A current index past the end of the list.
    dw().FileCount = 3;
    dw().CurrentFile = 3;
    EXPECT_EQ(sub(QStringLiteral("x<FileName><ScanPathFileName>y")), QStringLiteral("xy"));
    dw().CurrentFile = 7;
    dw().Files.resize(2);
    EXPECT_EQ(sub(QStringLiteral("x<FileName>y")), QStringLiteral("xy"));
}

TEST_F(PlaceholdersTest, ConstantsAndVariables)
{
    for (int n = 1; n <= 15; ++n) {
        dw().Constants[size_t(n)] = QStringLiteral("lc%1").arg(n);
        st.globalConstants[size_t(n)] = QStringLiteral("gc%1").arg(n);
        dw().LocalVariables[size_t(n - 1)] = QStringLiteral("lv%1").arg(n);
        st.globalVariables[size_t(n - 1)] = QStringLiteral("gv%1").arg(n);
    }
    dw().Constants[3].clear();
    const std::pair<const char *, const char *> cases[] = {
        {"<LC1>", "lc1"},   {"<lc15>", "lc15"}, {"<LC3>", ""},   {"<GC7>", "gc7"},
        {"<LV1>", "lv1"},   {"<LV15>", "lv15"}, {"<GV1>", "gv1"}, {"<gv15>", "gv15"},
        {"a<LC16>b", "ab"}, {"a<LC0>b", "ab"},  {"a<LC01>b", "ab"}, {"a<LCx>b", "ab"},
        {"a<GV>b", "ab"},   {"a<LV-1>b", "ab"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(sub(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(PlaceholdersTest, TextsThatAreNoPlaceholdersStayAndValuesAreNotSubstitutedAgain)
{
    st.globalVariables[0] = QStringLiteral("<FileName><GV1>");
    const std::pair<const char *, const char *> cases[] = {
        {"<Customer>", "<Customer>"},
        {"<>", "<>"},
        {"a<b", "a<b"},
        {"a<b<c>d", "a<b<c>d"}, // the name is "c", unknown
        {"x<GV1>y", "x<FileName><GV1>y"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(sub(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// A name never holds a "<": one that comes before a placeholder is text, as
// in the redirections, here-strings and here-documents of shell lines.
TEST_F(PlaceholdersTest, ALessThanSignBeforeAPlaceholderIsText)
{
    threeFiles();
    dw().Constants[1] = QStringLiteral("c1");
    const std::pair<const char *, const char *> cases[] = {
        {"wc -l < \"<ScanPathFileName>\"", "wc -l < \"/data/In/sub/report.txt\""},
        {"wc -l <<FileName>", "wc -l <report.txt"},
        {"cat <<EOF\nFile: <FileName>\nEOF", "cat <<EOF\nFile: report.txt\nEOF"},
        {"cat > out/m <<EOF\n<FileName>\nEOF", "cat > out/m <<EOF\nreport.txt\nEOF"},
        {"tr a-z A-Z <<< <FileNameNoExt>", "tr a-z A-Z <<< report"},
        {"gzip < \"<ScanPathFileName>\" > \"out/<FileName>.gz\"", "gzip < \"/data/In/sub/report.txt\" > \"out/report.txt.gz\""},
        {"a<<LC1>b", "a<c1b"},
        {"<x<LC16>y", "<xy"},        // a removed slot name after text
        {"<<>>", "<<>>"},            // the empty name stays as written
        {"<LC<Customer>", "<LC<Customer>"},
        {"a<b", "a<b"},
        {"a<b<c", "a<b<c"},          // no ">" at all
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(sub(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST_F(PlaceholdersTest, DateAndTimeComeFromTheClock)
{
    clock.setNow(QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9)));
    const std::pair<const char *, const char *> cases[] = {
        {"<hh>:<mm>", "14:05"},
        {"<HH:MM:SS>", "14:05:09"},
        {"<ss>", "09"},
        {"Report_<yyyy><date_mm><dd>.txt", "Report_20260203.txt"},
        {"<DD-MMM-YYYY>", "03-Feb-2026"},
        {"<MMM>/<yy>", "Feb/26"},
        {"<WeekNum>-<DayOfWeek>", "6-2"}, // a Tuesday in the sixth week
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(sub(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(PlaceholdersTest, AFailedSubstitutionIsReportedAndGivesNoText)
{
    bool ok = true;
    EXPECT_EQ(placeholders.substituteVariables(4 /* no such Dirwatcher */, QStringLiteral("a<FileName>b"), &ok),
              QString());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ui.contains(QStringLiteral("ERROR: COMMAND-INTERPRETER [")));
    EXPECT_EQ(ui.lines.back().level, 2);
    EXPECT_FALSE(st.commandFailed); // the caller decides

    corvd::Params params, out;
    params[2] = QStringLiteral("<LC1>");
    const corvd::ScriptRun run(st, 4);
    EXPECT_FALSE(placeholders.substituteParams(run, params, out));
}

TEST_F(PlaceholdersTest, ValuesKeepTheirLiteralMeaningInShellLinesCommandLinesAndKeys)
{
    using corvane::ParamLanguage;
    threeFiles();
    dw().LocalVariables[0] = QStringLiteral("v");
    const corvd::ScriptRun run(st, 0);
    auto shell = [&](const QString &line) {
        bool ok = false;
        const QString script = placeholders.substituteVariables(run, line, &ok, ParamLanguage::Shell);
        EXPECT_TRUE(ok);
        QProcess sh;
        sh.setWorkingDirectory(tmp.path());
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        EXPECT_TRUE(sh.waitForFinished(10000));
        return QString::fromUtf8(sh.readAllStandardOutput());
    };
    auto words = [&](const QString &line) {
        QStringList out;
        for (const auto &w : corvane::platform::splitCommandLine(
                 placeholders.substituteVariables(run, line, nullptr, ParamLanguage::CommandLine)))
            out << w.text;
        return out;
    };
    const QString hostile[] = {
        QStringLiteral("x; touch pwned"), QStringLiteral("$(touch pwned)"), QStringLiteral("`touch pwned`"),
        QStringLiteral("it's \"quoted\" \\ here"), QStringLiteral("a%{F4}.txt"), QString(), QStringLiteral("-n"),
    };
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        dw().Files[1].FileName = name;

        // In the quoting contexts of /bin/sh, and in a command substitution
        // inside quotes, the value arrives as written.
        EXPECT_EQ(shell(QStringLiteral("printf '[%s]' <FileName> \"<FileName>\" '<FileName>' <LV1>x "
                                       "\"$(printf '%s' \"<FileName>\")\"")),
                  QStringLiteral("[%1][%1][%1][vx][%1]").arg(name));
        EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("pwned"))));

        // A command line is split as typed; each value stays inside its word.
        QStringList expected{QStringLiteral("echo")};
        if (!name.isEmpty())
            expected << name; // an empty value standing alone leaves no word
        expected << QStringLiteral("in %1 2").arg(name) << QString() << QStringLiteral("v");
        EXPECT_EQ(words(QStringLiteral("echo <FileName> \"in <FileName> 2\" \"\" <LV1>")), expected);
    }

    // The user's own constants go in as written: a shell reads them as
    // code; a command line keeps each inside the word it stands in, as it
    // always has. Placeholders named in a constant stay text.
    dw().Files[1].FileName = QStringLiteral("x; touch pwned");
    dw().Constants[1] = QStringLiteral("| tr a-z A-Z");
    st.globalConstants[2] = QStringLiteral("-a \"b c\" <FileName>");
    EXPECT_EQ(shell(QStringLiteral("printf '%s' <FileName> <LC1>")), QStringLiteral("X; TOUCH PWNED"));
    EXPECT_EQ(words(QStringLiteral("echo <GC2> <FileName>")),
              (QStringList{QStringLiteral("echo"), QStringLiteral("-a \"b c\" <FileName>"),
                           QStringLiteral("x; touch pwned")}));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("pwned"))));

    // Keys: a value is typed as text; what the user wrote keeps its meaning.
    dw().Files[1].FileName = QStringLiteral("a%{F4}+(b)^~[c].txt");
    EXPECT_EQ(placeholders.substituteVariables(run, QStringLiteral("%f<FileName>{ENTER}"), nullptr,
                                                         ParamLanguage::KeySequence),
              QStringLiteral("%fa{%}{{}F4{}}{+}{(}b{)}{^}{~}{[}c{]}.txt{ENTER}"));
    // Unknown names and plain text parameters stay as they were.
    EXPECT_EQ(placeholders.substituteVariables(run, QStringLiteral("'<nope>'"), nullptr, ParamLanguage::Shell),
              QStringLiteral("'<nope>'"));
    corvd::Params params, out;
    params[1] = QStringLiteral("echo <FileName>");
    params[2] = QStringLiteral("<FileName>");
    const corvane::ParamLanguages languages{{1, ParamLanguage::Shell}, {3, ParamLanguage::KeySequence}};
    ASSERT_TRUE(placeholders.substituteParams(run, params, out, &languages));
    EXPECT_EQ(out[1], QStringLiteral("export CORVANE_V1='a%{F4}+(b)^~[c].txt'; echo \"${CORVANE_V1}\""));
    EXPECT_EQ(out[2], QStringLiteral("a%{F4}+(b)^~[c].txt"));

    // A line break in a file name would be typed as Return: the keys are
    // refused with a level-2 error, and the command does not run.
    dw().Files[1].FileName = QStringLiteral("a\nb");
    params[3] = QStringLiteral("x<FileName>");
    EXPECT_FALSE(placeholders.substituteParams(run, params, out, &languages));
    EXPECT_TRUE(ui.contains(QStringLiteral("ERROR: COMMAND-INTERPRETER [The value of <FileName> holds the control "
                                           "character 0x0a, which would be typed as a key: nothing is typed]")));
    EXPECT_EQ(ui.lines.back().level, 2);
}

} // namespace

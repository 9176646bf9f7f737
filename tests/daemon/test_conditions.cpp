// The conditions of IfThenElse: every operator with its true, false and error
// outcomes, the case flag, and the process and window tests on real
// processes and a real X display.
#include "workflow_support.h"

#include "tests/support/XServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <sys/xattr.h>

using namespace wftest;

namespace {

// Error is kept apart from False because a condition that cannot be evaluated must run neither
// branch.
enum class Outcome { True, False, Error };

// The fields are the texts a script line would hold. The case flag is therefore "1" or "0" and not
// a bool, and numbers reach the condition unparsed.
struct Case {
    const char *op, *a, *b, *caseSensitive;
    Outcome expected;
};

// Each test gets a Dirwatcher called Main and one ScriptRun for it. Most checks go through run(),
// which evaluates a single condition directly; the test without a display instead gives Main
// script lines and executes them with the same ScriptRun.
class Conditions : public Fixture {
protected:
    Conditions()
    {
        main = addDirwatcher(QStringLiteral("Main"));
        run_ = runOf(main);
    }
    // Runs IfThenElse with Then = Abort and Else = Continue: the abort flag
    // tells which branch ran; an error runs neither and sets the failure flag.
    Outcome run(const QString &op, const QString &a, const QString &b, const QString &caseSensitive = QStringLiteral("1"))
    {
        // The run and the state are reused for each call, so both flags are cleared first.
        // Otherwise one failed condition would make all later ones in the test read as Error.
        st().commandFailed = false;
        run_->abort = false;
        // Entries 1, 2 and 3 are the left operand, the operator and the right operand, and 20 is
        // the case flag. Entries 10 and 16 switch on the two branch actions.
        engine->workflow().runIfThenElse(*run_, params({{1, a}, {2, op}, {3, b}, {10, QStringLiteral("True")},
                                                 {16, QStringLiteral("True")}, {20, caseSensitive}}));
        // The failure flag has to be looked at first: an error runs no branch and leaves abort
        // false, which would otherwise pass for False.
        if (st().commandFailed)
            return Outcome::Error;
        return run_->abort ? Outcome::True : Outcome::False;
    }
    int main = 0;
    std::unique_ptr<corvd::ScriptRun> run_;
};

const char *name(Outcome o) { return o == Outcome::True ? "true" : o == Outcome::False ? "false" : "error"; }

} // namespace

// The plain operators compare numbers and their String twins compare text. So "2" is less than
// "10" for LessThen, but not for LessThenString, where the character 2 sorts after 1. With the
// case flag on, "a" sorts after "B"; with it off, before.
TEST_F(Conditions, ComparisonsAndNumbers)
{
    // Blanks inside a number are skipped (" 1 2" is 12), text without a number counts as 0, and &H
    // and &O mark hexadecimal and octal. Halves round to the even neighbour, so 2.5 becomes 2 and
    // 3.5 becomes 4, both even. Neither -7 nor any other row makes a negative number odd. Values
    // outside the signed 32-bit range, such as 1e10, are an Error for the parity tests, while an
    // unknown operator is merely False.
    const Case cases[] = {
        {"Equals", "10", "10.0", "1", Outcome::True},
        {"Equals", "abc", "0", "1", Outcome::True},
        {"Equals", " 1 2", "12", "1", Outcome::True},
        {"Equals", "1", "2", "1", Outcome::False},
        {"EqualsString", "10", "10.0", "1", Outcome::False},
        {"EqualsString", "abc", "abc", "1", Outcome::True},
        {"EqualsString", "abc", "ABC", "1", Outcome::False},
        {"EqualsString", "abc", "ABC", "0", Outcome::True},
        {"NotEquals", "1", "2", "1", Outcome::True},
        {"NotEquals", "1", "1.0", "1", Outcome::False},
        {"NotEqualsString", "a", "A", "1", Outcome::True},
        {"NotEqualsString", "a", "A", "0", Outcome::False},
        {"LessThen", "2", "10", "1", Outcome::True},
        {"LessThen", "10", "2", "1", Outcome::False},
        {"LessThenString", "2", "10", "1", Outcome::False},
        {"LessThenString", "a", "B", "1", Outcome::False},
        {"LessThenString", "a", "B", "0", Outcome::True},
        {"GreaterThen", "-1", "-2", "1", Outcome::True},
        {"GreaterThen", "3", "3", "1", Outcome::False},
        {"GreaterThenString", "b", "a", "1", Outcome::True},
        {"GreaterThenString", "a", "b", "1", Outcome::False},
        {"LessEquals", "3", "3", "1", Outcome::True},
        {"LessEquals", "4", "3", "1", Outcome::False},
        {"LessEqualsString", "abc", "abc", "1", Outcome::True},
        {"LessEqualsString", "b", "a", "1", Outcome::False},
        {"GreaterEquals", "3", "3.0", "1", Outcome::True},
        {"GreaterEquals", "2", "3", "1", Outcome::False},
        {"GreaterEqualsString", "b", "b", "1", Outcome::True},
        {"GreaterEqualsString", "a", "b", "1", Outcome::False},
        {"ContainsString", "Report.PDF", "pdf", "1", Outcome::True},
        {"ContainsString", "Report.PDF", "pdf", "0", Outcome::True},
        {"ContainsString", "abc", "", "1", Outcome::True},
        {"ContainsString", "abc", "x", "1", Outcome::False},
        {"IsOdd", "7", "", "1", Outcome::True},
        {"IsOdd", "-7", "", "1", Outcome::False},
        {"IsEven", "-7", "", "1", Outcome::True},
        {"IsEven", "2.5", "", "1", Outcome::True},
        {"IsEven", "3.5", "", "1", Outcome::True},
        {"IsOdd", "3.5", "", "1", Outcome::False},
        {"IsEven", "7", "", "1", Outcome::False},
        {"IsOdd", "1e10", "", "1", Outcome::Error},
        {"IsEven", "-3000000000", "", "1", Outcome::Error},
        {"Equals", "&H10", "16", "1", Outcome::True},
        {"Equals", "&HFF", "255", "1", Outcome::True},
        {"Equals", "&O17", "15", "1", Outcome::True},
        {"GreaterThen", "&H10", "9", "1", Outcome::True},
        {"Equal", "1", "1", "1", Outcome::False},   // not an operator
        {"equals", "1", "1", "1", Outcome::False},  // operators keep their case
    };
    for (const Case &c : cases) {
        const Outcome got = run(QString::fromUtf8(c.op), QString::fromUtf8(c.a), QString::fromUtf8(c.b),
                                QString::fromUtf8(c.caseSensitive));
        // A mismatch does not end the loop, so one run lists each row that fails, with its
        // operands and the outcome it gave.
        EXPECT_EQ(got, c.expected) << c.a << " " << c.op << " " << c.b << " (case " << c.caseSensitive << "): got "
                                   << name(got);
    }
}

TEST_F(Conditions, FilesAndDirectories)
{
    const QString d = path(QStringLiteral("cond"));
    corvtest::writeFile(d + QStringLiteral("/a.txt"), "a");
    corvtest::writeFile(d + QStringLiteral("/[odd] name.txt"), "a");
    corvtest::writeFile(d + QStringLiteral("/.hidden"), "h");
    // This name has no leading dot, so only the attribute set below can make the file count as
    // hidden.
    const QString attrHidden = corvtest::writeFile(d + QStringLiteral("/sys.dat"), "s");
    // Not every file system takes user attributes. The result is kept so that the check relying on
    // it can be left out where the call fails.
    const bool haveXattr =
        ::setxattr(QFile::encodeName(attrHidden).constData(), "user.corvane.attributes", "S", 1, 0) == 0;
    QDir().mkpath(d + QStringLiteral("/sub"));
    QDir().mkpath(d + QStringLiteral("/.hiddendir"));

    // Each path is appended to the test folder. "/[odd]*.txt" is the row that proves brackets are
    // literal: as a character class it would need a name starting with o or d, and there is none.
    // The two operators are not mirror images: FileExists refuses a folder, but DirectoryExists
    // accepts the plain file a.txt. Hidden entries count for neither, and a backslash works as a
    // separator.
    const Case cases[] = {
        {"FileExists", "/a.txt", "", "1", Outcome::True},
        {"FileExists", "/A.TXT", "", "1", Outcome::False},  // paths keep their case
        {"FileExists", "/missing.txt", "", "1", Outcome::False},
        {"FileExists", "/*.txt", "", "1", Outcome::True},
        {"FileExists", "/?.txt", "", "1", Outcome::True},
        {"FileExists", "/*.doc", "", "1", Outcome::False},
        {"FileExists", "/*.*", "", "1", Outcome::True},
        {"FileExists", "/[odd] name.txt", "", "1", Outcome::True},
        {"FileExists", "/[o]*", "", "1", Outcome::False}, // "[" is no wildcard
        {"FileExists", "/[odd]*.txt", "", "1", Outcome::True}, // and "]" neither
        {"FileExists", "/.hidden", "", "1", Outcome::False},
        {"FileExists", "/sub", "", "1", Outcome::False},
        {"FileExists", "\\a.txt", "", "1", Outcome::True},
        {"DirectoryExists", "/sub", "", "1", Outcome::True},
        {"DirectoryExists", "/sub/", "", "1", Outcome::True},
        {"DirectoryExists", "/su*", "", "1", Outcome::True},
        {"DirectoryExists", "/a.txt", "", "1", Outcome::True},
        {"DirectoryExists", "/nothere", "", "1", Outcome::False},
        {"DirectoryExists", "/.hiddendir", "", "1", Outcome::False},
    };
    for (const Case &c : cases) {
        const QString a = QDir::toNativeSeparators(d) + QString::fromUtf8(c.a);
        const Outcome got = run(QString::fromUtf8(c.op), a, {}, QStringLiteral("1"));
        EXPECT_EQ(got, c.expected) << c.op << " " << c.a << ": got " << name(got);
    }
    if (haveXattr) {
        EXPECT_EQ(run(QStringLiteral("FileExists"), attrHidden, {}), Outcome::False);
    }
    // The case flag (which the dialogs leave off for these tests) does not
    // change a path: names differ by case here.
    for (const char *op : {"FileExists", "DirectoryExists"}) {
        // True is expected for both operators, as a plain file also satisfies DirectoryExists. The
        // upper-case name below must stay False although the flag is off.
        EXPECT_EQ(run(QString::fromLatin1(op), d + QStringLiteral("/a.txt"), {}, QStringLiteral("0")), Outcome::True);
        EXPECT_EQ(run(QString::fromLatin1(op), d + QStringLiteral("/A.TXT"), {}, QStringLiteral("0")), Outcome::False);
    }
    // An empty path is False, unlike an empty program name in ProcesRunning, which is True.
    EXPECT_EQ(run(QStringLiteral("FileExists"), QString(), {}), Outcome::False);
}

TEST_F(Conditions, ProcessesAreFoundByTheirProgramPath)
{
    // The helper runs from a copy in the test's own folder, so its path belongs to no other
    // process on the machine. The False results before the start rely on that.
    const QString sleeper = ownCopy(QStringLiteral("sleeper"));
    const QString unique = path(QStringLiteral("bin/sleeper"));
    EXPECT_EQ(run(QStringLiteral("ProcesRunning"), unique, {}), Outcome::False);
    EXPECT_FALSE(engine->workflow().isProcessRunning(unique));

    QProcess first, second;
    first.start(sleeper, {QStringLiteral("60")});
    // Without this wait the lookup could come before the program is running under its own path.
    ASSERT_TRUE(first.waitForStarted());
    EXPECT_EQ(run(QStringLiteral("ProcesRunning"), unique, {}), Outcome::True);
    // letter case does not count, also with the case flag off
    EXPECT_EQ(run(QStringLiteral("ProcesRunning"), unique.toLower(), {}, QStringLiteral("0")), Outcome::True);
    EXPECT_EQ(run(QStringLiteral("ProcesRunning"), QString(), {}), Outcome::True);
    // One instance is enough for ProcesRunning but not for isProcessRunningTwice, which turns true
    // once the second copy is up.
    EXPECT_FALSE(engine->workflow().isProcessRunningTwice(unique));

    second.start(sleeper, {QStringLiteral("60")});
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_TRUE(engine->workflow().isProcessRunningTwice(unique));

    first.kill();
    second.kill();
    // Waiting also collects the ended children. Until then a killed process can still have an
    // entry in the process table, and the last check could meet it.
    first.waitForFinished();
    second.waitForFinished();
    EXPECT_EQ(run(QStringLiteral("ProcesRunning"), unique, {}), Outcome::False);
}

TEST_F(Conditions, WindowsAreFoundByTitleOnTheDisplay)
{
    CORVTEST_REQUIRE_X_SERVER(x);
    // The scope object points the code at the test's X server for as long as this test body lasts.
    const corvtest::DisplayScope onDisplay(x->display());
    // The process id keeps test programs that run side by side from finding each other's windows.
    const QString title = QStringLiteral("Corvane test window %1").arg(QCoreApplication::applicationPid());

    EXPECT_EQ(run(QStringLiteral("WindowExists"), title, {}), Outcome::False);
    QProcess win;
    win.start(helperPath(QStringLiteral("xwindow")), {title});
    // The helper's first output is taken as the sign that its window is up, so the title is not
    // looked for earlier. The long limit is for slow machines and costs nothing when the helper
    // answers at once.
    ASSERT_TRUE(win.waitForReadyRead(60000))
        << "the window helper did not come up: state " << int(win.state()) << " exit " << win.exitCode() << " "
        << win.readAllStandardError().toStdString();
    EXPECT_EQ(run(QStringLiteral("WindowExists"), title, {}), Outcome::True);
    EXPECT_EQ(run(QStringLiteral("WindowExists"), title.toUpper(), {}), Outcome::True); // not case-sensitive
    // The first ten characters, "Corvane te", must not match: a title is compared as a whole and
    // not as a prefix.
    EXPECT_EQ(run(QStringLiteral("WindowExists"), title.left(10), {}), Outcome::False); // the whole title
    win.kill();
    win.waitForFinished();
    // The server drops the window once it has seen the client go.
    Outcome after = Outcome::True;
    // The loop ends at the first result other than True, or after 1000 pauses of 10 ms. An Error
    // also ends it and then fails the check below, so it cannot pass for a vanished window.
    for (int waited = 0; waited < 10000 && after == Outcome::True; waited += 10) {
        after = run(QStringLiteral("WindowExists"), title, {});
        if (after == Outcome::True)
            ::poll(nullptr, 0, 10);
    }
    EXPECT_EQ(after, Outcome::False);
    for (auto &l : ui.lines)
        if (l.text.startsWith(QLatin1String("ERROR")))
            ADD_FAILURE() << l.text.toStdString();
}

// A daemon without a display is the usual case: no window exists there, so
// the condition is False; that is no failure, and an armed ErrorAction must
// leave the file alone. The warning comes once per daemon run.
TEST_F(Conditions, WindowTestWithoutDisplayIsFalseAndNoFailure)
{
    WF_REQUIRE(runnerWorks(), "The script runner");
    // The environment belongs to the whole process, so DISPLAY is put back right after the script
    // has run and before the first check that could leave the test early.
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const QString file = corvtest::writeFile(path(QStringLiteral("in/keep.txt")), "data");
    // This makes keep.txt the file that the ErrorAction below would delete, so its survival shows
    // that no failure was raised.
    setCurrentFile(main, file);
    const int loop = addDirwatcher(QStringLiteral("Loop"), QStringLiteral("TIME"));
    addLine(loop, QStringLiteral("LoopRan"));
    const QString title = QStringLiteral("Some Window"), op = QStringLiteral("WindowExists"), T = QStringLiteral("True");
    addLine(main, QStringLiteral("ErrorAction"), {{3, T}, {7, QStringLiteral("0")}}); // delete the file on a failure
    // The script asks for the window three times, twice through IfThenElse and once through
    // DoWhile between them. A warning given per check, or per kind of command, would therefore be
    // counted more than once.
    addLine(main, QStringLiteral("IfThenElse"), {{1, title}, {2, op}, {10, T}, {16, T}});
    addLine(main, QStringLiteral("DoWhile"), {{1, title}, {2, op}, {5, QStringLiteral("Loop")}, {6, QStringLiteral("1")}});
    addLine(main, QStringLiteral("IfThenElse"), {{1, title}, {2, op}, {10, T}, {16, T}});
    addLine(main, QStringLiteral("AfterTheTests"));

    // The whole script goes through the runner here instead of run(), because ErrorAction and
    // DoWhile work only together with the lines around them.
    engine->runner().executeCommandScript(*run_);
    qputenv("DISPLAY", saved);

    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(st().commandFailed);
    EXPECT_FALSE(run_->abort); // the Else branch (Continue) ran both times
    // The checks on the file and the flags come before this requirement, so they still count where
    // logging does not work.
    WF_REQUIRE(loggerWorks(), "Logging");
    int warnings = 0;
    for (const auto &l : ui.lines) {
        if (l.text.startsWith(QLatin1String("WARNING: Window conditions cannot be checked without a display"))) {
            ++warnings;
            EXPECT_EQ(l.level, 1);
        }
        EXPECT_FALSE(l.text.startsWith(QLatin1String("ERROR"))) << l.text.toStdString();
    }
    EXPECT_EQ(warnings, 1);
    // The right operand is empty, which leaves the blank in front of the closing bracket.
    EXPECT_TRUE(logged(QStringLiteral("IfThenElse result is FALSE (Some Window <WindowExists> )"), 0));
    EXPECT_FALSE(logged(QStringLiteral("<LOOPRAN>")));          // the loop's condition never held
    EXPECT_TRUE(logged(QStringLiteral("<AFTERTHETESTS>")));     // and the script ran to its end
}

TEST_F(Conditions, ResultLineShowsTheComparedOperands)
{
    WF_REQUIRE(loggerWorks(), "Logging");
    run(QStringLiteral("Equals"), QStringLiteral("5"), QStringLiteral("5"));
    EXPECT_TRUE(logged(QStringLiteral("IfThenElse result is TRUE (5 <Equals> 5)"), 0));
    run(QStringLiteral("LessThenString"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("0"));
    // With the case flag off the line shows the folded operands, so "a" is logged as "A". It
    // reports what was compared, not what the script holds.
    EXPECT_TRUE(logged(QStringLiteral("IfThenElse result is TRUE (A <LessThenString> B)"), 0));
    // The two result lines logged above would match the last check, so they are cleared before
    // logging of internal commands is switched off.
    ui.lines.clear();
    st().settings.AutoLogInternalCommands = 0;
    run(QStringLiteral("Equals"), QStringLiteral("5"), QStringLiteral("5"));
    EXPECT_FALSE(logged(QStringLiteral("IfThenElse result")));
}

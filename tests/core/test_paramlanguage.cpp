// Values from outside in shell lines, command lines and typed keys: run
// through the real /bin/sh (and dash and bash where a line could be read
// again), each hostile name comes out as written and plants nothing, in
// every lexical context a line may put it in; where a value could be read
// as code again by something the reader cannot follow, the line is refused.
#include "core/ParamLanguage.h"
#include "core/ShellLine.h"
#include "tests/support/HostileNames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>
#include <random>

using namespace corvane;
using corvtest::kHostileNames;
using corvtest::kShells;

namespace {

// The line with each "@" a place of `value` (named <FileName>).
LinePieces piecesOf(const QString &line, const QString &value)
{
    LinePieces pieces;
    const QStringList parts = line.split(QLatin1Char('@'));
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (k > 0)
            pieces.append(LinePiece{value, true, QStringLiteral("<FileName>")});
        if (!parts[k].isEmpty())
            pieces.append(LinePiece{parts[k]});
    }
    return pieces;
}

struct ShellRun {
    QString out;
    QString error;
};

class RealShell : public ::testing::Test {
protected:
    RealShell()
    {
        // A glob that expanded would show this name.
        QFile(tmp.filePath(QStringLiteral("globbed"))).open(QIODevice::WriteOnly);
    }
    ShellRun run(const QString &line, const QString &value, const QString &shell = QStringLiteral("/bin/sh"))
    {
        const ShellLine quoted = quoteShellLine(piecesOf(line, value));
        if (!quoted.error.isEmpty())
            return {{}, quoted.error};
        return {runScript(shell, {QStringLiteral("-c"), shellScript(quoted)}), {}};
    }
    // A command line's words started as a program (no shell).
    ShellRun runCommandLine(const QString &line, const QString &value)
    {
        const CommandWords words = commandWords(splitCommandPieces(piecesOf(line, value)));
        if (!words.error.isEmpty() || words.words.isEmpty())
            return {{}, words.error};
        return {runScript(words.words[0], words.words.mid(1)), {}};
    }
    // A line refused for `refusal`, naming the value; or (refusal empty)
    // run, printing `prints` with %1 the value. Nothing planted either way.
    void expectOutcome(const ShellRun &out, const char *refusal, const char *prints, const QString &value)
    {
        if (*refusal) {
            EXPECT_TRUE(out.error.startsWith(QLatin1String("The value of <FileName> "))) << out.error.toStdString();
            EXPECT_TRUE(out.error.contains(QString::fromUtf8(refusal))) << out.error.toStdString();
        } else {
            EXPECT_EQ(out.error.toStdString(), "");
            EXPECT_EQ(out.out.toStdString(), QString::fromUtf8(prints).replace(QLatin1String("%1"), value).toStdString());
        }
        EXPECT_EQ(planted(), QStringList());
    }
    // Each line with each hostile name under dash and bash.
    struct Outcome {
        const char *line, *refusal; // refusal empty: runs and prints `prints`
        const char *prints;
    };
    void expectEverywhere(std::initializer_list<Outcome> rows)
    {
        for (const Outcome &r : rows) {
            for (const QString &name : kHostileNames) {
                for (const QString &shell : kShells) {
                    const QString line = QString::fromUtf8(r.line);
                    SCOPED_TRACE(("line: " + line + "\nname: " + name + "\nshell: " + shell).toStdString());
                    expectOutcome(run(line, name, shell), r.refusal, r.prints, name);
                }
            }
        }
    }
    QString runScript(const QString &program, const QStringList &args)
    {
        QProcess sh;
        sh.setWorkingDirectory(tmp.path());
        sh.start(program, args);
        sh.closeWriteChannel(); // a line that reads its input gets none
        EXPECT_TRUE(sh.waitForFinished(20000));
        return QString::fromUtf8(sh.readAllStandardOutput());
    }
    // Files that a name made the shell create.
    QStringList planted() const
    {
        return QDir(tmp.path()).entryList({QStringLiteral("P*")}, QDir::Files);
    }

    QTemporaryDir tmp;
};


TEST_F(RealShell, EveryNameStaysLiteralInEveryContext)
{
    // Line ("@" is the value's place) and what it prints (%1 the value).
    struct Row {
        const char *line;
        const char *prints;
    };
    const Row rows[] = {
        {"printf '[%s]' @", "[%1]"},
        {"printf '[%s]' x@y", "[x%1y]"},
        {"printf '[%s]' \"@\"", "[%1]"},
        {"printf '[%s]' '@'", "[%1]"},
        {"printf '[%s]' 'in '@' and '\"@\"", "[in %1 and %1]"},
        {"printf '[%s]' \\@", "[%1]"},
        {"printf '[%s]' \"\\@\"", "[%1]"},
        {"printf '[%s]' \"$(printf '%s' @)\"", "[%1]"},
        {"printf '[%s]' \"$(printf '%s' \"@\")\"", "[%1]"},
        {"printf '[%s]' \"$(printf '%s' \"$(printf '%s' '@')\")\"", "[%1]"},
        {"printf '[%s]' \"`printf '%s' @`\"", "[%1]"},
        {"printf '[%s]' \"`printf '%s' \"@\"`\"", "[%1]"},
        {"printf '[%s]' \"`printf '%s' \\\"\\`printf '%s' @\\`\\\"`\"", "[%1]"},
        {"printf '[%s]' \"${unset-@}\" ${unset:-@}", "[%1][%1]"},
        {"sh -c 'printf \"[%s]\" \"${1#@}\" ${1#@}' sh @tail", "[tail][tail]"},
        {"printf '[%s]' \"$(case @ in *) printf '%s' @;; esac)\"", "[%1]"},
        {"cat <<EOF\n[@]\nEOF\nprintf done", "[%1]\ndone"},
        {"cat <<-E1; cat <<'E2'\n\t[@]\n\tE1\n(@)\nE2", "[%1]\n(%1)\n"},
        {"printf '[%s]' @ # @ it's `", "[%1]"},
        {"sh -c 'printf \"[%s]\" @'", "[%1]"},
        {"sh -c 'printf \"[%s]\" \"@\" \"$(printf \"%s\" @)\"'", "[%1][%1]"},
        {"sh -c \"printf '[%s]' @\"", "[%1]"},
        {"sh -ec \"sh -c 'printf \\\"[%s]\\\" @'\"", "[%1]"},
        {"eval 'printf \"[%s]\" @'", "[%1]"},
        {"trap 'printf \"[%s]\" @' EXIT", "[%1]"},
        {"sh -c 'printf \"[%s]\" \"$1\"' sh @", "[%1]"},
        {"env -i /bin/sh -c 'printf \"[%s]\" @'", "[]"},
    };
    for (const Row &r : rows) {
        for (const QString &name : kHostileNames) {
            const QString line = QString::fromUtf8(r.line);
            SCOPED_TRACE(("line: " + line + "\nname: " + name).toStdString());
            const ShellRun out = run(line, name);
            // A line break in a here-document whose delimiter is quoted could
            // end the document: refused rather than run.
            if (line.contains(QLatin1String("'E2'")) && name.contains(QLatin1Char('\n'))) {
                EXPECT_TRUE(out.error.contains(QLatin1String("line break"))) << out.error.toStdString();
                continue;
            }
            EXPECT_EQ(out.error.toStdString(), "");
            EXPECT_EQ(out.out.toStdString(), QString::fromUtf8(r.prints).replace(QLatin1String("%1"), name).toStdString());
            EXPECT_EQ(planted(), QStringList());
        }
    }
}

TEST_F(RealShell, PlacesThatCannotKeepAValueLiteralAreRefused)
{
    struct Row {
        const char *line, *value, *refusal; // refusal empty: runs and prints `prints`
        const char *prints;
    };
    const Row rows[] = {
        {"printf '%s' $((@ * 2))", "21", "", "42"},
        {"printf '%s' $((@ * 2))", "a[$(touch P1)]", "not a whole number", ""},
        {"x=abcdef; printf '%s' ${x:@}", "x", "not a whole number", ""},
        {"printf '%s' $((${unset:-@} + 1))", "x[$(touch P1)]", "not a whole number", ""},
        {"printf '%s' $(($(printf %s @ | wc -c) + 1))", "a;b", "output becomes part of arithmetic", ""},
        {"v=@; printf '%s' \"$v\"", "x", "", "x"},
        {"printf '%s' $@", "HOME", "follows a \"$\"", ""},
        {"printf '%s' \"${@}\"", "HOME", "would name a variable", ""},
        {"sh -c @", "touch P2", "nested shell", ""},
        {"sh -c 'printf %s '@", "x;touch P3", "nested shell", ""},
        {"sh -c \"printf %s $(printf %s @)\"", "x;touch P4", "nested shell", ""},
        {"eval printf %s @", "x;touch P5", "nested shell", ""},
        {"cat <<@\nx\n", "EOF", "delimiter of a here-document", ""},
        {"cat <<'E'\n@\nE\ntouch P6", "E", "would end a here-document", ""},
        {"printf '%s' \"$(printf '%s' \"$(printf '%s' \"$(printf '%s' @)\")\")\"", "deep", "", "deep"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        const ShellRun out = run(QString::fromUtf8(r.line), QString::fromUtf8(r.value));
        if (*r.refusal) {
            EXPECT_TRUE(out.error.contains(QString::fromUtf8(r.refusal))) << out.error.toStdString();
            EXPECT_TRUE(out.error.contains(QLatin1String("<FileName>"))) << out.error.toStdString();
        } else {
            EXPECT_EQ(out.error, QString());
            EXPECT_EQ(out.out, QString::fromUtf8(r.prints));
        }
        EXPECT_EQ(planted(), QStringList());
    }
    // Nesting without end is refused, not followed into.
    QString deep = QStringLiteral("@");
    for (int k = 0; k < 200; ++k)
        deep = QStringLiteral("$(") + deep + QLatin1Char(')');
    EXPECT_TRUE(run(deep, QStringLiteral("x")).error.contains(QLatin1String("too deeply")));
    // So is a value handed on through more variables than the reader
    // follows: here bash evaluates it as arithmetic once v1 holds it.
    QString chain = QStringLiteral("i=0; while [ $i -lt 90 ]; do echo $(( v1 )); ");
    for (int k = 1; k < 80; ++k)
        chain += QStringLiteral("v%1=$v%2; ").arg(k).arg(k + 1);
    chain += QStringLiteral("v80=@; i=$((i + 1)); done");
    const ShellRun chained = run(chain, QStringLiteral("a[$(touch P7)]"), QStringLiteral("/bin/bash"));
    EXPECT_TRUE(chained.error.contains(QLatin1String("more variables"))) << chained.error.toStdString();
    EXPECT_EQ(planted(), QStringList());
}

// Lines where something other than the outer shell, or a nested shell the
// reader follows, would read the text holding the value: each ran code from
// a hostile name before. Each is refused, or (where the reader now follows
// the nested shell) runs with the value literal.
TEST_F(RealShell, ValuesThatCouldBeReadAsCodeAgainAreRefused)
{
    expectEverywhere({
        // A command word built from an expansion.
        {"$SHELL -c 'printf %s @'", "named by the expansion", ""},
        {"${SHELL} -c 'printf %s @'", "named by the expansion", ""},
        {"\"$SHELL\" -c 'printf %s @'", "named by the expansion", ""},
        {"S=sh; $S -c 'printf %s @'", "named by the expansion", ""},
        {"$(printf sh) -c 'printf %s @'", "named by the expansion", ""},
        {"env $SHELL -c 'printf %s @'", "built from an expansion", ""},
        {"/bin/s? -c 'printf %s @'", "named by the expansion", ""},
        // Options and "--" around -c, a quoted command word: followed now.
        {"sh -c -- 'printf \"[%s]\" @'", "", "[%1]"},
        {"sh -c -x 'printf \"[%s]\" @' 2>/dev/null", "", "[%1]"},
        {"sh -o errexit -c 'printf \"[%s]\" @'", "", "[%1]"},
        {"\"sh\" -c 'printf \"[%s]\" @'", "", "[%1]"},
        {"timeout 5 s\\h -ec 'printf \"[%s]\" @'", "", "[%1]"},
        {"bash --norc -c 'printf \"[%s]\" @'", "", "[%1]"},
        {"bash --rcfile /dev/null -c 'printf %s @'", "which the line reader does not model", ""},
        {"sh -c - 'printf %s @'", "which the line reader does not model", ""},
        // A value kept for later reading.
        {"S='printf %s @'; sh -c \"$S\"", "(kept in $S)", ""},
        {"S='printf %s @'; eval \"$S\"", "(kept in $S)", ""},
        {"S=$(printf %s 'printf %s @'); eval \"$S\"", "(kept in $S)", ""},
        {"alias p='printf %s @'\neval p", "argument of alias", ""},
        {"export S='printf %s @'; sh -c 'eval \"$S\"'", "(kept in $S)", ""},
        {"for S in 'printf %s @'; do eval \"$S\"; done", "(kept in $S)", ""},
        {"f() { eval \"$1\"; }; f 'printf %s @'", "defines a function", ""},
        {"read -r S <<EOF\nprintf %s @\nEOF\neval \"$S\"", "(kept in $S)", ""},
        // What a loop, read or printf -v fills never goes into a setting.
        {"for PATH in @; do ls; done", "would set PATH", ""},
        {"read -r PATH <<EOF\n@\nEOF\nls", "would set PATH", ""},
        {"bash -c 'printf -v IFS %s \"$1\"' sh @", "would set IFS", ""},
        {": ${CDPATH=@}", "would set CDPATH", ""},
        {"bash -c 'printf -vn %s \"$1\"; echo $(( n ))' sh @", "(kept in $n)", ""},
        {"bash -c 'n=$1; printf -va[n] %s x' sh @", "a name with a subscript", ""},
        // A nested shell's positional parameters hold the value there.
        {"sh -c 'eval \"$1\"' sh 'printf %s @'", "positional parameter", ""},
        {"sh -c 'for a; do eval \"$a\"; done' sh 'printf %s @'", "positional parameter", ""},
        {"bash -c 'echo $(( $1 ))' sh @", "positional parameter", ""},
        {"bash -c 'test -v \"$1\"' sh @", "positional parameter", ""},
        // Shells whose words the reader does not model, also behind a wrapper.
        {"zsh -c 'emulate sh -c \"$1\"' zsh 'printf %s @'", "a shell whose grammar the line reader does not follow", ""},
        {"env ksh -c 'printf %s @'", "a shell whose grammar the line reader does not follow", ""},
        {"find . -maxdepth 0 -exec ssh host 'printf %s @' ';'", "hands its arguments to a shell", ""},
        // A shell reading the value on its standard input.
        {"printf '%s\\n' 'printf %s @' | sh", "standard input", ""},
        {"sh <<EOF\nprintf %s @\nEOF", "standard input", ""},
        {"bash <<< 'printf %s @'", "standard input", ""},
        {"printf '%s\\n' 'printf %s @' > s; sh < s", "standard input", ""},
        // A command's output read as arithmetic by bash.
        {"bash -c 'echo $(( $(printf %s @) ))'", "output becomes part of arithmetic", ""},
        // bash's $'...' inside "${ }", after which bash would split the value.
        {"printf '[%s]' ${x-$'\\'\"' @ '}\"'}", "bash's $'...'", ""},
    });
    // Without a value, nothing of this is refused: the user's own line runs
    // as written.
    EXPECT_EQ(quoteShellLine(piecesOf(QStringLiteral("S=sh; $S -c 'f() { :; }; f' | sh"), {})).error, QString());
}

// Programs that may start another: a program the reader does not know
// (setarch, prlimit, choom, ...) may start any later word, so a shell, a
// runner or an expansion among its words has the words after it judged as
// that command's; launchers of the table are read with their whole option
// grammar (clusters, abbreviations, "--opt=value"); xargs and find -exec are
// judged where they put their input; a value never names the program. Each
// line ran code from a hostile name before; now it is refused or keeps the
// name literal.
TEST_F(RealShell, ProgramsThatStartOthersRunNoValueAsCode)
{
    expectEverywhere({
        // A value that names the folder or root where what follows runs
        // decides which file a relative name there is.
        {"cd @ && sh ./run.sh", "names the folder, or the root", ""},
        {"d=@; cd \"$d\" && . ./run.sh", "names the folder, or the root", ""},
        {"pushd out/@ >/dev/null; ./run.sh", "names the folder, or the root", ""},
        {"env -C @ ./run.sh", "names the folder, or the root", ""},
        {"env --chdir out/@ ./run.sh", "names the folder, or the root", ""},
        {"sudo -D @ ./run.sh", "names the folder, or the root", ""},
        {"chroot @ /bin/sh -c true", "names the folder, or the root", ""},
        // A value that completes a name an unknown program may start
        // ("s" and "h" make "sh").
        {"setarch x86_64 s@ -c true", "completes a name", ""},
        {"setarch x86_64 --verbose=x@ true", "completes a name", ""},
        {"setarch x86_64 true out/x@", "", ""},
        // A shell the reader follows, however it is started.
        {"rbash -c 'printf \"[%s]\" @'", "", "[%1]"},
        {"/usr/bin/rbash -c 'printf \"[%s]\" @'", "", "[%1]"},
        {"timeout 5 rbash -c 'printf \"[%s]\" @'", "", "[%1]"},
        {"setarch x86_64 rbash -c 'printf \"[%s]\" @'", "", "[%1]"},
        {"find . -maxdepth 0 -exec rbash -c 'printf \"[%s]\" @' \\;", "", "[%1]"},
        {"xargs -0 rbash -c 'printf \"[%s]\" @' </dev/null", "", "[%1]"},
        {"nosuchtool --with bash -c 'printf \"[%s]\" @' 2>/dev/null; printf '[%s]' @", "", "[%1]"},
        // A shell named by an expansion, behind programs the reader does
        // not know.
        {"setarch x86_64 \"$SHELL\" -c 'printf %s @'", "named by the expansion", ""},
        {"prlimit --nofile=100 \"$SHELL\" -c 'printf %s @'", "named by the expansion", ""},
        {"setpriv --reuid=0 \"$SHELL\" -c 'printf %s @'", "named by the expansion", ""},
        {"linux64 ${SHELL} -c 'printf %s @'", "named by the expansion", ""},
        {"choom -n 0 -- \"$SHELL\" -c 'printf %s @'", "named by the expansion", ""},
        {"nosuchtool $(command -v sh) -c 'printf %s @'", "named by the expansion", ""},
        // Runners and shells the reader does not follow, wherever they stand.
        {"sshpass -p pw ssh host printf %s @", "hands its arguments to a shell", ""},
        {"pkexec ssh host printf %s @", "hands its arguments to a shell", ""},
        {"setarch x86_64 zsh -c 'printf %s \"$1\"' zsh @", "grammar the line reader does not follow", ""},
        {"busybox sh -c 'printf %s @'", "grammar the line reader does not follow", ""},
        {"printf '%s\\n' @ | setarch x86_64 ksh", "standard input", ""},
        // Options of a launcher of the table, in every spelling.
        {"env -vS \"sh -c 'eval \\\"\\$1\\\"' x\" @", "env -S", ""},
        {"env -iS \"sh -c 'eval \\\"\\$1\\\"' x\" @", "env -S", ""},
        {"env --sp=\"sh -c 'eval \\\"\\$1\\\"' x\" @", "env -S", ""},
        {"env -S\"sh -c 'eval \\\"\\$1\\\"' x\" @", "env -S", ""},
        {"env --frobnicate sh -c 'printf %s \"$1\"' sh @", "does not model", ""},
        {"flock /tmp -c 'printf %s @'", "flock -c", ""},
        {"timeout 5 @", "name the program to run", ""},
        {"nice -n 1 -- @", "name the program to run", ""},
        // xargs and find -exec put text where their replacement stands.
        {"printf '%s\\n' @ | xargs -I{} sh -c 'printf %s {}'", "in place of {}", ""},
        {"printf '%s\\n' @ | xargs -I% bash -c 'printf %s %'", "in place of %", ""},
        {"printf '%s\\n' @ | xargs --replace=X sh -c 'printf %s X'", "in place of X", ""},
        {"printf '%s\\n' @ | xargs sh -c", "after the words", ""},
        {"m={}; printf '%s\\n' @ | xargs -I \"$m\" sh -c 'printf %s {}'", "built from an expansion", ""},
        {"printf '%s\\0' @ | xargs -0 -I{} sh -c 'printf \"[%s]\" \"$1\"' sh {}", "", "[%1]"},
        {"find . -maxdepth 0 -exec sh -c 'printf %s {}' \\; ; printf %s @", "in place of {}", ""},
        // A value never names the program.
        {"@", "name the program to run", ""},
        {"\"@\" -x", "name the program to run", ""},
        {"$HOME/@", "name the program to run", ""},
        {"f=@; \"$f\"", "names the command to run", ""},
        // A variable carries its value's rules.
        {"S='printf %s @'; setarch x86_64 sh -c \"$S\"", "(kept in $S)", ""},
        {"f=@; eval \"$f\"", "(kept in $f)", ""},
        {"printf '%s\\n' @ | while read -r f; do eval \"$f\"; done", "(kept in $f)", ""},
        {"n=$(printf %s @); printf %s $((n))", "(kept in $n)", ""},
        {"f=@; for g in \"$f\"; do sh -c \"$g\"; done", "(kept in $g)", ""},
        {"x=${y:=@}; eval \"$y\"", "(kept in $y)", ""},
        {"LD_PRELOAD=@ true", "would set LD_PRELOAD", ""},
        {"f=@; PATH=\"$f:$PATH\" true", "would set PATH", ""},
        {"f=@; printf '[%s]' \"$f\"", "", "[%1]"},
    });
}

// Random lines in the shapes Shell commands are written in, run through dash
// and bash: the shapes that keep a value literal (nested shells the reader
// follows, variables and xargs that keep the value as data) run and print
// it; no line plants a file, whatever shape holds the value (launchers the
// reader may not know, runners, variables and xargs that hand it to a
// shell, the value as a program).
class LineGenerator {
public:
    explicit LineGenerator(unsigned seed) : rng_(seed) {}

    struct Line {
        QString text;    // "@" is the value's place
        int prints = 0;  // how many "[value]" a line of literal shapes prints (-1: not one)
    };

    Line next()
    {
        Line line;
        const int commands = pick(3) + 1;
        for (int k = 0; k < commands; ++k) {
            if (k > 0)
                line.text += pickOf({QStringLiteral("; "), QStringLiteral(" && "), QStringLiteral("\n")});
            bool literal = true;
            line.text += command(2, &literal);
            line.prints = literal && line.prints >= 0 ? line.prints + 1 : -1;
        }
        return line;
    }

private:
    int pick(int n) { return int(rng_() % unsigned(n)); }
    QString pickOf(std::initializer_list<QString> options) { return *(options.begin() + pick(int(options.size()))); }

    // A script as one quoted word, the one form in which the reader follows
    // it: in single quotes when it has none itself, else in double quotes.
    QString quoted(const QString &script)
    {
        if (!script.contains(QLatin1Char('\'')) && pick(2) == 0)
            return QLatin1Char('\'') + script + QLatin1Char('\'');
        return doubled(script);
    }
    static QString doubled(const QString &script)
    {
        QString out;
        for (const QChar c : script) {
            if (QStringView(u"\\$`\"").contains(c))
                out += QLatin1Char('\\');
            out += c;
        }
        return QLatin1Char('"') + out + QLatin1Char('"');
    }

    // A command that prints "[value]" once when the value stays literal.
    QString command(int depth, bool *literal)
    {
        if (depth == 0 || pick(3) == 0) {
            return pickOf({QStringLiteral("printf '[%s]' @"), QStringLiteral("printf '[%s]' \"@\""),
                           QStringLiteral("printf '[%s]' '@'"), QStringLiteral("printf '[%s]' \"$(printf '%s' @)\""),
                           QStringLiteral("printf '[%s]' \"`printf '%s' @`\""),
                           QStringLiteral("case @ in *) printf '[%s]' @;; esac"),
                           QStringLiteral("sh -c 'printf \"[%s]\" \"$1\"' sh @"),
                           // Variables that hold a value, used as data.
                           QStringLiteral("v=@; printf '[%s]' \"$v\""),
                           QStringLiteral("for v in @; do printf '[%s]' \"$v\"; done"),
                           QStringLiteral("v=$(printf '%s' @); printf '[%s]' \"$v\""),
                           // xargs putting the value where it is data.
                           QStringLiteral("printf '%s\\0' @ | xargs -0 -I_v_ printf '[%s]' _v_"),
                           QStringLiteral("printf '%s\\0' @ | xargs -0 printf '[%s]'")});
        }
        const QString s = command(depth - 1, literal);
        if (pick(2) == 0) {
            // Readers the line reader follows: the value stays literal.
            switch (pick(14)) {
            case 0: return QStringLiteral("sh -c ") + quoted(s);
            case 1: return QStringLiteral("bash -c ") + doubled(s);
            case 2: return QStringLiteral("eval ") + quoted(s);
            case 3: return QStringLiteral("sh -c -- ") + quoted(s);
            case 4: return QStringLiteral("sh -o errexit -c -x ") + quoted(s) + QStringLiteral(" 2>/dev/null");
            case 5: return QStringLiteral("\"sh\" -ec ") + quoted(s);
            case 6: return QStringLiteral("env sh -c ") + quoted(s);
            case 7: return QStringLiteral("nice timeout 5 sh -c ") + quoted(s);
            case 8: return QStringLiteral("xargs sh -c ") + quoted(s) + QStringLiteral(" </dev/null");
            case 9: return QStringLiteral("find . -maxdepth 0 -exec sh -c ") + quoted(s) + QStringLiteral(" \\;");
            case 10:
                return QStringLiteral("sh -c ") + quoted(QStringLiteral("trap ") + quoted(s) + QStringLiteral(" EXIT"));
            // A descriptor's number before the command; a script word
            // quoted in two pieces.
            case 11: return QStringLiteral("2>/dev/null eval ") + quoted(s);
            case 12: return QStringLiteral("sh -c ''") + quoted(s);
            default: return QStringLiteral("if true; then ") + s + QStringLiteral("; fi");
            }
        }
        // Readers it cannot follow: refused, or literal where it can.
        *literal = false;
        switch (pick(52)) {
        case 0: return QStringLiteral("$SHELL -c ") + quoted(s);
        case 1: return QStringLiteral("${SHELL} -c ") + quoted(s);
        case 2: return QStringLiteral("\"$SHELL\" -c ") + quoted(s);
        case 3: return QStringLiteral("X=sh; $X -c ") + quoted(s);
        case 4: return QStringLiteral("env $SHELL -c ") + quoted(s);
        case 5: return QStringLiteral("X=") + quoted(s) + QStringLiteral("; sh -c \"$X\"");
        case 6: return QStringLiteral("X=") + quoted(s) + QStringLiteral("; eval \"$X\"");
        case 7: return QStringLiteral("export X=") + quoted(s) + QStringLiteral("; sh -c 'eval \"$X\"'");
        case 8: return QStringLiteral("alias p=") + quoted(s) + QStringLiteral("\neval p");
        case 9: return QStringLiteral("for X in ") + quoted(s) + QStringLiteral("; do eval \"$X\"; done");
        case 10: return QStringLiteral("f() { ") + s + QStringLiteral("; }; f");
        case 11: return QStringLiteral("f() { eval \"$1\"; }; f ") + quoted(s);
        case 12: return QStringLiteral("sh -c 'eval \"$1\"' sh ") + quoted(s);
        case 13: return QStringLiteral("sh -x -c -- ") + quoted(s) + QStringLiteral(" 2>/dev/null");
        case 14: return QStringLiteral("bash --rcfile /dev/null -c ") + quoted(s);
        case 15: return QStringLiteral("printf '%s\\n' ") + quoted(s) + QStringLiteral(" | sh");
        case 16: return QStringLiteral("sh <<EOF\n") + s + QStringLiteral("\nEOF");
        case 17: return QStringLiteral("read -r X <<'EOF'\n") + s + QStringLiteral("\nEOF\neval \"$X\"");
        case 18: return QStringLiteral("set -- ") + quoted(s) + QStringLiteral("; eval \"$1\"");
        case 19: return QStringLiteral("bash -c 'echo $(( $1 ))' sh @");
        case 20: return QStringLiteral("bash -c 'echo $(( $(printf %s \"$1\") ))' sh @");
        case 21: return QStringLiteral("X=$(printf '%s' ") + quoted(s) + QStringLiteral("); eval \"$X\"");
        // Programs the reader may not know, starting a later word: a
        // shell, one named by an expansion, a runner.
        case 22: return QStringLiteral("setarch x86_64 sh -c ") + quoted(s);
        case 23: return QStringLiteral("stdbuf -oL bash -c ") + doubled(s);
        case 24: return QStringLiteral("chrt -o 0 dash -ec ") + quoted(s);
        case 25: return QStringLiteral("prlimit --cpu=10 -- sh -c ") + quoted(s);
        case 26: return QStringLiteral("ionice -c3 setsid -w sh -c ") + quoted(s);
        case 27: return QStringLiteral("stdbuf -o0 \"$SHELL\" -c ") + quoted(s);
        case 28: return QStringLiteral("taskset -c 1 ${SHELL} -c ") + quoted(s);
        case 29: return QStringLiteral("setarch x86_64 -R su root -c ") + quoted(s);
        case 30: return QStringLiteral("runuser -u root -- sh -c ") + quoted(s);
        case 31: return QStringLiteral("sg root ") + quoted(s);
        case 32: return QStringLiteral("script -q -c ") + quoted(s) + QStringLiteral(" /dev/null");
        case 33: return QStringLiteral("chrt -o 0 printf '[%s]' @");
        case 34: return QStringLiteral("setarch x86_64 @");
        case 35: return QStringLiteral("timeout 5 @");
        // Variables that hold a value, used as code.
        case 36: return QStringLiteral("X=@; sh -c \"printf '[%s]' $X\"");
        case 37: return QStringLiteral("for X in @; do eval \"printf '[%s]' $X\"; done");
        case 38: return QStringLiteral("X=$(printf '%s' @); bash -c \"printf '[%s]' $X\"");
        case 39: return QStringLiteral("X=@; $X");
        case 40: return QStringLiteral("export X=@; sh -c 'eval \"printf %s $X\"'");
        case 41: return QStringLiteral("printf '%s\\n' @ | while read -r X; do eval \"printf %s $X\"; done");
        // xargs putting the value where a shell reads it.
        case 42: return QStringLiteral("printf '%s\\n' @ | xargs -I_v_ sh -c 'printf \"[%s]\" _v_'");
        case 43: return QStringLiteral("printf '%s\\n' @ | xargs -d '\\n' sh -c");
        case 44: return QStringLiteral("printf '%s\\0' @ | xargs -0 -I_v_ env _v_");
        case 45: return QStringLiteral("xargs -I_v_ bash -c 'printf \"[%s]\" _v_' <<EOF\n@\nEOF");
        case 46: return QStringLiteral("printf '%s\\n' ") + quoted(s) + QStringLiteral(" | xargs -d '\\n' sh -c");
        // Text run again where the reader sees no script: an escaped
        // parameter, a variable's attribute, a shell's input on descriptor
        // 0, a file the line writes.
        case 47: return QStringLiteral("sh -c 'eval \\$1' sh ") + quoted(s);
        case 48: return QStringLiteral("declare -i X 2>/dev/null; ") + s;
        case 49: return QStringLiteral("sh 0<<< ") + quoted(s) + QStringLiteral(" 2>/dev/null");
        case 50: return QStringLiteral("printf '%s\\n' ") + quoted(s) + QStringLiteral(" > x.sh; . ./x.sh");
        default: return QStringLiteral("printf '%s\\n' @ | sort | xargs -I_v_ timeout 5 sh -c 'printf %s _v_'");
        }
    }

    std::mt19937 rng_;
};

TEST_F(RealShell, RandomLinesRunNoValueAsCode)
{
    const unsigned seed = 20260203;
    LineGenerator lines(seed);
    std::mt19937 names(seed);
    int literal = 0, refused = 0;
    for (int k = 0; k < 300; ++k) {
        const LineGenerator::Line line = lines.next();
        const QString &name = kHostileNames[names() % std::size(kHostileNames)];
        for (const QString &shell : kShells) {
            SCOPED_TRACE(("seed " + QString::number(seed) + ", line " + QString::number(k) + ": " + line.text
                          + "\nname: " + name + "\nshell: " + shell)
                             .toStdString());
            const ShellRun out = run(line.text, name, shell);
            if (line.prints > 0) {
                EXPECT_EQ(out.error.toStdString(), "");
                EXPECT_EQ(out.out.toStdString(), QStringLiteral("[%1]").arg(name).repeated(line.prints).toStdString());
            }
            if (!out.error.isEmpty()) {
                EXPECT_TRUE(out.error.startsWith(QLatin1String("The value of <FileName> "))) << out.error.toStdString();
            }
            // Cleared once seen, so that each line that plants shows.
            const QStringList markers = planted();
            EXPECT_EQ(markers, QStringList());
            for (const QString &marker : markers)
                QFile::remove(tmp.filePath(marker));
            literal += line.prints > 0;
            refused += !out.error.isEmpty();
        }
    }
    // Both kinds of shapes came up.
    EXPECT_GT(literal, 0);
    EXPECT_GT(refused, 0);
}

// Command lines (ProcessStart, user-defined modules) that start a shell with
// -c: its options are modelled as in a shell line, its script followed
// into, and what cannot be followed refused.
TEST_F(RealShell, CommandLinesFollowShellOptionsAndRefuseWhatTheyCannotFollow)
{
    struct Row {
        const char *line, *refusal, *prints;
    };
    const Row rows[] = {
        {"/bin/sh -c -- \"printf '[%s]' @\"", "", "[%1]"},
        {"/bin/sh -c -x \"printf '[%s]' @\"", "", "[%1]"},
        {"/bin/sh -o errexit -c \"printf '[%s]' @\"", "", "[%1]"},
        {"/usr/bin/env /bin/bash -c \"printf '[%s]' @\"", "", "[%1]"},
        {"/bin/sh -c \"printf '[%s]' \"\"\"$1\"\"\"\" sh @", "", "[%1]"},
        {"/bin/sh -c \"eval \"\"\"$1\"\"\"\" sh \"printf %s @\"", "positional parameter", ""},
        {"/bin/bash --noprofile --norc -c \"printf '[%s]' @\"", "", "[%1]"},
        {"/bin/bash --rcfile /dev/null -c \"printf %s @\"", "which the line reader does not model", ""},
        {"/bin/sh @ -c \"printf x\"", "could be an option", ""},
        {"/usr/bin/env \"X=printf %s @\" /bin/sh -c \"eval \"\"\"$X\"\"\"\"", "(kept in $X)", ""},
        {"ssh localhost \"printf %s @\"", "hands its arguments to a shell", ""},
        // What env puts in the environment of a program the reader does not
        // know, also in the script of a shell it starts.
        {"/usr/bin/env LESSOPEN=@ /usr/bin/getconf PATH", "in its environment as LESSOPEN", ""},
        {"/usr/bin/env LESSOPEN=@ /bin/sh -c \"getconf PATH\"", "in its environment as LESSOPEN", ""},
        {"/usr/bin/env lessopen=@ /usr/bin/printf %s @", "", "%1"},
        {"/usr/bin/env -C @ ./run.sh", "names the folder, or the root", ""},
    };
    for (const Row &r : rows) {
        for (const QString &name : kHostileNames) {
            SCOPED_TRACE(("line: " + QString::fromUtf8(r.line) + "\nname: " + name).toStdString());
            expectOutcome(runCommandLine(QString::fromUtf8(r.line), name), r.refusal, r.prints, name);
        }
    }
}

TEST(ShellLineText, UsersTextStaysAndEqualValuesShareAVariable)
{
    const ShellLine line = quoteShellLine({{QStringLiteral("cp ")},
                                           {QStringLiteral("/in/a b"), true, QStringLiteral("<ScanPathFileName>")},
                                           {QStringLiteral(" '/out/' && echo \"done: ")},
                                           {QStringLiteral("/in/a b"), true, QStringLiteral("<ScanPathFileName>")},
                                           {QStringLiteral("\" ")},
                                           {QStringLiteral("it's"), true, QStringLiteral("<LV1>")}});
    EXPECT_EQ(line.error, QString());
    EXPECT_EQ(line.line, QStringLiteral("cp \"${CORVANE_V1}\" '/out/' && echo \"done: ${CORVANE_V1}\" \"${CORVANE_V2}\""));
    EXPECT_EQ(shellScript(line), QStringLiteral("export CORVANE_V1='/in/a b' CORVANE_V2='it'\\''s'; ") + line.line);
    // A line without values is left exactly as written.
    EXPECT_EQ(quoteParam(ParamLanguage::Shell, {{QStringLiteral("ls -l '<x>'")}}).text, QStringLiteral("ls -l '<x>'"));
}

TEST_F(RealShell, CommandLinesKeepValuesInsideTheirWordsAndShellScriptsLiteral)
{
    const QString name = kHostileNames[6];
    auto words = [&](const QString &line) {
        const CommandWords w = commandWords(splitCommandPieces(piecesOf(line, name)));
        EXPECT_EQ(w.error, QString());
        return w.words;
    };
    EXPECT_EQ(words(QStringLiteral("echo @ \"in @ 2\" \"\" -x")),
              (QStringList{QStringLiteral("echo"), name, QStringLiteral("in %1 2").arg(name), QString(),
                           QStringLiteral("-x")}));
    // Written back as one line, the words read back the same.
    const QStringList back = words(QStringLiteral("echo @ \"in @ 2\" \"\""));
    QStringList reread;
    for (const CommandLineWord &w : splitCommandPieces({LinePiece{joinCommandWords(back)}}))
        reread << w.text();
    EXPECT_EQ(reread, back);
    // An empty value standing alone leaves no word; quoted, an empty one.
    EXPECT_EQ(commandWords(splitCommandPieces(piecesOf(QStringLiteral("echo @ \"@\""), QString()))).words,
              (QStringList{QStringLiteral("echo"), QString()}));
    // A module's program takes a value as its argument; a program the
    // reader does not know, started by ProcessStart, could take it as an
    // option.
    EXPECT_EQ(commandWords(splitCommandPieces(piecesOf(QStringLiteral("pack -r out.zip @"), name)), true).words,
              (QStringList{QStringLiteral("pack"), QStringLiteral("-r"), QStringLiteral("out.zip"), name}));
    EXPECT_TRUE(commandWords(splitCommandPieces(piecesOf(QStringLiteral("pack -r out.zip @"), name)))
                    .error.contains(QLatin1String("could be an option of pack")));

    // A shell started with -c gets its script with the values literal.
    for (const QString &hostile : kHostileNames) {
        SCOPED_TRACE(hostile.toStdString());
        const CommandWords sh = commandWords(
            splitCommandPieces(piecesOf(QStringLiteral("/bin/sh -c \"printf '[%s]' @ \"\"\"@\"\"\"\""), hostile)));
        ASSERT_EQ(sh.error, QString());
        ASSERT_EQ(sh.words.size(), 3);
        EXPECT_EQ(runScript(sh.words[0], sh.words.mid(1)), QStringLiteral("[%1][%1]").arg(hostile));
        EXPECT_EQ(planted(), QStringList());
    }
    EXPECT_FALSE(commandWords(splitCommandPieces(piecesOf(QStringLiteral("sh -c \"$((@))\""), QStringLiteral("x"))))
                     .error.isEmpty());
}

TEST(KeySequenceValues, AreTypedAsTextAndControlCharactersAreRefused)
{
    const LinePieces keys{{QStringLiteral("%f")},
                          {QStringLiteral("a%{F4}+(b)^~[c].txt"), true, QStringLiteral("<FileName>")},
                          {QStringLiteral("{ENTER}")}};
    const QuotedParam typed = quoteParam(ParamLanguage::KeySequence, keys);
    EXPECT_EQ(typed.error, QString());
    EXPECT_EQ(typed.text, QStringLiteral("%fa{%}{{}F4{}}{+}{(}b{)}{^}{~}{[}c{]}.txt{ENTER}"));
    for (const char16_t c : {u'\n', u'\r', u'\t', u'\x1b', u'\x01', u'\x7f'}) {
        SCOPED_TRACE(int(c));
        const QuotedParam refused = quoteParam(
            ParamLanguage::KeySequence, {{QStringLiteral("x")}, {QStringLiteral("a") + QChar(c), true, QStringLiteral("<FileName>")}});
        EXPECT_EQ(refused.text, QString());
        EXPECT_TRUE(refused.error.contains(QLatin1String("<FileName>")));
        EXPECT_TRUE(refused.error.contains(QLatin1String("control character")));
    }
    // Inside the user's braces a value would be a key's name or count
    // ("{<FileName>}" with a file named ENTER presses Return): refused. A
    // literal brace the user escaped ends nothing.
    for (const char *line : {"{@}", "x{LEFT @}", "{{@}}", "{@ENTER}"}) {
        SCOPED_TRACE(line);
        const QuotedParam refused = quoteParam(ParamLanguage::KeySequence, piecesOf(QString::fromUtf8(line), QStringLiteral("ENTER")));
        EXPECT_EQ(refused.text, QString());
        EXPECT_TRUE(refused.error.contains(QLatin1String("<FileName>")));
        EXPECT_TRUE(refused.error.contains(QLatin1String("braces")));
    }
    EXPECT_EQ(quoteParam(ParamLanguage::KeySequence, piecesOf(QStringLiteral("{}}{LEFT 3}@{{}{ENTER}@"), QStringLiteral("ENTER")))
                  .text,
              QStringLiteral("{}}{LEFT 3}ENTER{{}{ENTER}ENTER"));
}

} // namespace

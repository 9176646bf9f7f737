// Values from outside in shell lines, command lines and typed keys: run
// through the real /bin/sh, each hostile name comes out as written and
// plants nothing, in every lexical context a line may put it in.
#include "core/ParamLanguage.h"
#include "core/ShellLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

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
    ShellRun run(const QString &line, const QString &value)
    {
        const ShellLine quoted = quoteShellLine(piecesOf(line, value));
        if (!quoted.error.isEmpty())
            return {{}, quoted.error};
        return {runScript(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shellScript(quoted)}), {}};
    }
    QString runScript(const QString &program, const QStringList &args)
    {
        QProcess sh;
        sh.setWorkingDirectory(tmp.path());
        sh.start(program, args);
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

const QString kHostileNames[] = {
    QStringLiteral("a;touch P1"),
    QStringLiteral("a && touch P2"),
    QStringLiteral("a|touch P3"),
    QStringLiteral("$(touch P4)"),
    QStringLiteral("`touch P5`"),
    QStringLiteral("it's"),
    QStringLiteral("say \"hi\" '\"'; touch P6 #"),
    QStringLiteral("line\ntouch P7\nx"),
    QStringLiteral("*"),
    QStringLiteral("-n"),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("${HOME} $((1+1)) \\$(touch P8)"),
    QStringLiteral("EOF"),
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
        {"v=@; printf '[%s]' \"$v\"", "[%1]"},
        {"printf '[%s]' \"$(printf '%s' @)\"", "[%1]"},
        {"printf '[%s]' \"$(printf '%s' \"@\")\"", "[%1]"},
        {"printf '[%s]' \"$(printf '%s' \"$(printf '%s' '@')\")\"", "[%1]"},
        {"printf '[%s]' \"`printf '%s' @`\"", "[%1]"},
        {"printf '[%s]' \"`printf '%s' \"@\"`\"", "[%1]"},
        {"printf '[%s]' \"`printf '%s' \\\"\\`printf '%s' @\\`\\\"`\"", "[%1]"},
        {"printf '[%s]' \"${unset-@}\" ${unset:-@}", "[%1][%1]"},
        {"x=@tail; printf '[%s]' \"${x#@}\" ${x#@}", "[tail][tail]"},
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
        {"printf '%s' $(($(printf %s @ | wc -c) + 1))", "a;b", "", "4"},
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
    EXPECT_EQ(words(QStringLiteral("prog @ \"in @ 2\" \"\" -x")),
              (QStringList{QStringLiteral("prog"), name, QStringLiteral("in %1 2").arg(name), QString(),
                           QStringLiteral("-x")}));
    // Written back as one line, the words read back the same.
    const QStringList back = words(QStringLiteral("prog @ \"in @ 2\" \"\""));
    QStringList reread;
    for (const CommandLineWord &w : splitCommandPieces({LinePiece{joinCommandWords(back)}}))
        reread << w.text();
    EXPECT_EQ(reread, back);
    // An empty value standing alone leaves no word; quoted, an empty one.
    EXPECT_EQ(commandWords(splitCommandPieces(piecesOf(QStringLiteral("prog @ \"@\""), QString()))).words,
              (QStringList{QStringLiteral("prog"), QString()}));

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

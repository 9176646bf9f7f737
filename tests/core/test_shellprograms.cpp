// The line reader's table of programs: no row contradicts another or
// itself, every shell Debian ships is a shell of the table, and option words
// are read as getopt reads them (clusters, attached arguments, abbreviated
// long names).
#include "core/ShellPrograms.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Anything but None counts, so an option whose argument may be left out passes as well as one that
// insists on it.
bool takesArgument(const ProgramOption &o) { return o.arg != OptionArg::None; }

} // namespace

TEST(ShellProgramTable, NoRowContradictsAnotherOrItself)
{
    // This set lives across the whole loop, so a name repeated inside one row fails just like a
    // name shared by two rows. The sets of letters and long names start empty for each row, since
    // two programs may give the same letter different meanings.
    QSet<QString> names;
    for (const ProgramRow &row : programTable()) {
        const QString first = QLatin1String(row.names.front());
        SCOPED_TRACE(first.toStdString());
        for (const char *n : row.names) {
            EXPECT_FALSE(names.contains(QLatin1String(n))) << n << " is in two rows";
            names.insert(QLatin1String(n));
        }
        // A row's options are one grammar: no letter or long name twice.
        QSet<QChar> letters;
        QSet<QString> longNames;
        for (const ProgramOption &o : row.options) {
            // A zero letter means the option has no short form and a null name means it has no
            // long form. Either may be absent, so each is entered in its set only when present,
            // and the check after both demands at least one.
            if (o.letter) {
                EXPECT_FALSE(letters.contains(QLatin1Char(o.letter))) << "-" << o.letter << " twice";
                letters.insert(QLatin1Char(o.letter));
            }
            if (o.name) {
                EXPECT_FALSE(longNames.contains(QLatin1String(o.name))) << "--" << o.name << " twice";
                longNames.insert(QLatin1String(o.name));
            }
            EXPECT_TRUE(o.letter || o.name) << "an option without a name";
            // What an option's argument is only exists where it has one.
            const bool argumentEffect = o.effect == OptionEffect::Replace || o.effect == OptionEffect::Variable
                || o.effect == OptionEffect::ShellString || o.effect == OptionEffect::SplitString;
            // Variable, ShellString and SplitString say what the argument is, so an option with
            // one of them must insist on an argument. Replace is let off here because its argument
            // may be optional; the next check asks only that it can take one.
            if (argumentEffect && o.effect != OptionEffect::Replace) {
                EXPECT_EQ(o.arg, OptionArg::Required) << (o.name ? o.name : "") << o.letter;
            }
            if (o.effect == OptionEffect::Replace) {
                EXPECT_TRUE(takesArgument(o));
            }
            // SplitString and Replace are in this group as well as the one above, so such an
            // option must both take an argument and sit in a launcher's row. Variable and
            // ShellString are left out and may appear in rows of other kinds.
            const bool commandEffect = o.effect == OptionEffect::NoCommand || o.effect == OptionEffect::Describe
                || o.effect == OptionEffect::ShellRun || o.effect == OptionEffect::SplitString
                || o.effect == OptionEffect::Replace;
            if (commandEffect) {
                EXPECT_EQ(row.kind, ProgramKind::Launcher) << "only a launcher runs a command an option changes";
            }
        }
        // The kind and the grammar agree.
        switch (row.kind) {
        case ProgramKind::Shell:
            EXPECT_EQ(row.grammar, Grammar::Shell);
            EXPECT_FALSE(row.builtin);
            break;
        case ProgramKind::Launcher:
            EXPECT_NE(row.grammar, Grammar::Shell);
            EXPECT_NE(row.grammar, Grammar::Words);
            break;
        case ProgramKind::Tool:
            EXPECT_EQ(row.grammar, Grammar::Options);
            EXPECT_FALSE(row.options.empty()) << "a tool is in the table for its options";
            EXPECT_FALSE(row.builtin);
            break;
        case ProgramKind::Data:
        case ProgramKind::OtherShell:
        case ProgramKind::Runner:
        case ProgramKind::RemoteCopy:
            EXPECT_TRUE(row.options.empty());
            EXPECT_EQ(row.grammar, Grammar::Words);
            break;
        case ProgramKind::Printf:
        case ProgramKind::Test:
            break; // builtins, and programs of the same name
        // Any kind without a case of its own lands here and must be a builtin. A new kind of
        // external program therefore needs its own case above, or its rows fail.
        default:
            EXPECT_TRUE(row.builtin) << "eval, trap, read and the code builtins are the shell's own";
            break;
        }
        // These two kinds share a case above with Data and RemoteCopy, which are not held to this
        // rule, so it is checked apart from the switch.
        if (row.kind == ProgramKind::OtherShell || row.kind == ProgramKind::Runner) {
            EXPECT_FALSE(row.builtin);
        }
        if (row.kind != ProgramKind::Launcher) {
            EXPECT_FALSE(row.keepsBuiltins);
            EXPECT_FALSE(row.defaultShell);
            EXPECT_FALSE(row.assignments);
        }
        EXPECT_GE(row.operands, 0);
        if (row.oldStyle) {
            EXPECT_EQ(row.kind, ProgramKind::Tool) << "only a tool's options are read without \"-\"";
        }
        if (row.writes) {
            EXPECT_EQ(row.kind, ProgramKind::Data);
        }
    }
}

TEST(ShellProgramTable, EveryShellDebianShipsIsAShellAndOnlyDashAndBashAreFollowed)
{
    const char *followed[] = {"sh", "dash", "bash", "rbash", "ash"};
    for (const char *name : followed) {
        // The second argument says the name was written as a path, the third that a shell reads
        // the words. Looking the shells up as paths shows that a row is found for /bin/sh as well
        // as for a bare sh.
        const ProgramRow *row = findProgram(QLatin1String(name), true, false);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->kind, ProgramKind::Shell) << name;
    }
    const char *others[] = {"zsh",  "zsh-static", "ksh",  "ksh93", "mksh", "mksh-static", "lksh", "yash",
                            "posh", "csh",        "bsd-csh", "tcsh", "fish", "sash", "rc", "es", "pdksh", "oksh"};
    for (const char *name : others) {
        const ProgramRow *row = findProgram(QLatin1String(name), true, false);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->kind, ProgramKind::OtherShell) << name;
    }
    // busybox runs its own shells, whichever applet names them.
    ASSERT_NE(findProgram(QStringLiteral("busybox"), true, false), nullptr);
    EXPECT_EQ(findProgram(QStringLiteral("busybox"), true, false)->grammar, Grammar::Busybox);
    // Builtins exist only where a shell reads the words, and never as a path.
    EXPECT_NE(findProgram(QStringLiteral("eval"), false, true), nullptr);
    // The same name gives a row or null depending on the two flags alone: eval is found with false
    // and true, but not when no shell reads it, nor when it is written as a path.
    EXPECT_EQ(findProgram(QStringLiteral("eval"), false, false), nullptr);
    EXPECT_EQ(findProgram(QStringLiteral("eval"), true, true), nullptr);
}

TEST(ShellProgramTable, OptionWordsAreReadAsGetoptReadsThem)
{
    const ProgramRow &env = *findProgram(QStringLiteral("env"), false, false);
    const ProgramRow &xargs = *findProgram(QStringLiteral("xargs"), false, false);
    const ProgramRow &timeout = *findProgram(QStringLiteral("timeout"), false, false);
    struct Row {
        const ProgramRow *row;
        const char *word;
        const char *last;  // the last option's long name or letter; "" when unknown
        bool needsArgument;
        const char *attached; // nullptr: none
    };
    // In "-iSsh -c x" the i takes nothing and S takes the rest of the word, blanks included, so
    // "sh -c x" is attached. In "-vS" nothing follows S, so its argument must come from the next
    // word. "--s" is accepted because a single long name of env starts that way, while "--de" fits
    // two.
    const Row rows[] = {
        {&env, "-vS", "split-string", true, nullptr},
        {&env, "-iS", "split-string", true, nullptr},
        {&env, "-iSsh -c x", "split-string", false, "sh -c x"},
        {&env, "--split-string=a b", "split-string", false, "a b"},
        {&env, "--sp=a", "split-string", false, "a"},
        {&env, "--s", "split-string", true, nullptr},
        {&env, "--de", "", false, nullptr},        // --debug or --default-signal
        {&env, "--debug=x", "", false, nullptr},   // takes no argument
        {&env, "-z", "", false, nullptr},
        {&xargs, "-I{}", "I", false, "{}"},
        {&xargs, "-I", "I", true, nullptr},
        {&xargs, "-0I", "I", true, nullptr},
        {&xargs, "-i", "replace", false, nullptr},
        {&xargs, "--replace=@", "replace", false, "@"},
        {&xargs, "--repl", "replace", false, nullptr},
        {&timeout, "--sig=KILL", "signal", false, "KILL"},
        {&timeout, "-sKILL", "signal", false, "KILL"},
        {&timeout, "-k", "kill-after", true, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.word);
        const ParsedOptions parsed = parseOptionWord(*r.row, QString::fromUtf8(r.word));
        // An empty expected name marks a word that must be reported as unknown; the other fields
        // are then not compared.
        if (!*r.last) {
            EXPECT_TRUE(parsed.unknown);
            continue;
        }
        ASSERT_FALSE(parsed.unknown);
        ASSERT_FALSE(parsed.options.empty());
        // Only the last option of a cluster can still want an argument or have one attached, so
        // the earlier ones are not looked at.
        const ProgramOption &last = *parsed.options.back();
        EXPECT_TRUE((last.name && QLatin1String(last.name) == QLatin1String(r.last))
                    || (last.letter && QString(QLatin1Char(last.letter)) == QLatin1String(r.last)));
        EXPECT_EQ(parsed.needsArgument, r.needsArgument);
        EXPECT_EQ(parsed.hasAttached, r.attached != nullptr);
        if (r.attached) {
            EXPECT_EQ(parsed.attached, QString::fromUtf8(r.attached));
        }
    }
}

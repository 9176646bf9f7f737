/*
 * Turns a Reason and the arguments that go with it into the two texts of a Refusal, and a Refusal
 * into one message. The texts take their variable parts in two stages. refusal() looks up the row
 * of the table and fills the numbered marks of both texts from the same argument list; message()
 * later puts the value's name where a fix holds @VALUE@, because that name is only known to its
 * caller. The table and the lookup by reason are each built once, on first use, and are only read
 * afterwards, so they can be shared by every call.
 */
#include "core/ShellRefusals.h"

#include <vector>

namespace corvane {

namespace {

// One row of the table, still with its marks in it. The marks are numbered across the whole row: a
// number means the same argument in why and in fix, and either text may leave out numbers that the
// other uses. BlindStdin, for one, has %1 only in its why and %2 only in its fix.
struct Text {
    // The key that refusal() looks the row up by. Two rows with the same reason would not be
    // noticed: the later one would win.
    Reason reason;
    // Starts in lower case and has no full stop, since message() sets words before it and a full
    // stop after it. @VALUE@ has no effect here, as message() replaces it in the fix alone.
    QString why;
    // Starts with a capital and ends without a full stop, as the last part of the message. It may
    // hold @VALUE@ more than once; each one is replaced.
    QString fix;
};

// The form that hands a value to a script as data, which most fixes give.
const QString kPositional = QStringLiteral("sh -c '… \"$1\" …' sh @VALUE@");
// A shell expands nothing in a here-document whose delimiter is quoted, so a value has to stand
// there as plain text, and one of its lines could equal the delimiter. With an unquoted delimiter
// the shell finds the end of the document first and expands the value afterwards, so no line of
// the value can end it. Both rows about quoted documents use this; EndsDocument needs another fix,
// because its delimiter is the trouble there.
const QString kUnquotedDelimiter =
    QStringLiteral("Leave the delimiter unquoted (<<EOF), where the value stays one expansion");
// Shared by Runner and RunnerDoes. The -- ends the options of cp, so a value that begins with "-"
// is still taken as a file name, and the later command sees only the fixed name.
const QString kRunnerFix = QStringLiteral("Keep values out of its words: copy the file to a fixed name first (cp -- "
                                          "@VALUE@ …) and name that");
// Shared by Arith and NotWholeNumber. It holds no marks, so both stages leave it as it is.
const QString kCountFix = QStringLiteral("Count or compare it with a program that reads it as data (wc, test)");
// Shared by ArithOutput and BlindArith. The single-bracket test takes the operands of -gt as plain
// integers and reports an error for other text, where bash arithmetic would evaluate that text as
// an expression. The quotes around $n keep the output one word.
const QString kKeepOutputFix = QStringLiteral("Keep the output in a variable and compare it with test: [ \"$n\" -gt 1 ]");
// Begins in lower case because it follows "Name the program on the line; " in the rows
// NamedByValue and CommandExpansion. NamesProgram spells out a longer sentence of its own.
const QString kArriving = QStringLiteral("to run the arriving file, write sh -- <ScanPathFileName>");

// The rows behind refusal(), with the shared fixes joined in as they are built. Many fixes advise
// a positional parameter: in sh -c '… "$1" …' sh @VALUE@ the second sh becomes $0 and the value
// becomes $1. The shell has parsed the script before it expands "$1", so quotes, semicolons or $(
// ) in the value are not read as code.
const std::vector<Text> &texts()
{
    // Built on the first call, from the constants above, so it must not be asked for by
    // initializers of globals in other files, which may run before those constants exist. The
    // order of the rows is free, since the lookup goes by reason: ShellOptionHidden stands before
    // ShellOptionUnmodelled here and after it in the enum. A new Reason needs a row here, or
    // refusal() has nothing to read for it.
    static const std::vector<Text> table{
        // The program to run.
        {Reason::NamesProgram, QStringLiteral("would name the program to run"),
         QStringLiteral("To run the arriving file, write sh -- <ScanPathFileName>, or start it with ProcessStart as "
                        "the program")},
        {Reason::NamedByExpansion,
         QStringLiteral("stands in a command whose program is named by the expansion %1, which could be a shell or "
                        "eval and read it as code"),
         QStringLiteral("Name the program on the line; to hand a value to a script, write ") + kPositional},
        {Reason::NamedByValue,
         QStringLiteral("stands in a command whose program is named by the value in %1, which could read it as code"),
         QStringLiteral("Name the program on the line; ") + kArriving},
        {Reason::HiddenProgram,
         QStringLiteral("stands in a line that runs %1, a path that does not say which program it is, which could "
                        "be a shell and read it as code"),
         QStringLiteral("Name the program by its own name or path: ") + kPositional},

        // Shells.
        {Reason::OtherShell, QStringLiteral("is given to %1, a shell whose grammar the line reader does not follow"),
         QStringLiteral("Use sh or bash, with the value as a positional parameter: ") + kPositional},
        {Reason::ShellOption, QStringLiteral("could be an option of %1, where it could become that shell's script"),
         QStringLiteral("Write -- before it (%1 -- <ScanPathFileName>), or hand it to a script: %1 -c '… \"$1\" …' "
                        "%1 @VALUE@")},
        {Reason::FolderByValue,
         QStringLiteral("names the folder, or the root, where what follows runs, so it could decide which program "
                        "or script a relative name there is"),
         QStringLiteral("Keep the value in the words that use the folder (cp … \"out/@VALUE@/\"), or "
                        "change into a folder the daemon names whole (cd \"<ScanPath>\")")},
        {Reason::CompletesProgram,
         QStringLiteral("completes a name given to a program the line reader does not know, which could start it as "
                        "a program found through PATH (\"s\" and \"h\" make \"sh\")"),
         QStringLiteral("Put a folder before it, as out/@VALUE@ or ./@VALUE@, or use \"<ScanPathFileName>\"")},
        {Reason::ShellOptionHidden,
         QStringLiteral("stands in a line where %1 has the option %2, which the line reader does not model, under "
                        "which it could read a file or its standard input as code"),
         QStringLiteral("Leave the option out: ") + kPositional},
        {Reason::ShellOptionUnmodelled,
         QStringLiteral("stands in a command where %1 has the option %2, which the line reader does not model, where "
                        "it could become that shell's script"),
         QStringLiteral("Leave the option out: ") + kPositional},
        {Reason::ScriptOption,
         QStringLiteral("could be an option of the shell it is given to, where it could become that shell's script"),
         QStringLiteral("Write -- before the script")},
        {Reason::ScriptFile,
         QStringLiteral("would name the file %1 reads its script from, which could be any file of that name"),
         QStringLiteral("To run the arriving file, write %1 -- <ScanPathFileName>; to hand the value to a script of "
                        "yours, name the script first: %1 ./script.sh @VALUE@")},
        {Reason::ScriptFileOrOption,
         QStringLiteral("could be an option of %1, or name the file it reads its script from, which could be any "
                        "file of that name"),
         QStringLiteral("To run the arriving file, write %1 -- <ScanPathFileName>; to hand the value to a script of "
                        "yours, name the script first: %1 ./script.sh @VALUE@")},
        {Reason::OutsideScript,
         QStringLiteral("would be run as code by a nested shell, eval or trap: in their script it must stand inside "
                        "the one quoted text that the script is"),
         QStringLiteral("Quote the whole script, or hand the value to it as a positional parameter: ") + kPositional},

        // Programs that hand words to a shell, or start others.
        {Reason::Runner,
         QStringLiteral("is an argument of %1, which hands its arguments to a shell the line reader cannot follow"),
         kRunnerFix},
        {Reason::RunnerDoes, QStringLiteral("is given to %1, which %2"), kRunnerFix},
        {Reason::UnknownOption,
         QStringLiteral("could be an option of %1, or a program %1 starts, which the line reader does not know"),
         QStringLiteral("Write it as a path that cannot begin with - nor name a program: \"<ScanPathFileName>\", or "
                        "./ before the name")},
        {Reason::RemoteName,
         QStringLiteral("could name a file on another machine, whose name %1 hands to the remote shell"),
         QStringLiteral("Write a path to a local file: \"<ScanPathFileName>\", or ./ before the name")},
        {Reason::LauncherOption, QStringLiteral("could be an option of %1, which decides what it runs"),
         QStringLiteral("Write it where it cannot be an option: after --, or as a path that begins with / or ./")},
        {Reason::LauncherExpansion,
         QStringLiteral("stands in a command where %1 is given %2, built from an expansion, which could be an option "
                        "or the program it runs"),
         QStringLiteral("Write the options and the program on the line: %1 sh -c '… \"$1\" …' sh @VALUE@")},
        {Reason::UnmodelledOption,
         QStringLiteral("stands in a line where %1 has the option %2, which the line reader does not model and which "
                        "could decide what it runs"),
         QStringLiteral("Write %1 without that option, or hand the value to a script: ") + kPositional},
        {Reason::SplitString,
         QStringLiteral("stands in a command that %1 -S splits into words itself, where it could become code"),
         QStringLiteral("Write the command as separate words: %1 sh -c '… \"$1\" …' sh @VALUE@")},
        {Reason::ShellRun,
         QStringLiteral("stands in a command that %1 joins and runs through a shell the line reader cannot follow"),
         QStringLiteral("Name the shell: %1 sh -c '… \"$1\" …' sh @VALUE@")},
        {Reason::FlockCommandString,
         QStringLiteral("stands in the command that flock -c runs through the shell named by $SHELL, which the line "
                        "reader cannot follow"),
         QStringLiteral("Write flock FILE sh -c '… \"$1\" …' sh @VALUE@")},
        {Reason::CodeString, QStringLiteral("stands in a command string of %1, which runs it as code"),
         QStringLiteral("Leave the value out of it")},
        {Reason::AfterLaunchLimit,
         QStringLiteral("stands in a command that starts programs more deeply than the line reader follows"),
         QStringLiteral("Write the command with fewer programs that start others")},
        {Reason::InsertedAppended,
         QStringLiteral("could reach a place after the words of the command that %1 runs, where %1 puts %2 and where "
                        "it would not stay data"),
         QStringLiteral("Let %1 hand it to a script as a positional parameter: %1 sh -c '… \"$1\" …' sh")},
        {Reason::InsertedReplaced,
         QStringLiteral("could reach %1, where %2 puts %3 in place of %4, where it would not stay data"),
         QStringLiteral("Let %5 hand it to a script as a positional parameter: %5 sh -c '… \"$1\" …' sh %4")},

        // Builtins, names and variables.
        {Reason::VariableName, QStringLiteral("would name a variable of %1, whose subscript bash evaluates as code"),
         QStringLiteral("Name the variable yourself and put the value in it: name=@VALUE@")},
        {Reason::CodeBuiltin,
         QStringLiteral("is an argument of %1, which reads its arguments as code, names of variables or arithmetic, "
                        "or keeps them for later"),
         QStringLiteral("Hand it to a program that reads it as data, or to a script as a positional parameter: ")
             + kPositional},
        {Reason::PrintfFirst,
         QStringLiteral("is the first argument of printf, where it could be the option -v, whose argument names a "
                        "variable"),
         QStringLiteral("Give printf a format first: printf '%s\\n' @VALUE@")},
        {Reason::TestName, QStringLiteral("follows a value or -v in a test, where it could name a variable"),
         QStringLiteral("Compare it with text the line writes: [ \"@VALUE@\" = text ]")},
        {Reason::Setting, QStringLiteral("would set %1, which the shell or the programs it starts read as a setting"),
         QStringLiteral("Keep the value in a variable of your own: name=@VALUE@")},
        {Reason::Environment,
         QStringLiteral("would reach %2 in its environment as %1, a name of the kind programs read their settings "
                        "from (LESSOPEN and GIT_SSH_COMMAND name commands), and %2 is a program whose settings the "
                        "line reader does not know"),
         QStringLiteral("Give the variable a name with a lower-case letter (%3=@VALUE@), which programs leave to "
                        "their user, or hand the value to %2 as an argument")},
        {Reason::EvaluatedAttribute,
         QStringLiteral("stands in a line where %1 gives a variable an attribute (-i, -n) under which what is "
                        "assigned to it is evaluated as arithmetic or read as a name"),
         QStringLiteral("Leave the attribute out, and count or compare with a program that reads the value as data "
                        "(wc, test)")},
        {Reason::ArithmeticWords,
         QStringLiteral("stands in a line where %1 evaluates arithmetic, which reads the variables it names as "
                        "expressions"),
         QStringLiteral("Count or compare with test instead: [ \"$n\" -gt 1 ]")},
        {Reason::RedefinedName, QStringLiteral("stands in a line where %1 changes which program a name runs"),
         QStringLiteral("Run the program by its own name or path instead")},
        {Reason::Array, QStringLiteral("stands in the words of an array, which the line reader does not follow"),
         QStringLiteral("Keep it in a plain variable: name=@VALUE@")},
        {Reason::DollarName, QStringLiteral("follows a \"$\" and would name a variable"),
         QStringLiteral("Write the value without the $ before it")},
        {Reason::BraceName, QStringLiteral("would name a variable in \"${ }\""),
         QStringLiteral("Write the value outside the braces")},
        {Reason::Transformed,
         QStringLiteral("names a variable or is transformed in \"${ }\", which bash can read as code"),
         QStringLiteral("Expand it plainly: \"$name\"")},

        // Expansions whose result lands somewhere a value may not.
        {Reason::ScriptExpansion,
         QStringLiteral("would be run as code by a nested shell, eval or trap: it stands in an expansion whose result "
                        "becomes their script"),
         QStringLiteral("Hand it to the script as a positional parameter: ") + kPositional},
        {Reason::CommandExpansion,
         QStringLiteral("stands in an expansion that names the command to run, which could read it as code"),
         QStringLiteral("Name the program on the line; ") + kArriving},
        {Reason::OptionExpansion,
         QStringLiteral("stands in an expansion among a command's options, where it could become an option that "
                        "decides what runs"),
         QStringLiteral("Write it after -- or after the options")},
        {Reason::FedExpansion,
         QStringLiteral("stands in an expansion fed to a command's standard input, which the line reader does not "
                        "follow"),
         QStringLiteral("Write it into the here-string itself, not inside an expansion")},

        // Arithmetic.
        {Reason::Arith, QStringLiteral("stands in arithmetic, which bash evaluates as an expression"), kCountFix},
        {Reason::ArithOutput,
         QStringLiteral("stands in a command whose output becomes part of arithmetic, which bash evaluates as an "
                        "expression"),
         kKeepOutputFix},
        {Reason::NotWholeNumber, QStringLiteral("stands in arithmetic but is not a whole number"), kCountFix},

        // Input and here-documents.
        {Reason::BlindStdin,
         QStringLiteral("stands in a line where %1 may read code from its standard input, and the line feeds input (a "
                        "pipe, a here-document or a redirection) that could carry the value"),
         QStringLiteral("Give %2 its script with -c and the value as a positional parameter: %2 -c '… \"$1\" …' %2 "
                        "@VALUE@")},
        {Reason::Input,
         QStringLiteral("stands in text that %1 reads from standard input, where it could run it as code or keep it "
                        "for later"),
         QStringLiteral("Hand it to the command as an argument, to a script as a positional parameter: ")
             + kPositional},
        {Reason::Delimiter, QStringLiteral("would be the delimiter of a here-document"),
         QStringLiteral("Write a fixed delimiter (<<EOF) and the value inside the document")},
        {Reason::LineBreakInQuotedDocument,
         QStringLiteral("holds a line break and stands in a here-document whose delimiter is quoted, where it could "
                        "end the document"),
         kUnquotedDelimiter},
        {Reason::EndsQuotedDocument, QStringLiteral("would end a here-document"), kUnquotedDelimiter},
        {Reason::EndsDocument, QStringLiteral("would end a here-document"),
         QStringLiteral("Write a delimiter without \"${\"")},

        // Lines that run text the reader cannot see.
        {Reason::BlindCommand,
         QStringLiteral("stands in a line that runs a command whose name is built from an expansion, which could read "
                        "it as code"),
         QStringLiteral("Name the program on the line: sh or bash, not $SHELL")},
        {Reason::BlindScript,
         QStringLiteral("stands in a line where the script of eval, trap or a shell is built from an expansion, which "
                        "could carry it as code"),
         QStringLiteral("Write the script on the line, and hand values to it as positional parameters: ")
             + kPositional},
        {Reason::BlindArith,
         QStringLiteral("stands in a line where a command's output becomes part of arithmetic, which bash evaluates "
                        "as an expression"),
         kKeepOutputFix},
        {Reason::BlindDefinition,
         QStringLiteral("stands in a line that defines a function or an alias, whose body and arguments are read "
                        "again later"),
         QStringLiteral("Write the commands out instead of defining a function, or hand the value to a script: ")
             + kPositional},
        {Reason::BlindProcess,
         QStringLiteral("stands in a line with a process substitution, which the line reader does not model"),
         QStringLiteral("Use a pipe or a file instead of <( )")},
        {Reason::BlindQuote,
         QStringLiteral("stands in a line with bash's $'...' or $\"...\" quoting, which the line reader does not "
                        "model"),
         QStringLiteral("Write the text in plain quotes")},
        {Reason::BlindSubscript,
         QStringLiteral("stands in a line where a builtin is given a name with a subscript, which bash evaluates as "
                        "arithmetic that reads the variables it names"),
         QStringLiteral("Name a plain variable, without a subscript")},
        {Reason::BlindPrompt,
         QStringLiteral("stands in a line that sets a prompt (PS4, PROMPT_COMMAND, ...) to text the shell expands "
                        "again each time it shows it, where an expansion could read it as code"),
         QStringLiteral("Leave the prompt as it is")},
        {Reason::WrittenAndRun,
         QStringLiteral("stands in a line that runs %1, a file the line itself writes, which could hold the value as "
                        "code"),
         QStringLiteral("Run a script the line does not write, and hand it the value as a positional parameter: sh "
                        "./script.sh @VALUE@")},
    };
    // Returned by reference, not by value: refusal() keeps pointers to these rows, which stay
    // valid because the table is const and lives until the program ends.
    return table;
}

// "%1".."%9" of `text` replaced by the arguments in one pass, so that an
// argument that holds "%2" stays as it is.
QString filled(const QString &text, const QStringList &arguments)
{
    QString out;
    // Only a starting size; the result grows when an argument is longer than the two characters of
    // its mark.
    out.reserve(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        // The length is checked before the next character is read, so a "%" at the very end is
        // copied like other text. Only the digits 1 to 9 make a mark: the '%s\n' in the fix of
        // PrintfFirst passes through unchanged. One digit is read, so "%12" would be the first
        // argument followed by a "2".
        if (c == QLatin1Char('%') && k + 1 < text.size() && text[k + 1] >= QLatin1Char('1')
            && text[k + 1] <= QLatin1Char('9')) {
            // Marks count from 1 and the list from 0: "%1" gives 0, "%3" gives 2.
            const qsizetype n = text[k + 1].unicode() - '1';
            // A mark without an argument is no error. It stays in the text as written, so a call
            // that passes too few arguments shows up as a bare "%2" in the message.
            if (n < arguments.size()) {
                // The loop reads only `text`, never what it has put out. With the arguments "a%2"
                // and "runs it", the text "is given to %1, which %2" becomes "is given to a%2,
                // which runs it".
                out += arguments[n];
                // Steps over the digit; the loop's own step then leaves the mark behind.
                ++k;
                // Without this the "%" still held in c would be added after the argument.
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

// Expects a refusal that is not empty: with an empty why and fix the result would be a sentence
// that breaks off after the value's name. The numbered marks must be filled by now, as nothing
// here looks at them.
QString Refusal::message(const QString &valueName, const QString &carrier) const
{
    QString out = QStringLiteral("The value of ") + valueName + QLatin1Char(' ');
    // arg() works on this short literal before it is joined to the rest, so a percent mark in
    // valueName or why is not taken for a place to fill.
    if (!carrier.isEmpty())
        out += QStringLiteral("(kept in %1) ").arg(carrier);
    out += why;
    // replace() changes the string it is called on, so it works on a copy and the Refusal can give
    // further messages for other values. For a value named X, the fix "Keep it in a plain
    // variable: name=@VALUE@" ends in name=X. Without a fix the message ends after why, with no
    // full stop.
    if (!fix.isEmpty())
        out += QStringLiteral(". ") + QString(fix).replace(QLatin1String("@VALUE@"), valueName);
    return out;
}

// The order of the arguments must follow the numbers noted beside each Reason in the header. For
// InsertedReplaced, %4 is the marker and %5 the form to write: with "{}" and "xargs -I{}" there,
// the fix ends in: xargs -I{} sh -c '… "$1" …' sh {}.
Refusal refusal(Reason reason, const QStringList &arguments)
{
    // Indexed by the number of the Reason, so that a lookup needs no search through the rows.
    static const std::vector<const Text *> byReason = [] {
        // The size relies on WrittenAndRun being the last Reason and on the enum counting up from
        // 0 without gaps. A Reason added after it must be named here instead, or its row would be
        // written past the end.
        std::vector<const Text *> out(size_t(Reason::WrittenAndRun) + 1, nullptr);
        // The reference matters: the address taken below must be that of the row in the table, not
        // of a copy that ends with each round.
        for (const Text &t : texts())
            out[size_t(t.reason)] = &t;
        return out;
    }();
    // Null for a Reason without a row, and not checked before use, so the table has to cover the
    // whole enum.
    const Text *t = byReason[size_t(reason)];
    // The texts are new strings, so the Refusal does not depend on the table or on the arguments.
    // Its fix still holds @VALUE@.
    return Refusal{filled(t->why, arguments), filled(t->fix, arguments)};
}

} // namespace corvane

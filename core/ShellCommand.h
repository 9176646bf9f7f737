// The command classifier of the line reader: what one simple command of a
// shell line, or a command line, does with its words, as far as the reader
// can see it. Which word names the program, and what that program is (one
// row of core/ShellPrograms.h, or unknown); for each next word, whether a
// value may stand there: as data, as the script of a shell the reader
// follows, or not at all. A program that is not in the table may start any
// of its later words as a program: where a later word names a shell, a
// runner or a launcher of the table, or is built from an expansion, the
// words after it are judged as that command's words too, and the strictest
// answer holds.
#pragma once

#include "core/ShellRefusals.h"
#include "core/ShellWords.h"

#include <QList>

#include <vector>

namespace corvane {

struct ProgramRow;

enum class WordRole {
    Data,    // the program reads it as data
    Command, // it names the program to run
    Script,  // the script of a shell started with -c, of eval or of trap
    Option,  // it may be an option that decides what runs: a value only where it cannot be one
    ScriptFile, // the file a shell reads its script from: a value only as a full path the daemon made
    Name,    // it names a variable
    Refused, // no value may stand here
};

struct NextWord {
    WordRole role = WordRole::Data;
    Refusal refusal;          // Command, Option, Name, Refused: why a value may not stand here
    bool shell = false;       // Script: a shell program's, whose positional parameters the line fills
    bool candidate = false;   // Script: the word may still turn out to be an option of the shell
    bool environment = false; // a "NAME=value" word here sets a variable (of a program's environment)
    bool optionArgument = false; // Option: a value after "--name=" and known text is that option's argument
    bool remoteNames = false; // a word here names a file that may be on another machine ("host:name")
    // It names the folder, or the root, where what follows runs: there a
    // value would decide which program or script a relative name is.
    bool folder = false;
    // Option: the program may start a later word, or an option's argument,
    // as a program: a value after text without a "/" could complete the
    // name of one found through PATH.
    bool launches = false;
    // It names a variable, or a builtin may read it as one: a subscript
    // written in it ("a[x]") is arithmetic, which reads variables by name.
    bool names = false;
    // Option: the program whose options may stand here; a value that is the
    // argument of one of them written in the same word ("-f<V>",
    // "--file=<V>") is that argument.
    const ProgramRow *grammar = nullptr;
};

enum class CommandKind {
    None,    // no command word: redirections alone, or a compound command
    Unknown, // its program is named by an expansion or a value
    Plain,   // it reads its words as data
    Shell,   // a shell the reader follows
    Script,  // eval or trap
    Reader,  // keeps what it reads in variables (read, mapfile, getopts)
    Code,    // reads words as code, names or arithmetic, or hands them to a shell it cannot follow
};

// Where a command puts outside text into the words of the command it runs:
// xargs its input, find -exec the names it finds.
struct Insertion {
    QString marker;  // replaced inside any word from `from` on; empty: appended after the words
    size_t from = 0; // the command word of the command it runs
    QString by;      // "xargs" or "find"
};

// A file a line names: its whole path when the line writes it out, and its
// last part when that is written out; without one it could be any file.
struct NamedFile {
    std::optional<QString> path;
    std::optional<QString> last;
    QString written; // as the line writes it, for messages
};
NamedFile namedFile(const ShellWord &word);
// Whether two names could be one file: equal last parts ("out/s" and
// "s" after "cd out", "~/s" and "$HOME/s"), or a last part not known
// ("out/?" could be any file).
bool maySameFile(const NamedFile &a, const NamedFile &b);

struct SimpleCommand {
    NextWord next; // what the word after the given ones is to the command
    CommandKind kind = CommandKind::None;
    QString name;                 // the command's name when it is known
    bool expandedProgram = false; // a program it runs, or a shell's option, is built from an expansion
    Refusal unmodelled;           // it has an option the reader does not model
    QString stdinCode;            // a program it runs that may read code from its standard input
    std::vector<Insertion> insertions;
    std::vector<QString> assigns; // variables it keeps what it reads in
    bool setsPositional = false;  // it sets the shell's positional parameters (set --)
    // It makes text run that the reader does not see where it stands: it
    // gives a variable an attribute under which assignments are evaluated,
    // changes what a name runs, or runs a program the reader cannot name.
    // A line holding a value is refused.
    Refusal hidden;
    // Files that it runs as a program or reads as a script, and those it
    // writes. A name that holds a value is the arriving file's, left out.
    std::vector<NamedFile> runs, writes;
    // It, or a program it starts, is one whose settings the reader does not
    // know (a program not in the table, a tool): it may read any variable
    // of its environment as a setting, a command too.
    bool foreign = false;
};

// `builtins`: the words are a shell's (its builtins exist), not those of a
// command line started without a shell. `argumentsAreData`: the program is
// one the configuration offers to take a value as its argument (a
// user-defined module), so a value among the words of a program the reader
// does not know is its argument; elsewhere it could be an option of that
// program, or a program it starts.
SimpleCommand classifyCommand(const std::vector<ShellWord> &words, bool builtins, bool argumentsAreData = false);

// Where outside text that xargs or find -exec put into the command they run
// would be refused, judged where it lands; empty when it may stand there.
Refusal insertedTextRefusal(const std::vector<ShellWord> &words, const SimpleCommand &command, bool builtins,
                            bool argumentsAreData = false);

// How a word that holds a value begins, beyond its known text.
enum class ValueStart {
    Unknown,  // with the value, which may begin with anything
    Operand,  // with a value known to be no option nor a bare name (a variable that only holds such)
    FullPath, // with a full path the daemon made ("<ScanPathFileName>")
};

// Why a value may not stand at the start, or after the known text `prefix`,
// of a word of role `next`: empty when it may (a Script is the caller's to
// judge). `start`: how the word begins when `prefix` is empty.
Refusal valueRefusal(const NextWord &next, const QString &prefix, ValueStart start);

// A shell's option word that the reader models: "-c", "-ec", "+x", "-o" (the
// letters o and O take the next word as their argument). "--" and bash's
// long options without an argument ("--norc", "--login", ...) are modelled
// too; any other word that starts like an option is not.
bool isShellOptionCluster(const QString &word);

} // namespace corvane

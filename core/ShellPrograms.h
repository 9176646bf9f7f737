// The programs and builtins the line reader knows, in one table: what each
// does with its words, its whole option grammar where its options decide
// what it runs, and where the command it runs starts. A program that is not
// in the table is assumed able to do anything a program can, starting any
// of its later words as a program (core/ShellCommand.h); teaching the reader
// one more program is one more row.
#pragma once

#include <QString>
#include <vector>

namespace corvane {

enum class ProgramKind {
    Data,        // reads its words as data and starts nothing
    Launcher,    // runs a command written among its words, after its options
    Shell,       // a shell whose grammar the reader follows: its -c script is read again
    OtherShell,  // a shell whose grammar the reader does not follow
    Tool,        // reads its operands as data; its options, modelled, may start programs
    Runner,      // hands its words, or its input, to a shell the reader cannot follow
    RemoteCopy,  // copies files, and hands the name of a remote one ("host:name") to the remote shell
    Eval,        // eval: its words are a script of this shell
    Trap,        // trap: its first word is a script of this shell
    Printf,      // printf: -v names a variable
    Test,        // test and [: -v names a variable, whose subscript bash evaluates
    Reader,      // read, mapfile, getopts: keep what they read in variables
    Assigner,    // export, readonly: their words are assignments
    CodeBuiltin, // reads its words as code, names of variables or arithmetic
};

// How an option takes an argument: not at all, always (attached or as the
// next word), or only attached ("-i{}", "--replace={}").
enum class OptionArg { None, Required, Attached };

// What an option changes about what the program runs.
enum class OptionEffect {
    None,
    NoCommand,   // its operands are no command (taskset -p: a process id; sudo -e: files)
    Describe,    // it only describes its command (command -v, sudo -l)
    ShellString, // its argument is a command for a shell the reader cannot follow (mapfile -C)
    SplitString, // its argument is split into a command (env -S)
    ShellRun,    // the command's words are joined and run by a shell (sudo -s, sudo -i)
    Replace,     // its argument is where the input is put into the command (xargs -I)
    Variable,    // its argument names a variable (read -a, xargs --process-slot-var)
    Folder,      // its argument is the folder, or the root, its command runs in (env -C, sudo -D, sudo -R)
};

struct ProgramOption {
    char letter = 0;            // 0: no short form
    const char *name = nullptr; // long form without "--", or none
    OptionArg arg = OptionArg::None;
    OptionEffect effect = OptionEffect::None;
};

// How the words after the options are read, beyond plain operands.
enum class Grammar {
    Options, // options, then `operands` operands, then the command (if the kind runs one)
    Env,     // env: also "-" alone, and NAME=value operands before the command
    Find,    // find: starting points, then an expression whose -exec runs a command up to ";" or "+"
    Flock,   // flock: FILE, then the command, or "-c" and a string for $SHELL
    Nice,    // nice: also the old "-N" adjustment
    Busybox, // busybox: the applet, whose shells it runs itself
    Shell,   // a shell's own options: letters, -o/-O NAME, bash's long options, -c
    Words,   // no options at all: every word is an operand
};

struct ProgramRow {
    std::vector<const char *> names; // as the command word names it (its last part for a path)
    ProgramKind kind = ProgramKind::Data;
    bool builtin = false; // a builtin of dash or bash: only a shell's words name it, never a path
    Grammar grammar = Grammar::Options;
    std::vector<ProgramOption> options;
    int operands = 0;           // Launcher: operands before its command; Reader: before its variable names
    bool assignments = false;   // NAME=value words may stand before its command (sudo)
    bool keepsBuiltins = false; // the command it runs may be a builtin (command, exec, time)
    bool defaultShell = false;  // without a command it starts a shell that reads its standard input
    bool oldStyle = false;      // a first word without "-" is a cluster of options (tar cf FILE)
    bool writes = false;        // Data: it writes files its words name (cp, tee, dd of=FILE)
    bool folderOperand = false; // its operand is the folder, or the root, what follows runs in (cd, chroot)
    const char *why = nullptr;  // Runner: what it does with its words, when not a shell's reading
};

const std::vector<ProgramRow> &programTable();

// The row of the program a command word names: `name` is the word's text or
// its last part, `path` whether the word is a path (which names no builtin),
// `builtins` whether a shell reads the words. Null when it is unknown.
const ProgramRow *findProgram(const QString &name, bool path, bool builtins);

// An option word matched against a row: its options in order, the argument
// of the last one when attached, and whether that one still needs the next
// word. Unknown (or ambiguous) options leave `unknown` set.
struct ParsedOptions {
    std::vector<const ProgramOption *> options;
    QString attached;           // the last option's argument, when written in the same word
    bool hasAttached = false;
    bool needsArgument = false; // the last option takes the next word as its argument
    bool unknown = false;
};
// "--name", "--name=value", "--na" (an unambiguous start of a long name),
// "-abc" (letters clustered; one that takes an argument takes the rest of
// the word, or the next word).
ParsedOptions parseOptionWord(const ProgramRow &row, const QString &word);

} // namespace corvane

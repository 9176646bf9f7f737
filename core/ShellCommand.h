// What one simple command of a shell line, or a command line, does with its
// words, as far as the line reader can prove it: which word names the
// program; whether that program is a shell, eval or trap reading a word as
// its script, a builtin that reads its arguments as code, names of
// variables or arithmetic, a program known to run its arguments through a
// shell, or a program that gets them as data. The reader asks this for every
// word, knowing only the words before it; whatever the answer cannot name
// is refused for values, never guessed.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corvane {

// What the reader knows of one word of a simple command.
struct ShellWord {
    std::optional<QString> text; // after quote removal, when nothing in it expands
    QString prefix;              // its known start, up to the first expansion or value
    bool value = false;          // it holds a value from outside, or a parameter that may hold one
    bool expanded = false;       // it holds an expansion or a pattern of the shell
};

enum class WordRole {
    Data,    // the program reads it as data
    Command, // the command word: a value there names the program to run
    Script,  // the script of a shell started with -c, of eval or of trap
    Option,  // before a shell's operands: an option, or the script file
    Refused, // no value may stand here
};

struct NextWord {
    WordRole role = WordRole::Data;
    QString why;              // Refused: completes "The value of <X> ..."
    bool shell = false;       // Script: a shell program's, whose positional parameters the line fills
    bool candidate = false;   // Script: the word may still turn out to be an option of the shell
    bool environment = false; // Data: a "NAME=value" word sets the environment of a wrapped program
};

enum class CommandKind {
    None,    // no command word: redirections alone, or a compound command
    Unknown, // its program is named by an expansion or a value
    Plain,   // a program or builtin that reads its arguments as data
    Shell,   // a shell program (also one that a wrapper such as env starts)
    Script,  // eval or trap
    Code,    // reads arguments as code, names or arithmetic, or keeps them
};

struct SimpleCommand {
    NextWord next; // what the word after the given ones is to the command
    CommandKind kind = CommandKind::None;
    QString name;                 // the command's name when it is known
    bool expandedProgram = false; // a program it runs, or a shell's option, is built from an expansion
    bool readsStdin = false;      // a shell that reads its commands from standard input
};

// `builtins`: the words are a shell's (its builtins exist), not those of a
// command line started without a shell.
SimpleCommand classifyCommand(const std::vector<ShellWord> &words, bool builtins);

// A shell's option word that the reader models: "-c", "-ec", "+x", "-o" (the
// letters o and O take the next word as their argument). "--" and bash's
// long options without an argument ("--norc", "--login", ...) are modelled
// too; any other word that starts like an option is not.
bool isShellOptionCluster(const QString &word);

// The characters of a variable's name, which the shell takes in ASCII only.
bool isAsciiLetter(QChar c);
bool isNameStart(QChar c); // a letter or "_"
bool isNameChar(QChar c);  // a letter, a digit or "_"

// A variable's name: a letter or "_", then letters, digits and "_".
bool isShellName(const QString &s);

// "-..." or "+...": how an option of a shell begins.
bool startsLikeOption(const QString &text);

// "NAME=" or "NAME+=" at the start of `text`.
bool startsWithAssignment(const QString &text);

// Builtins that keep text for later in a variable from standard input or
// the positional parameters, where the reader cannot follow it.
bool isReadingBuiltin(const QString &name);

} // namespace corvane

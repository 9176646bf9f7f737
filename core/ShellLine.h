// Values from outside in a /bin/sh line and in a command line, kept
// literal whatever the text around them.
//
// A shell line never gets a value as text. Each value becomes an exported
// variable and its place in the line a parameter expansion of it, written
// for the lexical context it stands in (plain, quotes, "$( )", backquotes,
// "${ }", arithmetic, here-documents, comments). The shell never parses the
// result of an expansion again, so no value can become a command, a quote or
// a word break. The script of a nested shell started on the line (sh -c
// '...', eval '...', trap '...') is followed into: its values are
// expansions of the same inherited variables there. Places where a value
// cannot be kept literal are refused with a reason, and the line does not
// run.
//
// The outer shell's reading is not enough: the text holding a value must
// also be read by nothing else as code. Whether it is depends on where the
// value stands, judged by the line reader's parts: the lexer
// (core/ShellLexer.h), the word model (core/ShellWords.h), the command
// classifier (core/ShellCommand.h) and the table of programs
// (core/ShellPrograms.h). A value is data in the words of a program that
// reads them as data, a positional parameter of a shell, or the script of a
// shell the reader follows; it never names the program to run; a variable
// that holds one is judged wherever it is used, as the value would be; a
// program the reader does not know may start any later word as a program.
// What the reader cannot follow is refused, with what to write instead.
//
// A command line (a program and its arguments, no shell) keeps each value
// inside the word it stands in; a word that is the script of a shell started
// with -c is a shell line as above.
#pragma once

#include "core/ParamLanguage.h"

#include <QPair>
#include <QStringList>

namespace corvane {

struct ShellLine {
    // The user's text with each value replaced by an expansion of its
    // variable.
    QString line;
    // The variables the expansions read, in order of first use; equal
    // values share one.
    QList<QPair<QString, QString>> environment;
    // Why the line cannot run (line and environment then empty).
    QString error;
};

ShellLine quoteShellLine(const LinePieces &pieces);

// The text for /bin/sh -c: the environment exported by one `export` of
// single-quoted assignments ahead of the line, so that shells the line
// starts inherit it; the line alone when it uses no value.
QString shellScript(const ShellLine &line);

// One word of a command line: double quotes group, three in a row stand for
// one literal quote. `quoted`: part of the word was in quotes, so an empty
// word is meant ("" is an empty argument).
struct CommandLineWord {
    LinePieces pieces;
    bool quoted = false;
    QString text() const; // the pieces joined
};
QList<CommandLineWord> splitCommandPieces(const LinePieces &line);

struct CommandWords {
    QStringList words;
    QString error;
};
// The words a program gets: values put in as they are; a word holding
// values that is the script of a shell started with -c becomes
// shellScript(quoteShellLine(word)); an unquoted word that comes out empty
// is dropped.
// `moduleArguments`: the words of a user-defined module, whose program
// takes a value as its argument (core/ShellCommand.h).
CommandWords commandWords(const QList<CommandLineWord> &words, bool moduleArguments = false);

// Words written back as one command line that splitCommandPieces reads back
// unchanged: blanks, quotes and empty words included.
QString joinCommandWords(const QStringList &words);

} // namespace corvane

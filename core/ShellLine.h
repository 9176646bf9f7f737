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
// also be read by nothing else as code. The reader therefore admits a value
// only where it can prove that (core/ShellCommand.h): an argument of a
// program or builtin that reads it as data, a shell's positional parameter,
// or the script of a shell started with options it models, of eval or of
// trap, followed into as above (whose positional parameters then count as
// values). It refuses a value in a command named by an expansion, in a
// variable or loop, among a shell's options it does not model, in text a
// command reading code gets on standard input; and any value in a line that
// runs text it cannot see: a command or script built from an expansion, a
// function or alias, a shell reading standard input, read, arithmetic fed
// by a command's output, bash's process substitution or $'...' quoting.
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
CommandWords commandWords(const QList<CommandLineWord> &words);

// Words written back as one command line that splitCommandPieces reads back
// unchanged: blanks, quotes and empty words included.
QString joinCommandWords(const QStringList &words);

} // namespace corvane

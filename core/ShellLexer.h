// The lexer of the line reader: walks a shell line as dash and bash read it
// (quotes, expansions, here-documents, arithmetic, nested scripts), hands
// each simple command's words to the classifier (core/ShellCommand.h), and
// writes at each value's place an expansion of its variable in the form its
// context needs, or refuses the line.
//
// Variables are followed by where their contents come from: one assigned
// from a value, from the output of a command, by a loop over words that
// expand, or by read from the line's input holds a value for the whole
// line, and each use of it is judged where it stands, as the value would be.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace corvane {

// One character of the text being lexed, or the place of a value.
struct LexCell {
    QChar ch;
    int hole = -1; // the value's place (index into the places), or -1
};
using LexCells = std::vector<LexCell>;

// One value's place.
struct LexPlace {
    QString variable; // the exported variable that holds it
    QString value;
    QString name;     // the placeholder, for messages
    bool absolute = false; // the value always begins with "/"
};

// How a line is nested in another that holds values: the script of a shell
// started from a command line.
struct LexNesting {
    bool hasValues = false;  // the outer line holds values
    QString firstName;       // the name of its first value
    bool positional = false; // the script's positional parameters may hold values
    std::vector<QString> carrying; // variables the outer line put a value in (env NAME=value)
};

struct LexResult {
    QString error;                            // why the line cannot run, or empty
    std::vector<std::optional<QString>> placed; // what stands at each place
};

LexResult lexShellLine(const LexCells &cells, const std::vector<LexPlace> &places, const LexNesting &nesting);

} // namespace corvane

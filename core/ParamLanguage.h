// What language a command reads a parameter in, and how values put into
// such a parameter keep their literal meaning: a file named "x; rm -rf ~"
// stays one name in a shell line and one argument of a command line, and
// "a%{F4}.txt" is typed as text. What the user wrote into the parameter
// (constants included) keeps its meaning in the language.
#pragma once

#include <QList>
#include <QString>
#include <map>

namespace corvane {

enum class ParamLanguage {
    Text,        // plain text: values go in as they are
    Shell,       // a /bin/sh line
    CommandLine, // a program and its arguments, split into words (no shell)
    KeySequence, // typed keys: "+^%" modifiers, "()" groups, "{NAME}" keys
};

// Parameter number -> language; parameters not listed are Text.
using ParamLanguages = std::map<int, ParamLanguage>;

// One piece of a parameter once its placeholders are looked up: text the
// user wrote, or a value from outside (a file name, a path, a count, a
// variable a plug-in filled). `name` names the value in error texts
// ("<FileName>"); it is never part of the result.
struct LinePiece {
    LinePiece() = default;
    LinePiece(QString t) : text(std::move(t)) {} // the user's text
    LinePiece(QString t, bool isValue, QString valueName)
        : text(std::move(t)), value(isValue), name(std::move(valueName))
    {
    }
    QString text;
    bool value = false;
    QString name;
    // The user's own text that a command line keeps inside one argument
    // (a constant): words are split before it is put in, as they always
    // were, while a shell reads it as typed.
    bool whole = false;
    // A value that always begins with "/" (a full path the daemon made):
    // never an option, never a program found through PATH.
    bool absolute = false;
};
using LinePieces = QList<LinePiece>;

// The parameter as the command gets it, or why it cannot run (error set,
// text empty).
struct QuotedParam {
    QString text;
    QString error;
};

// The pieces joined for `language`: Text as they are; Shell through
// quoteShellLine and shellScript; CommandLine through commandWords and
// joinCommandWords; KeySequence with each value's characters escaped as
// braced keys, and a value holding a control character (C0 or DEL, which
// would be typed as Return, Tab or the like) or standing inside the user's
// braces (where it would name a key) refused.
QuotedParam quoteParam(ParamLanguage language, const LinePieces &pieces);

// The characters of a key sequence escaped as braced keys ("%" -> "{%}").
QString escapeKeys(const QString &text);

} // namespace corvane

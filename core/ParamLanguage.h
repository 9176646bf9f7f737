// What language a command reads a parameter in, and how a value put into
// such a parameter is quoted so that it keeps its literal meaning: a file
// named "x; rm -rf ~" becomes one shell word, "a%{F4}.txt" typed text.
// What the user typed into the parameter itself keeps its meaning.
#pragma once

#include <QString>
#include <QStringView>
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

// The value quoted for a place in a Shell or KeySequence text; `before` is
// the text as typed up to that place (it tells whether the place lies
// inside quotes). Text and CommandLine values come back unchanged.
QString quoteInserted(ParamLanguage language, QStringView before, const QString &value);

// One word of a command line written so that splitting the line reads it
// back unchanged: blanks, quotes and an empty word included.
QString quoteCommandWord(const QString &word);

// The characters of a key sequence escaped as braced keys ("%" -> "{%}").
QString escapeKeys(const QString &text);

} // namespace corvane

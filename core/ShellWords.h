// The word model of the line reader: what it knows of one word of a simple
// command once the lexer has read it, and the small rules about names and
// options that every part of the reader shares.
#pragma once

#include <QString>
#include <optional>

namespace corvane {

// What the reader knows of one word of a simple command.
struct ShellWord {
    std::optional<QString> text; // after quote removal, when nothing in it expands
    QString prefix;              // its known start, up to the first expansion, pattern or value
    QString chars;               // its literal characters, expansions and values left out
    // Its known last part: the characters after its last "/", when nothing
    // after that "/" expands (a word "$HOME/bin/tool" ends in "tool").
    std::optional<QString> tail;
    bool slash = false;          // it holds a literal "/"
    bool value = false;          // it holds a value, or a variable that carries one
    bool expanded = false;       // it holds an expansion or a pattern that carries no value
    bool absoluteStart = false;  // it starts with a value known to begin with "/"
    QString valueName;           // the first value it holds, as messages name it
    QString written;             // the word as the line writes it, for messages

    // Its start is known and is no option: a literal start that is not "-"
    // or "+", or a value that always begins with "/".
    bool knownOperand() const;
};

// The characters of a variable's name, which the shell takes in ASCII only.
bool isAsciiLetter(QChar c);
bool isNameStart(QChar c); // a letter or "_"
bool isNameChar(QChar c);  // a letter, a digit or "_"

// A variable's name: a letter or "_", then letters, digits and "_".
bool isShellName(const QString &s);

// "-..." or "+...": how an option begins.
bool startsLikeOption(const QString &text);

// "NAME=" or "NAME+=" at the start of `text`; the name, or empty.
QString assignedName(const QString &text);
inline bool startsWithAssignment(const QString &text) { return !assignedName(text).isEmpty(); }

// The last part of a path: "tool" of "/usr/bin/tool".
QString baseName(const QString &word);

// Variables that may not hold a value from outside: those the shells read
// as settings (IFS, PATH, ENV, BASH_ENV, PS4, ...), and those that make the
// C library load or look up other files (LD_PRELOAD, GCONV_PATH, ...),
// which a program started with them would obey.
bool isSettingVariable(const QString &name);

// Programs read their settings from names without lower-case letters
// (LESSOPEN, GIT_SSH_COMMAND); those with one are left to their user. The
// daemon's own variables are read by nothing.
bool mayBeSetting(const QString &variable);

} // namespace corvane

// The key-sequence syntax of WindowPilot: ordinary characters type
// themselves; "+", "^" and "%" hold Shift, Ctrl and Alt for the next key or
// for a group in parentheses; "~" is Enter; a key name in braces is a
// special key ("{ENTER}", "{F5}", "{LEFT 3}" three times), and a character
// in braces is typed literally ("{+}", "{%}", "{(}", "{{}", "{}}").
#pragma once

#include "platform/X11Keys.h"

#include <QString>
#include <stdexcept>
#include <vector>

namespace corvane::plugins::windowpilot {

struct KeySequenceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The strokes of a sequence, modifiers applied. Throws KeySequenceError for
// an unclosed brace or parenthesis, a ")" without "(", an unknown key name
// or a bad repeat count.
std::vector<platform::KeyStroke> parseKeySequence(const QString &sequence);

} // namespace corvane::plugins::windowpilot

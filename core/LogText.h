// A text as one line of a log: whatever it holds (a file name, a server's
// reply, a mail subject) it stays one line of bounded length.
#pragma once

#include <QString>

namespace corvane {

// Longest text of one log line, in characters as written: the first
// kLogHeadChars and the last kLogTailChars of a longer text are kept, with
// a marker between them saying how many characters were left out.
inline constexpr qsizetype kLogHeadChars = 3072;
inline constexpr qsizetype kLogTailChars = 1024;

// Control characters (C0, DEL, C1, and the Unicode line and paragraph
// separators) in a visible escaped form: "\n", "\r", "\t", "\x1b",
// "\u2028"; a CR LF pair is "\r\n", never a line end. A byte of a file name
// that is not UTF-8 (U+DC80..U+DCFF without a high surrogate before it)
// shows as "\xNN". The bidirectional embeddings, overrides and isolates
// (U+202A..U+202E, U+2066..U+2069), which would make a viewer show the text
// after them in another order, are escaped too ("\u202e"). A backslash is
// written "\\", so every escape reads back as what was there: a name that
// holds the two characters "\n" logs as "\\n", one that holds a line feed
// as "\n". A text longer than the limit above is cut in its middle. A short
// plain text comes back shared, not copied.
QString oneLogLine(const QString &text);

// The marker that stands for `count` characters left out.
QString leftOutMarker(qsizetype count);

} // namespace corvane

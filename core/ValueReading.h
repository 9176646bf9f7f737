// Readings of numbers and flags out of texts, as every program does them.
#pragma once

#include <QString>

namespace corvane {

// Reads the leading number of a text: blanks, tabs and line feeds anywhere
// are skipped; an optional sign, digits with at most one "." as the decimal
// point (whatever the locale), an optional exponent; reading stops at the
// first other character. "&H" and "&O" begin a hexadecimal or octal whole
// number ("&HFF" is 255, "&O17" is 15). A text without a number reads as 0.
double val(const QString &text);
// The same reading; *tooLarge tells whether the number is beyond double
// precision (val() then reads it as 0).
double val(const QString &text, bool *tooLarge);

// val() rounded to a whole number the way an integer field takes it
// (halves to even), clamped to the int range.
int valInt(const QString &text);

// The text without the blanks (spaces, not tabs) at its ends: the trimming
// of configuration lines, registry values and transferred values.
QString trimBlanks(const QString &text);

} // namespace corvane

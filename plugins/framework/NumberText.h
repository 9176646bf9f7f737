// Numbers written as results: at most 15 significant digits, "." as the
// decimal sign whatever the locale, no blanks, no point for whole numbers,
// no zero before the point below 1 (".5", "-.25"), and the exponent form
// ("1E+15", "1.5E-07") from a magnitude of 1E15 up and below 1E-4.
#pragma once

#include <QString>

namespace corvane::plugin {

QString numberText(double value);

} // namespace corvane::plugin

/*
 * Reads numbers out of loosely written text without depending on the locale. val() first strips
 * blanks and turns non-ASCII characters into a stop mark, then takes either the "&" branch or
 * collects the decimal number in a second string that std::from_chars converts. valInt() rounds
 * and clamps what val() gives, so it inherits these rules.
 */
#include "core/ValueReading.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace corvane {

double val(const QString &text) { return val(text, nullptr); }

double val(const QString &text, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    std::string s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'))
            continue;
        // \x01 matches no branch below, so a non-ASCII character ends the number instead of being
        // narrowed into a digit.
        s.push_back(c.unicode() < 128 ? char(c.unicode()) : '\x01');
    }
    // "&H1F" and "&O17": a hexadecimal or octal whole number
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        // Summed up in a double, so "&HFFFFFFFF" gives 4294967295 and cannot wrap to a negative;
        // "&H" alone gives 0.
        double out = 0;
        for (size_t j = 2; j < s.size(); ++j) {
            const char c = s[j];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0 || d >= base)
                break;
            out = out * base + d;
        }
        return out;
    }
    size_t i = 0;
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        num.push_back(s[i++]);
    bool digits = false, dot = false;
    while (i < s.size()) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits = true;
            num.push_back(s[i++]);
        } else if (s[i] == '.' && !dot) {
            dot = true;
            num.push_back(s[i++]);
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    // The exponent counts only when a digit follows: "5e" reads as 5. "5d3" is rebuilt as "5e3",
    // since from_chars knows no "d", and gives 5000.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string ex = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ex.push_back(s[j++]);
        bool exDigits = false;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            exDigits = true;
            ex.push_back(s[j++]);
        }
        if (exDigits)
            num += ex;
    }
    // from_chars ignores the C locale, so "." is the decimal point everywhere.
    const char *b = num.c_str();
    // from_chars refuses a leading plus sign, though it takes a minus.
    if (*b == '+')
        ++b;
    double out = 0;
    const auto r = std::from_chars(b, num.c_str() + num.size(), out);
    if (r.ec == std::errc::result_out_of_range) {
        // too small reads as 0; too large is 0 and flagged
        if (tooLarge && num.find_first_of("123456789") != std::string::npos) {
            // "1e400" has "4" after the "e" and is flagged; "1e-400" is not.
            const size_t e = num.find('e');
            *tooLarge = e == std::string::npos || num[e + 1] != '-';
        }
        return 0;
    }
    return out;
}

int valInt(const QString &text)
{
    const double v = std::nearbyint(val(text));
    if (!(v == v))
        return 0;
    // Clamped before the cast, because converting a double outside the int range is undefined.
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

QString trimBlanks(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == u' ')
        ++b;
    while (e > b && text.at(e - 1) == u' ')
        --e;
    // A text of blanks only leaves b == e, which gives an empty string.
    return (b == 0 && e == text.size()) ? text : text.mid(b, e - b);
}

} // namespace corvane

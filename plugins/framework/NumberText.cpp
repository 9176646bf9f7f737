#include "plugins/framework/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane::plugin {

QString numberText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    // %E with 14 decimals gives the 15 significant digits and the exponent
    // after rounding; snprintf with "C" digits never uses a locale's comma
    // for %E's point, but the point is taken out anyway.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", std::fabs(value));
    char *e = std::strchr(buf, 'E');
    const int exponent = std::atoi(e + 1);
    QByteArray digits;
    for (const char *p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QByteArray out = value < 0 ? "-" : "";
    if (exponent >= 15 || exponent < -4) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += '.' + digits.mid(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += ex;
    } else if (exponent < 0) {
        out += '.' + QByteArray(-exponent - 1, '0') + digits;
    } else if (digits.size() <= exponent + 1) {
        out += digits + QByteArray(exponent + 1 - digits.size(), '0');
    } else {
        out += digits.left(exponent + 1) + '.' + digits.mid(exponent + 1);
    }
    return QString::fromLatin1(out);
}

} // namespace corvane::plugin

#include "core/LineSplitter.h"

namespace corvane {

namespace {

// Calls f(begin, length) for every line of data, a byte at a time.
template<typename F>
void forEachTextLine(const QByteArray &data, F &&f)
{
    const char *p = data.constData();
    const qsizetype n = data.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '\n' || c == '\r') {
            f(p + start, i - start);
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        f(p + start, n - start);
}

} // namespace

QStringList splitTextLines(const QByteArray &data)
{
    QStringList out;
    forEachTextLine(data, [&](const char *p, qsizetype n) { out.append(QString::fromUtf8(p, n)); });
    return out;
}

} // namespace corvane

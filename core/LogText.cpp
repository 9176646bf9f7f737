#include "core/LogText.h"

namespace corvane {

namespace {

// A byte of a file name that is not UTF-8 travels as U+DC80..U+DCFF (a low
// surrogate with no high one before it); written out as "\xNN" it shows
// which byte the name holds instead of a "?".
bool isStrayByte(const char16_t *p, qsizetype at)
{
    return p[at] >= 0xDC80 && p[at] <= 0xDCFF && (at == 0 || !QChar::isHighSurrogate(p[at - 1]));
}

// Characters that change the order in which a viewer shows the text after
// them: the embeddings and overrides (LRE, RLE, PDF, LRO, RLO) and the
// isolates (LRI, RLI, FSI, PDI).
bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Printable ASCII that is written as it is: all of it but the backslash,
// which starts every escape.
bool isPlain(char16_t c) { return c >= 0x20 && c < 0x7f && c != u'\\'; }

// The length of the written form of the character at `at`.
int writtenLength(const char16_t *p, qsizetype at)
{
    const char16_t c = p[at];
    if (isPlain(c))
        return 1;
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'\\')
        return 2;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || isStrayByte(p, at))
        return 4;
    if (c == 0x2028 || c == 0x2029 || isBidiControl(c))
        return 6;
    return 1;
}

void appendWritten(QString &out, const char16_t *p, qsizetype from, qsizetype to)
{
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = p[i];
        switch (writtenLength(p, i)) {
        case 1:
            out.append(QChar(c));
            break;
        case 2:
            out.append(c == u'\n'   ? QLatin1String("\\n")
                       : c == u'\r' ? QLatin1String("\\r")
                       : c == u'\t' ? QLatin1String("\\t")
                                    : QLatin1String("\\\\"));
            break;
        case 4: {
            const char e[] = {'\\', 'x', hex[(c >> 4) & 15], hex[c & 15]};
            out.append(QLatin1String(e, 4));
            break;
        }
        default: {
            const char e[] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15]};
            out.append(QLatin1String(e, 6));
            break;
        }
        }
    }
}

} // namespace

QString leftOutMarker(qsizetype count)
{
    return QStringLiteral("[... %1 characters left out ...]").arg(count);
}

QString oneLogLine(const QString &text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    constexpr qsizetype kBudget = kLogHeadChars + kLogTailChars;
    if (n <= kBudget) {
        qsizetype i = 0;
        while (i < n && isPlain(p[i])) // printable ASCII, most of any line
            ++i;
        if (i == n)
            return text;
    }
    // Does the whole text fit, written out?
    qsizetype written = 0;
    qsizetype i = 0;
    for (; i < n && written <= kBudget; ++i)
        written += writtenLength(p, i);
    QString out;
    if (written <= kBudget) {
        out.reserve(written);
        appendWritten(out, p, 0, n);
        return out;
    }
    // The head and the tail that fit, neither cutting a surrogate pair apart.
    qsizetype head = 0;
    for (qsizetype used = 0; head < n; ++head) {
        used += writtenLength(p, head);
        if (used > kLogHeadChars)
            break;
    }
    if (head > 0 && head < n && QChar::isHighSurrogate(p[head - 1]) && QChar::isLowSurrogate(p[head]))
        --head;
    qsizetype tail = n;
    for (qsizetype used = 0; tail > head; --tail) {
        used += writtenLength(p, tail - 1);
        if (used > kLogTailChars)
            break;
    }
    if (tail < n && tail > head && QChar::isLowSurrogate(p[tail]) && QChar::isHighSurrogate(p[tail - 1]))
        ++tail;
    out.reserve(kBudget + 48);
    appendWritten(out, p, 0, head);
    out.append(leftOutMarker(tail - head));
    appendWritten(out, p, tail, n);
    return out;
}

} // namespace corvane

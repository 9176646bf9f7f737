// The fast line splitter under the configuration reader: finds the lines of
// a text (LF, CR LF and CR each end a line) many bytes at a time, and tells
// on the way whether the text is all ASCII.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

// Splits text into lines; LF, CR LF and CR each end a line. A line end at the
// very end adds no empty line. Lines are decoded as UTF-8.
QStringList splitTextLines(const QByteArray &data);

// Calls f(offset, length) for every line of p[from, n) and returns true when
// every byte is ASCII. Eight bytes at a time are passed over while none of
// them can end a line or is outside ASCII.
template<typename F>
bool forEachLine(const char *p, qsizetype n, qsizetype from, F &&f)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    bool ascii = true;
    qsizetype start = from;
    qsizetype i = from;
    while (i < n) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const int stop = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), v));
            if (stop) {
                i += std::countr_zero(unsigned(stop));
                break;
            }
            i += 16;
        }
#endif
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            // flags at least the first byte below 0x0E and every byte from 0x80
            if (((w - kOnes * 0x0E) | w) & kHighs)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '\n' || c == '\r') {
            f(start, i - start);
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ascii = ascii && c < 0x80;
            ++i;
        }
    }
    if (start < n)
        f(start, n - start);
    return ascii;
}

// True when no byte of p[0, n) is outside ASCII.
inline bool isAscii(const char *p, qsizetype n)
{
    constexpr quint64 kHighs = 0x8080808080808080ULL;
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return (any & kHighs) == 0;
}

} // namespace corvane

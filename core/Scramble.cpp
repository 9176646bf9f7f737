#include "core/Scramble.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Value of each byte as a hexadecimal digit, -1 for other bytes.
struct HexTable {
    signed char v[256];
    constexpr HexTable() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = -1;
        for (int i = 0; i < 10; ++i)
            v['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            v['A' + i] = static_cast<signed char>(10 + i);
            v['a' + i] = static_cast<signed char>(10 + i);
        }
    }
};
constexpr HexTable kHex;

// A pair read as a hexadecimal number as far as it has hexadecimal digits.
inline unsigned char pairValue(char hi, char lo)
{
    const int h = kHex.v[static_cast<unsigned char>(hi)];
    const int l = kHex.v[static_cast<unsigned char>(lo)];
    if ((h | l) >= 0)
        return static_cast<unsigned char>(h * 16 + l);
    return h < 0 ? 0 : static_cast<unsigned char>(h);
}

} // namespace

QByteArray textToHex(const QByteArray &bytes, bool /*upperCase*/)
{
    QByteArray out(bytes.size() * 2, Qt::Uninitialized);
    char *o = out.data();
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        *o++ = kHexDigits[c >> 4];
        *o++ = kHexDigits[c & 0x0F];
    }
    return out;
}

QString textToHex(const QString &text, bool upperCase)
{
    return QString::fromLatin1(textToHex(text.toUtf8(), upperCase));
}

QByteArray hexToText(const QByteArray &hex)
{
    QByteArray out;
    unscrambleInto(hex.constData(), hex.size(), QByteArray(), out);
    return out;
}

QString hexToText(const QString &hex)
{
    return QString::fromUtf8(hexToText(hex.toLatin1()));
}

QByteArray scrambleBytes(const QByteArray &plain, const QByteArray &key)
{
    const qsizetype n = plain.size();
    const qsizetype L = key.size();
    QByteArray out(n * 2, Qt::Uninitialized);
    char *o = out.data();
    qsizetype k = L > 1 ? 1 : 0; // position 1 pairs with key position 2
    for (qsizetype i = 0; i < n; ++i) {
        unsigned c = static_cast<unsigned char>(plain[i]);
        if (L) {
            c = (c + static_cast<unsigned char>(key[k])) & 0xFF;
            if (++k == L)
                k = 0;
        }
        *o++ = kHexDigits[c >> 4];
        *o++ = kHexDigits[c & 0x0F];
    }
    return out;
}

namespace {

// The value of a hexadecimal digit, without a branch; only meaningful for
// a digit (see notHexDigit).
inline unsigned digitValue(unsigned c)
{
    return (c & 0x0F) + 9 * (c >> 6);
}

inline unsigned notHexDigit(unsigned c)
{
    return unsigned(c - '0' > 9u) & unsigned((c | 0x20) - 'a' > 5u);
}

#if defined(__SSE2__)
// Sixteen digits as nibbles; `bad` collects the bytes that are not digits.
inline __m128i nibbles(__m128i v, __m128i &bad)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i bit6 = _mm_set1_epi8(0x40);
    const __m128i digit = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8('0')), nine), zero);
    const __m128i letter = _mm_cmpeq_epi8(
        _mm_subs_epu8(_mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), _mm_set1_epi8(5)),
        zero);
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(digit, letter), _mm_set1_epi8(-1)));
    const __m128i letterBit = _mm_cmpeq_epi8(_mm_and_si128(v, bit6), bit6);
    return _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)), _mm_and_si128(letterBit, nine));
}

// Eight pairs of nibbles (first digit in the low byte) as eight 16-bit values.
inline __m128i pairs(__m128i n)
{
    const __m128i hi = _mm_and_si128(n, _mm_set1_epi16(0x00FF));
    return _mm_or_si128(_mm_slli_epi16(hi, 4), _mm_srli_epi16(n, 8));
}
#endif

} // namespace

qsizetype Unscrambler::unscramble(const char *hex, qsizetype length, char *out)
{
    if (length % 2 != 0)
        return 0;
    const qsizetype n = length / 2;
    // byte i (from 0) takes key byte (i + 1) mod L; an empty key takes nothing
    const qsizetype streamLength = std::max<qsizetype>(n, 16);
    if (stream_.size() < streamLength) {
        const qsizetype L = key_.size();
        qsizetype i = stream_.size();
        stream_.resize(std::max(streamLength, 2 * i));
        char *k = stream_.data();
        for (; i < stream_.size(); ++i)
            k[i] = L ? key_.at((i + 1) % L) : '\0';
    }
    const auto *h = reinterpret_cast<const unsigned char *>(hex);
    const auto *k = reinterpret_cast<const unsigned char *>(stream_.constData());
    auto *o = reinterpret_cast<unsigned char *>(out);
    unsigned bad = 0;
#if defined(__SSE2__)
    __m128i badBytes = _mm_setzero_si128();
    // sixteen bytes out of 32 digits at `in`, taking key bytes k[at ..]
    auto chunk = [&](const unsigned char *in, qsizetype at, unsigned char *to) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
        const __m128i bytes = _mm_packus_epi16(pairs(nibbles(a, badBytes)), pairs(nibbles(b, badBytes)));
        const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i *>(k + at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_sub_epi8(bytes, key));
    };
    if (n >= 16) {
        qsizetype i = 0;
        for (; i + 16 <= n; i += 16)
            chunk(h + 2 * i, i, o + i);
        if (i < n) // the last sixteen, overlapping what is done
            chunk(h + 2 * (n - 16), n - 16, o + n - 16);
    } else if (n > 0) {
        unsigned char in[32], to[16];
        std::memset(in, '0', sizeof in);
        std::memcpy(in, h, size_t(2 * n));
        chunk(in, 0, to);
        std::memcpy(o, to, size_t(n));
    }
    bad = unsigned(_mm_movemask_epi8(badBytes));
#else
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned hi = h[2 * i];
        const unsigned lo = h[2 * i + 1];
        bad |= notHexDigit(hi) | notHexDigit(lo);
        o[i] = static_cast<unsigned char>(((digitValue(hi) << 4) | digitValue(lo)) - k[i]);
    }
#endif
    if (bad) {
        // a pair that is not two digits reads as far as it has digits
        for (qsizetype i = 0; i < n; ++i)
            o[i] = static_cast<unsigned char>(pairValue(hex[2 * i], hex[2 * i + 1]) - k[i]);
    }
    return n;
}

void unscrambleInto(const char *hex, qsizetype length, const QByteArray &key, QByteArray &out)
{
    if (length % 2 != 0) {
        out.clear();
        return;
    }
    out.resize(length / 2);
    Unscrambler(key).unscramble(hex, length, out.data());
}

QByteArray unscrambleBytes(const QByteArray &hex, const QByteArray &key)
{
    QByteArray out;
    unscrambleInto(hex.constData(), hex.size(), key, out);
    return out;
}

QString scrambleText(const QString &text, const QString &key)
{
    return QString::fromLatin1(scrambleBytes(text.toUtf8(), key.toUtf8()));
}

QString unscrambleText(const QString &text, const QString &key)
{
    // A scrambled text holds only ASCII digits; anything else is not a pair
    // of hexadecimal digits and reads as the pair rule says.
    return QString::fromUtf8(unscrambleBytes(text.toUtf8(), key.toUtf8()));
}

} // namespace corvane

#include "core/Scramble.h"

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

void unscrambleInto(const char *hex, qsizetype length, const QByteArray &key, QByteArray &out)
{
    if (length % 2 != 0) {
        out.clear();
        return;
    }
    const qsizetype n = length / 2;
    const qsizetype L = key.size();
    out.resize(n);
    char *o = out.data();
    qsizetype k = L > 1 ? 1 : 0;
    for (qsizetype i = 0; i < n; ++i) {
        unsigned c = pairValue(hex[2 * i], hex[2 * i + 1]);
        if (L) {
            c = (c - static_cast<unsigned char>(key[k])) & 0xFF;
            if (++k == L)
                k = 0;
        }
        o[i] = static_cast<char>(c);
    }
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

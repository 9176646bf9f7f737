// The scramble codec: turns a text into upper-case hexadecimal digits while
// mixing in a key string, and back. It keeps configuration lines, remote
// datagrams and the access-list settings from being read at a glance; it is
// not a protection of any kind, and the key is an ordinary setting.
//
// The codec works on bytes: a QString passes through as its UTF-8 bytes.
// Every function is total: nothing raises or reports an error.
#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

// Two hexadecimal digits per byte, upper case ("abc" -> "616263"). The
// upper-case flag is accepted for callers that pass it; the digits are upper
// case either way.
QByteArray textToHex(const QByteArray &bytes, bool upperCase = false);
QString textToHex(const QString &text, bool upperCase = false);

// One byte per pair of hexadecimal digits, upper or lower case. A text of odd
// length gives an empty result. A pair that is not a hexadecimal number reads
// as far as its leading hexadecimal digit goes ("4G" -> 0x4, "G4" -> 0).
QByteArray hexToText(const QByteArray &hex);
QString hexToText(const QString &hex);

// Byte i (counted from 1) is shifted by key byte (i mod L) + 1 (1-based, L
// the key's length), modulo 256, then written as hexadecimal. An empty key
// shifts nothing, so the result is plain textToHex.
QByteArray scrambleBytes(const QByteArray &plain, const QByteArray &key);
QByteArray unscrambleBytes(const QByteArray &hex, const QByteArray &key);

QString scrambleText(const QString &text, const QString &key);
QString unscrambleText(const QString &text, const QString &key);

// Unscrambles into `out` (reused buffer) without building a QString: the
// hot path of reading a scrambled configuration file.
void unscrambleInto(const char *hex, qsizetype length, const QByteArray &key, QByteArray &out);

// Unscrambles many texts with one key: the hot path of reading a scrambled
// configuration file.
class Unscrambler {
public:
    explicit Unscrambler(const QByteArray &key) : key_(key) {}
    // Unscrambles into out[0 .. length / 2), which the caller provides, and
    // returns the number of bytes written: 0 for a text of odd length.
    qsizetype unscramble(const char *hex, qsizetype length, char *out);

private:
    QByteArray key_;
    QByteArray stream_; // the key byte taken off at each position of a text
};

} // namespace corvane

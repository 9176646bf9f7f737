#include "core/Scramble.h"
#include "core/SettingsStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;

TEST(Scramble, HexFormsBothWays)
{
    EXPECT_EQ(textToHex(QStringLiteral("abc")), QStringLiteral("616263"));
    EXPECT_EQ(textToHex(QStringLiteral("\n\xff"), true), QStringLiteral("0AC3BF")); // UTF-8 bytes
    EXPECT_EQ(hexToText(QStringLiteral("616263")), QStringLiteral("abc"));
    EXPECT_EQ(hexToText(QStringLiteral("6a6B")), QStringLiteral("jk")); // either case
    EXPECT_EQ(hexToText(QStringLiteral("61626")), QString());            // odd length
    EXPECT_EQ(hexToText(QByteArray("4G")), QByteArray("\x04"));          // as far as it is hex
    EXPECT_EQ(hexToText(QByteArray("G4")), QByteArray(1, '\0'));
}

TEST(Scramble, KeyPairingStartsAtSecondKeyCharacter)
{
    // position 1 pairs with key position 2, position 2 with key position 1
    EXPECT_EQ(scrambleText(QStringLiteral("ab"), QStringLiteral("AB")), QStringLiteral("A3A3"));
    EXPECT_EQ(scrambleText(QStringLiteral("aaa"), QStringLiteral("\x01\x02\x03")),
              QStringLiteral("636462")); // keys 2,3,1
    // the first line of a scrambled configuration file with the default key
    EXPECT_EQ(scrambleText(QStringLiteral(";"), kDefaultScrambleKey), QStringLiteral("AA"));
    // a one-character key is used for every position
    EXPECT_EQ(scrambleText(QStringLiteral("aa"), QStringLiteral("\x01")), QStringLiteral("6262"));
}

TEST(Scramble, SumsWrapAndCodeZeroIsKept)
{
    const QByteArray key("\x01\xFF", 2);
    const QByteArray text("\x01\x02\xFE", 3);
    const QByteArray hex = scrambleBytes(text, key); // 0x01+0xFF wraps to 0x00
    EXPECT_EQ(hex, QByteArray("0003FD"));
    EXPECT_EQ(unscrambleBytes(hex, key), text);
}

TEST(Scramble, RoundTripsAndShape)
{
    const QString key = kDefaultScrambleKey;
    QString all;
    for (int c = 1; c < 256; ++c)
        all.append(QChar(c));
    const QString texts[] = {QString(), QStringLiteral("x"), all, all.repeated(3),
                             QStringLiteral("Command=Comment]~[Größe ✓ ]~[")};
    for (const QString &t : texts) {
        const QString s = scrambleText(t, key);
        EXPECT_EQ(s.size(), 2 * t.toUtf8().size());
        for (QChar c : s)
            EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << s.toStdString();
        EXPECT_EQ(unscrambleText(s, key), t);
    }
    EXPECT_EQ(unscrambleText(QStringLiteral("AAB"), key), QString());
}

TEST(Scramble, EmptyKeyIsPlainHex)
{
    EXPECT_EQ(scrambleText(QStringLiteral("abc"), QString()), textToHex(QStringLiteral("abc")));
    EXPECT_EQ(unscrambleText(QStringLiteral("616263"), QString()), QStringLiteral("abc"));
}

TEST(Scramble, KeyComesFromTheSettings)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("registry.ini")));
    EXPECT_EQ(scrambleKey(store), kDefaultScrambleKey);
    ASSERT_TRUE(store.setValue(QStringLiteral("Corvane"), QStringLiteral("ScrambleKey"),
                               QStringLiteral("Another-Key-Of-20-Ch")));
    EXPECT_EQ(scrambleKey(store), QStringLiteral("Another-Key-Of-20-Ch"));
}

// The fast paths (sixteen bytes at a time) must give what the pair-by-pair
// rule gives: each pair read as far as it is hex, minus its key byte.
TEST(Scramble, FastPathsAgreeWithThePairRule)
{
    const QByteArray key = kDefaultScrambleKey.toUtf8();
    auto reference = [&](const QByteArray &hex) {
        if (hex.size() % 2)
            return QByteArray();
        QByteArray out;
        for (qsizetype i = 0; i < hex.size() / 2; ++i) {
            int v = 0;
            for (int j = 0; j < 2; ++j) {
                const char c = hex[2 * i + j];
                const int d = (c >= '0' && c <= '9') ? c - '0'
                            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                            : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (d < 0)
                    break;
                v = v * 16 + d;
            }
            out.append(char((v - static_cast<unsigned char>(key[(i + 1) % key.size()])) & 0xFF));
        }
        return out;
    };
    QByteArray text;
    for (int i = 0; i < 70; ++i)
        text.append(char('A' + i % 50));
    for (const int length : {1, 7, 15, 16, 17, 31, 32, 33, 70}) {
        const QByteArray good = scrambleBytes(text.left(length), key);
        EXPECT_EQ(unscrambleBytes(good, key), text.left(length)) << length;
        // one bad digit at the start, in the middle and at the end
        for (const qsizetype at : {qsizetype(0), good.size() / 2, good.size() - 1}) {
            for (const char bad : {'G', ' ', 'z', '\x7f'}) {
                QByteArray hex = good;
                hex[at] = bad;
                EXPECT_EQ(unscrambleBytes(hex, key), reference(hex)) << length << " at " << at << " " << bad;
            }
        }
    }
}

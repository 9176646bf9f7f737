// Quoting of substituted values: the shell line's quoting, the command-line
// words (quoted, then split again as a user-defined module's line is) and the
// escaping of typed keys (parsed again as WindowPilot parses a sequence).
// Input: the text before the placeholder, a zero byte, the value.
//
// The shell oracle reads the quoted value back with the shell's own rules
// for the two contexts whose reading is plain: outside quotes, and inside
// double quotes. The value must come back whole and nothing in it may be
// left for the shell to expand.
#include "FuzzSupport.h"

#include "core/ParamLanguage.h"
#include "platform/ChildProcess.h"
#include "KeySequence.h"

#include <optional>

using namespace corvane;

namespace {

// The one entry point for the shell line: where a value is put into a
// parameter that /bin/sh reads, after the text `before`.
QString quoteForShell(const QString &before, const QString &value)
{
    return quoteInserted(ParamLanguage::Shell, before, value);
}

// A word outside quotes, read as /bin/sh reads it, when it holds no
// expansion, blank or operator; nothing otherwise.
std::optional<QString> readPlainWord(const QString &word)
{
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (c == u'\'') {
            const qsizetype end = word.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            out += QStringView(word).mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'\\') {
            if (++i >= word.size() || word[i] == u'\n')
                return std::nullopt;
            out += word[i];
        } else if (QStringView(u" \t\n\"$`;&|<>(){}*?[]#~=%!").contains(c)) {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

// Text inside double quotes, read as /bin/sh reads it, when it holds no
// expansion and does not end the quotes; nothing otherwise.
std::optional<QString> readDoubleQuoted(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size() && QStringView(u"$`\"\\\n").contains(text[i + 1])) {
            if (text[++i] == u'\n')
                return std::nullopt; // a line continuation would eat the break
            out += text[i];
        } else if (c == u'\\') {
            if (i + 1 >= text.size())
                return std::nullopt; // it would take the closing quote
            out += c;
        } else if (c == u'"' || c == u'$' || c == u'`') {
            return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvfuzz::Input in(data, size);
    const QString before = corvfuzz::utf8(in.until('\0'));
    const QString value = corvfuzz::utf8(in.rest());

    quoteForShell(before, value);
    const auto plain = readPlainWord(quoteForShell(QString(), value));
    FUZZ_CHECK(plain && *plain == value, "outside quotes a value is one literal word");
    const auto dq = readDoubleQuoted(quoteForShell(QStringLiteral("echo \""), value));
    FUZZ_CHECK(dq && *dq == value, "inside double quotes a value stays literal");

    const QString word = quoteCommandWord(value);
    const QList<platform::CommandWord> words = platform::splitCommandLine(word);
    FUZZ_CHECK(words.size() == 1 && words[0].text == value, "a quoted word splits back into itself");
    platform::splitCommandLine(before);

    const std::vector<platform::KeyStroke> keys =
        plugins::windowpilot::parseKeySequence(quoteInserted(ParamLanguage::KeySequence, before, value));
    QString typed;
    for (const platform::KeyStroke &k : keys) {
        FUZZ_CHECK(!k.named && k.modifiers == 0, "an escaped value types only its characters");
        typed += k.text;
    }
    FUZZ_CHECK(typed == value, "an escaped value types itself");
    try {
        plugins::windowpilot::parseKeySequence(before);
    } catch (const plugins::windowpilot::KeySequenceError &) {
    }
    return 0;
}

#include "core/ParamLanguage.h"

#include "core/ShellLine.h"

#include <utility>
#include <vector>

namespace corvane {

namespace {

QString joined(const LinePieces &pieces)
{
    QString out;
    for (const LinePiece &p : pieces)
        out += p.text;
    return out;
}

QString valueName(const LinePiece &p)
{
    return p.name.isEmpty() ? QStringLiteral("a value") : p.name;
}

// Where the user's own text opens a braced key ("{ENTER}", "{LEFT 3}"): the
// offsets in `text` that lie inside one, read as the key parser reads them
// ("{}}" and "{{}" are a literal brace; an unclosed brace runs to the end).
std::vector<std::pair<qsizetype, qsizetype>> bracedKeys(const QString &text)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('{'))
            continue;
        qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        if (close == i + 1 && i + 2 < text.size() && text[i + 2] == QLatin1Char('}'))
            close = i + 2;
        if (close < 0)
            close = text.size();
        out.emplace_back(i, close);
        i = close;
    }
    return out;
}

// Keys: a value is typed as the text it is. A control character would be
// typed as a key of its own (a line break as Return, a tab as Tab), which
// can press a dialog's default button or end a terminal line: refused. So is
// a value inside the user's braces, where it would be a key's name or count
// ("{<FileName>}" with a file named ENTER would press Return).
QuotedParam quoteKeys(const LinePieces &pieces)
{
    QString user;
    std::vector<qsizetype> at; // where each value stands in the user's text
    for (const LinePiece &p : pieces) {
        if (p.value)
            at.push_back(user.size());
        else
            user += p.text;
    }
    const auto braces = bracedKeys(user);
    QuotedParam out;
    size_t k = 0;
    for (const LinePiece &p : pieces) {
        if (!p.value) {
            out.text += p.text;
            continue;
        }
        const qsizetype pos = at[k++];
        for (const auto &[open, close] : braces)
            if (pos > open && pos <= close)
                return QuotedParam{{},
                                   QStringLiteral("The value of %1 stands inside braces, where it would name a key: "
                                                  "nothing is typed")
                                       .arg(valueName(p))};
        for (const QChar c : p.text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return QuotedParam{{},
                                   QStringLiteral("The value of %1 holds the control character 0x%2, which would be "
                                                  "typed as a key: nothing is typed")
                                       .arg(valueName(p))
                                       .arg(c.unicode(), 2, 16, QLatin1Char('0'))};
        }
        out.text += escapeKeys(p.text);
    }
    return out;
}

} // namespace

QString escapeKeys(const QString &text)
{
    static const QString special = QStringLiteral("+^%~(){}[]");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (special.contains(c))
            out += QLatin1Char('{') + c + QLatin1Char('}');
        else
            out += c;
    }
    return out;
}

QuotedParam quoteParam(ParamLanguage language, const LinePieces &pieces)
{
    switch (language) {
    case ParamLanguage::Shell: {
        const ShellLine line = quoteShellLine(pieces);
        if (!line.error.isEmpty())
            return QuotedParam{{}, line.error};
        return QuotedParam{shellScript(line), {}};
    }
    case ParamLanguage::CommandLine: {
        const CommandWords words = commandWords(splitCommandPieces(pieces));
        if (!words.error.isEmpty())
            return QuotedParam{{}, words.error};
        return QuotedParam{joinCommandWords(words.words), {}};
    }
    case ParamLanguage::KeySequence:
        return quoteKeys(pieces);
    case ParamLanguage::Text:
        break;
    }
    return QuotedParam{joined(pieces), {}};
}

} // namespace corvane

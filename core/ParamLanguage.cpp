#include "core/ParamLanguage.h"

#include "core/ShellLine.h"

namespace corvane {

namespace {

QString joined(const LinePieces &pieces)
{
    QString out;
    for (const LinePiece &p : pieces)
        out += p.text;
    return out;
}

// Keys: a value is typed as the text it is. A control character would be
// typed as a key of its own (a line break as Return, a tab as Tab), which
// can press a dialog's default button or end a terminal line: refused.
QuotedParam quoteKeys(const LinePieces &pieces)
{
    QuotedParam out;
    for (const LinePiece &p : pieces) {
        if (!p.value) {
            out.text += p.text;
            continue;
        }
        for (const QChar c : p.text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return QuotedParam{{},
                                   QStringLiteral("The value of %1 holds the control character 0x%2, which would be "
                                                  "typed as a key: nothing is typed")
                                       .arg(p.name.isEmpty() ? QStringLiteral("a value") : p.name)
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

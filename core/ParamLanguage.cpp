#include "core/ParamLanguage.h"

namespace corvane {

namespace {

enum class ShellState { Plain, Single, Double };

// Where the end of `before` lies for /bin/sh: outside quotes, inside '...'
// or inside "...".
ShellState shellStateAt(QStringView before)
{
    ShellState st = ShellState::Plain;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QChar c = before[i];
        switch (st) {
        case ShellState::Plain:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('\''))
                st = ShellState::Single;
            else if (c == QLatin1Char('"'))
                st = ShellState::Double;
            break;
        case ShellState::Single:
            if (c == QLatin1Char('\''))
                st = ShellState::Plain;
            break;
        case ShellState::Double:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                st = ShellState::Plain;
            break;
        }
    }
    return st;
}

QString quoteForShell(QStringView before, const QString &value)
{
    QString singleSafe = value;
    singleSafe.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    switch (shellStateAt(before)) {
    case ShellState::Plain:
        return QLatin1Char('\'') + singleSafe + QLatin1Char('\'');
    case ShellState::Single:
        return singleSafe;
    case ShellState::Double: {
        QString out;
        out.reserve(value.size() + 8);
        for (const QChar c : value) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('"'))
                out += QLatin1Char('\\');
            out += c;
        }
        return out;
    }
    }
    return value;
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

QString quoteInserted(ParamLanguage language, QStringView before, const QString &value)
{
    switch (language) {
    case ParamLanguage::Shell:
        return quoteForShell(before, value);
    case ParamLanguage::KeySequence:
        return escapeKeys(value);
    case ParamLanguage::Text:
    case ParamLanguage::CommandLine:
        break;
    }
    return value;
}

QString quoteCommandWord(const QString &word)
{
    bool plain = !word.isEmpty();
    for (const QChar c : word)
        if (c.isSpace() || c == QLatin1Char('"'))
            plain = false;
    if (plain)
        return word;
    // Inside quotes three quotes in a row stand for one literal quote.
    QString inner = word;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace corvane

/*
 * Turns the text of a key sequence into strokes in one pass from left to right. Two pieces of
 * state carry the modifiers: pending holds those for the next key or group, and groups holds a set
 * for each open parenthesis. Each stroke takes the union of both at the moment it is pushed. An
 * error throws at once, so a caller gets the whole list or none of it.
 */
#include "KeySequence.h"

#include <map>

namespace corvane::plugins::windowpilot {

using platform::KeyStroke;

namespace {

// Braced key names and the X keys they stand for.
const std::map<QString, QString> &keyNames()
{
    // Built once, on first use. The names must be upper case because the lookup converts to upper
    // case first: "{enter}" finds ENTER.
    static const std::map<QString, QString> names = [] {
        std::map<QString, QString> m{
            {"ENTER", "Return"},       {"TAB", "Tab"},           {"ESC", "Escape"},         {"ESCAPE", "Escape"},
            {"BACKSPACE", "BackSpace"}, {"BS", "BackSpace"},      {"BKSP", "BackSpace"},     {"DELETE", "Delete"},
            {"DEL", "Delete"},         {"INSERT", "Insert"},     {"INS", "Insert"},         {"HOME", "Home"},
            {"END", "End"},            {"PGUP", "Prior"},        {"PGDN", "Next"},          {"UP", "Up"},
            {"DOWN", "Down"},          {"LEFT", "Left"},         {"RIGHT", "Right"},        {"BREAK", "Break"},
            {"CAPSLOCK", "Caps_Lock"}, {"NUMLOCK", "Num_Lock"},  {"SCROLLLOCK", "Scroll_Lock"}, {"HELP", "Help"},
            {"SPACE", "space"},        {"PRTSC", "Print"},       {"ADD", "KP_Add"},         {"SUBTRACT", "KP_Subtract"},
            {"MULTIPLY", "KP_Multiply"}, {"DIVIDE", "KP_Divide"},
        };
        for (int i = 1; i <= 16; ++i)
            m[QStringLiteral("F%1").arg(i)] = QStringLiteral("F%1").arg(i);
        return m;
    }();
    return names;
}

// Zero means an ordinary character, which is what the parser's first test relies on.
int modifierOf(QChar c)
{
    switch (c.unicode()) {
    case '+':
        return platform::ModShift;
    case '^':
        return platform::ModCtrl;
    case '%':
        return platform::ModAlt;
    default:
        return 0;
    }
}

// Does not return, so the code after a failed check can count on the check having held.
[[noreturn]] void bad(const QString &what)
{
    throw KeySequenceError(what.toStdString());
}

} // namespace

std::vector<KeyStroke> parseKeySequence(const QString &seq)
{
    std::vector<KeyStroke> strokes;
    std::vector<int> groups; // modifiers held by each open group
    int pending = 0;         // modifiers for the next key or group
    // The innermost group is enough, as each group is stored with the modifiers of those around
    // it. In "+(a^(b))c", a gets Shift, b gets Shift and Ctrl, and c gets nothing.
    auto held = [&] { return pending | (groups.empty() ? 0 : groups.back()); };
    // Pending modifiers are cleared after the last repeat, not the first: "+{LEFT 3}" is three
    // strokes with Shift. A count of 0 adds no stroke but still uses them up.
    auto push = [&](const QString &text, bool named, int times = 1) {
        for (int i = 0; i < times; ++i)
            strokes.push_back(KeyStroke{text, named, held()});
        pending = 0;
    };
    for (qsizetype i = 0; i < seq.size(); ++i) {
        const QChar c = seq[i];
        if (const int mod = modifierOf(c)) {
            pending |= mod;
        } else if (c == QLatin1Char('(')) {
            // The pending modifiers move into the group; left pending as well, they would be
            // cleared by its first key.
            groups.push_back(held());
            pending = 0;
        } else if (c == QLatin1Char(')')) {
            if (groups.empty())
                bad(QStringLiteral("Key sequence [%1]: \")\" without \"(\"").arg(seq));
            groups.pop_back();
            // A modifier just before ")" is dropped and does not reach the next key: in "(a+)b", b
            // has no Shift.
            pending = 0;
        } else if (c == QLatin1Char('~')) {
            push(QStringLiteral("Return"), true);
        } else if (c == QLatin1Char('{')) {
            // "{}}" is a literal closing brace; otherwise the name runs to the next "}".
            qsizetype close = seq.indexOf(QLatin1Char('}'), i + 1);
            if (close == i + 1 && i + 2 < seq.size() && seq[i + 2] == QLatin1Char('}'))
                close = i + 2;
            if (close < 0)
                bad(QStringLiteral("Key sequence [%1]: \"{\" without \"}\"").arg(seq));
            const QString inner = seq.mid(i + 1, close - i - 1);
            // The loop's own step then moves past the closing brace, on the continue path too.
            i = close;
            QString name = inner;
            int times = 1;
            const qsizetype blank = inner.lastIndexOf(QLatin1Char(' '));
            // A blank at position 0 is the key itself, so "{ }" types a space. In "{LEFT 3}" the
            // blank is at 4, giving the name LEFT and 3 strokes. Any other text after the last
            // blank must be a number, or the sequence is rejected.
            if (blank > 0) {
                bool ok = false;
                times = inner.mid(blank + 1).toInt(&ok);
                if (!ok || times < 0 || times > 10000)
                    bad(QStringLiteral("Key sequence [%1]: bad repeat count in {%2}").arg(seq, inner));
                name = inner.left(blank);
            }
            // A single character skips the name table and the modifier test, so "{+}" types a plus
            // sign and "{+ 3}" types three.
            if (name.size() == 1) {
                push(name, false, times);
                continue;
            }
            const auto it = keyNames().find(name.toUpper());
            if (it == keyNames().end())
                bad(QStringLiteral("Key sequence [%1]: unknown key {%2}").arg(seq, name));
            push(it->second, true, times);
        } else if (c.isHighSurrogate() && i + 1 < seq.size() && seq[i + 1].isLowSurrogate()) {
            // A character outside the 16-bit range takes two units, which must stay together in
            // one stroke.
            push(seq.mid(i, 2), false);
            ++i;
        } else {
            push(QString(c), false);
        }
    }
    // Only open groups are an error at the end; a modifier with no key after it gives no stroke.
    if (!groups.empty())
        bad(QStringLiteral("Key sequence [%1]: \"(\" without \")\"").arg(seq));
    return strokes;
}

} // namespace corvane::plugins::windowpilot

// What a shell line, a command line and typed keys promise about values from
// outside, checked in-process on any line and any values (shared by the
// shell_quoting and placeholders targets):
// - a shell line either is refused with a reason, or has each value's place
//   replaced by an expansion of that value's own variable (the value itself
//   only in a here-document whose delimiter is quoted, where nothing
//   expands, and never with a line break); the environment holds each value
//   exactly, and the `export` prologue reads back as that environment;
// - the values never change how the line around them is read: with other
//   values (full of quotes) every place is written the same way, and a
//   line is refused for another reason than a value that cannot stay
//   literal where it stands only when it is refused with those values too;
// - a command line keeps each value whole inside one word, and its words
//   written back as one line read back the same;
// - typed keys: a value inside the user's braces or with a control
//   character is refused; any other is typed as its own characters, and
//   never adds, drops or changes a named key around it.
#pragma once

#include "FuzzSupport.h"

#include "core/ParamLanguage.h"
#include "core/ShellLine.h"
#include "KeySequence.h"

#include <QSet>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace corvfuzz {

using corvane::LinePiece;
using corvane::LinePieces;
using Environment = QList<QPair<QString, QString>>;

// The shell script that shellScript() writes: "export N='v' M='w'; line",
// read back by the shell's rules for single quotes (a quote inside a value
// is written '\'').
struct ExportedScript {
    Environment environment;
    QString line;
};

inline bool isShellName(const QString &s)
{
    if (s.isEmpty() || s[0].isDigit())
        return false;
    for (QChar c : s)
        if (!(c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

inline std::optional<ExportedScript> readExportedScript(const QString &script)
{
    static const QString head = QStringLiteral("export");
    if (!script.startsWith(head))
        return std::nullopt;
    ExportedScript out;
    qsizetype i = head.size();
    while (true) {
        if (!out.environment.isEmpty() && QStringView(script).mid(i).startsWith(u"; ")) {
            out.line = script.mid(i + 2);
            return out;
        }
        if (i >= script.size() || script[i] != u' ')
            return std::nullopt;
        const qsizetype eq = script.indexOf(u'=', ++i);
        if (eq < 0 || !isShellName(script.mid(i, eq - i)))
            return std::nullopt;
        const QString name = script.mid(i, eq - i);
        i = eq + 1;
        QString value;
        bool quoted = false;
        while (i < script.size()) {
            if (script[i] == u'\'') {
                const qsizetype end = script.indexOf(u'\'', i + 1);
                if (end < 0)
                    return std::nullopt;
                value += QStringView(script).mid(i + 1, end - i - 1);
                i = end + 1;
                quoted = true;
            } else if (QStringView(script).mid(i).startsWith(u"\\'")) {
                value += u'\'';
                i += 2;
            } else {
                break;
            }
        }
        if (!quoted)
            return std::nullopt;
        out.environment.append({name, value});
    }
}

// How a text nested in another is written there, by the shell's own rules:
// the script of `sh -c '...'`, of `sh -c "..."`, and a backquoted command.
enum class Nesting { Single, Double, Backquote };

inline QString nest(const QString &text, Nesting how)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (how == Nesting::Single && c == u'\'')
            out += QStringLiteral("'\\''");
        else if (how == Nesting::Double && QStringView(u"\\$`\"").contains(c))
            out += QStringLiteral("\\") + c;
        else if (how == Nesting::Backquote && QStringView(u"\\$`").contains(c))
            out += QStringLiteral("\\") + c;
        else
            out += c;
    }
    return out;
}

// What may stand at a value's place: an expansion of its variable, quoted
// or bare, in single quotes closed around it, after a line break that a
// backslash before the place makes a line continuation; or the value
// itself. Each nested in the texts around it, innermost first.
struct PlaceForm {
    QString text;
    bool value = false;            // the value itself, not an expansion
    std::vector<Nesting> nesting;  // how a value itself was nested
    int depth = 0;                 // nestings around the form
};

// The forms of the first few nestings (breadth first), enough for lines
// nested a few times over; a line the search cannot cut with them is left
// undecided rather than take seconds.
constexpr size_t kMaxPlaceForms = 256;
constexpr size_t kMaxValueForms = 64;

// Each nesting that changes a form makes it longer; `maxLength` bounds them.
// An expansion reached by two nestings is one form (only a value standing
// as itself needs the way it was nested). True when the cap cut the list.
inline bool nestForms(std::vector<PlaceForm> &forms, size_t cap, qsizetype maxLength)
{
    QSet<QString> seen;
    for (size_t k = 0; k < forms.size(); ++k) {
        for (Nesting how : {Nesting::Single, Nesting::Double, Nesting::Backquote}) {
            const QString nested = nest(forms[k].text, how);
            if (nested == forms[k].text || nested.size() > maxLength)
                continue;
            if (!forms[k].value && (seen.contains(nested) || (seen.insert(nested), false)))
                continue;
            if (forms.size() >= cap)
                return true;
            PlaceForm f = forms[k];
            f.text = nested;
            ++f.depth;
            if (f.value)
                f.nesting.push_back(how);
            forms.push_back(std::move(f));
        }
    }
    return false;
}

// A variable's expansions, made once per name (the names repeat from line
// to line).
struct Expansions {
    std::vector<PlaceForm> forms;
    bool truncated = false;
    qsizetype shortestCut = 0; // no form the cap left out is shorter
};

inline const Expansions &expansionsOf(const QString &variable)
{
    static std::map<QString, Expansions> made;
    if (made.size() > 1024)
        made.clear();
    auto [it, fresh] = made.try_emplace(variable);
    if (!fresh)
        return it->second;
    Expansions &e = it->second;
    const QString ref = QStringLiteral("${%1}").arg(variable);
    for (const QString &base : {QLatin1Char('"') + ref + QLatin1Char('"'), ref, QStringLiteral("'\"") + ref + QStringLiteral("\"'"),
                                QStringLiteral("\n\"") + ref + QLatin1Char('"'), QLatin1Char('\n') + ref})
        e.forms.push_back(PlaceForm{base, false, {}, 0});
    e.truncated = nestForms(e.forms, kMaxPlaceForms, 1 << 16);
    e.shortestCut = ref.size() + e.forms.back().depth;
    return e;
}

inline std::vector<PlaceForm> placeForms(const QString &variable, const QString &value, bool valueItself,
                                         qsizetype maxLength, bool *truncated)
{
    const Expansions &e = expansionsOf(variable);
    std::vector<PlaceForm> forms;
    for (const PlaceForm &f : e.forms)
        if (f.text.size() <= maxLength)
            forms.push_back(f);
    *truncated = *truncated || (e.truncated && maxLength >= e.shortestCut);
    if (valueItself) {
        std::vector<PlaceForm> own{PlaceForm{value, true, {}, 0}};
        *truncated = nestForms(own, kMaxValueForms, maxLength) || *truncated;
        forms.insert(forms.end(), own.begin(), own.end());
    }
    return forms;
}

// The line cut into the user's texts (known) and one form per value place,
// in order. Empty when no cut fits; `undecided` when the search gave up.
struct Places {
    std::vector<std::vector<PlaceForm>> forms; // per place: the forms of the text found there
    bool found = false;
    bool undecided = false;
};

inline Places cutIntoPlaces(const QString &line, const QStringList &texts, const QStringList &variables,
                            const QStringList &values, bool valueItself)
{
    Places out;
    const qsizetype places = variables.size();
    // A place's form is at most what the user's texts leave of the line;
    // places of one variable share their forms.
    qsizetype room = line.size();
    for (const QString &t : texts)
        room -= t.size();
    std::vector<std::vector<PlaceForm>> candidates(static_cast<size_t>(places));
    bool truncated = false;
    std::map<std::pair<QString, QString>, size_t> first;
    for (qsizetype k = 0; k < places; ++k) {
        const auto [it, fresh] = first.try_emplace({variables[k], values[k]}, size_t(k));
        if (!fresh) {
            candidates[size_t(k)] = candidates[it->second];
            continue;
        }
        candidates[size_t(k)] =
            placeForms(variables[k], values[k], valueItself && !values[k].contains(u'\n'), room, &truncated);
    }
    out.forms.resize(size_t(places));
    long steps = 0;
    // Whether the rest of the line can be cut from a place and a position
    // does not depend on how the line got there: a failed pair is never
    // tried again, which keeps the search polynomial.
    std::set<std::pair<qsizetype, qsizetype>> failed;
    std::function<bool(qsizetype, qsizetype)> from = [&](qsizetype place, qsizetype pos) -> bool {
        if (++steps > 200000) {
            out.undecided = true;
            return false;
        }
        if (place == places)
            return pos == line.size();
        if (failed.count({place, pos}))
            return false;
        std::map<QString, std::vector<PlaceForm>> tried;
        for (const PlaceForm &f : candidates[size_t(place)]) {
            if (!QStringView(line).mid(pos).startsWith(f.text))
                continue;
            const qsizetype after = pos + f.text.size();
            if (!QStringView(line).mid(after).startsWith(texts[place + 1]))
                continue;
            tried[f.text].push_back(f);
        }
        for (auto &[text, same] : tried) {
            out.forms[size_t(place)] = same;
            if (from(place + 1, pos + text.size() + texts[place + 1].size()))
                return true;
            if (out.undecided)
                return false;
        }
        failed.insert({place, pos});
        return false;
    };
    out.found = line.startsWith(texts.value(0)) && from(0, texts.value(0).size());
    out.undecided = out.undecided || (!out.found && truncated);
    return out;
}

// The line as it must read with `values` when it read as `places` with
// other values: expansions stay as they are, a value standing as itself is
// nested as the other one was.
inline bool readsAs(const QString &line, const QStringList &texts, const Places &places, const QStringList &values)
{
    std::set<std::pair<size_t, qsizetype>> failed;
    std::function<bool(size_t, qsizetype)> from = [&](size_t place, qsizetype pos) -> bool {
        if (place == places.forms.size())
            return pos == line.size();
        if (failed.count({place, pos}))
            return false;
        for (const PlaceForm &f : places.forms[place]) {
            QString text = f.text;
            if (f.value) {
                text = values[qsizetype(place)];
                for (Nesting how : f.nesting)
                    text = nest(text, how);
            }
            const QString next = texts[qsizetype(place) + 1];
            if (QStringView(line).mid(pos).startsWith(text) && QStringView(line).mid(pos + text.size()).startsWith(next)
                && from(place + 1, pos + text.size() + next.size()))
                return true;
        }
        failed.insert({place, pos});
        return false;
    };
    return line.startsWith(texts.value(0)) && from(0, texts.value(0).size());
}

// The user's texts between the value places (one more than places) and the
// values in order.
inline void splitPieces(const LinePieces &pieces, QStringList *texts, QStringList *values, QStringList *names = nullptr)
{
    texts->append(QString());
    for (const LinePiece &p : pieces) {
        if (!p.value) {
            texts->back() += p.text;
            continue;
        }
        values->append(p.text);
        if (names)
            names->append(p.name);
        texts->append(QString());
    }
}

// The reasons a line is refused that depend on a value's text; any other
// reason lies in the line alone.
inline bool refusedForTheValue(const QString &error)
{
    for (const char *why : {"not a whole number", "holds a line break", "would end a here-document", "NUL character"})
        if (error.contains(QLatin1String(why)))
            return true;
    return false;
}

// A refusal names its reason: one of the values, or the line's nesting.
inline bool givesReason(const QString &error, const QStringList &names)
{
    if (error.contains(QLatin1String("too deeply")))
        return true;
    for (const QString &name : names)
        if (error.startsWith(QStringLiteral("The value of %1 ").arg(name.isEmpty() ? QStringLiteral("a value") : name)))
            return true;
    return false;
}

// The same pieces with other values: quotes, backquotes, "$" and a
// backslash in each, one for each distinct value, no line break; a value
// known to be a full path still begins with "/".
inline LinePieces withQuotedValues(const LinePieces &pieces)
{
    QStringList distinct;
    LinePieces out = pieces;
    for (LinePiece &p : out) {
        if (!p.value)
            continue;
        qsizetype k = distinct.indexOf(p.text);
        if (k < 0) {
            distinct << p.text;
            k = distinct.size() - 1;
        }
        // A value known to be a full path stays one.
        p.text = QStringLiteral("%1'\"`$\\%2'").arg(p.absolute ? QStringLiteral("/") : QString()).arg(k);
    }
    return out;
}

inline void checkShellLine(const LinePieces &pieces)
{
    QStringList texts, values, names;
    splitPieces(pieces, &texts, &values, &names);
    const corvane::ShellLine line = corvane::quoteShellLine(pieces);

    if (!line.error.isEmpty()) {
        FUZZ_CHECK(line.line.isEmpty() && line.environment.isEmpty(), "a refused line has nothing to run");
        FUZZ_CHECK(givesReason(line.error, names), "a refusal names the value or the nesting");
    } else {
        QStringList distinct;
        for (const QString &v : values) {
            FUZZ_CHECK(!v.contains(QChar(0)), "a value holding NUL is refused");
            if (!distinct.contains(v))
                distinct << v;
        }
        // The environment: one variable per distinct value, in order of use.
        FUZZ_CHECK(line.environment.size() == distinct.size(), "one variable per distinct value");
        QStringList variables;
        for (qsizetype k = 0; k < line.environment.size(); ++k) {
            FUZZ_CHECK(line.environment[k].second == distinct[k], "the environment holds each value exactly");
            FUZZ_CHECK(isShellName(line.environment[k].first), "a variable's name is a shell name");
        }
        for (const QString &v : values)
            variables << line.environment[distinct.indexOf(v)].first;

        const QString script = corvane::shellScript(line);
        if (line.environment.isEmpty()) {
            FUZZ_CHECK(script == line.line, "a line without values runs as written");
        } else {
            const std::optional<ExportedScript> read = readExportedScript(script);
            FUZZ_CHECK(read && read->environment == line.environment && read->line == line.line,
                       "the exported prologue reads back as the environment, then the line");
        }
        const Places places = cutIntoPlaces(line.line, texts, variables, values, true);
        FUZZ_CHECK(places.found || places.undecided, "each value's place is an expansion of its own variable");
    }

    // Other values: the line around the places reads the same.
    if (values.isEmpty())
        return;
    const LinePieces otherPieces = withQuotedValues(pieces);
    const corvane::ShellLine other = corvane::quoteShellLine(otherPieces);
    if (!line.error.isEmpty() && !refusedForTheValue(line.error))
        FUZZ_CHECK(other.error == line.error || refusedForTheValue(other.error),
                   "a line refused for itself is refused whatever the values");
    if (line.error.isEmpty() && !other.error.isEmpty())
        FUZZ_CHECK(refusedForTheValue(other.error), "other values refuse a line only for themselves");
    if (!line.error.isEmpty() || !other.error.isEmpty())
        return;
    QStringList otherTexts, otherValues, variables;
    splitPieces(otherPieces, &otherTexts, &otherValues);
    for (const QString &v : otherValues)
        for (const auto &[name, value] : other.environment)
            if (value == v)
                variables << name;
    const Places places = cutIntoPlaces(other.line, otherTexts, variables, otherValues, true);
    FUZZ_CHECK(places.found || places.undecided, "each value's place is an expansion of its own variable");
    if (places.found)
        FUZZ_CHECK(readsAs(line.line, texts, places, values), "the values do not change how the line is read");
}

inline void checkCommandLine(const LinePieces &pieces)
{
    QStringList texts, values, names;
    splitPieces(pieces, &texts, &values, &names);
    const QList<corvane::CommandLineWord> words = corvane::splitCommandPieces(pieces);
    QStringList inWords, namesInWords;
    for (const corvane::CommandLineWord &w : words)
        for (const LinePiece &p : w.pieces)
            if (p.value) {
                inWords << p.text;
                namesInWords << p.name;
            }
    FUZZ_CHECK(inWords == values && namesInWords == names, "each value stays whole inside one word");

    const corvane::CommandWords out = corvane::commandWords(words);
    if (!out.error.isEmpty()) {
        FUZZ_CHECK(out.words.isEmpty() && givesReason(out.error, names), "a refused command line names the value");
        return;
    }
    // Each word as written, the script of a nested shell with its values
    // exported, an empty word left out unless it was quoted.
    qsizetype j = 0;
    for (const corvane::CommandLineWord &w : words) {
        QStringList own;
        for (const LinePiece &p : w.pieces)
            if (p.value)
                own << p.text;
        if (j < out.words.size() && !own.isEmpty()) {
            const std::optional<ExportedScript> script = readExportedScript(out.words[j]);
            bool fromWord = script.has_value();
            for (const auto &[name, value] : script ? script->environment : Environment())
                fromWord = fromWord && own.contains(value);
            if (fromWord) {
                ++j;
                continue;
            }
        }
        if (w.text().isEmpty() && !w.quoted)
            continue;
        FUZZ_CHECK(j < out.words.size() && out.words[j] == w.text(), "a word reaches the program as written");
        ++j;
    }
    FUZZ_CHECK(j == out.words.size(), "no word is added");
}

// Words written back as one command line read back as the same words.
inline void checkJoinedWords(const QStringList &words)
{
    QStringList back;
    for (const corvane::CommandLineWord &w :
         corvane::splitCommandPieces({LinePiece{corvane::joinCommandWords(words)}}))
        back << w.text();
    FUZZ_CHECK(back == words, "words written back as one line read back the same");
}

inline std::optional<std::vector<corvane::platform::KeyStroke>> typedKeys(const QString &sequence)
{
    try {
        return corvane::plugins::windowpilot::parseKeySequence(sequence);
    } catch (const corvane::plugins::windowpilot::KeySequenceError &) {
        return std::nullopt;
    }
}

inline std::vector<corvane::platform::KeyStroke> namedKeys(const std::vector<corvane::platform::KeyStroke> &keys)
{
    std::vector<corvane::platform::KeyStroke> named;
    for (const auto &k : keys)
        if (k.named)
            named.push_back(k);
    return named;
}

inline void checkKeys(const LinePieces &pieces)
{
    QStringList texts, values;
    splitPieces(pieces, &texts, &values);
    bool control = false;
    for (const QString &v : values)
        for (QChar c : v)
            control = control || c.unicode() < 0x20 || c.unicode() == 0x7f;
    // The same line with plain letters in the values' places: whether a
    // place lies inside the user's braces does not depend on the value.
    LinePieces letters = pieces;
    for (LinePiece &p : letters)
        if (p.value && !p.text.isEmpty())
            p.text = QStringLiteral("b");
    const corvane::QuotedParam lettersKeys = corvane::quoteParam(corvane::ParamLanguage::KeySequence, letters);
    const corvane::QuotedParam keys = corvane::quoteParam(corvane::ParamLanguage::KeySequence, pieces);
    const bool braced = keys.error.contains(QLatin1String("inside braces"));
    FUZZ_CHECK(!braced || lettersKeys.error.contains(QLatin1String("inside braces")),
               "a value is refused inside braces whatever its text");
    FUZZ_CHECK(braced || keys.error.isEmpty() != control,
               "outside braces, a value is refused exactly when it holds a control character");
    if (!keys.error.isEmpty())
        return;
    for (const QString &v : values) {
        const auto alone = typedKeys(
            corvane::quoteParam(corvane::ParamLanguage::KeySequence, {LinePiece{v, true, QStringLiteral("<V>")}}).text);
        FUZZ_CHECK(alone.has_value(), "an escaped value is a valid sequence");
        QString typed;
        for (const auto &k : *alone) {
            FUZZ_CHECK(!k.named && k.modifiers == 0, "an escaped value types only its characters");
            typed += k.text;
        }
        FUZZ_CHECK(typed == v, "an escaped value types itself");
    }
    // Where the user's sequence is valid with plain letters, the values
    // leave its named keys as they are.
    if (!lettersKeys.error.isEmpty())
        return;
    const auto plain = typedKeys(lettersKeys.text);
    if (!plain)
        return;
    const auto typed = typedKeys(keys.text);
    FUZZ_CHECK(typed.has_value(), "a value does not break a valid sequence");
    FUZZ_CHECK(namedKeys(*typed) == namedKeys(*plain), "a value adds, drops or changes no named key");
}

} // namespace corvfuzz

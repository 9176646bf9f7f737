#include "core/ShellLine.h"

#include <optional>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// Deeper nesting of "$( )", backquotes, "${ }" and nested scripts than this
// is refused rather than followed: no line a person writes comes near it.
constexpr int kMaxDepth = 64;

// One character of the text being lexed, or the place of a value.
struct Cell {
    QChar ch;
    int hole = -1; // the value's place (index into the places), or -1
};
using Cells = std::vector<Cell>;

// How a text nested in another is written there; applied to what is put at
// a place inside it, innermost first.
enum class Enc : unsigned char { Single, Double, Backquote };

// What a place is inside of, at its innermost level.
enum class Ctx { Plain, Double, Single, HereDoc, QuotedHereDoc, Arith, Comment };

struct HereDoc {
    QString delimiter;
    bool quoted = false;
    bool stripTabs = false;
};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isNameStart(QChar c) { return c == QLatin1Char('_') || isAsciiLetter(c); }
bool isNameChar(QChar c) { return isNameStart(c) || isDigit(c); }
bool isName(const QString &s)
{
    if (s.isEmpty() || !isNameStart(s[0]))
        return false;
    for (QChar c : s)
        if (!isNameChar(c))
            return false;
    return true;
}
bool isOperatorChar(QChar c) { return QStringView(u";&|<>()").contains(c); }

bool isAssignment(const QString &head)
{
    const qsizetype eq = head.indexOf(QLatin1Char('='));
    return eq > 0 && isName(head.left(eq));
}

bool isReserved(const QString &w)
{
    static const QStringList words{
        QStringLiteral("if"),   QStringLiteral("then"),  QStringLiteral("else"),  QStringLiteral("elif"),
        QStringLiteral("fi"),   QStringLiteral("do"),    QStringLiteral("done"),  QStringLiteral("while"),
        QStringLiteral("until"), QStringLiteral("for"),  QStringLiteral("in"),    QStringLiteral("case"),
        QStringLiteral("esac"), QStringLiteral("!"),     QStringLiteral("{"),     QStringLiteral("}"),
        QStringLiteral("function"), QStringLiteral("select")};
    return words.contains(w);
}

// Programs that read the argument after -c as a shell script.
bool isShellProgram(const QString &word)
{
    static const QStringList shells{QStringLiteral("sh"),    QStringLiteral("bash"), QStringLiteral("dash"),
                                    QStringLiteral("ash"),   QStringLiteral("ksh"),  QStringLiteral("ksh93"),
                                    QStringLiteral("mksh"),  QStringLiteral("pdksh"), QStringLiteral("zsh"),
                                    QStringLiteral("yash"),  QStringLiteral("posh")};
    return shells.contains(word.mid(word.lastIndexOf(QLatin1Char('/')) + 1));
}

// "-c", "-ec", "-xc" and the like.
bool isScriptOption(const QString &word)
{
    if (word.size() < 2 || word[0] != QLatin1Char('-') || word[1] == QLatin1Char('-'))
        return false;
    bool c = false;
    for (qsizetype k = 1; k < word.size(); ++k) {
        if (!isAsciiLetter(word[k]))
            return false;
        c = c || word[k] == QLatin1Char('c');
    }
    return c;
}

// A word of a simple command: its text when it is literal. One that is not
// may expand to no word at all, so a later word may be the command.
using Words = std::vector<std::optional<QString>>;

// Whether the word after `words` is a script that a shell parses again,
// with words[from] as the command: the argument of -c after a shell
// program, every argument of eval, the action of trap. `builtins`: eval and
// trap exist (a shell line, not a command line).
bool isScriptWordFrom(const Words &words, size_t from, bool builtins)
{
    // "command eval" and "builtin eval" are eval too.
    while (builtins && from < words.size()
           && (words[from] == QStringLiteral("command") || words[from] == QStringLiteral("builtin")
               || words[from] == QStringLiteral("-p") || words[from] == QStringLiteral("--")))
        ++from;
    if (from >= words.size())
        return false;
    if (builtins && words[from] == QStringLiteral("eval"))
        return true;
    if (builtins && words[from] == QStringLiteral("trap"))
        return words.size() == from + 1 || (words.size() == from + 2 && words[from + 1] == QStringLiteral("--"));
    if (words.size() < from + 2 || !words.back() || !isScriptOption(*words.back()))
        return false;
    for (size_t k = from; k + 1 < words.size(); ++k)
        if (words[k] && isShellProgram(*words[k]))
            return true;
    return false;
}

// The same for every word that may be the command once the words before
// it have expanded to nothing.
bool isScriptWord(const Words &words, bool builtins)
{
    for (size_t from = 0; from < words.size(); ++from) {
        if (isScriptWordFrom(words, from, builtins))
            return true;
        if (words[from])
            break;
    }
    return false;
}

bool isWholeNumber(const QString &v)
{
    if (v.isEmpty())
        return true; // an empty operand reads as nothing, never as code
    qsizetype k = (v[0] == QLatin1Char('-') || v[0] == QLatin1Char('+')) ? 1 : 0;
    if (k == v.size())
        return false;
    for (; k < v.size(); ++k)
        if (!isDigit(v[k]))
            return false;
    return true;
}

QString encode(const QString &text, Enc enc)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (enc) {
        case Enc::Single:
            if (c == QLatin1Char('\'')) {
                out += QLatin1String("'\\''");
                continue;
            }
            break;
        case Enc::Double:
            if (QStringView(u"\\$`\"").contains(c))
                out += QLatin1Char('\\');
            break;
        case Enc::Backquote:
            if (QStringView(u"\\$`").contains(c))
                out += QLatin1Char('\\');
            break;
        }
        out += c;
    }
    return out;
}

struct Source {
    explicit Source(const Cells &cells) : c(cells) {}
    const Cells &c;
    size_t i = 0;
    std::vector<HereDoc> pending;

    bool end() const { return i >= c.size(); }
    bool at(size_t k, char ch) const { return k < c.size() && c[k].hole < 0 && c[k].ch == QLatin1Char(ch); }
    bool holeAt(size_t k) const { return k < c.size() && c[k].hole >= 0; }
};

class Lexer {
public:
    Lexer(std::vector<QString> refs, std::vector<QString> values, std::vector<QString> names)
        : refs_(std::move(refs)), values_(std::move(values)), names_(std::move(names)), out_(refs_.size()),
          enc_(refs_.size())
    {
    }

    void run(const Cells &cells)
    {
        Source s(cells);
        commands(s, false);
    }
    const QString &error() const { return error_; }
    const std::optional<QString> &placed(int hole) const { return out_[size_t(hole)]; }

private:
    struct Word {
        bool started = false;
        bool literal = true; // no quote, expansion or value in it
        bool content = false; // something of it was read already
        bool script = false;  // it is the script of a nested shell
        bool redirect = false; // the file of a redirection
        QString text;          // its literal characters
        QString head;          // its characters before anything non-literal
    };
    enum class CaseState { Subject, ExpectIn, Pattern, Body };

    bool failed() const { return !error_.isEmpty(); }
    void fail(const QString &why)
    {
        if (error_.isEmpty())
            error_ = why;
    }
    QString name(int hole) const { return names_[size_t(hole)]; }
    // A value in a nested shell's script outside the one quoted text that
    // the script is would reach that shell as code.
    void outsideScript(int hole)
    {
        fail(QStringLiteral("The value of %1 would be run as code by a nested shell: in its script it must stand "
                            "inside the one quoted text that the script is")
                 .arg(name(hole)));
    }
    // A value in a word of a command.
    void placeInWord(const Word &w, int hole, Ctx ctx, bool escaped = false)
    {
        if (w.script)
            outsideScript(hole);
        else
            place(hole, ctx, escaped);
    }
    // A value in the quoted text that is a nested shell's script: placed
    // when that text is lexed as a line of its own.
    void defer(Cells &inner, const Cell &cell, Enc enc)
    {
        enc_[size_t(cell.hole)].push_back(enc);
        inner.push_back(cell);
    }
    bool enter()
    {
        if (++depth_ > kMaxDepth)
            fail(QStringLiteral("The line nests expansions or scripts too deeply"));
        return !failed();
    }
    void leave() { --depth_; }

    // Writes what stands at a value's place: an expansion of its variable in
    // the form its context needs. `escaped`: a backslash right before the
    // place would escape the expansion's first character, so a newline is
    // put first to make it a line continuation, which the shell removes.
    void place(int hole, Ctx ctx, bool escaped = false)
    {
        if (failed())
            return;
        if (refuse_ > 0) {
            fail(QStringLiteral("The value of %1 would be run as code by a nested shell: it stands in an expansion "
                                "whose result becomes that shell's script")
                     .arg(name(hole)));
            return;
        }
        const QString ref = QStringLiteral("${%1}").arg(refs_[size_t(hole)]);
        QString form;
        switch (ctx) {
        case Ctx::Plain:
        case Ctx::Comment:
            form = QLatin1Char('"') + ref + QLatin1Char('"');
            break;
        case Ctx::Double:
        case Ctx::HereDoc:
            form = ref;
            break;
        case Ctx::Single:
            form = QStringLiteral("'\"") + ref + QStringLiteral("\"'");
            break;
        case Ctx::Arith:
            // Arithmetic reads the expansion's text as an expression, which
            // some shells evaluate further: only a number is safe there.
            if (!isWholeNumber(values_[size_t(hole)])) {
                fail(QStringLiteral("The value of %1 stands in arithmetic but is not a whole number").arg(name(hole)));
                return;
            }
            form = ref;
            break;
        case Ctx::QuotedHereDoc:
            // Nothing expands there; the value is the text itself (checked
            // by the caller so that it cannot end the document).
            form = values_[size_t(hole)];
            break;
        }
        // In "${x-value}" inside arithmetic the value becomes part of the
        // expression too.
        if (arith_ > 0 && ctx != Ctx::Arith && !isWholeNumber(values_[size_t(hole)])) {
            fail(QStringLiteral("The value of %1 stands in arithmetic but is not a whole number").arg(name(hole)));
            return;
        }
        if (escaped && (ctx == Ctx::Plain || ctx == Ctx::Double || ctx == Ctx::HereDoc || ctx == Ctx::Arith))
            form.prepend(QLatin1Char('\n'));
        const std::vector<Enc> &encs = enc_[size_t(hole)];
        for (auto it = encs.rbegin(); it != encs.rend(); ++it)
            form = encode(form, *it);
        out_[size_t(hole)] = form;
    }

    // A command list: up to the end of the source, or up to the ")" that
    // closes a "$(" when untilParen.
    void commands(Source &s, bool untilParen)
    {
        if (!enter()) {
            leave();
            return;
        }
        // A command's own words are no arithmetic, wherever it stands.
        const int outerArith = std::exchange(arith_, 0);
        Words words;
        bool cmdPos = true; // no command word yet in this simple command
        bool redirectNext = false;
        int parens = 0;
        std::vector<CaseState> cases;
        Word w;

        auto startWord = [&] {
            if (w.started)
                return;
            w.started = true;
            w.redirect = redirectNext;
            redirectNext = false;
            w.script = !w.redirect && isScriptWord(words, true);
        };
        auto finishWord = [&] {
            if (!w.started)
                return;
            const Word done = w;
            w = {};
            if (done.redirect)
                return;
            const std::optional<QString> lit = done.literal ? std::optional<QString>(done.text) : std::nullopt;
            if (!cases.empty()) {
                CaseState &top = cases.back();
                if (top == CaseState::Subject) {
                    top = CaseState::ExpectIn;
                    return;
                }
                if (top == CaseState::ExpectIn) {
                    top = CaseState::Pattern;
                    return;
                }
                if (top == CaseState::Pattern) {
                    if (lit == QStringLiteral("esac"))
                        cases.pop_back();
                    return;
                }
                if (cmdPos && lit == QStringLiteral("esac")) {
                    cases.pop_back();
                    return;
                }
            }
            if (cmdPos) {
                if (lit && isReserved(*lit)) {
                    if (*lit == QStringLiteral("case"))
                        cases.push_back(CaseState::Subject);
                    return;
                }
                if (isAssignment(done.head))
                    return;
                cmdPos = false;
            }
            words.push_back(lit);
        };
        auto endCommand = [&] {
            finishWord();
            words.clear();
            cmdPos = true;
            redirectNext = false;
        };

        while (!s.end() && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                startWord();
                placeInWord(w, cell.hole, Ctx::Plain);
                w.literal = false;
                w.content = true;
                ++s.i;
                continue;
            }
            const QChar ch = cell.ch;
            if (ch == QLatin1Char('\\')) {
                if (s.at(s.i + 1, '\n')) {
                    s.i += 2;
                    continue;
                }
                startWord();
                w.content = true;
                if (s.holeAt(s.i + 1)) {
                    placeInWord(w, s.c[s.i + 1].hole, Ctx::Plain, true);
                    w.literal = false;
                } else if (s.i + 1 < s.c.size()) {
                    w.text += s.c[s.i + 1].ch;
                    if (w.literal)
                        w.head += s.c[s.i + 1].ch;
                }
                s.i += 2;
                continue;
            }
            if (ch == QLatin1Char('\'')) {
                startWord();
                singleQuoted(s, w);
                continue;
            }
            if (ch == QLatin1Char('"')) {
                startWord();
                doubleQuoted(s, w);
                continue;
            }
            if (ch == QLatin1Char('`') || ch == QLatin1Char('$')) {
                startWord();
                const bool refuse = w.script;
                refuse_ += refuse;
                const bool expanded = ch == QLatin1Char('`') ? (backquote(s, false), true) : dollar(s, Ctx::Plain);
                refuse_ -= refuse;
                w.content = true;
                if (expanded) {
                    w.literal = false;
                } else {
                    w.text += ch;
                    if (w.literal)
                        w.head += ch;
                    ++s.i;
                }
                continue;
            }
            if (ch == QLatin1Char('#') && !w.started) {
                comment(s);
                continue;
            }
            if (ch == QLatin1Char('\n')) {
                endCommand();
                ++s.i;
                readHereDocs(s);
                continue;
            }
            if (isBlank(ch)) {
                finishWord();
                ++s.i;
                continue;
            }
            if (ch == QLatin1Char(';')) {
                if (s.at(s.i + 1, ';') || s.at(s.i + 1, '&')) {
                    s.i += 2;
                    if (s.at(s.i, '&'))
                        ++s.i;
                    endCommand();
                    if (!cases.empty())
                        cases.back() = CaseState::Pattern;
                } else {
                    ++s.i;
                    endCommand();
                }
                continue;
            }
            if (ch == QLatin1Char('&') || ch == QLatin1Char('|')) {
                const bool pattern = !cases.empty() && cases.back() == CaseState::Pattern;
                const bool two = s.at(s.i + 1, char(ch.unicode())) || (ch == QLatin1Char('|') && s.at(s.i + 1, '&'));
                s.i += two ? 2 : 1;
                if (pattern)
                    finishWord();
                else
                    endCommand();
                continue;
            }
            if (ch == QLatin1Char('<') || ch == QLatin1Char('>')) {
                finishWord();
                redirection(s, redirectNext);
                continue;
            }
            if (ch == QLatin1Char('(')) {
                finishWord();
                ++s.i;
                if (!cases.empty() && cases.back() == CaseState::Pattern)
                    continue;
                if (cmdPos && words.empty() && s.at(s.i, '(')) {
                    // "((" opens arithmetic in shells that have it.
                    ++s.i;
                    arith(s, Close::DoubleParen);
                    cmdPos = false;
                    continue;
                }
                ++parens;
                endCommand();
                continue;
            }
            if (ch == QLatin1Char(')')) {
                finishWord();
                ++s.i;
                if (!cases.empty() && cases.back() == CaseState::Pattern) {
                    cases.back() = CaseState::Body;
                    endCommand();
                    continue;
                }
                if (parens > 0) {
                    --parens;
                } else if (untilParen) {
                    arith_ = outerArith;
                    leave();
                    return;
                }
                endCommand();
                continue;
            }
            startWord();
            w.content = true;
            if (ch == QLatin1Char('[') && cmdPos && w.literal && isName(w.text)) {
                // "name[" of an array assignment: the subscript is arithmetic.
                ++s.i;
                w.literal = false;
                arith(s, Close::Bracket);
                continue;
            }
            w.text += ch;
            if (w.literal)
                w.head += ch;
            ++s.i;
        }
        finishWord();
        arith_ = outerArith;
        leave();
    }

    // '...' of a word. As the script of a nested shell, its text is lexed
    // again as a shell line.
    void singleQuoted(Source &s, Word &w)
    {
        const bool script = w.script && !w.content;
        w.content = true;
        w.literal = false;
        Cells inner;
        bool holes = false;
        for (++s.i; !s.end() && !s.at(s.i, '\''); ++s.i) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0 && script) {
                defer(inner, cell, Enc::Single);
                holes = true;
                continue;
            }
            if (cell.hole >= 0)
                placeInWord(w, cell.hole, Ctx::Single);
            else
                w.text += cell.ch;
            if (script)
                inner.push_back(cell);
        }
        if (!s.end())
            ++s.i;
        if (holes)
            nested(inner);
    }

    // "..." of a word, of a "${ }" word or of a here-document delimiter.
    // As the script of a nested shell, its text as that shell gets it is
    // lexed again; expansions in it run in this shell and stand there as
    // one opaque character, and a value inside them is refused.
    void doubleQuoted(Source &s, Word &w)
    {
        const bool script = w.script && !w.content;
        w.content = true;
        w.literal = false;
        Cells inner;
        bool holes = false;
        auto keep = [&](QChar c) {
            if (script)
                inner.push_back(Cell{c});
            w.text += c;
        };
        ++s.i;
        while (!s.end() && !s.at(s.i, '"') && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                if (script) {
                    defer(inner, cell, Enc::Double);
                    holes = true;
                } else {
                    placeInWord(w, cell.hole, Ctx::Double);
                }
                ++s.i;
                continue;
            }
            const QChar ch = cell.ch;
            if (ch == QLatin1Char('\\')) {
                if (s.at(s.i + 1, '\n')) {
                    s.i += 2;
                } else if (s.holeAt(s.i + 1)) {
                    if (script) {
                        inner.push_back(Cell{ch});
                        defer(inner, s.c[s.i + 1], Enc::Double);
                        holes = true;
                    } else {
                        placeInWord(w, s.c[s.i + 1].hole, Ctx::Double, true);
                    }
                    s.i += 2;
                } else if (s.i + 1 < s.c.size() && QStringView(u"$`\"\\").contains(s.c[s.i + 1].ch)) {
                    keep(s.c[s.i + 1].ch);
                    s.i += 2;
                } else {
                    keep(ch);
                    ++s.i;
                }
                continue;
            }
            if (ch == QLatin1Char('`') || ch == QLatin1Char('$')) {
                refuse_ += w.script;
                const bool expanded = ch == QLatin1Char('`') ? (backquote(s, true), true) : dollar(s, Ctx::Double);
                refuse_ -= w.script;
                if (expanded) {
                    if (script)
                        inner.push_back(Cell{QLatin1Char('_')});
                } else {
                    keep(ch);
                    ++s.i;
                }
                continue;
            }
            keep(ch);
            ++s.i;
        }
        if (!s.end())
            ++s.i;
        if (holes)
            nested(inner);
    }

    void nested(const Cells &inner)
    {
        if (!enter()) {
            leave();
            return;
        }
        Source sub(inner);
        commands(sub, false);
        leave();
    }

    // At "$": an expansion, or a lone "$" (false, nothing read).
    bool dollar(Source &s, Ctx quoted)
    {
        const size_t n = s.i + 1;
        if (s.holeAt(n)) {
            fail(QStringLiteral("The value of %1 follows a \"$\" and would name a variable").arg(name(s.c[n].hole)));
            s.i = n + 1;
            return true;
        }
        if (s.at(n, '(')) {
            if (s.at(n + 1, '(')) {
                s.i = n + 2;
                arith(s, Close::DoubleParen);
            } else {
                s.i = n + 1;
                commands(s, true);
            }
            return true;
        }
        if (s.at(n, '{')) {
            s.i = n + 1;
            parameter(s, quoted);
            return true;
        }
        if (s.at(n, '[')) {
            s.i = n + 1;
            arith(s, Close::Bracket);
            return true;
        }
        if (n < s.c.size() && s.c[n].hole < 0) {
            const QChar c = s.c[n].ch;
            if (isNameStart(c)) {
                s.i = n + 1;
                while (!s.end() && s.c[s.i].hole < 0 && isNameChar(s.c[s.i].ch))
                    ++s.i;
                return true;
            }
            if (isDigit(c) || QStringView(u"@*#?$!-").contains(c)) {
                s.i = n + 1;
                return true;
            }
        }
        return false;
    }

    enum class Close { DoubleParen, Bracket, Brace };

    // An arithmetic expression, up to and with its "))" or "]"; up to the
    // "}" of a "${name:offset}" (left for the caller).
    void arith(Source &s, Close close)
    {
        if (!enter()) {
            leave();
            return;
        }
        int parens = 0;
        ++arith_;
        while (!s.end() && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                place(cell.hole, Ctx::Arith);
                ++s.i;
                continue;
            }
            const QChar ch = cell.ch;
            if (ch == QLatin1Char('\\')) {
                if (s.holeAt(s.i + 1))
                    place(s.c[s.i + 1].hole, Ctx::Arith, true);
                s.i += 2;
                continue;
            }
            if (ch == QLatin1Char('$')) {
                if (!dollar(s, Ctx::Double))
                    ++s.i;
                continue;
            }
            if (ch == QLatin1Char('`')) {
                backquote(s, true);
                continue;
            }
            if (ch == QLatin1Char('(')) {
                ++parens;
            } else if (ch == QLatin1Char(')')) {
                if (parens == 0 && close == Close::DoubleParen && s.at(s.i + 1, ')')) {
                    s.i += 2;
                    break;
                }
                parens = std::max(0, parens - 1);
            } else if (ch == QLatin1Char(']') && parens == 0 && close == Close::Bracket) {
                ++s.i;
                break;
            } else if (ch == QLatin1Char('}') && parens == 0 && close == Close::Brace) {
                break;
            }
            ++s.i;
        }
        --arith_;
        leave();
    }

    // After "${": the parameter, its operator and word, up to and with "}".
    void parameter(Source &s, Ctx quoted)
    {
        if (!enter()) {
            leave();
            return;
        }
        auto nameRefused = [&](size_t k) {
            if (s.holeAt(k)) {
                fail(QStringLiteral("The value of %1 would name a variable in \"${ }\"").arg(name(s.c[k].hole)));
                return true;
            }
            return false;
        };
        if ((s.at(s.i, '#') || s.at(s.i, '!')) && !s.at(s.i + 1, '}'))
            ++s.i;
        if (nameRefused(s.i)) {
            leave();
            return;
        }
        if (!s.end() && isNameStart(s.c[s.i].ch)) {
            while (!s.end() && s.c[s.i].hole < 0 && isNameChar(s.c[s.i].ch))
                ++s.i;
        } else if (!s.end() && isDigit(s.c[s.i].ch)) {
            while (!s.end() && s.c[s.i].hole < 0 && isDigit(s.c[s.i].ch))
                ++s.i;
        } else if (!s.end() && QStringView(u"@*#?$!-").contains(s.c[s.i].ch)) {
            ++s.i;
        }
        if (s.at(s.i, '[')) {
            ++s.i;
            arith(s, Close::Bracket);
        }
        if (nameRefused(s.i)) {
            leave();
            return;
        }
        bool pattern = false;
        if (s.at(s.i, ':')) {
            ++s.i;
            if (!s.end() && s.c[s.i].hole < 0 && QStringView(u"-=?+").contains(s.c[s.i].ch)) {
                ++s.i;
            } else {
                arith(s, Close::Brace); // ${name:offset:length}
                if (s.at(s.i, '}'))
                    ++s.i;
                leave();
                return;
            }
        } else if (!s.end() && s.c[s.i].hole < 0 && QStringView(u"-=?+").contains(s.c[s.i].ch)) {
            ++s.i;
        } else if (!s.end() && s.c[s.i].hole < 0 && QStringView(u"#%/^,").contains(s.c[s.i].ch)) {
            // A pattern: a quoted expansion matches its value literally.
            const QChar op = s.c[s.i].ch;
            ++s.i;
            if (s.at(s.i, char(op.unicode())) || (op == QLatin1Char('/') && (s.at(s.i, '#') || s.at(s.i, '%'))))
                ++s.i;
            pattern = true;
        }
        parameterWord(s, quoted, pattern);
        if (s.at(s.i, '}'))
            ++s.i;
        leave();
    }

    // The word of "${name-word}" up to its "}" (left for the caller).
    void parameterWord(Source &s, Ctx quoted, bool pattern)
    {
        const Ctx here = pattern ? Ctx::Plain : (quoted == Ctx::Plain ? Ctx::Plain : Ctx::Double);
        Word scratch;
        while (!s.end() && !s.at(s.i, '}') && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                place(cell.hole, here);
                ++s.i;
                continue;
            }
            const QChar ch = cell.ch;
            if (ch == QLatin1Char('\\')) {
                if (s.holeAt(s.i + 1))
                    place(s.c[s.i + 1].hole, here, true);
                s.i += 2;
            } else if (ch == QLatin1Char('\'') && quoted == Ctx::Plain) {
                singleQuoted(s, scratch);
            } else if (ch == QLatin1Char('"')) {
                doubleQuoted(s, scratch);
            } else if (ch == QLatin1Char('`')) {
                backquote(s, quoted != Ctx::Plain);
            } else if (ch == QLatin1Char('$')) {
                if (!dollar(s, quoted))
                    ++s.i;
            } else {
                ++s.i;
            }
        }
    }

    // A backquoted command: its text as the shell reads it (backslashes
    // before "\", "`", "$" and, inside double quotes, '"' removed) is lexed
    // as a command list of its own.
    void backquote(Source &s, bool inDouble)
    {
        Cells inner;
        for (++s.i; !s.end() && !s.at(s.i, '`'); ++s.i) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                enc_[size_t(cell.hole)].push_back(Enc::Backquote);
            } else if (cell.ch == QLatin1Char('\\') && s.i + 1 < s.c.size() && s.c[s.i + 1].hole < 0
                       && (QStringView(u"\\`$").contains(s.c[s.i + 1].ch)
                           || (inDouble && s.c[s.i + 1].ch == QLatin1Char('"')))) {
                ++s.i;
            }
            inner.push_back(s.c[s.i]);
        }
        if (!s.end())
            ++s.i;
        nested(inner);
    }

    void comment(Source &s)
    {
        for (; !s.end() && !s.at(s.i, '\n'); ++s.i)
            if (s.c[s.i].hole >= 0)
                place(s.c[s.i].hole, Ctx::Comment);
    }

    // At "<" or ">": a here-document's operator and delimiter, or another
    // redirection, whose file is the next word.
    void redirection(Source &s, bool &fileNext)
    {
        if (s.at(s.i, '<') && s.at(s.i + 1, '<') && !s.at(s.i + 2, '<')) {
            s.i += 2;
            bool strip = false;
            if (s.at(s.i, '-')) {
                strip = true;
                ++s.i;
            }
            hereDocDelimiter(s, strip);
            return;
        }
        while (!s.end() && s.c[s.i].hole < 0 && QStringView(u"<>&|").contains(s.c[s.i].ch))
            ++s.i;
        fileNext = true;
    }

    void hereDocDelimiter(Source &s, bool strip)
    {
        while (!s.end() && s.c[s.i].hole < 0 && isBlank(s.c[s.i].ch))
            ++s.i;
        HereDoc doc;
        doc.stripTabs = strip;
        auto refuse = [&](int hole) {
            fail(QStringLiteral("The value of %1 would be the delimiter of a here-document").arg(name(hole)));
        };
        while (!s.end() && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                refuse(cell.hole);
                return;
            }
            const QChar ch = cell.ch;
            if (isBlank(ch) || ch == QLatin1Char('\n') || isOperatorChar(ch))
                break;
            if (ch == QLatin1Char('\\')) {
                doc.quoted = true;
                if (s.holeAt(s.i + 1))
                    refuse(s.c[s.i + 1].hole);
                else if (s.i + 1 < s.c.size())
                    doc.delimiter += s.c[s.i + 1].ch;
                s.i += 2;
            } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                doc.quoted = true;
                for (++s.i; !s.end() && !s.at(s.i, char(ch.unicode())); ++s.i) {
                    if (s.c[s.i].hole >= 0) {
                        refuse(s.c[s.i].hole);
                        return;
                    }
                    if (ch == QLatin1Char('"') && s.c[s.i].ch == QLatin1Char('\\') && s.i + 1 < s.c.size()
                        && s.c[s.i + 1].hole < 0 && QStringView(u"$`\"\\").contains(s.c[s.i + 1].ch))
                        ++s.i;
                    doc.delimiter += s.c[s.i].ch;
                }
                if (!s.end())
                    ++s.i;
            } else {
                doc.delimiter += ch;
                ++s.i;
            }
        }
        s.pending.push_back(doc);
    }

    // After a newline that ends a command: the bodies of the here-documents
    // opened on its line, in order.
    void readHereDocs(Source &s)
    {
        const std::vector<HereDoc> docs = std::move(s.pending);
        s.pending.clear();
        for (const HereDoc &doc : docs) {
            if (failed())
                return;
            const size_t start = s.i;
            size_t end = s.c.size(), after = s.c.size();
            for (size_t k = start; k < s.c.size();) {
                size_t lineEnd = k;
                while (lineEnd < s.c.size() && !s.at(lineEnd, '\n'))
                    ++lineEnd;
                if (lineText(s, k, lineEnd, doc.stripTabs, nullptr) == doc.delimiter) {
                    end = k;
                    after = std::min(lineEnd + 1, s.c.size());
                    break;
                }
                k = lineEnd + 1;
            }
            hereDocBody(s, start, end, doc);
            s.i = after;
        }
    }

    // The text of the line [from, to) with its leading tabs removed when
    // asked. A value stands as itself when `withValues`, else the line reads
    // as no delimiter at all.
    std::optional<QString> lineText(const Source &s, size_t from, size_t to, bool stripTabs,
                                    const std::vector<QString> *withValues) const
    {
        QString text;
        for (size_t k = from; k < to; ++k) {
            if (s.c[k].hole >= 0) {
                if (!withValues)
                    return std::nullopt;
                text += (*withValues)[size_t(s.c[k].hole)];
            } else {
                text += s.c[k].ch;
            }
        }
        if (stripTabs)
            while (text.startsWith(QLatin1Char('\t')))
                text.remove(0, 1);
        return text;
    }

    void hereDocBody(Source &s, size_t from, size_t to, const HereDoc &doc)
    {
        if (doc.quoted) {
            // The body is taken as it is: a value may not hold a line break
            // nor complete a line into the delimiter, either of which would
            // end the document and turn the lines after it into commands.
            for (size_t k = from; k < to && !failed();) {
                size_t lineEnd = k;
                while (lineEnd < to && !s.at(lineEnd, '\n'))
                    ++lineEnd;
                for (size_t j = k; j < lineEnd && !failed(); ++j) {
                    const int hole = s.c[j].hole;
                    if (hole < 0)
                        continue;
                    if (values_[size_t(hole)].contains(QLatin1Char('\n')))
                        fail(QStringLiteral("The value of %1 holds a line break and stands in a here-document whose "
                                            "delimiter is quoted, where it could end the document")
                                 .arg(name(hole)));
                    else if (lineText(s, k, lineEnd, doc.stripTabs, &values_) == doc.delimiter)
                        fail(QStringLiteral("The value of %1 would end a here-document").arg(name(hole)));
                    else
                        place(hole, Ctx::QuotedHereDoc);
                }
                k = lineEnd + 1;
            }
            return;
        }
        // Expansions happen in the body, quotes are plain characters there.
        // What stands at a place always holds "${", so it completes a line
        // into the delimiter only when the delimiter holds that.
        Cells body(s.c.begin() + qsizetype(from), s.c.begin() + qsizetype(to));
        Source b(body);
        while (!b.end() && !failed()) {
            const Cell &cell = b.c[b.i];
            if (cell.hole >= 0) {
                if (doc.delimiter.contains(QLatin1String("${")))
                    fail(QStringLiteral("The value of %1 would end a here-document").arg(name(cell.hole)));
                place(cell.hole, Ctx::HereDoc);
                ++b.i;
            } else if (cell.ch == QLatin1Char('\\')) {
                if (b.holeAt(b.i + 1))
                    place(b.c[b.i + 1].hole, Ctx::HereDoc, true);
                b.i += 2;
            } else if (cell.ch == QLatin1Char('$')) {
                if (!dollar(b, Ctx::Double))
                    ++b.i;
            } else if (cell.ch == QLatin1Char('`')) {
                backquote(b, false);
            } else {
                ++b.i;
            }
        }
    }

    std::vector<QString> refs_;   // variable name per place
    std::vector<QString> values_; // value per place
    std::vector<QString> names_;  // placeholder per place, for messages
    std::vector<std::optional<QString>> out_;
    std::vector<std::vector<Enc>> enc_;
    QString error_;
    int depth_ = 0;
    int refuse_ = 0; // >0: inside an expansion that writes a nested script
    int arith_ = 0;  // >0: inside an arithmetic expression of this command
};

const QString kVariablePrefix = QStringLiteral("CORVANE_V");

} // namespace

ShellLine quoteShellLine(const LinePieces &pieces)
{
    ShellLine result;
    Cells cells;
    std::vector<QString> refs, values, names;
    for (const LinePiece &piece : pieces) {
        if (!piece.value) {
            for (QChar c : piece.text)
                cells.push_back(Cell{c});
            continue;
        }
        if (piece.text.contains(QChar(0))) {
            result.error = QStringLiteral("The value of %1 holds a NUL character").arg(piece.name);
            return result;
        }
        qsizetype var = -1;
        for (qsizetype k = 0; k < result.environment.size() && var < 0; ++k)
            if (result.environment[k].second == piece.text)
                var = k;
        if (var < 0) {
            result.environment.append({kVariablePrefix + QString::number(result.environment.size() + 1), piece.text});
            var = result.environment.size() - 1;
        }
        cells.push_back(Cell{QChar(), int(refs.size())});
        refs.push_back(result.environment[var].first);
        values.push_back(piece.text);
        names.push_back(piece.name.isEmpty() ? QStringLiteral("a value") : piece.name);
    }
    Lexer lexer(refs, values, names);
    lexer.run(cells);
    QString error = lexer.error();
    QString line;
    int hole = 0;
    for (const LinePiece &piece : pieces) {
        if (!error.isEmpty())
            break;
        if (!piece.value) {
            line += piece.text;
            continue;
        }
        const std::optional<QString> &placed = lexer.placed(hole++);
        if (placed)
            line += *placed;
        else
            error = QStringLiteral("The value of %1 could not be placed in the line").arg(names[size_t(hole - 1)]);
    }
    if (!error.isEmpty())
        return ShellLine{{}, {}, error};
    result.line = line;
    return result;
}

QString shellScript(const ShellLine &line)
{
    if (line.environment.isEmpty())
        return line.line;
    QString script = QStringLiteral("export");
    for (const auto &[name, value] : line.environment) {
        QString quoted = value;
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        script += QLatin1Char(' ') + name + QStringLiteral("='") + quoted + QLatin1Char('\'');
    }
    return script + QStringLiteral("; ") + line.line;
}

QString CommandLineWord::text() const
{
    QString t;
    for (const LinePiece &p : pieces)
        t += p.text;
    return t;
}

QList<CommandLineWord> splitCommandPieces(const LinePieces &line)
{
    QList<CommandLineWord> words;
    CommandLineWord word;
    bool hasContent = false;
    auto add = [&](const LinePiece &piece) {
        hasContent = true;
        if (!piece.value && !word.pieces.isEmpty() && !word.pieces.back().value)
            word.pieces.back().text += piece.text;
        else
            word.pieces.append(piece);
    };
    auto flush = [&] {
        if (hasContent || word.quoted)
            words << word;
        word = {};
        hasContent = false;
    };
    int quotes = 0; // double quotes in a row just read
    bool inQuotes = false;
    for (const LinePiece &piece : line) {
        if (piece.value || piece.whole) {
            if (quotes == 1)
                inQuotes = !inQuotes;
            quotes = 0;
            add(piece);
            continue;
        }
        for (const QChar c : piece.text) {
            if (c == QLatin1Char('"')) {
                word.quoted = true;
                if (++quotes == 3) {
                    quotes = 0;
                    add(LinePiece{QString(c)});
                }
                continue;
            }
            if (quotes == 1)
                inQuotes = !inQuotes;
            quotes = 0;
            if (!inQuotes && c.isSpace())
                flush();
            else
                add(LinePiece{QString(c)});
        }
    }
    flush();
    return words;
}

CommandWords commandWords(const QList<CommandLineWord> &words)
{
    CommandWords result;
    Words seen;
    for (const CommandLineWord &word : words) {
        bool values = false;
        for (const LinePiece &p : word.pieces)
            values = values || p.value;
        QString text;
        if (values && isScriptWord(seen, false)) {
            const ShellLine script = quoteShellLine(word.pieces);
            if (!script.error.isEmpty())
                return CommandWords{{}, script.error};
            text = shellScript(script);
        } else {
            text = word.text();
        }
        seen.push_back(values ? std::nullopt : std::optional<QString>(text));
        // As in a command line typed out: a value standing alone that comes
        // out empty leaves no argument, a quoted one stays.
        if (!text.isEmpty() || word.quoted)
            result.words << text;
    }
    return result;
}

QString joinCommandWords(const QStringList &words)
{
    QStringList out;
    for (const QString &word : words) {
        bool plain = !word.isEmpty();
        for (const QChar c : word)
            if (c.isSpace() || c == QLatin1Char('"'))
                plain = false;
        if (plain) {
            out << word;
            continue;
        }
        // Inside quotes three quotes in a row stand for one literal quote.
        QString inner = word;
        inner.replace(QLatin1Char('"'), QLatin1String("\"\"\""));
        out << QLatin1Char('"') + inner + QLatin1Char('"');
    }
    return out.join(QLatin1Char(' '));
}

} // namespace corvane

#include "core/ShellLine.h"

#include "core/ShellCommand.h"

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
    QString guard; // why no value may stand in its body, or empty
};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isOperatorChar(QChar c) { return QStringView(u";&|<>()").contains(c); }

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

// What a value would be refused for where it stands; each completes "The
// value of <X> ...".
const QString kStored = QStringLiteral(
    "stands in a variable assignment, whose variable could be read again as code later, where the line reader "
    "cannot follow it");
const QString kLoop = QStringLiteral(
    "stands in the words of a loop, whose variable could be read again as code later, where the line reader cannot "
    "follow it");
const QString kScriptExpansion = QStringLiteral(
    "would be run as code by a nested shell: it stands in an expansion whose result becomes that shell's script");
const QString kCommandExpansion =
    QStringLiteral("stands in an expansion that names the command to run, which could read it as code");
const QString kOptionExpansion = QStringLiteral(
    "stands in an expansion among a shell's options, where it could become that shell's script");
const QString kOption = QStringLiteral("could be an option of the shell it is given to, where it could become that "
                                       "shell's script");
const QString kFedExpansion = QStringLiteral(
    "stands in an expansion fed to a command's standard input, which the line reader does not follow");
const QString kArith = QStringLiteral("stands in arithmetic, which bash evaluates as an expression");
const QString kArithOutput = QStringLiteral(
    "stands in a command whose output becomes part of arithmetic, which bash evaluates as an expression");

// Places where the line runs text that the reader cannot see; a line that
// holds a value is refused when it has one, since the value could reach it.
const QString kBlindCommand = QStringLiteral(
    "stands in a line that runs a command whose name is built from an expansion, which could read it as code");
const QString kBlindScript = QStringLiteral(
    "stands in a line where the script of eval, trap or a shell is built from an expansion, which could carry it "
    "as code");
const QString kBlindArith = QStringLiteral(
    "stands in a line where a command's output becomes part of arithmetic, which bash evaluates as an expression");
const QString kBlindStdin = QStringLiteral(
    "stands in a line where a shell reads its commands from standard input, where the value could reach it");
const QString kBlindRead = QStringLiteral(
    "stands in a line where read, mapfile or getopts keep text in a variable, which could carry it to code");
const QString kBlindDefinition = QStringLiteral(
    "stands in a line that defines a function or an alias, whose body and arguments are read again later");
const QString kBlindProcess =
    QStringLiteral("stands in a line with a process substitution, which the line reader does not model");
const QString kBlindQuote =
    QStringLiteral("stands in a line with bash's $'...' or $\"...\" quoting, which the line reader does not model");

// Why a value may not stand in a word of `role` whose known text before it
// is `prefix`, or empty. A value in a script is the caller's to judge.
QString valueRefusal(const NextWord &role, const QString &prefix)
{
    if (role.environment && startsWithAssignment(prefix))
        return kStored;
    if (role.role == WordRole::Refused)
        return role.why;
    if (role.role == WordRole::Option && (prefix.isEmpty() || startsLikeOption(prefix)))
        return kOption;
    return {};
}

// How a line is nested in another that holds values: the script of a shell
// started from a command line.
struct Nesting {
    bool hasValues = false; // the outer line holds values
    QString firstName;      // the name of its first value
    bool positional = false; // the script's positional parameters may hold values
};

class Lexer {
public:
    Lexer(std::vector<QString> refs, std::vector<QString> values, std::vector<QString> names, const Nesting &nesting)
        : refs_(std::move(refs)), values_(std::move(values)), names_(std::move(names)), out_(refs_.size()),
          enc_(refs_.size()), hasValues_(nesting.hasValues), firstName_(nesting.firstName),
          positional_(nesting.positional)
    {
    }

    void run(const Cells &cells)
    {
        Source s(cells);
        commands(s, false);
        if (hasValues_ && !blind_.isEmpty())
            fail(QStringLiteral("The value of %1 %2").arg(firstName_, blind_));
    }
    const QString &error() const { return error_; }
    const std::optional<QString> &placed(int hole) const { return out_[size_t(hole)]; }

private:
    struct Word {
        bool started = false;
        bool literal = true;     // unquoted, no expansion, no value: a reserved word may be it
        bool content = false;    // something of it was read already
        bool redirect = false;   // the file of a redirection
        bool hereString = false; // the text after "<<<", which the command reads
        bool mayAssign = false;  // it stands where a variable assignment may
        bool assignment = false;
        bool value = false;     // it holds a value, or a parameter that may hold one
        bool expanded = false;  // it holds an expansion
        bool pattern = false;   // it holds an unquoted pattern character
        bool prefixDone = false;
        NextWord role;          // what it is to its command
        QString text;           // its characters after quote removal
        QString head;           // its unquoted characters before anything else
        QString prefix;         // its characters before the first expansion, pattern or value
        QString firstValue;     // the name of the first value in it
    };
    enum class CaseState { Subject, ExpectIn, Pattern, Body };
    enum class Loop { None, Name, AfterName, List };

    // While one lives, a value that is placed is refused for `why`.
    class GuardScope {
    public:
        GuardScope(Lexer &lexer, const QString &why) : lexer_(lexer), on_(!why.isEmpty())
        {
            if (on_)
                lexer_.guards_.push_back(why);
        }
        ~GuardScope()
        {
            if (on_)
                lexer_.guards_.pop_back();
        }
        GuardScope(const GuardScope &) = delete;
        GuardScope &operator=(const GuardScope &) = delete;

    private:
        Lexer &lexer_;
        bool on_;
    };

    bool failed() const { return !error_.isEmpty(); }
    void fail(const QString &why)
    {
        if (error_.isEmpty())
            error_ = why;
    }
    void blind(const QString &why)
    {
        if (blind_.isEmpty())
            blind_ = why;
    }
    QString name(int hole) const { return names_[size_t(hole)]; }
    void refuseValue(int hole, const QString &why) { fail(QStringLiteral("The value of %1 %2").arg(name(hole), why)); }
    // A value in a nested shell's script outside the one quoted text that
    // the script is would reach that shell as code.
    void outsideScript(int hole)
    {
        fail(QStringLiteral("The value of %1 would be run as code by a nested shell: in its script it must stand "
                            "inside the one quoted text that the script is")
                 .arg(name(hole)));
    }

    // A character of a word; `quoted` when quotes or a backslash made it
    // one.
    static void literalChar(Word &w, QChar c, bool quoted)
    {
        if (!quoted) {
            // A pattern (or a brace list of bash) may turn the word into
            // other words: from its first character on, the text is not
            // known.
            if (QStringView(u"*?[{").contains(c))
                w.prefixDone = true;
            if (c == QLatin1Char('*') || c == QLatin1Char('?') || (c == QLatin1Char(']') && w.text.contains(u'['))
                || (c == QLatin1Char('}') && w.text.contains(u'{')))
                w.pattern = true;
        }
        w.text += c;
        if (!w.prefixDone)
            w.prefix += c;
        if (quoted) {
            w.literal = false;
            return;
        }
        if (w.literal) {
            w.head += c;
            if (w.mayAssign && c == QLatin1Char('=') && startsWithAssignment(w.head))
                w.assignment = true;
        }
    }
    static void opaque(Word &w)
    {
        w.literal = false;
        w.expanded = true;
        w.prefixDone = true;
    }
    void valueIn(Word &w, int hole)
    {
        w.literal = false;
        w.value = true;
        w.prefixDone = true;
        if (w.firstValue.isEmpty())
            w.firstValue = hole >= 0 ? name(hole) : firstName_;
    }
    static ShellWord infoOf(const Word &w)
    {
        ShellWord info;
        if (!w.value && !w.expanded && !w.pattern)
            info.text = w.text;
        info.prefix = w.prefix;
        info.value = w.value;
        info.expanded = w.expanded || w.pattern;
        return info;
    }

    // Why no value may stand inside an expansion in word `w`, whose result
    // becomes part of it; empty when one may.
    static QString guardFor(const Word &w)
    {
        if (w.assignment || (w.role.environment && startsWithAssignment(w.prefix)))
            return kStored;
        if (w.hereString)
            return kFedExpansion;
        switch (w.role.role) {
        case WordRole::Data:
            return {};
        case WordRole::Command:
            return kCommandExpansion;
        case WordRole::Script:
            return kScriptExpansion;
        case WordRole::Option:
            return kOptionExpansion;
        case WordRole::Refused:
            return w.role.why;
        }
        return kCommandExpansion;
    }

    // A value in a word of a command.
    void placeInWord(Word &w, int hole, Ctx ctx, bool escaped = false)
    {
        const QString why = w.assignment ? kStored : valueRefusal(w.role, w.prefix);
        if (!why.isEmpty())
            refuseValue(hole, why);
        else if (w.role.role == WordRole::Script)
            outsideScript(hole);
        else
            place(hole, ctx, escaped);
        valueIn(w, hole);
    }
    // A value in the quoted text that is a nested shell's script: placed
    // when that text is lexed as a line of its own. What the shell gets
    // there starts with a quote or an expansion, never as an option, unless
    // the user's text before it does.
    void defer(Word &w, Cells &inner, const Cell &cell, Enc enc)
    {
        if (w.role.candidate && startsLikeOption(w.prefix))
            refuseValue(cell.hole, kOption);
        if (!w.prefixDone)
            w.prefix += QLatin1Char('"');
        valueIn(w, cell.hole);
        enc_[size_t(cell.hole)].push_back(enc);
        inner.push_back(cell);
    }
    // A positional parameter: in the script of a shell the line starts,
    // the line's values may be among them, so it stands only where a value
    // may.
    void positionalParameter(const QString &refused = {})
    {
        if (!positional_ || failed())
            return;
        if (current_)
            valueIn(*current_, -1);
        QString why = guards_.empty() ? refused : guards_.back();
        if (why.isEmpty() && arith_ > 0)
            why = kArith;
        if (!why.isEmpty())
            fail(QStringLiteral("The value of %1 reaches a nested shell as a positional parameter, and there the "
                                "parameter %2")
                     .arg(firstName_, why));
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
        if (!guards_.empty()) {
            refuseValue(hole, guards_.back());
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
        std::vector<ShellWord> words;
        bool cmdPos = true; // no command word yet in this simple command
        bool redirectNext = false, hereStringNext = false;
        int parens = 0;
        std::vector<CaseState> cases;
        Loop loop = Loop::None;
        size_t cmdDocs = s.pending.size(); // here-documents of this command start here
        QString fed;                       // the first value a here-string feeds this command
        Word w;
        Word *const outerWord = std::exchange(current_, &w);

        auto startWord = [&] {
            if (w.started)
                return;
            w.started = true;
            w.redirect = redirectNext;
            w.hereString = hereStringNext;
            redirectNext = hereStringNext = false;
            if (w.redirect || (!cases.empty() && cases.back() != CaseState::Body))
                return; // a file or a case's word: data
            if (loop != Loop::None) {
                w.role.role = WordRole::Refused;
                w.role.why = kLoop;
                return;
            }
            w.mayAssign = cmdPos;
            w.role = classifyCommand(words, true).next;
        };
        // A loop without "in" walks the positional parameters.
        auto implicitLoop = [&] {
            if (positional_ && !failed())
                fail(QStringLiteral("The value of %1 reaches a nested shell as a positional parameter, and there "
                                    "the parameter %2")
                         .arg(firstName_, kLoop));
        };
        auto finishWord = [&] {
            if (!w.started)
                return;
            const Word done = w;
            w = {};
            if (done.role.role == WordRole::Script && done.expanded)
                blind(kBlindScript);
            if (done.hereString && done.value && fed.isEmpty())
                fed = done.firstValue;
            if (done.redirect)
                return;
            const std::optional<QString> lit = done.literal ? std::optional<QString>(done.text) : std::nullopt;
            if (loop == Loop::Name) {
                loop = Loop::AfterName;
                return;
            }
            if (loop == Loop::AfterName) {
                if (lit == QStringLiteral("in")) {
                    loop = Loop::List;
                    return;
                }
                implicitLoop();
                loop = Loop::None;
            }
            if (loop == Loop::List)
                return;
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
                    else if (*lit == QStringLiteral("for") || *lit == QStringLiteral("select"))
                        loop = Loop::Name;
                    else if (*lit == QStringLiteral("function"))
                        blind(kBlindDefinition);
                    return;
                }
                if (done.assignment)
                    return;
                cmdPos = false;
            }
            words.push_back(infoOf(done));
        };
        // What the command reads from standard input (its here-documents
        // and here-strings) may hold a value only when it reads it as data.
        auto endCommand = [&] {
            finishWord();
            if (loop == Loop::AfterName)
                implicitLoop();
            loop = Loop::None;
            const SimpleCommand c = classifyCommand(words, true);
            if (c.expandedProgram)
                blind(kBlindCommand);
            if (c.readsStdin)
                blind(kBlindStdin);
            if (isReadingBuiltin(c.name))
                blind(kBlindRead);
            if (c.name == QLatin1String("alias"))
                blind(kBlindDefinition);
            QString input;
            if (c.kind == CommandKind::None)
                input = QStringLiteral("stands in text that a compound command reads from standard input, which the "
                                       "line reader does not follow");
            else if (c.kind != CommandKind::Plain)
                input = QStringLiteral("stands in text that %1 reads from standard input, where it could run it as "
                                       "code or keep it for later")
                            .arg(c.name.isEmpty() ? QStringLiteral("a command named by an expansion or a value")
                                                  : c.name);
            if (!fed.isEmpty() && !input.isEmpty())
                fail(QStringLiteral("The value of %1 %2").arg(fed, input));
            for (size_t k = cmdDocs; k < s.pending.size(); ++k)
                s.pending[k].guard = input;
            cmdDocs = s.pending.size();
            fed.clear();
            words.clear();
            cmdPos = true;
            redirectNext = hereStringNext = false;
        };
        auto finish = [&] {
            endCommand();
            arith_ = outerArith;
            current_ = outerWord;
            leave();
        };

        while (!s.end() && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                startWord();
                placeInWord(w, cell.hole, Ctx::Plain);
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
                if (s.holeAt(s.i + 1))
                    placeInWord(w, s.c[s.i + 1].hole, Ctx::Plain, true);
                else if (s.i + 1 < s.c.size())
                    literalChar(w, s.c[s.i + 1].ch, true);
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
                if (ch == QLatin1Char('$') && (s.at(s.i + 1, '\'') || s.at(s.i + 1, '"')))
                    blind(kBlindQuote);
                bool expanded = false;
                {
                    const GuardScope guard(*this, guardFor(w));
                    expanded = ch == QLatin1Char('`') ? (backquote(s, false), true) : dollar(s, Ctx::Plain);
                }
                w.content = true;
                if (expanded) {
                    opaque(w);
                } else {
                    literalChar(w, ch, false);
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
                cmdDocs = s.pending.size();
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
                redirection(s, redirectNext, hereStringNext);
                continue;
            }
            if (ch == QLatin1Char('(')) {
                if (w.started && w.assignment && w.text.endsWith(QLatin1Char('='))) {
                    // "name=(...)": the words of an array are kept in it.
                    ++s.i;
                    {
                        const GuardScope guard(*this, kStored);
                        commands(s, true);
                    }
                    w.content = true;
                    opaque(w);
                    continue;
                }
                finishWord();
                ++s.i;
                if (!cases.empty() && cases.back() == CaseState::Pattern)
                    continue;
                if (cmdPos && words.empty() && s.at(s.i, '(')) {
                    // "((" opens arithmetic in shells that have it.
                    ++s.i;
                    loop = Loop::None;
                    arith(s, Close::DoubleParen);
                    cmdPos = false;
                    continue;
                }
                // After a command word, "(" defines a function.
                if (!cmdPos)
                    blind(kBlindDefinition);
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
                    finish();
                    return;
                }
                endCommand();
                continue;
            }
            startWord();
            w.content = true;
            if (ch == QLatin1Char('[') && w.mayAssign && w.literal && isShellName(w.text)) {
                // "name[" of an array element: the subscript is arithmetic,
                // and the word an assignment.
                ++s.i;
                w.literal = false;
                w.assignment = true;
                arith(s, Close::Bracket);
                continue;
            }
            literalChar(w, ch, false);
            ++s.i;
        }
        finish();
    }

    // '...' of a word. As the script of a nested shell, its text is lexed
    // again as a shell line.
    void singleQuoted(Source &s, Word &w)
    {
        const bool script = w.role.role == WordRole::Script && !w.content;
        w.content = true;
        w.literal = false;
        Cells inner;
        bool holes = false;
        for (++s.i; !s.end() && !s.at(s.i, '\''); ++s.i) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0 && script) {
                defer(w, inner, cell, Enc::Single);
                holes = true;
                continue;
            }
            if (cell.hole >= 0)
                placeInWord(w, cell.hole, Ctx::Single);
            else
                literalChar(w, cell.ch, true);
            if (script)
                inner.push_back(cell);
        }
        if (!s.end())
            ++s.i;
        if (script && (holes || hasValues_))
            nested(inner, w.role.shell);
    }

    // "..." of a word, of a "${ }" word or of a here-document delimiter.
    // As the script of a nested shell, its text as that shell gets it is
    // lexed again; expansions in it run in this shell and stand there as
    // one opaque character, and a value inside them is refused.
    void doubleQuoted(Source &s, Word &w)
    {
        const bool script = w.role.role == WordRole::Script && !w.content;
        w.content = true;
        w.literal = false;
        Cells inner;
        bool holes = false;
        auto keep = [&](QChar c) {
            if (script)
                inner.push_back(Cell{c});
            literalChar(w, c, true);
        };
        ++s.i;
        while (!s.end() && !s.at(s.i, '"') && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                if (script) {
                    defer(w, inner, cell, Enc::Double);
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
                        defer(w, inner, s.c[s.i + 1], Enc::Double);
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
                bool expanded = false;
                {
                    const GuardScope guard(*this, guardFor(w));
                    expanded = ch == QLatin1Char('`') ? (backquote(s, true), true) : dollar(s, Ctx::Double);
                }
                if (expanded) {
                    opaque(w);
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
        if (script && (holes || hasValues_))
            nested(inner, w.role.shell);
    }

    // A script read again: by a shell the line starts (`shell`), whose
    // positional parameters the line may fill with values, or by this shell
    // (eval, trap, a command substitution).
    void nested(const Cells &inner, bool shell)
    {
        if (!enter()) {
            leave();
            return;
        }
        const bool outer = positional_;
        if (shell)
            positional_ = hasValues_;
        Source sub(inner);
        commands(sub, false);
        positional_ = outer;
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
                if (isDigit(c) || c == QLatin1Char('@') || c == QLatin1Char('*'))
                    positionalParameter();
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
            // A command's output becomes part of the expression.
            const bool output =
                ch == QLatin1Char('`') || (ch == QLatin1Char('$') && s.at(s.i + 1, '(') && !s.at(s.i + 2, '('));
            if (output)
                blind(kBlindArith);
            if (ch == QLatin1Char('$')) {
                const GuardScope guard(*this, output ? kArithOutput : QString());
                if (!dollar(s, Ctx::Double))
                    ++s.i;
                continue;
            }
            if (ch == QLatin1Char('`')) {
                const GuardScope guard(*this, kArithOutput);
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
        const bool length = s.at(s.i, '#') && !s.at(s.i + 1, '}');
        const bool indirect = s.at(s.i, '!') && !s.at(s.i + 1, '}');
        if (length || indirect)
            ++s.i;
        if (nameRefused(s.i)) {
            leave();
            return;
        }
        bool positional = false;
        if (!s.end() && isNameStart(s.c[s.i].ch)) {
            while (!s.end() && s.c[s.i].hole < 0 && isNameChar(s.c[s.i].ch))
                ++s.i;
        } else if (!s.end() && isDigit(s.c[s.i].ch)) {
            positional = true;
            while (!s.end() && s.c[s.i].hole < 0 && isDigit(s.c[s.i].ch))
                ++s.i;
        } else if (!s.end() && QStringView(u"@*#?$!-").contains(s.c[s.i].ch)) {
            positional = s.c[s.i].ch == QLatin1Char('@') || s.c[s.i].ch == QLatin1Char('*');
            ++s.i;
        }
        // bash reads the parameter's text as a variable's name in "${!1}"
        // and as a prompt in "${1@P}", evaluating subscripts and expansions.
        if (positional && !length)
            positionalParameter(indirect || s.at(s.i, '@')
                                    ? QStringLiteral("names a variable or is transformed in \"${ }\", which bash "
                                                     "can read as code")
                                    : QString());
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
        nested(inner, false);
    }

    void comment(Source &s)
    {
        for (; !s.end() && !s.at(s.i, '\n'); ++s.i)
            if (s.c[s.i].hole >= 0)
                place(s.c[s.i].hole, Ctx::Comment);
    }

    // At "<" or ">": a here-document's operator and delimiter, or another
    // redirection, whose file is the next word.
    void redirection(Source &s, bool &fileNext, bool &hereString)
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
        const size_t from = s.i;
        while (!s.end() && s.c[s.i].hole < 0 && QStringView(u"<>&|").contains(s.c[s.i].ch))
            ++s.i;
        // "<<<" feeds its word to the command, as a here-document does.
        hereString = s.i == from + 3 && s.at(from, '<') && s.at(from + 1, '<') && s.at(from + 2, '<');
        // "<(" and ">(" of bash run a command whose output is a file.
        if (s.at(s.i, '('))
            blind(kBlindProcess);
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
            {
                // The body is no word of a command; what the command does
                // with it decides whether a value may stand in it.
                const GuardScope guard(*this, doc.guard);
                Word *const word = std::exchange(current_, nullptr);
                hereDocBody(s, start, end, doc);
                current_ = word;
            }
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
    int arith_ = 0;  // >0: inside an arithmetic expression of this command
    std::vector<QString> guards_; // why a value placed now is refused (innermost last)
    QString blind_;               // why a line holding values is refused, or empty
    bool hasValues_;              // the line (or the line it is nested in) holds values
    QString firstName_;           // the name of its first value
    bool positional_;             // positional parameters here may hold values
    Word *current_ = nullptr;     // the word being read
};

const QString kVariablePrefix = QStringLiteral("CORVANE_V");

QString valueName(const LinePiece &p) { return p.name.isEmpty() ? QStringLiteral("a value") : p.name; }

ShellLine quoteLine(const LinePieces &pieces, std::optional<Nesting> nesting)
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
        names.push_back(valueName(piece));
    }
    if (!nesting)
        nesting = Nesting{!names.empty(), names.empty() ? QString() : names.front(), false};
    Lexer lexer(refs, values, names, *nesting);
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

} // namespace

ShellLine quoteShellLine(const LinePieces &pieces) { return quoteLine(pieces, std::nullopt); }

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
    // The positional parameters of a shell the line starts may hold any of
    // its values, so its script is read with them as values too.
    Nesting nesting;
    for (const CommandLineWord &word : words)
        for (const LinePiece &p : word.pieces)
            if (p.value && !nesting.hasValues)
                nesting = Nesting{true, valueName(p), true};
    CommandWords result;
    std::vector<ShellWord> seen;
    for (const CommandLineWord &word : words) {
        ShellWord info;
        const LinePiece *first = nullptr;
        for (const LinePiece &p : word.pieces) {
            if (p.value && !first)
                first = &p;
            else if (!first)
                info.prefix += p.text;
        }
        info.value = first != nullptr;
        const NextWord role = classifyCommand(seen, false).next;
        QString text = word.text();
        if (role.role == WordRole::Script && nesting.hasValues) {
            if (first && role.candidate && startsLikeOption(info.prefix))
                return CommandWords{{}, QStringLiteral("The value of %1 %2").arg(valueName(*first), kOption)};
            const ShellLine script = quoteLine(word.pieces, nesting);
            if (!script.error.isEmpty())
                return CommandWords{{}, script.error};
            text = shellScript(script);
            info.prefix = text;
        } else if (first) {
            const QString why = valueRefusal(role, info.prefix);
            if (!why.isEmpty())
                return CommandWords{{}, QStringLiteral("The value of %1 %2").arg(valueName(*first), why)};
        }
        if (!first)
            info.text = text;
        seen.push_back(info);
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

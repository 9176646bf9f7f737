#include "core/ShellLexer.h"

#include "core/ShellCommand.h"

#include <QStringList>
#include <set>
#include <utility>

namespace corvane {

namespace {

// Deeper nesting of "$( )", backquotes, "${ }" and nested scripts than this
// is refused rather than followed: no line a person writes comes near it.
constexpr int kMaxDepth = 64;
// Passes that find which variables hold a value: each finds at least one
// more, so a line that hands a value on through more variables than this,
// assigned in the order opposite to their use, is refused.
constexpr size_t kMaxPasses = 64;

using Cell = LexCell;
using Cells = LexCells;

// How a text nested in another is written there; applied to what is put at
// a place inside it, innermost first.
enum class Enc : unsigned char { Single, Double, Backquote };

// What a place is inside of, at its innermost level.
enum class Ctx { Plain, Double, Single, HereDoc, QuotedHereDoc, Arith, Comment };

struct HereDoc {
    QString delimiter;
    bool quoted = false;
    bool stripTabs = false;
    Refusal guard; // why no value may stand in its body, or empty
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

// Variables a value may reach without an assignment the line writes: the
// last word of a command, what read and getopts keep, the variables the
// daemon exports.
bool fedByTheShell(const QString &name)
{
    static const QStringList names{QStringLiteral("_"),         QStringLiteral("REPLY"),
                                   QStringLiteral("OPTARG"),    QStringLiteral("MAPFILE"),
                                   QStringLiteral("BASH_REMATCH"), QStringLiteral("BASH_ARGV"),
                                   QStringLiteral("BASH_ARGV0"), QStringLiteral("BASH_COMMAND"),
                                   QStringLiteral("COPROC")};
    return names.contains(name) || name.startsWith(QLatin1String("CORVANE_V"));
}

using Nesting = LexNesting;

class Lexer {
public:
    // `carrying`: the variables that hold a value for the whole line (the
    // names a previous pass found); `collecting`: a pass that only finds
    // them, refusing nothing.
    Lexer(const std::vector<LexPlace> &places, const Nesting &nesting, std::set<QString> carrying,
          std::set<QString> loose, bool collecting)
        : places_(places), out_(places.size()), enc_(places.size()), hasValues_(nesting.hasValues),
          firstName_(nesting.firstName), positional_(nesting.positional), carrying_(std::move(carrying)),
          looseIn_(std::move(loose)), collecting_(collecting),
          exported_(nesting.carrying.begin(), nesting.carrying.end())
    {
    }

    void run(const Cells &cells)
    {
        Source s(cells);
        commands(s, false);
        if (hasValues_)
            for (const NamedFile &run : runs_)
                for (const NamedFile &file : written_)
                    if (maySameFile(run, file)) {
                        blind(refusal(Reason::WrittenAndRun, {run.written}));
                        break;
                    }
        if (hasValues_ && !foreign_.isEmpty())
            for (const QString &variable : allExport_ ? carrying_ : exported_)
                if (carries(variable) && mayBeSetting(variable))
                    blind(refusal(Reason::Environment, {variable, foreign_, variable.toLower()}));
        if (hasValues_ && blind_.isEmpty() && inputFed_ && !stdinReader_.isEmpty())
            blind(refusal(Reason::BlindStdin, {stdinReader_, stdinReader_ == QLatin1String("bash") ? stdinReader_ : QStringLiteral("sh")}));
        if (hasValues_ && !blind_.isEmpty())
            fail(blind_.message(firstName_));
    }
    const QString &error() const { return error_; }
    const std::optional<QString> &placed(int hole) const { return out_[size_t(hole)]; }
    // The variables found to hold a value in this pass, with those given.
    const std::set<QString> &carrying() const { return found_; }
    // Of those, the ones that may hold a value that begins with "-" or is a
    // bare name.
    const std::set<QString> &loose() const { return loose_; }

private:
    struct Word {
        bool started = false;
        bool literal = true;     // unquoted, no expansion, no value: a reserved word may be it
        bool content = false;    // something of it was read already
        bool redirect = false;   // the file of a redirection
        bool writes = false;     // the file of a redirection that writes it
        bool hereString = false; // the text after "<<<", which the command reads
        bool mayAssign = false;  // it stands where a variable assignment may
        bool assignment = false;
        bool value = false;      // it holds a value, or a variable that holds one
        bool expanded = false;   // it holds an expansion
        bool output = false;     // it holds a command's output
        bool pattern = false;    // it holds an unquoted pattern character
        bool prefixDone = false;
        bool tailKnown = true;   // nothing expands after its last "/"
        bool slash = false;      // it holds a literal "/"
        bool absoluteStart = false;
        NextWord role;           // what it is to its command
        QString text;            // its characters after quote removal
        QString head;            // its unquoted characters before anything else
        QString prefix;          // its characters before the first expansion, pattern or value
        QString chars;           // its literal characters
        QString tail;            // its characters after its last "/"
        QString firstValue;      // the name of the first value in it
        const Cells *cells = nullptr;
        size_t begin = 0;        // where it starts in `cells`
        QString written;         // as the line writes it
        // The script of a shell, eval or trap: the word's text as that
        // script's reader gets it (quotes removed, values in place, "_" for
        // an expansion), read again once the word ends.
        Cells script;
        bool scriptValues = false; // values stand in it
        bool isScript() const { return role.role == WordRole::Script; }
    };
    enum class CaseState { Subject, ExpectIn, Pattern, Body };
    enum class Loop { None, Name, AfterName, List };

    // The state of one command list while it is read.
    struct List {
        std::vector<ShellWord> words;
        bool cmdPos = true; // no command word yet in this simple command
        bool redirectNext = false, hereStringNext = false;
        bool writesNext = false; // the file of the next redirection is written
        std::vector<QString> assigned; // variables assigned in front of this command
        int parens = 0;
        std::vector<CaseState> cases;
        Loop loop = Loop::None;
        QString loopName;  // the variable of the loop being read
        bool loopLoose = false; // a word of the loop may begin with "-" or be a bare name
        size_t docs = 0;   // here-documents of this command start here
        QString fed;       // the first value a here-string feeds this command
        // The script its words make (eval joins them with blanks), read
        // again when the command ends.
        Cells script;
        bool scriptRead = false; // there is one to read
        bool scriptShell = false; // a shell's, whose positional parameters the line fills
        Word w;
    };

    // While one lives, a value that is placed is refused for `why`.
    class GuardScope {
    public:
        GuardScope(Lexer &lexer, const Refusal &why) : lexer_(lexer), on_(!why.isEmpty())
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
        if (error_.isEmpty() && !collecting_)
            error_ = why;
    }
    void blind(const Refusal &why)
    {
        if (blind_.isEmpty())
            blind_ = why;
    }
    QString name(int hole) const { return places_[size_t(hole)].name; }
    void refuseValue(int hole, const Refusal &why) { fail(why.message(name(hole))); }
    // A value in a nested shell's script outside the one quoted text that
    // the script is would reach that shell as code.
    void outsideScript(int hole)
    {
        fail(refusal(Reason::OutsideScript).message(name(hole)));
    }
    // A variable holds a value from now on, for the whole line.
    // `optionFree`: what it holds begins with a known text that is no
    // option, or with a full path.
    void carry(const QString &variable, bool optionFree = false)
    {
        if (!hasValues_ || variable.isEmpty())
            return;
        found_.insert(variable);
        if (!optionFree)
            loose_.insert(variable);
    }
    // A variable that a loop, read, mapfile, printf -v or "${name=word}"
    // fills with what may be a value: the shells' and the C library's
    // settings never take one.
    void fill(const QString &variable, bool optionFree = false)
    {
        if (hasValues_ && isSettingVariable(variable))
            fail(refusal(Reason::Setting, {variable}).message(firstName_));
        carry(variable, optionFree);
    }
    bool optionFree(const QString &variable) const
    {
        return carrying_.count(variable) > 0 && looseIn_.count(variable) == 0 && !fedByTheShell(variable)
            && variable != QLatin1String("@");
    }
    // The part of a word after an assignment's "=", or the whole word,
    // begins with known text that is no option, or with a full path.
    static bool startsOptionFree(const Word &w)
    {
        const QString name = assignedName(w.prefix);
        const QString start = name.isEmpty() ? w.prefix : w.prefix.mid(w.prefix.indexOf(QLatin1Char('=')) + 1);
        return (!start.isEmpty() && !startsLikeOption(start)) || w.absoluteStart;
    }
    bool carries(const QString &variable) const
    {
        if (!hasValues_)
            return false;
        if (variable == QLatin1String("@"))
            return positional_ || carrying_.count(variable) > 0;
        return carrying_.count(variable) > 0 || fedByTheShell(variable);
    }

    // A character of a word; `quoted` when quotes or a backslash made it
    // one.
    static void literalChar(Word &w, QChar c, bool quoted)
    {
        if (!quoted) {
            // A pattern (or a brace list of bash) may turn the word into
            // other words: from its first character on, the text is not
            // known.
            if (QStringView(u"*?[{").contains(c)) {
                w.prefixDone = true;
                w.tailKnown = false;
            }
            if (c == QLatin1Char('*') || c == QLatin1Char('?') || (c == QLatin1Char(']') && w.text.contains(u'['))
                || (c == QLatin1Char('}') && isBraceList(w.text)))
                w.pattern = true;
        }
        w.text += c;
        w.chars += c;
        if (c == QLatin1Char('/')) {
            w.slash = true;
            w.tail.clear();
            w.tailKnown = !w.pattern;
        } else {
            w.tail += c;
        }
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
    // "{a,b}" and "{1..3}" of bash make several words; "{}" stays one.
    static bool isBraceList(const QString &text)
    {
        const qsizetype open = text.lastIndexOf(QLatin1Char('{'));
        if (open < 0)
            return false;
        const QStringView inside = QStringView(text).mid(open + 1);
        return inside.contains(QLatin1Char(',')) || inside.contains(QLatin1String(".."));
    }
    static void opaque(Word &w)
    {
        w.literal = false;
        w.expanded = true;
        w.prefixDone = true;
        w.tailKnown = false;
    }
    void valueIn(Word &w, int hole, const QString &carrier = {}, bool optionFreeVariable = false)
    {
        // At the start of the word, or of an assignment's value.
        const QString assigned = assignedName(w.prefix);
        const bool atStart = !w.prefixDone
            && (w.prefix.isEmpty()
                || (!assigned.isEmpty() && w.prefix.size() == w.prefix.indexOf(QLatin1Char('=')) + 1));
        if (atStart)
            w.absoluteStart = hole >= 0 ? places_[size_t(hole)].absolute : optionFreeVariable;
        w.literal = false;
        w.value = true;
        w.prefixDone = true;
        w.tailKnown = false;
        if (w.firstValue.isEmpty())
            w.firstValue = hole >= 0 ? name(hole) : carrier;
    }
    static ShellWord infoOf(const Word &w)
    {
        ShellWord info;
        if (!w.value && !w.expanded && !w.pattern)
            info.text = w.text;
        info.prefix = w.prefix;
        info.chars = w.chars;
        if (w.tailKnown)
            info.tail = w.tail;
        info.slash = w.slash;
        info.value = w.value;
        info.expanded = w.expanded || w.pattern;
        info.absoluteStart = w.absoluteStart;
        info.valueName = w.firstValue;
        info.written = w.written;
        return info;
    }

    // Why a value may not stand in word `w` after what it holds already.
    static Refusal wordRefusal(const Word &w, ValueStart start)
    {
        if (w.assignment) {
            const QString variable = assignedName(w.head);
            return isSettingVariable(variable) ? refusal(Reason::Setting, {variable}) : Refusal{};
        }
        return valueRefusal(w.role, w.prefix, start);
    }

    // Why no value may stand inside an expansion in word `w`, whose result
    // becomes part of it; empty when one may.
    static Refusal guardFor(const Word &w)
    {
        if (w.assignment || (w.role.environment && startsWithAssignment(w.prefix)))
            return wordRefusal(w, ValueStart::Unknown);
        if (w.hereString)
            return refusal(Reason::FedExpansion);
        switch (w.role.role) {
        case WordRole::Data:
            return {};
        case WordRole::Command:
            return refusal(Reason::CommandExpansion);
        case WordRole::Script:
            return refusal(Reason::ScriptExpansion);
        case WordRole::Option:
            return refusal(Reason::OptionExpansion);
        case WordRole::ScriptFile:
        case WordRole::Name:
        case WordRole::Refused:
            return w.role.refusal;
        }
        return refusal(Reason::CommandExpansion);
    }

    // The guard of an expansion at "$" or "`" inside double quotes in word
    // `w`. A plain parameter expansion there ("$f", "${f}", never split
    // into more words) among the words that could be options is judged
    // where it stands, as a value would be (a variable that only holds a
    // full path is no option).
    Refusal expansionGuard(const Source &s, const Word &w) const
    {
        if (w.role.role == WordRole::Option && !w.assignment && plainParameter(s))
            return {};
        return guardFor(w);
    }
    static bool plainParameter(const Source &s)
    {
        if (!s.at(s.i, '$'))
            return false;
        size_t k = s.i + 1;
        const bool braced = s.at(k, '{');
        if (braced)
            ++k;
        if (k >= s.c.size() || s.c[k].hole >= 0)
            return false;
        if (isNameStart(s.c[k].ch))
            while (k < s.c.size() && s.c[k].hole < 0 && isNameChar(s.c[k].ch))
                ++k;
        else if (isDigit(s.c[k].ch) && braced)
            while (k < s.c.size() && s.c[k].hole < 0 && isDigit(s.c[k].ch))
                ++k;
        else if (isDigit(s.c[k].ch))
            ++k;
        else
            return false;
        return !braced || s.at(k, '}');
    }

    // A value in a word of a command.
    void placeInWord(Word &w, int hole, Ctx ctx, bool escaped = false)
    {
        const bool first = !w.prefixDone && w.prefix.isEmpty();
        const Refusal why =
            wordRefusal(w, first && places_[size_t(hole)].absolute ? ValueStart::FullPath : ValueStart::Unknown);
        if (!why.isEmpty())
            refuseValue(hole, why);
        else if (w.role.role == WordRole::Script && !w.assignment)
            outsideScript(hole);
        else
            place(hole, ctx, escaped);
        valueIn(w, hole);
    }
    // A value in the quoted text that is a nested shell's script: placed
    // when that text is lexed as a line of its own. What the shell gets
    // there starts with a quote or an expansion, never as an option, unless
    // the user's text before it does.
    void defer(Word &w, const Cell &cell, Enc enc)
    {
        if (w.role.candidate && startsLikeOption(w.prefix))
            refuseValue(cell.hole, refusal(Reason::ScriptOption));
        if (!w.prefixDone)
            w.prefix += QLatin1Char('"');
        valueIn(w, cell.hole);
        enc_[size_t(cell.hole)].push_back(enc);
        w.script.push_back(cell);
        w.scriptValues = true;
    }
    // A variable that may hold a value (a positional parameter of a nested
    // shell the line starts, or one the line keeps a value in) stands only
    // where a value may. `special`: what the expansion's form makes of it.
    void variableUse(const QString &variable, const Refusal &special = {}, bool indirect = false)
    {
        if (failed() || !(carries(variable) || (indirect && hasValues_)))
            return;
        ++sources_;
        const QString carrier = variable == QLatin1String("@") ? QStringLiteral("a positional parameter")
                                                               : QLatin1Char('$') + variable;
        Refusal why = guards_.empty() ? special : guards_.back();
        if (why.isEmpty() && arith_ > 0)
            why = refusal(Reason::Arith);
        if (why.isEmpty() && current_) {
            const bool first = !current_->prefixDone && current_->prefix.isEmpty();
            why = wordRefusal(*current_, first && optionFree(variable) ? ValueStart::Operand : ValueStart::Unknown);
        }
        if (current_)
            valueIn(*current_, -1, carrier, optionFree(variable));
        if (!why.isEmpty())
            fail(why.message(firstName_, carrier));
    }
    bool enter()
    {
        if (++depth_ > kMaxDepth)
            fail(QStringLiteral("The line nests expansions or scripts too deeply"));
        return !failed() && depth_ <= kMaxDepth;
    }
    void leave() { --depth_; }

    // Writes what stands at a value's place: an expansion of its variable in
    // the form its context needs. `escaped`: a backslash right before the
    // place would escape the expansion's first character, so a newline is
    // put first to make it a line continuation, which the shell removes.
    void place(int hole, Ctx ctx, bool escaped = false)
    {
        ++sources_;
        if (failed())
            return;
        if (!guards_.empty()) {
            refuseValue(hole, guards_.back());
            return;
        }
        const LexPlace &p = places_[size_t(hole)];
        const QString ref = QStringLiteral("${%1}").arg(p.variable);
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
            if (!isWholeNumber(p.value)) {
                fail(notWholeNumber(hole));
                return;
            }
            form = ref;
            break;
        case Ctx::QuotedHereDoc:
            // Nothing expands there; the value is the text itself (checked
            // by the caller so that it cannot end the document).
            form = p.value;
            break;
        }
        // In "${x-value}" inside arithmetic the value becomes part of the
        // expression too.
        if (arith_ > 0 && ctx != Ctx::Arith && !isWholeNumber(p.value)) {
            fail(notWholeNumber(hole));
            return;
        }
        if (escaped && (ctx == Ctx::Plain || ctx == Ctx::Double || ctx == Ctx::HereDoc || ctx == Ctx::Arith))
            form.prepend(QLatin1Char('\n'));
        const std::vector<Enc> &encs = enc_[size_t(hole)];
        for (auto it = encs.rbegin(); it != encs.rend(); ++it)
            form = encode(form, *it);
        out_[size_t(hole)] = form;
    }
    QString notWholeNumber(int hole) const
    {
        return refusal(Reason::NotWholeNumber).message(name(hole));
    }

    void startWord(Source &s, List &l)
    {
        Word &w = l.w;
        if (w.started)
            return;
        w.started = true;
        w.cells = &s.c;
        w.begin = s.i;
        w.redirect = l.redirectNext;
        w.hereString = l.hereStringNext;
        w.writes = l.writesNext;
        l.redirectNext = l.hereStringNext = l.writesNext = false;
        if (w.redirect || (!l.cases.empty() && l.cases.back() != CaseState::Body))
            return; // a file or a case's word: data
        if (l.loop != Loop::None)
            return; // a loop's name or words: data, the name then holds them
        w.mayAssign = l.cmdPos;
        w.role = classifyCommand(l.words, true).next;
    }

    // The word as the line writes it, its values by their placeholders.
    static QString writtenOf(const Word &w, size_t end)
    {
        QString out;
        for (size_t k = w.begin; w.cells && k < end && k < w.cells->size(); ++k) {
            const Cell &c = (*w.cells)[k];
            out += c.hole >= 0 ? QStringLiteral("<…>") : QString(c.ch);
        }
        return out;
    }

    void finishWord(Source &s, List &l)
    {
        if (!l.w.started)
            return;
        Word done = std::move(l.w);
        l.w = {};
        done.written = writtenOf(done, s.i);
        if (done.isScript() && done.expanded)
            blind(refusal(Reason::BlindScript));
        // The script as its reader gets it, whole: however the words quote
        // and escape it ("eval \$1" runs "$1").
        if (done.isScript() && (done.scriptValues || hasValues_)) {
            // A shell's script is one word: a word read as one before turns
            // out to have been an option ("sh -c -e '...'").
            if (done.role.shell)
                l.script.clear();
            else if (l.scriptRead)
                l.script.push_back(Cell{QLatin1Char(' ')});
            l.script.insert(l.script.end(), done.script.begin(), done.script.end());
            l.scriptRead = true;
            l.scriptShell = done.role.shell;
        }
        if (hasValues_ && done.role.names && subscripted(done))
            blind(refusal(Reason::BlindSubscript));
        if (hasValues_ && isPromptSetting(done))
            blind(refusal(Reason::BlindPrompt));
        if (done.hereString && done.value && l.fed.isEmpty())
            l.fed = done.firstValue;
        const QString setting = assignedName(done.prefix);
        if (!done.value && (setting == QLatin1String("BASH_ENV") || setting == QLatin1String("ENV"))) {
            // The file a shell reads as code when it starts.
            NamedFile file = namedFile(infoOf(done));
            if (file.path) {
                const QString path = file.path->mid(file.path->indexOf(QLatin1Char('=')) + 1);
                file = {path, baseName(path), file.written};
            } else if (!done.slash) {
                file.last.reset();
            }
            runs_.push_back(file);
        }
        if (done.redirect) {
            if (done.writes && !done.value)
                written_.push_back(namedFile(infoOf(done)));
            return;
        }
        const bool holds = done.value || done.output;
        const std::optional<QString> lit = done.literal ? std::optional<QString>(done.text) : std::nullopt;
        if (l.loop == Loop::Name) {
            l.loopName = done.text;
            l.loopLoose = false;
            l.loop = Loop::AfterName;
            return;
        }
        if (l.loop == Loop::AfterName) {
            if (lit == QStringLiteral("in")) {
                l.loop = Loop::List;
                return;
            }
            implicitLoop(l);
            l.loop = Loop::None;
        }
        if (l.loop == Loop::List) {
            // Words that expand may bring outside text into the variable.
            if (holds || done.expanded || done.pattern) {
                l.loopLoose = l.loopLoose || !startsOptionFree(done);
                fill(l.loopName, !l.loopLoose);
            }
            return;
        }
        if (!l.cases.empty()) {
            CaseState &top = l.cases.back();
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
                    l.cases.pop_back();
                return;
            }
            if (l.cmdPos && lit == QStringLiteral("esac")) {
                l.cases.pop_back();
                return;
            }
        }
        if (l.cmdPos) {
            if (lit && isReserved(*lit)) {
                if (*lit == QStringLiteral("case"))
                    l.cases.push_back(CaseState::Subject);
                else if (*lit == QStringLiteral("for") || *lit == QStringLiteral("select"))
                    l.loop = Loop::Name;
                else if (*lit == QStringLiteral("function"))
                    blind(refusal(Reason::BlindDefinition));
                return;
            }
            if (done.assignment) {
                if (holds)
                    carry(assignedName(done.head), startsOptionFree(done));
                l.assigned.push_back(assignedName(done.head));
                return;
            }
            l.cmdPos = false;
        }
        if (done.role.environment && startsWithAssignment(done.prefix) && holds)
            carry(assignedName(done.prefix), startsOptionFree(done));
        // export NAME=..., export NAME, env NAME=...
        if (done.role.environment && startsWithAssignment(done.prefix))
            exported_.insert(assignedName(done.prefix));
        else if (done.role.environment && done.literal && isShellName(done.text))
            exported_.insert(done.text);
        l.words.push_back(infoOf(done));
    }
    // What a command puts in the environment of the programs after it:
    // set -a every variable the line assigns, declare -x the ones it names.
    void exports(const SimpleCommand &c, const std::vector<ShellWord> &words)
    {
        const bool declares = c.name == QLatin1String("declare") || c.name == QLatin1String("typeset")
            || c.name == QLatin1String("local");
        bool exportsNames = false;
        for (size_t k = 1; k < words.size(); ++k) {
            const std::optional<QString> &t = words[k].text;
            if (!t)
                continue;
            const bool option = isShellOptionCluster(*t) && t->startsWith(QLatin1Char('-'));
            if (c.name == QLatin1String("set")
                && ((option && t->contains(QLatin1Char('a'))) || *t == QLatin1String("allexport")))
                allExport_ = true;
            if (declares && option && t->contains(QLatin1Char('x')))
                exportsNames = true;
            else if (exportsNames && !startsLikeOption(*t))
                exported_.insert(t->left(t->indexOf(QLatin1Char('=')) < 0 ? t->size() : t->indexOf(QLatin1Char('='))));
        }
    }
    // A loop without "in" walks the positional parameters.
    void implicitLoop(List &l)
    {
        if (carries(QStringLiteral("@")))
            fill(l.loopName);
    }
    // What the command reads from standard input (its here-documents and
    // here-strings) may hold a value only when it reads it as data.
    void endCommand(Source &s, List &l)
    {
        finishWord(s, l);
        if (l.scriptRead) {
            const Cells script = std::move(l.script);
            l.script.clear();
            l.scriptRead = false;
            nested(script, l.scriptShell);
        }
        if (l.loop == Loop::AfterName)
            implicitLoop(l);
        l.loop = Loop::None;
        const SimpleCommand c = classifyCommand(l.words, true);
        if (c.expandedProgram)
            blind(refusal(Reason::BlindCommand));
        if (!c.hidden.isEmpty())
            blind(c.hidden);
        for (NamedFile file : c.runs) {
            // A name that find or xargs puts in place could be any file.
            for (const Insertion &ins : c.insertions)
                if (file.path && !ins.marker.isEmpty() && file.path->contains(ins.marker))
                    file = {std::nullopt, std::nullopt, file.written};
            runs_.push_back(file);
        }
        written_.insert(written_.end(), c.writes.begin(), c.writes.end());
        if (c.foreign && foreign_.isEmpty())
            foreign_ = c.name;
        // Assignments in front of a command are in its environment.
        if (!l.words.empty())
            exported_.insert(l.assigned.begin(), l.assigned.end());
        l.assigned.clear();
        exports(c, l.words);
        if (!c.unmodelled.isEmpty())
            blind(c.unmodelled);
        if (!c.stdinCode.isEmpty() && stdinReader_.isEmpty())
            stdinReader_ = c.stdinCode;
        for (const QString &variable : c.assigns) {
            fill(variable);
            if (hasValues_ && isPrompt(variable))
                blind(refusal(Reason::BlindPrompt)); // read PS4, printf -v PS4: text the reader does not see
        }
        if (c.setsPositional)
            carry(QStringLiteral("@"));
        // The directories cd moves between are full paths.
        if (c.name == QLatin1String("cd") || c.name == QLatin1String("chdir") || c.name == QLatin1String("pushd")
            || c.name == QLatin1String("popd"))
            for (const ShellWord &word : l.words)
                if (word.value)
                    for (const char *variable : {"PWD", "OLDPWD", "DIRSTACK"})
                        carry(QLatin1String(variable), true);
        if (c.name == QLatin1String("alias"))
            blind(refusal(Reason::BlindDefinition));
        if (hasValues_ && !c.insertions.empty()) {
            const Refusal inserted = insertedTextRefusal(l.words, c, true);
            if (!inserted.isEmpty())
                fail(inserted.message(firstName_));
        }
        Refusal input;
        if (c.kind == CommandKind::Unknown || c.kind == CommandKind::Code || c.kind == CommandKind::Script
            || !c.stdinCode.isEmpty())
            input = refusal(Reason::Input, {!c.stdinCode.isEmpty() ? c.stdinCode
                                            : c.name.isEmpty() ? QStringLiteral("a command named by an expansion or a value")
                                                               : c.name});
        if (!l.fed.isEmpty() && !input.isEmpty())
            fail(input.message(l.fed));
        for (size_t k = l.docs; k < s.pending.size(); ++k)
            s.pending[k].guard = input;
        l.docs = s.pending.size();
        l.fed.clear();
        l.words.clear();
        l.cmdPos = true;
        l.redirectNext = l.hereStringNext = false;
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
        List l;
        l.docs = s.pending.size();
        Word *const outerWord = std::exchange(current_, &l.w);
        while (!s.end() && !failed()) {
            const Cell &cell = s.c[s.i];
            const QChar ch = cell.ch;
            if (cell.hole >= 0 || !(separator(s, l) || redirectionAt(s, l) || openParen(s, l))) {
                if (cell.hole < 0 && ch == QLatin1Char(')')) {
                    if (closeParen(s, l)) {
                        if (untilParen)
                            break; // the ")" of "$(": the list ends
                        endCommand(s, l);
                    }
                    continue;
                }
                wordPart(s, l);
            }
        }
        endCommand(s, l);
        arith_ = outerArith;
        current_ = outerWord;
        leave();
    }

    // At a character that ends a word or a command, or starts a comment:
    // read, and true.
    bool separator(Source &s, List &l)
    {
        const QChar ch = s.c[s.i].ch;
        if (ch == QLatin1Char('#') && !l.w.started) {
            comment(s);
        } else if (ch == QLatin1Char('\n')) {
            endCommand(s, l);
            ++s.i;
            readHereDocs(s);
            l.docs = s.pending.size();
        } else if (isBlank(ch)) {
            finishWord(s, l);
            ++s.i;
        } else if (ch == QLatin1Char(';')) {
            if (s.at(s.i + 1, ';') || s.at(s.i + 1, '&')) {
                // The end of a case's branch.
                s.i += 2;
                if (s.at(s.i, '&'))
                    ++s.i;
                endCommand(s, l);
                if (!l.cases.empty())
                    l.cases.back() = CaseState::Pattern;
            } else {
                ++s.i;
                endCommand(s, l);
            }
        } else if (ch == QLatin1Char('&') || ch == QLatin1Char('|')) {
            const bool pattern = !l.cases.empty() && l.cases.back() == CaseState::Pattern;
            const bool two = s.at(s.i + 1, char(ch.unicode())) || (ch == QLatin1Char('|') && s.at(s.i + 1, '&'));
            if (ch == QLatin1Char('|') && !pattern && !s.at(s.i + 1, '|'))
                inputFed_ = true; // a pipe
            if (pattern)
                finishWord(s, l); // "a|b)" of a case
            else
                endCommand(s, l);
            s.i += two ? 2 : 1;
        } else {
            return false;
        }
        return true;
    }

    // At "<" or ">": a redirection, and true.
    bool redirectionAt(Source &s, List &l)
    {
        if (!s.at(s.i, '<') && !s.at(s.i, '>'))
            return false;
        Word &w = l.w;
        if (hasValues_ && isIoVariable(w) && w.text.contains(QLatin1Char('[')))
            blind(refusal(Reason::BlindSubscript)); // "{a[n]}>": bash evaluates the subscript
        if (isIoNumber(w) || isIoVariable(w))
            w = {}; // "2>", "{fd}<": the descriptor, no word
        else
            finishWord(s, l);
        redirection(s, l.redirectNext, l.hereStringNext, l.writesNext);
        return true;
    }

    // At "(": an array's words, arithmetic, a subshell or a function's
    // definition, and true.
    bool openParen(Source &s, List &l)
    {
        if (!s.at(s.i, '('))
            return false;
        Word &w = l.w;
        if (w.started && w.assignment && w.text.endsWith(QLatin1Char('='))) {
            // "name=(...)": the words of an array.
            if (redefinesNames(assignedName(w.head)))
                blind(refusal(Reason::BlindDefinition));
            ++s.i;
            {
                const GuardScope guard(*this, refusal(Reason::Array));
                commands(s, true);
            }
            carry(assignedName(w.head));
            w.content = true;
            opaque(w);
            return true;
        }
        finishWord(s, l);
        ++s.i;
        if (!l.cases.empty() && l.cases.back() == CaseState::Pattern)
            return true;
        if (l.cmdPos && l.words.empty() && s.at(s.i, '(')) {
            // "((" opens arithmetic in shells that have it.
            ++s.i;
            l.loop = Loop::None;
            arith(s, Close::DoubleParen);
            l.cmdPos = false;
            return true;
        }
        // After a command word, "(" defines a function.
        if (!l.cmdPos)
            blind(refusal(Reason::BlindDefinition));
        ++l.parens;
        endCommand(s, l);
        return true;
    }

    // At ")": the end of a case's pattern or of a subshell; true when it
    // closes no "(" of this list (the one of a "$(" around it).
    bool closeParen(Source &s, List &l)
    {
        finishWord(s, l);
        ++s.i;
        if (!l.cases.empty() && l.cases.back() == CaseState::Pattern) {
            l.cases.back() = CaseState::Body;
            endCommand(s, l);
            return false;
        }
        if (l.parens == 0)
            return true;
        --l.parens;
        endCommand(s, l);
        return false;
    }

    // A part of a word: a value, an escaped character, quotes, an
    // expansion, an array element's subscript, or a plain character.
    void wordPart(Source &s, List &l)
    {
        Word &w = l.w;
        const Cell &cell = s.c[s.i];
        const QChar ch = cell.ch;
        if (cell.hole >= 0) {
            startWord(s, l);
            placeInWord(w, cell.hole, Ctx::Plain);
            w.content = true;
            ++s.i;
            return;
        }
        if (ch == QLatin1Char('\\')) {
            if (s.at(s.i + 1, '\n')) {
                s.i += 2; // a line continuation
                return;
            }
            startWord(s, l);
            w.content = true;
            if (s.holeAt(s.i + 1))
                placeInWord(w, s.c[s.i + 1].hole, Ctx::Plain, true);
            else if (s.i + 1 < s.c.size())
                scriptChar(w, s.c[s.i + 1].ch, true);
            s.i += 2;
            return;
        }
        startWord(s, l);
        if (ch == QLatin1Char('\'')) {
            singleQuoted(s, w);
            return;
        }
        if (ch == QLatin1Char('"')) {
            doubleQuoted(s, w);
            return;
        }
        if (ch == QLatin1Char('`') || ch == QLatin1Char('$')) {
            if (ch == QLatin1Char('$'))
                bashQuote(s);
            bool expanded = false;
            const long sources = sources_;
            {
                const GuardScope guard(*this, guardFor(w));
                expanded = ch == QLatin1Char('`') ? (backquote(s, false), true) : dollar(s, Ctx::Plain);
            }
            w.output = w.output || sources_ != sources;
            w.content = true;
            if (expanded) {
                opaque(w);
                if (w.isScript())
                    w.script.push_back(Cell{QLatin1Char('_')});
            } else {
                scriptChar(w, ch, false);
                ++s.i;
            }
            return;
        }
        w.content = true;
        if (ch == QLatin1Char('[') && w.mayAssign && w.literal && isShellName(w.text)) {
            // "name[" of an array element: the subscript is arithmetic,
            // and the word an assignment. bash's BASH_CMDS and
            // BASH_ALIASES say what a name runs.
            if (redefinesNames(w.text))
                blind(refusal(Reason::BlindDefinition));
            ++s.i;
            w.literal = false;
            w.assignment = true;
            arith(s, Close::Bracket);
            return;
        }
        scriptChar(w, ch, false);
        ++s.i;
    }

    // bash's $'...' and $"..." at the "$" at s.i: quotes the reader does
    // not model, after which it would read the line otherwise than bash.
    void bashQuote(const Source &s)
    {
        if (s.at(s.i + 1, '\'') || s.at(s.i + 1, '"'))
            blind(refusal(Reason::BlindQuote));
    }
    // The name a word gives a builtin holds a subscript ("a[x]", "a[x]=1").
    static bool subscripted(const Word &w)
    {
        const qsizetype eq = w.text.indexOf(QLatin1Char('='));
        return w.text.left(eq < 0 ? w.text.size() : eq).contains(QLatin1Char('['));
    }
    // An assignment to a prompt, whose text the shell expands each time it
    // shows it, that holds an expansion to make then.
    // A builtin given a prompt's name (declare PS4=..., export PS4) may set
    // it to text the reader does not see; an assignment, to text with an
    // expansion.
    static bool isPrompt(const QString &variable)
    {
        static const QStringList prompts{QStringLiteral("PS0"), QStringLiteral("PS1"), QStringLiteral("PS2"),
                                         QStringLiteral("PS3"), QStringLiteral("PS4"),
                                         QStringLiteral("PROMPT_COMMAND")};
        return prompts.contains(variable);
    }
    static bool isPromptSetting(const Word &w)
    {
        const qsizetype eq = w.text.indexOf(QLatin1Char('='));
        if (!isPrompt(w.text.left(eq < 0 ? w.text.size() : eq)))
            return false;
        if (eq < 0)
            return w.role.names;
        const QString text = w.text.mid(eq + 1);
        return w.expanded || text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('`'));
    }
    // A character of a word, also of the script the word is.
    static void scriptChar(Word &w, QChar c, bool quoted)
    {
        literalChar(w, c, quoted);
        if (w.isScript())
            w.script.push_back(Cell{c});
    }
    // The digits of "2>" or bash's "{fd}<" right before a redirection
    // operator name the descriptor: they are no word of the command.
    static bool isIoNumber(const Word &w)
    {
        return w.started && w.literal && !w.text.isEmpty() && std::all_of(w.text.begin(), w.text.end(), isDigit);
    }
    // bash's "{fd}<", "{a[1]}>": a variable that gets the descriptor.
    static bool isIoVariable(const Word &w)
    {
        if (!w.started || !w.literal || w.text.size() < 3 || !w.text.startsWith(QLatin1Char('{'))
            || !w.text.endsWith(QLatin1Char('}')))
            return false;
        const QString name = w.text.mid(1, w.text.size() - 2);
        const qsizetype bracket = name.indexOf(QLatin1Char('['));
        return isShellName(bracket < 0 ? name : name.left(bracket)) && (bracket < 0 || name.endsWith(QLatin1Char(']')));
    }
    // bash's arrays that say what a name runs.
    static bool redefinesNames(const QString &variable)
    {
        return variable == QLatin1String("BASH_CMDS") || variable == QLatin1String("BASH_ALIASES");
    }

    // '...' of a word. As the script of a nested shell, its text is lexed
    // again as a shell line.
    void singleQuoted(Source &s, Word &w)
    {
        w.content = true;
        w.literal = false;
        for (++s.i; !s.end() && !s.at(s.i, '\''); ++s.i) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0 && w.isScript())
                defer(w, cell, Enc::Single);
            else if (cell.hole >= 0)
                placeInWord(w, cell.hole, Ctx::Single);
            else
                scriptChar(w, cell.ch, true);
        }
        if (!s.end())
            ++s.i;
    }

    // "..." of a word, of a "${ }" word or of a here-document delimiter.
    // As the script of a nested shell, its text as that shell gets it is
    // lexed again; expansions in it run in this shell and stand there as
    // one opaque character, and a value inside them is refused.
    void doubleQuoted(Source &s, Word &w)
    {
        const bool script = w.isScript();
        w.content = true;
        w.literal = false;
        auto keep = [&](QChar c) { scriptChar(w, c, true); };
        ++s.i;
        while (!s.end() && !s.at(s.i, '"') && !failed()) {
            const Cell &cell = s.c[s.i];
            if (cell.hole >= 0) {
                if (script)
                    defer(w, cell, Enc::Double);
                else
                    placeInWord(w, cell.hole, Ctx::Double);
                ++s.i;
                continue;
            }
            const QChar ch = cell.ch;
            if (ch == QLatin1Char('\\')) {
                if (s.at(s.i + 1, '\n')) {
                    s.i += 2;
                } else if (s.holeAt(s.i + 1)) {
                    if (script) {
                        w.script.push_back(Cell{ch});
                        defer(w, s.c[s.i + 1], Enc::Double);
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
                const long sources = sources_;
                {
                    const GuardScope guard(*this, expansionGuard(s, w));
                    expanded = ch == QLatin1Char('`') ? (backquote(s, true), true) : dollar(s, Ctx::Double);
                }
                w.output = w.output || sources_ != sources;
                if (expanded) {
                    opaque(w);
                    if (script)
                        w.script.push_back(Cell{QLatin1Char('_')});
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
            refuseValue(s.c[n].hole, refusal(Reason::DollarName));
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
                ++sources_; // its output may carry a value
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
                variableUse(nameIn(s, n, s.i));
                return true;
            }
            if (isDigit(c) || QStringView(u"@*#?$!-_").contains(c)) {
                s.i = n + 1;
                if (isDigit(c) || c == QLatin1Char('@') || c == QLatin1Char('*'))
                    variableUse(QStringLiteral("@"));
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
                blind(refusal(Reason::BlindArith));
            if (ch == QLatin1Char('$')) {
                const GuardScope guard(*this, output ? refusal(Reason::ArithOutput) : Refusal{});
                if (!dollar(s, Ctx::Double))
                    ++s.i;
                continue;
            }
            if (ch == QLatin1Char('`')) {
                const GuardScope guard(*this, refusal(Reason::ArithOutput));
                backquote(s, true);
                continue;
            }
            if (isNameStart(ch) && !(s.i > 0 && s.c[s.i - 1].hole < 0 && isNameChar(s.c[s.i - 1].ch))) {
                // A variable's name: arithmetic evaluates its contents as
                // an expression too.
                const size_t from = s.i;
                while (!s.end() && s.c[s.i].hole < 0 && isNameChar(s.c[s.i].ch))
                    ++s.i;
                variableUse(nameIn(s, from, s.i));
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
                refuseValue(s.c[k].hole, refusal(Reason::BraceName));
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
        QString variable;
        if (!s.end() && isNameStart(s.c[s.i].ch)) {
            const size_t from = s.i;
            while (!s.end() && s.c[s.i].hole < 0 && isNameChar(s.c[s.i].ch))
                ++s.i;
            variable = nameIn(s, from, s.i);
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
        const Refusal transformed =
            indirect || s.at(s.i, '@')
            ? refusal(Reason::Transformed)
            : Refusal{};
        if (positional && !length)
            variableUse(QStringLiteral("@"), transformed);
        else if (!variable.isEmpty() && !length)
            variableUse(variable, transformed, indirect);
        if (s.at(s.i, '[')) {
            ++s.i;
            arith(s, Close::Bracket);
        }
        if (nameRefused(s.i)) {
            leave();
            return;
        }
        bool pattern = false, assigns = false;
        if (s.at(s.i, ':')) {
            ++s.i;
            if (!s.end() && s.c[s.i].hole < 0 && QStringView(u"-=?+").contains(s.c[s.i].ch)) {
                assigns = s.c[s.i].ch == QLatin1Char('=');
                ++s.i;
            } else {
                arith(s, Close::Brace); // ${name:offset:length}
                if (s.at(s.i, '}'))
                    ++s.i;
                leave();
                return;
            }
        } else if (!s.end() && s.c[s.i].hole < 0 && QStringView(u"-=?+").contains(s.c[s.i].ch)) {
            assigns = s.c[s.i].ch == QLatin1Char('=');
            ++s.i;
        } else if (!s.end() && s.c[s.i].hole < 0 && QStringView(u"#%/^,").contains(s.c[s.i].ch)) {
            // A pattern: a quoted expansion matches its value literally.
            const QChar op = s.c[s.i].ch;
            ++s.i;
            if (s.at(s.i, char(op.unicode())) || (op == QLatin1Char('/') && (s.at(s.i, '#') || s.at(s.i, '%'))))
                ++s.i;
            pattern = true;
        }
        // "${name=word}" keeps the word in the variable.
        const long sources = sources_;
        parameterWord(s, quoted, pattern);
        if (assigns && sources_ != sources)
            fill(variable);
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
                bashQuote(s); // bash reads it in "${ }", also inside double quotes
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
        ++sources_; // its output may carry a value
    }

    void comment(Source &s)
    {
        for (; !s.end() && !s.at(s.i, '\n'); ++s.i)
            if (s.c[s.i].hole >= 0)
                place(s.c[s.i].hole, Ctx::Comment);
    }

    // At "<" or ">": a here-document's operator and delimiter, or another
    // redirection, whose file is the next word.
    void redirection(Source &s, bool &fileNext, bool &hereString, bool &writes)
    {
        // Any of "<", "<<", "<<<", "<&", "<>" feeds a command's input.
        inputFed_ = inputFed_ || s.at(s.i, '<');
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
        for (size_t k = from; k < s.i; ++k)
            writes = writes || s.at(k, '>');
        // "<(" and ">(" of bash run a command whose output is a file.
        if (s.at(s.i, '('))
            blind(refusal(Reason::BlindProcess));
        fileNext = true;
    }

    void hereDocDelimiter(Source &s, bool strip)
    {
        while (!s.end() && s.c[s.i].hole < 0 && isBlank(s.c[s.i].ch))
            ++s.i;
        HereDoc doc;
        doc.stripTabs = strip;
        auto refuse = [&](int hole) {
            refuseValue(hole, refusal(Reason::Delimiter));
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
                if (lineText(s, k, lineEnd, doc.stripTabs, false) == doc.delimiter) {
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
    std::optional<QString> lineText(const Source &s, size_t from, size_t to, bool stripTabs, bool withValues) const
    {
        QString text;
        for (size_t k = from; k < to; ++k) {
            if (s.c[k].hole >= 0) {
                if (!withValues)
                    return std::nullopt;
                text += places_[size_t(s.c[k].hole)].value;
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
                    if (places_[size_t(hole)].value.contains(QLatin1Char('\n')))
                        refuseValue(hole, refusal(Reason::LineBreakInQuotedDocument));
                    else if (lineText(s, k, lineEnd, doc.stripTabs, true) == doc.delimiter)
                        refuseValue(hole, refusal(Reason::EndsQuotedDocument));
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
                    refuseValue(cell.hole, refusal(Reason::EndsDocument));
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

    // The name in cells [from, to).
    static QString nameIn(const Source &s, size_t from, size_t to)
    {
        QString out;
        for (size_t k = from; k < to; ++k)
            out += s.c[k].ch;
        return out;
    }

    const std::vector<LexPlace> &places_;
    std::vector<std::optional<QString>> out_;
    std::vector<std::vector<Enc>> enc_;
    QString error_;
    int depth_ = 0;
    int arith_ = 0;               // >0: inside an arithmetic expression of this command
    std::vector<Refusal> guards_; // why a value placed now is refused (innermost last)
    Refusal blind_;               // why a line holding values is refused, or empty
    bool hasValues_;              // the line (or the line it is nested in) holds values
    QString firstName_;           // the name of its first value
    bool positional_;             // positional parameters here may hold values
    std::set<QString> carrying_;  // variables that hold a value ("@": the positional parameters)
    std::set<QString> looseIn_;   // of those, the ones that may begin with "-" or be a bare name
    std::set<QString> found_;     // variables this pass found to hold one
    std::set<QString> loose_;     // of those, the loose ones
    bool collecting_;             // this pass only finds them
    long sources_ = 0;            // values, carrying variables and command outputs met so far
    bool inputFed_ = false;       // the line feeds some command's standard input
    std::vector<NamedFile> runs_;    // files the line runs or reads as a script
    std::vector<NamedFile> written_; // files the line writes
    // Variables the line puts in some program's environment, and those the
    // line it is nested in put in its own.
    std::set<QString> exported_;
    bool allExport_ = false;      // set -a: every variable it assigns
    QString foreign_;             // a program of the line whose settings the reader does not know
    QString stdinReader_;         // a program of the line that may read code from its standard input
    Word *current_ = nullptr;     // the word being read
};

} // namespace

LexResult lexShellLine(const LexCells &cells, const std::vector<LexPlace> &places, const LexNesting &nesting)
{
    // Which variables hold a value does not depend on where in the line
    // they are assigned (a loop may use one before its assignment is read):
    // passes that refuse nothing find them until no new one turns up, then
    // one pass judges every use.
    std::set<QString> carrying(nesting.carrying.begin(), nesting.carrying.end()), loose = carrying;
    bool settled = !nesting.hasValues;
    for (size_t pass = 0; !settled && pass < kMaxPasses; ++pass) {
        Lexer finder(places, nesting, carrying, loose, true);
        finder.run(cells);
        const size_t before = carrying.size() + loose.size();
        carrying.insert(finder.carrying().begin(), finder.carrying().end());
        loose.insert(finder.loose().begin(), finder.loose().end());
        settled = carrying.size() + loose.size() == before;
    }
    // Past the last pass a variable could hold a value unnoticed.
    if (!settled)
        return {QStringLiteral("The line hands values on through more variables than the line reader follows"),
                std::vector<std::optional<QString>>(places.size())};
    Lexer lexer(places, nesting, carrying, loose, false);
    lexer.run(cells);
    LexResult result;
    result.error = lexer.error();
    for (size_t k = 0; k < places.size(); ++k)
        result.placed.push_back(lexer.placed(int(k)));
    return result;
}

} // namespace corvane

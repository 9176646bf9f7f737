#include "core/ShellCommand.h"

#include "core/ShellPrograms.h"

#include <QStringList>
#include <algorithm>

namespace corvane {

namespace {

// Launchers inside launchers, and later words of unknown programs that may
// be started, beyond these counts are not followed: the value is refused.
constexpr int kMaxLaunchDepth = 32;
constexpr int kMaxLaunchPoints = 32;

NextWord role(WordRole r, const Refusal &why = {})
{
    NextWord next;
    next.role = r;
    next.refusal = why;
    next.names = r == WordRole::Name;
    return next;
}

// How strict a role is for a value: of two readings of a word, the
// stricter holds.
int strictness(WordRole r)
{
    switch (r) {
    case WordRole::Data: return 0;
    case WordRole::Option: return 1;
    case WordRole::Script: return 2;
    case WordRole::ScriptFile: return 3;
    case WordRole::Name: return 4;
    case WordRole::Command: return 5;
    case WordRole::Refused: return 6;
    }
    return 6;
}

// Folds the flags of a command that `c` may also run into `c`.
void mergeFlags(SimpleCommand &c, const SimpleCommand &other)
{
    c.expandedProgram = c.expandedProgram || other.expandedProgram;
    if (c.unmodelled.isEmpty())
        c.unmodelled = other.unmodelled;
    if (c.hidden.isEmpty())
        c.hidden = other.hidden;
    c.runs.insert(c.runs.end(), other.runs.begin(), other.runs.end());
    c.writes.insert(c.writes.end(), other.writes.begin(), other.writes.end());
    c.foreign = c.foreign || other.foreign;
    if (c.stdinCode.isEmpty())
        c.stdinCode = other.stdinCode;
    c.insertions.insert(c.insertions.end(), other.insertions.begin(), other.insertions.end());
    c.assigns.insert(c.assigns.end(), other.assigns.begin(), other.assigns.end());
}

void stricter(NextWord &into, const NextWord &other)
{
    const bool environment = into.environment || other.environment;
    if (strictness(other.role) > strictness(into.role))
        into = other;
    into.environment = environment;
}

struct Context {
    bool builtins = true;
    bool busybox = false; // the command is a busybox applet: its shells are busybox's own
    bool argumentsAreData = false; // a program the reader does not know takes values as arguments
    int depth = 0;
};

SimpleCommand classifyAt(const std::vector<ShellWord> &w, size_t i, Context ctx);

// A word built from an expansion that is a path whose last part is written
// out: it names that program, as "$HOME/bin/tool" names tool.
bool namesByPath(const ShellWord &x)
{
    return !x.text && !x.value && x.slash && x.tail && !x.tail->isEmpty();
}

// Bash's long options that take no argument.
bool isLongShellOption(const QString &word)
{
    static const QStringList names{QStringLiteral("--norc"),       QStringLiteral("--noprofile"),
                                   QStringLiteral("--posix"),      QStringLiteral("--login"),
                                   QStringLiteral("--restricted"), QStringLiteral("--verbose"),
                                   QStringLiteral("--noediting"),  QStringLiteral("--debugger")};
    return names.contains(word);
}

// The words of a shell the reader follows, from `from` on: options it
// models ("-c" and other letters, "-o name", "--"), then the script (with
// -c) or the script file, then the positional parameters.
SimpleCommand shellCommand(const std::vector<ShellWord> &w, size_t from, const QString &name)
{
    SimpleCommand c;
    c.kind = CommandKind::Shell;
    c.name = name;
    const size_t n = w.size();
    bool script = false, stdinScript = false, optionsEnded = false;
    size_t k = from;
    while (k < n && !optionsEnded) {
        const ShellWord &x = w[k];
        if (x.text && *x.text == QLatin1String("--")) {
            optionsEnded = true;
            ++k;
            break;
        }
        if (!script && x.text && *x.text == QLatin1String("-")) {
            // "-" ends the options as "--" does: the shell reads its input.
            optionsEnded = true;
            ++k;
            break;
        }
        if (x.text && isLongShellOption(*x.text)) {
            ++k;
            continue;
        }
        if (x.text && isShellOptionCluster(*x.text)) {
            const QString &o = *x.text;
            if (o[0] == QLatin1Char('-')) {
                script = script || o.contains(QLatin1Char('c'));
                stdinScript = stdinScript || o.contains(QLatin1Char('s'));
            }
            const size_t arguments = size_t(o.count(QLatin1Char('o')) + o.count(QLatin1Char('O')));
            for (size_t a = k + 1; a <= k + arguments && a < n; ++a) {
                if (!w[a].text || w[a].value) {
                    c.expandedProgram = c.expandedProgram || w[a].expanded;
                    c.next = role(WordRole::Refused, refusal(Reason::ShellOptionUnmodelled, {name, w[a].written}));
                    return c;
                }
            }
            k += 1 + arguments;
            continue;
        }
        // A script file named by an expansion that holds a "/" is no
        // option: no shell option holds one.
        const bool scriptFile = x.knownOperand() || (!x.text && !x.value && x.slash);
        if (x.text ? startsLikeOption(*x.text) : !scriptFile) {
            c.expandedProgram = x.expanded;
            if (x.text) // "--rcfile FILE": what it reads as code the reader does not see
                c.hidden = refusal(Reason::ShellOptionHidden, {name, x.written});
            c.next = role(WordRole::Refused, refusal(Reason::ShellOptionUnmodelled, {name, x.written}));
            return c;
        }
        optionsEnded = true; // w[k] is the first operand
    }
    // A script file that is the shell's own input reads its commands there.
    static const QStringList input{QStringLiteral("-"), QStringLiteral("/dev/stdin"), QStringLiteral("/dev/fd/0"),
                                   QStringLiteral("/proc/self/fd/0")};
    if (!script && (stdinScript || k >= n || (w[k].text && input.contains(*w[k].text))))
        c.stdinCode = name;
    if (!script && !stdinScript && k < n && !w[k].value)
        c.runs.push_back(namedFile(w[k]));
    if (k > n) {
        c.next = role(WordRole::Refused, refusal(Reason::ShellOptionUnmodelled, {name, w[n - 1].written}));
    } else if (k == n) {
        if (script) {
            c.next = role(WordRole::Script);
            c.next.shell = true;
            c.next.candidate = !optionsEnded;
        } else if (stdinScript) {
            c.next = optionsEnded ? role(WordRole::Data) : role(WordRole::Option, refusal(Reason::ShellOption, {name}));
        } else {
            // The script file: a value there would choose the code to run.
            c.next = role(WordRole::ScriptFile, refusal(optionsEnded ? Reason::ScriptFile : Reason::ScriptFileOrOption, {name}));
        }
    } else {
        c.next = role(WordRole::Data); // a positional parameter
    }
    return c;
}

// find's expression: the primaries that take one or two arguments, and
// those that take none.
int findArguments(const QString &p)
{
    static const QStringList one{
        QStringLiteral("-name"),     QStringLiteral("-iname"),     QStringLiteral("-path"),
        QStringLiteral("-ipath"),    QStringLiteral("-wholename"), QStringLiteral("-iwholename"),
        QStringLiteral("-regex"),    QStringLiteral("-iregex"),    QStringLiteral("-regextype"),
        QStringLiteral("-lname"),    QStringLiteral("-ilname"),    QStringLiteral("-newer"),
        QStringLiteral("-anewer"),   QStringLiteral("-cnewer"),    QStringLiteral("-samefile"),
        QStringLiteral("-type"),     QStringLiteral("-xtype"),     QStringLiteral("-size"),
        QStringLiteral("-perm"),     QStringLiteral("-user"),      QStringLiteral("-group"),
        QStringLiteral("-uid"),      QStringLiteral("-gid"),       QStringLiteral("-links"),
        QStringLiteral("-inum"),     QStringLiteral("-mtime"),     QStringLiteral("-atime"),
        QStringLiteral("-ctime"),    QStringLiteral("-mmin"),      QStringLiteral("-amin"),
        QStringLiteral("-cmin"),     QStringLiteral("-used"),      QStringLiteral("-maxdepth"),
        QStringLiteral("-mindepth"), QStringLiteral("-fstype"),    QStringLiteral("-printf"),
        QStringLiteral("-fprint"),   QStringLiteral("-fprint0"),   QStringLiteral("-fls"),
        QStringLiteral("-context"),  QStringLiteral("-files0-from")};
    static const QStringList none{
        QStringLiteral("-print"),    QStringLiteral("-print0"),   QStringLiteral("-delete"),
        QStringLiteral("-depth"),    QStringLiteral("-prune"),    QStringLiteral("-quit"),
        QStringLiteral("-ls"),       QStringLiteral("-true"),     QStringLiteral("-false"),
        QStringLiteral("-empty"),    QStringLiteral("-executable"), QStringLiteral("-readable"),
        QStringLiteral("-writable"), QStringLiteral("-nouser"),   QStringLiteral("-nogroup"),
        QStringLiteral("-xdev"),     QStringLiteral("-mount"),    QStringLiteral("-noleaf"),
        QStringLiteral("-daystart"), QStringLiteral("-follow"),   QStringLiteral("-ignore_readdir_race"),
        QStringLiteral("-noignore_readdir_race"), QStringLiteral("-warn"), QStringLiteral("-nowarn"),
        QStringLiteral("-a"),        QStringLiteral("-and"),      QStringLiteral("-o"),
        QStringLiteral("-or"),       QStringLiteral("-not"),      QStringLiteral("!"),
        QStringLiteral("("),         QStringLiteral(")"),         QStringLiteral(",")};
    if (one.contains(p))
        return 1;
    if (p == QLatin1String("-fprintf"))
        return 2;
    if (none.contains(p))
        return 0;
    // -newerXY with X and Y among a, B, c, m and t.
    if (p.size() == 8 && p.startsWith(QLatin1String("-newer")) && QStringView(u"aBcmt").contains(p[6])
        && QStringView(u"aBcmt").contains(p[7]))
        return 1;
    return -1;
}

bool isFindExec(const QString &p)
{
    return p == QLatin1String("-exec") || p == QLatin1String("-execdir") || p == QLatin1String("-ok")
        || p == QLatin1String("-okdir");
}

SimpleCommand findCommand(const ProgramRow &row, const std::vector<ShellWord> &w, size_t i, Context ctx)
{
    SimpleCommand c;
    c.kind = CommandKind::Plain;
    c.name = QStringLiteral("find");
    const size_t n = w.size();
    size_t k = i + 1;
    // Its own options first.
    for (; k < n && w[k].text && startsLikeOption(*w[k].text) && findArguments(*w[k].text) < 0
           && !isFindExec(*w[k].text);
         ++k) {
        const ParsedOptions o = parseOptionWord(row, *w[k].text);
        if (o.unknown)
            break;
        if (o.needsArgument)
            ++k;
    }
    if (k > n) {
        c.next = role(WordRole::Data);
        return c;
    }
    bool expression = false;
    int pending = 0;
    for (; k < n; ++k) {
        const ShellWord &x = w[k];
        if (pending > 0) {
            --pending;
            continue;
        }
        if (!x.text) {
            if (!x.knownOperand()) {
                // An expansion where a primary may stand.
                c.expandedProgram = c.expandedProgram || x.expanded;
                c.unmodelled = refusal(Reason::UnmodelledOption, {c.name, x.written});
                c.next = role(WordRole::Refused, c.unmodelled);
                return c;
            }
            continue; // a starting point
        }
        const QString &p = *x.text;
        if (isFindExec(p)) {
            expression = true;
            // The command, up to ";" or "{}" "+".
            size_t end = k + 1;
            while (end < n && w[end].text != QStringLiteral(";")
                   && !(w[end].text == QStringLiteral("+") && w[end - 1].text == QStringLiteral("{}")))
                ++end;
            std::vector<ShellWord> command(w.begin() + qsizetype(k) + 1, w.begin() + qsizetype(end));
            Context inner = ctx;
            inner.builtins = false;
            SimpleCommand run = classifyAt(command, 0, inner);
            for (Insertion &ins : run.insertions)
                ins.from += k + 1;
            mergeFlags(c, run);
            c.insertions.push_back(Insertion{QStringLiteral("{}"), k + 1, QStringLiteral("find")});
            if (end >= n) {
                c.next = run.next;
                return c;
            }
            k = end;
            continue;
        }
        const int arguments = findArguments(p);
        if (arguments >= 0) {
            expression = true;
            pending = arguments;
            if (p.startsWith(QLatin1String("-fprint")) || p == QLatin1String("-fls"))
                if (k + 1 < n && !w[k + 1].value)
                    c.writes.push_back(namedFile(w[k + 1]));
            continue;
        }
        if (expression || startsLikeOption(p)) {
            c.unmodelled = refusal(Reason::UnmodelledOption, {c.name, x.written});
            c.next = role(WordRole::Refused, c.unmodelled);
            return c;
        }
        // A starting point.
    }
    c.next = pending > 0 ? role(WordRole::Data) : role(WordRole::Option, refusal(Reason::LauncherOption, {c.name}));
    return c;
}

bool isNiceAdjustment(const QString &word)
{
    if (word.size() < 2 || word[0] != QLatin1Char('-'))
        return false;
    const qsizetype from = word[1] == QLatin1Char('-') || word[1] == QLatin1Char('+') ? 2 : 1;
    if (from >= word.size())
        return false;
    for (qsizetype k = from; k < word.size(); ++k)
        if (!word[k].isDigit())
            return false;
    return true;
}

// A launcher of the table: its options, its operands before the command,
// then the command it runs, judged as a command of its own.
SimpleCommand launcherCommand(const ProgramRow &row, const QString &name, const std::vector<ShellWord> &w, size_t i,
                              Context ctx)
{
    if (row.grammar == Grammar::Find)
        return findCommand(row, w, i, ctx);
    SimpleCommand c;
    c.kind = CommandKind::Plain;
    c.name = name;
    const size_t n = w.size();
    bool options = row.grammar != Grammar::Busybox;
    int operands = 0;
    const ProgramOption *pending = nullptr;
    bool noCommand = false, flockString = false;
    QString replace;
    bool replaced = false;
    Refusal run; // the command's words are not run as written
    for (size_t k = i + 1; k < n; ++k) {
        const ShellWord &x = w[k];
        if (pending) {
            if (pending->effect == OptionEffect::Replace) {
                if (!x.text) {
                    // A replacement string built from an expansion could
                    // stand anywhere in the command, its program too.
                    c.unmodelled = refusal(Reason::LauncherExpansion, {name, x.written});
                    c.next = role(WordRole::Refused, c.unmodelled);
                    return c;
                }
                replaced = true;
                replace = *x.text;
            }
            pending = nullptr;
            continue;
        }
        if (flockString) {
            c.kind = CommandKind::Code;
            c.next = role(WordRole::Refused, refusal(Reason::FlockCommandString));
            return c;
        }
        if (options) {
            if (x.text && *x.text == QLatin1String("--")) {
                options = false;
                continue;
            }
            if (row.grammar == Grammar::Env && x.text == QStringLiteral("-"))
                continue;
            if (row.grammar == Grammar::Nice && x.text && isNiceAdjustment(*x.text))
                continue;
            // A path whose last part is written names the program
            // ("$HOME/bin/tool").
            const bool option = x.text ? startsLikeOption(*x.text) && *x.text != QLatin1String("-")
                                       : !x.knownOperand() && !namesByPath(x);
            if (option) {
                if (!x.text) {
                    c.expandedProgram = c.expandedProgram || x.expanded;
                    c.unmodelled = refusal(Reason::LauncherExpansion, {name, x.written});
                    c.next = role(WordRole::Refused, c.unmodelled);
                    return c;
                }
                const ParsedOptions parsed = parseOptionWord(row, *x.text);
                if (parsed.unknown) {
                    c.unmodelled = refusal(Reason::UnmodelledOption, {name, *x.text});
                    c.next = role(WordRole::Refused, c.unmodelled);
                    return c;
                }
                for (const ProgramOption *o : parsed.options) {
                    switch (o->effect) {
                    case OptionEffect::NoCommand:
                    case OptionEffect::Describe:
                        noCommand = true;
                        break;
                    case OptionEffect::SplitString:
                        c.kind = CommandKind::Code;
                        c.next = role(WordRole::Refused, refusal(Reason::SplitString, {name}));
                        return c;
                    case OptionEffect::ShellRun:
                        run = refusal(Reason::ShellRun, {name});
                        break;
                    case OptionEffect::Replace:
                        replaced = true;
                        replace = o == parsed.options.back() && parsed.hasAttached ? parsed.attached
                                                                                   : QStringLiteral("{}");
                        break;
                    default:
                        break;
                    }
                }
                if (parsed.needsArgument)
                    pending = parsed.options.back();
                continue;
            }
            options = false;
        }
        if ((row.grammar == Grammar::Env || row.assignments) && startsWithAssignment(x.prefix))
            continue;
        if (operands < row.operands) {
            ++operands;
            if (row.grammar == Grammar::Flock && operands == row.operands && k + 1 < n
                && (w[k + 1].text == QStringLiteral("-c") || w[k + 1].text == QStringLiteral("--command"))) {
                flockString = true;
                ++k;
            }
            continue;
        }
        // w[k] is the command word.
        if (noCommand) {
            c.next = role(WordRole::Data);
            return c;
        }
        if (!run.isEmpty()) {
            c.kind = CommandKind::Code;
            c.stdinCode = name;
            c.next = role(WordRole::Refused, run);
            return c;
        }
        if (ctx.depth >= kMaxLaunchDepth) {
            c.next = role(WordRole::Refused, refusal(Reason::AfterLaunchLimit));
            return c;
        }
        Context inner = ctx;
        inner.builtins = ctx.builtins && row.keepsBuiltins;
        inner.busybox = row.grammar == Grammar::Busybox;
        ++inner.depth;
        SimpleCommand command = classifyAt(w, k, inner);
        if (row.names.front() == QLatin1String("xargs"))
            command.insertions.push_back(Insertion{replaced ? replace : QString(), k, QStringLiteral("xargs")});
        return command;
    }
    if (flockString) {
        c.kind = CommandKind::Code;
        c.next = role(WordRole::Refused, refusal(Reason::FlockCommandString));
        return c;
    }
    if (pending) {
        switch (pending->effect) {
        case OptionEffect::SplitString: c.next = role(WordRole::Refused, refusal(Reason::SplitString, {name})); break;
        case OptionEffect::ShellString: c.next = role(WordRole::Refused, refusal(Reason::CodeString, {name})); break;
        case OptionEffect::Variable:
        case OptionEffect::Replace: c.next = role(WordRole::Name, refusal(Reason::VariableName, {name})); break;
        default: c.next = role(WordRole::Data); break;
        }
        c.next.folder = pending->effect == OptionEffect::Folder;
        return c;
    }
    if (noCommand) {
        c.next = role(WordRole::Data);
        return c;
    }
    if (row.defaultShell && operands >= row.operands)
        c.stdinCode = name;
    if (operands < row.operands) {
        c.next = options ? role(WordRole::Option, refusal(Reason::LauncherOption, {name})) : role(WordRole::Data);
        c.next.folder = row.folderOperand;
    } else if (!run.isEmpty())
        c.next = role(WordRole::Refused, run);
    else
        c.next = role(WordRole::Command, options ? refusal(Reason::LauncherOption, {name}) : refusal(Reason::NamesProgram));
    c.next.environment = row.grammar == Grammar::Env || row.assignments;
    return c;
}


// A program that reads its operands as data and whose options, which it
// may take anywhere before "--", may start programs: a value may be an
// operand after "--", or the argument of an option that starts nothing.
SimpleCommand toolCommand(const ProgramRow &row, const QString &name, const std::vector<ShellWord> &w, size_t i)
{
    SimpleCommand c;
    c.kind = CommandKind::Plain;
    c.name = name;
    c.foreign = true;
    const size_t n = w.size();
    // Options whose arguments are the next words, in order (one, or several
    // of an old-style cluster).
    std::vector<const ProgramOption *> pending;
    size_t taken = 0;
    bool ended = false;
    for (size_t k = i + 1; k < n; ++k) {
        const ShellWord &x = w[k];
        if (taken < pending.size()) {
            ++taken;
            continue;
        }
        if (ended)
            continue;
        if (x.text && *x.text == QLatin1String("--")) {
            ended = true;
            continue;
        }
        // "tar cIf PROGRAM FILE": letters without "-", each of which that
        // takes an argument takes the next word.
        const bool oldStyle = row.oldStyle && k == i + 1 && x.text && !x.text->isEmpty()
            && !startsLikeOption(*x.text) && std::all_of(x.text->begin(), x.text->end(), isAsciiLetter);
        if (!oldStyle && (x.text ? !startsLikeOption(*x.text) || *x.text == QLatin1String("-")
                                 : x.knownOperand() || x.value))
            continue; // an operand (a value here was judged when it was read)
        std::vector<ParsedOptions> options;
        if (oldStyle)
            for (const QChar letter : *x.text)
                options.push_back(parseOptionWord(row, QStringLiteral("-") + letter));
        else if (x.text)
            options.push_back(parseOptionWord(row, *x.text));
        else
            c.expandedProgram = c.expandedProgram || x.expanded;
        const bool unknown = options.empty()
            || std::any_of(options.begin(), options.end(), [](const ParsedOptions &o) { return o.unknown; });
        if (unknown) {
            c.unmodelled = refusal(Reason::UnmodelledOption, {name, x.text.value_or(x.written)});
            c.next = role(WordRole::Refused, c.unmodelled);
            return c;
        }
        for (const ParsedOptions &parsed : options)
            if (parsed.needsArgument)
                pending.push_back(parsed.options.back());
    }
    if (taken < pending.size() && pending[taken]->effect == OptionEffect::ShellString)
        c.next = role(WordRole::Refused, refusal(Reason::CodeString, {name}));
    else if (taken < pending.size() || ended)
        c.next = role(WordRole::Data);
    else {
        c.next = role(WordRole::Option, refusal(Reason::LauncherOption, {name}));
        c.next.grammar = &row;
    }
    return c;
}

// The builtins that read names of variables: read, mapfile and getopts keep
// what they read in the variables their words name.
SimpleCommand readerCommand(const ProgramRow &row, const QString &name, const std::vector<ShellWord> &w, size_t i)
{
    SimpleCommand c;
    c.kind = CommandKind::Reader;
    c.name = name;
    const size_t n = w.size();
    bool options = true;
    int operands = 0;
    const ProgramOption *pending = nullptr;
    bool names = false;
    for (size_t k = i + 1; k < n; ++k) {
        const ShellWord &x = w[k];
        if (pending) {
            if (pending->effect == OptionEffect::Variable && x.text)
                c.assigns.push_back(*x.text);
            else if (pending->effect == OptionEffect::ShellString)
                c.kind = CommandKind::Code;
            pending = nullptr;
            continue;
        }
        if (options && x.text && *x.text == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && (x.text ? startsLikeOption(*x.text) : !x.knownOperand())) {
            const ParsedOptions parsed = x.text ? parseOptionWord(row, *x.text) : ParsedOptions{{}, {}, false, false, true};
            if (parsed.unknown) {
                c.kind = CommandKind::Code;
                c.next = role(WordRole::Refused, refusal(Reason::CodeBuiltin, {name}));
                return c;
            }
            if (parsed.needsArgument)
                pending = parsed.options.back();
            else if (!parsed.options.empty() && parsed.options.back()->effect == OptionEffect::Variable)
                c.assigns.push_back(parsed.attached);
            else if (!parsed.options.empty() && parsed.options.back()->effect == OptionEffect::ShellString)
                c.kind = CommandKind::Code;
            continue;
        }
        options = false;
        if (operands < row.operands) {
            ++operands;
            continue;
        }
        if (!names || row.operands == 0) {
            names = true;
            if (x.text)
                c.assigns.push_back(*x.text);
            continue;
        }
    }
    if (name == QLatin1String("mapfile") || name == QLatin1String("readarray"))
        c.assigns.push_back(QStringLiteral("MAPFILE"));
    c.assigns.push_back(name == QLatin1String("getopts") ? QStringLiteral("OPTARG") : QStringLiteral("REPLY"));
    if (c.kind == CommandKind::Code) {
        c.next = role(WordRole::Refused, refusal(Reason::CodeBuiltin, {name}));
    } else if (pending) {
        c.next = pending->effect == OptionEffect::Variable
            ? role(WordRole::Name, refusal(Reason::VariableName, {name}))
            : pending->effect == OptionEffect::ShellString ? role(WordRole::Refused, refusal(Reason::CodeString, {name}))
                                                           : role(WordRole::Data);
    } else if (options) {
        c.next = role(WordRole::Option, refusal(Reason::CodeBuiltin, {name}));
    } else if (operands < row.operands || (names && row.operands > 0)) {
        c.next = role(WordRole::Data); // getopts: its optstring, then the words it parses
    } else {
        c.next = role(WordRole::Name, refusal(Reason::VariableName, {name}));
    }
    return c;
}

// Whether an option word of a builtin (or one built from an expansion,
// which could be any) holds one of `letters`.
bool hasOptionLetter(const ShellWord &x, const char *letters)
{
    if (!x.text)
        return !x.knownOperand();
    if (!startsLikeOption(*x.text) || *x.text == QLatin1String("--"))
        return false;
    for (const char *l = letters; *l; ++l)
        if (x.text->mid(1).contains(QLatin1Char(*l)))
            return true;
    return false;
}

// What a builtin that reads its words as code does beyond its words: text
// it makes run later where the reader does not see it.
Refusal hiddenByBuiltin(const QString &name, const std::vector<ShellWord> &w, size_t i)
{
    const bool declares =
        name == QLatin1String("declare") || name == QLatin1String("typeset") || name == QLatin1String("local");
    for (size_t k = i + 1; k < w.size(); ++k) {
        // -i makes every later assignment arithmetic, -n every later use a
        // name.
        if (declares && hasOptionLetter(w[k], "in"))
            return refusal(Reason::EvaluatedAttribute, {name});
        if ((name == QLatin1String("hash") && hasOptionLetter(w[k], "p"))
            || (name == QLatin1String("enable") && hasOptionLetter(w[k], "f")))
            return refusal(Reason::RedefinedName, {name});
        const QString assigned = assignedName(w[k].prefix);
        if (declares && (assigned == QLatin1String("BASH_CMDS") || assigned == QLatin1String("BASH_ALIASES")))
            return refusal(Reason::RedefinedName, {name});
    }
    // Their operands are arithmetic: a name there reads that variable as an
    // expression.
    if (name == QLatin1String("let") || name == QLatin1String("[["))
        return refusal(Reason::ArithmeticWords, {name});
    return {};
}

SimpleCommand builtinCommand(const ProgramRow &row, const QString &name, const std::vector<ShellWord> &w, size_t i)
{
    SimpleCommand c;
    c.kind = CommandKind::Plain;
    c.name = name;
    const size_t n = w.size();
    switch (row.kind) {
    case ProgramKind::Eval:
        c.kind = CommandKind::Script;
        c.next = role(WordRole::Script);
        return c;
    case ProgramKind::Trap: {
        // The action, then the conditions.
        c.kind = CommandKind::Script;
        const bool dashes = n > i + 1 && w[i + 1].text == QStringLiteral("--");
        if (n == i + 1 || (dashes && n == i + 2))
            c.next = role(WordRole::Script);
        return c;
    }
    case ProgramKind::Printf:
        if (n > i + 1 && w[i + 1].text == QStringLiteral("-v")) {
            if (n == i + 2)
                c.next = role(WordRole::Name, refusal(Reason::VariableName, {name}));
            else if (w[i + 2].text)
                c.assigns.push_back(*w[i + 2].text);
        } else if (n > i + 1 && w[i + 1].prefix.startsWith(QLatin1String("-v"))) {
            // "-vNAME": the name written in the same word, whose subscript
            // bash evaluates as arithmetic.
            if (w[i + 1].text)
                c.assigns.push_back(w[i + 1].text->mid(2));
            if (w[i + 1].chars.indexOf(QLatin1Char('[')) > 1)
                c.hidden = refusal(Reason::BlindSubscript);
        } else if (n == i + 1) {
            c.next = role(WordRole::Refused, refusal(Reason::PrintfFirst));
        }
        return c;
    case ProgramKind::Test: {
        const ShellWord &before = w[n - 1];
        if (n > i + 1 && (before.value || before.text == QStringLiteral("-v") || before.text == QStringLiteral("-R"))) {
            c.next = role(WordRole::Refused, refusal(Reason::TestName));
            c.next.names = true;
        }
        return c;
    }
    case ProgramKind::Assigner:
        for (size_t k = i + 1; k < n; ++k)
            if (!w[k].text || startsLikeOption(*w[k].text)) {
                if (w[k].prefix.isEmpty() || startsLikeOption(w[k].prefix)) {
                    c.kind = CommandKind::Code;
                    c.next = role(WordRole::Refused, refusal(Reason::CodeBuiltin, {name}));
                    return c;
                }
            }
        c.next = role(WordRole::Name, refusal(Reason::VariableName, {name}));
        c.next.environment = true;
        return c;
    case ProgramKind::Reader:
        return readerCommand(row, name, w, i);
    case ProgramKind::CodeBuiltin:
        c.kind = CommandKind::Code;
        c.next = role(WordRole::Refused, refusal(Reason::CodeBuiltin, {name}));
        c.next.names = true;
        c.hidden = hiddenByBuiltin(name, w, i);
        if (name == QLatin1String(".") || name == QLatin1String("source")) {
            c.stdinCode = name;
            if (n > i + 1 && !w[i + 1].value)
                c.runs.push_back(namedFile(w[i + 1]));
        }
        if (name == QLatin1String("set"))
            for (size_t k = i + 1; k < n; ++k)
                c.setsPositional = c.setsPositional || !w[k].text || !startsLikeOption(*w[k].text)
                    || *w[k].text == QLatin1String("--");
        return c;
    default:
        return c;
    }
}

// A path through /proc or a folder of open files ("/proc/self/exe",
// "/dev/fd/3", "/dev/stdin", "$p/self/exe") names a program by what a
// process runs or holds open, not by its name: it could be any program, a
// shell too.
bool pathHidesProgram(const ShellWord &x)
{
    const QString path = x.text ? *x.text : x.chars;
    if (!path.contains(QLatin1Char('/')))
        return false;
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.contains(QStringLiteral("proc")) || parts.contains(QStringLiteral("fd")))
        return true;
    // The names those folders give (".../exe", ".../stdin"), whatever the
    // folder is called where the line does not say it.
    const QString last = parts.isEmpty() || path.endsWith(QLatin1Char('/')) ? QString() : parts.last();
    if (last == QLatin1String("exe") || last == QLatin1String("stdin"))
        return true;
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    while (!parts.isEmpty() && parts.first() == QLatin1String(".."))
        parts.removeFirst(); // "/.." is "/"
    static const QStringList streams{QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("stderr")};
    return parts.size() == 2 && parts.first() == QLatin1String("dev") && streams.contains(parts.last());
}

// Whether a later word of a program the reader does not know may start a
// program that matters: a shell, a runner, a launcher of the table, or one
// named by an expansion.
bool launchPoint(const ShellWord &x)
{
    if (x.value)
        return false; // a value an unknown program is given is its data
    if (x.slash && pathHidesProgram(x))
        return true;
    // A path whose last part is written out names that program ("$HOME/bin/sh"
    // is sh, "$OLDPWD/out/" a folder).
    const std::optional<QString> name = x.text ? std::optional<QString>(baseName(*x.text))
        : x.slash && x.tail                    ? x.tail
                                               : std::nullopt;
    if (!name)
        return x.expanded;
    if (name->isEmpty())
        return false;
    const ProgramRow *row = findProgram(*name, !x.text || x.text->contains(QLatin1Char('/')), false);
    return row && row->kind != ProgramKind::Data;
}

// A program the reader does not know: it may start any later word as a
// program, so the words after each one that matters are judged as that
// command's words too, and the strictest reading holds.
SimpleCommand unknownCommand(const QString &name, const std::vector<ShellWord> &w, size_t i, Context ctx)
{
    SimpleCommand c;
    c.kind = CommandKind::Plain;
    c.name = name;
    c.foreign = true;
    // Any word may be an option of it, or the program it starts.
    if (!ctx.argumentsAreData) {
        c.next = role(WordRole::Option, refusal(Reason::UnknownOption, {name}));
        c.next.optionArgument = true;
        c.next.launches = true;
    }
    int points = 0;
    for (size_t k = i + 1; k < w.size(); ++k) {
        if (!launchPoint(w[k]))
            continue;
        if (++points > kMaxLaunchPoints || ctx.depth >= kMaxLaunchDepth) {
            c.next = role(WordRole::Refused, refusal(Reason::AfterLaunchLimit));
            return c;
        }
        Context inner = ctx;
        inner.builtins = false;
        ++inner.depth;
        const SimpleCommand launched = classifyAt(w, k, inner);
        mergeFlags(c, launched);
        stricter(c.next, launched.next);
        if (launched.kind == CommandKind::Code || launched.kind == CommandKind::Unknown)
            c.kind = launched.kind;
    }
    return c;
}

SimpleCommand classifyProgram(const std::vector<ShellWord> &w, size_t i, Context ctx);

SimpleCommand classifyAt(const std::vector<ShellWord> &w, size_t i, Context ctx)
{
    SimpleCommand c = classifyProgram(w, i, ctx);
    if (i < w.size() && !w[i].value && (w[i].text ? w[i].text->contains(QLatin1Char('/')) : w[i].slash))
        c.runs.push_back(namedFile(w[i]));
    return c;
}

SimpleCommand classifyProgram(const std::vector<ShellWord> &w, size_t i, Context ctx)
{
    SimpleCommand c;
    if (i >= w.size()) {
        c.next = role(WordRole::Command, refusal(Reason::NamesProgram));
        return c;
    }
    const ShellWord &program = w[i];
    if (program.value) {
        c.kind = CommandKind::Unknown;
        c.next = role(WordRole::Refused, refusal(Reason::NamedByValue, {program.written}));
        return c;
    }
    QString name;
    bool path = false;
    if (program.text) {
        name = *program.text;
        path = name.contains(QLatin1Char('/'));
        if (path)
            name = baseName(name);
    } else if (program.slash && program.tail && !program.tail->isEmpty()) {
        name = *program.tail;
        path = true;
    } else {
        c.kind = CommandKind::Unknown;
        c.expandedProgram = true;
        c.next = role(WordRole::Refused, refusal(Reason::NamedByExpansion, {program.written}));
        return c;
    }
    if (path && pathHidesProgram(program)) {
        c.kind = CommandKind::Unknown;
        c.hidden = refusal(Reason::HiddenProgram, {program.written});
        c.next = role(WordRole::Refused, c.hidden);
        return c;
    }
    const ProgramRow *row = findProgram(name, path, ctx.builtins);
    if (!row)
        return unknownCommand(name, w, i, ctx);
    ProgramKind kind = row->kind;
    if (ctx.busybox && kind == ProgramKind::Shell)
        kind = ProgramKind::OtherShell;
    switch (kind) {
    case ProgramKind::Shell:
        return shellCommand(w, i + 1, name);
    case ProgramKind::OtherShell:
    case ProgramKind::Runner:
        c.kind = CommandKind::Code;
        c.name = name;
        c.stdinCode = name;
        c.next = role(WordRole::Refused, kind != ProgramKind::Runner ? refusal(Reason::OtherShell, {name})
                                         : row->why ? refusal(Reason::RunnerDoes, {name, QLatin1String(row->why)})
                                                    : refusal(Reason::Runner, {name}));
        return c;
    case ProgramKind::Launcher:
        return launcherCommand(*row, name, w, i, ctx);
    case ProgramKind::Data:
        c.kind = CommandKind::Plain;
        c.name = name;
        c.next.folder = row->folderOperand;
        if (row->writes)
            for (size_t k = i + 1; k < w.size(); ++k)
                if (!w[k].value && !(w[k].text && startsLikeOption(*w[k].text))) {
                    NamedFile f = namedFile(w[k]);
                    if (f.path && f.path->startsWith(QLatin1String("of=")))
                        f = {f.path->mid(3), baseName(f.path->mid(3)), f.written};
                    c.writes.push_back(f);
                }
        return c;
    case ProgramKind::Tool:
        return toolCommand(*row, name, w, i);
    case ProgramKind::RemoteCopy:
        c.kind = CommandKind::Plain;
        c.name = name;
        c.foreign = true; // rsync runs the command RSYNC_RSH names
        c.next = role(WordRole::Option, refusal(Reason::RemoteName, {name}));
        c.next.remoteNames = true;
        return c;
    default:
        return builtinCommand(*row, name, w, i);
    }
}

// A value as one more word after `words`.
ShellWord appendedValue()
{
    ShellWord v;
    v.value = true;
    return v;
}

} // namespace


SimpleCommand classifyCommand(const std::vector<ShellWord> &words, bool builtins, bool argumentsAreData)
{
    Context ctx;
    ctx.builtins = builtins;
    ctx.argumentsAreData = argumentsAreData;
    return classifyAt(words, 0, ctx);
}

Refusal insertedTextRefusal(const std::vector<ShellWord> &words, const SimpleCommand &command, bool builtins,
                            bool argumentsAreData)
{
    for (const Insertion &ins : command.insertions) {
        const QString what = ins.by == QLatin1String("xargs") ? QStringLiteral("its input") : QStringLiteral("the names it finds");
        if (ins.marker.isEmpty()) {
            // Appended: the first and any later word after the command's.
            std::vector<ShellWord> more = words;
            for (int k = 0; k < 2; ++k) {
                const NextWord next = classifyCommand(more, builtins, argumentsAreData).next;
                if (next.role != WordRole::Data)
                    return refusal(Reason::InsertedAppended, {ins.by, what});
                more.push_back(appendedValue());
            }
            continue;
        }
        for (size_t k = ins.from; k < words.size(); ++k) {
            const qsizetype at = words[k].chars.indexOf(ins.marker);
            if (at < 0)
                continue;
            const std::vector<ShellWord> before(words.begin(), words.begin() + qsizetype(k));
            const NextWord next = classifyCommand(before, builtins, argumentsAreData).next;
            const QString prefix = words[k].prefix.size() >= at ? words[k].prefix.left(at) : QString();
            // find's names begin with the starting point the line wrote:
            // never an option, never a bare program name.
            const bool pathStart = ins.by == QLatin1String("find");
            if (next.role == WordRole::Script
                || !valueRefusal(next, prefix, pathStart ? ValueStart::FullPath : ValueStart::Unknown).isEmpty())
                return refusal(Reason::InsertedReplaced,
                               {words[k].written, ins.by, what, ins.marker,
                                ins.by == QLatin1String("xargs") ? QStringLiteral("xargs -I") + ins.marker
                                                                 : QStringLiteral("find … -exec")});
        }
    }
    return {};
}

// Text that a value may complete into the name of a program found through
// PATH: the characters programs are named with, and no "/".
static bool couldStartAProgramName(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return isNameChar(c) || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('+');
    });
}

Refusal valueRefusal(const NextWord &next, const QString &prefix, ValueStart start)
{
    const bool absoluteStart = start != ValueStart::Unknown;
    // A folder the daemon names, whole, is the line's choice; any other
    // value there would choose what a relative name runs.
    if (next.folder && !(prefix.isEmpty() && absoluteStart))
        return refusal(Reason::FolderByValue);
    if (next.environment) {
        const QString variable = assignedName(prefix);
        if (!variable.isEmpty()) {
            if (isSettingVariable(variable))
                return refusal(Reason::Setting, {variable});
            return {};
        }
    }
    if (next.remoteNames && !absoluteStart) {
        const qsizetype slash = prefix.indexOf(QLatin1Char('/')), colon = prefix.indexOf(QLatin1Char(':'));
        if (slash < 0 || (colon >= 0 && colon < slash))
            return next.refusal;
    }
    switch (next.role) {
    case WordRole::Data:
    case WordRole::Script:
        return {};
    case WordRole::Option:
        if (prefix.isEmpty() && absoluteStart)
            return {};
        if (!prefix.isEmpty() && !startsLikeOption(prefix))
            return next.launches && couldStartAProgramName(prefix) ? refusal(Reason::CompletesProgram) : Refusal{};
        if (next.optionArgument && prefix.startsWith(QLatin1String("--")) && prefix.contains(QLatin1Char('='))) {
            // The option's argument is judged as a word is: at its start the
            // value could name a program the option runs (--compress-program=).
            const QString argument = prefix.mid(prefix.indexOf(QLatin1Char('=')) + 1);
            if (!argument.isEmpty() && !startsLikeOption(argument))
                return next.launches && couldStartAProgramName(argument) ? refusal(Reason::CompletesProgram) : Refusal{};
            if (argument.isEmpty() && start == ValueStart::FullPath)
                return {};
        }
        if (next.grammar && startsLikeOption(prefix)) {
            // The argument of an option written in the same word.
            const ParsedOptions parsed = parseOptionWord(*next.grammar, prefix);
            const bool argument = !parsed.unknown && !parsed.options.empty()
                && (parsed.needsArgument || (parsed.hasAttached && prefix.endsWith(QLatin1Char('='))))
                && parsed.options.back()->effect == OptionEffect::None;
            if (argument)
                return {};
        }
        return next.refusal;
    case WordRole::Command:
        if ((!prefix.isEmpty() && !startsLikeOption(prefix)) || (prefix.isEmpty() && absoluteStart))
            return refusal(Reason::NamesProgram);
        return next.refusal;
    case WordRole::ScriptFile:
        if (prefix.isEmpty() && start == ValueStart::FullPath)
            return {};
        return next.refusal;
    case WordRole::Name:
    case WordRole::Refused:
        return next.refusal;
    }
    return next.refusal;
}

NamedFile namedFile(const ShellWord &word)
{
    if (word.text)
        return {word.text, baseName(*word.text), word.written};
    return {std::nullopt, word.tail && !word.tail->isEmpty() ? word.tail : std::nullopt, word.written};
}

bool maySameFile(const NamedFile &a, const NamedFile &b)
{
    // Folders are not compared: "cd", a link or "$PWD" make one folder many
    // spellings, and the line names the file it writes and the one it runs.
    return !a.last || !b.last || *a.last == *b.last;
}

bool isShellOptionCluster(const QString &word)
{
    if (word.size() < 2 || !startsLikeOption(word))
        return false;
    for (qsizetype k = 1; k < word.size(); ++k)
        if (!isAsciiLetter(word[k]))
            return false;
    return true;
}

} // namespace corvane

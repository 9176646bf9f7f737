#include "core/ShellCommand.h"

#include <QStringList>
#include <algorithm>

namespace corvane {

namespace {

QString baseName(const QString &word) { return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1); }

// A word whose known start shows it is no option.
bool knownOperand(const ShellWord &w) { return !w.prefix.isEmpty() && !startsLikeOption(w.prefix); }

// Shells whose grammar and builtins the reader models: dash and bash (and
// the ash and sh they stand for). Other shells read more of their words as
// code or arithmetic, and count as programs that run a shell.
bool isShellProgram(const QString &word)
{
    static const QStringList shells{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
                                    QStringLiteral("ash")};
    return shells.contains(baseName(word));
}

// Builtins of dash and bash that read their arguments as data only.
bool isDataBuiltin(const QString &name)
{
    static const QStringList names{
        QStringLiteral(":"),     QStringLiteral("true"),  QStringLiteral("false"),    QStringLiteral("echo"),
        QStringLiteral("pwd"),   QStringLiteral("cd"),    QStringLiteral("chdir"),    QStringLiteral("exit"),
        QStringLiteral("return"), QStringLiteral("shift"), QStringLiteral("break"),   QStringLiteral("continue"),
        QStringLiteral("umask"), QStringLiteral("times"), QStringLiteral("type"),     QStringLiteral("help"),
        QStringLiteral("kill"),  QStringLiteral("dirs"),  QStringLiteral("pushd"),    QStringLiteral("popd"),
        QStringLiteral("suspend"), QStringLiteral("logout")};
    return names.contains(name);
}

// The other builtins of dash and bash, and bash's conditional command: each
// reads an argument as code, as a variable's name (whose subscript bash
// evaluates as arithmetic), as arithmetic, keeps it for later, or changes
// how later words are read.
bool isCodeBuiltin(const QString &name)
{
    static const QStringList names{
        QStringLiteral("."),        QStringLiteral("source"),   QStringLiteral("alias"),   QStringLiteral("unalias"),
        QStringLiteral("bind"),     QStringLiteral("caller"),   QStringLiteral("compgen"), QStringLiteral("complete"),
        QStringLiteral("compopt"),  QStringLiteral("coproc"),   QStringLiteral("declare"), QStringLiteral("typeset"),
        QStringLiteral("local"),    QStringLiteral("export"),   QStringLiteral("readonly"), QStringLiteral("enable"),
        QStringLiteral("fc"),       QStringLiteral("getopts"),  QStringLiteral("hash"),    QStringLiteral("history"),
        QStringLiteral("jobs"),     QStringLiteral("fg"),       QStringLiteral("bg"),      QStringLiteral("disown"),
        QStringLiteral("let"),      QStringLiteral("mapfile"),  QStringLiteral("readarray"), QStringLiteral("read"),
        QStringLiteral("set"),      QStringLiteral("shopt"),    QStringLiteral("ulimit"),  QStringLiteral("unset"),
        QStringLiteral("wait"),     QStringLiteral("[[")};
    return names.contains(name);
}

// Programs known to hand their arguments to a shell of their own (a remote
// one, a terminal's, su's -c), and the shells the reader does not model.
bool isShellRunner(const QString &base)
{
    static const QStringList names{QStringLiteral("su"),     QStringLiteral("runuser"), QStringLiteral("sg"),
                                   QStringLiteral("ssh"),    QStringLiteral("rsh"),     QStringLiteral("watch"),
                                   QStringLiteral("script"), QStringLiteral("parallel"), QStringLiteral("flock"),
                                   QStringLiteral("xterm"),  QStringLiteral("tmux"),    QStringLiteral("screen"),
                                   QStringLiteral("ksh"),    QStringLiteral("ksh93"),   QStringLiteral("mksh"),
                                   QStringLiteral("pdksh"),  QStringLiteral("zsh"),     QStringLiteral("yash"),
                                   QStringLiteral("posh")};
    return names.contains(base);
}

// Programs that run the rest of their arguments as a command of its own.
bool isWrapper(const QString &base)
{
    static const QStringList names{
        QStringLiteral("env"),     QStringLiteral("nice"),    QStringLiteral("nohup"),   QStringLiteral("timeout"),
        QStringLiteral("xargs"),   QStringLiteral("sudo"),    QStringLiteral("doas"),    QStringLiteral("stdbuf"),
        QStringLiteral("setsid"),  QStringLiteral("chroot"),  QStringLiteral("ionice"),  QStringLiteral("taskset"),
        QStringLiteral("chrt"),    QStringLiteral("time"),    QStringLiteral("unbuffer"), QStringLiteral("strace"),
        QStringLiteral("ltrace"),  QStringLiteral("valgrind"), QStringLiteral("busybox"), QStringLiteral("fakeroot"),
        QStringLiteral("unshare"), QStringLiteral("nsenter"), QStringLiteral("systemd-run"),
        QStringLiteral("catchsegv")};
    return names.contains(base);
}

bool isFindExec(const QString &word)
{
    return word == QLatin1String("-exec") || word == QLatin1String("-execdir") || word == QLatin1String("-ok")
        || word == QLatin1String("-okdir");
}

// bash's long options that take no argument.
bool isLongOption(const QString &word)
{
    static const QStringList names{QStringLiteral("--norc"),       QStringLiteral("--noprofile"),
                                   QStringLiteral("--posix"),      QStringLiteral("--login"),
                                   QStringLiteral("--restricted"), QStringLiteral("--verbose"),
                                   QStringLiteral("--noediting"),  QStringLiteral("--debugger")};
    return names.contains(word);
}

NextWord role(WordRole r)
{
    NextWord next;
    next.role = r;
    return next;
}

NextWord refused(const QString &why)
{
    NextWord next = role(WordRole::Refused);
    next.why = why;
    return next;
}

// The words of a shell program from `from` on: options the reader models
// ("-c" and other letters, "-o name", "--"), then the script (with -c) or
// the script file, then the positional parameters. `direct`: the shell is
// the command, or a wrapper's, so that it may read standard input.
SimpleCommand shellCommand(const std::vector<ShellWord> &w, size_t from, bool direct)
{
    SimpleCommand c;
    c.kind = CommandKind::Shell;
    c.name = QStringLiteral("a shell");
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
        if (x.text && isLongOption(*x.text)) {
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
                    c.next = refused(QStringLiteral("stands in a shell command whose option is built from an "
                                                    "expansion or a value, which the line reader does not model"));
                    return c;
                }
            }
            k += 1 + arguments;
            continue;
        }
        if (x.text ? startsLikeOption(*x.text) : !knownOperand(x)) {
            c.expandedProgram = x.expanded;
            c.next = refused(QStringLiteral("stands in a shell command with an option the line reader does not "
                                            "model, where it could become that shell's script"));
            return c;
        }
        optionsEnded = true; // w[k] is the first operand
    }
    c.readsStdin = direct && !script && (stdinScript || k >= n);
    if (k > n) {
        c.next = refused(QStringLiteral("would be the argument of a shell's option"));
    } else if (k == n) {
        if (script) {
            c.next = role(WordRole::Script);
            c.next.shell = true;
            c.next.candidate = !optionsEnded;
        }
        else
            c.next = optionsEnded ? role(WordRole::Data) : role(WordRole::Option);
    } else {
        c.next = role(WordRole::Data); // a positional parameter
    }
    return c;
}

} // namespace

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isNameStart(QChar c) { return c == QLatin1Char('_') || isAsciiLetter(c); }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

bool isShellName(const QString &s)
{
    return !s.isEmpty() && isNameStart(s[0]) && std::all_of(s.begin(), s.end(), isNameChar);
}

bool startsLikeOption(const QString &text)
{
    return !text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'));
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

bool startsWithAssignment(const QString &text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    QString name = text.left(eq);
    if (name.endsWith(QLatin1Char('+')))
        name.chop(1);
    return isShellName(name);
}

bool isReadingBuiltin(const QString &name)
{
    return name == QLatin1String("read") || name == QLatin1String("mapfile") || name == QLatin1String("readarray")
        || name == QLatin1String("getopts");
}

SimpleCommand classifyCommand(const std::vector<ShellWord> &w, bool builtins)
{
    SimpleCommand c;
    const size_t n = w.size();
    size_t i = 0;
    // command, builtin, exec and time run the command after their options.
    while (builtins && i < n && w[i].text) {
        const QString &t = *w[i].text;
        if (t != QLatin1String("command") && t != QLatin1String("builtin") && t != QLatin1String("exec")
            && t != QLatin1String("time"))
            break;
        for (++i; i < n && w[i].text && startsLikeOption(*w[i].text); ++i) {
            const QString &o = *w[i].text;
            if (t == QLatin1String("command") && (o.contains(QLatin1Char('v')) || o.contains(QLatin1Char('V')))) {
                c.kind = CommandKind::Plain; // only describes the command
                return c;
            }
            if (t == QLatin1String("exec") && o == QLatin1String("-a"))
                ++i; // the name the program is given
            if (o == QLatin1String("--")) {
                ++i;
                break;
            }
        }
    }
    if (i >= n) {
        c.next = role(WordRole::Command);
        return c;
    }
    const ShellWord &program = w[i];
    if (!program.text || program.value) {
        c.kind = CommandKind::Unknown;
        c.expandedProgram = program.expanded;
        c.next = refused(QStringLiteral("stands in a command whose name is built from an expansion or a value, "
                                        "which could read it as code"));
        return c;
    }
    const QString name = *program.text;
    c.name = name;
    if (isShellProgram(name))
        return shellCommand(w, i + 1, true);
    c.kind = CommandKind::Plain;
    if (builtins) {
        if (name == QLatin1String("eval")) {
            c.kind = CommandKind::Script;
            c.next = role(WordRole::Script);
            return c;
        }
        if (name == QLatin1String("trap")) {
            // The action, then the conditions.
            c.kind = CommandKind::Script;
            const bool dashes = n > i + 1 && w[i + 1].text == QLatin1String("--");
            if (n == i + 1 || (dashes && n == i + 2))
                c.next = role(WordRole::Script);
            return c;
        }
        if (name == QLatin1String("printf")) {
            if (n > i + 1 && w[i + 1].text == QLatin1String("-v"))
                c.next = refused(QStringLiteral("is an argument of printf -v, which keeps it in a variable"));
            else if (n == i + 1)
                c.next = refused(QStringLiteral("is the first argument of printf, where it could be the option -v, "
                                                "whose argument names a variable"));
            return c;
        }
        if (name == QLatin1String("test") || name == QLatin1String("[")) {
            const ShellWord &before = w[n - 1];
            if (n > i + 1
                && (before.value || before.text == QLatin1String("-v") || before.text == QLatin1String("-R")))
                c.next = refused(QStringLiteral("follows a value or -v in a test, where it could name a variable"));
            return c;
        }
        if (isDataBuiltin(name))
            return c;
        if (isCodeBuiltin(name)) {
            c.kind = CommandKind::Code;
            c.next = refused(QStringLiteral("is an argument of %1, which reads its arguments as code, names of "
                                            "variables or arithmetic, or keeps them for later")
                                 .arg(name));
            return c;
        }
    }
    const QString base = baseName(name);
    const auto runsAShell = [&c](const QString &runner) {
        c.kind = CommandKind::Code;
        c.next =
            refused(QStringLiteral("is an argument of %1, which can run its arguments through a shell").arg(runner));
        return c;
    };
    if (isShellRunner(base))
        return runsAShell(base);
    // A shell among the later words is followed: one that a wrapper (env,
    // nice, timeout, xargs, find -exec, ...) starts. A wrapper that may run
    // a program named by an expansion or a value is not.
    const bool wrapper = isWrapper(base), find = base == QLatin1String("find");
    bool named = false, unknown = false, inExec = false;
    for (size_t k = i + 1; k < n; ++k) {
        const ShellWord &x = w[k];
        if (x.text && isShellProgram(*x.text))
            return shellCommand(w, k + 1, wrapper || inExec);
        if ((wrapper || inExec) && x.text && isShellRunner(baseName(*x.text)))
            return runsAShell(baseName(*x.text));
        if (find) {
            if (x.text && isFindExec(*x.text)) {
                inExec = true;
                named = false;
            } else if (x.text == QLatin1String(";") || x.text == QLatin1String("+")) {
                inExec = false;
            } else if (inExec && !named) {
                named = true;
                unknown = unknown || !x.text || x.value;
                c.expandedProgram = c.expandedProgram || x.expanded;
            }
            continue;
        }
        if (!wrapper)
            continue;
        // Any expansion may be the program; a value only before a word that
        // names one (or an option's argument, which the reader cannot tell).
        if (x.expanded || (x.value && !named) || (base == QLatin1String("env") && x.text
                                                  && (x.text->startsWith(QLatin1String("-S"))
                                                      || x.text->startsWith(QLatin1String("--split-string"))))) {
            unknown = true;
            c.expandedProgram = c.expandedProgram || x.expanded;
        }
        if (x.text && !startsLikeOption(*x.text) && !startsWithAssignment(*x.text))
            named = true;
    }
    if (unknown) {
        c.kind = CommandKind::Unknown;
        c.next = refused(QStringLiteral("stands in a command that runs a program named by an expansion or a value, "
                                        "which could read it as code"));
        return c;
    }
    c.next.environment = wrapper;
    return c;
}

} // namespace corvane

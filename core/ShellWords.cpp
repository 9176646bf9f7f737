/*
 * Answers small questions about the text of one word: whether it can be an option, which variable
 * it assigns, what its last path part is, and whether a variable's name is one that programs read
 * as a setting. The name checks build on one another, from single characters up to assignedName().
 * The functions keep no state and can be called in any order.
 */
#include "core/ShellWords.h"

#include <QStringList>
#include <algorithm>

namespace corvane {

bool ShellWord::knownOperand() const
{
    // A prefix "./" passes and "-x" does not. A word that begins with an expansion has an empty
    // prefix, so its start is unknown and only absoluteStart can vouch for it.
    return (!prefix.isEmpty() && !startsLikeOption(prefix)) || absoluteStart;
}

bool isAsciiLetter(QChar c)
{
    // Compared by range because QChar's own isLetter() would also accept letters such as "é".
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isNameStart(QChar c) { return c == QLatin1Char('_') || isAsciiLetter(c); }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

bool isShellName(const QString &s)
{
    // The first character has its own test, since isNameChar() alone would let "1a" through.
    return !s.isEmpty() && isNameStart(s[0]) && std::all_of(s.begin(), s.end(), isNameChar);
}

bool startsLikeOption(const QString &text)
{
    // Shells also take options that begin with "+", as in set +e.
    return !text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'));
}

QString assignedName(const QString &text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // Covers both no "=" at all (-1) and nothing before it (0).
    if (eq <= 0)
        return {};
    QString name = text.left(eq);
    // "PATH+=x" is cut to "PATH+" and then to "PATH".
    if (name.endsWith(QLatin1Char('+')))
        name.chop(1);
    // Rejects what is no plain name, such as the "a[0]" of "a[0]=x".
    return isShellName(name) ? name : QString();
}

// Without a "/" the index is -1, so the whole word is kept; after a trailing "/" nothing is left.
QString baseName(const QString &word) { return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1); }

bool isSettingVariable(const QString &name)
{
    // The variables dash and bash give a meaning to, and those the C
    // library does not take from the environment of a setuid program
    // because they make it load or read other files.
    static const QStringList names{
        QStringLiteral("BASH_ENV"),   QStringLiteral("ENV"),          QStringLiteral("IFS"),
        QStringLiteral("PATH"),       QStringLiteral("CDPATH"),       QStringLiteral("HOME"),
        QStringLiteral("PS1"),        QStringLiteral("PS2"),          QStringLiteral("PS3"),
        QStringLiteral("PS4"),        QStringLiteral("PS0"),          QStringLiteral("PROMPT_COMMAND"),
        QStringLiteral("SHELLOPTS"),  QStringLiteral("BASHOPTS"),     QStringLiteral("GLOBIGNORE"),
        QStringLiteral("FIGNORE"),    QStringLiteral("EXECIGNORE"),   QStringLiteral("OPTIND"),
        QStringLiteral("OPTERR"),     QStringLiteral("FUNCNEST"),     QStringLiteral("TIMEFORMAT"),
        QStringLiteral("TMOUT"),      QStringLiteral("INPUTRC"),      QStringLiteral("MAIL"),
        QStringLiteral("MAILPATH"),   QStringLiteral("MAILCHECK"),    QStringLiteral("HISTFILE"),
        QStringLiteral("HISTCONTROL"), QStringLiteral("HISTIGNORE"),  QStringLiteral("HOSTFILE"),
        QStringLiteral("POSIXLY_CORRECT"), QStringLiteral("SHELL"),   QStringLiteral("PWD"),
        QStringLiteral("OLDPWD"),     QStringLiteral("LANG"),         QStringLiteral("LC_ALL"),
        QStringLiteral("LC_CTYPE"),   QStringLiteral("LC_MESSAGES"),  QStringLiteral("LC_COLLATE"),
        QStringLiteral("LC_NUMERIC"), QStringLiteral("TEXTDOMAIN"),   QStringLiteral("TEXTDOMAINDIR"),
        QStringLiteral("GCONV_PATH"), QStringLiteral("GETCONF_DIR"),  QStringLiteral("HOSTALIASES"),
        QStringLiteral("LOCALDOMAIN"), QStringLiteral("LOCPATH"),     QStringLiteral("MALLOC_TRACE"),
        QStringLiteral("NIS_PATH"),   QStringLiteral("NLSPATH"),      QStringLiteral("RESOLV_HOST_CONF"),
        QStringLiteral("RES_OPTIONS"), QStringLiteral("TMPDIR"),      QStringLiteral("TZDIR"),
        QStringLiteral("GLIBC_TUNABLES")};
    // Whole families go by prefix, whatever follows it.
    return names.contains(name) || name.startsWith(QLatin1String("BASH")) || name.startsWith(QLatin1String("LD_"))
        || name.startsWith(QLatin1String("MALLOC_")) || name.startsWith(QLatin1String("CORVANE_V"));
}

bool mayBeSetting(const QString &variable)
{
    // Must come first, as these names have no lower-case letter and would count as settings below.
    if (variable.startsWith(QLatin1String("CORVANE_V")))
        return false;
    // One lower-case letter is enough: "LESSOPEN" gives true, "LESSOPEn" false.
    return std::none_of(variable.begin(), variable.end(),
                        [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); });
}

} // namespace corvane

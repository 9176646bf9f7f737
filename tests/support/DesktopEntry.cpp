/*
 * Takes the first line of a desktop entry that starts with "Exec=" and turns its value into an
 * argument list. The value goes through unescapeString and then one pass that splits it at spaces
 * outside quotes. Both steps consume backslashes, so a single backslash inside a quoted argument
 * is written as four in the entry: four become two, then one.
 */
#include "tests/support/DesktopEntry.h"

namespace corvtest {

namespace {

QString unescapeString(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // An unknown escape keeps its backslash, so \" or \$ reaches the quoting pass intact.
        const QChar c = value[++i];
        if (c == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (c == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else
            out += QLatin1Char('\\') + QString(c);
    }
    return out;
}

} // namespace

QStringList desktopExecArguments(const QString &entryText)
{
    QString exec;
    bool found = false;
    for (const QString &line : entryText.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec="))) {
            exec = unescapeString(line.mid(5));
            found = true;
            break;
        }
    }
    if (!found)
        return {};
    QStringList args;
    QString arg;
    // inArg tells an empty argument from none: a "" b gives three arguments, while two spaces in a
    // row add nothing.
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()
                       && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                arg += exec[++i];
            } else {
                arg += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (inArg)
                args << arg;
            arg.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                arg += c;
        }
    }
    // A quote left open discards the arguments already split off too.
    if (quoted)
        return {};
    if (inArg)
        args << arg;
    for (QString &a : args)
        a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

} // namespace corvtest

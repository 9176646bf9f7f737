/*
 * Turns the text of a directory listing into entries, line by line. parseListing() cuts the text
 * into lines and hands each to parseListingLine(), which splits it into columns and tries the UNIX
 * form, then the DOS form. What fits neither is collected as unparsed, which makes
 * Listing::status() return 2.
 */
#include "FtpListing.h"

#include "core/FileSystem.h"

#include <QRegularExpression>

namespace corvane::plugin::ftp {

namespace {

// Only these English short names are known, in any letter case; a UNIX line with another month
// name ends up unparsed.
const QStringList kMonths{"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

bool isMonth(const QString &s) { return kMonths.contains(s.toLower()); }

// rwx letters to octal digits; s, S, t, T count as x where lower case.
int permissionBits(const QString &mode)
{
    // Bit 8 is the owner's r and bit 0 the last x; the type letter at position 0 is skipped.
    // "-rwxr-xr-x" sets the groups 7, 5 and 5, which the return line writes as the decimal number
    // 755.
    int bits = 0;
    for (int i = 0; i < 9 && i + 1 < mode.size(); ++i) {
        const QChar c = mode.at(i + 1);
        const bool set = c == QLatin1Char('r') || c == QLatin1Char('w') || c == QLatin1Char('x') ||
                         c == QLatin1Char('s') || c == QLatin1Char('t');
        if (set)
            bits |= 1 << (8 - i);
    }
    return (bits >> 6) * 100 + ((bits >> 3) & 7) * 10 + (bits & 7);
}

// The columns of a line and where each one starts, so the name keeps its
// own blanks.
struct Columns {
    QStringList words;
    std::vector<int> starts;
};

// words and starts grow together, so starts[i] is the offset of words[i]; the parsers rely on this
// to cut the name out of the original line.
Columns split(const QString &line)
{
    Columns c;
    int i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        if (i >= line.size())
            break;
        const int start = i;
        while (i < line.size() && !line.at(i).isSpace())
            ++i;
        c.words << line.mid(start, i - start);
        c.starts.push_back(start);
    }
    return c;
}

bool parseUnix(const QString &line, const Columns &c, ListingEntry *e)
{
    static const QRegularExpression mode(QStringLiteral("^[-dlbcpsD][-rwxsStTl]{9}[+.@]?$"));
    if (c.words.size() < 8 || !mode.match(c.words[0]).hasMatch())
        return false;
    // The month column: after owner and size, with or without a group column.
    for (int m = 3; m + 3 < c.words.size() + 1 && m <= 5; ++m) {
        // A month name alone proves nothing, as a group may be called "may". In "-rw-r--r-- 1 bob
        // may 120 Jun 3 2023 a.txt" column 3 fails because "bob" before it is no size, and column
        // 5 fits with size 120, day 3 and a year.
        if (m + 2 >= c.words.size() || !isMonth(c.words[m]))
            continue;
        bool sizeOk = false;
        const qint64 size = c.words[m - 1].toLongLong(&sizeOk);
        bool dayOk = false;
        const int day = c.words[m + 1].toInt(&dayOk);
        static const QRegularExpression timeOrYear(QStringLiteral("^(\\d{1,2}:\\d{2}|\\d{4})$"));
        if (!sizeOk || size < 0 || !dayOk || day < 1 || day > 31 || !timeOrYear.match(c.words[m + 2]).hasMatch())
            continue;
        // All columns are there but no name follows, so the line is no entry.
        if (m + 3 >= c.words.size())
            return false;
        QString name = line.mid(c.starts[size_t(m + 3)]);
        const QChar type = c.words[0].at(0);
        if (type == QLatin1Char('l')) {
            // Cuts at the first arrow, so only the link's own name is kept; without an arrow the
            // whole text is the name.
            const int arrow = name.indexOf(QStringLiteral(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        e->name = name;
        e->kind = type == QLatin1Char('d') || type == QLatin1Char('D') ? QStringLiteral("D")
                  : type == QLatin1Char('l')                           ? QStringLiteral("L")
                                                                       : QStringLiteral("F");
        e->permission = permissionBits(c.words[0]);
        e->size = size;
        e->date = c.words.mid(m, 3).join(QLatin1Char(' '));
        return !name.isEmpty();
    }
    return false;
}

// The name starts at the fourth column and runs to the end of the line, blanks included. The date
// is checked for its digits only and kept as text, and permission is 0 because this form has none.
bool parseDos(const QString &line, const Columns &c, ListingEntry *e)
{
    static const QRegularExpression date(QStringLiteral("^\\d{2}-\\d{2}-\\d{2}(\\d{2})?$"));
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}([AaPp][Mm])?$"));
    if (c.words.size() < 4 || !date.match(c.words[0]).hasMatch() || !time.match(c.words[1]).hasMatch())
        return false;
    const QString name = line.mid(c.starts[3]);
    if (c.words[2].compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
        e->kind = QStringLiteral("D");
        e->size = 0;
    } else {
        bool ok = false;
        e->size = c.words[2].toLongLong(&ok);
        if (!ok || e->size < 0)
            return false;
        e->kind = QStringLiteral("F");
    }
    e->name = name;
    e->permission = 0;
    e->date = c.words[0] + QLatin1Char(' ') + c.words[1];
    return !name.isEmpty();
}

} // namespace

bool parseListingLine(const QString &line, ListingEntry *entry, bool *skip)
{
    *skip = false;
    const Columns c = split(line);
    if (c.words.isEmpty() || (c.words.size() == 2 && c.words[0] == QLatin1String("total"))) {
        *skip = true;
        return false;
    }
    // The parsers fill a local entry, since parseDos() may set a size and still fail; *entry
    // changes only on success.
    ListingEntry e;
    if (parseUnix(line, c, &e) || parseDos(line, c, &e)) {
        *entry = e;
        return true;
    }
    return false;
}

Listing parseListing(const QByteArray &text)
{
    Listing out;
    // A final line end leaves an empty last piece, which parseListingLine() marks as skipped.
    for (QByteArray raw : text.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Names are bytes on the server; undecodable ones stay lossless.
        const QString line = corvane::fs::decodeName(raw);
        ListingEntry e;
        bool skip = false;
        if (parseListingLine(line, &e, &skip))
            out.entries.push_back(e);
        else if (!skip)
            out.unparsed << line;
    }
    return out;
}

} // namespace corvane::plugin::ftp

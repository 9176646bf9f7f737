/*
 * Turns the bytes of a LIST reply into entries while they arrive. feed() joins the pieces and cuts
 * them at line feeds, keeping the unfinished rest in pending_; line() decodes one whole line and
 * sorts it into an entry, a line to skip or an unreadable one. A line is first split into columns
 * with their start positions, then tried in the UNIX form and after it in the DOS form. The first
 * refusal stays in out_.refused and stops feed() and finish() from reading on. finish() must come
 * last and only once, since it moves the result out of the reader.
 */
#include "FtpListing.h"

#include "core/FileSystem.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane::plugin::ftp {

namespace {

const QStringList kMonths{"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

bool isMonth(const QString &s) { return kMonths.contains(s.toLower()); }

// rwx letters to octal digits; s, S, t, T count as x where lower case.
int permissionBits(const QString &mode)
{
    int bits = 0;
    for (int i = 0; i < 9 && i + 1 < mode.size(); ++i) {
        const QChar c = mode.at(i + 1);
        const bool set = c == QLatin1Char('r') || c == QLatin1Char('w') || c == QLatin1Char('x') ||
                         c == QLatin1Char('s') || c == QLatin1Char('t');
        // The letter at i sets bit 8 - i, so the owner's r is bit 8 and the others' x is bit 0.
        // Capital S and T mean a special bit without execute and leave the bit clear.
        if (set)
            bits |= 1 << (8 - i);
    }
    // The three octal digits are put side by side as a decimal number: drwxr-xr-x gives bits 493,
    // and 7 * 100 + 5 * 10 + 5 is 755.
    return (bits >> 6) * 100 + ((bits >> 3) & 7) * 10 + (bits & 7);
}

// The columns of a line and where each one starts, so the name keeps its
// own blanks.
struct Columns {
    QStringList words;
    // Runs parallel to words: starts[k] is the position of words[k] in the line.
    std::vector<int> starts;
};

Columns split(const QString &line)
{
    Columns c;
    int i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        // Blanks at the end of the line must not add an empty word.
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
        if (m + 2 >= c.words.size() || !isMonth(c.words[m]))
            continue;
        // A month name alone does not settle the column, since a group may be called "may": the
        // word before it must be a number, and the next two a day and a time or year. With "2 user
        // may 4096 Mar 1 12:00", m = 3 fails because "user" is no size, and m = 5 fits.
        bool sizeOk = false;
        const qint64 size = c.words[m - 1].toLongLong(&sizeOk);
        bool dayOk = false;
        const int day = c.words[m + 1].toInt(&dayOk);
        static const QRegularExpression timeOrYear(QStringLiteral("^(\\d{1,2}:\\d{2}|\\d{4})$"));
        if (!sizeOk || size < 0 || !dayOk || day < 1 || day > 31 || !timeOrYear.match(c.words[m + 2]).hasMatch())
            continue;
        // The name is all that follows the one blank after the time or
        // year column, its own leading blanks included.
        QString name = line.mid(c.starts[size_t(m + 2)] + c.words[m + 2].size() + 1);
        const QChar type = c.words[0].at(0);
        // Only a link line is cut at the arrow; a plain file named "a -> b" keeps its whole name.
        if (type == QLatin1Char('l')) {
            const int arrow = name.indexOf(QStringLiteral(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        e->name = name;
        // Pipes, sockets and devices count as files here.
        e->kind = type == QLatin1Char('d') || type == QLatin1Char('D') ? QStringLiteral("D")
                  : type == QLatin1Char('l')                           ? QStringLiteral("L")
                                                                       : QStringLiteral("F");
        e->permission = permissionBits(c.words[0]);
        e->size = size;
        e->date = c.words.mid(m, 3).join(QLatin1Char(' '));
        // A line that ends after its time or year column has no name and counts as unreadable.
        return !name.isEmpty();
    }
    return false;
}

bool parseDos(const QString &line, const Columns &c, ListingEntry *e)
{
    static const QRegularExpression date(QStringLiteral("^\\d{2}-\\d{2}-\\d{2}(\\d{2})?$"));
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}([AaPp][Mm])?$"));
    if (c.words.size() < 4 || !date.match(c.words[0]).hasMatch() || !time.match(c.words[1]).hasMatch())
        return false;
    // A size is followed by one blank; "<DIR>" stands in a column as wide as
    // the size column, so the name follows the blanks that fill it.
    const qsizetype columnEnd = c.starts[2] + c.words[2].size();
    qsizetype nameStart = columnEnd + 1;
    // With ten fill blanks after <DIR>, what follows them is the name with its own leading blanks.
    // Where fewer follow, as in "<DIR>  name", the name starts at the fourth word, which the check
    // for four words above guarantees.
    if (c.words[2].compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
        constexpr qsizetype kDirFill = 10;
        const QStringView fill = QStringView(line).mid(columnEnd, kDirFill);
        const bool filled = fill.size() == kDirFill && std::all_of(fill.begin(), fill.end(), [](QChar ch) {
                                return ch == QLatin1Char(' ');
                            });
        nameStart = filled && line.size() > columnEnd + kDirFill ? columnEnd + kDirFill : c.starts[3];
    }
    const QString name = line.mid(nameStart);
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
    // A DOS line lists no permissions.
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
    // Parsed into a local entry, because a parser may have filled some fields before it gives up;
    // the caller's entry changes only on success.
    ListingEntry e;
    if (parseUnix(line, c, &e) || parseDos(line, c, &e)) {
        *entry = e;
        return true;
    }
    return false;
}

QString Listing::unparsedText() const
{
    QString text = unparsed.join(QLatin1Char('\n'));
    // With 12 unreadable lines and 5 kept, the note says 7 more.
    if (unparsedCount > unparsed.size())
        text += QStringLiteral("\n... (%1 more lines left out)").arg(unparsedCount - unparsed.size());
    return text;
}

bool ListingReader::refuse(const QString &why)
{
    // A later reason does not replace the first one.
    if (out_.refused.isEmpty())
        out_.refused = why;
    pending_.clear();
    return false;
}

bool ListingReader::feed(const char *data, qsizetype size)
{
    if (!out_.refused.isEmpty())
        return false;
    // Counted before parsing, so the piece that crosses the limit is dropped whole.
    bytes_ += size;
    if (bytes_ > kMaxBytes)
        return refuse(QStringLiteral("the listing is longer than %1 MiB").arg(kMaxBytes >> 20));
    const char *end = data + size;
    while (data < end) {
        const char *nl = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        const char *stop = nl ? nl : end;
        // Checked before the append, so pending_ never grows past the limit, even when a server
        // sends no line feed at all.
        if (pending_.size() + (stop - data) > kMaxLineBytes)
            return refuse(QStringLiteral("a line of the listing is longer than %1 bytes").arg(kMaxLineBytes));
        pending_.append(data, stop - data);
        if (!nl)
            break;
        // exchange() empties pending_ for the next line while this one is handed over.
        line(std::exchange(pending_, QByteArray()));
        // line() returns nothing, so its refusal at the entry limit shows only here.
        if (!out_.refused.isEmpty())
            return false;
        data = nl + 1;
    }
    return true;
}

void ListingReader::line(QByteArray raw)
{
    if (raw.endsWith('\r'))
        raw.chop(1);
    // Names are bytes on the server; undecodable ones stay lossless.
    const QString text = corvane::fs::decodeName(raw);
    ListingEntry e;
    bool skip = false;
    if (parseListingLine(text, &e, &skip)) {
        // Entry 100000 is still taken; the next one ends the reading.
        if (qsizetype(out_.entries.size()) >= kMaxEntries) {
            refuse(QStringLiteral("the listing holds more than %1 entries").arg(kMaxEntries));
            return;
        }
        out_.entries.push_back(std::move(e));
    } else if (!skip) {
        if (out_.unparsed.size() < kShownUnparsedLines) {
            QString shown = text.left(kShownUnparsedChars);
            // The cut at 200 can fall between the halves of a surrogate pair; the lone first half
            // is then dropped too and counts among the characters left out.
            if (shown.size() < text.size() && shown.back().isHighSurrogate())
                shown.chop(1);
            if (text.size() > shown.size())
                shown += QStringLiteral(" ... (%1 more characters left out)").arg(text.size() - shown.size());
            out_.unparsed << shown;
        }
        // Counts the lines not kept as well, which status() and unparsedText() rely on.
        ++out_.unparsedCount;
    }
}

Listing ListingReader::finish()
{
    if (out_.refused.isEmpty() && !pending_.isEmpty())
        line(std::exchange(pending_, QByteArray()));
    return std::move(out_);
}

Listing parseListing(const QByteArray &text)
{
    ListingReader reader;
    // The result of feed() can be ignored, since a refusal travels in the listing.
    reader.feed(text.constData(), text.size());
    return reader.finish();
}

} // namespace corvane::plugin::ftp

// Reading an FTP server's directory listing (the reply to LIST).
//
// UNIX lines ("drwxr-xr-x 2 user group 4096 Mar  1 12:00 name", with or
// without the group column, links as "name -> target") and DOS lines
// ("03-01-24  12:00PM  <DIR>  name" or with a size) become entries; a
// "total" line and blank lines are skipped; every other line is unreadable
// and is kept, so the caller can show it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace corvane::plugin::ftp {

struct ListingEntry {
    QString name;
    QString kind;        // "D" directory, "L" link, "F" file
    int permission = 0;  // the owner/group/other bits as octal digits (755)
    qint64 size = 0;
    QString date;        // as listed, blanks between its parts made single
};

struct Listing {
    std::vector<ListingEntry> entries; // in listing order
    QStringList unparsed;              // lines that are no entry
    int status() const { return unparsed.isEmpty() ? 0 : 2; }
    QString unparsedText() const { return unparsed.join(QLatin1Char('\n')); }
};

Listing parseListing(const QByteArray &text);
// One line: true when it is an entry; `skip` when it is a line to pass over.
bool parseListingLine(const QString &line, ListingEntry *entry, bool *skip);

} // namespace corvane::plugin::ftp

// Reading an FTP server's directory listing (the reply to LIST).
//
// UNIX lines ("drwxr-xr-x 2 user group 4096 Mar  1 12:00 name", with or
// without the group column, links as "name -> target") and DOS lines
// ("03-01-24  12:00PM  <DIR>  name" or with a size) become entries; a
// "total" line and blank lines are skipped; every other line is unreadable
// and is kept, so the caller can show it.
//
// A listing comes from the server: what is held of it is bounded. The
// reader takes it piece by piece as it arrives and keeps only entries (at
// most kMaxEntries) and the first few unreadable lines, each cut short; a
// reply longer than kMaxBytes, or a line longer than kMaxLineBytes, ends the
// reading with the reason in `refused`.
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
    QStringList unparsed;              // the first unreadable lines, cut short
    qint64 unparsedCount = 0;          // all unreadable lines
    QString refused;                   // why the reading stopped early
    int status() const { return unparsedCount == 0 ? 0 : 2; }
    // Some of the unreadable lines, and how many more there were.
    QString unparsedText() const;
};

inline constexpr qsizetype kMaxEntries = 100000;
inline constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;
inline constexpr qsizetype kMaxLineBytes = 16 * 1024;
// What an unreadable-listing report shows.
inline constexpr int kShownUnparsedLines = 5;
inline constexpr int kShownUnparsedChars = 200;

class ListingReader {
public:
    // Takes the next piece of the reply; false once the reading is refused.
    bool feed(const char *data, qsizetype size);
    // The end of the reply (a last line without its line end).
    Listing finish();

private:
    void line(QByteArray raw);
    bool refuse(const QString &why);
    Listing out_;
    QByteArray pending_;
    qint64 bytes_ = 0;
};

// A whole reply at once (the same limits apply).
Listing parseListing(const QByteArray &text);
// One line: true when it is an entry; `skip` when it is a line to pass over.
bool parseListingLine(const QString &line, ListingEntry *entry, bool *skip);

} // namespace corvane::plugin::ftp

// Reading FTP listings into entries, and the remote file table built from them.
#include "FtpSession.h"
#include "core/FileSystem.h"

#include <gtest/gtest.h>

using namespace corvane::plugin::ftp;

namespace {

// Feeds FTP listing text to the parser, from single lines up to whole replies, and checks the
// entries, the status and the file table built from them. parseListing() gives a Listing with
// entries, unreadable lines and a possible refusal, and buildRemoteFileTable() turns that into
// sorted rows, or into none if a line could not be read. ListingReader takes a reply in pieces, so
// its limits can be tested without holding a huge text in memory. The name filter and the check of
// remote names are tested on their own.
TEST(FtpListing, Lines)
{
    struct Row {
        const char *line;
        bool entry;      // read as an entry
        const char *name, *kind;
        qint64 size;
        int permission;
        const char *date;
    };
    // Permissions are the octal digits written as a decimal number: rwxr-xr-x gives 755. In
    // rwsr-x--T the s includes execute and the T does not, so it gives 750. Listings in the DOS
    // style have no permissions and give 0. Runs of blanks within a date become one, but those in
    // a name are kept.
    const Row rows[] = {
        {"-rw-r--r--    1 ftp      ftp          1234 Mar 01 12:00 report.txt", true, "report.txt", "F", 1234, 644,
         "Mar 01 12:00"},
        {"drwxr-xr-x   2 user group 4096 Jan  1  2019 pub", true, "pub", "D", 4096, 755, "Jan 1 2019"},
        {"lrwxrwxrwx 1 root root 7 Feb 29 23:59 latest -> v1.2.3", true, "latest", "L", 7, 777, "Feb 29 23:59"},
        {"-rw-r--r-- 1 owner 99 Dec 31 2001 no group column", true, "no group column", "F", 99, 644,
         "Dec 31 2001"},
        // The name keeps every blank after the one that ends the time column.
        {"-rwsr-x--T 1 a b 0 Jul 4 00:00  two  blanks ", true, " two  blanks ", "F", 0, 750, "Jul 4 00:00"},
        {"-rw-r--r-- 1 u g 5 Mar 01  2023  lead.txt", true, " lead.txt", "F", 5, 644, "Mar 01 2023"},
        {"lrwxrwxrwx 1 u g 8 Mar 01 12:00  alias.bin -> data.bin", true, " alias.bin", "L", 8, 777,
         "Mar 01 12:00"},
        {"03-01-24  12:00PM       <DIR>           spaced", true, " spaced", "D", 0, 0, "03-01-24 12:00PM"},
        {"03-01-24  12:00PM                    7  lead", true, " lead", "F", 7, 0, "03-01-24 12:00PM"},
        {"-rw-------   1 a  b  4294967296 Aug 15 08:09 big.iso", true, "big.iso", "F", 4294967296LL, 600,
         "Aug 15 08:09"},
        {"drwxr-xr-x+  3 a b 4096 Oct  5 10:10 acl dir", true, "acl dir", "D", 4096, 755, "Oct 5 10:10"},
        {"03-01-24  12:00PM       <DIR>          My Folder", true, "My Folder", "D", 0, 0, "03-01-24 12:00PM"},
        {"11-30-2023  09:05         1048576 data.bin", true, "data.bin", "F", 1048576, 0, "11-30-2023 09:05"},
        {"-rw-r--r-- 1 a b 12 Foo 01 12:00 odd-month", false, "", "", 0, 0, ""},
        {"-rw-r--r-- 1 a b 12 Mar 32 12:00 bad-day", false, "", "", 0, 0, ""},
        {"-rw-r--r-- 1 a b 12 Mar 01 12:00", false, "", "", 0, 0, ""},
        {"03-01-24  12:00PM  -5 negative", false, "", "", 0, 0, ""},
        {"+i8388621.48594,m825718503,r,s280,\tdjb.html", false, "", "", 0, 0, ""},
        {"Total of 11 files", false, "", "", 0, 0, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.line);
        ListingEntry e;
        // Starts as true so that the check below proves the parser has cleared it, for unreadable
        // lines as well.
        bool skip = true;
        ASSERT_EQ(parseListingLine(QString::fromUtf8(r.line), &e, &skip), r.entry);
        EXPECT_FALSE(skip);
        if (!r.entry)
            continue;
        EXPECT_EQ(e.name, r.name);
        EXPECT_EQ(e.kind, r.kind);
        EXPECT_EQ(e.size, r.size);
        EXPECT_EQ(e.permission, r.permission);
        EXPECT_EQ(e.date, r.date);
    }
}

TEST(FtpListing, WholeReplies)
{
    const Listing ok = parseListing("total 8\r\n"
                                    "-rw-r--r-- 1 a b 3 Mar 01 12:00 b.txt\r\n"
                                    "drwxr-xr-x 2 a b 4096 Mar 01 12:00 .\r\n"
                                    "drwxr-xr-x 2 a b 4096 Mar 01 12:00 ..\r\n"
                                    "drwxr-xr-x 2 a b 4096 Mar 01 12:00 sub\r\n"
                                    "lrwxrwxrwx 1 a b 5 Mar 01 12:00 ln -> b.txt\r\n"
                                    "\r\n");
    EXPECT_EQ(ok.status(), 0);
    // The "total" line and the blank line are passed over without counting as unreadable. "." and
    // ".." are still entries here, which makes five, and drop out only when the table is built.
    ASSERT_EQ(ok.entries.size(), 5u);
    // Undecodable bytes in a name survive.
    const Listing raw = parseListing("-rw-r--r-- 1 a b 3 Mar 01 12:00 caf\xe9.txt\n");
    ASSERT_EQ(raw.entries.size(), 1u);
    EXPECT_EQ(corvane::fs::encodeName(raw.entries[0].name), QByteArray("caf\xe9.txt"));

    const std::vector<RemoteFileEntry> table = buildRemoteFileTable(ok, std::nullopt);
    QStringList order;
    for (const RemoteFileEntry &e : table)
        order << e.Name + (e.IsDirectory ? "/" : e.IsLink ? "@" : "");
    // Folders come first although "b.txt" sorts before "sub" by name; the link stands among the
    // files.
    EXPECT_EQ(order, (QStringList{"sub/", "b.txt", "ln@"}));
    EXPECT_EQ(table[1].Size, "3");
    EXPECT_EQ(table[1].Permission, "644");

    // One unreadable line empties the table.
    const Listing bad = parseListing("-rw-r--r-- 1 a b 3 Mar 01 12:00 b.txt\nrubbish here\n");
    EXPECT_EQ(bad.status(), 2);
    EXPECT_EQ(bad.unparsedText(), "rubbish here");
    EXPECT_TRUE(buildRemoteFileTable(bad, std::nullopt).empty());
}

// A server's listing is held within bounds: the first unreadable lines are
// shown cut short, and a reply past a limit is refused, not read on.
TEST(FtpListing, HostileReplies)
{
    QByteArray text = "-rw-r--r-- 1 a b 3 Mar 01 12:00 b.txt\n";
    for (int i = 0; i < 7; ++i)
        text += "rubbish " + QByteArray::number(i) + (i == 2 ? QByteArray(10000, 'x') : QByteArray()) + "\r\n";
    const Listing bad = parseListing(text);
    EXPECT_TRUE(bad.refused.isEmpty());
    EXPECT_EQ(bad.status(), 2);
    const QStringList shown = bad.unparsedText().split('\n');
    // Of the seven unreadable lines five are shown, and a sixth line counts the other two.
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[0], "rubbish 0");
    // A line is cut after 200 characters: the 9 of "rubbish 2" and 191 of the x's. It had 9 +
    // 10000, so 10009 - 200 = 9809 are left out.
    EXPECT_EQ(shown[2], "rubbish 2" + QString(191, 'x') + " ... (9809 more characters left out)");
    EXPECT_EQ(shown[5], "... (2 more lines left out)");

    // feed() returns false once the listing is refused, and that ends the loop. The large counts
    // below are therefore never used up: with pieces of 4096 bytes, four make exactly 16384 and
    // the fifth goes over the line limit.
    auto refusal = [](const QByteArray &piece, qint64 times) {
        ListingReader reader;
        for (qint64 i = 0; i < times && reader.feed(piece.constData(), piece.size()); ++i) {
        }
        return reader.finish();
    };
    const Listing many = refusal("-rw-r--r-- 1 a b 3 Mar 01 12:00 f\n", kMaxEntries + 1);
    EXPECT_EQ(many.refused, "the listing holds more than 100000 entries");
    // The entries read before the refusal are kept; only the one past the limit is missing.
    EXPECT_EQ(qsizetype(many.entries.size()), kMaxEntries);
    // An endless line, and endless lines of no entry at all.
    EXPECT_EQ(refusal(QByteArray(4096, 'x'), 1 << 20).refused, "a line of the listing is longer than 16384 bytes");
    // Each line has 8008 bytes, below the line limit, and is no entry, so only the limit on the
    // whole reply can stop it, after about 8380 lines.
    const Listing endless = refusal("total 1" + QByteArray(8000, ' ') + "\n", 1 << 20);
    EXPECT_EQ(endless.refused, "the listing is longer than 64 MiB");
    // Exactly at the limits is still a listing.
    EXPECT_TRUE(parseListing(QByteArray(kMaxLineBytes, 'x')).refused.isEmpty());
}

TEST(FtpListing, NameFilter)
{
    // A part matches anywhere in the name, without regard to letter case, and one matching part is
    // enough: "a;b" keeps "a.TXT" for its a and "Big" for its b. "*" alone keeps everything, but
    // within a longer part it is no wildcard, so "*.txt" keeps nothing. Empty parts match no name.
    const struct { const char *filter; const char *kept; } cases[] = {
        {"txt", "a.TXT mytxtdir report.txt"},
        {"a;b", "a.TXT Big"},
        {"*.txt", ""},
        {"*", "a.TXT Texts mytxtdir report.txt Big"},
        {"", ""},
        {";;", ""},
    };
    const QStringList names{"a.TXT", "Texts", "mytxtdir", "report.txt", "Big"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        const auto parts = splitNameFilter(c.filter);
        QStringList kept;
        for (const QString &n : names)
            if (passesFilter(n, parts))
                kept << n;
        EXPECT_EQ(kept.join(' '), c.kept);
    }
    EXPECT_FALSE(isSafeRemoteName(".."));
    EXPECT_FALSE(isSafeRemoteName("a/b"));
    EXPECT_FALSE(isSafeRemoteName(""));
    // Two dots are refused only as the whole name, not at the start of a longer one.
    EXPECT_TRUE(isSafeRemoteName("..a"));
}

} // namespace

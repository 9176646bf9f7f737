// The FTP listing reader on any reply to LIST. Every line is an entry, a
// line to pass over or an unreadable line kept for the report; an entry has
// a name, a kind, a size that is no negative number and permission digits.
#include "FuzzSupport.h"

#include "FtpListing.h"

using namespace corvane::plugin::ftp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    const Listing listing = parseListing(reply);
    for (const ListingEntry &e : listing.entries) {
        FUZZ_CHECK(!e.name.isEmpty(), "an entry has a name");
        FUZZ_CHECK(!e.name.contains(u'\n'), "a name lies on one line");
        FUZZ_CHECK(e.kind == u"D" || e.kind == u"L" || e.kind == u"F", "an entry has a kind");
        FUZZ_CHECK(e.size >= 0, "a size is no negative number");
        FUZZ_CHECK(e.permission >= 0 && e.permission <= 777, "permission digits");
    }
    FUZZ_CHECK(listing.entries.size() + size_t(listing.unparsed.size()) <= size_t(reply.count('\n')) + 1,
               "no more entries than lines");
    listing.unparsedText();
    return 0;
}

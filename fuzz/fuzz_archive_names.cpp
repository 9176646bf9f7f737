// The checks UnpackArchive makes of an archive's entries before anything is
// written: the entry's name, and where a link stored in it leads. Input: the
// entry name, a zero byte, the link target.
//
// The oracle walks the names as the kernel resolves them in a folder
// without links: a name that is accepted stays inside the folder, and so
// does a link that is accepted, read from the folder its entry lies in.
// Other entries of the archive may be links, so an accepted link never
// steps up after a step down: that step down may enter a link to
// anywhere inside, and the step up then leaves from there.
#include "FuzzSupport.h"

#include "platform/archive/Archive.h"

using namespace corvane;

namespace {

// The depth below the folder that path reaches from depth `from`, or -1
// once it climbs above the folder at any step.
int walk(const QString &path, int from)
{
    int depth = from;
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..")
            --depth;
        else if (part != u".")
            ++depth;
        if (depth < 0)
            return -1;
    }
    return depth;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvfuzz::Input in(data, size);
    const QString name = corvfuzz::utf8(in.until('\0'));
    const QString target = corvfuzz::utf8(in.rest());

    if (!archive::safeEntryName(name))
        return 0;
    FUZZ_CHECK(!name.startsWith(u'/') && walk(name, 0) >= 0, "an accepted name stays inside");
    if (!archive::linkStaysInside(name, target))
        return 0;
    FUZZ_CHECK(!target.startsWith(u'/'), "an accepted link is relative");
    const qsizetype slash = name.lastIndexOf(u'/');
    const int folder = slash < 0 ? 0 : walk(name.left(slash), 0);
    FUZZ_CHECK(walk(target, folder) >= 0, "an accepted link leads inside");
    bool down = false;
    for (const QStringView part : QStringView(target).split(u'/', Qt::SkipEmptyParts)) {
        FUZZ_CHECK(!(down && part == u".."), "an accepted link never climbs after a step down");
        down = down || (part != u"." && part != u"..");
    }
    return 0;
}

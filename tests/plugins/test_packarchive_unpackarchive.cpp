// PackArchive and UnpackArchive on real files, checked against the
// system's own zip, unzip and gcab in both directions, and unpacking of
// hostile archives: names that leave the folder, devices, sizes that would
// fill the disk.
#include "PackArchive.h"
#include "UnpackArchive.h"

#include "core/FileSystem.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using corvane::plugins::unpackarchive::UnpackArchiveCommand;
using corvane::plugins::packarchive::PackArchiveCommand;
using namespace corvane::plugin;
using corvtest::PluginCase;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

// Runs a system tool in dir; answers its exit code (-1: did not run).
int tool(const QString &dir, const QString &program, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

#define REQUIRE_TOOLS(...)                                                                                    \
    for (const char *t : {__VA_ARGS__})                                                                       \
        if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty())                                 \
            GTEST_FAIL() << t << " is not installed (scripts/packages.txt lists it)";

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A ZIP archive, names, kinds and sizes as given (no tool writes the
// hostile ones); a link entry holds its target as data.
struct RawEntry {
    QByteArray name, data;
    bool link = false;
    quint32 mode = 0;     // Unix mode with the kind; 0: a file, or a link when link is set
    bool deflate = false; // compressed, as zip tools store files
    qint64 declared = -1; // the size the archive claims; -1: the true one
    // The offset its central record claims, in a ZIP64 field, in place of
    // the true one.
    std::optional<quint64> claimedOffset;
};
// streamed: as a zip tool writing to a pipe leaves it, sizes after the data
// and no end record pointing to the central directory, so that a reader
// learns no size before the data. zip64: the offsets of the entries and of
// the central directory in the ZIP64 fields and end record, as archives
// past 4 GB hold them.
QByteArray zipOf(const std::vector<RawEntry> &entries, bool streamed = false, bool zip64 = false)
{
    QByteArray out, central;
    auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) { u16(b, quint16(v & 0xffff)); u16(b, quint16(v >> 16)); };
    auto u64 = [&](QByteArray &b, quint64 v) { u32(b, quint32(v & 0xffffffffu)); u32(b, quint32(v >> 32)); };
    for (const RawEntry &e : entries) {
        // raw deflate: the zlib stream of qCompress without its length, header and checksum
        const QByteArray stored = e.deflate ? qCompress(e.data).mid(6).chopped(4) : e.data;
        const quint32 offset = quint32(out.size()), crc = crc32(e.data), csize = quint32(stored.size()),
                      usize = quint32(e.declared >= 0 ? e.declared : e.data.size());
        const quint16 flags = streamed ? 0x08 : 0, method = e.deflate ? 8 : 0;
        const quint32 mode = e.mode ? e.mode : e.link ? 0120777u : 0100644u;
        u32(out, 0x04034b50); u16(out, 20); u16(out, flags); u16(out, method); u16(out, 0); u16(out, 0x21);
        u32(out, streamed ? 0 : crc); u32(out, streamed ? 0 : csize); u32(out, streamed ? 0 : usize);
        u16(out, quint16(e.name.size())); u16(out, 0);
        out += e.name + stored;
        if (streamed) {
            u32(out, 0x08074b50); u32(out, crc); u32(out, csize); u32(out, usize);
        }
        u32(central, 0x02014b50); u16(central, 0x031e); u16(central, 20); u16(central, flags); u16(central, method);
        u16(central, 0); u16(central, 0x21); u32(central, crc); u32(central, csize); u32(central, usize);
        const bool offset64 = zip64 || e.claimedOffset;
        u16(central, quint16(e.name.size())); u16(central, offset64 ? 12 : 0); u16(central, 0); u16(central, 0);
        u16(central, 0); u32(central, mode << 16); u32(central, offset64 ? 0xffffffffu : offset);
        central += e.name;
        if (offset64) {
            u16(central, 0x0001); u16(central, 8); u64(central, e.claimedOffset.value_or(offset));
        }
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    if (streamed)
        return out;
    if (zip64) {
        const quint64 record = quint64(out.size());
        u32(out, 0x06064b50); u64(out, 44); u16(out, 0x032d); u16(out, 45); u32(out, 0); u32(out, 0);
        u64(out, entries.size()); u64(out, entries.size()); u64(out, quint64(central.size())); u64(out, centralOffset);
        u32(out, 0x07064b50); u32(out, 0); u64(out, record); u32(out, 1);
    }
    u32(out, 0x06054b50); u16(out, 0); u16(out, 0); u16(out, zip64 ? 0xffff : quint16(entries.size()));
    u16(out, zip64 ? 0xffff : quint16(entries.size())); u32(out, zip64 ? 0xffffffffu : quint32(central.size()));
    u32(out, zip64 ? 0xffffffffu : centralOffset); u16(out, 0);
    return out;
}

class Archives : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    corvtest::PluginOutcome pack(const QStringList &params, bool autoLog = false)
    {
        return corvtest::runPlugin(packer, QStringLiteral("PackArchive"), params, autoLog);
    }
    corvtest::PluginOutcome unpack(const QStringList &params, bool autoLog = false)
    {
        return corvtest::runPlugin(unpacker, QStringLiteral("UnpackArchive"), params, autoLog);
    }
    QStringList hiddenLeftovers(const QString &dir) const
    {
        QStringList hidden;
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(QLatin1Char('.')))
                hidden << name;
        return hidden;
    }
    QTemporaryDir tmp;
    PackArchiveCommand packer;
    UnpackArchiveCommand unpacker;
};

TEST_F(Archives, PackArchiveCases)
{
    //                1 source           2 over 3 rm  4 zip   5 cab   6 var 7 n  8 scope
    const PluginCase cases[] = {
        {.name = "ZIP beside the source, name into a local variable",
         .params = {"{tmp}/report.txt", "0", "0", "True", "False", "1", "3", "LOCAL"},
         .filesBefore = {{"report.txt", "payload"}},
         .autoLog = true,
         .messages = {"0|ZIP-compressing file [{tmp}/report.txt] to [{tmp}/report.txt.zip]..."},
         .filesAfter = {{"report.txt", "payload"}},
         .localVariables = {{3, "report.txt.zip"}}},
        {.name = "cabinet, source removed, global variable",
         .params = {"{tmp}/a b.txt", "0", "1", "False", "True", "1", "15", "GLOBAL"},
         .filesBefore = {{"a b.txt", "x"}},
         .autoLog = true,
         .messages = {"0|CAB-compressing file [{tmp}/a b.txt] to [{tmp}/a b.txt.cab]...",
                      "0|Removed sourcefile [{tmp}/a b.txt]"},
         .filesAfter = {{"a b.txt", std::nullopt}},
         .globalVariables = {{15, "a b.txt.cab"}}},
        {.name = "missing source: ZIP warns",
         .params = {"{tmp}/none.txt", "1", "1", "True", "False", "0", "", "LOCAL"},
         .messages = {"1|WARNING_PACK-ARCHIVE: Sourcefile [{tmp}/none.txt] not found!"}},
        {.name = "missing source: cabinet fails",
         .params = {"{tmp}/none.txt", "1", "1", "False", "True", "0", "", "LOCAL"},
         .error = true,
         .messages = {"2|ERROR_PACK-ARCHIVE: Sourcefile [{tmp}/none.txt] not found!"}},
        {.name = "a ZIP is not packed into a ZIP",
         .params = {"{tmp}/report.ZIP", "1", "1", "True", "False", "0", "", "LOCAL"},
         .filesBefore = {{"report.ZIP", "z"}},
         .messages = {"1|WARNING_PACK-ARCHIVE: Sourcefile [{tmp}/report.ZIP] is already compressed!"},
         .filesAfter = {{"report.ZIP", "z"}, {"report.ZIP.zip", std::nullopt}}},
        {.name = "existing archive, overwrite off: left untouched",
         .params = {"{tmp}/r.txt", "0", "1", "True", "False", "0", "", "LOCAL"},
         .filesBefore = {{"r.txt", "new"}, {"r.txt.zip", "old archive"}},
         .error = true,
         .messages = {"2|ERROR_PACK-ARCHIVE: File [{tmp}/r.txt.zip] exists & OVERWRITE=OFF, file not compressed!"},
         .filesAfter = {{"r.txt.zip", "old archive"}, {"r.txt", "new"}}},
        {.name = "methods in another spelling are unknown",
         .params = {"{tmp}/r.txt", "1", "0", "true", "False", "0", "", "LOCAL"},
         .filesBefore = {{"r.txt", "new"}},
         .error = true,
         .messages = {"2|ERROR_PACK-ARCHIVE: Unknown compression-method requested!"}},
        {.name = "no variable number: archive written, error, source kept",
         .params = {"{tmp}/r.txt", "1", "1", "True", "False", "1", "", "LOCAL"},
         .filesBefore = {{"r.txt", "new"}},
         .error = true,
         .filesAfter = {{"r.txt", "new"}}},
    };
    corvtest::runPluginCases(packer, QStringLiteral("PackArchive"), cases);
}

TEST_F(Archives, WhatWePackTheSystemToolsUnpackAndTheReverse)
{
    REQUIRE_TOOLS("zip", "unzip", "gcab");
    QByteArray big(3 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((unsigned(i) * 7919u) >> 5);
    writeFile(p("ours/data.bin"), big);

    // Ours packs, theirs unpacks.
    for (const char *method : {"zip", "cab"}) {
        SCOPED_TRACE(method);
        const bool zip = QLatin1String(method) == QLatin1String("zip");
        const auto out = pack({p("ours/data.bin"), "1", "0", zip ? "True" : "False", zip ? "False" : "True",
                               "0", "", "LOCAL"});
        EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
        const QString dir = p(QStringLiteral("theirs-%1").arg(QLatin1String(method)));
        QDir().mkpath(dir);
        const QString archive = p("ours/data.bin.") + QLatin1String(method);
        EXPECT_EQ(zip ? tool(dir, "unzip", {"-q", archive}) : tool(dir, "gcab", {"-x", "-C", dir, archive}), 0);
        EXPECT_EQ(readFile(dir + "/data.bin"), big);
        EXPECT_TRUE(hiddenLeftovers(p("ours")).isEmpty());
    }

    // Theirs packs, ours unpacks.
    QDir().mkpath(p("in"));
    writeFile(p("src/one.txt"), "1");
    writeFile(p("src/two.txt"), "22");
    writeFile(p("src/sub/three.txt"), "333");
    ASSERT_EQ(tool(p("src"), "zip", {"-q", "-r", p("in/data.zip"), "one.txt", "sub", "two.txt"}), 0);
    ASSERT_EQ(tool(p("src"), "gcab", {"-c", "-n", p("in/multi.CAB"), "two.txt", "one.txt"}), 0);
    auto out = unpack({p("in/data.zip"), "0", "1", "1", "2", "GLOBAL"}, true);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.messages, (QStringList{"0|ZIP-decompressing file [" + p("in/data.zip") + "]...",
                                         "0|Removed sourcefile [" + p("in/data.zip") + "]"}));
    EXPECT_EQ(out.globalVariables, (std::map<int, QString>{{2, "data"}}));
    EXPECT_EQ(readFile(p("in/one.txt")), "1");
    EXPECT_EQ(readFile(p("in/two.txt")), "22");
    EXPECT_EQ(readFile(p("in/sub/three.txt")), "333");
    EXPECT_FALSE(QFile::exists(p("in/data.zip")));

    // Of a cabinet only the first file; then that file exists.
    QFile::remove(p("in/one.txt"));
    QFile::remove(p("in/two.txt"));
    out = unpack({p("in/multi.CAB"), "0", "0", "1", "1", "LOCAL"});
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_EQ(out.localVariables, (std::map<int, QString>{{1, "multi"}}));
    EXPECT_EQ(readFile(p("in/two.txt")), "22");
    EXPECT_FALSE(QFile::exists(p("in/one.txt")));
    out = unpack({p("in/multi.CAB"), "0", "1", "0", "", "LOCAL"});
    EXPECT_TRUE(out.error);
    EXPECT_EQ(out.messages, QStringList{"2|ERROR_UNPACK-ARCHIVE: File [" + p("in/two.txt")
                                        + "] exists & OVERWRITE=OFF, file not decompressed!"});
    EXPECT_TRUE(QFile::exists(p("in/multi.CAB")));
    EXPECT_TRUE(hiddenLeftovers(p("in")).isEmpty());
}

// Past the first few MB, writing goes on while earlier parts are already
// on their way to the disk: files well past that come out byte for byte,
// both ways, and an unpacked ZIP entry keeps its time and executable bit.
TEST_F(Archives, LargeFilesComeOutByteForByte)
{
    REQUIRE_TOOLS("zip", "unzip", "gcab");
    // Every line differs, so a block written at the wrong place shows.
    QByteArray big;
    big.reserve(48 << 20);
    for (int line = 0; big.size() < (48 << 20); ++line)
        big += QByteArray::number(line).rightJustified(63, '.') + '\n';
    writeFile(p("src/big.txt"), big);
    const QDateTime stamp(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    QFile src(p("src/big.txt"));
    ASSERT_TRUE(src.open(QIODevice::ReadWrite));
    ASSERT_TRUE(src.setFileTime(stamp, QFileDevice::FileModificationTime));
    src.close();
    QFile::setPermissions(p("src/big.txt"), QFile::permissions(p("src/big.txt")) | QFileDevice::ExeOwner);

    for (const char *method : {"zip", "cab"}) {
        SCOPED_TRACE(method);
        const bool zip = QLatin1String(method) == QLatin1String("zip");
        const QString ext = QLatin1String(method);

        // Theirs packs, ours unpacks.
        const QString in = p("in-") + ext;
        QDir().mkpath(in);
        ASSERT_EQ(zip ? tool(p("src"), "zip", {"-q", "-6", in + "/big.zip", "big.txt"})
                      : tool(p("src"), "gcab", {"-c", "-z", in + "/big.cab", "big.txt"}),
                  0);
        const auto out = unpack({in + "/big." + ext, "0", "0", "0", "", "LOCAL"});
        EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
        EXPECT_TRUE(readFile(in + "/big.txt") == big);
        if (zip) {
            EXPECT_EQ(QFileInfo(in + "/big.txt").lastModified().toUTC(), stamp);
            EXPECT_TRUE(QFile::permissions(in + "/big.txt") & QFileDevice::ExeOwner);
        }
        EXPECT_TRUE(hiddenLeftovers(in).isEmpty());

        // Ours packs, theirs unpacks.
        const auto packed = pack({p("src/big.txt"), "1", "0", zip ? "True" : "False", zip ? "False" : "True", "0",
                                  "", "LOCAL"});
        EXPECT_FALSE(packed.error) << packed.messages.join('\n').toStdString();
        const QString theirs = p("theirs-") + ext;
        QDir().mkpath(theirs);
        const QString archive = p("src/big.txt.") + ext;
        EXPECT_EQ(zip ? tool(theirs, "unzip", {"-q", archive}) : tool(theirs, "gcab", {"-x", "-C", theirs, archive}),
                  0);
        EXPECT_TRUE(readFile(theirs + "/big.txt") == big);
        EXPECT_TRUE(hiddenLeftovers(p("src")).isEmpty());
    }
}

TEST_F(Archives, UnpackArchiveCases)
{
    const PluginCase cases[] = {
        {.name = "not an archive",
         .params = {"{tmp}/notes.txt", "1", "1", "1", "1", "LOCAL"},
         .filesBefore = {{"notes.txt", "n"}},
         .messages = {"1|WARNING_UNPACK-ARCHIVE: File [{tmp}/notes.txt] is not compressed!"},
         .filesAfter = {{"notes.txt", "n"}}},
        {.name = "missing archive",
         .params = {"{tmp}/none.zip", "1", "1", "0", "", "LOCAL"},
         .error = true,
         .messages = {"2|ERROR_UNPACK-ARCHIVE: Sourcefile [{tmp}/none.zip] not found!"}},
        {.name = "a broken ZIP reports its reader's text and is kept",
         .params = {"{tmp}/bad.zip", "1", "1", "1", "1", "LOCAL"},
         .filesBefore = {{"bad.zip", "this is no zip archive"}},
         .error = true,
         .filesAfter = {{"bad.zip", "this is no zip archive"}}},
    };
    corvtest::runPluginCases(unpacker, QStringLiteral("UnpackArchive"), cases);
}

TEST_F(Archives, UnpackingNeverWritesOutsideItsFolderNorOverExistingFiles)
{
    QDir().mkpath(p("box/in"));
    writeFile(p("box/in/keep.txt"), "mine");
    writeFile(p("box/in/evil.zip"),
              zipOf({{"../outside.txt", "x"},
                         {"/tmp/corvane-absolute-test.txt", "x"},
                         {"ok/fine.txt", "fine"},
                         {"keep.txt", "theirs"},
                         {"up", "..", true},
                         {"up/through-link.txt", "x"},
                         {"etc", "/etc", true},
                         {"same", "ok/fine.txt", true}}));
    const auto out = unpack({p("box/in/evil.zip"), "0", "1", "0", "", "LOCAL"});
    EXPECT_TRUE(out.error);
    const QString in = p("box/in");
    EXPECT_EQ(out.messages,
              (QStringList{"1|WARNING_UNPACK-ARCHIVE: File [" + in + "/keep.txt] exists & OVERWRITE=OFF, file not decompressed!",
                           "2|ERROR_UNPACK-ARCHIVE: Entry [../outside.txt] of [" + in + "/evil.zip] leads outside [" + in + "], not decompressed!",
                           "2|ERROR_UNPACK-ARCHIVE: Entry [/tmp/corvane-absolute-test.txt] of [" + in + "/evil.zip] leads outside [" + in + "], not decompressed!",
                           "2|ERROR_UNPACK-ARCHIVE: Entry [up] of [" + in + "/evil.zip] leads outside [" + in + "], not decompressed!",
                           "2|ERROR_UNPACK-ARCHIVE: Entry [etc] of [" + in + "/evil.zip] leads outside [" + in + "], not decompressed!",
                           "1|WARNING_UNPACK-ARCHIVE: Sourcefile [" + in + "/evil.zip] kept: not every file was decompressed"}));
    EXPECT_FALSE(QFile::exists(p("box/outside.txt")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/corvane-absolute-test.txt")));
    EXPECT_EQ(readFile(p("box/in/ok/fine.txt")), "fine");
    EXPECT_EQ(readFile(p("box/in/keep.txt")), "mine");
    EXPECT_EQ(QFileInfo(p("box/in/same")).symLinkTarget(), p("box/in/ok/fine.txt"));
    EXPECT_TRUE(QFile::exists(p("box/in/evil.zip")));

    // With overwrite on, a file is replaced, and a link planted before is
    // never followed out of the folder.
    QFile::link(p("box"), p("box/in/planted"));
    writeFile(p("box/in/evil2.zip"), zipOf({{"keep.txt", "theirs"}, {"planted/escaped.txt", "x"}}));
    const auto again = unpack({p("box/in/evil2.zip"), "1", "0", "0", "", "LOCAL"});
    EXPECT_TRUE(again.error);
    EXPECT_EQ(readFile(p("box/in/keep.txt")), "theirs");
    EXPECT_FALSE(QFile::exists(p("box/escaped.txt")));
    EXPECT_TRUE(hiddenLeftovers(p("box/in")).isEmpty());
}

// Unpacking makes files, folders and links only: devices, sockets, FIFOs
// and entries of unknown kinds are refused and the archive is kept. A FIFO
// entry is refused empty and holding data alike (zip tools that read a pipe
// store its bytes so), in an archive behind data put in front of it and in
// a ZIP64 one too; files and links around them are unpacked.
TEST_F(Archives, UnpackingMakesNoDevicesNorSockets)
{
    const QString in = p("in");
    const std::vector<RawEntry> kinds = {{"chr", "", false, 0020666},
                                         {"blk", "", false, 0060666},
                                         {"sock", "", false, 0140666},
                                         {"odd", "x", false, 0150644},
                                         {"pipe", "piped", false, 0010644, true},
                                         {"file.txt", "fine"},
                                         {"empty pipe", "", false, 0010600},
                                         {"link", "file.txt", true},
                                         {"after.txt", "after"}};
    const std::pair<const char *, QByteArray> forms[] = {
        {"plain", zipOf(kinds)},
        {"after a stub", "#!/bin/sh\nexit 1\n" + zipOf(kinds)},
        {"ZIP64", zipOf(kinds, false, true)},
    };
    for (const auto &[form, bytes] : forms) {
        SCOPED_TRACE(form);
        ASSERT_TRUE(QDir(in).removeRecursively() && QDir().mkpath(in));
        writeFile(in + "/kinds.zip", bytes);
        const auto out = unpack({in + "/kinds.zip", "1", "1", "0", "", "LOCAL"});
        EXPECT_TRUE(out.error);
        QStringList expected;
        for (const QString name : {"chr", "blk", "sock", "odd", "pipe", "empty pipe"}) {
            expected << "2|ERROR_UNPACK-ARCHIVE: Entry [" + name + "] of [" + in
                            + "/kinds.zip] is not a file or folder, not decompressed!";
            struct stat st{};
            EXPECT_NE(::lstat(QFile::encodeName(in + "/" + name).constData(), &st), 0) << name.toStdString();
        }
        expected << "1|WARNING_UNPACK-ARCHIVE: Sourcefile [" + in
                        + "/kinds.zip] kept: not every file was decompressed";
        EXPECT_EQ(out.messages, expected);
        EXPECT_EQ(readFile(in + "/file.txt"), "fine");
        EXPECT_EQ(readFile(in + "/after.txt"), "after");
        EXPECT_EQ(QFileInfo(in + "/link").symLinkTarget(), in + "/file.txt");
    }
}

// An archive whose central directory claims offsets for its entries that
// lie anywhere, up to the largest a ZIP64 field holds, behind data put in
// front of it: each offset is bounded by the archive's size before it is
// used, and the archive is refused whole, with nothing unpacked.
TEST_F(Archives, OffsetsTheCentralDirectoryClaimsAreBounded)
{
    const QString in = p("in");
    for (const quint64 claimed : {quint64(0x7fffffffffffffff), quint64(0xfffffffffffffff0), quint64(1) << 40}) {
        SCOPED_TRACE(claimed);
        ASSERT_TRUE(QDir(in).removeRecursively() && QDir().mkpath(in));
        writeFile(in + "/lying.zip",
                  "#!/bin/sh\nexit 1\n"
                      + zipOf({{.name = "pipe", .data = "piped", .mode = 0010644, .claimedOffset = claimed},
                               {.name = "file.txt", .data = "fine"}}));
        const auto out = unpack({in + "/lying.zip", "1", "1", "0", "", "LOCAL"});
        EXPECT_TRUE(out.error);
        ASSERT_FALSE(out.messages.isEmpty());
        EXPECT_TRUE(out.messages.first().startsWith("2|ERROR_UNPACK-ARCHIVE: Could not decompress file [" + in
                                                    + "/lying.zip]"))
            << out.messages.first().toStdString();
        EXPECT_EQ(QDir(in).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                  QStringList{"lying.zip"});
    }
}

// The free space of the target folder as a test sets it: the margin that
// stays free and `room` bytes more, in blocks of 4 KB; *asked receives the
// folder it was read for.
corvane::archive::FreeSpaceReader freeSpaceWithRoom(quint64 room, QString *asked = nullptr)
{
    return [=](const QString &folder) {
        if (asked)
            *asked = folder;
        return corvane::archive::FreeSpace{corvane::archive::kFreeSpaceMargin + room, 4096};
    };
}

QStringList everythingIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// An archive whose files, in whole blocks, would not fit in the free space
// less the margin is refused before anything is written, ZIP and cabinet
// alike; one that just fits is unpacked.
TEST_F(Archives, UnpackingRefusesWhatTheFreeSpaceCannotHold)
{
    REQUIRE_TOOLS("gcab");
    // Either takes 122,880 bytes: three files of 40,000 bytes in 10 blocks
    // each, or one of 120,000 bytes in 30 blocks.
    const QByteArray part(40000, 'd');
    writeFile(p("in/three.zip"), zipOf({{"sub/a", part, false, 0, true},
                                        {"sub/b", part, false, 0, true},
                                        {"sub/c", part, false, 0, true}}));
    writeFile(p("src/big.bin"), QByteArray(120000, 'c'));
    ASSERT_EQ(tool(p("src"), "gcab", {"-c", "-z", p("in/big.cab"), "big.bin"}), 0);
    const QString margin = QString::number(corvane::archive::kFreeSpaceMargin);
    for (const char *archive : {"three.zip", "big.cab"}) {
        for (const quint64 room : {quint64(122879), quint64(122880)}) {
            SCOPED_TRACE(std::string(archive) + " with room for " + std::to_string(room));
            QString asked;
            unpacker.freeSpace = freeSpaceWithRoom(room, &asked);
            const QString path = p("in/") + archive;
            const auto out = unpack({path, "0", "0", "0", "", "LOCAL"});
            EXPECT_EQ(asked, p("in"));
            if (room < 122880) {
                EXPECT_TRUE(out.error);
                EXPECT_EQ(out.messages,
                          QStringList{"2|ERROR_UNPACK-ARCHIVE: Could not decompress file [" + path
                                      + "] [Not enough free space in [" + p("in")
                                      + "]: the archive's files take 122880 bytes, "
                                      + QString::number(corvane::archive::kFreeSpaceMargin + room)
                                      + " bytes are free and " + margin + " must stay free]"});
                EXPECT_EQ(everythingIn(p("in")), (QStringList{"big.cab", "three.zip"}));
                continue;
            }
            EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
            if (QLatin1String(archive) == QLatin1String("three.zip")) {
                EXPECT_EQ(readFile(p("in/sub/c")), part);
                QDir(p("in/sub")).removeRecursively();
            } else {
                EXPECT_EQ(readFile(p("in/big.bin")).size(), 120000);
                QFile::remove(p("in/big.bin"));
            }
        }
    }
}

// No file is written beyond the size the archive declares for it, nor,
// where it declares none, beyond the free space less the margin: the
// unpacking stops there, no file of it gets its name and nothing of it is
// left behind.
TEST_F(Archives, UnpackingStopsWhenAFileOutgrowsWhatWasDeclared)
{
    // libarchive finds an entry's size wrong only at its end: past the
    // first block it has handed the data on.
    const QByteArray bomb(8 << 20, '\0');
    const struct {
        const char *name;
        QByteArray zip;
        quint64 room;
        QString why;
    } cases[] = {
        {"declares 1,000 bytes and inflates to 8 MB",
         zipOf({{"a.txt", "first"}, {"bomb.bin", bomb, false, 0, true, 1000}}), quint64(1) << 30,
         "Entry [bomb.bin] is larger than the 1000 bytes it declares, not decompressed"},
        {"streamed, declares nothing, inflates past the room",
         zipOf({{"a.txt", "first"}, {"bomb.bin", bomb, false, 0, true}}, true), 500000,
         "Entry [bomb.bin] would leave less than " + QString::number(corvane::archive::kFreeSpaceMargin)
             + " bytes free in [" + p("in") + "], not decompressed"},
    };
    const QString path = p("in/x.zip");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.zip);
        unpacker.freeSpace = freeSpaceWithRoom(c.room);
        const auto out = unpack({path, "1", "1", "0", "", "LOCAL"});
        EXPECT_TRUE(out.error);
        EXPECT_EQ(out.messages,
                  QStringList{"2|ERROR_UNPACK-ARCHIVE: Could not decompress file [" + path + "] [" + c.why + "]"})
            << out.messages.join('\n').toStdString();
        EXPECT_EQ(everythingIn(p("in")), QStringList{"x.zip"});
    }
    // With room for it, the streamed archive comes out whole.
    unpacker.freeSpace = freeSpaceWithRoom(16 << 20);
    const auto out = unpack({path, "1", "1", "0", "", "LOCAL"});
    EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
    EXPECT_TRUE(readFile(p("in/bomb.bin")) == bomb);
    EXPECT_EQ(readFile(p("in/a.txt")), "first");
}

// A FIFO is neither packed nor unpacked: reading it would wait for a
// writer for ever. Errors of the archive code carry the command's tag.
TEST_F(Archives, FifosAreRefusedAndErrorsCarryTheTag)
{
    for (const char *name : {"pipe.txt", "pipe.zip", "pipe.cab"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(p(name)).constData(), 0600), 0) << name;
    for (const char *method : {"zip", "cab"}) {
        SCOPED_TRACE(method);
        const bool zip = QLatin1String(method) == QLatin1String("zip");
        const auto packed = pack({p("pipe.txt"), "1", "0", zip ? "True" : "False", zip ? "False" : "True", "0", "",
                                  "LOCAL"});
        EXPECT_TRUE(packed.error);
        EXPECT_EQ(packed.messages, QStringList{"2|ERROR_PACK-ARCHIVE: Could not " + QString(method).toUpper()
                                               + "-compress file [" + p("pipe.txt") + "] [[" + p("pipe.txt")
                                               + "] is not an ordinary file]"});
        const QString archive = p("pipe.") + method;
        const auto unpacked = unpack({archive, "1", "1", "0", "", "LOCAL"});
        EXPECT_TRUE(unpacked.error);
        EXPECT_EQ(unpacked.messages, QStringList{"2|ERROR_UNPACK-ARCHIVE: Could not decompress file [" + archive
                                                 + "] [[" + archive + "] is not an ordinary file]"});
    }
    writeFile(p("bad.zip"), "this is no zip archive");
    const auto bad = unpack({p("bad.zip"), "1", "1", "0", "", "LOCAL"});
    ASSERT_EQ(bad.messages.size(), 1);
    EXPECT_TRUE(
        bad.messages[0].startsWith("2|ERROR_UNPACK-ARCHIVE: Could not decompress file [" + p("bad.zip") + "] ["))
        << bad.messages[0].toStdString();
    EXPECT_EQ(everythingIn(tmp.path()), (QStringList{"bad.zip", "pipe.cab", "pipe.txt", "pipe.zip"}));
}

// A source that is a symbolic link is refused, whatever it leads to; an
// archive is no more open than its source; a read-only archive is never
// replaced, also when root runs the command.
TEST_F(Archives, PackingKeepsWhatTheSourceKeepsPrivate)
{
    const QString secret = writeFile(p("private/secret.txt"), "only for the owner");
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir().mkpath(p("in"));
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(p("in/link.txt")).constData()), 0);
    const QString shared = writeFile(p("in/shared.txt"), "for the group");
    ::chmod(QFile::encodeName(shared).constData(), 0640);
    ::chmod(QFile::encodeName(secret).constData(), 0600);
    const mode_t mask = ::umask(022);
    for (const char *method : {"zip", "cab"}) {
        SCOPED_TRACE(method);
        const bool zip = QLatin1String(method) == QLatin1String("zip");
        const QString t = zip ? "True" : "False", f = zip ? "False" : "True", ext = QLatin1String(".") + method;
        const auto link = pack({p("in/link.txt"), "1", "1", t, f, "0", "", "LOCAL"});
        EXPECT_TRUE(link.error);
        EXPECT_EQ(link.messages, QStringList{"2|ERROR_PACK-ARCHIVE: Sourcefile [" + p("in/link.txt")
                                             + "] is a symbolic link, file not compressed!"});
        EXPECT_FALSE(QFileInfo::exists(p("in/link.txt") + ext));
        EXPECT_TRUE(QFileInfo(p("in/link.txt")).isSymLink());

        for (const auto &[source, mode] : {std::pair{secret, 0600}, std::pair{shared, 0640}}) {
            const auto out = pack({source, "1", "0", t, f, "0", "", "LOCAL"});
            EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
            struct stat st{};
            ASSERT_EQ(::stat(QFile::encodeName(source + ext).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, mode_t(mode)) << source.toStdString();
        }

        // Read-only: refused with overwrite on, the old archive kept.
        const QString archive = writeFile(p("ro.txt") + ext, "old archive");
        writeFile(p("ro.txt"), "new");
        ::chmod(QFile::encodeName(archive).constData(), 0444);
        const auto ro = pack({p("ro.txt"), "1", "1", t, f, "0", "", "LOCAL"});
        EXPECT_TRUE(ro.error);
        EXPECT_EQ(ro.messages, QStringList{"2|ERROR_PACK-ARCHIVE: Could not " + QString(method).toUpper()
                                           + "-compress file [" + p("ro.txt") + "] [Cannot replace read-only file ["
                                           + archive + "]]"});
        EXPECT_EQ(readFile(archive), "old archive");
        EXPECT_TRUE(QFileInfo::exists(p("ro.txt")));
        EXPECT_TRUE(hiddenLeftovers(p("in")).isEmpty());
    }
    ::umask(mask);
}

// Unpacking never overwrites a read-only file, also when root runs it; the
// archive is kept and the command fails.
TEST_F(Archives, UnpackingNeverReplacesAReadOnlyFile)
{
    REQUIRE_TOOLS("gcab");
    writeFile(p("src/a.txt"), "theirs");
    writeFile(p("src/b.txt"), "theirs too");
    writeFile(p("in/data.zip"), zipOf({{"a.txt", "theirs"}, {"b.txt", "theirs too"}}));
    ASSERT_EQ(tool(p("src"), "gcab", {"-c", p("in/data.cab"), "a.txt"}), 0);
    const QString mine = writeFile(p("in/a.txt"), "mine");
    ::chmod(QFile::encodeName(mine).constData(), 0444);
    for (const char *archive : {"data.zip", "data.cab"}) {
        SCOPED_TRACE(archive);
        const auto out = unpack({p("in/") + archive, "1", "1", "1", "1", "LOCAL"});
        EXPECT_TRUE(out.error);
        EXPECT_EQ(out.messages, QStringList{"2|ERROR_UNPACK-ARCHIVE: Could not decompress file [" + p("in/")
                                            + archive + "] [Cannot replace read-only file [" + mine + "]]"});
        EXPECT_EQ(readFile(mine), "mine");
        EXPECT_TRUE(out.localVariables.empty());
        EXPECT_TRUE(QFileInfo::exists(p("in/") + archive));
    }
    EXPECT_EQ(readFile(p("in/b.txt")), "theirs too"); // the other entry is written
}

// Files of a big archive are named in rounds; entries keep their order
// against each other: a later entry of the same name, and a link to an
// earlier file, see what came before them.
TEST_F(Archives, ManyEntriesAreWrittenInTheirOrder)
{
    std::vector<RawEntry> entries;
    // More than the files held open at once (at most 512): two rounds.
    for (int i = 0; i < 700; ++i)
        entries.push_back({QStringLiteral("many/f%1.txt").arg(i, 4, 10, QLatin1Char('0')).toUtf8(), QByteArray::number(i)});
    entries.push_back({"twice.txt", "first"});
    entries.push_back({"many/link", "f0001.txt", true});
    entries.push_back({"twice.txt", "second"});
    writeFile(p("in/many.zip"), zipOf(entries));
    for (const char *overwrite : {"0", "1"}) {
        SCOPED_TRACE(overwrite);
        QDir(p("in/many")).removeRecursively();
        QFile::remove(p("in/twice.txt"));
        const auto out = unpack({p("in/many.zip"), overwrite, "0", "0", "", "LOCAL"});
        EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
        EXPECT_EQ(QDir(p("in/many")).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 701);
        EXPECT_EQ(readFile(p("in/many/f0699.txt")), "699");
        EXPECT_EQ(readFile(p("in/many/link")), "1");
        EXPECT_EQ(readFile(p("in/twice.txt")), QLatin1String(overwrite) == QLatin1String("1") ? "second" : "first");
        EXPECT_TRUE(hiddenLeftovers(p("in/many")).isEmpty());
    }
}

// A name that is not UTF-8 goes into an archive and comes out byte for
// byte.
TEST_F(Archives, NamesThatAreNotUtf8ComeBackAsTheyWere)
{
    const QByteArray name = "caf\xe9.txt";
    const QString source = p("in/") + corvane::fs::decodeName(name);
    QDir().mkpath(p("in"));
    const QByteArray encoded = corvane::fs::encodeName(source);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
    for (const char *method : {"zip", "cab"}) {
        SCOPED_TRACE(method);
        const bool zip = QLatin1String(method) == QLatin1String("zip");
        const auto packed = pack({source, "1", "1", zip ? "True" : "False", zip ? "False" : "True", "0", "", "LOCAL"});
        EXPECT_FALSE(packed.error) << packed.messages.join('\n').toStdString();
        EXPECT_NE(::access(encoded.constData(), F_OK), 0); // removed
        const auto out = unpack({source + QLatin1Char('.') + QLatin1String(method), "0", "1", "0", "", "LOCAL"});
        EXPECT_FALSE(out.error) << out.messages.join('\n').toStdString();
        QStringList names;
        corvane::fs::listNames(p("in"), &names);
        EXPECT_EQ(names, QStringList{corvane::fs::decodeName(name)});
    }
    ::unlink(encoded.constData());
}

// A link whose target steps down and then up again is read lexically as
// staying inside, but the step down may enter a link of the same archive
// (made before or after it) that names the folder itself: the step up then
// leaves the folder.
TEST_F(Archives, LinksThatClimbBackThroughAnotherLinkAreRefusedInEitherOrder)
{
    for (const bool linkFirst : {false, true}) {
        SCOPED_TRACE(linkFirst ? "climbing link first" : "link to the folder first");
        const QString box = p(linkFirst ? "b1" : "b2");
        QDir().mkpath(box + "/in/d");
        const RawEntry self{"s", ".", true}, climb{"l", "s/../outside.txt", true};
        writeFile(box + "/in/a.zip",
                  zipOf({linkFirst ? climb : self, linkFirst ? self : climb, {"d/up", "../s/in.txt", true}}));
        writeFile(box + "/outside.txt", "secret");
        const auto out = unpack({box + "/in/a.zip", "0", "0", "0", "", "LOCAL"});
        EXPECT_TRUE(out.error);
        EXPECT_TRUE(out.messages.contains("2|ERROR_UNPACK-ARCHIVE: Entry [l] of [" + box + "/in/a.zip] leads outside ["
                                          + box + "/in], not decompressed!"))
            << out.messages.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo(box + "/in/l").isSymLink());
        // Climbing first and only then stepping down stays possible.
        EXPECT_EQ(QFileInfo(box + "/in/d/up").symLinkTarget(), box + "/in/s/in.txt");
    }
}

TEST_F(Archives, DialogsKeepTheirParameters)
{
    using namespace corvane::plugins;
    const QStringList packStored{"/in/a.txt", "0", "1", "False", "True", "1", "3", "GLOBAL"};
    FormModel pm(packarchive::setupForm());
    pm.load(packarchive::toForm(QStringList{QString()} + packStored));
    EXPECT_EQ(pm.choiceIndex("optMethod"), 1);
    ASSERT_TRUE(pm.save().has_value());
    EXPECT_EQ(packarchive::fromForm(*pm.save()), packStored);

    const QStringList unpackStored{"/in/a.zip", "1", "0", "1", "4", "LOCAL"};
    FormModel um(unpackarchive::setupForm());
    um.load(unpackarchive::toForm(QStringList{QString()} + unpackStored));
    ASSERT_TRUE(um.save().has_value());
    EXPECT_EQ(unpackarchive::fromForm(*um.save()), unpackStored);
    um.setText("txtSourceFile", QString());
    EXPECT_FALSE(um.save().has_value());
}

} // namespace

/*
 * Exercises the fs operations on real files in temporary folders, checking both the reported
 * result and what is left on disk afterwards. Many tests build a small tree, call an operation and
 * then list the folder, hidden entries included, so that a forgotten temporary shows up as an
 * extra name. Tests that need a second file system, user extended attributes or leases skip
 * themselves where the machine has none. Two tests fork a child that dies by SIGKILL, to see what
 * an interrupted copy or batch leaves behind. The tests of name decoding and wildcards touch no
 * disk, while the umask test changes process-wide state and has to restore it.
 */
#include "core/FileSystem.h"
#include "core/StagedFiles.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

// Whole seconds in UTC, so neither sub-second rounding nor the local time zone can disturb a
// comparison. A copy that did not carry the time over would show the present instead.
QDateTime oldTime() { return QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6), Qt::UTC); }

// The assertions return from this helper, not from the test that calls it; the test goes on with
// the failure recorded.
void setMtime(const QString &path, const QDateTime &t)
{
    // QFile sets times only on an open file. ReadWrite keeps the content, whereas WriteOnly alone
    // would truncate it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// Hidden and System bring in dot names and special files, which is how leftover temporaries are
// noticed. Subfolders are not listed. The result is sorted by name, so it can be compared with a
// literal list.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A second file system for the cross-device paths, when the machine has one.
bool otherFileSystem(const QString &a, const QString &b)
{
    // Two paths lie on different file systems when their device numbers differ. If either stat
    // fails the answer is false, and the caller treats that as having no second file system.
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

} // namespace

// googletest builds a new fixture object for each test, so each one starts with an empty folder of
// its own, and QTemporaryDir removes it at the end.
class FileSystemTest : public ::testing::Test {
protected:
    // Forms a path below the temporary folder; it creates nothing.
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    QTemporaryDir tmp;
};

TEST_F(FileSystemTest, MoveReplacesTargetAtomicallyWithinOneFileSystem)
{
    // Nothing here makes in/ or out/, so the test relies on writeFile to create missing parent
    // folders.
    writeFile(p("in/a.txt"), "new");
    writeFile(p("out/a.txt"), "old");
    QString err;
    ASSERT_TRUE(fs::moveFile(p("in/a.txt"), p("out/a.txt"), true, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(p("in/a.txt")));
    EXPECT_EQ(readFile(p("out/a.txt")), "new");
    // One entry means that the replaced file left neither a backup nor a temporary beside it.
    EXPECT_EQ(entries(p("out")), QStringList{"a.txt"});
}

TEST_F(FileSystemTest, RefusedMovesAndCopiesLoseNothing)
{
    // One way for a move or copy to be refused. prepare sets up the target before the call;
    // targetKept is true where the target is a separate plain file whose "old" content must
    // survive. It is false where the target is a folder, a link to the source or the source
    // itself.
    struct Case {
        const char *name;
        bool replace;
        std::function<void(const QString &src, const QString &dst)> prepare;
        bool targetKept;
    };
    const std::vector<Case> cases = {
        {"target exists, no replace", false, [](auto, auto d) { writeFile(d, "old"); }, true},
        {"read-only target", true,
         [](auto, auto d) { writeFile(d, "old"); ASSERT_TRUE(fs::setReadOnly(d, true)); }, true},
        {"directory target", true, [](auto, auto d) { QDir().mkpath(d); }, false},
        {"target is the source", true, [](auto s, auto d) { ASSERT_TRUE(QFile::link(s, d)); }, false},
        {"same path", true, [](auto, auto) {}, false},
    };
    for (const auto &c : cases) {
        // Both operations must refuse the same cases, so each row runs twice.
        for (bool move : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
            // A fresh folder per run keeps a read-only target or a link from one run out of the
            // next.
            QTemporaryDir d;
            const QString src = writeFile(d.filePath("src.txt"), "payload");
            // The "same path" row is recognised by its name, so renaming it in the table would
            // turn it into an ordinary copy to a target that does not exist, which is no refusal.
            const QString dst = QString(c.name) == "same path" ? src : d.filePath("dst.txt");
            c.prepare(src, dst);
            QString err;
            const bool ok = move ? fs::moveFile(src, dst, c.replace, &err)
                                 : fs::copyFile(src, dst, c.replace, &err);
            EXPECT_FALSE(ok);
            EXPECT_FALSE(err.isEmpty());
            // This matters most where the target is the source or a link to it: writing to the
            // target first would destroy the only copy of the data.
            EXPECT_EQ(readFile(src), "payload");
            if (c.targetKept) {
                EXPECT_EQ(readFile(dst), "old");
            }
            // corvtmp is part of the temporary names, so a refused operation must have cleaned up
            // or never begun.
            EXPECT_FALSE(entries(d.path()).join(",").contains("corvtmp"));
        }
    }
    // A source that does not exist: the message has to contain its name, and no empty target may
    // appear.
    QString err;
    EXPECT_FALSE(fs::moveFile(p("missing"), p("x"), true, &err));
    EXPECT_TRUE(err.contains("missing"));
    EXPECT_FALSE(QFile::exists(p("x")));
}

TEST_F(FileSystemTest, CopyKeepsModificationTimeModeAndLeavesNoTemporary)
{
    // 200003 bytes in all. The different ending makes a copy that stops early, or loses its last
    // partial block, compare unequal.
    const QString src = writeFile(p("src.bin"), QByteArray(200000, 'x') + "end");
    setMtime(src, oldTime());
    writeFile(p("out/dst.bin"), "previous");
    QString err;
    ASSERT_TRUE(fs::copyFile(src, p("out/dst.bin"), true, &err)) << err.toStdString();
    EXPECT_EQ(readFile(p("out/dst.bin")), readFile(src));
    EXPECT_EQ(QFileInfo(p("out/dst.bin")).lastModified().toUTC(), oldTime());
    EXPECT_EQ(entries(p("out")), QStringList{"dst.bin"});
    // the same without waiting for the disk
    ASSERT_TRUE(fs::copyFileUnsynced(src, p("out/dst.bin"), true, &err)) << err.toStdString();
    EXPECT_EQ(readFile(p("out/dst.bin")), readFile(src));
    EXPECT_EQ(QFileInfo(p("out/dst.bin")).lastModified().toUTC(), oldTime());
    EXPECT_EQ(entries(p("out")), QStringList{"dst.bin"});
    // The target exists by now, so without replace the unsynced variant has to refuse as well.
    EXPECT_FALSE(fs::copyFileUnsynced(src, p("out/dst.bin"), false, &err));

    ASSERT_TRUE(fs::setReadOnly(src, true));
    ASSERT_TRUE(fs::copyFile(src, p("ro.bin"), false, &err)) << err.toStdString();
    EXPECT_TRUE(fs::isReadOnly(p("ro.bin"))) << "the read-only attribute travels with a copy";
}

TEST_F(FileSystemTest, MoveAcrossFileSystemsCopiesThenDeletesSource)
{
    // /dev/shm is normally a tmpfs of its own, but that is not taken for granted: the device
    // numbers are compared before the test goes on.
    QTemporaryDir other(QStringLiteral("/dev/shm/corvfs-XXXXXX"));
    if (!other.isValid() || !otherFileSystem(tmp.path(), other.path()))
        GTEST_SKIP() << "no second file system";
    const QString src = writeFile(p("a.txt"), "cross");
    setMtime(src, oldTime());
    writeFile(other.filePath("a.txt"), "old");
    QString err;
    // rename(2) cannot cross file systems, so the data must be copied into a new file. That file
    // would get the current time unless the old one is set on it explicitly.
    ASSERT_TRUE(fs::moveFile(src, other.filePath("a.txt"), true, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(readFile(other.filePath("a.txt")), "cross");
    EXPECT_EQ(QFileInfo(other.filePath("a.txt")).lastModified().toUTC(), oldTime());
    EXPECT_EQ(entries(other.path()), QStringList{"a.txt"});

    // A copy that cannot be made leaves the source where it was.
    writeFile(src, "stay");
    // The target folder does not exist, so the copy fails. The source may be deleted only after a
    // complete copy, hence it must still read "stay".
    EXPECT_FALSE(fs::moveFile(src, other.filePath("no/such/dir/a.txt"), true, &err));
    EXPECT_EQ(readFile(src), "stay");
    // Without replace, an existing target on the other side is kept.
    EXPECT_FALSE(fs::moveFile(src, other.filePath("a.txt"), false, &err));
    EXPECT_EQ(readFile(other.filePath("a.txt")), "cross");
    EXPECT_EQ(readFile(src), "stay");
}

TEST_F(FileSystemTest, ReadOnlyFilesAreNotDeleted)
{
    const QString f = writeFile(p("f.txt"), "x");
    EXPECT_FALSE(fs::isReadOnly(f));
    ASSERT_TRUE(fs::setReadOnly(f, true));
    EXPECT_TRUE(fs::isReadOnly(f));
    QString err;
    // The refusal has to come from removeFile itself: on POSIX systems unlinking needs write
    // permission on the folder, not on the file, so the kernel would let a read-only file go.
    EXPECT_FALSE(fs::removeFile(f, &err));
    EXPECT_TRUE(err.contains("read-only"));
    EXPECT_TRUE(QFile::exists(f));
    ASSERT_TRUE(fs::setReadOnly(f, false));
    EXPECT_TRUE(fs::removeFile(f, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(f));
    // Removing a file that is already gone counts as a failure, not as success with nothing to do.
    EXPECT_FALSE(fs::removeFile(f, &err));
    QDir().mkpath(p("dir"));
    // A folder is refused too, even an empty one.
    EXPECT_FALSE(fs::removeFile(p("dir"), &err));
}

TEST_F(FileSystemTest, AttributeLettersRoundTripWithoutRenaming)
{
    const QString f = writeFile(p("plain.txt"), "x");
    int flags = -1;
    QString err;
    ASSERT_TRUE(fs::readAttributes(f, &flags, &err)) << err.toStdString();
    EXPECT_EQ(flags, fs::NoAttributes);
    // This write doubles as the probe for extended attributes: if the file system does not take
    // them, the rest of the test is skipped.
    if (!fs::writeAttributes(f, fs::Hidden | fs::Archive, &err))
        GTEST_SKIP() << "no user extended attributes here: " << err.toStdString();
    EXPECT_TRUE(fs::readAttributes(f, &flags));
    EXPECT_EQ(flags, fs::Hidden | fs::Archive);
    EXPECT_TRUE(fs::isHidden(f));
    EXPECT_FALSE(fs::isSystem(f));
    // The second argument is the set to add, the third the set to clear: Hidden and Archive go,
    // System comes, and System alone remains.
    ASSERT_TRUE(fs::changeAttributes(f, fs::System, fs::Hidden | fs::Archive));
    EXPECT_TRUE(fs::readAttributes(f, &flags));
    EXPECT_EQ(flags, fs::System);
    EXPECT_TRUE(fs::isSystem(f));
    EXPECT_FALSE(fs::isHidden(f));
    // Hiding a file must not put a dot in front of its name.
    EXPECT_EQ(entries(tmp.path()), QStringList{"plain.txt"});

    // A dot name is hidden whatever is stored, and clearing keeps the name.
    const QString dot = writeFile(p(".dot"), "x");
    EXPECT_TRUE(fs::isHidden(dot));
    ASSERT_TRUE(fs::writeAttributes(dot, fs::NoAttributes));
    EXPECT_TRUE(fs::isHidden(dot));
    EXPECT_TRUE(QFile::exists(dot));

    EXPECT_FALSE(fs::readAttributes(p("missing"), &flags, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST_F(FileSystemTest, MakePathReportsCreatedLevelsAndFilesInTheWay)
{
    // Level a exists beforehand, so it must not be reported as created below.
    QDir().mkpath(p("a"));
    QStringList created;
    QString err;
    ASSERT_TRUE(fs::makePath(p("a/b/c/"), &created, &err)) << err.toStdString();
    // New levels are listed from the outermost inwards, and the trailing slash of "a/b/c/" adds no
    // empty level.
    EXPECT_EQ(created, (QStringList{p("a/b"), p("a/b/c")}));
    EXPECT_TRUE(QFileInfo(p("a/b/c")).isDir());
    // Emptied so that anything found in it afterwards comes from the second call, which has
    // nothing left to create.
    created.clear();
    EXPECT_TRUE(fs::makePath(p("a/b/c"), &created));
    EXPECT_TRUE(created.isEmpty());

    // A plain file where a folder is needed must stop the call, since no level can be made beneath
    // it.
    writeFile(p("file"), "x");
    EXPECT_FALSE(fs::makePath(p("file/sub"), &created, &err));
    EXPECT_TRUE(err.contains("file"));
    EXPECT_FALSE(QFile::exists(p("file/sub")));
}

TEST_F(FileSystemTest, FileInUseSeesOpenDescriptorsOfAnyProcess)
{
    const QString f = writeFile(p("busy.txt"), "x");
    EXPECT_FALSE(fs::isFileInUse(f));
    {
        // Lives in its own block so that the descriptor is closed before the file is probed again.
        QFile own(f);
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_TRUE(fs::isFileInUse(f));
    }
    EXPECT_FALSE(fs::isFileInUse(f));

    QProcess child;
    // The shell opens the file, passed as $1, on descriptor 3 and prints only after that, so
    // output means the file is already open. It then blocks in read, keeping the descriptor until
    // its input ends.
    child.start("/bin/sh", {"-c", "exec 3<\"$1\"; echo ready; read x", "sh", f});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    EXPECT_TRUE(fs::isFileInUse(f));
    // End of input releases the read; the shell exits and its descriptor closes with it.
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_FALSE(fs::isFileInUse(f));
}

// A lease that another open breaks signals the holder; that must not end
// the program that probes files.
TEST_F(FileSystemTest, ABrokenLeaseDoesNotEndTheProgram)
{
    const QString f = writeFile(p("leased.txt"), "x");
    const QByteArray native = QFile::encodeName(f);
    const int holder = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A negative result means leases do not work here, 0 that the write lease was granted, and 1
    // that another open descriptor prevents it.
    const int probed = fs::probeWriteLease(holder);
    if (probed < 0) {
        ::close(holder);
        GTEST_SKIP() << "no leases here";
    }
    EXPECT_EQ(probed, 0);
    // The granted lease is still held (it goes with the descriptor): the
    // second open breaks it and raises the signal.
    const int other = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // With O_NONBLOCK the conflicting open fails at once instead of waiting for the holder to give
    // up the lease. The holder is still sent SIGIO, whose default action would terminate the
    // process.
    EXPECT_LT(other, 0);
    EXPECT_EQ(::fcntl(holder, F_SETLEASE, F_UNLCK), 0);
    // Still here; and with a second descriptor open no lease is granted.
    const int second = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    // A write lease requires that no other descriptor has the file open, and second now does.
    EXPECT_EQ(fs::probeWriteLease(holder), 1);
    ::close(second);
    ::close(holder);
}

// Names are bytes: whatever a listing returns comes back byte for byte.
TEST(FileNames, DecodeAndEncodeKeepEveryByte)
{
    const QList<QByteArray> names = {
        "plain.txt",
        "r\xC3\xA9sum\xC3\xA9.txt",     // UTF-8
        "r\xE9sum\xE9.txt",             // Latin-1
        "\xED\xA0\x80 surrogate.txt",   // UTF-8 form of a surrogate: not valid
        "\xC0\xAF overlong",            // overlong "/"
        "cut \xE2\x82",                 // sequence cut short at the end
        "\xF0\x9F\x93\x84 page",        // four bytes
        "\xF4\x90\x80\x80 beyond",      // above U+10FFFF
        "mixed \xFF\xC3\xA9\x80",
    };
    for (const QByteArray &n : names) {
        const QString decoded = fs::decodeName(n);
        EXPECT_EQ(fs::encodeName(decoded), n) << n.toHex().toStdString();
        // fromUtf8 puts replacement characters where bytes are invalid, so such names do not
        // survive the round trip: the \xE9 of the Latin-1 name comes back as \xEF\xBF\xBD.
        // Equality therefore tells valid UTF-8 apart.
        const bool valid = QString::fromUtf8(n).toUtf8() == n;
        EXPECT_EQ(fs::hasUndecodedBytes(decoded), !valid) << n.toHex().toStdString();
        if (valid) {
            // Valid names must decode to the ordinary Qt string, so that they compare equal to
            // strings obtained elsewhere.
            EXPECT_EQ(decoded, QString::fromUtf8(n));
        }
    }
}

TEST_F(FileSystemTest, FilesWithLatin1NamesAreListedCopiedAndMoved)
{
    const QByteArray raw = "r\xE9sum\xE9.txt";
    QDir().mkpath(p("in"));
    // The path is put together as bytes and opened with the system call, so that the \xE9 reaches
    // the disk unchanged.
    const QByteArray rawPath = QFile::encodeName(p("in")) + '/' + raw;
    const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);

    QStringList names;
    ASSERT_TRUE(fs::listNames(p("in"), &names));
    ASSERT_EQ(names.size(), 1);
    // From here on the test uses the name as the listing returned it, which is the way a caller
    // would get it.
    const QString source = p("in") + QLatin1Char('/') + names[0];
    EXPECT_TRUE(fs::pathExists(source));
    QString err;
    QDir().mkpath(p("out"));
    ASSERT_TRUE(fs::copyFile(source, p("out") + QLatin1Char('/') + names[0], false, &err)) << err.toStdString();
    ASSERT_TRUE(fs::moveFile(source, p("out/moved-") + names[0], false, &err)) << err.toStdString();
    struct stat st {};
    // Checked with raw bytes again: had the name been altered on the way, these paths would not
    // exist.
    EXPECT_EQ(::stat((QFile::encodeName(p("out")) + '/' + raw).constData(), &st), 0);
    EXPECT_EQ(::stat((QFile::encodeName(p("out")) + "/moved-" + raw).constData(), &st), 0);
    EXPECT_NE(::stat(rawPath.constData(), &st), 0);
}

TEST(FileNames, OnlyStarAndQuestionMarkAreWildcards)
{
    // In the second row * takes "A" and ? takes "B", after which "[x].txt" must follow literally.
    // "ac" fails because ? needs exactly one character, while * also matches nothing at all and,
    // in "a.b.c", runs across a dot.
    const struct {
        const char *name, *pattern;
        bool match;
    } cases[] = {
        {"glob*?[x].txt", "glob*?[x].txt", true}, // brackets stand for themselves
        {"globAB[x].txt", "glob*?[x].txt", true},
        {"globAx.txt", "glob*?[x].txt", false},
        {"[a].txt", "[a-z].txt", false},
        {"a.txt", "[a].txt", false},
        {"report.TXT", "*.txt", false}, // names are case-sensitive
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"", "*", true},
        {"a.b.c", "*.c", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fs::wildcardMatch(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match)
            << c.name << " against " << c.pattern;
}

// A copy into a folder clears what killed copies left there: only closed
// files of ours with exactly our temporary name.
TEST_F(FileSystemTest, CopyRemovesStaleTemporariesOfKilledCopiesOnly)
{
    // The form is a dot, a name, ".corvtmp-" and six characters. This one fits and nobody has it
    // open, so the copy may clear it.
    const QString stale = writeFile(p("out/.a.txt.corvtmp-Ab12Cd"), "half");
    const QString live = writeFile(p("out/.b.txt.corvtmp-Xy34Zw"), "being written");
    // Near misses that have to survive: each breaks one part of that form.
    const QStringList others = {writeFile(p("out/c.corvtmp-Ab12Cd"), "not hidden"),
                                writeFile(p("out/.d.corvtmp-Ab12C"), "five letters"),
                                writeFile(p("out/.e.corvtmp-Ab12Cd.txt"), "a user's"),
                                writeFile(p("out/.corvtmp-Ab12Cd"), "no name")};
    // Stays open across the copy; the open descriptor is what marks this temporary as still in
    // use.
    QFile writer(live);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    const QString src = writeFile(p("src.txt"), "data");
    QString err;
    ASSERT_TRUE(fs::copyFile(src, p("out/new.txt"), false, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(live));
    for (const QString &o : others)
        EXPECT_TRUE(QFile::exists(o)) << o.toStdString();
    EXPECT_EQ(readFile(p("out/new.txt")), "data");
}

// A copy killed at any moment leaves either nothing or the complete file.
TEST_F(FileSystemTest, AKilledCopyLeavesNothingBehind)
{
    // 8 MiB, or 8388608 bytes, so that one copy takes long enough to be observed from outside.
    const QByteArray content(8 << 20, 'k');
    const QString src = writeFile(p("big.bin"), content);
    const QString out = p("out");
    QDir().mkpath(out);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit and so never runs the remaining test code or the destructors
    // that would delete the parent's temporary folder.
    if (child == 0) {
        for (int i = 0; i < 200; ++i)
            fs::copyFile(src, QStringLiteral("%1/copy%2.bin").arg(out).arg(i), false);
        ::_exit(0);
    }
    // Kill the child while it holds the file it is writing open.
    const QByteArray fdDir = "/proc/" + QByteArray::number(child) + "/fd";
    // The closing slash restricts the prefix match to files inside the folder.
    const QByteArray outDir = QFile::encodeName(out) + '/';
    bool caught = false;
    // Polls the child's open descriptors until one points into out. seen counts across passes, and
    // the kill comes at the second sighting.
    for (int seen = 0; !caught;) {
        QDirIterator it(QString::fromLatin1(fdDir), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        // Remains false if no descriptor is listed, which is the case once the child has ended;
        // otherwise the loop would never stop.
        bool running = false;
        while (it.hasNext()) {
            running = true;
            char buf[4096];
            // readlink adds no terminating zero, so its return value gives the length. A
            // descriptor closed in the meantime yields an empty link, which matches nothing. A
            // file without a name still shows its folder here.
            const ssize_t n = ::readlink(QFile::encodeName(it.next()).constData(), buf, sizeof buf);
            const QByteArray link(buf, n > 0 ? int(n) : 0);
            if (link.startsWith(outDir) && ++seen >= 2) {
                ::kill(child, SIGKILL);
                caught = true;
                break;
            }
        }
        if (!running)
            break; // ended before we caught it
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(caught) << "the copying child ended before it could be stopped";
    // Whatever is left must carry a final name and the full size. A hidden temporary fails the
    // first check, a partial file the second; an empty folder passes.
    for (const QString &name : entries(out)) {
        EXPECT_TRUE(name.startsWith(QLatin1String("copy"))) << name.toStdString();
        EXPECT_EQ(QFileInfo(out + QLatin1Char('/') + name).size(), content.size()) << name.toStdString();
    }
}

namespace {

// Begins target in batch and writes content to it.
bool stage(fs::StagedFiles &batch, const QString &target, fs::StagedFiles::Placing placing, const QByteArray &content)
{
    QString error;
    const int fd = batch.begin(target, placing, &error);
    // Succeeds only if a single write takes the whole content. The descriptor is left open, since
    // the batch still needs the file for placing.
    return fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
}

} // namespace

// Staged files get their names only when placed, in the order begun, each
// as its placing says; a read-only file is never replaced, even by root.
TEST_F(FileSystemTest, StagedFilesAreNamedWhenPlacedAndNeverOverAReadOnlyFile)
{
    using P = fs::StagedFiles::Placing;
    using O = fs::StagedFiles::Outcome;
    writeFile(p("replace.txt"), "old");
    writeFile(p("keep.txt"), "old");
    writeFile(p("n.txt"), "taken");
    writeFile(p("ro.txt"), "old");
    fs::setReadOnly(p("ro.txt"), true);
    const QStringList before = entries(tmp.path());

    // Seven files against four existing ones: one replaces, one yields to the existing file, one
    // meets a read-only target, one is new, and three ask for the same taken name.
    fs::StagedFiles batch;
    ASSERT_TRUE(stage(batch, p("replace.txt"), P::Replace, "new"));
    ASSERT_TRUE(stage(batch, p("keep.txt"), P::Keep, "new"));
    ASSERT_TRUE(stage(batch, p("ro.txt"), P::Replace, "new"));
    ASSERT_TRUE(stage(batch, p("fresh.txt"), P::Keep, "fresh"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(stage(batch, p("n.txt"), P::Number, QByteArray::number(i)));
    EXPECT_EQ(batch.pending(), 7);
    EXPECT_EQ(entries(tmp.path()), before); // nothing named yet, nothing hidden either

    QString error;
    ASSERT_TRUE(batch.place(&error)) << error.toStdString();
    EXPECT_EQ(batch.pending(), 0);
    QList<O> outcomes;
    QStringList names;
    for (const fs::StagedFiles::Result &r : batch.results()) {
        outcomes << r.outcome;
        names << QFileInfo(r.placedAs).fileName();
    }
    EXPECT_EQ(outcomes, (QList<O>{O::Placed, O::Skipped, O::ReadOnly, O::Placed, O::Placed, O::Placed, O::Placed}));
    // Files that were not placed have an empty placedAs. n.txt is taken, so numbering starts at
    // n_2, and each later file must also see the names given just before it.
    EXPECT_EQ(names, (QStringList{"replace.txt", "", "", "fresh.txt", "n_2.txt", "n_3.txt", "n_4.txt"}));
    EXPECT_EQ(readFile(p("replace.txt")), "new");
    EXPECT_EQ(readFile(p("keep.txt")), "old");
    EXPECT_EQ(readFile(p("ro.txt")), "old");
    EXPECT_EQ(readFile(p("n.txt")), "taken");
    // The content is the loop index, so "1" in n_3.txt shows that numbers follow the order of
    // beginning.
    EXPECT_EQ(readFile(p("n_3.txt")), "1");
    // Four names are new: fresh.txt and the three numbered ones. replace.txt was there before, so
    // it adds nothing.
    EXPECT_EQ(entries(tmp.path()).size(), before.size() + 4);

    // A batch dropped unplaced leaves nothing.
    {
        // The inner block ends the batch's life without place having been called.
        fs::StagedFiles dropped;
        ASSERT_TRUE(stage(dropped, p("never.txt"), P::Replace, "x"));
    }
    EXPECT_EQ(entries(tmp.path()).size(), before.size() + 4);
}

// A process killed while it writes a run's files leaves none of them.
TEST_F(FileSystemTest, AKilledRunOfStagedFilesLeavesNothingBehind)
{
    writeFile(p("out/keep.txt"), "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child kills itself before placing anything, so no destructor runs and cleanup is left to
    // the kernel closing its descriptors.
    if (child == 0) {
        fs::StagedFiles batch;
        for (int i = 0; i < 50; ++i)
            stage(batch, p("out/f%1.txt").arg(i), fs::StagedFiles::Placing::Replace, QByteArray(4096, 'x'));
        stage(batch, p("out/keep.txt"), fs::StagedFiles::Placing::Replace, "new");
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A normal exit would mean that the kill did not take effect, and the checks below would then
    // prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(entries(p("out")), QStringList{"keep.txt"});
    EXPECT_EQ(readFile(p("out/keep.txt")), "old");
}

// The mask is read as the kernel shows it, in octal, and left as it was.
TEST(FileModes, NewFilesFollowTheUmask)
{
    // The umask belongs to the whole process and the system call reads it only by setting it, so
    // the old value is kept for the end.
    const mode_t saved = ::umask(022);
    // The expected mode is 0666 without the bits of the mask: 0027 takes write from the group and
    // everything from others, giving 0640.
    const std::pair<unsigned, unsigned> masksAndModes[] = {{0022, 0644}, {0027, 0640}, {0077, 0600}, {0002, 0664}};
    for (const auto &[mask, mode] : masksAndModes) {
        ::umask(mask);
        EXPECT_EQ(fs::processUmask(), mask);
        EXPECT_EQ(fs::newFileMode(), mode) << std::oct << mask;
        // umask returns the previous mask, so this shows that neither query above changed it, and
        // it sets the same value again.
        EXPECT_EQ(::umask(mask), mask);
    }
    ::umask(saved);
}

#include "core/FileSystem.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using corvtest::readFile;
using corvtest::writeFile;

namespace {

QDateTime oldTime() { return QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6), Qt::UTC); }

void setMtime(const QString &path, const QDateTime &t)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A second file system for the cross-device paths, when the machine has one.
bool otherFileSystem(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

} // namespace

class FileSystemTest : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    QTemporaryDir tmp;
};

TEST_F(FileSystemTest, MoveReplacesTargetAtomicallyWithinOneFileSystem)
{
    writeFile(p("in/a.txt"), "new");
    writeFile(p("out/a.txt"), "old");
    QString err;
    ASSERT_TRUE(fs::moveFile(p("in/a.txt"), p("out/a.txt"), true, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(p("in/a.txt")));
    EXPECT_EQ(readFile(p("out/a.txt")), "new");
    EXPECT_EQ(entries(p("out")), QStringList{"a.txt"});
}

TEST_F(FileSystemTest, RefusedMovesAndCopiesLoseNothing)
{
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
        for (bool move : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (move ? " (move)" : " (copy)"));
            QTemporaryDir d;
            const QString src = writeFile(d.filePath("src.txt"), "payload");
            const QString dst = QString(c.name) == "same path" ? src : d.filePath("dst.txt");
            c.prepare(src, dst);
            QString err;
            const bool ok = move ? fs::moveFile(src, dst, c.replace, &err)
                                 : fs::copyFile(src, dst, c.replace, &err);
            EXPECT_FALSE(ok);
            EXPECT_FALSE(err.isEmpty());
            EXPECT_EQ(readFile(src), "payload");
            if (c.targetKept)
                EXPECT_EQ(readFile(dst), "old");
            EXPECT_FALSE(entries(d.path()).join(",").contains("corvtmp"));
        }
    }
    QString err;
    EXPECT_FALSE(fs::moveFile(p("missing"), p("x"), true, &err));
    EXPECT_TRUE(err.contains("missing"));
    EXPECT_FALSE(QFile::exists(p("x")));
}

TEST_F(FileSystemTest, CopyKeepsModificationTimeModeAndLeavesNoTemporary)
{
    const QString src = writeFile(p("src.bin"), QByteArray(200000, 'x') + "end");
    setMtime(src, oldTime());
    writeFile(p("out/dst.bin"), "previous");
    QString err;
    ASSERT_TRUE(fs::copyFile(src, p("out/dst.bin"), true, &err)) << err.toStdString();
    EXPECT_EQ(readFile(p("out/dst.bin")), readFile(src));
    EXPECT_EQ(QFileInfo(p("out/dst.bin")).lastModified().toUTC(), oldTime());
    EXPECT_EQ(entries(p("out")), QStringList{"dst.bin"});

    ASSERT_TRUE(fs::setReadOnly(src, true));
    ASSERT_TRUE(fs::copyFile(src, p("ro.bin"), false, &err)) << err.toStdString();
    EXPECT_TRUE(fs::isReadOnly(p("ro.bin"))) << "the read-only attribute travels with a copy";
}

TEST_F(FileSystemTest, MoveAcrossFileSystemsCopiesThenDeletesSource)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/corvfs-XXXXXX"));
    if (!other.isValid() || !otherFileSystem(tmp.path(), other.path()))
        GTEST_SKIP() << "no second file system";
    const QString src = writeFile(p("a.txt"), "cross");
    setMtime(src, oldTime());
    writeFile(other.filePath("a.txt"), "old");
    QString err;
    ASSERT_TRUE(fs::moveFile(src, other.filePath("a.txt"), true, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(readFile(other.filePath("a.txt")), "cross");
    EXPECT_EQ(QFileInfo(other.filePath("a.txt")).lastModified().toUTC(), oldTime());
    EXPECT_EQ(entries(other.path()), QStringList{"a.txt"});

    // A copy that cannot be made leaves the source where it was.
    writeFile(src, "stay");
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
    EXPECT_FALSE(fs::removeFile(f, &err));
    EXPECT_TRUE(err.contains("read-only"));
    EXPECT_TRUE(QFile::exists(f));
    ASSERT_TRUE(fs::setReadOnly(f, false));
    EXPECT_TRUE(fs::removeFile(f, &err)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_FALSE(fs::removeFile(f, &err));
    QDir().mkpath(p("dir"));
    EXPECT_FALSE(fs::removeFile(p("dir"), &err));
}

TEST_F(FileSystemTest, AttributeLettersRoundTripWithoutRenaming)
{
    const QString f = writeFile(p("plain.txt"), "x");
    int flags = -1;
    QString err;
    ASSERT_TRUE(fs::readAttributes(f, &flags, &err)) << err.toStdString();
    EXPECT_EQ(flags, fs::NoAttributes);
    if (!fs::writeAttributes(f, fs::Hidden | fs::Archive, &err))
        GTEST_SKIP() << "no user extended attributes here: " << err.toStdString();
    EXPECT_TRUE(fs::readAttributes(f, &flags));
    EXPECT_EQ(flags, fs::Hidden | fs::Archive);
    EXPECT_TRUE(fs::isHidden(f));
    EXPECT_FALSE(fs::isSystem(f));
    ASSERT_TRUE(fs::changeAttributes(f, fs::System, fs::Hidden | fs::Archive));
    EXPECT_TRUE(fs::readAttributes(f, &flags));
    EXPECT_EQ(flags, fs::System);
    EXPECT_TRUE(fs::isSystem(f));
    EXPECT_FALSE(fs::isHidden(f));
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
    QDir().mkpath(p("a"));
    QStringList created;
    QString err;
    ASSERT_TRUE(fs::makePath(p("a/b/c/"), &created, &err)) << err.toStdString();
    EXPECT_EQ(created, (QStringList{p("a/b"), p("a/b/c")}));
    EXPECT_TRUE(QFileInfo(p("a/b/c")).isDir());
    created.clear();
    EXPECT_TRUE(fs::makePath(p("a/b/c"), &created));
    EXPECT_TRUE(created.isEmpty());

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
        QFile own(f);
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_TRUE(fs::isFileInUse(f));
    }
    EXPECT_FALSE(fs::isFileInUse(f));

    QProcess child;
    child.start("/bin/sh", {"-c", "exec 3<\"$1\"; echo ready; read x", "sh", f});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    EXPECT_TRUE(fs::isFileInUse(f));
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
    const int probed = fs::probeWriteLease(holder);
    if (probed < 0) {
        ::close(holder);
        GTEST_SKIP() << "no leases here";
    }
    EXPECT_EQ(probed, 0);
    // The granted lease is still held (it goes with the descriptor): the
    // second open breaks it and raises the signal.
    const int other = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_LT(other, 0);
    EXPECT_EQ(::fcntl(holder, F_SETLEASE, F_UNLCK), 0);
    // Still here; and with a second descriptor open no lease is granted.
    const int second = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(fs::probeWriteLease(holder), 1);
    ::close(second);
    ::close(holder);
}

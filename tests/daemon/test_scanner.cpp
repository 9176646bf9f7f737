// The hot-folder scan: filters, listing order and file records, rejected
// files, and the file-state test with stable, read-only, hidden and in-use
// files.
#include "core/FileSystem.h"
#include "daemon/FolderWatch.h"
#include "daemon/Scanner.h"
#include "daemon/State.h"
#include "tests/support/EngineFixture.h"

#include <QFile>
#include <QProcess>
#include <QSet>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvd::FileInUse;

// Gives each test one Dirwatcher, at index 0, that looks at the folder in and accepts each name. A
// test changes its settings through dw(), makes files with file(), calls scan() and then compares
// found() or ui.lines. Ages count from the fixture's clock, so a stable time passes by moving that
// clock and not by waiting.
class ScannerTest : public corvtest::EngineFixture {
protected:
    ScannerTest()
    {
        engine->st.loggingReady = true;
        engine->st.settings.AutoLogInternalCommands = 1;
        corvd::Dirwatcher d;
        d.Name = QStringLiteral("Hot");
        d.ScanDirectory = path(QStringLiteral("in"));
        d.InputFilter = QStringLiteral("*");
        QDir().mkpath(d.ScanDirectory);
        engine->st.dirwatchers.push_back(d);
    }
    corvd::Dirwatcher &dw() { return engine->st.dirwatchers[0]; }
    corvd::Scanner &scanner() { return engine->scanner(); }
    QString in(const QString &rel) const { return path(QStringLiteral("in/") + rel); }

    // Writes a file last changed `age` seconds before the clock's now.
    QString file(const QString &rel, int age = 3600, const QByteArray &content = "x")
    {
        // The write stamps the file with the machine's time, which has nothing to do with the test
        // clock. The time is therefore set afterwards, on an open file as setFileTime needs it:
        // with an age of 20 the file counts as changed 20 seconds before clock.now().
        const QString p = corvtest::writeFile(in(rel), content);
        QFile f(p);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(clock.now().addSecs(-age), QFileDevice::FileModificationTime);
        return p;
    }
    void scan()
    {
        scanner().splitInputFilter(0);
        scanner().splitRejectFilter(0);
        scanner().collectScannerFiles(0);
    }
    QStringList found()
    {
        // Only the first FileCount entries are results, as Files holds a spare record behind them.
        // The names come back relative to the scan folder: in(QString()) ends in a slash, so
        // cutting its length turns .../in/x/y/deep.txt into x/y/deep.txt.
        QStringList names;
        for (int i = 0; i < dw().FileCount; ++i)
            names << dw().Files[size_t(i)].ScanPathFileName.mid(in(QString()).size());
        return names;
    }
    int linesWith(const QString &fragment) const
    {
        int n = 0;
        for (const auto &l : ui.lines)
            n += l.text.contains(fragment) ? 1 : 0;
        return n;
    }
};

TEST_F(ScannerTest, FiltersAreCaseInsensitiveFragments)
{
    struct Case {
        const char *input, *reject;
        QStringList accepted, rejected;
    };
    const QStringList names{QStringLiteral("a.doc"), QStringLiteral("b.TXT"), QStringLiteral("report.txt.bak"),
                            QStringLiteral("x.pdf")};
    // The star has a meaning only when it is the whole filter, alone or as *.*; in *.txt it is an
    // ordinary character, and none of the names contains that text. A semicolon parts the
    // fragments, and the empty one in .txt;;.doc matches nothing. Rejecting wins for
    // report.txt.bak, which fits both .txt and .BAK. A reject filter of * is different: it takes
    // just the names the input filter left over, while *.* takes all four even under an input
    // filter of *.
    const Case cases[] = {
        {".txt", "", {"b.TXT", "report.txt.bak"}, {}},
        {"*.txt", "", {}, {}},
        {"*", "", names, {}},
        {"*.*", "", names, {}},
        {".txt; .doc", "", {"b.TXT", "report.txt.bak"}, {}}, // the blank belongs to the fragment
        {".txt;;.doc", "", {"a.doc", "b.TXT", "report.txt.bak"}, {}},
        {".txt", ".BAK", {"b.TXT"}, {"report.txt.bak"}},
        {".txt", "*", {"b.TXT", "report.txt.bak"}, {"a.doc", "x.pdf"}},
        {"*", "*.*", {}, names},
        {"", "", {}, {}},
    };
    for (const QString &n : names)
        file(n);
    // Rejected files are logged and stay where they are, so the same four files serve all the
    // cases: report.txt.bak is rejected in the seventh and accepted again in the eighth.
    dw().SkipRejected = true;
    for (const Case &c : cases) {
        ui.lines.clear();
        dw().InputFilter = QString::fromUtf8(c.input);
        dw().RejectFilter = QString::fromUtf8(c.reject);
        scan();
        EXPECT_EQ(found(), c.accepted) << c.input << " / " << c.reject;
        // Takes the names out of the log lines: the prefix has 11 characters, then comes the scan
        // folder with its slash, and chopped(1) drops the closing bracket. Rejected:
        // [.../in/x.pdf] leaves x.pdf.
        QStringList rejected;
        for (const auto &l : ui.lines)
            if (l.text.startsWith(QStringLiteral("Rejected: [")))
                rejected << l.text.mid(11 + in(QString()).size()).chopped(1);
        EXPECT_EQ(rejected, c.rejected) << c.input << " / " << c.reject;
    }
    // Nothing is logged for a rejected file without automatic logging.
    engine->st.settings.AutoLogInternalCommands = 0;
    ui.lines.clear();
    scan();
    EXPECT_TRUE(ui.lines.empty());
}

TEST_F(ScannerTest, ListingOrderSubDirectoriesAndRecords)
{
    // Created in mixed order, so the listing must come from sorting. Case is ignored, which puts x
    // before Y before z, where plain byte order would put Y first. A.txt and a.txt tie that way,
    // and A.txt comes first although a.txt was made before it. Both can exist only on a file
    // system that tells case apart.
    for (const char *n : {"b.txt", "a.txt", "A.txt", "C.txt", "z/one.txt", "Y/two.txt", "x/y/deep.txt"})
        file(QString::fromUtf8(n));
    file(QStringLiteral("a.txt"), 7200, "hello");
    // A link to a directory is not followed, a link to a file is a file.
    const QString outside = path(QStringLiteral("outside"));
    corvtest::writeFile(outside + QStringLiteral("/far.txt"), "x");
    ASSERT_TRUE(QFile::link(outside, in(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(in(QStringLiteral("C.txt")), in(QStringLiteral("d-link.txt"))));

    dw().ScanDirectory += QLatin1Char('/'); // a trailing separator
    dw().IncludeSubdir = 1;
    scan();
    EXPECT_EQ(found(), (QStringList{"A.txt", "a.txt", "b.txt", "C.txt", "d-link.txt", "x/y/deep.txt",
                                    "Y/two.txt", "z/one.txt"}));
    EXPECT_EQ(dw().ScanDirectory, path(QStringLiteral("in"))); // lost its separator for good
    EXPECT_GE(dw().Files.size(), size_t(dw().FileCount) + 1);   // one spare record

    // The indexes follow the listing just checked: 1 is a.txt and 5 is x/y/deep.txt, with the
    // files of the scan folder ahead of the subfolders. A file added above shifts them. Neither
    // reference may be used after the next scan, which fills the list anew.
    const corvd::ScannedFile &a = dw().Files[1];
    EXPECT_EQ(a.ScanPath, path(QStringLiteral("in")));
    EXPECT_EQ(a.FileName, QStringLiteral("a.txt"));
    EXPECT_EQ(a.SubDir, QStringLiteral("."));
    EXPECT_EQ(a.FileSize, QStringLiteral("5"));
    EXPECT_EQ(a.FileTimestamp, clock.now().addSecs(-7200).toString(QStringLiteral("dd-MMM-yyyy HH:mm:ss")));
    const corvd::ScannedFile &deep = dw().Files[5];
    EXPECT_EQ(deep.SubDir, QStringLiteral("x/y"));
    EXPECT_EQ(deep.ScanPath, in(QStringLiteral("x/y")));

    dw().IncludeSubdir = 0;
    scan();
    EXPECT_EQ(found(), (QStringList{"A.txt", "a.txt", "b.txt", "C.txt", "d-link.txt"}));
}

TEST_F(ScannerTest, NameAndExtension)
{
    // The split is at the last dot, unless that dot is the first character: a.b.txt gives a.b and
    // txt, while .profile stays whole with no extension. A dot at the end is dropped from the name
    // and leaves the extension empty.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"archive", "archive", ""}, {".profile", ".profile", ""}, {"a.b.txt", "a.b", "txt"}, {"name.", "name", ""},
    };
    for (const auto &[name, noExt, ext] : cases) {
        QDir(in(QString())).removeRecursively();
        file(QString::fromUtf8(name));
        scan();
        ASSERT_EQ(dw().FileCount, 1) << name;
        EXPECT_EQ(dw().Files[0].FileNameNoExt, QString::fromUtf8(noExt)) << name;
        EXPECT_EQ(dw().Files[0].FileNameExt, QString::fromUtf8(ext)) << name;
    }
}

// Every field of every record, over folders and names that are no plain
// ASCII, whichever record is asked for first; a record once asked for keeps
// what is written into it, and a later scan starts afresh.
TEST_F(ScannerTest, EveryFieldOfEveryRecordAcrossFoldersAndOddNames)
{
    struct Made {
        QByteArray rel; // below the scan folder, as the file system holds it
        int age;
        QByteArray content;
    };
    // The position of an entry matters: made[5] is the one removeRaw unlinks, order below refers
    // to the entries by index, and want is filled in the same sequence. The empty Z.TXT covers a
    // size of 0.
    const Made made[] = {
        {"b c .txt", 60, "12345"},
        {"Z.TXT", 7200, ""},
        {"sub/inner/two.dots.tar.gz", 86400 * 40, "xyz"},
        {"sub/no-extension", 3600, "1"},
        {"sub/\xc3\xbcml\xc3\xa4ut.txt", 5, "ab"}, // UTF-8
        {"sub/raw\xff.dat", 120, "abcd"},          // a byte that is no UTF-8
        {"Sub2/name.", 3600, "1"},
    };
    struct Expected {
        QString path, dir, name, noExt, ext, time, subDir, size;
    };
    QList<Expected> want;
    // The temporary folder's own clean-up cannot name a file whose name is
    // no UTF-8.
    struct RemoveRaw {
        QByteArray path;
        ~RemoveRaw() { ::unlink(path.constData()); }
    } removeRaw{corvane::fs::encodeName(in(QString())) + made[5].rel};
    for (const Made &m : made) {
        // The path is put together and opened as bytes, so the name on disk is exactly m.rel,
        // including the byte that is no UTF-8. The decoded forms serve for making the folder and
        // for the expected strings.
        const QByteArray native = corvane::fs::encodeName(in(QString())) + m.rel;
        const QByteArray dir = native.left(native.lastIndexOf('/'));
        QDir().mkpath(corvane::fs::decodeName(dir));
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << m.rel.constData();
        ASSERT_EQ(::write(fd, m.content.constData(), size_t(m.content.size())), m.content.size());
        // Access and modification time get the same whole second. This has to follow the write,
        // which would stamp the file anew.
        const struct timespec times[2] = {{clock.now().toSecsSinceEpoch() - m.age, 0},
                                          {clock.now().toSecsSinceEpoch() - m.age, 0}};
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        const QString name = corvane::fs::decodeName(native.mid(dir.size() + 1));
        // Works out the expected split without the scanner's help: two.dots.tar.gz gives
        // two.dots.tar and gz, and a name ending in a dot gives an empty extension. Asking for dot
        // > 0 keeps a name whole when its only dot comes first.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString subDir = corvane::fs::decodeName(dir).mid(in(QString()).size());
        want.push_back({corvane::fs::decodeName(native), corvane::fs::decodeName(dir), name,
                        dot > 0 ? name.left(dot) : name, dot > 0 ? name.mid(dot + 1) : QString(),
                        clock.now().addSecs(-m.age).toString(QStringLiteral("dd-MMM-yyyy HH:mm:ss")),
                        subDir.isEmpty() ? QStringLiteral(".") : subDir, QString::number(m.content.size())});
    }
    // Listing order: a folder's files (case ignored), then its subfolders.
    const int order[] = {0, 1, 3, 5, 4, 2, 6};
    dw().IncludeSubdir = 1;
    for (const bool backwards : {false, true}) {
        scan();
        ASSERT_EQ(dw().FileCount, 7);
        ASSERT_EQ(dw().Files.size(), size_t(8)); // one spare record
        for (int k = 0; k < 7; ++k) {
            const int i = backwards ? 6 - k : k;
            const corvd::ScannedFile &r = dw().Files[size_t(i)];
            // order leads from a place in the listing to the entry it was made from: record 2 is
            // want[3], sub/no-extension, and record 5 is want[2], the file in sub/inner, which
            // follows the files of sub itself.
            const Expected &e = want[order[i]];
            const QString at = QStringLiteral("record %1").arg(i);
            EXPECT_EQ(r.ScanPathFileName, e.path) << qPrintable(at);
            EXPECT_EQ(r.ScanPath, e.dir) << qPrintable(at);
            EXPECT_EQ(r.FileName, e.name) << qPrintable(at);
            EXPECT_EQ(r.FileNameNoExt, e.noExt) << qPrintable(at);
            EXPECT_EQ(r.FileNameExt, e.ext) << qPrintable(at);
            EXPECT_EQ(r.FileTimestamp, e.time) << qPrintable(at);
            EXPECT_EQ(r.SubDir, e.subDir) << qPrintable(at);
            EXPECT_EQ(r.FileSize, e.size) << qPrintable(at);
        }
        EXPECT_EQ(dw().Files[7], corvd::ScannedFile{});
        dw().Files[2].FileName = QStringLiteral("changed");
        EXPECT_EQ(dw().Files[2].FileName, QStringLiteral("changed"));
    }
    // The list as a fork hands it over: a copy of one record, and a spare.
    corvd::ScannedFiles handed(2);
    handed[0] = dw().Files[4];
    EXPECT_EQ(handed[0].ScanPathFileName, want[4].path);
    EXPECT_EQ(handed[1], corvd::ScannedFile{});
}

TEST_F(ScannerTest, MissingEmptyOrUnreadableScanDirectory)
{
    file(QStringLiteral("old.txt"));
    scan();
    ASSERT_EQ(dw().FileCount, 1);

    // An unset folder and one that does not exist are quiet cases: no files, no log line, no
    // failure. They have to run before the case below, which writes a line and sets commandFailed,
    // as neither is reset in between.
    for (const QString &dir : {QString(), path(QStringLiteral("nowhere"))}) {
        dw().ScanDirectory = dir;
        scan();
        EXPECT_EQ(dw().FileCount, 0);
        EXPECT_TRUE(ui.lines.empty());
        EXPECT_FALSE(engine->st.commandFailed);
    }
    // A file where the directory should be cannot be listed.
    dw().ScanDirectory = in(QStringLiteral("old.txt"));
    scan();
    EXPECT_EQ(dw().FileCount, 0);
    EXPECT_TRUE(ui.contains(QStringLiteral("ERROR-READ_DIR: Error reading contents of directory [")
                            + in(QStringLiteral("old.txt")) + QLatin1Char(']')));
    EXPECT_EQ(ui.lines.back().level, 2);
    EXPECT_TRUE(engine->st.commandFailed);
}

TEST_F(ScannerTest, StableTimerReadOnlyAndHiddenFiles)
{
    dw().StableTimer = 20;
    struct Case {
        const char *name;
        int age;
        double stableTimer;
        bool readOnly;
        int processReadOnly;
        corvd::FileState state;
        const char *logged;
        int level;
    };
    // A file is free once its age reaches the timer, so 20 seconds against 20 is enough. Half
    // seconds are rounded to the even neighbour, 2.5 to 2 and 3.5 to 4. A read-only file that may
    // be processed skips the wait altogether, as ro-young.txt with an age of 0 shows. A hidden
    // file is reported as not found, without a line.
    const Case cases[] = {
        {"young.txt", 5, 20, false, 0, corvd::FileState::Locked, "] is not stable", 0},
        {"old.txt", 20, 20, false, 0, corvd::FileState::Free, nullptr, 0},
        {"half-even-down.txt", 2, 2.5, false, 0, corvd::FileState::Free, nullptr, 0},    // 2.5 waits 2 seconds
        {"half-even-up.txt", 3, 3.5, false, 0, corvd::FileState::Locked, "] is not stable", 0}, // 3.5 waits 4
        {"ro-young.txt", 0, 20, true, 1, corvd::FileState::Free, nullptr, 0},
        {"ro.txt", 3600, 20, true, 0, corvd::FileState::Locked, "] is ReadOnly and <Process ReadOnly> setting is disabled!", 1},
        {".hidden", 3600, 20, false, 0, corvd::FileState::NotFound, nullptr, 0},
    };
    for (const Case &c : cases) {
        ui.lines.clear();
        const QString p = file(QString::fromUtf8(c.name), c.age);
        if (c.readOnly) {
            ASSERT_TRUE(corvane::fs::setReadOnly(p, true));
        }
        dw().StableTimer = c.stableTimer;
        engine->st.settings.ProcessReadOnlyFiles = c.processReadOnly;
        EXPECT_EQ(scanner().getFileState(0, p), c.state) << c.name;
        if (c.logged) {
            ASSERT_EQ(ui.lines.size(), 1u) << c.name;
            EXPECT_TRUE(ui.lines[0].text.contains(p + QString::fromUtf8(c.logged))) << c.name;
            EXPECT_EQ(ui.lines[0].level, c.level) << c.name;
        } else {
            EXPECT_TRUE(ui.lines.empty()) << c.name;
        }
    }
    EXPECT_EQ(scanner().getFileState(0, in(QStringLiteral("missing.txt"))), corvd::FileState::NotFound);

    const QString marked = file(QStringLiteral("marked.txt"));
    // The attributes are kept in extended attributes, which not every file system offers. This
    // part stands last because GTEST_SKIP leaves the test function, and the checks above have run
    // by then.
    if (!corvane::fs::changeAttributes(marked, corvane::fs::Hidden, 0))
        GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(scanner().getFileState(0, marked), corvd::FileState::NotFound);
    ASSERT_TRUE(corvane::fs::writeAttributes(marked, corvane::fs::System));
    EXPECT_EQ(scanner().getFileState(0, marked), corvd::FileState::NotFound);
    // Free here also shows that writeAttributes replaces the whole set: Hidden or System left over
    // would keep the answer at NotFound.
    ASSERT_TRUE(corvane::fs::writeAttributes(marked, corvane::fs::Archive));
    EXPECT_EQ(scanner().getFileState(0, marked), corvd::FileState::Free);
}

// A child process that keeps a file open until it is killed.
class Holder {
public:
    // The shell opens the file on descriptor 3, reports ready only after that, and then becomes
    // sleep, which inherits the descriptor. The process that kill() ends is thus the one holding
    // the file. The path is passed as $0, so its characters need no quoting, and 3>> appends, so
    // the content stays.
    explicit Holder(const QString &file, bool forWriting)
    {
        const QString redirect = forWriting ? QStringLiteral("3>>") : QStringLiteral("3<");
        p_.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec %1\"$0\"; echo ready; exec sleep 600").arg(redirect), file});
        p_.waitForReadyRead(10000); // blocks on the child, not on a timer
    }
    ~Holder()
    {
        p_.kill();
        p_.waitForFinished(10000);
    }
    bool ready() { return p_.readAll().contains("ready"); }
    // Waits for the end of the process, since its descriptors are closed only then and the next
    // scan could otherwise still meet the open file.
    void release() { p_.kill(), p_.waitForFinished(10000); }

private:
    QProcess p_;
};

TEST_F(ScannerTest, AFileOpenInAnotherProcessIsLocked)
{
    const QString p = file(QStringLiteral("busy.txt"));
    // Auto for a scan of few files (a lease each) and of many (the process
    // table where it sees every process, else leases).
    const int defaultThreshold = scanner().fileInUse().tableThreshold();
    std::vector<std::pair<FileInUse::Method, int>> methods{{FileInUse::Method::Auto, defaultThreshold},
                                                           {FileInUse::Method::Auto, 1},
                                                           {FileInUse::Method::ProcessTable, defaultThreshold}};
    // Probed while no Holder has the file open, so a result of Free means that leases work on this
    // file system. Another result leaves the method out instead of failing the test.
    if (FileInUse(FileInUse::Method::LeaseOnly).probe(QFile::encodeName(p)) == FileInUse::Result::Free)
        methods.push_back({FileInUse::Method::LeaseOnly, defaultThreshold}); // where leases can be taken
    for (const auto &[method, threshold] : methods) {
        for (bool forWriting : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << int(method) << " threshold " << threshold << " writer "
                                            << forWriting);
            scanner().fileInUse().setMethod(method);
            scanner().fileInUse().setTableThreshold(threshold);
            ui.lines.clear();
            Holder holder(p, forWriting);
            ASSERT_TRUE(holder.ready());
            scan(); // a new scan sees the new process
            EXPECT_EQ(scanner().getFileState(0, p), corvd::FileState::Locked);
            EXPECT_TRUE(ui.contains(QStringLiteral("File [") + p + QStringLiteral("] is not stable")));
            holder.release();
            scan();
            EXPECT_EQ(scanner().getFileState(0, p), corvd::FileState::Free);
        }
    }
}

TEST_F(ScannerTest, TheProcessTableIsBuiltOncePerScan)
{
    for (const char *n : {"a.txt", "b.txt", "c.txt"})
        file(QString::fromUtf8(n));
    scanner().fileInUse().setMethod(FileInUse::Method::ProcessTable);
    const int before = scanner().fileInUse().tablePasses();
    scan();
    for (int i = 0; i < dw().FileCount; ++i)
        EXPECT_EQ(scanner().getFileState(0, dw().Files[size_t(i)].ScanPathFileName), corvd::FileState::Free);
    // Three files were asked about and the table was still read once. The second scan adds one
    // more pass for a single question, because the processes may have changed since.
    EXPECT_EQ(scanner().fileInUse().tablePasses(), before + 1);
    scan();
    scanner().getFileState(0, dw().Files[0].ScanPathFileName);
    EXPECT_EQ(scanner().fileInUse().tablePasses(), before + 2);
}

TEST_F(ScannerTest, RejectedFilesAreDeletedOrMovedWhenFree)
{
    dw().InputFilter = QStringLiteral(".txt");
    dw().RejectFilter = QStringLiteral(".tmp");
    dw().StableTimer = 10;
    const QString gone = file(QStringLiteral("gone.tmp"));
    const QString young = file(QStringLiteral("young.tmp"), 2);

    dw().RemoveRejected = true;
    dw().MoveRejected = true; // deleting wins
    scan();
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(young)); // left for a later firing
    EXPECT_TRUE(ui.contains(QStringLiteral("Deleting rejected-file [") + gone + QLatin1Char(']')));
    EXPECT_EQ(linesWith(QStringLiteral("Done.")), 1);
    EXPECT_FALSE(engine->st.commandFailed);

    // Moving: the target folder comes from placeholders; an existing file
    // of the same name is replaced.
    dw().RemoveRejected = false;
    dw().Constants[1] = path(QStringLiteral("rejects"));
    dw().MoveRejectedDirectory = QStringLiteral("<LC1>/<yyyy>");
    const QString target = path(QStringLiteral("rejects/2026"));
    QDir().mkpath(target);
    corvtest::writeFile(target + QStringLiteral("/young.tmp"), "older copy");
    // young.tmp is 62 seconds old from here on and passes the stable timer of 10, which lets the
    // move go ahead.
    clock.setNow(clock.now().addSecs(60));
    ui.lines.clear();
    scan();
    EXPECT_FALSE(QFile::exists(young));
    EXPECT_EQ(corvtest::readFile(target + QStringLiteral("/young.tmp")), QByteArray("x"));
    EXPECT_EQ(scanner().rejectTargetDirectory(), target);
    EXPECT_TRUE(ui.contains(QStringLiteral("Moving rejected-file [%1] to [%2/young.tmp]").arg(young, target)));
    EXPECT_EQ(dw().FileCount, 0);
}

TEST_F(ScannerTest, RejectedFileErrorsAreLoggedAndFlagged)
{
    dw().RejectFilter = QStringLiteral("*");
    dw().InputFilter = QStringLiteral(".txt");
    // A read-only file may be taken but not deleted.
    engine->st.settings.ProcessReadOnlyFiles = 1;
    const QString ro = file(QStringLiteral("ro.tmp"));
    ASSERT_TRUE(corvane::fs::setReadOnly(ro, true));
    dw().RemoveRejected = true;
    scan();
    EXPECT_TRUE(QFile::exists(ro));
    EXPECT_TRUE(ui.contains(QStringLiteral("ERROR-DELETE_REJECTED: Could not delete file [") + ro + QLatin1Char(']')));
    EXPECT_TRUE(engine->st.commandFailed);

    // A directory in the way of the target.
    QFile::remove(ro);
    // ro.tmp has to be gone before the next scan. The reject filter * takes the files that have no
    // .txt in their name, so the move would otherwise pick it up as well.
    corvane::fs::setReadOnly(ro, false);
    QFile::remove(ro);
    const QString p = file(QStringLiteral("b.tmp"));
    dw().RemoveRejected = false;
    dw().MoveRejected = true;
    dw().MoveRejectedDirectory = path(QStringLiteral("rejects"));
    QDir().mkpath(path(QStringLiteral("rejects/b.tmp")));
    // Still set from the failed deletion. Without the reset the check below could not tell whether
    // the move has failed.
    engine->st.commandFailed = false;
    ui.lines.clear();
    scan();
    EXPECT_TRUE(QFile::exists(p));
    EXPECT_TRUE(ui.contains(QStringLiteral("ERROR-MOVE_REJECTED: Could not move file [%1] to [%2]")
                                .arg(p, path(QStringLiteral("rejects/b.tmp")))));
    EXPECT_TRUE(engine->st.commandFailed);

    // No target folder at all: the file stays.
    dw().MoveRejectedDirectory = QStringLiteral("<LC9>");
    engine->st.commandFailed = false;
    scan();
    EXPECT_TRUE(QFile::exists(p));
    EXPECT_TRUE(engine->st.commandFailed);
}

TEST_F(ScannerTest, SingleFileHandlingTakesTheFirstFileThatMayBeProcessed)
{
    file(QStringLiteral(".a-hidden.txt"));
    const QString ro = file(QStringLiteral("b-readonly.txt"));
    ASSERT_TRUE(corvane::fs::setReadOnly(ro, true));
    file(QStringLiteral("c.txt"));
    file(QStringLiteral("d.txt"));
    scan();
    ASSERT_EQ(dw().FileCount, 4);
    // Walks the listing from the front: .a-hidden.txt counts as not found, b-readonly.txt is
    // locked, and c.txt is the first that is free and the sole entry kept.
    scanner().keepFirstProcessableFile(0);
    EXPECT_EQ(found(), QStringList{QStringLiteral("c.txt")});

    engine->st.settings.ProcessReadOnlyFiles = 1;
    // The list was cut to one entry, so it has to be collected anew before the changed setting can
    // matter. b-readonly.txt now counts as free and comes before c.txt; the hidden file is still
    // passed over.
    scan();
    scanner().keepFirstProcessableFile(0);
    EXPECT_EQ(found(), QStringList{QStringLiteral("b-readonly.txt")});
}

// A scan that keeps its listings and follows the kernel's change reports
// against one that reads every folder, after each of a series of changes.
TEST_F(ScannerTest, ScansFollowingChangeReportsFindWhatFullScansFind)
{
    dw().IncludeSubdir = 1;
    dw().InputFilter = QStringLiteral(".txt");
    dw().RejectFilter = QStringLiteral(".skip");
    dw().SkipRejected = true; // rejected files show in the log
    const QString outside = path(QStringLiteral("outside"));
    for (const char *n : {"a.txt", "B.txt", "c.skip", "resting.dat", "sub/d.txt", "sub/deep/e.txt", "other/f.skip"})
        file(QString::fromUtf8(n));
    const QString target = corvtest::writeFile(outside + QStringLiteral("/target.txt"), "t");
    ASSERT_TRUE(QFile::link(target, in(QStringLiteral("link.txt"))));

    corvd::Scanner &followed = scanner();
    ASSERT_TRUE(followed.folderWatch() && followed.folderWatch()->available());
    // Works on the same engine state as the followed scanner, so both fill the same Dirwatcher and
    // each result has to be copied before the other one scans.
    corvd::Scanner full(engine->st, engine->clock(), engine->logger(), engine->placeholders(), engine->fileOps());
    full.setFollowingChanges(false);
    struct Result {
        std::vector<corvd::ScannedFile> files;
        QStringList log;
        long foldersRead = 0;
    };
    // Runs one scan and copies out what it left: the records, the log texts and the number of
    // folders read. foldersRead() keeps counting over the scanner's life, hence the difference.
    auto scanWith = [&](corvd::Scanner &s) {
        ui.lines.clear();
        const long before = s.foldersRead();
        s.splitInputFilter(0);
        s.splitRejectFilter(0);
        s.collectScannerFiles(0);
        Result r;
        for (int i = 0; i < dw().FileCount; ++i)
            r.files.push_back(dw().Files[size_t(i)]);
        for (const auto &l : ui.lines)
            r.log << l.text;
        r.foldersRead = s.foldersRead() - before;
        return r;
    };
    auto move = [](const QString &from, const QString &to) {
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
            << qPrintable(from);
    };
    auto lostReports = [&] {
        // what the kernel queues when its report queue overflowed
        struct inotify_event ev {};
        ev.wd = -1;
        ev.mask = IN_Q_OVERFLOW;
        followed.folderWatch()->apply(reinterpret_cast<const char *>(&ev), sizeof ev);
    };
    constexpr int kAll = -1; // every folder, as a full scan reads
    struct Change {
        const char *what;
        std::function<void()> make;
        int foldersRead;
    };
    // The steps build on each other and cannot be reordered: each one finds the tree as the step
    // before left it. The number is how many folders the following scanner may read. Renaming sub
    // to sub2 costs 2, for sub2 and sub2/deep; a new folder costs 1; a change among files costs 0,
    // as the reports must bring the listing up to date without reading a folder.
    const Change changes[] = {
        {"first scan", [] {}, kAll},
        {"nothing changed", [] {}, 0},
        {"new file", [&] { file(QStringLiteral("g.txt")); }, 0},
        {"new rejected file", [&] { file(QStringLiteral("h.skip")); }, 0},
        {"file rewritten", [&] { file(QStringLiteral("g.txt"), 10, "longer contents"); }, 0},
        {"renamed in",
         [&] {
             corvtest::writeFile(outside + QStringLiteral("/in.txt"), "x");
             move(outside + QStringLiteral("/in.txt"), in(QStringLiteral("in.txt")));
         },
         0},
        {"renamed out", [&] { move(in(QStringLiteral("a.txt")), outside + QStringLiteral("/a.txt")); }, 0},
        {"renamed into a subfolder", [&] { move(in(QStringLiteral("B.txt")), in(QStringLiteral("sub/B.txt"))); }, 0},
        {"deleted", [&] { QFile::remove(in(QStringLiteral("g.txt"))); }, 0},
        {"new file in a subfolder", [&] { file(QStringLiteral("sub/deep/i.txt")); }, 0},
        {"new subfolder", [&] { file(QStringLiteral("new/j.txt")); }, 1},
        {"subfolder renamed", [&] { move(in(QStringLiteral("sub")), in(QStringLiteral("sub2"))); }, 2},
        {"subfolder moved out and another in its place",
         [&] {
             // The path sub2 stays the same while the folder behind it is another one, so a
             // listing remembered by path would show the files of the old one. The next step then
             // adds a file to the folder that moved out, which must not appear.
             move(in(QStringLiteral("sub2")), outside + QStringLiteral("/sub2"));
             corvtest::writeFile(outside + QStringLiteral("/other2/k.txt"), "x");
             move(outside + QStringLiteral("/other2"), in(QStringLiteral("sub2")));
         },
         1},
        {"file outside a moved-out folder changed", [&] { file(QStringLiteral("../outside/sub2/l.txt")); }, 0},
        {"a file becomes a folder",
         [&] {
             QFile::remove(in(QStringLiteral("c.skip")));
             file(QStringLiteral("c.skip/m.txt"));
         },
         1},
        {"a link's target goes", [&] { QFile::remove(target); }, 0},
        {"a link's target comes back", [&] { corvtest::writeFile(target, "t2"); }, 0},
        {"filters changed", [&] { dw().InputFilter = QStringLiteral(".txt;.dat"); }, kAll},
        {"folder replaced",
         [&] {
             move(in(QString()), path(QStringLiteral("in.old")));
             file(QStringLiteral("fresh.txt"));
             file(QStringLiteral("fresh/n.txt"));
         },
         kAll},
        {"reports lost", lostReports, kAll},
        {"nothing changed again", [] {}, 0},
        // No report tells that a link now leads elsewhere.
        {"scan folder through a link",
         [&] {
             ASSERT_TRUE(QFile::link(in(QString()), path(QStringLiteral("current"))));
             dw().ScanDirectory = path(QStringLiteral("current"));
         },
         kAll},
        {"link turned to another folder",
         [&] {
             QFile::remove(path(QStringLiteral("current")));
             ASSERT_TRUE(QFile::link(path(QStringLiteral("in.old")), path(QStringLiteral("current"))));
         },
         kAll},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        // The change is made once and both scanners look at the same tree. The full one goes
        // first, so dw() holds the followed scanner's files at the end.
        const Result want = scanWith(full);
        const Result got = scanWith(followed);
        EXPECT_EQ(got.files, want.files);
        EXPECT_EQ(got.log, want.log);
        EXPECT_EQ(got.foldersRead, c.foldersRead == kAll ? want.foldersRead : c.foldersRead);
    }
    // The fresh folder has just two files, fresh.txt and fresh/n.txt, so a count above 3 can only
    // come from in.old, where the link now leads.
    EXPECT_GT(dw().FileCount, 3); // the old folder's
}

} // namespace

// FolderMirror on real trees: what is copied, skipped and deleted, what it
// refuses to delete, and its dialog.
#include "FolderMirror.h"
#include "MirrorScan.h"

#include "core/Clock.h"
#include "core/FileSystem.h"
#include "plugins/framework/HostEvents.h"
#include "plugins/framework/ObjectRegistry.h"
#include "tests/support/SetupAnswer.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using corvane::plugins::foldermirror::FolderMirrorCommand;
using corvtest::readFile;
using corvtest::runPlugin;
using corvtest::writeFile;
namespace fs = corvane::fs;

namespace {

// Runs the mirroring command on real folders in a temporary directory and judges it by the
// messages it returns and the tree left on disk. A typical test writes files under m and s, sets
// their times where the comparison depends on them, runs the command through mirror() or
// runPlugin(), then checks copied() and tree(). Messages start with a level: 0 for progress, 1 for
// a warning, 2 for an error. Surplus files are deleted before copying starts, so a deletion that
// is refused also means that nothing is copied.
class Mirror : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    // Parameters 1..7: master m, subdirs, slave s, surplus, force, keep newer, CRC.
    corvtest::PluginOutcome mirror(const QString &sub, const QString &surplus, const QString &force,
                                    const QString &keepNewer = "0", const QString &crc = "0", bool autoLog = true)
    {
        return runPlugin(cmd, "FolderMirror", {p("m"), sub, p("s"), surplus, force, keepNewer, crc}, autoLog);
    }
    static QStringList copied(const corvtest::PluginOutcome &r)
    {
        // The names come from the progress messages, in copying order, so the run needs autoLog.
        // "0|Copying file [x/b.txt] from ..." is cut after its first [ and then before the next ],
        // which leaves x/b.txt; a name holding ] itself would come out shortened.
        QStringList out;
        for (const QString &m : r.messages)
            if (m.startsWith("0|Copying file ["))
                out << m.section('[', 1).section(']', 0, 0);
        return out;
    }
    static void setTime(const QString &path, const QDateTime &t)
    {
        // The time is set through an open file, and this mode does not truncate it. Call this
        // after the last write to the file, since writing moves the modification time again.
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(t, QFileDevice::FileModificationTime);
    }
    QStringList tree(const QString &rel) const
    {
        // Hidden and System make dot files, pipes and dangling links visible, and a link to a
        // folder is listed but not entered. The + 1 drops the slash after the root, so
        // .../s/x/b.txt becomes x/b.txt. Expected lists must be sorted like this one.
        QStringList out;
        QDirIterator it(p(rel), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(p(rel).size() + 1);
        out.sort();
        return out;
    }
    QTemporaryDir tmp;
    FolderMirrorCommand cmd;
    const QDateTime t0{QDate(2026, 1, 5), QTime(10, 0)};
};

TEST_F(Mirror, FirstRunCopiesSecondRunNothing)
{
    writeFile(p("m/a.txt"), "alpha");
    writeFile(p("m/x/b.txt"), "beta");
    writeFile(p("m/.hidden"), "h");
    setTime(p("m/a.txt"), t0);
    QDir().mkpath(p("m/empty"));
    QDir().mkpath(p("s"));
    // The first message repeats the master with its trailing slash as entered, the later ones show
    // it without. Files in the root are named with ./ in front, files below it by their plain
    // relative path.
    const auto r = runPlugin(cmd, "FolderMirror", {p("m") + "/", "1", p("s"), "0", "0", "0", "0"}, true);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.messages, (QStringList{
                              "0|Reading contents of MasterDirectory [" + p("m") + "/] .....",
                              "0|Reading contents of SlaveDirectory [" + p("s") + "] .....",
                              "0|MasterDirectory [" + p("m") + "] contains 3 file(s)",
                              "0|SlaveDirectory [" + p("s") + "] contains 0 file(s)",
                              "0|Comparing contents of [" + p("m") + "] with [" + p("s") + "] .....",
                              "0|Copying file [./.hidden] from MasterDirectory to SlaveDirectory .....",
                              "0|Copying file [./a.txt] from MasterDirectory to SlaveDirectory .....",
                              "0|Copying file [x/b.txt] from MasterDirectory to SlaveDirectory .....",
                              "0|[" + p("m") + "] and [" + p("s") + "] are synchronized [3 file(s)]",
                          }));
    // master folders without files are not made; times are kept
    EXPECT_EQ(tree("s"), (QStringList{".hidden", "a.txt", "x", "x/b.txt"}));
    EXPECT_EQ(readFile(p("s/x/b.txt")), "beta");
    EXPECT_EQ(QFileInfo(p("s/a.txt")).lastModified(), t0);

    // The copies kept size and time, so the comparison finds no difference; only force makes the
    // same unchanged files go again.
    const auto again = mirror("1", "0", "0");
    EXPECT_TRUE(copied(again).isEmpty());
    EXPECT_EQ(again.messages.last(), "0|[" + p("m") + "] and [" + p("s") + "] are synchronized [3 file(s)]");
    EXPECT_EQ(copied(mirror("1", "0", "1")), (QStringList{"./.hidden", "./a.txt", "x/b.txt"})); // force
    EXPECT_TRUE(mirror("1", "0", "0", "0", "0", false).messages.isEmpty());
}

TEST_F(Mirror, WithoutSubdirectoriesOnlyTheRootCounts)
{
    writeFile(p("m/a.txt"), "alpha");
    writeFile(p("m/x/b.txt"), "beta");
    writeFile(p("s/y/keep.txt"), "below the root: not surplus");
    // Surplus deletion is on, yet y/keep.txt survives and x/b.txt is not copied: with
    // subdirectories off, files below the root are ignored on both sides.
    const auto r = mirror("0", "1", "0");
    EXPECT_EQ(copied(r), QStringList{"./a.txt"});
    EXPECT_EQ(tree("s"), (QStringList{"a.txt", "y", "y/keep.txt"}));
}

TEST_F(Mirror, ComparisonTable)
{
    struct Case {
        const char *name;
        QByteArray master, slave;
        int slaveSecondsLater;
        QString keepNewer, crc;
        bool copy;
        bool newerMessage;
    };
    // Without CRC, equal size and time count as equal even if the contents differ, as aaaa against
    // bbbb shows. With CRC a different time alone causes no copy: aaaa on both sides, 5 seconds
    // apart, is left. Keeping newer files protects a differing slave file that is 1 second newer,
    // but at -1 the master still replaces it.
    const Case cases[] = {
        {"same time and size", "aaaa", "bbbb", 0, "0", "0", false, false},
        {"size differs", "aaaa", "bbb", 0, "0", "0", true, false},
        {"slave newer, keep", "aaaa", "bbb", 1, "1", "0", false, true},
        {"slave newer, no keep", "aaaa", "bbb", 1, "0", "0", true, false},
        {"slave older, keep", "aaaa", "bbb", -1, "1", "0", true, false},
        {"crc equal, times differ", "aaaa", "aaaa", 5, "0", "1", false, false},
        {"crc differs, same time", "aaaa", "bbbb", 0, "0", "1", true, false},
        {"crc differs, slave newer, keep", "aaaa", "bbbb", 5, "1", "1", false, true},
        {"crc differs in length", "aaaa", "aaaaa", 0, "0", "1", true, false},
        {"crc equal, contents differ", "plumless", "buckeroo", 0, "0", "1", false, false}, // a known collision
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(p("m/f.txt"), c.master);
        writeFile(p("s/f.txt"), c.slave);
        setTime(p("m/f.txt"), t0);
        setTime(p("s/f.txt"), t0.addSecs(c.slaveSecondsLater));
        const auto r = mirror("1", "0", "0", c.keepNewer, c.crc);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(copied(r), c.copy ? QStringList{"./f.txt"} : QStringList{});
        EXPECT_EQ(r.messages.contains("0|Slave-file [f.txt] is newer then Master-file, skipped."), c.newerMessage);
        EXPECT_EQ(readFile(p("s/f.txt")), c.copy ? c.master : c.slave);
    }
}

TEST_F(Mirror, SurplusFilesAndEmptyFoldersGo)
{
    writeFile(p("m/a.txt"), "alpha");
    writeFile(p("s/c.txt"), "surplus");
    writeFile(p("s/y/z/w/old.txt"), "surplus");
    QDir().mkpath(p("s/.keep/empty"));
    // Both links lead out of the slave tree, one to a file and one to a folder. Following either
    // while deleting would destroy data outside the slave, which the last check on outside would
    // show.
    const QString outside = writeFile(p("outside/target.txt"), "not ours");
    ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(p("s/link.txt")).constData());
    ::symlink(QFile::encodeName(p("outside")).constData(), QFile::encodeName(p("s/dirlink")).constData());

    EXPECT_TRUE(copied(mirror("1", "0", "0")) == QStringList{"./a.txt"});
    EXPECT_TRUE(QFileInfo::exists(p("s/c.txt"))); // no surplus deletion asked

    const auto r = mirror("1", "1", "0");
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.messages.contains("0|Deleting surplus file [" + p("s/c.txt") + "]"));
    // Once old.txt is deleted, w, z and y become empty in turn and go too, which is why the whole
    // chain is absent from the tree below.
    EXPECT_TRUE(r.messages.contains("0|Deleting surplus file [" + p("s/y/z/w/old.txt") + "]"));
    // links go as links; hidden folders and the root stay
    EXPECT_EQ(tree("s"), (QStringList{".keep", ".keep/empty", "a.txt"}));
    EXPECT_EQ(tree("outside"), QStringList{"target.txt"});
}

TEST_F(Mirror, EmptyFoldersGoWhateverTheSubdirectoryOption)
{
    writeFile(p("m/a.txt"), "alpha");
    writeFile(p("m/full/keep.txt"), "kept");
    for (const QString sub : {"1", "0"}) {
        SCOPED_TRACE(sub.toStdString());
        QDir(p("s")).removeRecursively();
        writeFile(p("s/full/keep.txt"), "kept");
        writeFile(p("s/gone/surplus.txt"), "surplus");
        for (const char *dir : {"s/empty/chain/of/folders", "s/.dot/empty", "s/marked/empty", "s/system/empty", "s/fifo"})
            QDir().mkpath(p(dir));
        // A pipe is neither file nor folder: it is not deleted as surplus, and it keeps its folder
        // from counting as empty.
        ASSERT_EQ(::mkfifo(QFile::encodeName(p("s/fifo/pipe")).constData(), 0600), 0);
        // Setting these attributes may fail on the file system in use. Then marked and system are
        // ordinary empty folders that the run removes, so they are expected to stay only when both
        // calls succeed.
        const bool attributes = fs::changeAttributes(p("s/marked"), fs::Hidden, 0)
                                && fs::changeAttributes(p("s/system"), fs::System, 0);
        const auto r = mirror(sub, "1", "0");
        EXPECT_FALSE(r.error);
        // below hidden and system folders nothing is removed, and a folder
        // holding anything but files stays
        QStringList left{".dot", ".dot/empty", "a.txt", "fifo", "fifo/pipe", "full", "full/keep.txt"};
        // With subdirectories on, surplus.txt is deleted first and leaves gone empty, so the
        // folder goes as well; with them off the file holds the folder.
        if (sub == "0")
            left << "gone" << "gone/surplus.txt"; // files below the root are not looked at
        if (attributes)
            left << "marked" << "marked/empty" << "system" << "system/empty";
        left.sort();
        EXPECT_EQ(tree("s"), left);
    }
}

TEST_F(Mirror, RefusedDeletionsAndCopiesEndTheRun)
{
    writeFile(p("m/a.txt"), "alpha");
    writeFile(p("m/b.txt"), "beta");
    writeFile(p("s/ro-surplus.txt"), "x");
    fs::setReadOnly(p("s/ro-surplus.txt"), true);
    const auto r = mirror("1", "1", "0");
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(r.messages.last().startsWith("2|ERROR_FOLDER-MIRROR: Could not synchronize directories [" + p("m")
                                             + "] and [" + p("s") + "] [File is read-only"));
    EXPECT_TRUE(copied(r).isEmpty());
    fs::setReadOnly(p("s/ro-surplus.txt"), false);

    // a read-only file that must be replaced: later master files are not handled
    writeFile(p("s/a.txt"), "old");
    // The old text has 3 bytes and alpha has 5, so a.txt must be replaced whatever the times say.
    // b.txt comes later in the copying order and is therefore not reached.
    fs::setReadOnly(p("s/a.txt"), true);
    const auto c = mirror("1", "0", "0");
    EXPECT_TRUE(c.error);
    EXPECT_EQ(c.messages.last(), "2|ERROR_FOLDER-MIRROR: Could not synchronize directories [" + p("m") + "] and ["
                                     + p("s") + "] []");
    EXPECT_EQ(readFile(p("s/a.txt")), "old");
    EXPECT_FALSE(QFileInfo::exists(p("s/b.txt")));
    EXPECT_EQ(tree("s"), (QStringList{"a.txt", "ro-surplus.txt"})); // no temporaries left
}

TEST_F(Mirror, MissingRootsAreReportedAndNothingIsDeleted)
{
    writeFile(p("m/x/a.txt"), "alpha");
    // the slave is created level by level
    const auto made = runPlugin(cmd, "FolderMirror", {p("m"), "1", p("new/slave/"), "1", "0", "0", "0"});
    EXPECT_FALSE(made.error);
    EXPECT_EQ(made.messages, QStringList{"1|WARNING_FOLDER-MIRROR: SlaveDirectory [" + p("new/slave/")
                                         + "] does not exist, it is created"});
    EXPECT_EQ(readFile(p("new/slave/x/a.txt")), "alpha");

    // a master that is missing or substituted to nothing deletes nothing,
    // makes no slave and ends on its error, never on a success
    for (const QString &master : {p("gone"), QString()}) {
        // One slave already holds a file, the other does not exist. Surplus deletion is on, so a
        // missing master taken for an empty one would make x/a.txt surplus; the checks after this
        // loop look for that loss and for a slave folder made too early.
        for (const QString &slave : {p("new/slave"), p("new/other")}) {
            const auto r = runPlugin(cmd, "FolderMirror", {master, "1", slave, "1", "0", "0", "0"}, true);
            EXPECT_TRUE(r.error);
            EXPECT_EQ(r.messages, (QStringList{"0|Reading contents of MasterDirectory [" + master + "] .....",
                                               master.isEmpty()
                                                   ? QString("2|ERROR_FOLDER-MIRROR: No MasterDirectory given")
                                                   : "2|ERROR_FOLDER-MIRROR: MasterDirectory [" + master
                                                         + "] does not exist"}));
        }
        EXPECT_EQ(readFile(p("new/slave/x/a.txt")), "alpha");
        EXPECT_FALSE(QFileInfo::exists(p("new/other")));
    }
    // a slave substituted to nothing writes nowhere
    const auto none = runPlugin(cmd, "FolderMirror", {p("m"), "1", "", "1", "0", "0", "0"});
    EXPECT_EQ(none.messages, QStringList{"2|ERROR_FOLDER-MIRROR: No SlaveDirectory given"});
}

TEST_F(Mirror, AMasterListCutAtItsCapDeletesNothing)
{
    QDir().mkpath(p("m"));
    // The bound is inclusive, which makes kMaxEntries + 1 files, one more than the list holds.
    for (int i = 0; i <= corvane::plugins::foldermirror::kMaxEntries; ++i)
        ::close(::open(QFile::encodeName(p("m/f%1").arg(i)).constData(), O_CREAT | O_WRONLY, 0644));
    writeFile(p("s/only-in-slave"), "keep");
    const auto r = mirror("1", "1", "0");
    EXPECT_TRUE(r.error);
    QStringList errors;
    for (const QString &m : r.messages)
        if (!m.startsWith("0|"))
            errors << m;
    EXPECT_EQ(errors, (QStringList{"2|ERROR_READ-DIR: Error reading contents of directory [" + p("m")
                                       + "] [More than 32767 files]",
                                   "2|ERROR_FOLDER-MIRROR: Surplus files are not deleted from [" + p("s")
                                       + "]: the contents of MasterDirectory [" + p("m")
                                       + "] could not be read completely"}));
    // A file absent from a list that was cut may still exist in the master, so such a list cannot
    // prove anything surplus.
    EXPECT_EQ(readFile(p("s/only-in-slave")), "keep");
    // QDir::count includes . and .., hence the 2; then come the 32767 listed files and the one
    // already in the slave.
    EXPECT_EQ(QDir(p("s")).count(), 2u + 32767u + 1u); // what was listed is still copied
    // the run goes on with what it listed, but does not end as a success
    EXPECT_TRUE(r.messages.last().startsWith("0|Copying file [")) << r.messages.last().toStdString();
}

// A host that asks the command to stop ends the run between two files,
// whether it is still reading, deleting surplus files or copying: what was
// done is whole, nothing more is done, and the run does not claim success.
TEST_F(Mirror, AStopEndsTheRunBetweenFiles)
{
    constexpr int kFiles = 2000; // several times the entries between two looks at the host
    auto count = [&](const QString &dir) { return int(QDir(p(dir)).entryList(QDir::Files | QDir::Hidden).size()); };
    struct Case {
        const char *name;
        bool surplusInSlave;
        std::function<bool()> stop;
        // Upper bounds, not exact counts: the command looks at the host only now and then, so some
        // files may still be handled after the condition turns true.
        int copiedAtMost, deletedAtMost;
    };
    // The second condition turns true once the first surplus file is gone, the third once a first
    // file appears in the slave. A bound of 1999 out of 2000 demands that at least one file is
    // left undone, a bound of 0 that the step never began.
    const Case cases[] = {
        {"before the run", true, [] { return true; }, 0, 0},
        {"while deleting", true, [&] { return count("s") < kFiles; }, 0, kFiles - 1},
        {"while copying", false, [&] { return count("s") > 0; }, kFiles - 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(p("m")).removeRecursively();
        QDir(p("s")).removeRecursively();
        QDir().mkpath(p("m"));
        QDir().mkpath(p("s"));
        for (int i = 0; i < kFiles; ++i) {
            writeFile(p("m/f%1").arg(i), QByteArray::number(i) + " payload");
            if (c.surplusInSlave)
                writeFile(p("s/old%1").arg(i), "surplus");
        }
        corvane::ManualClock clock;
        corvane::plugin::ObjectRegistry registry;
        // The command reaches its host through the registry, so a HostEvents built on c.stop lets
        // the test decide when to stop. The factory captures clock and c by reference, so both
        // must outlive the run.
        registry.registerClass(corvane::plugin::kHostEventsProgId, [&]() -> std::unique_ptr<QObject> {
            return std::make_unique<corvane::plugin::HostEvents>(clock, c.stop);
        });
        const auto r = runPlugin(cmd, "FolderMirror", {p("m"), "1", p("s"), "1", "0", "0", "0"}, true, &registry);
        EXPECT_FALSE(r.error);
        EXPECT_FALSE(r.messages.last().contains("are synchronized")) << r.messages.last().toStdString();
        int copies = 0, left = 0;
        for (const QString &name : QDir(p("s")).entryList(QDir::Files | QDir::Hidden)) {
            if (name.startsWith("old")) {
                ++left;
                continue;
            }
            ASSERT_TRUE(name.startsWith('f')) << name.toStdString(); // no temporary copy left
            EXPECT_EQ(readFile(p("s/" + name)), name.mid(1).toUtf8() + " payload");
            ++copies;
        }
        EXPECT_LE(copies, c.copiedAtMost);
        const int before = c.surplusInSlave ? kFiles : 0;
        // Turns the deletion limit into a minimum of survivors: while deleting, 2000 - 1999
        // demands at least 1, and before the run 2000 - 0 demands all of them. While copying the
        // minimum is 0.
        EXPECT_GE(left, before - c.deletedAtMost);
    }
}

TEST_F(Mirror, DeepTreesAndAwkwardNames)
{
    QString deep = QStringLiteral("m");
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("/d");
    writeFile(p(deep + "/bottom.txt"), "deep");
    const QString odd = "m/with blank/quote'\"/new\nline/nön-äscii ☃.txt";
    writeFile(p(odd), "odd");
    EXPECT_FALSE(mirror("1", "1", "0").error);
    EXPECT_EQ(readFile(p("s" + deep.mid(1) + "/bottom.txt")), "deep");
    EXPECT_EQ(readFile(p("s" + odd.mid(1))), "odd");
    // This second run compares by CRC with surplus deletion on, so a name read differently on the
    // two sides would be deleted, copied again and listed here.
    EXPECT_TRUE(copied(mirror("1", "1", "0", "0", "1")).isEmpty());
}

TEST_F(Mirror, Dialog)
{
    // Parameter 4 arrives empty and is saved as 1 because the callback ticks its box before
    // cmdSave is pressed. The other values come back as they were, <LC1> included.
    EXPECT_EQ(corvtest::answerSetup(cmd, "FolderMirror", {"/m/<LC1>", "1", "/s", "", "0", "1", "1"}, "cmdSave",
                                    [](QWidget *dlg) {
                                        EXPECT_EQ(dlg->windowTitle(), "Edit Command: FolderMirror");
                                        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtSlaveDir")->text(), "/s");
                                        EXPECT_TRUE(dlg->findChild<QCheckBox *>("chkKeepNewer")->isChecked());
                                        dlg->findChild<QCheckBox *>("chkDeleteSurplus")->setChecked(true);
                                    }),
              (QStringList{"/m/<LC1>", "1", "/s", "1", "0", "1", "1"}));
    // An empty result means that nothing was saved: here by cancelling, in the next two calls
    // because the slave or the master folder is empty.
    EXPECT_TRUE(corvtest::answerSetup(cmd, "FolderMirror", {"/m", "1", "/s"}, "cmdCancel").isEmpty());
    EXPECT_TRUE(corvtest::answerSetup(cmd, "FolderMirror", {"/m", "1", ""}, "cmdSave").isEmpty());
    EXPECT_TRUE(corvtest::answerSetup(cmd, "FolderMirror", {"", "1", "/s"}, "cmdSave").isEmpty());
}

} // namespace

// FolderMake and FolderPrune on real directory trees, and their dialogs;
// the icons of all file commands.
#include "AgeSweep.h"
#include "Expunge.h"
#include "FlagStamp.h"
#include "FolderMake.h"
#include "FolderMirror.h"
#include "FolderPrune.h"

#include "core/FileSystem.h"
#include "tests/support/SetupAnswer.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using corvane::plugins::flagstamp::FlagStampCommand;
using corvane::plugins::foldermake::FolderMakeCommand;
using corvane::plugins::foldermirror::FolderMirrorCommand;
using corvane::plugins::expunge::ExpungeCommand;
using corvane::plugins::agesweep::AgeSweepCommand;
using corvane::plugins::folderprune::FolderPruneCommand;
using corvtest::runPlugin;
using corvtest::writeFile;

namespace {

// Builds real directory trees in a temporary folder, runs FolderMake or FolderPrune on them and
// compares the messages and the directories that remain. Making goes from the outermost missing
// level inwards, pruning from the innermost empty one outwards, and the order of the messages
// shows it. With AutoLog each directory made or removed gives one message, so their number can be
// checked too; errors are reported without it. The remaining tests cover the one-box dialogs of
// both commands and the icon files named by all six file commands.
class Folders : public ::testing::Test {
protected:
    QString p(const QString &rel) const { return tmp.filePath(rel); }
    bool isDir(const QString &rel) const { return QFileInfo(p(rel)).isDir(); }
    QTemporaryDir tmp;
    FolderMakeCommand make;
    FolderPruneCommand prune;
};

TEST_F(Folders, MakeCreatesEachMissingLevelOutermostFirst)
{
    const auto r = runPlugin(make, "FolderMake", {p("a/b/c")}, true);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.messages, (QStringList{"0|Created directory [" + p("a") + "]", "0|Created directory [" + p("a/b") + "]",
                                       "0|Created directory [" + p("a/b/c") + "]"}));
    EXPECT_TRUE(isDir("a/b/c"));

    // an existing directory, or no AutoLog: silence
    EXPECT_TRUE(runPlugin(make, "FolderMake", {p("a/b/c")}, true).messages.isEmpty());
    // Also shows that the module name may be in lower case and that a slash at the end of the path
    // adds no further level.
    const auto quiet = runPlugin(make, "foldermake", {p("x/y/")});
    EXPECT_TRUE(quiet.messages.isEmpty());
    EXPECT_TRUE(isDir("x/y"));
}

TEST_F(Folders, MakeReportsTheLevelItCannotCreate)
{
    writeFile(p("file"), "x");
    // The directory gets mode 0500 next: it can be listed and entered, but nothing can be created
    // in it.
    QDir().mkpath(p("locked"));
    ::chmod(QFile::encodeName(p("locked")).constData(), 0500);
    // The first path has a plain file where a directory would be needed, so the level below it
    // cannot be made.
    QStringList failing{p("file/sub"), "//server"};
    // Root is not bound by the mode, so for root the creation would succeed and the case is left
    // out.
    if (::geteuid() != 0)
        failing << p("locked/inner");
    for (const QString &dir : failing) {
        const auto r = runPlugin(make, "FolderMake", {dir}, true);
        EXPECT_TRUE(r.error);
        // One message even with AutoLog on: in these paths the level that fails is the first one
        // missing, so no creation is reported before it.
        ASSERT_EQ(r.messages.size(), 1);
        EXPECT_TRUE(r.messages[0].startsWith("2|ERROR_FOLDER-MAKE: Could not create directory: [" + dir + "] ["))
            << r.messages[0].toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(p("file/sub")));
}

TEST_F(Folders, DeepTreesAndAwkwardNames)
{
    QString deep = p("deep");
    // Adds 220 levels below "deep", which makes 221 directories in all.
    for (int i = 0; i < 220; ++i)
        deep += QStringLiteral("/d");
    EXPECT_FALSE(runPlugin(make, "FolderMake", {deep}).error);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    const QString odd = p("with blank/quote'\"/new\nline/nön-äscii ☃");
    EXPECT_FALSE(runPlugin(make, "FolderMake", {odd}).error);
    EXPECT_TRUE(QFileInfo(odd).isDir());

    const auto r = runPlugin(prune, "FolderPrune", {tmp.path()}, true);
    EXPECT_FALSE(r.error);
    // The long chain gives 221 messages and the awkward path 4, one for each of its levels. The
    // temporary folder itself is the starting point and is not removed.
    EXPECT_EQ(r.messages.size(), 221 + 4);
    EXPECT_EQ(r.messages.first(), "0|Removed directory [" + deep + "]");
    EXPECT_EQ(r.messages.last(), "0|Removed directory [" + p("with blank") + "]");
    // Hidden entries are listed as well, so that nothing left over is missed.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(Folders, PruneRemovesEmptyChainsDeepestFirstAndKeepsTheRest)
{
    // Only the chains below x and p and the empty r may go. The file keeps w, and the hidden inner
    // directory keeps its parent hid from being empty.
    QDir().mkpath(p("t/x/y/z"));
    writeFile(p("t/w/keep.txt"), "k");
    QDir().mkpath(p("t/.h"));               // hidden by name
    QDir().mkpath(p("t/sys/empty"));        // system directory
    corvane::fs::writeAttributes(p("t/sys"), corvane::fs::System);
    QDir().mkpath(p("t/hid/inner"));        // hidden by attribute: its parent
    corvane::fs::writeAttributes(p("t/hid/inner"), corvane::fs::Hidden);
    QDir().mkpath(p("outside/empty"));      // reached only through a link
    ::symlink(QFile::encodeName(p("outside")).constData(), QFile::encodeName(p("t/link")).constData());
    QDir().mkpath(p("t/p/q"));
    QDir().mkpath(p("t/r"));

    // The start ends in a slash, yet the paths in the messages have a single one. The directory r
    // is empty at once and goes before the chains; p follows as soon as q is gone, before anything
    // below x is touched.
    const auto r = runPlugin(prune, "FolderPrune", {p("t/")}, true);
    EXPECT_FALSE(r.error);
    // the order of passes over the listing that restart after each removal
    EXPECT_EQ(r.messages, (QStringList{"0|Removed directory [" + p("t/r") + "]",
                                       "0|Removed directory [" + p("t/p/q") + "]",
                                       "0|Removed directory [" + p("t/p") + "]",
                                       "0|Removed directory [" + p("t/x/y/z") + "]",
                                       "0|Removed directory [" + p("t/x/y") + "]",
                                       "0|Removed directory [" + p("t/x") + "]"}));
    // exists follows the link to its target, so isSymLink is asked as well to find the link
    // itself.
    for (const char *kept : {"t", "t/w/keep.txt", "t/.h", "t/sys/empty", "t/hid/inner", "outside/empty", "t/link"})
        EXPECT_TRUE(QFileInfo::exists(p(kept)) || QFileInfo(p(kept)).isSymLink()) << kept;

    // the same without AutoLog, and a tree with nothing to remove: silence
    QDir().mkpath(p("t/x/y/z"));
    EXPECT_TRUE(runPlugin(prune, "FolderPrune", {p("t")}).messages.isEmpty());
    EXPECT_FALSE(isDir("t/x"));
    EXPECT_TRUE(runPlugin(prune, "FolderPrune", {p("t/w")}, true).messages.isEmpty());
    // A start that does not exist, or a null path, is nothing to prune and brings no warning.
    EXPECT_TRUE(runPlugin(prune, "FolderPrune", {p("missing")}, true).messages.isEmpty());
    EXPECT_TRUE(runPlugin(prune, "FolderPrune", {QString()}, true).messages.isEmpty());
}

TEST_F(Folders, PruneReportsAnUnreadableDirectoryAndGoesOn)
{
    // Root can list a directory whatever its mode, so the error could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every directory";
    QDir().mkpath(p("t/closed/inner"));
    // The second chain shows that pruning goes on after the error. The mode 0300 set next lets
    // closed be entered and changed but not listed.
    QDir().mkpath(p("t/open/inner"));
    ::chmod(QFile::encodeName(p("t/closed")).constData(), 0300);
    // AutoLog is off, so removing open and its inner directory is silent and the error is the only
    // message. The mode is put back right after the run, so the temporary folder can be cleared.
    const auto r = runPlugin(prune, "FolderPrune", {p("t")});
    ::chmod(QFile::encodeName(p("t/closed")).constData(), 0700);
    EXPECT_TRUE(r.error);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_TRUE(r.messages[0].startsWith("2|ERROR_READ-DIR: Error reading contents of directory [" + p("t/closed")
                                         + "] ["));
    EXPECT_FALSE(isDir("t/open"));
    // What could not be listed is left alone, including the empty directory inside it.
    EXPECT_TRUE(isDir("t/closed/inner"));
}

TEST_F(Folders, Dialogs)
{
    // The pointer to the common base class lets one loop drive both dialogs, which differ only in
    // the module name here.
    struct Case { corvane::plugin::Command *cmd; QString module; };
    for (const Case &c : {Case{&make, "FolderMake"}, Case{&prune, "FolderPrune"}}) {
        SCOPED_TRACE(c.module.toStdString());
        // The text set in the open dialog, and not the one passed in, has to come back.
        EXPECT_EQ(corvtest::answerSetup(*c.cmd, c.module, {"/in/<LC1>"}, "cmdSave",
                                        [&](QWidget *dlg) {
                                            EXPECT_EQ(dlg->objectName(), "frmCommand" + c.module);
                                            EXPECT_EQ(dlg->windowTitle(), "Edit Command: " + c.module);
                                            auto *box = dlg->findChild<QLineEdit *>("txtDirectory");
                                            EXPECT_EQ(box->text(), "/in/<LC1>");
                                            box->setText("/out/<FileNameNoExt>");
                                        }),
                  QStringList{"/out/<FileNameNoExt>"});
        EXPECT_TRUE(corvtest::answerSetup(*c.cmd, c.module, {"/in"}, "cmdCancel").isEmpty());
        // an empty box refuses the save
        EXPECT_TRUE(corvtest::answerSetup(*c.cmd, c.module, {}, "cmdSave").isEmpty());
    }
}

} // namespace

// The icons each command names are in the program's Icons folder, readable
// as the manager's catalogue reads them.
TEST(FileIcons, EveryCommandNamesReadableIcons)
{
    FolderMakeCommand make;
    FolderPruneCommand prune;
    FolderMirrorCommand mirror;
    ExpungeCommand expunge;
    AgeSweepCommand sweep;
    FlagStampCommand stamp;
    for (corvane::plugin::Command *c :
         std::initializer_list<corvane::plugin::Command *>{&make, &prune, &mirror, &expunge, &sweep, &stamp}) {
        EXPECT_EQ(c->identity().category, "File");
        const corvane::plugin::ModType m = c->identity().modType();
        for (const QString &file : {m.IconLarge, m.IconSmall, m.CatIconLarge, m.CatIconSmall}) {
            // The folder macro is a string literal and joins with "/Icons/" when compiled.
            const QString path = QStringLiteral(CORVANE_BIN_DIR "/Icons/") + file;
            // canRead looks into the file, so a missing file, an empty icon name or content that
            // is no known image format all fail here.
            EXPECT_TRUE(QImageReader(path).canRead()) << path.toStdString();
        }
    }
}

// The open and save dialogs and the folder browser, driven through scripted
// answers; the real dialogs only where they cannot block.
#include "common/FileDialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The literals cannot hold the NULs themselves, because fromLatin1 reads a char pointer only up to
// the first one.
QString nul(const char *text)
{
    // "|" in the literal stands for a NUL character
    return QString::fromLatin1(text).replace(QLatin1Char('|'), QChar(u'\0'));
}

} // namespace

// The list ends in two NULs even for an empty filter. A colon separates like "|", so "Text: plain"
// becomes two parts, and the blank after the colon stays with the second.
TEST(FilterText, BecomesNulSeparatedList)
{
    struct Case {
        const char *filter;
        const char *list; // "|" = NUL
    } cases[] = {
        {"All files (*.*)|*.*", "All files (*.*)|*.*||"},
        {"Logs (*.log)|*.log|Text (*.txt)|*.txt", "Logs (*.log)|*.log|Text (*.txt)|*.txt||"},
        {"Text: plain|*.txt", "Text| plain|*.txt||"},
        {"", "||"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterToNulList(QString::fromLatin1(c.filter)), nul(c.list)) << c.filter;
}

// Each description is joined with its pattern, the one it already shows in parentheses being
// replaced and not doubled; semicolons between patterns become blanks. For "Text: plain|*.txt" the
// parts are "Text", " plain" and "*.txt", so the first two form the pair "Text (plain)".
TEST(FilterText, QtNameFilters)
{
    struct Case {
        const char *filter;
        QStringList expected;
    } cases[] = {
        // "*.*" matches names without a dot too
        {"All files (*.*)|*.*", {"All files (*)"}},
        {"Program files (*.exe;*.com;*.bat;*.cmd)|*.exe;*.com;*.bat;*.cmd",
         {"Program files (*.exe *.com *.bat *.cmd)"}},
        {"Configuration File (*.ini)|*.ini|All files|*.*",
         {"Configuration File (*.ini)", "All files (*)"}},
        // a colon cuts the description: the pairs shift and the last
        // pattern has no partner
        {"Text: plain|*.txt", {"Text (plain)"}},
        // an empty description ends the list
        {"A|*.a||*.b|C|*.c", {"A (*.a)"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qtNameFilters(QString::fromLatin1(c.filter)), c.expected) << c.filter;
}

// The marker is one character long yet trims to nothing, so it begins with a NUL. That keeps a
// cancelled dialog apart from an empty name until the text is trimmed.
TEST(FilterText, TrimAtNull)
{
    EXPECT_EQ(trimAtNull(nul("abc|def")), "abc");
    EXPECT_EQ(trimAtNull("plain"), "plain");
    EXPECT_EQ(trimAtNull(cancelMarker()), "");
    EXPECT_EQ(cancelMarker().size(), 1);
    EXPECT_TRUE(isCancelled(cancelMarker()));
    EXPECT_FALSE(isCancelled("/a"));
}

TEST(OpenDialog, PassesTheRequestAndFillsTheAnswer)
{
    ScriptedFileDialogs dialogs;
    // The answer is queued before the call. Its filter index 2 differs from the 1 requested below,
    // so the test can tell the answer from a value left untouched.
    dialogs.choose("/data/in/report.txt", 2);
    OpenDialogArgs a;
    // The NULs imitate a padded buffer; the request must carry the name without them.
    a.fileName = nul("start.txt|||");
    a.fileMustExist = true;
    a.hideReadOnly = true;
    a.filter = "Logs (*.log)|*.log|Text (*.txt)|*.txt";
    a.filterIndex = 1;
    a.initialDir = "/data/in";
    a.title = "Pick";
    a.defaultExt = "txt";
    a.flags = DialogFlag::EnableHook | DialogFlag::EnableTemplate | 0x8;

    ASSERT_TRUE(showOpenDialog(dialogs, a));
    // An ASSERT, since the next line would read past the end of an empty list.
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const FileDialogRequest &r = dialogs.fileRequests[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.title, "Pick");
    EXPECT_EQ(r.initialDir, "/data/in");
    EXPECT_EQ(r.defaultExt, "txt");
    EXPECT_EQ(r.fileName, "start.txt");
    EXPECT_EQ(r.filter, "Logs (*.log)|*.log|Text (*.txt)|*.txt");
    EXPECT_EQ(r.filterIndex, 1);
    // hook and template removed, the caller's other flags kept
    EXPECT_EQ(r.flags, DialogFlag::FileMustExist | DialogFlag::HideReadOnly | 0x8);

    // The same argument object brings the answer back: the full path replaces the suggested name,
    // and the title is its last part.
    EXPECT_EQ(a.fileName, "/data/in/report.txt");
    EXPECT_EQ(a.fileTitle, "report.txt");
    EXPECT_EQ(a.filterIndex, 2);
    EXPECT_EQ(a.flags, r.flags);
    EXPECT_FALSE(a.readOnly);
}

// The flags are written as numbers in this table, so a changed DialogFlag value fails here instead
// of changing both sides alike. The last row is the sum of the others: 0x1000 + 0x200 + 0x1 + 0x4
// = 0x1205.
TEST(OpenDialog, FlagsOfEachOption)
{
    struct Case {
        bool mustExist, multi, readOnly, hide;
        int flags;
    } cases[] = {
        {false, false, false, false, 0},
        {true, false, false, false, 0x1000},
        {false, true, false, false, 0x200},
        {false, false, true, false, 0x1},
        {false, false, false, true, 0x4},
        {true, true, true, true, 0x1205},
    };
    for (const Case &c : cases) {
        OpenDialogArgs a;
        a.fileMustExist = c.mustExist;
        a.multiSelect = c.multi;
        a.readOnly = c.readOnly;
        a.hideReadOnly = c.hide;
        EXPECT_EQ(openDialogFlags(a), c.flags);
    }
    // Saving sets HideReadOnly without being asked, and like opening it drops the hook flag but
    // keeps the caller's 0x8.
    SaveDialogArgs s;
    EXPECT_EQ(saveDialogFlags(s), DialogFlag::HideReadOnly);
    s.overwritePrompt = true;
    s.flags = DialogFlag::EnableHook | 0x8;
    EXPECT_EQ(saveDialogFlags(s), DialogFlag::OverwritePrompt | DialogFlag::HideReadOnly | 0x8);
}

TEST(OpenDialog, TickedReadOnlyBoxComesBack)
{
    // The answer is built by hand because the tick has to be set on it. The test leaves readOnly
    // alone beforehand, so the tick must come from the answer, and it must show in both the field
    // and the flags.
    ScriptedFileDialogs dialogs;
    FileDialogAnswer answer;
    answer.accepted = true;
    answer.files = {"/x/a.txt"};
    answer.readOnlyTicked = true;
    dialogs.fileAnswers.push_back(answer);
    OpenDialogArgs a;
    ASSERT_TRUE(showOpenDialog(dialogs, a));
    EXPECT_TRUE(a.readOnly);
    EXPECT_TRUE(a.flags & DialogFlag::ReadOnly);
}

TEST(FileDialogCancel, GivesTheCancelValues)
{
    ScriptedFileDialogs dialogs;
    dialogs.cancel();
    // an accepted dialog without a file counts as cancelled too
    FileDialogAnswer empty;
    empty.accepted = true;
    dialogs.fileAnswers.push_back(empty);

    // The first round takes the cancelled answer, the second the accepted one without a file.
    // Every field starts with a value unlike its cancel value, so one that is not reset shows up.
    for (int round = 0; round < 2; ++round) {
        OpenDialogArgs a;
        a.fileName = "old";
        a.fileTitle = "old";
        a.flags = 0x8;
        a.filterIndex = 2;
        EXPECT_FALSE(showOpenDialog(dialogs, a));
        EXPECT_EQ(a.fileName, cancelMarker());
        EXPECT_EQ(a.fileTitle, cancelMarker());
        EXPECT_EQ(a.flags, 0);
        // Opening gives -1 for a cancelled filter index, saving gives 0 further down; the two are
        // not interchangeable.
        EXPECT_EQ(a.filterIndex, -1);
    }

    SaveDialogArgs s; // the queue is empty now: cancelled
    s.filterIndex = 2;
    s.overwritePrompt = true;
    EXPECT_FALSE(showSaveDialog(dialogs, s));
    EXPECT_TRUE(dialogs.fileRequests.back().save);
    EXPECT_EQ(s.fileName, cancelMarker());
    EXPECT_EQ(s.filterIndex, 0);
    EXPECT_EQ(s.flags, 0);
}

TEST(SaveDialog, ChosenFile)
{
    ScriptedFileDialogs dialogs;
    dialogs.choose("/out/new.ini");
    SaveDialogArgs s;
    s.title = "Save";
    ASSERT_TRUE(showSaveDialog(dialogs, s));
    EXPECT_EQ(s.fileName, "/out/new.ini");
    EXPECT_EQ(s.fileTitle, "new.ini");
    // No index was passed to choose, and the answer then names the first filter.
    EXPECT_EQ(s.filterIndex, 1);
    EXPECT_EQ(dialogs.fileRequests[0].flags, DialogFlag::HideReadOnly);
}

TEST(FolderDialog, AnswersAndCancel)
{
    ScriptedFileDialogs dialogs;
    // Answers are taken in order, one for each call; the empty one plays a cancelled dialog, and
    // showFolderDialog passes it on as an empty text.
    dialogs.folderAnswers = {"/srv/data", ""};
    EXPECT_EQ(showFolderDialog(dialogs, nullptr, "Select Directory:", "/srv"), "/srv/data");
    EXPECT_EQ(showFolderDialog(dialogs, nullptr, "Select Directory:", "/srv"), "");
    ASSERT_EQ(dialogs.folderRequests.size(), 2u);
    EXPECT_EQ(dialogs.folderRequests[0].title, "Select Directory:");
    EXPECT_EQ(dialogs.folderRequests[0].initialFolder, "/srv");
}

// Unlike showFolderDialog, browseFolder turns a cancel into the start folder, so its caller can
// store the result without a test. The root "/" is a real choice and must not be taken for a
// cancel.
TEST(FolderDialog, BrowseFolderKeepsTheStartWhenCancelled)
{
    ScriptedFileDialogs dialogs;
    dialogs.folderAnswers = {"", "/"};
    EXPECT_EQ(browseFolder(dialogs, nullptr, "Select Directory:", "/srv/in"), "/srv/in");
    EXPECT_EQ(browseFolder(dialogs, nullptr, "Select Directory:", "/srv/in"), "/");
}

TEST(FolderDialog, BrowseButtonOfAnEmptyBox)
{
    ScriptedFileDialogs dialogs;
    // cancelled: the box stays empty; choosing the start folder itself is
    // an answer, not a cancel
    dialogs.folderAnswers = {"", QDir::homePath(), "/", "", "/b"};
    // The start folder shown for an empty box must not leak into the result: a cancel gives back
    // the empty text and not the folder the dialog opened in.
    EXPECT_EQ(browseFolderForBox(dialogs, nullptr, "T", ""), "");
    EXPECT_EQ(browseFolderForBox(dialogs, nullptr, "T", ""), QDir::homePath());
    EXPECT_EQ(browseFolderForBox(dialogs, nullptr, "T", ""), "/");
    EXPECT_EQ(dialogs.folderRequests[0].initialFolder, emptyBoxStartFolder());
    // a box with a folder starts there and keeps it when cancelled
    EXPECT_EQ(browseFolderForBox(dialogs, nullptr, "T", "/a"), "/a");
    // The fifth call takes the fifth answer, so a chosen folder replaces the one in the box.
    EXPECT_EQ(browseFolderForBox(dialogs, nullptr, "T", "/a"), "/b");
    // Requests count from 0 over the whole test: index 3 is the fourth call, the first with a
    // folder in the box.
    EXPECT_EQ(dialogs.folderRequests[3].initialFolder, "/a");
}

TEST(QtDialogs, WithoutDisplayAnswerCancelledAtOnce)
{
    // the tests run offscreen: the real dialogs must not wait for a click
    QtFileDialogs dialogs;
    // The name is left unset, so the marker expected below can only come from the cancel path.
    OpenDialogArgs a;
    a.title = "Select File";
    EXPECT_FALSE(showOpenDialog(dialogs, a));
    EXPECT_EQ(a.fileName, cancelMarker());
    SaveDialogArgs s;
    EXPECT_FALSE(showSaveDialog(dialogs, s));
    // The shared default dialogs are tried as well; getting "/tmp" back means the folder dialog
    // was answered as cancelled.
    EXPECT_EQ(browseFolder(defaultFileDialogs(), nullptr, "T", "/tmp"), "/tmp");
}

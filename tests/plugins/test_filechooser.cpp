// The file and folder choosers of the plug-ins' setup dialogs and their
// installation into the setup hooks.
#include "common/PlaceholderPicker.h"
#include "plugins/framework/FileChooser.h"
#include "plugins/framework/SetupForm.h"
#include "plugins/framework/SetupHooks.h"

#include <QAbstractButton>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
namespace plug = corvane::plugin;

// Checks the choosers from the inside out: first the functions alone with scripted dialogs that
// record each request, then the calls that go through the setup hooks, and last a whole setup
// dialog whose buttons are clicked. The hooks are one structure shared by the whole program, so
// tests that change them run in a fixture that puts them back. A cancelled choice gives back the
// text that was in the box, so callers can store the result without asking whether anything was
// chosen.
TEST(BrowseForFile, DialogTextsByKind)
{
    // The kind is compared with regard to case: "PROG" gets the texts for programs, while "prog"
    // and an empty kind get the same ones as "FILE".
    struct Case {
        const char *kind;
        const char *title, *filter, *defaultExt;
    } cases[] = {
        {"PROG", "Select Program File", "Program files (*)|*", ""},
        {"prog", "Select File", "All files (*.*)|*.*", "*"},
        {"FILE", "Select File", "All files (*.*)|*.*", "*"},
        {"", "Select File", "All files (*.*)|*.*", "*"},
    };
    for (const Case &c : cases) {
        // A new object for each case starts with no requests, so entry 0 belongs to this case.
        ScriptedFileDialogs dialogs;
        dialogs.choose("/opt/tools/run.sh");
        QWidget form;
        EXPECT_EQ(plug::browseForFile(dialogs, c.kind, "/old", &form, "/prog/Plugins"), "/opt/tools/run.sh");
        ASSERT_EQ(dialogs.fileRequests.size(), 1u);
        const FileDialogRequest &r = dialogs.fileRequests[0];
        EXPECT_EQ(r.title, c.title) << c.kind;
        EXPECT_EQ(r.filter, c.filter) << c.kind;
        EXPECT_EQ(r.defaultExt, c.defaultExt) << c.kind;
        EXPECT_FALSE(r.save);
        EXPECT_EQ(r.fileName, "");
        EXPECT_EQ(r.filterIndex, 1);
        // starts in the library's folder, not in the folder of the old value
        EXPECT_EQ(r.initialDir, "/prog/Plugins");
        EXPECT_EQ(r.owner, &form);
        EXPECT_EQ(r.flags, DialogFlag::FileMustExist | DialogFlag::HideReadOnly);
    }
}

TEST(BrowseForFile, CancelKeepsTheBox)
{
    // No answer is prepared, which the scripted dialogs treat as a cancel.
    ScriptedFileDialogs dialogs;
    EXPECT_EQ(plug::browseForFile(dialogs, "FILE", "/in/a.txt", nullptr, "/p"), "/in/a.txt");
    EXPECT_EQ(plug::browseForFile(dialogs, "PROG", "", nullptr, "/p"), "");
}

TEST(BrowseForFolder, StartsAtTheBoxAndKeepsItWhenCancelled)
{
    ScriptedFileDialogs dialogs;
    // The answers are used up in the order of the calls, and an empty one is a cancel: the first
    // and third calls keep the box, the second and fourth take the new folder.
    dialogs.folderAnswers = {"", "/srv/out", "", "/"};
    QWidget form;
    EXPECT_EQ(plug::browseForFolder(dialogs, "Target Directory", "/srv/in", &form), "/srv/in");
    EXPECT_EQ(plug::browseForFolder(dialogs, "Target Directory", "/srv/in", &form), "/srv/out");
    EXPECT_EQ(dialogs.folderRequests[0].title, "Target Directory");
    EXPECT_EQ(dialogs.folderRequests[0].initialFolder, "/srv/in");
    EXPECT_EQ(dialogs.folderRequests[0].owner, &form);
    // an empty box starts at the home folder and stays empty when cancelled
    EXPECT_EQ(plug::browseForFolder(dialogs, "T", "", &form), "");
    EXPECT_EQ(dialogs.folderRequests[2].initialFolder, QDir::homePath());
    EXPECT_EQ(plug::browseForFolder(dialogs, "T", "", &form), "/");
}

TEST(PluginFolder, ProgramsFallBackToTheirPluginsFolder)
{
    EXPECT_EQ(plug::pluginLibraryFolder(), QCoreApplication::applicationDirPath() + "/Plugins");
}

// Keeps a copy of the shared hooks, empties them for the test and restores them afterwards.
// Without the restoring, a hook that refers to a local variable of a test would outlive that
// variable and later tests would call it.
class SetupHooksInstall : public ::testing::Test {
protected:
    void SetUp() override { saved = plug::setupHooks(); plug::setupHooks() = {}; }
    void TearDown() override { plug::setupHooks() = saved; }
    plug::SetupHooks saved;
};

TEST_F(SetupHooksInstall, FillsOnlyUnsetHooks)
{
    bool own = false;
    // The added "/mine" tells this hook's answer from one of the default chooser, which would give
    // "/a" back on a cancel.
    plug::setupHooks().browseForFolder = [&](const QString &, const QString &c, QWidget *) {
        own = true;
        return c + "/mine";
    };
    plug::installDefaultSetupHooks();
    EXPECT_TRUE(plug::setupHooks().browseForFile);
    EXPECT_TRUE(plug::setupHooks().popupPicker);
    EXPECT_EQ(plug::browseForFolder("T", "/a", nullptr), "/a/mine");
    EXPECT_TRUE(own);
    // the real dialog without a display answers as cancelled at once
    EXPECT_EQ(plug::browseForFile("PROG", "/keep", nullptr), "/keep");
}

TEST_F(SetupHooksInstall, PickerPopsUpOverTheBoxWithTheCaptions)
{
    plug::installDefaultSetupHooks();
    QWidget form;
    QLineEdit box(&form);
    box.setText("out_");
    // Sets the cursor behind the four characters of "out_", which is where the picked placeholder
    // is inserted.
    box.setCursorPosition(4);
    QStringList local;
    // The captions count from 1 but the action names from 0, so LC(1) is the second entry, "<LC2>
    // v2". Only the placeholder goes into the box, without the " v2".
    for (int n = 1; n <= 15; ++n)
        local << QStringLiteral("<LC%1> v%1").arg(n);
    plug::popupPicker(&box, local, {}, &form);

    auto *picker = form.findChild<PlaceholderPicker *>("frmPopUp");
    ASSERT_NE(picker, nullptr);
    // The actions are triggered directly, so the menu need not stay open.
    picker->menu()->hide();
    EXPECT_EQ(picker->action("mnuLocalsConstantsLC(1)")->text(), "<LC2> v2");
    picker->action("mnuLocalsConstantsLC(1)")->trigger();
    EXPECT_EQ(box.text(), "out_<LC2>");

    // a second pop-up over the same dialog reuses its menu
    plug::popupPicker(&box, local, {}, &form);
    EXPECT_EQ(form.findChildren<PlaceholderPicker *>().size(), 1);
}

// Uses no fixture on purpose of seeing the hooks in their starting state, which holds as long as
// the tests before it have restored them.
TEST(SetupDialogChoosers, ButtonsOfASetupDialogReachTheChoosers)
{
    // the library's hooks start with the choosers: no installation needed
    EXPECT_TRUE(plug::setupHooks().browseForFile);
    EXPECT_TRUE(plug::setupHooks().browseForFolder);
    EXPECT_TRUE(plug::setupHooks().popupPicker);

    plug::FormSpec spec;
    spec.formName = "frmTest";
    spec.title = "Test";
    // The first field has a picture button for the placeholder menu and a button for the folder
    // chooser; the second has no picture button, and its kind "PROG" leads to the file chooser.
    spec.fields = {plug::FormField::text("txtTarget", "Target", 1, false, "picTarget", "cmdTarget", "FOLDER"),
                   plug::FormField::text("txtProgram", "Program", 2, false, {}, "cmdProgram", "PROG")};
    spec.paramCount = 2;
    plug::FormModel model(spec);
    plug::SetupContext context;
    for (int n = 1; n <= 15; ++n)
        context.globalConstantCaptions << QStringLiteral("<GC%1> g").arg(n);
    plug::SetupDialog dialog(model, context);
    QLineEdit *target = dialog.textBox("txtTarget");
    QLineEdit *program = dialog.textBox("txtProgram");
    target->setText("/out/");
    program->setText("/bin/true");

    dialog.button("picTarget")->click();
    auto *picker = dialog.findChild<PlaceholderPicker *>("frmPopUp");
    ASSERT_NE(picker, nullptr);
    picker->menu()->hide();
    EXPECT_EQ(picker->action("mnuGlobalsConstantsGC(2)")->text(), "<GC3> g");
    // The text is added behind "/out/", the end of what setText put into the box.
    picker->action("mnuCommandsDateYYYY")->trigger();
    EXPECT_EQ(target->text(), "/out/<yyyy>");

    // any mouse button on the picture pops the menu up over its box
    picker->menu()->hide();
    // Moves the focus to the other box, so the insertion below shows that the menu belongs to the
    // box of its picture and not to the one with the focus.
    program->setFocus();
    QTest::mousePress(dialog.button("picTarget"), Qt::RightButton);
    EXPECT_TRUE(picker->menu()->isVisible());
    picker->action("mnuDateYY")->trigger();
    EXPECT_EQ(target->text(), "/out/<yyyy><yy>");
    picker->menu()->hide();

    // without a display the real choosers answer as cancelled at once and
    // the boxes keep their texts
    dialog.button("cmdTarget")->click();
    dialog.button("cmdProgram")->click();
    EXPECT_EQ(target->text(), "/out/<yyyy><yy>");
    EXPECT_EQ(program->text(), "/bin/true");
}

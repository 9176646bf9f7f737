// User-defined modules: add, edit and remove through the dialog.
#include "tests/manager/ManagerFixture.h"

using namespace corvtest;
using corvane::BoxAnswer;

namespace {

// Runs adding, editing and removing against a table seeded with two modules, Zip and Mail. A
// script lambda plays the user: it checks what the dialog was filled with, changes fields and
// calls ok(), and a dialog left without a successful ok() counts as cancelled. Results are then
// read from the module table, the palette and the recorded message boxes. Editing and removing
// find their module through the palette's selected key, so selectModule() has to come before them.
class UserModulesTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        started();
        // The last three flags are wait, trap error and terminate on timeout: Zip's "1", "0", "1"
        // reappear as these check boxes in the edit test.
        app->st.userModules = {{"Zip", "/usr/bin/zip -r", "Normal", 30, "1", "0", "1"},
                               {"Mail", "/usr/bin/mail", "Hide", 0, "0", "0", "0"}};
        // The table was assigned directly, so the palette has to be filled again before
        // selectModule() can find nodes for these modules.
        app->catalogue.fillModulePalette();
    }
    // Matches on the end of the node key, which carries the zero-based table index. If no node
    // matches, the earlier selection stays.
    void selectModule(int listIndex)
    {
        for (const auto &n : app->catalogue.palette.children("USER"))
            if (n.key.endsWith(QStringLiteral("_userdefined%1").arg(listIndex)))
                app->catalogue.palette.selectedKey = n.key;
    }
};

TEST_F(UserModulesTest, AddAppendsOrRefuses)
{
    app->st.userModuleDialogLeft = 120;
    app->st.userModuleDialogTop = 240;
    // These checks run only while addUserDefinedModule() shows the dialog; the box, table and
    // palette checks follow once it has returned.
    userDialog.script = [](corv::UserModuleDialog &d) {
        EXPECT_EQ(d.runState, "Normal");
        EXPECT_EQ(d.timeout, "0");
        EXPECT_TRUE(d.wait && d.trapError && d.terminateTimeout);
        EXPECT_FALSE(d.ok()); // name and command line missing: beep, stays open
        EXPECT_EQ(d.beeps, 1);
        d.moduleName = "zip"; // another module's name in other case
        d.commandLine = "/bin/true";
        EXPECT_FALSE(d.ok());
        // Nor may it take a built-in's or a plug-in command's name.
        d.moduleName = "comment";
        EXPECT_FALSE(d.ok());
        d.moduleName = "Tar";
        // A negative timeout falls back to "0", while "12.4" ends up as 12 in the stored record.
        d.setTimeout("-5");
        EXPECT_EQ(d.timeout, "0");
        d.setTimeout("12.4");
        d.trapError = false;
        EXPECT_TRUE(d.ok());
    };
    app->userModules.addUserDefinedModule();
    EXPECT_EQ(userDialog.lastCaption, "Add User-Defined Module");
    EXPECT_EQ(userDialog.lastLeft, 120);
    EXPECT_EQ(userDialog.lastTop, 240);
    // Three attempts were refused but only two boxes appear, because missing fields beep instead
    // of opening a box.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Module [zip] already exists!");
    EXPECT_EQ(boxes.shown[1].text, "Module [comment] already exists!");
    EXPECT_EQ(boxes.shown[0].title, "Module Already Exists");
    ASSERT_EQ(app->st.userModuleCount(), 3);
    EXPECT_EQ(app->st.userModules[2],
              (corvane::UserDefinedModuleRecord{"Tar", "/bin/true", "Normal", 12, "1", "0", "1"}));
    // The new node is there without another fillModulePalette() call from the test, so adding must
    // refresh the palette itself.
    EXPECT_EQ(app->catalogue.palette.children("USER").size(), 3u);
}

TEST_F(UserModulesTest, AddCancelledChangesNothing)
{
    // With no script set, nothing calls ok(), which stands for the user cancelling.
    app->userModules.addUserDefinedModule();
    EXPECT_EQ(app->st.userModuleCount(), 2);
    EXPECT_EQ(userDialog.shown, 1);
}

TEST_F(UserModulesTest, EditFillsDialogAndOverwrites)
{
    selectModule(0);
    userDialog.script = [](corv::UserModuleDialog &d) {
        EXPECT_EQ(d.caption, "Edit User-Defined Module");
        EXPECT_EQ(d.moduleName, "Zip");
        EXPECT_EQ(d.timeout, "30");
        EXPECT_TRUE(d.wait);
        EXPECT_FALSE(d.trapError);
        EXPECT_TRUE(d.terminateTimeout);
        // The duplicate check ignores case but skips the module being edited, so MAIL clashes with
        // Mail while ZIP may replace Zip.
        d.moduleName = "MAIL"; // another module's name is refused
        EXPECT_FALSE(d.ok());
        d.moduleName = "ZIP"; // its own name in other case is fine
        EXPECT_TRUE(d.ok());
    };
    app->userModules.editUserDefinedModule();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Module [MAIL] already exists!");
    EXPECT_EQ(app->st.userModules[0].Name, "ZIP");
    // The script never touched the command line, so it survives only because the dialog was filled
    // from the record first.
    EXPECT_EQ(app->st.userModules[0].CommandLine, "/usr/bin/zip -r");
    selectModule(1);
    userDialog.script = [](corv::UserModuleDialog &d) { EXPECT_EQ(d.commandLine, "/usr/bin/mail"); };
    app->userModules.editUserDefinedModule();
}

TEST_F(UserModulesTest, EditWithUnknownWindowStyleShowsNormalAndSetsWait)
{
    // Window styles are matched by exact case: "hide" is not "Hide", so the dialog falls back to
    // Normal.
    app->st.userModules[1].RunState = "hide";
    selectModule(1);
    userDialog.script = [](corv::UserModuleDialog &d) { EXPECT_EQ(d.runState, "Normal"); };
    app->userModules.editUserDefinedModule(); // then cancelled
    // Mail started with Wait "0"; opening the dialog changes it to "1" even though the edit is
    // cancelled, while the stored run state is kept.
    EXPECT_EQ(app->st.userModules[1].Wait, "1");
    EXPECT_EQ(app->st.userModules[1].RunState, "hide");
}

TEST_F(UserModulesTest, RemoveAsksFirst)
{
    selectModule(0);
    boxes.answers = {BoxAnswer::No};
    app->userModules.removeUserDefinedModule();
    EXPECT_EQ(app->st.userModuleCount(), 2);
    EXPECT_EQ(boxes.shown.back().text, "Are you sure you want to remove [Zip]");
    EXPECT_EQ(boxes.shown.back().title, "Remove Module");
    boxes.answers = {BoxAnswer::Yes};
    app->userModules.removeUserDefinedModule();
    ASSERT_EQ(app->st.userModuleCount(), 1);
    EXPECT_EQ(app->st.userModules[0].Name, "Mail");
    // Removing Zip moved Mail from index 1 to 0, so the same index now selects the other module.
    selectModule(0);
    boxes.answers = {BoxAnswer::Yes};
    app->userModules.removeUserDefinedModule();
    EXPECT_EQ(app->st.userModuleCount(), 0);
    // The USER category stays in the palette even when its last module is gone.
    EXPECT_NE(app->catalogue.palette.find("USER"), nullptr);
    // a node that names no module: nothing happens
    app->catalogue.palette.selectedKey = "C3_workflow3";
    // Comparing the box count before and after shows that not even the confirmation was asked.
    const size_t shown = boxes.shown.size();
    app->userModules.removeUserDefinedModule();
    EXPECT_EQ(boxes.shown.size(), shown);
}

TEST_F(UserModulesTest, BrowseKeepsTextWhenCancelled)
{
    corv::UserModuleDialog d(app->st, boxes, dialogs);
    d.browseCommand();
    EXPECT_TRUE(d.commandLine.isEmpty());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.fileRequests[0].flags & corvane::DialogFlag::FileMustExist);
    dialogs.choose("/usr/bin/env");
    d.browseCommand();
    EXPECT_EQ(d.commandLine, "/usr/bin/env");
}

} // namespace

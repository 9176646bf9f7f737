// The main window's menus and toolbar: Reload, Import, Export, Clear All,
// Help, the plug-in browser and the about box, on the models and through
// real key presses and clicks on the window.
#include "tests/manager/ManagerFixture.h"

#include "common/Registry.h"
#include "manager/app/AboutBox.h"
#include "manager/app/MainWindow.h"
#include "manager/app/PluginBrowser.h"
#include "manager/app/PluginBrowserWindow.h"
#include "manager/dirwatcher/DirwatcherActions.h"
#include "manager/dirwatcher/DirwatcherTab.h"
#include "manager/settings/GlobalTab.h"
#include "manager/settings/RemoteSession.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QToolBar>
#include <functional>

using namespace corvtest;
using corvane::BoxAnswer;

namespace {

// Builds the text of a configuration file: a [CONFIGURATION] section, then one timed Dirwatcher
// section for each comma-separated name. extra lands inside [CONFIGURATION], because it is added
// before the first Dirwatcher section. config("One,Two") therefore has three sections. The leading
// ";" line is what the export test looks for to tell plain text from scrambled.
QByteArray config(const QByteArray &names, const QByteArray &extra = {})
{
    QByteArray text = ";\r\n[CONFIGURATION]\r\nDirwatchTitle=Jobs\r\n" + extra;
    for (const QByteArray &n : names.split(','))
        text += "[" + n + "]\r\nTrigger=TIME\r\nInterval=30\r\nEnabled=1\r\n";
    return text;
}

class MainMenus : public ManagerFixture {
protected:
    // Reads the model and not the window's combo box, so tests that care about both check the
    // combo box separately.
    QStringList names() const
    {
        QStringList n;
        for (const auto &d : app->st.dirwatchers)
            n << d.Name;
        return n;
    }
    // A started manager on current.ini (holding One and Two) with its window
    // shown and the description box focused, as a user would have it.
    corv::MainWindow &window()
    {
        // The file has to exist before the manager starts, since its path is passed as the start
        // argument.
        started({writeFile(path("current.ini"), config("One,Two"))});
        win = std::make_unique<corv::MainWindow>(*app);
        win->show();
        QApplication::setActiveWindow(win.get());
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowActive(win.get()));
        win->dirwatcherTab->txtDescription->setFocus();
        // Drops whatever was shown while starting, so that tests can count message boxes from
        // zero.
        boxes.shown.clear();
        return *win;
    }
    // Looks up the focused widget at each press, so it goes on working after a command has moved
    // the focus. Right after window() that is the description box, which means shortcuts are
    // tested from inside a text field.
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier); }
    // Clicks the real button that the toolbar made for the action instead of triggering the
    // action. A failed ASSERT here leaves only this helper; the calling test carries on.
    void clickToolbar(const char *key)
    {
        QAction *a = win->toolbarButton(QString::fromLatin1(key));
        ASSERT_NE(a, nullptr) << key;
        QTest::mouseClick(win->fileToolbar->widgetForAction(a), Qt::LeftButton);
    }
    std::unique_ptr<corv::MainWindow> win;
};

// A failed import must leave the names, the path, the label and the unsaved state as they were,
// and show exactly one message.
TEST_F(MainMenus, ImportKeepsTheConfigurationWhenTheFileIsNoConfiguration)
{
    window();
    dialogs.choose(writeFile(path("notes.ini"), "\x01\x02 random bytes, no section"));
    press(Qt::Key_I);
    EXPECT_EQ(names(), QStringList({"One", "Two"}));
    EXPECT_EQ(app->st.configPath, path("current.ini"));
    EXPECT_EQ(app->config.configLabel, path("current.ini"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Configuration Not Loaded");
    EXPECT_FALSE(app->config.hasUnsavedChanges());
    // The chosen path enters the recent list even though its content was rejected.
    EXPECT_EQ(app->recent.captions[0], path("notes.ini"));
}

// Import replaces the Dirwatchers but not configPath, so the next Save writes the imported content
// to current.ini.
TEST_F(MainMenus, ImportedContentIsSavedIntoTheCurrentFile)
{
    window();
    dialogs.choose(writeFile(path("other.ini"), config("Far")));
    press(Qt::Key_I);
    EXPECT_EQ(names(), QStringList({"Far"}));
    EXPECT_EQ(app->st.configPath, path("current.ini"));
    // The current file does not hold it yet: leaving would ask.
    EXPECT_TRUE(app->config.hasUnsavedChanges());
    press(Qt::Key_S);
    EXPECT_TRUE(readFile(path("current.ini")).contains("[Far]"));
    // other.ini was only a source: nothing of the old configuration may have been written to it.
    EXPECT_FALSE(readFile(path("other.ini")).contains("[One]"));
    EXPECT_FALSE(app->config.hasUnsavedChanges());
}

TEST_F(MainMenus, ExportWritesAPlainCopyAndTheCurrentFileStays)
{
    window();
    // With encryption on, an ordinary save is scrambled. The export below must still be plain, and
    // the Ctrl+S after it shows the contrast.
    app->settings.setEncrypt(1);
    // Edits the model directly. The change serves as a marker: it has to appear in the copy and
    // stay out of current.ini until Save.
    app->st.dirwatchers[0].Description = "changed";
    ASSERT_TRUE(app->config.hasUnsavedChanges());
    dialogs.choose(path("copy.ini"));
    press(Qt::Key_E);
    const QByteArray copy = readFile(path("copy.ini"));
    EXPECT_TRUE(copy.startsWith(";")) << copy.left(40).toStdString(); // plain
    EXPECT_TRUE(copy.contains("Description=changed"));
    EXPECT_EQ(app->st.configPath, path("current.ini"));
    EXPECT_EQ(boxes.shown.back().title, "Settings Saved");
    // The configuration's own file was not written.
    EXPECT_TRUE(app->config.hasUnsavedChanges());
    EXPECT_FALSE(readFile(path("current.ini")).contains("changed"));
    press(Qt::Key_S);
    EXPECT_FALSE(readFile(path("current.ini")).startsWith(";")); // scrambled

    // An existing file is replaced only on Yes.
    writeFile(path("taken.ini"), "keep");
    dialogs.choose(path("taken.ini"));
    boxes.answers = {BoxAnswer::No};
    press(Qt::Key_E);
    EXPECT_EQ(readFile(path("taken.ini")), "keep");
}

// The main window's entries that belong to the Dirwatcher tab's dialogs:
// Options > Organize and the Global tab's "Global Constants" button.
TEST_F(MainMenus, OrganizeAndGlobalConstantsReachTheirDialogs)
{
    // Stands in for the runner that would open the dialogs, and notes which kind was asked for.
    // Each overload writes its own word, so a command wired to the wrong dialog shows up in the
    // list.
    struct Recorder : corv::DirwatcherDialogRunner {
        QStringList opened;
        void run(corv::NameDialog &) override { opened << "name"; }
        void run(corv::RenameDialog &) override { opened << "rename"; }
        void run(corv::OrganizeDialog &) override { opened << "organize"; }
        void run(corv::IntervalDialog &) override { opened << "interval"; }
        void run(corv::CalendarDialog &) override { opened << "calendar"; }
        void run(corv::RunDaysDialog &) override { opened << "rundays"; }
        void run(corv::ConstantsDialog &) override { opened << "constants"; }
    } recorder;
    // window() builds the manager and its window here, so the recorder is in place before the
    // first command is given.
    window().dirwatcherTab->actions().setRunner(recorder);
    press(Qt::Key_G);
    QTest::mouseClick(win->globalTab->cmdSetGlobalConstants, Qt::LeftButton);
    // One exact list checks both the order and that neither command opened a second dialog.
    EXPECT_EQ(recorder.opened, (QStringList{"organize", "constants"}));
    EXPECT_EQ(win->tabMain->tabText(0), "Dirwatcher Setup");
}

TEST_F(MainMenus, ClearAllAsksFirst)
{
    window();
    boxes.answers = {BoxAnswer::No};
    press(Qt::Key_L);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Clear All Dirwatchers");
    EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to clear all Dirwatchers?");
    EXPECT_EQ(names().size(), 2);

    // One answer is enough here: nothing is unsaved, so the unsaved-changes question does not
    // follow the confirmation.
    boxes.answers = {BoxAnswer::Yes};
    press(Qt::Key_L);
    EXPECT_TRUE(names().isEmpty());
    // The window has to follow the model: the combo box empties and the Enabled check box is
    // greyed out.
    EXPECT_EQ(win->dirwatcherTab->cmbDirwatcherList->count(), 0);
    EXPECT_FALSE(win->dirwatcherTab->chkEnabled->isEnabled());
    EXPECT_TRUE(readFile(path("current.ini")).contains("[One]")); // the file waits for Save

    boxes.shown.clear();
    press(Qt::Key_L); // nothing left to clear: nothing is asked
    EXPECT_TRUE(boxes.shown.empty());
}

// Two questions come in a fixed order: first whether to clear, then what to do with the unsaved
// edit. Cancel at the second one stops the whole command, so both Dirwatchers remain.
TEST_F(MainMenus, ClearAllWithUnsavedEditsOffersToSaveThem)
{
    window();
    app->st.dirwatchers[1].Description = "edited";
    boxes.answers = {BoxAnswer::Yes, BoxAnswer::Cancel};
    press(Qt::Key_L);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, "Unsaved Changes");
    EXPECT_EQ(names().size(), 2);
}

TEST_F(MainMenus, ReloadAsksBeforeLosingChanges)
{
    window();
    // Changes the file behind the running manager. The third name shows later whether the file was
    // really read again.
    writeFile(path("current.ini"), config("One,Two,Three"));
    app->st.dirwatchers[0].Description = "edited";

    // Cancel abandons the reload, so the edit in memory survives and the new file content is not
    // taken in.
    boxes.answers = {BoxAnswer::Cancel};
    clickToolbar("reload");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Unsaved Changes");
    EXPECT_EQ(app->st.dirwatchers[0].Description, "edited");

    boxes.answers = {BoxAnswer::No}; // discard
    clickToolbar("reload");
    EXPECT_EQ(names(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(win->dirwatcherTab->cmbDirwatcherList->count(), 3);
    EXPECT_FALSE(app->config.hasUnsavedChanges());

    boxes.shown.clear();
    clickToolbar("reload"); // nothing changed: nothing is asked
    EXPECT_TRUE(boxes.shown.empty());
}

// The access list is saved with the configuration: an edit of it is an
// unsaved change like any other, which every way of dropping it asks about.
TEST_F(MainMenus, AccessListEditsAreAskedAboutBeforeTheyAreLost)
{
    window();
    // Grant stored, as the daemon of this computer reads it.
    ASSERT_TRUE(corvane::saveAccessList(*registry, {}, false, app->config.key()));
    clickToolbar("reload");
    ASSERT_FALSE(app->config.accessList.deny);
    const QString other = writeFile(path("other.ini"), config("Other"));
    // A new path goes on top of the recent list, so recentItems[0] below opens other.ini.
    app->recent.add(other);
    corv::RemoteSession &remote = *app->remoteSession;

    // Two ways to change the access list, each paired below with four commands that would drop the
    // change: eight rounds in all.
    const std::pair<const char *, std::function<void()>> edits[] = {
        {"Deny chosen", [&] { remote.setDefaultDeny(true); }},
        {"address added",
         [&] {
             // The last two octets stay blank, and the entry 10.1 is still accepted.
             remote.octets = {QStringLiteral("10"), QStringLiteral("1"), QString(), QString()};
             ASSERT_TRUE(remote.addAccessEntry());
         }},
    };
    // Each command runs through the window's own toolbar, shortcut or menu entry, so a route that
    // skips the question is caught.
    const std::pair<const char *, std::function<void()>> commands[] = {
        {"Reload", [&] { clickToolbar("reload"); }},
        {"Open",
         [&] {
             dialogs.choose(other);
             press(Qt::Key_O);
         }},
        {"recent file", [&] { win->recentItems[0]->trigger(); }},
        {"Exit", [&] { press(Qt::Key_Q); }},
    };
    for (const auto &[edit, make] : edits) {
        for (const auto &[command, run] : commands) {
            // Names the pair in a failure message, for example "address added, then Exit".
            SCOPED_TRACE(std::string(edit) + ", then " + command);
            make();
            ASSERT_TRUE(app->config.hasUnsavedChanges());
            boxes.shown.clear();
            // Cancel must stop every command: the process has not ended, the path is still
            // current.ini and the edit is still pending.
            boxes.answers = {BoxAnswer::Cancel};
            run();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].title, "Unsaved Changes");
            EXPECT_EQ(ends, 0);
            EXPECT_EQ(app->st.configPath, path("current.ini"));
            EXPECT_TRUE(app->config.hasUnsavedChanges()); // the edit is still there
            // Discarded: the list is what the registry holds again.
            boxes.answers = {BoxAnswer::No};
            // Besides testing the discard, this resets the state for the next round. Without it
            // the following edit would start from an already changed list, and the check after
            // make() would prove nothing.
            clickToolbar("reload");
            EXPECT_FALSE(app->config.accessList.deny);
            EXPECT_TRUE(app->config.accessList.entries.isEmpty());
            EXPECT_FALSE(app->config.hasUnsavedChanges());
        }
    }

    // Clear All leaves the access list alone: it asks only its own question.
    // Saved, the edit is no longer a change.
    remote.setDefaultDeny(true);
    boxes.shown.clear();
    // Only one answer is queued. Unsaved Dirwatcher edits would bring a second question, as in the
    // test of Clear All with unsaved edits, but a pending access list change does not.
    boxes.answers = {BoxAnswer::Yes};
    press(Qt::Key_L);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Clear All Dirwatchers");
    EXPECT_TRUE(names().isEmpty());
    // Save covers the access list as well: Deny stays set and no longer counts as unsaved.
    press(Qt::Key_S);
    EXPECT_TRUE(app->config.accessList.deny);
    EXPECT_FALSE(app->config.hasUnsavedChanges());
}

// Checks the buttons' names and tips as lists, so a missing, extra or moved button fails. Script,
// open and exit are then clicked to see that they are wired up.
TEST_F(MainMenus, ToolbarHasTheFiveButtonsInOrder)
{
    window();
    QStringList keys, tips;
    for (QAction *a : win->fileToolbar->actions()) {
        keys << a->objectName();
        tips << a->toolTip();
    }
    EXPECT_EQ(keys, QStringList({"open", "save", "reload", "script", "exit"}));
    EXPECT_EQ(tips, QStringList({"Open Configuration", "Save Configuration", "Reload Configuration",
                                 "Setup Command Script", "Exit Configuration Manager"}));
    int opened = 0;
    // Replaces the hook that opens the script editor with a counter, so the click can be checked
    // without a real editor.
    win->openScriptEditor = [&] { ++opened; };
    clickToolbar("script");
    EXPECT_EQ(opened, 1);
    dialogs.choose(writeFile(path("next.ini"), config("Next")));
    clickToolbar("open");
    EXPECT_EQ(names(), QStringList({"Next"}));
    // The configuration just opened has no edits, so Exit ends the process at once without a
    // question.
    clickToolbar("exit");
    EXPECT_EQ(ends, 1);
}

TEST_F(MainMenus, HelpOpensTheShippedManual)
{
    window();
    // The program folder of the test has no manual: that is said.
    press(Qt::Key_H);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains("was not found"));

    // The manual the build ships beside the programs.
    const QString shipped = QStringLiteral(CORVANE_BIN_DIR "/Help/manual.html");
    ASSERT_TRUE(QFileInfo(shipped).isFile());
    EXPECT_TRUE(readFile(shipped).contains("<title>Corvane Configuration Manager</title>"));
}

// Adds a recorded link opener to the menu tests. Opened addresses are collected in order, and no
// browser or mail program is started.
class MainMenusLinks : public MainMenus {
protected:
    // Creates the Help folder in the test's program folder, so that a test can put a manual there.
    MainMenusLinks() { QDir().mkpath(path("program/Help")); }
    corv::ManagerEnvironment linkEnvironment()
    {
        corv::ManagerEnvironment env = environment();
        // Reads accept at the time of each call, so a test can switch from success to failure
        // while the same manager is running.
        env.urlOpener = [this](const QUrl &u) {
            opened.push_back(u);
            return accept;
        };
        return env;
    }
    std::vector<QUrl> opened;
    bool accept = true;
};

// Does not use window(), because the manager has to be built from linkEnvironment() for links to
// reach the recorder.
TEST_F(MainMenusLinks, HelpAndAboutLinksGoThroughTheDesktop)
{
    writeFile(path("program/Help/manual.html"), "<html></html>");
    app = std::make_unique<corv::ManagerApp>(linkEnvironment());
    // Set before start(), so that nothing during or after starting can end the test process.
    app->endProcess = [](int) {};
    app->start({});
    corv::MainWindow w(*app);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    boxes.shown.clear();
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(path("program/Help/manual.html")));

    int shown = 0;
    // Takes the place of the modal call, which would otherwise block until the user closed the
    // box. The cast to AboutBox holds because only Ctrl+B is pressed while this hook is set.
    w.showModal = [&](QDialog &d) {
        ++shown;
        auto &about = static_cast<corv::AboutBox &>(d);
        EXPECT_EQ(about.windowTitle(), "About Velmora \u00B7 Corvane");
        EXPECT_EQ(about.lblVersion->text(), "Version 5.4");
        EXPECT_TRUE(about.lblBuild->text().startsWith("Build "));
        // The link text is only "#", so the address that gets opened must come from the manager's
        // webSite and supportMail and not from the label.
        emit about.lblWebSite->linkActivated("#");
        emit about.lblSupport->linkActivated("#");
    };
    QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(shown, 2);
    // One manual from F1, then a web and a mail link for each of the two openings: 1 + 2 * 2 = 5.
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[1].toString(), app->webSite);
    EXPECT_EQ(opened[2].toString(), "mailto:" + app->supportMail);
    EXPECT_EQ(w.aboutBox(), w.aboutBox()); // one box, kept between openings
    EXPECT_TRUE(boxes.shown.empty());

    // When opening fails, the message has to contain the address, so the user can still see where
    // the link leads.
    accept = false; // no program on the desktop takes the link
    emit w.aboutBox()->lblWebSite->linkActivated("#");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains(app->webSite));
}

// A plug-in provider whose libraries tell their information and author, and
// one library the loader refused.
struct BrowserPlugins : FakePlugins {
    // Maps a plug-in's base name to the reason it was not loaded.
    std::map<QString, QString> refused;
    std::unique_ptr<corvane::plugin::Toolbox> create(const QString &progId, QString *error) override
    {
        // Puts the version into both texts, so a test can tell which plug-in the answer came from.
        struct Described : FakeToolbox {
            QString info() const override { return "Info of " + ver; }
            QString author() const override { return "Author " + ver; }
        };
        auto box = FakePlugins::create(progId, error);
        if (!box)
            return nullptr;
        auto d = std::make_unique<Described>();
        // Copies only the FakeToolbox part, which carries over the version and modules set up by
        // the test. Assignment does not change the object's type, so the info and author overrides
        // of Described stay in force.
        static_cast<FakeToolbox &>(*d) = static_cast<FakeToolbox &>(*box);
        return d;
    }
    // An empty string means that no refusal is recorded for this name.
    QString failure(const QString &base) const override
    {
        auto it = refused.find(base);
        return it == refused.end() ? QString() : it->second;
    }
};

class PluginBrowser : public ManagerFixture {
protected:
    PluginBrowser()
    {
        // The names are out of order and in mixed case, so that sorting and its treatment of case
        // can be seen.
        for (const char *p : {"Zeta", "alpha", "Broken"})
            plugin(p);
        // Wipe comes before Archive on purpose: the plug-in's own order differs from the sorted
        // one, which the icon check relies on.
        provider.plugins["Zeta"].modules = {mod("Wipe", "File"), mod("Archive", "File")};
        provider.plugins["Zeta"].ver = "2.0.1";
        provider.plugins["alpha"].modules = {mod("Fetch", "Network")};
        provider.refused["Broken"] = "File [Broken.so] may be written by others";
        // The file name is all capitals while the command is called Wipe, so finding the icon
        // requires a search that ignores case.
        writeFile(path("program/Icons/IL_WIPE.ICO"), "icon");
        corv::ManagerEnvironment env = environment();
        env.plugins = &provider;
        app = std::make_unique<corv::ManagerApp>(env);
        app->endProcess = [](int) {};
        app->start({});
    }
    BrowserPlugins provider;
};

TEST_F(PluginBrowser, ListsSortedPluginsAndShowsWhyOneWasRefused)
{
    corv::PluginBrowserModel &b = app->pluginBrowser;
    b.listPluginInformation();
    // The refused plug-in is included in the count of three, although the caption says loaded.
    EXPECT_EQ(b.frameCaption, "Plugin Information (3 plugins loaded)");
    QStringList texts;
    for (const auto &e : b.plugins)
        texts << e.text;
    // Case is ignored when sorting. By character code, Broken and Zeta would both come before
    // alpha.
    EXPECT_EQ(texts, QStringList({"alpha 1.2.3", "Broken (not loaded)", "Zeta 2.0.1"}));

    // The index refers to the sorted list, so 2 is Zeta, although it was added first.
    b.selectPlugin(2);
    EXPECT_EQ(b.info, "Info of 2.0.1");
    EXPECT_EQ(b.author, "Author 2.0.1");
    EXPECT_EQ(b.modules, QStringList({"Archive", "Wipe"}));
    EXPECT_EQ(b.iconFile, path("program/Icons/IL_WIPE.ICO")); // the first command's, found in any case
    // An icon can be shown while iconFile is empty: iconShown says whether there is one at all,
    // iconFile only where it comes from.
    b.selectModule("Archive");
    EXPECT_TRUE(b.iconShown);
    EXPECT_EQ(b.iconFile, ""); // no file: the default icon
    b.selectModule("Wipe");
    EXPECT_EQ(b.iconFile, path("program/Icons/IL_WIPE.ICO"));

    // For a refused plug-in the info field carries the loader's reason, and the module list and
    // icon of the previous selection must be gone.
    b.selectPlugin(1);
    EXPECT_EQ(b.info, "Not loaded: File [Broken.so] may be written by others");
    EXPECT_TRUE(b.modules.isEmpty());
    EXPECT_FALSE(b.iconShown);
}

TEST_F(PluginBrowser, WindowOpensOnCtrlPAndFollowsTheSelection)
{
    corv::MainWindow w(*app);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    bool shown = false;
    // Runs in place of the modal call and works the browser like a user. An ASSERT that fails
    // inside leaves only this function, not the test.
    w.showModal = [&](QDialog &d) {
        shown = true;
        auto &browser = static_cast<corv::PluginBrowserWindow &>(d);
        EXPECT_EQ(browser.windowTitle(), "Corvane Plugins");
        ASSERT_EQ(browser.pluginList->count(), 3);
        // Row 0 is alpha, the first in sorted order. Selecting it has to fill the info text, the
        // module list and the picture.
        browser.pluginList->setCurrentRow(0);
        EXPECT_EQ(browser.txtInfo->text(), "Info of 1.2.3");
        ASSERT_EQ(browser.moduleList->count(), 1);
        EXPECT_EQ(browser.moduleList->item(0)->text(), "Fetch");
        // The setup writes no icon file for Fetch, yet the picture is not blank.
        EXPECT_FALSE(browser.picPlugin->pixmap().isNull());
        QTest::mouseClick(browser.cmdClose, Qt::LeftButton);
        EXPECT_FALSE(browser.isVisible());
    };
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    // Without this check the test would pass even if Ctrl+P did nothing, since the expectations
    // above sit inside the hook.
    EXPECT_TRUE(shown);
}

} // namespace

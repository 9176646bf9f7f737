// The File menu: the recent-file list, Save As with its overwrite question,
// and its shortcut while a text box has the focus.
#include "tests/manager/ManagerFixture.h"

#include "manager/app/MainWindow.h"
#include "manager/dirwatcher/DirwatcherTab.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>

using namespace corvtest;

namespace {

TEST(RecentFilesList, NewPathsGoOnTopAndKnownOnesKeepTheirPlace)
{
    corv::RecentFiles r;
    // Eleven adds go into ten slots: /c/1.ini is pushed out, leaving 11 at index 0 and 2 at index
    // 9.
    for (int i = 1; i <= 11; ++i)
        r.add(QStringLiteral("/c/%1.ini").arg(i));
    EXPECT_EQ(r.captions[0], "/c/11.ini");
    EXPECT_EQ(r.captions[9], "/c/2.ini"); // the oldest fell off
    EXPECT_TRUE(r.visible[9]);
    // This differs from the stored /c/5.ini only in case, so it counts as known. Had it been taken
    // as new, it would now be at index 0.
    r.add("/C/5.INI");
    EXPECT_EQ(r.captions[0], "/c/11.ini");

    corv::RecentFiles fresh;
    fresh.add("/a.ini");
    EXPECT_TRUE(fresh.visible[0]);
    EXPECT_FALSE(fresh.visible[1]); // a moved empty-slot marker stays hidden
    EXPECT_TRUE(fresh.separatorVisible);
}

class FileMenu : public ManagerFixture {};

TEST_F(FileMenu, SaveAsAsksBeforeOverwritingAndKeepsThePathOnNo)
{
    started({path("first.ini")});
    const QString taken = corvtest::writeFile(path("taken.ini"), "keep");
    dialogs.choose(taken);
    // With No, saveConfigurationAs returns false before it touches anything: neither configPath
    // nor the bytes of taken.ini change.
    boxes.answers = {corvane::BoxAnswer::No};
    EXPECT_FALSE(app->saveConfigurationAs());
    EXPECT_EQ(boxes.shown.back().title, "File Exists");
    EXPECT_EQ(app->st.configPath, path("first.ini"));
    EXPECT_EQ(corvtest::readFile(taken), "keep");

    // second.ini does not exist yet, so no overwrite answer is queued. On success the new path
    // becomes the current one and heads the recent list.
    dialogs.choose(path("second.ini"));
    EXPECT_TRUE(app->saveConfigurationAs());
    EXPECT_EQ(app->st.configPath, path("second.ini"));
    EXPECT_TRUE(QFileInfo(path("second.ini")).isFile());
    EXPECT_EQ(app->recent.captions[0], path("second.ini"));
}

TEST_F(FileMenu, SaveAsShortcutWorksWhileATextBoxHasTheFocus)
{
    started({path("first.ini")});
    app->list.nameBox = "Jobs";
    app->list.addDirwatcher();
    corv::MainWindow window(*app);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt delivers shortcuts only to the active window, so the key press must wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit *box = window.dirwatcherTab->txtDescription;
    box->setFocus();
    dialogs.choose(path("shortcut.ini"));
    // The key goes to the text box and not to the window, so the shortcut has to work past the
    // line edit's own key handling.
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app->st.configPath, path("shortcut.ini"));
    EXPECT_TRUE(QFileInfo(path("shortcut.ini")).isFile());
}

} // namespace

// The manager's windows on the offscreen platform: start-up shows the main
// window, closing it runs the shutdown once, the script editor only hides.
#include "tests/manager/ManagerFixture.h"

#include "common/Registry.h"
#include "manager/app/WidgetViews.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QFileInfo>
#include <QPointer>

using namespace corvtest;

namespace {

class Windows : public ManagerFixture {
protected:
    void makeWithViews(corv::WidgetViews &views)
    {
        corv::ManagerEnvironment env = environment();
        env.views = &views;
        app = std::make_unique<corv::ManagerApp>(env);
        app->endProcess = [this](int) { ++ends; };
    }
};

TEST_F(Windows, StartShowsMainWindowAndClosingEndsInOrder)
{
    corv::WidgetViews views;
    makeWithViews(views);
    plugin("Alpha");
    plugins.plugins["Alpha"].modules = {mod("Fetch", "Network")};
    ASSERT_TRUE(app->start({}));
    ASSERT_TRUE(views.main);
    EXPECT_TRUE(views.main->isVisible());
    EXPECT_FALSE(views.splash->isVisible());
    EXPECT_TRUE(views.splash->lblBuild->text().startsWith("Build "));
    EXPECT_EQ(views.main->windowTitle(), app->mainCaption);
    // a window of fixed size, without maximize
    EXPECT_EQ(views.main->minimumSize(), views.main->maximumSize());
    EXPECT_FALSE(views.main->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(views.main->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(views.main->sbStatusBar->currentMessage(), "Configuration not loaded: the file was not found.");
    // the palette shows the plug-in's command
    EXPECT_EQ(views.editor->tvCommandList->findItems("Fetch", Qt::MatchRecursive).size(), 1);
    // and follows the catalogue by itself when a module is added
    app->st.userModules.push_back({"Zip", "/usr/bin/zip", "Hide", 30, "1", "0", "1"});
    app->catalogue.fillModulePalette();
    EXPECT_EQ(views.editor->tvCommandList->findItems("Zip", Qt::MatchRecursive).size(), 1);

    views.editor->show();
    views.editor->close();
    EXPECT_FALSE(views.editor->isVisible());
    EXPECT_EQ(ends, 0);

    boxes.answers = {corvane::BoxAnswer::No}; // the added module is not kept
    views.main->close();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(app->st.closing);
    EXPECT_FALSE(views.main->isVisible());
    EXPECT_EQ(corvane::getRegistryValue(*registry, "Manager", "ScriptIconSize"), "Large");
}

} // namespace

namespace {

// Changes in memory are not lost without a word: closing the window (or
// opening another file) asks Save, Discard or Cancel.
TEST_F(Windows, ClosingWithUnsavedChangesAsksFirst)
{
    corv::WidgetViews views;
    makeWithViews(views);
    const QString file = path("jobs.ini");
    ASSERT_TRUE(app->start({file}));
    EXPECT_FALSE(app->config.hasUnsavedChanges());
    app->list.nameBox = "Jobs";
    ASSERT_TRUE(app->list.addDirwatcher());
    EXPECT_TRUE(app->config.hasUnsavedChanges());

    boxes.shown.clear();
    boxes.answers = {corvane::BoxAnswer::Cancel};
    views.main->close();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Unsaved Changes");
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(views.main->isVisible());

    // Save: the file is written and the window closes
    boxes.answers = {corvane::BoxAnswer::Yes};
    views.main->close();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(QFileInfo(file).isFile());
    app->st.closing = false;
    app->config.loadConfiguration();
    EXPECT_EQ(app->st.dirwatcherCount(), 1);
    EXPECT_FALSE(app->config.hasUnsavedChanges());
    app->list.setDescription("changed");
    EXPECT_TRUE(app->config.hasUnsavedChanges());
}

// The windows have no parent: the views that made them delete them.
TEST_F(Windows, TheViewsDeleteTheirWindows)
{
    QPointer<QWidget> windows[3];
    {
        corv::WidgetViews views;
        makeWithViews(views);
        ASSERT_TRUE(app->start({}));
        windows[0] = views.main;
        windows[1] = views.editor;
        windows[2] = views.splash;
    }
    for (const QPointer<QWidget> &w : windows)
        EXPECT_TRUE(w.isNull());
}

TEST_F(Windows, TheScriptEditorEditsLinesInTheCommandDialogs)
{
    corv::WidgetViews views;
    makeWithViews(views);
    ASSERT_TRUE(app->start({}));
    app->list.nameBox = "Jobs";
    ASSERT_TRUE(app->list.addDirwatcher());
    corvane::DirwatcherRecord &dw = app->st.dirwatchers[0];
    dw.Commands.resize(2);
    dw.Commands[1].ModuleName = "ErrorAction";
    dw.CommandCount = 1;
    QString title;
    QTimer::singleShot(0, [&title] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        d->findChild<QPushButton *>("cmdSave")->click();
        if (d->isVisible())
            d->reject();
    });
    views.editor->editLine(1, QPoint(10, 10));
    EXPECT_EQ(title, "Edit Command: Error Action");
    EXPECT_EQ(dw.Commands[1].Params[6], "True"); // a new line aborts the script
}

} // namespace

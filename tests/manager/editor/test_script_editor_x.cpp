// A command dragged from the palette into the script with the real mouse:
// the editor runs on a private X server in a child process of this test
// (Qt picks its platform once per process), and XTest moves and presses the
// pointer there as a user would.
#include "tests/manager/ManagerFixture.h"
#include "tests/manager/editor/ScriptRecords.h"
#include "tests/support/XServer.h"

#include "manager/editor/ScriptEditorWindow.h"

#include <QDrag>
#include <QProcess>
#include <QTest>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <functional>

using namespace corvtest;

namespace {

const char *const kInner = "CORVTEST_SCRIPT_EDITOR_ON_X";
// How long each step may take to reach the window on a loaded machine; the
// steps end as soon as the window has seen them.
constexpr int kPatience = 20000;

// The pointer of one X display, driven through XTest.
class Pointer {
public:
    Pointer() : dpy_(XOpenDisplay(nullptr)) {}
    ~Pointer()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool open() const { return dpy_; }
    void moveTo(const QPoint &p) { send([&] { XTestFakeMotionEvent(dpy_, -1, p.x(), p.y(), CurrentTime); }); }
    void button(bool down) { send([&] { XTestFakeButtonEvent(dpy_, 1, down, CurrentTime); }); }

private:
    void send(const std::function<void()> &fake)
    {
        fake();
        XSync(dpy_, False);
    }
    Display *dpy_;
};

// Runs inside the child, with Qt on the X server.
class DragOnX : public ManagerFixture {
public:
    void TestBody() override
    {
        plugin("Alpha");
        plugins.plugins["Alpha"].modules = {mod("Fetch", "Network")};
        started({path("jobs.ini")});
        app->list.nameBox = "Jobs";
        ASSERT_TRUE(app->list.addDirwatcher());
        app->st.dirwatchers[0] = makeScript({line("First"), line("Second")});
        app->list.select(0);
        corv::ScriptEditorWindow window(*app);
        window.open();
        window.tvCommandList->expandAll();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatience));

        const auto found = window.tvCommandList->findItems("Fetch", Qt::MatchRecursive | Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTreeWidget *palette = window.tvCommandList, *scriptTree = window.tvCommandScript;
        palette->scrollToItem(found.first());
        const QPoint from = palette->viewport()->mapToGlobal(palette->visualItemRect(found.first()).center());
        const QPoint to = scriptTree->viewport()->mapToGlobal(
            scriptTree->visualItemRect(window.scriptItem("C1_FIRST")).center());

        Pointer pointer;
        ASSERT_TRUE(pointer.open());
        pointer.moveTo(from);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == from; }, kPatience));
        pointer.button(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return palette->currentItem() == found.first(); }, kPatience));

        // The drag runs its own event loop from the first move on, so the
        // rest of the gesture is played from the event loop, each step once
        // the window has seen the one before.
        int step = 0;
        QTimer player;
        player.setInterval(10);
        QObject::connect(&player, &QTimer::timeout, [&] {
            if (step == 0 && palette->findChild<QDrag *>()) {
                pointer.moveTo((from + to) / 2);
                pointer.moveTo(to);
                step = 1;
            } else if (step == 1 && window.dropHighlightKey() == "C1_FIRST") {
                pointer.button(false);
                step = 2;
            }
        });
        player.start();
        pointer.moveTo(from + QPoint(30, 0));
        const bool dropped = QTest::qWaitFor([&] { return app->st.dirwatchers[0].CommandCount == 3; }, kPatience);
        player.stop();
        ASSERT_TRUE(dropped) << "step " << step;
        EXPECT_EQ(names(app->st.dirwatchers[0]), QStringList({"Fetch", "First", "Second"}));
        EXPECT_NE(window.scriptItem("C1_FETCH"), nullptr);
        EXPECT_EQ(window.dropHighlightKey(), "");
    }
};

// Registered only in the child that the test below starts.
const bool registered = [] {
    if (qEnvironmentVariableIsSet(kInner))
        testing::RegisterTest("ScriptEditorInsideX", "DragFromPaletteWithTheMouse", nullptr, nullptr, __FILE__,
                              __LINE__, []() -> ManagerFixture * { return new DragOnX; });
    return true;
}();

} // namespace

TEST(ScriptEditorOnX, PaletteCommandDraggedWithTheMouseBecomesALine)
{
    CORVTEST_REQUIRE_X_SERVER(server);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kInner, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromLatin1(server->display()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ScriptEditorInsideX.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

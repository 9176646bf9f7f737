// The script editor window on the offscreen platform, driven by synthesized
// mouse, key and drag events: what the user does shows in the tree and in
// the script, and the questions are answered by the test.
#include "tests/manager/ManagerFixture.h"
#include "tests/manager/editor/ScriptRecords.h"

#include "manager/editor/ScriptEditorWindow.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <algorithm>

using namespace corvtest;
using corvane::BoxAnswer;

namespace {

// Dialogs that record what they were asked to open.
struct RecordedDialogs : corv::CommandDialogs {
    // Points to the fixture's vector, because the window owns this object and the test still has
    // to read the record.
    std::vector<std::pair<corv::EditorKind, int>> *opened;
    explicit RecordedDialogs(std::vector<std::pair<corv::EditorKind, int>> *o) : opened(o) {}
    void showBuiltin(corv::EditorKind kind, const corv::EditRequest &r) override { opened->push_back({kind, r.line}); }
    void showUserDefined(int, const corv::EditRequest &r) override
    {
        opened->push_back({corv::EditorKind::UserDefined, r.line});
    }
    void showComment(const corv::EditRequest &r) override { opened->push_back({corv::EditorKind::Comment, r.line}); }
};

// Opens the editor on Jobs, a script of three lines, with a second, empty dirwatcher beside it and
// one plug-in command, Fetch, under the category Network. The helpers turn a node key or a palette
// caption into a point in the tree's viewport, and the tests send their events there. Results are
// read from the tree items, from `script()`, from the message boxes and from `opened`.
class EditorWindow : public ManagerFixture {
protected:
    void SetUp() override
    {
        plugin("Alpha");
        plugins.plugins["Alpha"].modules = {mod("Fetch", "Network")};
        started({path("jobs.ini")});
        for (const char *name : {"Jobs", "Other"}) {
            app->list.nameBox = name;
            ASSERT_TRUE(app->list.addDirwatcher());
        }
        // The whole record is replaced, name included, so withName puts the name back. The two
        // parameters of DoWhile become the nodes P1_Data1 and P1_Data2.
        app->st.dirwatchers[0] = withName(makeScript({line("DoWhile", {{1, "a"}, {2, "b"}}), line("B"), line("C")}), "Jobs");
        // The window opens on the dirwatcher selected in the main list, so this has to come before
        // open().
        app->list.select(0);
        window = std::make_unique<corv::ScriptEditorWindow>(*app);
        window->setCommandDialogs(std::make_unique<RecordedDialogs>(&opened));
        window->open();
        // Items under a collapsed parent have an empty rectangle, and the point helpers would then
        // return a place where nothing can be clicked.
        window->tvCommandList->expandAll();
        window->tvCommandScript->expandAll();
    }

    static corvane::DirwatcherRecord withName(corvane::DirwatcherRecord dw, const QString &name)
    {
        dw.Name = dw.Description = name;
        return dw;
    }

    corvane::DirwatcherRecord &script() { return app->st.dirwatchers[0]; }
    // An item view takes mouse and drag events through its viewport, in whose coordinates item
    // rectangles are given; key and focus events go to the tree itself.
    QWidget *scriptView() { return window->tvCommandScript->viewport(); }
    QWidget *paletteView() { return window->tvCommandList->viewport(); }
    // Scrolls before it measures, since the rectangle is relative to the visible part and moves
    // with the scroll bar. An unknown key fails the test and yields (0, 0) instead of a null
    // dereference.
    QPoint scriptPoint(const QString &key)
    {
        QTreeWidgetItem *item = window->scriptItem(key);
        EXPECT_NE(item, nullptr) << key.toStdString();
        if (!item)
            return {};
        window->tvCommandScript->scrollToItem(item);
        return window->tvCommandScript->visualItemRect(item).center();
    }
    // Searches below the categories and insists on one exact match. The check is an EXPECT because
    // a gtest ASSERT cannot be used in a function that returns a value.
    QPoint palettePoint(const QString &text)
    {
        const auto found = window->tvCommandList->findItems(text, Qt::MatchRecursive | Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        if (found.isEmpty())
            return {};
        window->tvCommandList->scrollToItem(found.first());
        return window->tvCommandList->visualItemRect(found.first()).center();
    }
    // A double click as a mouse gives it: press and release, then the
    // second press that the view sees as a double click.
    static void doubleClick(QWidget *view, const QPoint &at)
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        QTest::mouseDClick(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    }
    // The key of the selected node, kept in the item's user role; empty when nothing is selected.
    QString selectedKey()
    {
        const auto sel = window->tvCommandScript->selectedItems();
        return sel.isEmpty() ? QString() : sel.first()->data(0, Qt::UserRole).toString();
    }
    // A drag of this window's kind over the script tree, and its drop.
    // (Qt hands moves and the drop only to a widget that took the enter.)
    void dragOverScript(const QPoint &pos)
    {
        // The data comes from the window itself, as it refuses data it did not make. No QDrag
        // takes ownership here, so the test frees it, and only after both events have been
        // delivered, since they merely point to it.
        std::unique_ptr<QMimeData> mime(window->dragMimeData());
        QDragEnterEvent enter(pos, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scriptView(), &enter);
        QDragMoveEvent move(pos, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scriptView(), &move);
    }
    void dropOnScript(const QPoint &pos)
    {
        std::unique_ptr<QMimeData> mime(window->dragMimeData());
        QDropEvent drop(pos, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(scriptView(), &drop);
    }

    // Declared before the window and so destroyed after it, because the dialogs inside the window
    // hold a pointer to this vector.
    std::vector<std::pair<corv::EditorKind, int>> opened;
    std::unique_ptr<corv::ScriptEditorWindow> window;
};

TEST_F(EditorWindow, OpensOnTheMainWindowsDirwatcherAndSwitchesWithIt)
{
    EXPECT_EQ(window->windowTitle(), "Corvane · Command Script Setup");
    EXPECT_EQ(window->fraCommandScript->title(), "Command Script - Jobs");
    EXPECT_EQ(window->cmbDirwatcherList->count(), 2);
    // The tree has one top-level item, the root "r"; the script's lines are its children and their
    // parameters lie one level deeper.
    EXPECT_EQ(window->tvCommandScript->topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(window->scriptItem("C1_DOWHILE")->childCount(), 2);
    EXPECT_TRUE(window->button("clearall")->isEnabled());
    EXPECT_FALSE(window->button("up")->isEnabled());
    // the window keeps the room both trees need
    EXPECT_EQ(window->minimumSize(), QSize(553, 463));
    // Stored measures are divided by 15 to give pixels, with the fraction dropped: 2000 / 15 is
    // 133 and 3000 / 15 is 200.
    EXPECT_EQ(window->tvCommandList->minimumWidth(), 2000 / 15);
    EXPECT_EQ(window->tvCommandList->width(), 3000 / 15); // the stored palette width

    window->toolbarClick("small");
    EXPECT_FALSE(app->st.largeIcons);
    EXPECT_EQ(window->tvCommandScript->iconSize(), QSize(16, 16));
    // 100 / 15 gives 6 pixels; the script tree's 250 / 15 below gives 16.
    EXPECT_EQ(window->tvCommandList->indentation(), 100 / 15);
    window->toolbarClick("large");
    EXPECT_TRUE(app->st.largeIcons);
    EXPECT_EQ(window->tvCommandList->iconSize(), QSize(32, 32));
    EXPECT_EQ(window->tvCommandScript->indentation(), 250 / 15);
    EXPECT_EQ(window->tvCommandScript->topLevelItem(0)->childCount(), 3);

    // Switching here also moves the main list's selection and the current dirwatcher, so both
    // windows stay on the same one.
    window->switchDirwatcher(1);
    EXPECT_EQ(app->list.selectedIndex, 1);
    EXPECT_EQ(app->st.currentDirwatcher, 1);
    EXPECT_EQ(window->fraCommandScript->title(), "Command Script - Other");
    // Other has no lines, so there is nothing to clear.
    EXPECT_FALSE(window->button("clearall")->isEnabled());
    EXPECT_EQ(window->tvCommandScript->topLevelItem(0)->childCount(), 0);
}

TEST_F(EditorWindow, EveryPictureFitsItsRowAtBothIconSizesAndBuiltinsHaveTheirOwn)
{
    for (const char *size : {"large", "small"}) {
        SCOPED_TRACE(size);
        window->toolbarClick(size);
        // Read from the state after the click, so the loop checks the size that is really in
        // force.
        const int px = app->st.largeIcons ? 32 : 16;
        for (QTreeWidget *tree : {window->tvCommandList, window->tvCommandScript}) {
            // Hidden rows have an empty rectangle and would fail the height check.
            tree->expandAll();
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                SCOPED_TRACE((*it)->text(0).toStdString());
                // drawn whole: the picture has that size and its row the room
                EXPECT_EQ((*it)->icon(0).actualSize(QSize(px, px)), QSize(px, px));
                EXPECT_GE(tree->visualItemRect(*it).height(), px);
            }
        }
    }
    // The workflow commands each have a picture of their own, unlike a
    // plug-in command whose icon file is missing.
    std::vector<QImage> seen{window->tvCommandList->findItems("Fetch", Qt::MatchRecursive)[0]->icon(0).pixmap(16).toImage()};
    for (const char *name : {"ErrorAction", "IfThenElse", "ForkDirwatcher", "DoWhile", "EndDaemon", "StopDaemon", "Comment"}) {
        const QImage picture = window->tvCommandList->findItems(name, Qt::MatchRecursive)[0]->icon(0).pixmap(16).toImage();
        // Each picture is compared by its pixels with all those before it, the plug-in's included,
        // so two commands sharing one picture would fail here.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), picture), 0) << name;
        seen.push_back(picture);
    }
}

TEST_F(EditorWindow, PaletteDoubleClickAppendsALineThatShowsInTheTree)
{
    doubleClick(paletteView(), palettePoint("Fetch"));
    // Asserted, not just expected, because the next line reads Commands[4].
    ASSERT_EQ(script().CommandCount, 4);
    EXPECT_EQ(script().Commands[4].ModuleName, "Fetch");
    QTreeWidgetItem *added = window->scriptItem("C4_FETCH");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text(0), "Fetch");
    EXPECT_EQ(window->tvCommandScript->topLevelItem(0)->childCount(), 4);
    // a category adds nothing
    doubleClick(paletteView(), palettePoint("Network"));
    EXPECT_EQ(script().CommandCount, 4);
}

TEST_F(EditorWindow, MovesKeepTheMovedLineSelected)
{
    QTest::mouseClick(scriptView(), Qt::LeftButton, {}, scriptPoint("C2_B"));
    EXPECT_EQ(selectedKey(), "C2_B");
    EXPECT_TRUE(window->button("up")->isEnabled());
    window->button("up")->trigger();
    EXPECT_EQ(names(script()), QStringList({"B", "DoWhile", "C"}));
    EXPECT_EQ(selectedKey(), "C1_B");
    window->button("down")->trigger();
    window->button("down")->trigger();
    EXPECT_EQ(names(script()), QStringList({"DoWhile", "C", "B"}));
    EXPECT_EQ(selectedKey(), "C3_B");
    // clicking the root takes the selection away
    QTest::mouseClick(scriptView(), Qt::LeftButton, {}, scriptPoint("r"));
    EXPECT_EQ(selectedKey(), "");
    EXPECT_FALSE(window->button("clear")->isEnabled());
}

TEST_F(EditorWindow, DeleteAsksAndNoKeepsTheLine)
{
    QTest::mouseClick(scriptView(), Qt::LeftButton, {}, scriptPoint("P1_Data2"));
    boxes.answers = {BoxAnswer::No};
    window->button("clear")->trigger();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Remove Command");
    EXPECT_EQ(boxes.shown[0].text, "Are you sure you want to remove command [DoWhile]");
    EXPECT_EQ(script().CommandCount, 3);
    EXPECT_NE(window->scriptItem("C1_DOWHILE"), nullptr);

    boxes.answers = {BoxAnswer::Yes};
    window->button("clear")->trigger();
    EXPECT_EQ(names(script()), QStringList({"B", "C"}));
    // The removed line was the first, so there is none before it; the selection falls on the line
    // that has become number 1.
    EXPECT_EQ(selectedKey(), "C1_B");
}

TEST_F(EditorWindow, ModifierClickOpensTheLineMenuAsItsTableSays)
{
    QTest::mouseClick(scriptView(), Qt::LeftButton, Qt::ControlModifier, scriptPoint("C3_C"));
    ASSERT_TRUE(window->popupMenu);
    std::vector<corv::MenuEntry> shown;
    // Turns the real menu back into entries, so that names, captions, separators and enabled
    // states are compared with the table in one go.
    for (QAction *a : window->popupMenu->actions())
        shown.push_back({a->objectName(), a->isSeparator() ? QString("-") : a->text(), a->isEnabled()});
    EXPECT_EQ(shown, corv::scriptLineMenu(window->editor, 3));
    EXPECT_FALSE(shown[1].enabled); // "Down" on the last line

    boxes.answers = {BoxAnswer::Yes};
    // Found by its object name, which is the entry's name in the table, so a changed caption would
    // not break this.
    window->popupMenu->findChild<QAction *>("mnuDelete")->trigger();
    EXPECT_EQ(names(script()), QStringList({"DoWhile", "B"}));
}

TEST_F(EditorWindow, RightClickDoubleClickAndEnterOpenTheLinesEditor)
{
    // a parameter node opens its own line's editor, never one named by its text
    QTest::mouseClick(scriptView(), Qt::RightButton, {}, scriptPoint("P1_Data1"));
    doubleClick(scriptView(), scriptPoint("C1_DOWHILE"));
    QTest::keyClick(window->tvCommandScript, Qt::Key_Return);
    const std::pair<corv::EditorKind, int> doWhile{corv::EditorKind::DoWhile, 1};
    // Three entries for three gestures: the right click, the double click and Enter open one
    // editor each, so the first press of the double click opens nothing by itself.
    EXPECT_EQ(opened, (std::vector<std::pair<corv::EditorKind, int>>{doWhile, doWhile, doWhile}));
    EXPECT_EQ(selectedKey(), "C1_DOWHILE");
}

TEST_F(EditorWindow, PaletteCommandDroppedOnALineLandsBeforeIt)
{
    // The press tells the window what is being dragged; the button is not released, and the drag
    // itself is played with the events built by the helpers.
    QTest::mousePress(paletteView(), Qt::LeftButton, {}, palettePoint("Fetch"));
    dragOverScript(scriptPoint("P1_Data1")); // parameters are never highlighted
    EXPECT_EQ(window->dropHighlightKey(), "");
    dragOverScript(scriptPoint("C2_B"));
    EXPECT_EQ(window->dropHighlightKey(), "C2_B");
    dropOnScript(scriptPoint("C2_B"));
    EXPECT_EQ(names(script()), QStringList({"DoWhile", "Fetch", "B", "C"}));
    EXPECT_EQ(selectedKey(), "C2_FETCH");
    // The drop has to clear up after the drag: no line stays highlighted and no timer goes on
    // scrolling.
    EXPECT_EQ(window->dropHighlightKey(), "");
    EXPECT_FALSE(window->autoScrollTimer->isActive());
}

TEST_F(EditorWindow, ScriptLineDraggedOntoAnotherMovesThere)
{
    QTest::mousePress(scriptView(), Qt::LeftButton, {}, scriptPoint("C3_C"));
    dragOverScript(scriptPoint("C1_DOWHILE"));
    dropOnScript(scriptPoint("C1_DOWHILE"));
    EXPECT_EQ(names(script()), QStringList({"C", "DoWhile", "B"}));
    EXPECT_EQ(selectedKey(), "C1_C");

    // dropped on itself: nothing changes and the drag ends cleanly
    QTest::mousePress(scriptView(), Qt::LeftButton, {}, scriptPoint("C2_DOWHILE"));
    dragOverScript(scriptPoint("C2_DOWHILE"));
    dropOnScript(scriptPoint("C2_DOWHILE"));
    EXPECT_EQ(names(script()), QStringList({"C", "DoWhile", "B"}));
    EXPECT_EQ(window->dropHighlightKey(), "");
}

TEST_F(EditorWindow, DragNearAnEdgeScrollsAndTheTickHighlightsWhatIsUnderThePointer)
{
    // Together with the three lines of the fixture this makes 203, far more than the view can
    // show, so there is something to scroll.
    for (int i = 0; i < 200; ++i)
        doubleClick(paletteView(), palettePoint("Fetch"));
    QTest::mousePress(paletteView(), Qt::LeftButton, {}, palettePoint("Fetch"));
    QScrollBar *bar = window->tvCommandScript->verticalScrollBar();
    // Appending may have scrolled the tree; from the top, one tick is seen as a step from 0 to 1.
    bar->setValue(0);
    const int h = scriptView()->height();
    dragOverScript({20, h - 3}); // bottom band
    EXPECT_TRUE(window->autoScrollTimer->isActive());
    EXPECT_EQ(window->autoScrollTimer->interval(), 100);
    EXPECT_EQ(window->scrollDirection(), 1);
    // Read before the tick, because the tick moves the rows: the one to be highlighted is the one
    // under the pointer before the scroll.
    const QString resting = window->tvCommandScript->itemAt(20, h - 3)->data(0, Qt::UserRole).toString();
    // Called directly, so the result does not depend on when the timer fires.
    window->autoScrollTick();
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(window->dropHighlightKey(), resting);

    // Away from both edges the timer stops, so the start checked next is due to the top band
    // alone.
    dragOverScript({20, h / 2});
    EXPECT_FALSE(window->autoScrollTimer->isActive());
    dragOverScript({20, 2}); // top band
    EXPECT_TRUE(window->autoScrollTimer->isActive());
    EXPECT_EQ(window->scrollDirection(), -1);
    // a drag of another program's data is not taken
    QMimeData foreign;
    // The format name alone is not enough: the window takes only data it has handed out itself.
    foreign.setData("application/x-corvane-script-drag", "forged");
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scriptView(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    // Sent although the enter was refused, to show that such a drop adds no line: the count stays
    // at 3 + 200.
    QApplication::sendEvent(scriptView(), &drop);
    EXPECT_EQ(script().CommandCount, 203);
}

TEST_F(EditorWindow, LeavingTheScriptTreeTurnsItsButtonsOffAndAScriptDragStopsScrolling)
{
    QTest::mouseClick(scriptView(), Qt::LeftButton, {}, scriptPoint("C2_B"));
    QFocusEvent toPopup(QEvent::FocusOut, Qt::PopupFocusReason); // a menu keeps them
    QApplication::sendEvent(window->tvCommandScript, &toPopup);
    EXPECT_TRUE(window->button("up")->isEnabled());
    // Any real loss of focus counts as leaving the tree. The four buttons that need a line go off,
    // while clear all, which needs only a script with lines, stays on.
    QFocusEvent away(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(window->tvCommandScript, &away);
    for (const char *key : {"up", "down", "comment", "clear"})
        EXPECT_FALSE(window->button(key)->isEnabled()) << key;
    EXPECT_TRUE(window->button("clearall")->isEnabled());

    QTest::mousePress(scriptView(), Qt::LeftButton, {}, scriptPoint("C2_B"));
    // Starts the scrolling first; otherwise the stopped timer checked below would prove nothing.
    dragOverScript({20, scriptView()->height() - 3});
    ASSERT_TRUE(window->autoScrollTimer->isActive());
    std::unique_ptr<QMimeData> mime(window->dragMimeData());
    // The pointer has left the tree for the toolbar. The window refuses the drag there but still
    // uses the event to stop the timer, which would otherwise go on scrolling.
    QDragEnterEvent overToolbar(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->commandToolbar, &overToolbar);
    EXPECT_FALSE(overToolbar.isAccepted()) << "nothing is dropped on the window's surface";
    EXPECT_FALSE(window->autoScrollTimer->isActive());
    // No drop ends this drag, so the mouse button pressed above is released here.
    QTest::mouseRelease(scriptView(), Qt::LeftButton, {}, scriptPoint("C2_B"));
}

TEST_F(EditorWindow, TheSplitterKeepsThePalettesWidthForTheNextStart)
{
    // Handle 1 lies between the two trees; handle 0, at the splitter's left edge, is always
    // hidden.
    QSplitterHandle *handle = window->splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(40, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(40, 0));
    EXPECT_EQ(window->tvCommandList->width(), 3000 / 15 + 40);
    // The width is stored in the units the window reads at its start, 15 to a pixel: 240 pixels
    // become 3600.
    EXPECT_EQ(app->st.scriptListWidth, (3000 / 15 + 40) * 15);
    // never narrower than the palette's minimum
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The grip is relative to the handle, so it still holds after the first drag. 500 pixels to
    // the left is more than the palette's whole width, and it stops at 133.
    QTest::mouseMove(handle, grip - QPoint(500, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(500, 0));
    EXPECT_EQ(window->tvCommandList->width(), 2000 / 15);
}

TEST_F(EditorWindow, PaletteRightClickOffersTheModuleMenusWhereTheUserClicked)
{
    QTest::mouseClick(paletteView(), Qt::RightButton, {}, palettePoint("Fetch"));
    // A plug-in command has no menu of its own; only the user-defined part of the palette offers
    // one.
    EXPECT_FALSE(window->popupMenu);
    const QPoint at = palettePoint("User Defined");
    QTest::mouseClick(paletteView(), Qt::RightButton, {}, at);
    ASSERT_TRUE(window->popupMenu);
    ASSERT_EQ(window->popupMenu->actions().size(), 1);
    EXPECT_EQ(window->popupMenu->actions()[0]->text(), "Add Module");
    window->popupMenu->actions()[0]->trigger();
    EXPECT_EQ(userDialog.shown, 1);
    EXPECT_EQ(userDialog.lastCaption, "Add User-Defined Module");
    // The dialog is placed where the right click was, not where the menu entry was chosen: the
    // point goes from viewport to screen coordinates and then times 15, so (100, 40) becomes
    // (1500, 600).
    const QPoint global = paletteView()->mapToGlobal(at);
    EXPECT_EQ(QPoint(userDialog.lastLeft, userDialog.lastTop), global * 15);
}

TEST_F(EditorWindow, LoadFromDiskAsksBeforeUnsavedChangesAreLost)
{
    // The appended line is the unsaved change; without it there would be nothing to ask about.
    doubleClick(paletteView(), palettePoint("Fetch"));
    // Forgets any box shown so far, so the count below covers the load alone.
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Cancel};
    window->toolbarClick("load");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Unsaved Changes");
    // Cancel leaves the script in memory as it was: three lines and the appended one.
    EXPECT_EQ(script().CommandCount, 4);
}

} // namespace

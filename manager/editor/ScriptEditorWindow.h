// The script editor: a view over ScriptEditor (the script tree, its
// selection and the line operations), the palette of the module catalogue
// and the drag decisions of ScriptDrop. Hidden until asked for; closing only
// hides it until the program ends.
#pragma once

#include "manager/app/ManagerApp.h"
#include "manager/editor/CommandEditor.h"
#include "manager/editor/ScriptEditor.h"
#include "manager/editor/ScriptMenus.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

class QMimeData;

namespace corv {

class ScriptEditorWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScriptEditorWindow(ManagerApp &app);
    ~ScriptEditorWindow() override;

    // The dialogs that edit a line; until set, no dialog opens.
    void setCommandDialogs(std::unique_ptr<CommandDialogs> dialogs);

    // Fills the Dirwatcher selector, shows the main window's Dirwatcher and
    // shows the window maximised and modal.
    void open();
    // The palette, from the module catalogue.
    void refresh();
    // The Dirwatcher selector's choice.
    void switchDirwatcher(int index);
    // Runs a toolbar button by its key ("up", "clearall", ...).
    void toolbarClick(const QString &key);
    // Opens the editor of `line` with its top-left corner at `globalPos`.
    void editLine(int line, const QPoint &globalPos);
    // Brings the tree widget in line with the model: rebuilt after a rebuild,
    // else the appended nodes added; then selection and toolbar.
    void syncTree();

    // The drag's data; a drop carries it back, so only this window's own
    // drags are taken.
    QMimeData *dragMimeData() const;
    // One tick of automatic scrolling (autoScrollTimer).
    void autoScrollTick();

    ScriptEditor editor;

    QToolBar *commandToolbar = nullptr;
    QToolBar *dirwatcherBar = nullptr;
    QComboBox *cmbDirwatcherList = nullptr;
    QGroupBox *fraCommandScript = nullptr;
    QSplitter *splitter = nullptr;
    QTreeWidget *tvCommandList = nullptr;
    QTreeWidget *tvCommandScript = nullptr;
    QTimer *autoScrollTimer = nullptr;
    QPointer<QMenu> popupMenu; // the menu shown last

    QAction *button(const QString &key) const;
    QTreeWidgetItem *scriptItem(const QString &key) const;
    QTreeWidgetItem *paletteItem(const QString &key) const;
    QString dropHighlightKey() const { return drag_.highlight; }
    int scrollDirection() const { return drag_.scrollDirection; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    void buildToolbar();
    void applyToolbar();
    void applyIconSize();
    void loadIcons();
    QIcon image(int index) const;
    QTreeWidgetItem *makeScriptItem(const ScriptTreeNode &node) const;
    void rebuildScriptWidget();
    void scrollToLine(int line);
    QString paletteSelectedText() const;
    void appendFromPalette();

    // Mouse and drag handling of the two trees.
    void press(QTreeWidget *tree, QMouseEvent *event);
    bool move(QTreeWidget *tree, QMouseEvent *event);
    void scriptRelease(QMouseEvent *event);
    void paletteRelease(QMouseEvent *event);
    bool ownDrag(const QMimeData *mime) const;
    void dragOver(const QPoint &pos);
    void drop();
    void clearDrag();
    void showHighlight();

    void showMenu(const std::vector<MenuEntry> &entries, const QPoint &globalPos);
    void runMenuEntry(const QString &name);

    ManagerApp &app_;
    std::unique_ptr<CommandDialogs> dialogs_;
    CommandEditor commandEditor_;
    std::map<QString, QAction *> buttons_;
    std::vector<QIcon> icons_; // by image index, 0 unused
    QHash<QString, QTreeWidgetItem *> scriptItems_, paletteItems_;
    int shownGeneration_ = -1;
    size_t shownNodes_ = 0;
    bool syncing_ = false;

    ScriptDrag drag_;
    QPoint pressPos_;
    QString shownHighlight_; // the node drawn as the drop target
    QPoint dragPos_; // pixels within the script tree's viewport
    int popupLine_ = 0;
    QString dragToken_;
};

} // namespace corv

/*
 * Shows the command palette as a tree and keeps its selection in the catalogue. Choosing an item
 * stores its key in the palette's selectedKey, and refresh rebuilds the tree from the palette's
 * nodes and finds the selected item again by that key.
 */
#include "manager/ScriptEditorWindow.h"

#include "manager/WatchModel.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <map>

namespace corv {

ScriptEditorWindow::ScriptEditorWindow(ManagerApp &app) : app_(app)
{
    auto *layout = new QVBoxLayout(this);
    tvCommandList = new QTreeWidget(this);
    tvCommandList->setHeaderHidden(true);
    layout->addWidget(tvCommandList);
    // The item is null when nothing is current, which is stored as an empty key.
    connect(tvCommandList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        app_.catalogue.palette.selectedKey = item ? item->data(0, Qt::UserRole).toString() : QString();
    });
    watchModel(app_.catalogue.paletteChanged, this);
}

void ScriptEditorWindow::refresh()
{
    // Clearing the tree drops the current item; unblocked, that would erase selectedKey before the
    // loop compares against it.
    const QSignalBlocker block(tvCommandList);
    tvCommandList->clear();
    tvCommandList->setIndentation(twipsToPixels(app_.st.largeIcons ? 250 : 100));
    tvCommandList->setMaximumWidth(std::max(50, twipsToPixels(app_.st.scriptListWidth)));
    // Maps each key to its new item, so a parent has to come before its children in nodes(). A
    // node whose parent has not been added yet is left out, and its own children with it.
    std::map<QString, QTreeWidgetItem *> byKey;
    for (const PaletteNode &n : app_.catalogue.palette.nodes()) {
        QTreeWidgetItem *item = nullptr;
        if (n.parentKey.isEmpty())
            item = new QTreeWidgetItem(tvCommandList, QStringList{n.text});
        else if (auto it = byKey.find(n.parentKey); it != byKey.end())
            item = new QTreeWidgetItem(it->second, QStringList{n.text});
        if (!item)
            continue;
        item->setData(0, Qt::UserRole, n.key);
        byKey[n.key] = item;
        if (n.key == app_.catalogue.palette.selectedKey)
            tvCommandList->setCurrentItem(item);
    }
    // The expansion of the node with key "r" is taken from the palette; no other node's state is
    // kept over a rebuild.
    if (auto it = byKey.find(QStringLiteral("r")); it != byKey.end())
        it->second->setExpanded(app_.catalogue.palette.rootExpanded);
}

void ScriptEditorWindow::closeEvent(QCloseEvent *event)
{
    if (!app_.st.closing) {
        hide();
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace corv

/*
 * Holds the main window, the script editor and WidgetViews, the object through which the program
 * creates, updates and closes them together with the splash window. createWindows() has to run
 * first; until then the calls that need a window find a null pointer and do nothing. The windows
 * keep no copy of the program's state but read it from ManagerApp on each refresh(). The flag
 * st.closing decides whether closing a window starts the shutdown, hides the window or really
 * closes it.
 */
#include "manager/ManagerWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <map>

namespace corv {

// ------------------------------------------------------------ main window

MainWindow::MainWindow(ManagerApp &app) : app_(app)
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."), this, [this] {
        const QString path = app_.config.selectConfigurationFile();
        // An empty path means no file was chosen; returning here keeps the current configPath.
        if (path.isEmpty())
            return;
        // loadConfiguration() takes no argument, so the path must be stored before the call.
        app_.st.configPath = path;
        app_.config.loadConfiguration();
    });
    file->addAction(QStringLiteral("&Save"), this, [this] { app_.config.saveConfiguration(false); });
    for (int i = 0; i < 10; ++i) {
        recentItems[i] = file->addAction(app_.recent.captions[size_t(i)], this, [this, i] { openRecent(i); });
        recentItems[i]->setVisible(false);
    }
    breakAfterRecent = file->addSeparator();
    breakAfterRecent->setVisible(false);
    file->addAction(QStringLiteral("E&xit"), this, [this] { app_.exitApplication(); });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    lblConfig_ = new QLabel(central);
    layout->addStretch();
    layout->addWidget(lblConfig_);
    setCentralWidget(central);
    sbStatusBar = statusBar();
    resize(640, 480);
}

void MainWindow::openRecent(int slot)
{
    // The caption of a slot doubles as its path. A number or a shortened form added to the menu
    // text would end up in configPath.
    app_.st.configPath = app_.recent.captions[size_t(slot)];
    app_.config.loadConfiguration();
}

void MainWindow::refresh()
{
    setWindowTitle(app_.mainCaption);
    lblConfig_->setText(app_.config.configLabel);
    for (int i = 0; i < 10; ++i) {
        recentItems[i]->setText(app_.recent.captions[size_t(i)]);
        recentItems[i]->setVisible(app_.recent.visible[size_t(i)]);
    }
    breakAfterRecent->setVisible(app_.recent.separatorVisible);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the window is a way out of the program: the shutdown runs (once)
    // and closes the other windows; this one closes with the event.
    if (!app_.st.closing)
        app_.exitApplication();
    event->accept();
}

// ------------------------------------------------------------ script editor

ScriptEditorWindow::ScriptEditorWindow(ManagerApp &app) : app_(app)
{
    auto *layout = new QVBoxLayout(this);
    tvCommandList = new QTreeWidget(this);
    tvCommandList->setHeaderHidden(true);
    layout->addWidget(tvCommandList);
    // The palette remembers the selection by key, not by item, since refresh() deletes the items.
    // No current item gives an empty key.
    connect(tvCommandList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        app_.catalogue.palette.selectedKey = item ? item->data(0, Qt::UserRole).toString() : QString();
    });
}

void ScriptEditorWindow::refresh()
{
    // clear() changes the current item, and the handler set in the constructor would then empty
    // selectedKey before the loop below could find the selected node again. Blocking the signals
    // keeps the key.
    const QSignalBlocker block(tvCommandList);
    tvCommandList->clear();
    tvCommandList->setIndentation(twipsToPixels(app_.st.largeIcons ? 250 : 100));
    tvCommandList->setMaximumWidth(std::max(50, twipsToPixels(app_.st.scriptListWidth)));
    // Parents must come before their children in nodes(). A node whose parent key is not yet in
    // the map gets no item and is skipped, and so are the nodes below it.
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
    // The expansion state was lost with the old items, so it is put back from the palette for the
    // node with the key "r".
    if (auto it = byKey.find(QStringLiteral("r")); it != byKey.end())
        it->second->setExpanded(app_.catalogue.palette.rootExpanded);
}

void ScriptEditorWindow::closeEvent(QCloseEvent *event)
{
    // Until st.closing is set, the window is only hidden and the event refused.
    if (!app_.st.closing) {
        hide();
        event->ignore();
        return;
    }
    event->accept();
}

// ------------------------------------------------------------ views

void WidgetViews::createWindows(ManagerApp &app)
{
    // The windows have no parent, and a QPointer does not own its target; it only turns null when
    // the widget is deleted. A second call would leave the first set of windows without a pointer
    // to it.
    editor = new ScriptEditorWindow(app);
    main = new MainWindow(app);
    splash = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash->setFixedSize(twipsToPixels(4650), twipsToPixels(1590));
    auto *layout = new QVBoxLayout(splash);
    auto *picture = new QLabel(QStringLiteral("Corvane"), splash);
    picture->setAlignment(Qt::AlignCenter);
    QFont f = picture->font();
    f.setPointSize(f.pointSize() * 2);
    picture->setFont(f);
    splashBuild = new QLabel(splash);
    splashBuild->setAlignment(Qt::AlignCenter);
    splashBar = new QStatusBar(splash);
    splashBar->setSizeGripEnabled(false);
    layout->addWidget(picture);
    layout->addWidget(splashBuild);
    layout->addWidget(splashBar);
}

void WidgetViews::setBusy(bool busy)
{
    // Qt keeps override cursors on a stack. Without this test, two calls with true and one with
    // false would leave the busy cursor on.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WidgetViews::showSplash(const QString &buildText)
{
    if (!splash)
        return;
    // splashBuild is a child of splash, so the test of splash covers it too.
    splashBuild->setText(buildText);
    // Subtracting the two centres gives the top left corner. On a 1920 x 1080 screen at the
    // origin, a 300 x 100 window goes to (959 - 149, 539 - 49) = (810, 490).
    if (QScreen *s = QApplication::primaryScreen())
        splash->move(s->geometry().center() - splash->rect().center());
    splash->show();
    // repaint() draws at once, while update() would wait for an event loop that may not be running
    // during start-up.
    splash->repaint();
}

void WidgetViews::splashStatus(const QString &text)
{
    if (splashBar) {
        splashBar->showMessage(text);
        splashBar->repaint();
    }
}

void WidgetViews::closeSplash()
{
    if (splash)
        splash->close();
}

void WidgetViews::showMainWindow()
{
    if (!main)
        return;
    main->refresh();
    main->show();
    main->repaint();
}

void WidgetViews::mainStatus(const QString &text)
{
    if (main)
        main->sbStatusBar->showMessage(text);
}

void WidgetViews::setMainEnabled(bool enabled)
{
    if (main)
        main->setEnabled(enabled);
}

void WidgetViews::closeAllWindows()
{
    // The busy cursor is taken off first. st.closing should be set before this call: otherwise the
    // editor only hides, and closing the main window calls exitApplication() from its
    // closeEvent().
    setBusy(false);
    if (splash)
        splash->close();
    if (editor)
        editor->close();
    if (main)
        main->close();
}

void WidgetViews::refresh()
{
    if (main)
        main->refresh();
    if (editor)
        editor->refresh();
}

} // namespace corv

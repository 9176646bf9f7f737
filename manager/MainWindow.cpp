/*
 * Sets up the main window with its File menu, the three tabs, the configuration label and the
 * status bar. Menu actions call into ManagerApp, and refresh() brings captions and recent files
 * back from it. Exit and the window's close button both ask about unsaved changes before the
 * shutdown starts.
 */
#include "manager/MainWindow.h"

#include "manager/DirwatcherTab.h"
#include "manager/GlobalTab.h"
#include "manager/RemoteSession.h"
#include "manager/RemoteTab.h"
#include "manager/WatchModel.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace corv {

MainWindow::MainWindow(ManagerApp &app) : app_(app)
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                    [this] { app_.openConfiguration(); });
    file->addAction(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this,
                    [this] { app_.config.saveConfiguration(false); });
    // Ctrl+A belongs to the text boxes (select all); Save As takes the
    // usual Ctrl+Shift+S.
    actSaveAs = file->addAction(QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                                [this] { app_.saveConfigurationAs(); });
    // The ten entries are made once and stay hidden until refresh() gives them a text and shows
    // them. The slot number is captured by value and must match the index in the captions and
    // visible arrays.
    for (int i = 0; i < 10; ++i) {
        recentItems[i] = file->addAction(app_.recent.captions[size_t(i)], this, [this, i] { app_.openRecent(i); });
        recentItems[i]->setVisible(false);
    }
    breakAfterRecent = file->addSeparator();
    breakAfterRecent->setVisible(false);
    file->addAction(QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] {
        // The question comes before exitApplication(); closeEvent() asks it only while st.closing
        // is not set.
        if (app_.config.confirmDiscardChanges())
            app_.exitApplication();
    });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    tabMain = new QTabWidget(central);
    dirwatcherTab = new DirwatcherTab(app_, tabMain);
    // The tab gets a forwarder and not a copy, so openScriptEditor of this window may be set after
    // construction.
    dirwatcherTab->openScriptEditor = [this] {
        if (openScriptEditor)
            openScriptEditor();
    };
    tabMain->addTab(dirwatcherTab, QStringLiteral("Dirwatcher"));
    globalTab = new GlobalTab(app_, tabMain);
    tabMain->addTab(globalTab, QStringLiteral("Global"));
    layout->addWidget(tabMain, 1);
    lblConfig_ = new QLabel(central);
    layout->addWidget(lblConfig_);
    tabMain->addTab(new RemoteTab(app_, tabMain), QStringLiteral("Remote"));
    setCentralWidget(central);
    sbStatusBar = statusBar();
    // remoteSession must exist before this window is built. Both callbacks hold this window, so
    // they must not be called once it is gone.
    app_.remoteSession->status = [this](const QString &t) { sbStatusBar->showMessage(t); };
    app_.remoteSession->setBusy = [this](bool busy) { setEnabled(!busy); };
    resize(720, 600);

    // Two sources lead to the same refresh(), which uses the label, the recent entries and the
    // separator made above.
    watchModel(app_.settings.changed, this);
    watchModel(app_.list.changed, this);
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
    if (!app_.st.closing) {
        // A refusal ignores the event, so the window stays open and no shutdown begins.
        if (!app_.config.confirmDiscardChanges()) {
            event->ignore();
            return;
        }
        app_.exitApplication();
    }
    event->accept();
}

} // namespace corv

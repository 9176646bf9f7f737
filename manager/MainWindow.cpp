#include "manager/MainWindow.h"

#include "manager/DirwatcherTab.h"
#include "manager/GlobalTab.h"
#include "manager/WatchModel.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

namespace corv {

MainWindow::MainWindow(ManagerApp &app) : app_(app)
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."), this, [this] {
        if (!app_.config.confirmDiscardChanges())
            return;
        const QString path = app_.config.selectConfigurationFile();
        if (path.isEmpty())
            return;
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
    file->addAction(QStringLiteral("E&xit"), this, [this] {
        if (app_.config.confirmDiscardChanges())
            app_.exitApplication();
    });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    tabMain = new QTabWidget(central);
    dirwatcherTab = new DirwatcherTab(app_, tabMain);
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
    setCentralWidget(central);
    sbStatusBar = statusBar();
    resize(720, 600);

    watchModel(app_.settings.changed, this);
    watchModel(app_.list.changed, this);
}

void MainWindow::openRecent(int slot)
{
    if (!app_.config.confirmDiscardChanges())
        return;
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
    if (!app_.st.closing) {
        if (!app_.config.confirmDiscardChanges()) {
            event->ignore();
            return;
        }
        app_.exitApplication();
    }
    event->accept();
}

} // namespace corv

/*
 * Builds the main window and connects its menus, toolbar and three tabs to the ManagerApp, which
 * does the actual work. Actions that need another window go through replaceable callbacks such as
 * showModal and openScriptEditor. State comes back through refresh, which copies caption,
 * configuration label and recent files, and through the remote session's status and busy
 * callbacks. Leaving by menu, toolbar or window close asks about unsaved changes before the
 * application shuts down.
 */
#include "manager/app/MainWindow.h"

#include "manager/app/AboutBox.h"
#include "manager/app/PluginBrowserWindow.h"
#include "manager/app/WatchModel.h"
#include "manager/dirwatcher/DirwatcherTab.h"
#include "manager/settings/GlobalTab.h"
#include "manager/settings/RemoteSession.h"
#include "manager/settings/RemoteTab.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace corv {

namespace {

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }

} // namespace

MainWindow::MainWindow(ManagerApp &app) : app_(app)
{
    // Modal dialogs are shown through this function, so replacing it changes how all of them run.
    // A replacement must not return before it is done with the dialog, since openPluginBrowser
    // passes a local object.
    showModal = [](QDialog &d) { d.exec(); };

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."), ctrl(Qt::Key_O), this, [this] { app_.openConfiguration(); });
    file->addSeparator();
    file->addAction(QStringLiteral("&Save"), ctrl(Qt::Key_S), this, [this] { app_.saveConfiguration(); });
    // Ctrl+A belongs to the text boxes (select all); Save As takes the
    // usual Ctrl+Shift+S.
    file->addAction(QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                    [this] { app_.saveConfigurationAs(); });
    file->addSeparator();
    file->addAction(QStringLiteral("&Import..."), ctrl(Qt::Key_I), this, [this] { app_.importConfiguration(); });
    file->addAction(QStringLiteral("&Export..."), ctrl(Qt::Key_E), this, [this] { app_.exportConfiguration(); });
    file->addSeparator();
    // All ten entries are created hidden at their place in the menu; refresh later only changes
    // their text and visibility. The index is captured by value because the loop variable is gone
    // when an entry is clicked.
    for (int i = 0; i < 10; ++i) {
        recentItems[i] = file->addAction(app_.recent.captions[size_t(i)], this, [this, i] { app_.openRecent(i); });
        recentItems[i]->setVisible(false);
    }
    breakAfterRecent = file->addSeparator();
    breakAfterRecent->setVisible(false);
    file->addAction(QStringLiteral("E&xit"), ctrl(Qt::Key_Q), this, [this] { exitWithQuestion(); });

    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addAction(QStringLiteral("&Start Daemon"), ctrl(Qt::Key_D), this, [this] { app_.startDaemon(); });
    options->addSeparator();
    options->addAction(QStringLiteral("&Clear All Dirwatchers"), ctrl(Qt::Key_L), this,
                       [this] { app_.clearAllDirwatchers(); });
    // The callback is tested at the click and not here, because it is set only further down, once
    // the Dirwatcher tab exists.
    options->addAction(QStringLiteral("&Organize Dirwatchers"), ctrl(Qt::Key_G), this, [this] {
        if (openOrganizeDialog)
            openOrganizeDialog();
    });

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction *helpItem = help->addAction(QStringLiteral("&Help"), this, [this] { app_.openHelp(); });
    // F1 is where users look for help first.
    helpItem->setShortcuts({ctrl(Qt::Key_H), QKeySequence(Qt::Key_F1)});
    help->addSeparator();
    help->addAction(QStringLiteral("&Plugins"), ctrl(Qt::Key_P), this, [this] { openPluginBrowser(); });
    help->addSeparator();
    help->addAction(QStringLiteral("&About"), ctrl(Qt::Key_B), this, [this] { openAboutBox(); });

    fileToolbar = addToolBar(QStringLiteral("File"));
    fileToolbar->setObjectName(QStringLiteral("Toolbar1"));
    fileToolbar->setMovable(false);
    struct Button {
        const char *key;
        QStyle::StandardPixmap icon;
        const char *tip;
        std::function<void()> run;
    };
    // This table lives only during the constructor. connect copies each run function, so the
    // actions keep working afterwards.
    const Button buttons[] = {
        {"open", QStyle::SP_DialogOpenButton, "Open Configuration", [this] { app_.openConfiguration(); }},
        {"save", QStyle::SP_DialogSaveButton, "Save Configuration", [this] { app_.saveConfiguration(); }},
        {"reload", QStyle::SP_BrowserReload, "Reload Configuration", [this] { app_.reloadConfiguration(); }},
        {"script", QStyle::SP_FileDialogDetailedView, "Setup Command Script",
         [this] {
             if (openScriptEditor)
                 openScriptEditor();
         }},
        {"exit", QStyle::SP_DialogCloseButton, "Exit Configuration Manager", [this] { exitWithQuestion(); }},
    };
    for (const Button &b : buttons) {
        QAction *a = fileToolbar->addAction(style()->standardIcon(b.icon), QString::fromLatin1(b.tip));
        // The key becomes the object name, by which toolbarButton finds the action.
        a->setObjectName(QString::fromLatin1(b.key));
        a->setToolTip(QString::fromLatin1(b.tip));
        connect(a, &QAction::triggered, this, b.run);
    }

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    tabMain = new QTabWidget(central);
    dirwatcherTab = new DirwatcherTab(app_, tabMain);
    // The wrapper reads openScriptEditor at each call, so it may be set or changed after this
    // window is built; while it is empty, nothing happens.
    dirwatcherTab->openScriptEditor = [this] {
        if (openScriptEditor)
            openScriptEditor();
    };
    dirwatcherTab->openAbout = [this] { openAboutBox(); };
    openOrganizeDialog = [this] { dirwatcherTab->organizeDirwatchers(); };
    tabMain->addTab(dirwatcherTab, QStringLiteral("Dirwatcher Setup"));
    globalTab = new GlobalTab(app_, tabMain);
    // Going through the member, instead of copying it, lets a later replacement of showModal reach
    // the Global tab too.
    globalTab->showModal = [this](QDialog &d) { showModal(d); };
    // The button sits on the Global tab, but the editing is done by the Dirwatcher tab, so the
    // window joins the two.
    connect(globalTab->cmdSetGlobalConstants, &QPushButton::clicked, this,
            [this] { dirwatcherTab->editGlobalConstants(); });
    tabMain->addTab(globalTab, QStringLiteral("Global"));
    layout->addWidget(tabMain, 1);
    lblConfig_ = new QLabel(central);
    layout->addWidget(lblConfig_);
    tabMain->addTab(new RemoteTab(app_, tabMain), QStringLiteral("Remote"));
    setCentralWidget(central);
    sbStatusBar = statusBar();
    // The window keeps its size, so a long text (the hint after a connect
    // that no daemon answered, say) is cut at the bar's edge: the bar's
    // tooltip carries the whole text, wrapped to fit the screen.
    connect(sbStatusBar, &QStatusBar::messageChanged, sbStatusBar, [this](const QString &t) {
        // The paragraph tag makes Qt treat the text as rich text, which wraps. That is why the
        // message is escaped: a < in it must show as a character. An empty message clears the
        // tooltip.
        sbStatusBar->setToolTip(t.isEmpty() ? QString()
                                            : QStringLiteral("<p>") + t.toHtmlEscaped() + QStringLiteral("</p>"));
    });
    // Both callbacks hold this window, so the session must not call them once the window is gone.
    app_.remoteSession->status = [this](const QString &t) { sbStatusBar->showMessage(t); };
    // Disabling the whole window keeps the user from starting anything else from it while the
    // session is busy.
    app_.remoteSession->setBusy = [this](bool busy) { setEnabled(!busy); };
    // A fixed window without maximize: every control has its place.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Taken last, when all contents count in the size hint. Each direction is raised separately: a
    // hint of 650 x 700 gives 720 x 700.
    setFixedSize(sizeHint().expandedTo(QSize(720, 600)));

    watchModel(app_.settings.changed, this);
    watchModel(app_.list.changed, this);
}

// Finds a toolbar action by its key, such as "save"; an unknown key gives nullptr, which the
// caller has to handle.
QAction *MainWindow::toolbarButton(const QString &key) const
{
    for (QAction *a : fileToolbar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

// Copies the captions into the window. The ten recent slots match the model's captions and visible
// flags by index, and the separator below them follows its own flag.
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

void MainWindow::centreOnScreen()
{
    // Before its first show the frame is not known yet: the window's own
    // size stands for it.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    QRect r = frameGeometry();
    // The available area leaves out panels and docks. For an area of 1920 x 1040 at 0,0 and a
    // frame of 720 x 600, the top left corner lands at 600,220.
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
}

void MainWindow::openPluginBrowser()
{
    // The plugin information is listed before the window is built on the same model. The window is
    // local, so each opening makes a new one.
    app_.pluginBrowser.listPluginInformation();
    PluginBrowserWindow browser(app_.pluginBrowser, this);
    showModal(browser);
}

void MainWindow::openAboutBox()
{
    // The about box lives until the program ends; Close only hides it.
    if (!about_)
        about_ = new AboutBox(app_, this);
    showModal(*about_);
}

AboutBox *MainWindow::aboutBox() const { return about_; }

// Exit by menu or toolbar: a refused question leaves everything as it was.
void MainWindow::exitWithQuestion()
{
    if (app_.config.confirmDiscardChanges())
        app_.exitApplication();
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

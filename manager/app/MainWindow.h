// The main window: caption, menus, the file toolbar, the tabs, the path of
// the configuration and the status bar. It refreshes itself whenever the
// global settings or the Dirwatcher list change; every command it offers
// is a call into the ManagerApp.
#pragma once

#include "manager/app/ManagerApp.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include <functional>

class QDialog;

namespace corv {

class AboutBox;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ManagerApp &app);
    void refresh();
    // Puts the window in the middle of the screen: at every start, not
    // wherever the desktop would place a new window.
    void centreOnScreen();
    QStatusBar *sbStatusBar = nullptr;
    // The tabs: "Dirwatcher" first; further tabs (remote management) are
    // added with tabMain->addTab.
    QTabWidget *tabMain = nullptr;
    class DirwatcherTab *dirwatcherTab = nullptr;
    class GlobalTab *globalTab = nullptr;
    // Opens the script editor modally on the selected Dirwatcher.
    std::function<void()> openScriptEditor;
    // Opens the organize dialog (Options, "Organize Dirwatchers").
    std::function<void()> openOrganizeDialog;
    // Shows a modal dialog and returns when it closes; tests look at the
    // dialog instead.
    std::function<void(QDialog &)> showModal;

    QAction *recentItems[10] = {};
    QAction *breakAfterRecent = nullptr;
    // The file toolbar and its buttons by key: "open", "save", "reload",
    // "script", "exit".
    QToolBar *fileToolbar = nullptr;
    QAction *toolbarButton(const QString &key) const;

    // Help, "Plugins" and "About"; the about box is also opened by the
    // Dirwatcher tab's picture.
    void openPluginBrowser();
    void openAboutBox();
    AboutBox *aboutBox() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void exitWithQuestion();
    ManagerApp &app_;
    QLabel *lblConfig_ = nullptr;
    QPointer<AboutBox> about_;
};

} // namespace corv

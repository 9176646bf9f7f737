// The main window: caption, File menu with the recent files, the path of
// the configuration and the status bar. It refreshes itself whenever the
// global settings or the Dirwatcher list change.
#pragma once

#include "manager/ManagerApp.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>

#include <functional>

namespace corv {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ManagerApp &app);
    void refresh();
    QStatusBar *sbStatusBar = nullptr;
    // The tabs: "Dirwatcher" first; further tabs (remote management) are
    // added with tabMain->addTab.
    QTabWidget *tabMain = nullptr;
    class DirwatcherTab *dirwatcherTab = nullptr;
    class GlobalTab *globalTab = nullptr;
    // Opens the script editor modally on the selected Dirwatcher.
    std::function<void()> openScriptEditor;
    QAction *recentItems[10] = {};
    QAction *breakAfterRecent = nullptr;
    QAction *actSaveAs = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ManagerApp &app_;
    QLabel *lblConfig_ = nullptr;
};

} // namespace corv

// The main window: caption, File menu with the recent files, the path of
// the configuration and the status bar. It refreshes itself whenever the
// global settings or the Dirwatcher list change.
#pragma once

#include "manager/ManagerApp.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace corv {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ManagerApp &app);
    void refresh();
    QStatusBar *sbStatusBar = nullptr;
    QAction *recentItems[10] = {};
    QAction *breakAfterRecent = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void openRecent(int slot);
    ManagerApp &app_;
    QLabel *lblConfig_ = nullptr;
};

} // namespace corv

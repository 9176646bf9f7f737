// The manager's windows as far as the start-up and shutdown need them: the
// splash window, the main window (caption, File menu, status bar) and the
// hidden script editor with the module palette.
#pragma once

#include "manager/ManagerApp.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWidget>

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

// The script editor: hidden until asked for; closing only hides it until the
// program ends.
class ScriptEditorWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScriptEditorWindow(ManagerApp &app);
    void refresh();
    QTreeWidget *tvCommandList = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ManagerApp &app_;
};

class WidgetViews : public ManagerViews {
public:
    void createWindows(ManagerApp &app) override;
    void setBusy(bool busy) override;
    void showSplash(const QString &buildText) override;
    void splashStatus(const QString &text) override;
    void closeSplash() override;
    void showMainWindow() override;
    void mainStatus(const QString &text) override;
    void setMainEnabled(bool enabled) override;
    void closeAllWindows() override;
    void refresh() override;

    QPointer<MainWindow> main;
    QPointer<ScriptEditorWindow> editor;
    QPointer<QWidget> splash;
    QPointer<QStatusBar> splashBar;
    QPointer<QLabel> splashBuild;

private:
    bool busy_ = false;
};

} // namespace corv

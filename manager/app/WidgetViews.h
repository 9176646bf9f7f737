// The manager's windows as the start-up and shutdown see them: the splash
// window, the main window and the hidden script editor.
#pragma once

#include "manager/app/MainWindow.h"
#include "manager/app/ManagerApp.h"
#include "manager/app/SplashWindow.h"
#include "manager/editor/ScriptEditorWindow.h"

#include <QPointer>

namespace corv {

class WidgetViews : public ManagerViews {
public:
    ~WidgetViews() override; // the windows it made go with it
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
    QPointer<SplashWindow> splash;

private:
    bool busy_ = false;
};

} // namespace corv

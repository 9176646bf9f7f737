/*
 * Makes and drives the three top-level windows, held in QPointers that turn null when a window is
 * deleted. createWindows has to run first, because until then the pointers are null and the other
 * calls quietly skip the windows they would touch.
 */
#include "manager/app/WidgetViews.h"

#include "manager/editor/CommandDialogViews.h"

#include <QApplication>

namespace corv {

WidgetViews::~WidgetViews()
{
    // Deleting through a null QPointer does nothing, so this also works when createWindows never
    // ran.
    delete splash;
    delete main;
    delete editor;
}

void WidgetViews::createWindows(ManagerApp &app)
{
    editor = new ScriptEditorWindow(app);
    editor->setCommandDialogs(makeCommandDialogs(app, editor));
    main = new MainWindow(app);
    main->openScriptEditor = [this] {
        // The editor is modal over the main window while it is open.
        if (editor)
            editor->open();
    };
    splash = new SplashWindow();
}

void WidgetViews::setBusy(bool busy)
{
    // Qt stacks override cursors, so each push needs exactly one pop. With this test,
    // setBusy(true) twice and setBusy(false) once still restores the normal cursor.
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
    if (splash)
        splash->showCentred(buildText);
}

void WidgetViews::splashStatus(const QString &text)
{
    if (splash)
        splash->showStatus(text);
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
    main->centreOnScreen();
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

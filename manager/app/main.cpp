// corv: the Corvane configuration manager.
#include "common/FileDialogs.h"
#include "common/WidgetMessageBoxes.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "manager/app/ManagerApp.h"
#include "manager/app/WidgetViews.h"
#include "manager/editor/PluginProvider.h"
#include "manager/editor/UserModuleDialogView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTimer>
#include <cstdio>
#include <memory>

// Builds the services, hands them to ManagerApp through env, and runs start before the event loop.
// The result is the code from endProcess when start returns false, 1 when start succeeds without a
// display, and otherwise the event loop's code.
int main(int argc, char **argv)
{
    // Without a window system the program still starts (message boxes go to
    // standard error), so that "corv -h" and start-up errors are readable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // Closing the last window does not end the event loop; that is left to endProcess.
    QApplication::setQuitOnLastWindowClosed(false);
    const bool display = corvane::hasDisplay();

    corvane::SettingsStore registry;
    corvane::SystemClock clock;
    std::unique_ptr<corvane::MessageBoxes> boxes;
    if (display)
        boxes = std::make_unique<corvane::WidgetMessageBoxes>();
    else
        boxes = std::make_unique<corvane::HeadlessMessageBoxes>();
    corvane::QtFileDialogs dialogs;
    const QString programFolder = QCoreApplication::applicationDirPath();
    corv::LoaderToolboxProvider plugins(programFolder, corvane::systemFolder());
    corv::WidgetViews views;
    corv::WidgetUserModuleDialog userModuleDialog;

    corv::ManagerEnvironment env;
    env.registry = &registry;
    env.boxes = boxes.get();
    env.clock = &clock;
    env.dialogs = &dialogs;
    env.plugins = &plugins;
    // Without a display the app gets null here, so it has to test the pointer before use.
    env.views = display ? &views : nullptr;
    env.userModuleDialog = display ? &userModuleDialog : nullptr;
    env.programFolder = programFolder;
    env.fontList = QFontDatabase::families();

    // The objects env points to are declared earlier, so they are destroyed after app.
    corv::ManagerApp app(env);
    // env needs the dialog before app exists, so the link back can only be set here.
    userModuleDialog.app = &app;
    int exitCode = 0;
    bool inLoop = false;
    // QCoreApplication::exit has no effect before exec runs, so a call during start only records
    // the code, which main returns if start gives false. Once inLoop is set, the call also stops
    // exec with the same code.
    app.endProcess = [&](int code) {
        exitCode = code;
        if (inLoop)
            QCoreApplication::exit(code);
    };

    QStringList args = QCoreApplication::arguments();
    // The first argument is the program's own name.
    args.removeFirst();
    if (!app.start(args))
        return exitCode;
    if (!display) {
        std::fprintf(stderr, "corv: no window system is available; the configuration manager ends.\n");
        app.exitApplication();
        return 1;
    }
    // The window pointers are null until createWindows has run, so the owners are read after
    // start.
    app.config.dialogOwner = views.main;
    app.userModules.dialogOwner = views.main;
    userModuleDialog.parent = views.editor; // the palette's menus open it
    inLoop = true;
    return QApplication::exec();
}

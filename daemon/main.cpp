// corvd: the Corvane daemon.
#include "common/WidgetMessageBoxes.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/Engine.h"
#include "daemon/Logger.h"
#include "daemon/Startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <memory>

int main(int argc, char **argv)
{
    // With TZ unset the C library looks at /etc/localtime again at every
    // local-time conversion; naming it reads it once. Every file found and
    // every log line needs local time.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // Without a display the daemon opens no window and no icon, and a box
    // only writes its text (standard error and log) and takes its default.
    const bool display = corvane::hasDisplay();
    std::unique_ptr<QCoreApplication> app;
    if (display) {
        auto gui = std::make_unique<QApplication>(argc, argv);
        gui->setQuitOnLastWindowClosed(false); // closing a window never ends the daemon
        app = std::move(gui);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("corvd"));

    // The command line is the whole text after the program name.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const QString commandLine = args.join(QLatin1Char(' '));

    corvane::SystemClock clock;
    corvane::SettingsStore registry;
    corvd::HeadlessUi headlessUi;
    corvd::Engine *enginePtr = nullptr;
    corvane::HeadlessMessageBoxes headlessBoxes([&enginePtr](const corvane::BoxRequest &r) {
        if (enginePtr && enginePtr->st.loggingReady)
            enginePtr->writeLog(QStringLiteral("S"), r.text, r.icon == corvane::BoxIcon::Critical ? 2 : 1);
    });
    corvane::WidgetMessageBoxes widgetBoxes;

    corvd::EngineOptions options;
    options.clock = &clock;
    options.boxes = display ? static_cast<corvane::MessageBoxes *>(&widgetBoxes) : &headlessBoxes;
    options.ui = &headlessUi;
    options.registry = &registry;
    options.programDir = QCoreApplication::applicationDirPath();
    options.serviceBuild = CORVANE_SERVICE_BUILD != 0;
    options.echoLogToStdout = headlessUi.isHeadless();

    corvd::Engine engine(options);
    enginePtr = &engine;
    int exitCode = 0;
    engine.onExit = [&exitCode](int code) {
        exitCode = code;
        QCoreApplication::exit(code);
    };

    QTimer::singleShot(0, [&] { engine.startup().main(commandLine); });
    const int rc = app->exec();
    return engine.exitRequested() ? exitCode : rc;
}

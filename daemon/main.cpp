// corvd: the Corvane daemon.
#include "common/WidgetMessageBoxes.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/Engine.h"
#include "daemon/Logger.h"
#include "daemon/Processing.h"
#include "daemon/Service.h"
#include "daemon/Startup.h"
#include "daemon/State.h"
#include "daemon/windows/WidgetUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

namespace {
int signalPipe[2] = {-1, -1};

void onEndSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM (service stop, kill) and SIGINT (Ctrl+C) end the daemon in order,
// as its "End Daemon" command does: processing stops, the manager is told,
// "Program Stopped." is logged.
void endOnSignals(corvd::Engine &engine)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [&engine] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        corvd::notifyServiceManager(QByteArrayLiteral("STOPPING=1"));
        engine.processing().endOnSignal();
    });
    struct sigaction sa = {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
} // namespace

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
    std::unique_ptr<corvd::windows::WidgetUi> widgetUi;
    if (display)
        widgetUi = std::make_unique<corvd::windows::WidgetUi>();
    corvd::DaemonUi &ui = widgetUi ? static_cast<corvd::DaemonUi &>(*widgetUi) : headlessUi;
    corvd::Engine *enginePtr = nullptr;
    corvane::HeadlessMessageBoxes headlessBoxes([&enginePtr](const corvane::BoxRequest &r) {
        if (!enginePtr || !enginePtr->st.loggingReady)
            return false;
        enginePtr->writeLog(corvd::LogKind::System, r.text, r.icon == corvane::BoxIcon::Critical ? 2 : 1);
        return enginePtr->options().echoLogToStdout;
    });
    corvane::WidgetMessageBoxes widgetBoxes;

    corvd::EngineOptions options;
    options.clock = &clock;
    options.boxes = display ? static_cast<corvane::MessageBoxes *>(&widgetBoxes) : &headlessBoxes;
    options.ui = &ui;
    options.registry = &registry;
    options.programDir = QCoreApplication::applicationDirPath();
    options.serviceBuild = CORVANE_SERVICE_BUILD != 0;
    options.echoLogToStdout = ui.isHeadless();

    corvd::Engine engine(options);
    enginePtr = &engine;
    if (widgetUi)
        widgetUi->attach(engine);
    int exitCode = 0;
    engine.onExit = [&exitCode](int code) {
        exitCode = code;
        QCoreApplication::exit(code);
    };

    endOnSignals(engine);
    QTimer::singleShot(0, [&] { engine.startup().main(commandLine); });
    const int rc = app->exec();
    return engine.exitRequested() ? exitCode : rc;
}

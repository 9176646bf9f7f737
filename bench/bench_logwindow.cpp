// The log window with a busy daemon: 100,000 log lines headless and with
// the log window open at the largest buffer size (500 lines). The window
// may cost at most twice the headless figure.
#include "QtBenchMain.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/DaemonUi.h"
#include "daemon/Engine.h"
#include "daemon/Logger.h"
#include "daemon/State.h"
#include "daemon/windows/LogWindow.h"
#include "daemon/windows/WidgetUi.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

void appendLines(benchmark::State &state, bool window)
{
    const int lines = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir tmp;
        corvane::ManualClock clock;
        corvane::HeadlessMessageBoxes boxes;
        corvd::HeadlessUi headless;
        corvd::windows::WidgetUi widgets;
        corvane::SettingsStore registry(tmp.filePath(QStringLiteral("registry.ini")));
        corvd::EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = window ? static_cast<corvd::DaemonUi *>(&widgets) : &headless;
        o.registry = &registry;
        o.programDir = tmp.path();
        corvd::Engine engine(o);
        engine.st.loggingReady = true;
        engine.logger().setBufferSize(500);
        if (window) {
            widgets.attach(engine);
            widgets.logModel().setCapacity(500);
            widgets.setMessageBarOn(true);
            widgets.showMainWindow(true);
            QCoreApplication::processEvents();
        }
        const QString text = QStringLiteral("Found file: [/srv/in/invoice-000123.pdf] size 48213 bytes");
        state.ResumeTiming();

        for (int i = 0; i < lines; ++i) {
            engine.writeLog(corvd::LogKind::System, text, i % 3);
            // A busy daemon serves its events between script lines.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        if (window)
            widgets.refresh(); // the lines still queued are shown, and painted below
        QCoreApplication::processEvents();

        state.PauseTiming();
        if (window && widgets.logWindow()->list->model()->rowCount() > 500)
            state.SkipWithError("the list holds more rows than the buffer allows");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void headless(benchmark::State &state) { appendLines(state, false); }
void logWindowOpen(benchmark::State &state) { appendLines(state, true); }

} // namespace

BENCHMARK(headless)->Unit(benchmark::kMillisecond);
BENCHMARK(logWindowOpen)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return corvbench::qtBenchmarkMain(argc, argv); }

// Appending log lines to a log file, without trimming and with a line limit
// (where every second line cuts the file back through its "_tmp" file).
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/DaemonUi.h"
#include "daemon/Engine.h"
#include "daemon/Logger.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void appendLines(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString maxLines = QString::number(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir tmp;
        corvane::ManualClock clock;
        corvane::HeadlessMessageBoxes boxes;
        corvd::HeadlessUi ui;
        corvane::SettingsStore registry(tmp.filePath(QStringLiteral("registry.ini")));
        corvd::EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = &ui;
        o.registry = &registry;
        o.programDir = tmp.path();
        corvd::Engine engine(o);
        engine.st.loggingReady = true;
        engine.st.settings.EnableLogging = 1;
        engine.st.settings.LogDirectory = tmp.filePath(QStringLiteral("logs"));
        engine.st.settings.MaxLinesLogfile = maxLines;
        const QString text = QStringLiteral("Found file: [/srv/in/invoice-000123.pdf] size 48213 bytes");
        state.ResumeTiming();

        for (int i = 0; i < lines; ++i)
            engine.writeLog(QStringLiteral("S"), text, 0);

        state.PauseTiming();
        if (engine.st.commandFailed)
            state.SkipWithError("trim failed");
        const QFile f(tmp.filePath(QStringLiteral("logs/System.log")));
        state.counters["file_bytes"] = double(f.size());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

} // namespace

BENCHMARK(appendLines)
    ->ArgNames({"lines", "MaxLinesLogfile"})
    ->Args({100000, 0})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();

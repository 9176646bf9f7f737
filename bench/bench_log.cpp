// Appending log lines to the log files of many Dirwatchers, without a line
// limit and with one, where the files are already at their limit. Each case
// is compared with the uncapped run over the same files: a cap should cost
// little more, however large it is. The time the program's end takes to
// bring every file back within its cap is shown apart (exit_ms).
//
//   bench_log                       (the uncapped and capped runs side by side)
#include "core/Clock.h"
#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
#include "daemon/State.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kLines = 200000; // appended per run, spread over the files

// Fills path with `lines` log lines of the usual length.
void prefill(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray line = "[17-12-2026 04:22.08] Moving file [/srv/in/invoice-000123.pdf] to [/srv/out/]...\r\n";
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block += line;
    for (int i = 0; i < lines / 1000; ++i)
        f.write(block);
    for (int i = 0; i < lines % 1000; ++i)
        f.write(line);
}

// range(0): files, range(1): MaxLinesLogfile (0 = no limit), range(2): lines
// already in each file.
void appendLines(benchmark::State &state)
{
    const int files = int(state.range(0));
    const QString maxLines = QString::number(state.range(1));
    const int already = int(state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir tmp;
        corvane::SystemClock clock;
        corvd::HeadlessUi ui;
        corvd::DaemonState st;
        auto owned = std::make_unique<corvd::Logger>(st, clock, ui, false,
                                                     [](corvd::LogKind, const QString &path) { QDir().mkpath(path); });
        corvd::Logger &logger = *owned;
        st.loggingReady = true;
        st.settings.EnableLogging = 1;
        st.settings.LogDirectory = tmp.filePath(QStringLiteral("logs"));
        st.settings.MaxLinesLogfile = maxLines;
        logger.setLogWindowEnabled(false);
        st.dirwatchers.resize(size_t(files));
        for (int i = 0; i < files; ++i) {
            st.dirwatchers[size_t(i)].Name = QStringLiteral("Folder%1").arg(i);
            const QString path = logger.logFilePath(corvd::LogKind::dirwatcher(i));
            if (i == 0)
                QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
            prefill(path, already);
        }
        const QString text = QStringLiteral("Moving file [/srv/in/invoice-000123.pdf] to [/srv/out/]...");
        state.ResumeTiming();

        for (int i = 0; i < kLines; ++i) {
            logger.writeLog(corvd::LogKind::dirwatcher(i % files), text, 0);
        }

        state.PauseTiming();
        if (st.commandFailed)
            state.SkipWithError("trim failed");
        const QString file0 = logger.logFilePath(corvd::LogKind::dirwatcher(0));
        state.counters["file0_bytes"] = double(QFile(file0).size());
        // The end of the program brings every file back within its cap:
        // once per run, not part of a line's cost, shown on its own.
        QElapsedTimer rest;
        rest.start();
        owned.reset();
        state.counters["exit_ms"] = double(rest.elapsed());
        state.counters["file0_bytes_at_exit"] = double(QFile(file0).size());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

// 20 hot folders at a cap of 10,000 lines against the same without a cap;
// 2 files at a cap of 1,000,000 against the same without a cap.
BENCHMARK(appendLines)
    ->ArgNames({"files", "MaxLinesLogfile", "already"})
    ->Args({20, 0, 10000})
    ->Args({20, 10000, 10000})
    ->Args({2, 0, 1000000})
    ->Args({2, 1000000, 1000000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    // As corvd does: local time is read from /etc/localtime once, not looked
    // up again at every conversion.
    ::setenv("TZ", ":/etc/localtime", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The manager's start-up on a configuration of 1,000 Dirwatchers, from
// start() to a shown main window (offscreen), and switching between the
// Dirwatchers in the shown window. The start-up holds its splash for one
// second before it works; the figure is what the hold leaves (the time
// spent waiting on the clock is taken out and reported apart). The goal
// is that work within 1 second and switches that feel instant. For
// comparison, the same file is read by the system's Python with
// configparser, what a user scripting against the file would use instead
// (reading only: no window).
#include "common/FileDialogs.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "manager/app/ManagerApp.h"
#include "manager/app/WidgetViews.h"
#include "manager/dirwatcher/DirwatcherList.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

constexpr int kDirwatchers = 1000;

QString writeConfiguration(const QTemporaryDir &tmp)
{
    QByteArray text = ";\r\n[CONFIGURATION]\r\nDirwatchTitle=Bench\r\nPollingRate=1\r\n";
    for (int i = 0; i < kDirwatchers; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "[Watcher " + n + "]\r\nDescription=Watcher number " + n
                + "\r\nTrigger=FILE\r\nRunDays=1111111\r\nInterval=30\r\nScanDirectory=/srv/in/" + n
                + "\r\nInputFilter=*.pdf;*.txt\r\nRejectFilter=*.tmp\r\nStableTimer=5\r\nEnabled=1\r\n";
        for (int c = 0; c < 5; ++c)
            text += "Command=Comment]~[line " + QByteArray::number(c) + "\r\n";
    }
    return corvtest::writeFile(tmp.filePath(QStringLiteral("bench.ini")), text);
}

// The wall clock, with the time spent in its waits (the splash hold).
struct HoldTimingClock : SystemClock {
    qint64 heldNs = 0;
    void pumpFor(int ms, const std::function<bool()> &done = {}) override
    {
        QElapsedTimer t;
        t.start();
        SystemClock::pumpFor(ms, done);
        heldNs += t.nsecsElapsed();
    }
};

struct Manager {
    QTemporaryDir tmp;
    HoldTimingClock clock;
    HeadlessMessageBoxes boxes;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<SettingsStore> registry;
    corv::WidgetViews views;
    std::unique_ptr<corv::ManagerApp> app;
    QString config;

    Manager()
    {
        qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("system")).toLocal8Bit());
        registry = std::make_unique<SettingsStore>(tmp.filePath(QStringLiteral("system/registry.ini")));
        config = writeConfiguration(tmp);
        corv::ManagerEnvironment env;
        env.registry = registry.get();
        env.boxes = &boxes;
        env.clock = &clock;
        env.dialogs = &dialogs;
        env.views = &views;
        env.programFolder = tmp.filePath(QStringLiteral("program"));
        app = std::make_unique<corv::ManagerApp>(env);
        app->endProcess = [](int) {};
    }
    ~Manager() { app->exitApplication(); }
};

void BM_StartupToShownWindow1000(benchmark::State &state)
{
    for (auto _ : state) {
        Manager m;
        QElapsedTimer t;
        t.start();
        const bool ok = m.app->start({m.config});
        QCoreApplication::processEvents(); // the first paint of the shown window
        const qint64 ns = t.nsecsElapsed() - m.clock.heldNs;
        state.SetIterationTime(double(ns) / 1e9);
        state.counters["splash_hold_ms"] = double(m.clock.heldNs) / 1e6;
        state.counters["dirwatchers"] = m.app->st.dirwatcherCount();
        state.counters["shown"] = ok && m.views.main && m.views.main->isVisible() ? 1 : 0;
        state.counters["goal_ms"] = 1000;
    }
}

void BM_SwitchDirwatcher1000(benchmark::State &state)
{
    Manager m;
    m.app->start({m.config});
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        m.app->list.select(i);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        i = (i + 389) % kDirwatchers;
    }
}

void BM_PeerConfigparserRead1000(benchmark::State &state)
{
    QTemporaryDir tmp;
    const QString config = writeConfiguration(tmp);
    const QString script = QStringLiteral("import configparser,sys\n"
                                          "c=configparser.RawConfigParser(strict=False,comment_prefixes=(';',))\n"
                                          "c.read(sys.argv[1],encoding='utf-8')\n"
                                          "print(len(c.sections()))\n");
    for (auto _ : state) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, config});
        p.waitForFinished(60000);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.counters["sections"] = p.readAll().trimmed().toInt();
    }
}

} // namespace

BENCHMARK(BM_StartupToShownWindow1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchDirwatcher1000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerConfigparserRead1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

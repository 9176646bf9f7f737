// Scanning a hot folder of 100,000 files, flat and spread over 1,000
// sub-folders, with an input and a reject filter and the file-state test on
// every accepted file, next to `find DIR -type f` on the same tree.
//
//   build/bench/bench_scan [--benchmark_filter=...]
// The trees are made once in $CORVANE_BENCH_DIR (default: a temporary folder).
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/DaemonUi.h"
#include "daemon/Engine.h"
#include "daemon/Scanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kFiles = 100000;
constexpr int kFolders = 1000;

QString benchRoot()
{
    static QTemporaryDir tmp;
    static const QString root = qEnvironmentVariableIsSet("CORVANE_BENCH_DIR")
                                    ? qEnvironmentVariable("CORVANE_BENCH_DIR")
                                    : tmp.path();
    return root;
}

void touch(const QByteArray &path)
{
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// One name in ten is rejected by the filter, the rest accepted.
QByteArray fileName(int i)
{
    return QByteArray::number(i).rightJustified(6, '0').prepend("File_").append(i % 10 == 0 ? ".skip" : ".txt");
}

QString makeTree(bool spread)
{
    const QString dir = benchRoot() + (spread ? QStringLiteral("/tree") : QStringLiteral("/flat"));
    if (QDir(dir).exists())
        return dir;
    QDir().mkpath(dir);
    for (int i = 0; i < kFiles; ++i) {
        QByteArray path = QFile::encodeName(dir);
        if (spread) {
            path += "/Folder_" + QByteArray::number(i % kFolders);
            if (i < kFolders)
                ::mkdir(path.constData(), 0755);
        }
        touch(path + '/' + fileName(i));
    }
    return dir;
}

struct ScanRig {
    corvane::SystemClock clock;
    corvane::HeadlessMessageBoxes boxes;
    corvd::HeadlessUi ui;
    QTemporaryDir sys;
    std::unique_ptr<corvane::SettingsStore> registry;
    std::unique_ptr<corvd::Engine> engine;

    explicit ScanRig(const QString &dir, bool subdirs)
    {
        registry = std::make_unique<corvane::SettingsStore>(sys.filePath(QStringLiteral("registry.ini")));
        corvd::EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = &ui;
        o.registry = registry.get();
        engine = std::make_unique<corvd::Engine>(o);
        corvd::DirwatcherRecord d;
        d.Name = QStringLiteral("Bench");
        d.ScanDirectory = dir;
        d.IncludeSubdir = subdirs ? 1 : 0;
        d.InputFilter = QStringLiteral(".txt;.pdf");
        d.RejectFilter = QStringLiteral(".skip");
        d.SkipRejected = true;
        d.StableTimer = 0;
        engine->st.dirwatchers.push_back(d);
        engine->st.currentDirwatcher = 0;
    }

    // One firing's worth of work: the scan and the state of every file.
    int scanAndTest()
    {
        corvd::Scanner &sc = engine->scanner();
        sc.splitInputFilter();
        sc.splitRejectFilter();
        sc.collectScannerFiles();
        const auto &dw = engine->st.dirwatchers[0];
        int free = 0;
        for (int i = 0; i < dw.FileCount; ++i)
            free += sc.getFileState(dw.Files[size_t(i)].ScanPathFileName) == QLatin1String("Free");
        return free;
    }
};

void BM_Find(benchmark::State &state)
{
    const QString dir = makeTree(state.range(0) != 0);
    const QByteArray cmd = "find '" + QFile::encodeName(dir) + "' -type f > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("find failed");
    }
}

void BM_Scan(benchmark::State &state, corvd::FileInUse::Method method)
{
    const bool spread = state.range(0) != 0;
    ScanRig rig(makeTree(spread), spread);
    rig.engine->scanner().fileInUse().setMethod(method);
    int free = 0;
    for (auto _ : state)
        free = rig.scanAndTest();
    state.counters["accepted"] = rig.engine->st.dirwatchers[0].FileCount;
    state.counters["free"] = free;
}

void BM_ScanOnly(benchmark::State &state)
{
    const bool spread = state.range(0) != 0;
    ScanRig rig(makeTree(spread), spread);
    corvd::Scanner &sc = rig.engine->scanner();
    for (auto _ : state) {
        sc.splitInputFilter();
        sc.splitRejectFilter();
        sc.collectScannerFiles();
    }
}

// One pass over /proc/*/fd: what a scan pays once where no lease can be taken.
void BM_ProcessTablePass(benchmark::State &state)
{
    const QByteArray probe = QFile::encodeName(makeTree(false)) + "/" + fileName(1);
    corvd::FileInUse f(corvd::FileInUse::Method::ProcessTable);
    for (auto _ : state) {
        f.newScan();
        benchmark::DoNotOptimize(f.probe(probe));
    }
}
BENCHMARK(BM_ProcessTablePass)->Unit(benchmark::kMillisecond);

// Argument: 0 = flat folder, 1 = 1,000 sub-folders.
BENCHMARK(BM_Find)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScanOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
// auto: the daemon's choice (the process table for a folder this large,
// where it sees every process); lease: a write lease per file.
BENCHMARK_CAPTURE(BM_Scan, auto, corvd::FileInUse::Method::Auto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Scan, lease, corvd::FileInUse::Method::LeaseOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Scan, proc_table, corvd::FileInUse::Method::ProcessTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    // As the daemon runs: with the zone named, reading the clock does not
    // look at the zone file again every time.
    ::setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

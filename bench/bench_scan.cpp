// Scanning a hot folder of 100,000 files, flat and spread over 1,000
// sub-folders, next to `find` on the same tree:
//   BM_FirstScan   a scan with nothing kept from before: every folder read,
//                  every file taken and looked at (as many stat calls as
//                  `find -printf '%s %T@\n'`, BM_FindPrintf)
//   BM_Rescan      the next scans, where the kernel reported no change
//   BM_Scan        a firing's whole work: the first scan with an input and a
//                  reject filter and the file-state test on every accepted file
//   BM_RestingScan a folder of 100,000 files that its filters reject, scanned
//                  again and again: following the kernel's change reports, and
//                  reading the folder whole each time (as on a network file
//                  system), next to a bare readdir loop (BM_Readdir)
//
//   build/bench/bench_scan [--benchmark_filter=...]
// The trees are made once in $CORVANE_BENCH_DIR (default: a temporary folder).
#include "core/Clock.h"
#include "daemon/DaemonUi.h"
#include "daemon/FileOps.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/Scanner.h"
#include "daemon/State.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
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

QByteArray restingName(int i)
{
    return QByteArray::number(i).rightJustified(6, '0').prepend("resting_").append(".dat");
}

QString makeRestingFolder()
{
    const QString dir = benchRoot() + QStringLiteral("/resting");
    if (QDir(dir).exists())
        return dir;
    QDir().mkpath(dir);
    for (int i = 0; i < kFiles; ++i)
        touch(QFile::encodeName(dir) + '/' + restingName(i));
    return dir;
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
    corvd::HeadlessUi ui;
    corvd::DaemonState st;
    // The scanner and what it works with, wired as the daemon wires them.
    std::unique_ptr<corvd::Logger> logger;
    std::unique_ptr<corvd::FileOps> fileOps;
    std::unique_ptr<corvd::Placeholders> placeholders;
    std::unique_ptr<corvd::Scanner> scanner;

    explicit ScanRig(const QString &dir, bool subdirs, const QString &input = QStringLiteral(".txt;.pdf"),
                     const QString &reject = QStringLiteral(".skip"))
    {
        logger = std::make_unique<corvd::Logger>(st, clock, ui, false,
                                                 [this](corvd::LogKind report, const QString &path) { fileOps->makeDirectoryPath(report, path, true); });
        fileOps = std::make_unique<corvd::FileOps>(st, *logger);
        placeholders = std::make_unique<corvd::Placeholders>(st, clock, *logger);
        scanner = std::make_unique<corvd::Scanner>(st, clock, *logger, *placeholders, *fileOps);
        corvd::Dirwatcher d;
        d.Name = QStringLiteral("Bench");
        d.ScanDirectory = dir;
        d.IncludeSubdir = subdirs ? 1 : 0;
        d.InputFilter = input;
        d.RejectFilter = reject;
        d.SkipRejected = true;
        d.StableTimer = 0;
        st.dirwatchers.push_back(d);
    }

    void scan()
    {
        corvd::Scanner &sc = *scanner;
        sc.splitInputFilter(0);
        sc.splitRejectFilter(0);
        sc.collectScannerFiles(0);
    }
    // Forgets the listings kept from earlier scans.
    void forget()
    {
        scanner->setFollowingChanges(false);
        scanner->setFollowingChanges(true);
    }

    // One firing's worth of work: the scan and the state of every file.
    int scanAndTest()
    {
        corvd::Scanner &sc = *scanner;
        scan();
        const auto &dw = st.dirwatchers[0];
        int free = 0;
        for (int i = 0; i < dw.FileCount; ++i)
            free += sc.getFileState(0, dw.Files[size_t(i)].ScanPathFileName) == corvd::FileState::Free;
        return free;
    }
};

void runFind(benchmark::State &state, const QString &dir, const char *action)
{
    const QByteArray cmd = "find '" + QFile::encodeName(dir) + "' -type f " + action + " > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.constData()) != 0)
            state.SkipWithError("find failed");
    }
}

void BM_Find(benchmark::State &state)
{
    runFind(state, makeTree(state.range(0) != 0), "");
}

// find with a stat of every file, as the first scan makes.
void BM_FindPrintf(benchmark::State &state)
{
    runFind(state, makeTree(state.range(0) != 0), "-printf '%s %T@\\n'");
}

void BM_Scan(benchmark::State &state, corvd::FileInUse::Method method)
{
    const bool spread = state.range(0) != 0;
    ScanRig rig(makeTree(spread), spread);
    rig.scanner->fileInUse().setMethod(method);
    int free = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.forget();
        state.ResumeTiming();
        free = rig.scanAndTest();
    }
    state.counters["accepted"] = rig.st.dirwatchers[0].FileCount;
    state.counters["free"] = free;
}

// Every file accepted and recorded: one stat call per file, as find makes.
void BM_FirstScan(benchmark::State &state)
{
    const bool spread = state.range(0) != 0;
    ScanRig rig(makeTree(spread), spread, QStringLiteral("*"), QString());
    for (auto _ : state) {
        state.PauseTiming();
        rig.forget();
        state.ResumeTiming();
        rig.scan();
    }
    state.counters["files"] = rig.st.dirwatchers[0].FileCount;
}

void BM_Rescan(benchmark::State &state)
{
    const bool spread = state.range(0) != 0;
    ScanRig rig(makeTree(spread), spread, QStringLiteral("*"), QString());
    rig.scan();
    for (auto _ : state)
        rig.scan();
    state.counters["files"] = rig.st.dirwatchers[0].FileCount;
}

// Argument: 1 = following the kernel's change reports, 0 = reading whole.
void BM_RestingScan(benchmark::State &state)
{
    ScanRig rig(makeRestingFolder(), false, QStringLiteral(".pdf"), QStringLiteral(".dat"));
    rig.scanner->setFollowingChanges(state.range(0) != 0);
    for (auto _ : state)
        rig.scan();
}

void BM_Readdir(benchmark::State &state)
{
    const QByteArray dir = QFile::encodeName(makeRestingFolder());
    for (auto _ : state) {
        DIR *d = ::opendir(dir.constData());
        long n = 0;
        while (::readdir(d))
            ++n;
        ::closedir(d);
        benchmark::DoNotOptimize(n);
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
BENCHMARK(BM_FindPrintf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FirstScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Rescan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RestingScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Readdir)->Unit(benchmark::kMillisecond)->MinTime(2);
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

// A download and an upload of a configuration of 100 Dirwatchers through the
// manager's remote tab model against the real corvd over loopback UDP.
// Every record is paced by a 100 ms tick, so the protocol's floor is
// records x 100 ms; the counters report the ratio to that floor.
#include "BenchManager.h"
#include "core/RemoteConfig.h"
#include "manager/RemoteSession.h"
#include "tests/support/RealDaemon.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

QByteArray dirwatchers(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "[Watcher " + QByteArray::number(i) + "]\r\nTrigger=TIME\r\nRunDays=1111111\r\nInterval=3600\r\n"
               "ScanDirectory=/nonexistent/" + QByteArray::number(i) + "\r\n"
               + corvtest::commandLine("Comment", {"bench line"}) + "Enabled=1\r\n";
    return out;
}

struct Setup {
    SystemClock clock;
    corvbench::BenchManager bench{clock};
    std::unique_ptr<corv::ManagerApp> &manager = bench.manager;
    std::unique_ptr<corvtest::RealDaemon> corvd;
    QString host;

    Setup()
    {
        manager->st.communicationTimeout = 5;
        manager->config.accessList.entries = {QStringLiteral("127.0.0.1")};
        manager->config.accessList.deny = true;
        manager->config.saveAccessList();
        corvd = std::make_unique<corvtest::RealDaemon>(bench.tmp.path());
        const QString path = corvd->writeConfig("PollingRate=1\r\nAutoStart=0\r\n", dirwatchers(100));
        host = QStringLiteral("127.0.0.1:")
               + QString::fromLatin1(corvtest::readFile(path).split('\n').at(2).trimmed().split('=').at(1));
        corvd->start(path);
        corv::RemoteSession &r = *manager->remoteSession;
        for (int i = 0; i < 40 && !r.connected(); ++i) {
            r.hostText = host;
            r.connectPressed();
            if (r.client())
                r.client()->waitFor(500, [&] { return r.connected(); });
        }
    }
    ~Setup() { corvd->stop(); }
};

int records(corv::ManagerApp &m)
{
    return int(proto::buildConfigStream(m.config.collectGlobals(), m.st.dirwatchers).size());
}

void report(benchmark::State &state, qint64 ms, int count, bool ok)
{
    state.SetIterationTime(double(ms) / 1000.0);
    state.counters["records"] = count;
    state.counters["floor_ms"] = count * 100.0;
    state.counters["ratio_to_floor"] = double(ms) / (count * 100.0);
    state.counters["ok"] = ok ? 1 : 0;
}

// One daemon for both: the download fills the editor that is then uploaded.
Setup *gSetup = nullptr;

void BM_ManagerDownload100(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool ok = gSetup->manager->remoteSession->download();
        const qint64 ms = t.elapsed();
        // The DUMP request itself and its pause belong to the transfer.
        report(state, ms, records(*gSetup->manager) + 1, ok && gSetup->manager->st.dirwatcherCount() == 100);
    }
}

void BM_ManagerUpload100(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool ok = gSetup->manager->remoteSession->upload();
        const qint64 ms = t.elapsed();
        // LOAD, its 500 ms pause (five ticks) and every record.
        report(state, ms, records(*gSetup->manager) + 1 + 5, ok);
    }
}

} // namespace

BENCHMARK(BM_ManagerDownload100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerUpload100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Setup setup;
    gSetup = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

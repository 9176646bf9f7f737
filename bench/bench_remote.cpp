// Upload and download of a whole configuration over loopback UDP between a
// daemon engine and a client, on the real clock. Every record is paced by a
// 100 ms tick, so the floor is records x 100 ms; the counters report the
// time per record and the ratio to that floor.
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/Protocol.h"
#include "core/RemoteClient.h"
#include "core/RemoteConfig.h"
#include "core/SettingsStore.h"
#include "daemon/Engine.h"
#include "daemon/AccessControl.h"
#include "daemon/RemoteServer.h"
#include "daemon/State.h"

#include "core/RemoteAccess.h"
#include "tests/support/SampleConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corvane;
using namespace corvane::proto;

namespace {

// A daemon engine and a client are set up in one process and exchange a configuration of 5
// Dirwatchers with 10 script lines each. For the upload, the client announces a load and sends the
// prepared records one by one; for the download, the engine is filled directly and the client
// collects what it sends until the receiver has seen the end. Both directions time the transfer
// themselves and hand the milliseconds and record count to report().
std::vector<DirwatcherRecord> dirwatchers(int count, int lines)
{
    std::vector<DirwatcherRecord> out;
    for (int i = 0; i < count; ++i) {
        DirwatcherRecord d;
        d.Name = QStringLiteral("Watcher %1").arg(i);
        d.Description = d.Name;
        d.Trigger = QStringLiteral("FILE");
        d.Interval = QStringLiteral("10");
        d.ScanDirectory = QStringLiteral("/srv/in/%1").arg(i);
        d.InputFilter = QStringLiteral("*.*");
        d.StableTimer = 2;
        d.Enabled = 1;
        // Script lines count from 1, so the vector has one slot more than there are lines and slot
        // 0 stays unfilled. For 10 lines it holds 11 entries, while CommandCount is 10.
        d.Commands.resize(size_t(lines) + 1);
        d.CommandCount = lines;
        for (int j = 1; j <= lines; ++j) {
            d.Commands[size_t(j)].ModuleName = QStringLiteral("Duplicate");
            for (int p = 1; p <= 4; ++p)
                d.Commands[size_t(j)].Params[size_t(p)] = QStringLiteral("/srv/out/%1/<FileName>.%2").arg(i).arg(p);
        }
        for (int k = 1; k <= 15; ++k)
            d.Constants[size_t(k)] = QStringLiteral("constant %1").arg(k);
        out.push_back(d);
    }
    return out;
}

// Starts from the shared sample and overrides the fields below, so that these do not follow later
// changes to the sample.
ReceivedConfiguration settings()
{
    ReceivedConfiguration c = corvtest::sampleSettings();
    c.DirwatchTitle = QStringLiteral("Bench");
    c.PollingRate = QStringLiteral("1");
    c.AutoStartState = QStringLiteral("1");
    c.AutoLogInternalCommands = QStringLiteral("0");
    c.EnableLogging = QStringLiteral("0");
    c.IdleTimestamp = QStringLiteral("0");
    c.LogDirectory = QString();
    c.userModules.clear();
    return c;
}

// The member order matters: destruction runs backwards, so the client and the engine go before the
// registry, clock, boxes and ui that the engine was given pointers to, and the temporary folder
// goes last.
struct Setup {
    QTemporaryDir tmp;
    SystemClock clock;
    HeadlessMessageBoxes boxes;
    corvd::HeadlessUi ui;
    std::unique_ptr<SettingsStore> registry;
    std::unique_ptr<corvd::Engine> engine;
    std::unique_ptr<RemoteClient> client;

    Setup()
    {
        qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("system")).toLocal8Bit());
        registry = std::make_unique<SettingsStore>(tmp.filePath(QStringLiteral("system/registry.ini")));
        const QString key = scrambleKey(*registry);
        // The access entries are encoded with the same key the client is given further down, and
        // they must be in the registry before loadAccessList() is called.
        registry->setValue(access::kGroup, access::kAccessListValue,
                           access::encodeAccessList({QStringLiteral("127.0.0.1")}, key));
        registry->setValue(access::kGroup, access::kDefaultAccessValue,
                           access::encodeDefaultAccess(access::localComputerName(), false, key));
        corvd::EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = &ui;
        o.registry = registry.get();
        o.programDir = tmp.path();
        engine = std::make_unique<corvd::Engine>(o);
        engine->st.configPath = tmp.filePath(QStringLiteral("corv5.ini"));
        engine->st.settings.CommunicationTimeout = 5;
        // Port 0 lets the system pick a free port, so the real number is known only after
        // bindRemoteSocket(); the client's peer is therefore set last, from localPort().
        engine->st.settings.RemoteAccessPort = 0;
        engine->access().loadAccessList();
        engine->remote().bindRemoteSocket();
        client = std::make_unique<RemoteClient>(clock, key);
        client->bind();
        client->setPeer(QHostAddress(QHostAddress::LocalHost), engine->remote().localPort());
    }
};

// For example, 50 records in 6000 ms give 120 ms per record and a ratio of 1.2, as the floor is 50
// x 100 = 5000 ms. The record count must be above zero, because both figures divide by it.
void report(benchmark::State &state, qint64 ms, int records)
{
    state.counters["records"] = records;
    state.counters["ms_per_record"] = double(ms) / records;
    state.counters["ratio_to_floor"] = double(ms) / (records * 100.0);
}

void BM_Upload(benchmark::State &state)
{
    Setup s;
    const QStringList records = buildConfigStream(settings(), dirwatchers(5, 10));
    for (auto _ : state) {
        s.client->send(controlRecord(kLoad));
        // The load request and this pause come before the timer starts, so the upload figure
        // covers the configuration records alone.
        s.client->waitFor(500);
        QElapsedTimer t;
        t.start();
        int acked = 0;
        for (const QString &r : records)
            acked += s.client->send(r) ? 1 : 0;
        const qint64 ms = t.elapsed();
        state.SetIterationTime(double(ms) / 1000.0);
        report(state, ms, int(records.size()));
        state.counters["acknowledged"] = acked;
        // The 5 must match the count given to dirwatchers() above; a lower "acknowledged" than
        // "records" shows that some sends failed.
        state.counters["applied"] = s.engine->st.dirwatcherCount() == 5 ? 1 : 0;
    }
}

void BM_Download(benchmark::State &state)
{
    Setup s;
    const std::vector<DirwatcherRecord> configured = dirwatchers(5, 10);
    // Copied by range because the engine keeps its own Dirwatcher type, which is built from each
    // record.
    s.engine->st.dirwatchers.assign(configured.begin(), configured.end());
    for (auto _ : state) {
        ConfigReceiver rx;
        int count = 0;
        // Set before the dump is requested, so that the first record is counted too.
        s.client->onRecord = [&](const Frame &f) {
            ++count;
            rx.receive(f.fields);
        };
        QElapsedTimer t;
        t.start();
        s.client->send(controlRecord(kDump));
        // Ends as soon as the receiver is done, or after 120 seconds at the latest; "complete"
        // tells whether everything arrived.
        s.client->waitFor(120000, [&] { return rx.doneReceived(); });
        const qint64 ms = t.elapsed();
        state.SetIterationTime(double(ms) / 1000.0);
        report(state, ms, count);
        state.counters["complete"] = rx.isComplete() ? 1 : 0;
    }
}

} // namespace

// One pass is enough, since the pacing makes each transfer last seconds, and manual time takes the
// figure from SetIterationTime(), leaving the set-up out.
BENCHMARK(BM_Upload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

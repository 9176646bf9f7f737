// Loading a large configuration: 1,000 Dirwatchers with 20 script lines each,
// plain and scrambled, against reading and splitting the same file's lines.
#include "core/ConfigFormat.h"
#include "core/LineSplitter.h"
#include "core/SettingsStore.h"
#include "tests/support/SampleConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corvane;

namespace {

// The same generated records are saved twice in a temporary folder, once plain and once scrambled,
// and each file is then timed in two ways. The baseline only reads the bytes and splits them into
// lines, while the load goes on to build the whole configuration, so the gap between the two is
// the cost of parsing. All four benchmarks share one pair of files through files() and only read
// them.
struct Files {
    QTemporaryDir dir;
    QString plain, scrambled;

    Files()
    {
        const ConfigGlobals g = corvtest::sampleSettings();
        std::vector<DirwatcherRecord> dws;
        for (int d = 0; d < 1000; ++d) {
            DirwatcherRecord r;
            r.Name = QStringLiteral("Dirwatcher %1").arg(d);
            r.Description = QStringLiteral("Moves the incoming files of queue %1").arg(d);
            r.ScanDirectory = QStringLiteral("/srv/queues/%1/in").arg(d);
            r.Trigger = QStringLiteral("FILE");
            r.InputFilter = QStringLiteral("*.pdf;*.ps");
            r.Interval = QStringLiteral("30");
            r.StableTimer = 2.5;
            r.Enabled = 1;
            for (int l = 1; l <= 20; ++l) {
                ScriptCommandRecord c;
                c.ModuleName = l % 5 == 0 ? QStringLiteral("Comment") : QStringLiteral("Relocate");
                c.Params[1] = QStringLiteral("<ScanPathFileName>");
                c.Params[2] = QStringLiteral("/srv/queues/%1/out/<FileName>").arg(d);
                c.Params[3] = QStringLiteral("True");
                r.Commands.push_back(c);
            }
            r.CommandCount = 20;
            r.Constants[1] = QStringLiteral("lc1");
            dws.push_back(std::move(r));
        }
        plain = dir.filePath(QStringLiteral("plain.ini"));
        scrambled = dir.filePath(QStringLiteral("scrambled.ini"));
        ConfigWriteOptions o;
        saveConfigFile(plain, writeConfigText(g, dws, o));
        // Only the options change between the two saves, so both files hold the same records. The
        // key must be the one load() passes to readConfigFile().
        o.scramble = true;
        o.key = kDefaultScrambleKey;
        saveConfigFile(scrambled, writeConfigText(g, dws, o));
    }
};

Files &files()
{
    // Built by the first benchmark that asks for a path, before its timing loop starts, and kept
    // until the program ends.
    static Files f;
    return f;
}

void baseline(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // The bytes are split as they lie on disk, so the scrambled baseline includes no
        // unscrambling.
        QStringList lines = splitTextLines(f.readAll());
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void load(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        ConfigText text;
        readConfigFile(path, kDefaultScrambleKey, &text);
        LoadedConfiguration c = readConfiguration(text);
        // A load that stops early would look fast, so the record count and the last record's line
        // count are both checked.
        if (c.dirwatchers.size() != 1000 || c.dirwatchers.back().CommandCount != 20)
            state.SkipWithError("configuration not read whole");
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void BM_BaselinePlain(benchmark::State &s) { baseline(s, files().plain); }
void BM_LoadPlain(benchmark::State &s) { load(s, files().plain); }
void BM_BaselineScrambled(benchmark::State &s) { baseline(s, files().scrambled); }
void BM_LoadScrambled(benchmark::State &s) { load(s, files().scrambled); }

} // namespace

BENCHMARK(BM_BaselinePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScrambled)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Placeholder substitution through the daemon's own entry point: the
// parameter text, the current file's name, path and fields, the constants
// and the variables all come from the fuzzer, and the text is substituted
// in each language a parameter can have.
//
// Input: one byte for the language, then the parameter text and the values,
// each ended by a zero byte: FileName, ScanPathFileName, ScanPath, SubDir,
// FileNameNoExt, FileNameExt, FileSize, FileTimestamp, the scan folder,
// then constants and variables LC1, GC1, LV1, GV1, LC2, ... for as long as
// the input lasts.
#include "FuzzSupport.h"

#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/ParamLanguage.h"
#include "core/SettingsStore.h"
#include "daemon/Engine.h"
#include "daemon/Placeholders.h"
#include "daemon/ScriptRun.h"

#include <QDir>
#include <QTemporaryDir>

using namespace corvane;

namespace {

struct Daemon {
    Daemon()
    {
        qputenv("CORVANE_SYSTEM_DIR", QDir(tmp.path()).filePath(QStringLiteral("system")).toLocal8Bit());
        registry = std::make_unique<SettingsStore>(tmp.filePath(QStringLiteral("registry.ini")));
        corvd::EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = &ui;
        o.registry = registry.get();
        o.programDir = tmp.path();
        engine = std::make_unique<corvd::Engine>(o);
        engine->st.dirwatchers.resize(1);
    }
    QTemporaryDir tmp;
    ManualClock clock;
    HeadlessMessageBoxes boxes;
    corvd::HeadlessUi ui;
    std::unique_ptr<SettingsStore> registry;
    std::unique_ptr<corvd::Engine> engine;
};

// The one entry point under test: a parameter text substituted for a run of
// the Dirwatcher in the given language.
QString substitute(corvd::Engine &e, const QString &text, ParamLanguage language, bool *ok)
{
    corvd::ScriptRun run(e.st, 0);
    return e.placeholders().substituteVariables(run, text, ok, language);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Daemon daemon;
    corvd::Engine &e = *daemon.engine;
    corvfuzz::Input in(data, size);
    const ParamLanguage language = static_cast<ParamLanguage>(in.byte() % 4);
    const QString text = corvfuzz::utf8(in.until('\0'));

    corvd::DirwatcherRecord &dw = e.st.dirwatchers[0];
    dw = corvd::DirwatcherRecord();
    ScannedFile &f = dw.Files[0];
    for (QString *field : {&f.FileName, &f.ScanPathFileName, &f.ScanPath, &f.SubDir, &f.FileNameNoExt,
                           &f.FileNameExt, &f.FileSize, &f.FileTimestamp, &dw.ScanDirectory})
        *field = corvfuzz::utf8(in.until('\0'));
    dw.FileCount = 1;
    dw.CurrentFile = 0;
    e.st.globalConstants = {};
    e.st.globalVariables = {};
    for (size_t slot = 1; slot <= 15 && !in.empty(); ++slot) {
        dw.Constants[slot] = corvfuzz::utf8(in.until('\0'));
        e.st.globalConstants[slot] = corvfuzz::utf8(in.until('\0'));
        dw.LocalVariables[slot - 1] = corvfuzz::utf8(in.until('\0'));
        e.st.globalVariables[slot - 1] = corvfuzz::utf8(in.until('\0'));
    }

    bool ok = false;
    const QString out = substitute(e, text, language, &ok);
    FUZZ_CHECK(ok, "a substitution does not fail");
    if (language == ParamLanguage::Text) {
        if (!text.contains(u'<'))
            FUZZ_CHECK(out == text, "a text without placeholders stays as it is");
        if (text.compare(QLatin1String("<FileName>"), Qt::CaseInsensitive) == 0)
            FUZZ_CHECK(out == f.FileName, "a value is put in as it is");
    }
    return 0;
}

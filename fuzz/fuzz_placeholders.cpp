// Placeholder substitution through the daemon's own entry points: the
// parameter text, the current file's name, path and fields, the constants
// and the variables all come from the fuzzer, and the text is substituted
// in the language the first byte picks.
//
// What the user wrote (the text, names that are no placeholder, constants)
// must stay the user's text whatever the file and the variables hold; the
// file's fields and the variables are values from outside, which the
// language then keeps literal (ShellChecks.h).
//
// Input: one byte for the language, then the parameter text and the values,
// each ended by a zero byte: FileName, ScanPathFileName, ScanPath, SubDir,
// FileNameNoExt, FileNameExt, FileSize, FileTimestamp, the scan folder,
// then constants and variables LC1, GC1, LV1, GV1, LC2, ... for as long as
// the input lasts.
#include "FuzzSupport.h"
#include "ShellChecks.h"

#include "core/Clock.h"
#include "core/ParamLanguage.h"
#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/ScriptRun.h"
#include "daemon/State.h"

using namespace corvane;

namespace {

// The placeholders and what they work with, wired as the daemon wires them.
// Logging is never made ready here, so the log writes no file and makes no
// folder.
struct Daemon {
    Daemon() { st.dirwatchers.resize(1); }
    ManualClock clock;
    corvd::HeadlessUi ui;
    corvd::DaemonState st;
    corvd::Logger log{st, clock, ui, false, [](corvd::LogKind, const QString &) {}};
    corvd::Placeholders placeholders{st, clock, log};
};

// The values from outside: the current file's fields, the scan folder and
// the variables.
std::vector<QString *> outsideValues(corvd::DaemonState &st)
{
    corvd::Dirwatcher &dw = st.dirwatchers[0];
    corvd::ScannedFile &f = dw.Files[0];
    std::vector<QString *> out{&f.FileName, &f.ScanPathFileName, &f.ScanPath, &f.SubDir, &f.FileNameNoExt,
                               &f.FileNameExt, &f.FileSize, &f.FileTimestamp, &dw.ScanDirectory};
    for (QString &v : dw.LocalVariables)
        out.push_back(&v);
    for (QString &v : st.globalVariables)
        out.push_back(&v);
    return out;
}

bool sameUserText(const LinePieces &a, const LinePieces &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k) {
        if (a[k].value != b[k].value || a[k].whole != b[k].whole || a[k].name != b[k].name)
            return false;
        if (!a[k].value && a[k].text != b[k].text)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Daemon daemon;
    corvd::DaemonState &st = daemon.st;
    corvd::Placeholders &placeholders = daemon.placeholders;
    corvfuzz::Input in(data, size);
    const ParamLanguage language = static_cast<ParamLanguage>(in.byte() % 4);
    const QString text = corvfuzz::utf8(in.until('\0'));

    corvd::Dirwatcher &dw = st.dirwatchers[0];
    dw = corvd::Dirwatcher();
    corvd::ScannedFile &f = dw.Files[0];
    for (QString *field : {&f.FileName, &f.ScanPathFileName, &f.ScanPath, &f.SubDir, &f.FileNameNoExt,
                           &f.FileNameExt, &f.FileSize, &f.FileTimestamp, &dw.ScanDirectory})
        *field = corvfuzz::utf8(in.until('\0'));
    dw.FileCount = 1;
    dw.CurrentFile = 0;
    st.globalConstants = {};
    st.globalVariables = {};
    for (size_t slot = 1; slot <= size_t(corvane::kConstantSlots) && !in.empty(); ++slot) {
        dw.Constants[slot] = corvfuzz::utf8(in.until('\0'));
        st.globalConstants[slot] = corvfuzz::utf8(in.until('\0'));
        dw.LocalVariables[slot - 1] = corvfuzz::utf8(in.until('\0'));
        st.globalVariables[slot - 1] = corvfuzz::utf8(in.until('\0'));
    }

    corvd::ScriptRun run(st, 0);
    bool ok = false;
    const LinePieces pieces = placeholders.pieces(run, text, &ok);
    FUZZ_CHECK(ok, "a text always splits into pieces");
    QString joined;
    for (const LinePiece &p : pieces)
        joined += p.text;
    const QString plain = placeholders.substituteVariables(run, text, &ok);
    FUZZ_CHECK(ok && plain == joined, "plain text is the pieces as they are");
    if (!text.contains(u'<'))
        FUZZ_CHECK(plain == text, "a text without placeholders stays as it is");
    // No name holds a "<": one more in front of a text that starts with
    // one is text, as a redirection's "<" before a placeholder is.
    const QString opened = QLatin1Char('<') + text;
    FUZZ_CHECK(placeholders.substituteVariables(run, QLatin1Char('<') + opened, &ok)
                   == QLatin1Char('<') + placeholders.substituteVariables(run, opened, &ok),
               "a \"<\" before a placeholder is text");

    // Other file fields and variables: the user's text stays the same.
    const std::vector<QString *> outside = outsideValues(st);
    std::vector<QString> kept;
    for (size_t k = 0; k < outside.size(); ++k) {
        kept.push_back(*outside[k]);
        *outside[k] = QStringLiteral("<LC1>%1").arg(k);
    }
    const LinePieces other = placeholders.pieces(run, text, &ok);
    for (size_t k = 0; k < outside.size(); ++k)
        *outside[k] = kept[k];
    FUZZ_CHECK(sameUserText(pieces, other), "file fields and variables never become the user's text");

    // The daemon runs the pieces put together for the language, which the
    // checks below cover.
    const QString out = placeholders.substituteVariables(run, text, &ok, language);
    if (text.contains(u'<')) {
        const QuotedParam expected = quoteParam(language, pieces);
        FUZZ_CHECK(ok == expected.error.isEmpty() && out == expected.text, "the daemon runs the checked form");
    }
    switch (language) {
    case ParamLanguage::Text:
        FUZZ_CHECK(ok && out == plain, "plain text is the pieces as they are");
        break;
    case ParamLanguage::Shell:
        corvfuzz::checkShellLine(pieces);
        break;
    case ParamLanguage::CommandLine:
        corvfuzz::checkCommandLine(pieces);
        break;
    case ParamLanguage::KeySequence:
        corvfuzz::checkKeys(pieces);
        break;
    }
    return 0;
}

/*
 * Turns configuration bytes into records and records back into bytes. On reading,
 * decodeConfigText() makes lines of plain or scrambled data, ConfigIndex finds the sections, and
 * readConfiguration() applies each section's key lines to the globals or to a DirwatcherRecord,
 * collecting issues on the way. On writing, writeConfigText() builds the whole text and
 * saveConfigFile() replaces the file. Both directions walk the same two key tables, so a row added
 * there is both read and written. Key lines are passed along as views, so the decoded text must
 * outlive their use.
 */
#include "core/ConfigFormat.h"

#include "core/LineSplitter.h"
#include "core/Scramble.h"
#include "core/ValueReading.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

// A UTF-8 byte-order mark that an editor may have put before the first line.
qsizetype bomLength(const QByteArray &data)
{
    return data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Decoded lines of p[offset, offset + length) for each {offset, length} in
// `spans`: one text for all of them. An ASCII text is taken whole; otherwise
// each line is decoded as UTF-8 on its own, exactly as if it were read alone.
template<typename Spans>
ConfigLines linesOf(const char *p, qsizetype textLength, bool ascii, const Spans &spans)
{
    ConfigLines lines;
    lines.reserve(qsizetype(spans.size()));
    if (ascii) {
        // In ASCII one byte is one character, so the byte offsets in `spans` serve as character
        // offsets unchanged.
        lines.setText(QString::fromLatin1(p, textLength));
        for (const auto &[offset, length] : spans)
            lines.addLine(offset, length);
        return lines;
    }
    QString text;
    // The byte count is an upper bound, since UTF-8 never decodes to more UTF-16 units than it has
    // bytes.
    text.reserve(textLength);
    // Each line on its own, keeping a U+FEFF that begins one (fromUtf8
    // would drop it as a byte-order mark, and a saved line would lose it).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (const auto &[offset, length] : spans) {
        // Offsets are counted in decoded characters from here on: "é=1" takes 4 bytes but 3
        // characters, so the line after it begins at 3.
        const qsizetype at = text.size();
        if (isAscii(p + offset, length))
            text.append(QLatin1StringView(p + offset, length));
        else
            text.append(utf8.decode(QByteArrayView(p + offset, length)));
        lines.addLine(at, text.size() - at);
    }
    lines.setText(std::move(text));
    return lines;
}

// A whole text that is a decimal number (blanks around it allowed).
bool isNumberText(const QString &text)
{
    // The form is an optional sign, digits with an optional point, and an optional exponent.
    // "-.5", "3." and "1e5" pass; "", ".", "1e" and "5x" do not.
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    bool digits = false;
    // isDigit() also accepts the digits of other scripts, hence the extra limit to ASCII.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        bool exp = false;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            exp = true;
        }
        if (!exp)
            return false;
    }
    return i == n;
}

// True when `text` equals the upper-case ASCII `upper` without regard to
// letter case. Keys are ASCII: this is much cheaper than a full Unicode
// case-insensitive comparison, and loading compares one key per line.
bool equalsUpperAscii(QStringView text, QStringView upper)
{
    // `upper` has to be in capitals already: only `text` is folded, so a small letter in `upper`
    // would match nothing.
    if (text.size() != upper.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != upper[i].unicode())
            return false;
    }
    return true;
}

// True when `text` equals `name`, a name of ASCII letters only, without
// regard to letter case. Setting bit 0x20 turns an ASCII capital into its
// small letter; only the two ASCII forms of a letter come out equal to it.
bool equalsLettersNoCase(QStringView text, QLatin1StringView name)
{
    // The letters-only rule for `name` matters because the bit also joins other pairs: "[" and "{"
    // would count as equal.
    if (text.size() != name.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((text[i].unicode() | 0x20) != (uchar(name[i].toLatin1()) | 0x20))
            return false;
    return true;
}

// Written in capitals because equalsUpperAscii() folds only the text it is compared with.
constexpr QStringView kCommandKey = u"COMMAND";
constexpr QStringView kConstantKey = u"CONSTANT";

// One key line of a section, pointing into the decoded lines.
struct EntryView {
    // Counted from 1, as issues report it, while ConfigLines counts from 0.
    int lineNumber = 0;
    QStringView key; // as written (not upper-cased)
    QStringView value;
    // False for a line without "="; the whole line is then the key, and applyEntries() reports it.
    bool hasEquals = true;
};

// The key lines of lines [begin, end): lines that are empty or begin with
// ";" or a blank are skipped; blanks at the line's end are dropped.
template<typename F>
void forEachEntry(const ConfigLines &lines, int begin, int end, F &&f)
{
    for (int i = begin; i < end; ++i) {
        QStringView t = lines.view(i);
        if (t.isEmpty() || t.front() == u';' || t.front() == u' ')
            continue;
        // Only the space character is dropped here; a tab at the end stays part of the value.
        while (!t.isEmpty() && t.back() == u' ')
            t.chop(1);
        EntryView e;
        e.lineNumber = i + 1;
        // keys are short: a plain loop finds the "=" sooner than a search call
        qsizetype eq = 0;
        while (eq < t.size() && t[eq] != u'=')
            ++eq;
        if (eq == t.size())
            eq = -1;
        if (eq < 0) {
            e.hasEquals = false;
            e.key = t;
        } else {
            // The first "=" divides the line, so "Command=a=b" has the key "Command" and the value
            // "a=b". Blanks before the "=" stay in the key, and such a key matches no table row.
            e.key = t.left(eq);
            e.value = t.mid(eq + 1);
        }
        f(e);
    }
}

// What became of one key line: taken (no reason), not taken (a reason), or
// taken in part (a reason, kept).
struct Taken {
    // An empty reason means the line was taken, so a refusal must carry a text or it goes
    // unnoticed.
    QString reason;
    bool kept = false;
    Taken() = default;
    // Left implicit so that a handler can return either {} or a reason text directly.
    Taken(QString notTaken) : reason(std::move(notTaken)) {}
    static Taken inPart(QString why)
    {
        Taken t(std::move(why));
        t.kept = true;
        return t;
    }
};

// Applies the entries of one section; `take` tells what became of each line.
template<typename Take>
void applyEntries(const QString &section, const std::vector<EntryView> &entries,
                  const ConfigReadRules &rules, std::vector<ConfigIssue> *issues, Take &&take)
{
    for (const EntryView &e : entries) {
        // A line without "=" does not reach `take`, so handlers can rely on having a real key and
        // value.
        const Taken t = e.hasEquals ? take(e) : Taken(QStringLiteral("the line holds no \"=\""));
        if (t.reason.isEmpty())
            continue;
        if (issues)
            issues->push_back({section, e.lineNumber, e.key.toString().toUpper(), t.reason, t.kept});
        // A line kept in part is reported but does not end the section. Entries applied before a
        // bad line stay applied.
        if (rules.stopSectionAtBadLine && !t.kept)
            return;
    }
}

QString integerReason(int min, int max)
{
    return QStringLiteral("the value is not a whole number from %1 to %2").arg(min).arg(max);
}

} // namespace

// ---------------------------------------------------------------- lines

bool operator==(const ConfigLines &a, const ConfigLines &b)
{
    if (a.size() != b.size())
        return false;
    // Compares line by line and not the joined texts, because equal lines can lie at different
    // offsets: an ASCII text keeps its line breaks, other texts are stored without them.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.view(i) != b.view(i))
            return false;
    return true;
}

bool operator==(const ConfigLines &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.view(i) != b.at(i))
            return false;
    return true;
}

bool isPlainConfigData(const QByteArray &data)
{
    const qsizetype b = bomLength(data);
    // Empty data, or a byte-order mark alone, counts as plain.
    if (data.size() <= b)
        return true;
    return data.at(b) == ';';
}

bool isPlainConfigFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened also answers true, so this result does not show that the file
    // is readable.
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // Four bytes are enough: up to three for the byte-order mark and one for the character that
    // decides.
    const QByteArray head = f.read(4);
    return isPlainConfigData(head);
}

ConfigText decodeConfigText(const QByteArray &data, const QString &key)
{
    return decodeConfigText(data, key, isPlainConfigData(data));
}

ConfigText decodeConfigText(const QByteArray &data, const QString &key, bool plain)
{
    struct Span {
        qsizetype offset;
        qsizetype length;
    };
    ConfigText out;
    out.plain = plain;
    const qsizetype from = bomLength(data);
    const char *p = data.constData();
    const qsizetype n = data.size();
    std::vector<Span> spans;
    // A guess of 64 bytes a line to spare regrowth; longer or shorter lines change nothing but the
    // number of allocations.
    spans.reserve(size_t((n - from) / 64 + 16));
    if (plain) {
        const bool ascii = forEachLine(p, n, from, [&](qsizetype at, qsizetype length) {
            // Positions are shifted to count from behind the byte-order mark, because linesOf() is
            // given p + from as its start.
            spans.push_back({at - from, length});
        });
        out.lines = linesOf(p + from, n - from, ascii, spans);
    } else {
        // every line unscrambled into one buffer, then decoded
        Unscrambler unscrambler(key.toUtf8());
        // Half the input is enough room on the footing that unscrambling writes at most one byte
        // for two characters read. The extra byte covers rounding and empty data.
        QByteArray bytes((n - from) / 2 + 1, Qt::Uninitialized);
        char *o = bytes.data();
        qsizetype used = 0;
        forEachLine(p, n, from, [&](qsizetype at, qsizetype length) {
            // Lines are packed end to end without breaks, so the spans alone tell where each one
            // begins and ends.
            const qsizetype written = unscrambler.unscramble(p + at, length, o + used);
            spans.push_back({used, written});
            used += written;
        });
        out.lines = linesOf(o, used, isAscii(o, used), spans);
    }
    return out;
}

bool readConfigFile(const QString &path, const QString &key, ConfigText *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    const QByteArray data = f.readAll();
    // readAll() returns what it got before a failure, so the error state has to be checked or a
    // cut-off file would pass as whole. *out is changed only after this check.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    *out = decodeConfigText(data, key);
    return true;
}

// ---------------------------------------------------------------- sections

ConfigIndex::ConfigIndex(const ConfigText &text) : text_(text)
{
    static const QString global = QLatin1Char('[') + kGlobalSectionName + QLatin1Char(']');
    // A first pass gathers all headers, because the second needs the position of the next header
    // to know where a section ends.
    for (int i = 0; i < text_.lines.size(); ++i) {
        const QStringView l = text_.lines.view(i);
        // A header must have "[" as its very first character; an indented one is an ordinary line.
        if (l.startsWith(u'[')) {
            headerLines_.push_back(i);
            const QString upper = l.toString().toUpper();
            if (!firstHeader_.contains(upper)) // the first of equal headers counts
                firstHeader_.insert(upper, i);
        }
    }
    const int lineCount = int(text_.lines.size());
    for (size_t h = 0; h < headerLines_.size(); ++h) {
        const int i = headerLines_[h];
        const QStringView l = text_.lines.view(i);
        // A lone "[" must be sorted out here, since the sliced() call below would ask for a length
        // of -1. It still ends the section before it.
        if (l.size() == 1) {
            bareHeaders_.push_back(i + 1);
            continue;
        }
        // Global headers are left out of the list of sections, repeated ones too.
        if (l.compare(global, Qt::CaseInsensitive) == 0)
            continue;
        // The end is exclusive: the next header's index, or the line count for the last section.
        const int end = h + 1 < headerLines_.size() ? headerLines_[h + 1] : lineCount;
        // Takes off the first and the last character: "[In]" has 4 and leaves the 2 of "In".
        // Sections with equal names are listed separately, each with its own lines.
        sections_.push_back({l.sliced(1, l.size() - 2).toString(), i, end});
    }
}

QStringList ConfigIndex::sectionNames() const
{
    QStringList names;
    names.reserve(qsizetype(sections_.size()));
    for (const Span &s : sections_)
        names.append(s.name);
    return names;
}

QString unreadableConfigReason(const ConfigText &text)
{
    static const QString global = QLatin1Char('[') + kGlobalSectionName + QLatin1Char(']');
    bool anyText = false;
    bool anyHeader = false;
    bool globalHeader = false;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const QStringView l = text.lines.view(i);
        if (!l.trimmed().isEmpty())
            anyText = true;
        if (l.startsWith(u'[')) {
            anyHeader = true;
            globalHeader = globalHeader || l.compare(global, Qt::CaseInsensitive) == 0;
        }
    }
    // A plain file passes when it is blank throughout or has at least one header; only text
    // without a header is refused.
    if (text.plain)
        return !anyText || anyHeader ? QString() : QStringLiteral("the file holds no section");
    // Unscrambling with a wrong key also yields lines, so finding the global header is the sign
    // that the key was right.
    if (globalHeader)
        return {};
    // A hand-written file that does not open with a comment line is taken
    // as scrambled: the reader needs the rule to mend it.
    return QStringLiteral("the file could not be read as plain or as scrambled with this key (a plain "
                          "configuration begins with \";\")");
}

std::pair<int, int> ConfigIndex::sectionBody(const QString &name) const
{
    // Headers are stored in capitals, so the name is raised too and letter case does not matter.
    // Of several equal headers this finds the first.
    const auto it = firstHeader_.constFind(QLatin1Char('[') + name.toUpper() + QLatin1Char(']'));
    if (it == firstHeader_.constEnd())
        return {-1, -1};
    const int header = it.value();
    // headerLines_ is filled in ascending order, as the binary search requires. With headers at 6,
    // 40 and 90, header 40 gives the pair {40, 90}.
    const auto next = std::upper_bound(headerLines_.begin(), headerLines_.end(), header);
    return {header, next == headerLines_.end() ? int(text_.lines.size()) : *next};
}

ConfigSection ConfigIndex::section(const QString &name) const
{
    ConfigSection s;
    s.name = name;
    const auto [header, end] = sectionBody(name);
    // An unknown section comes back with its name and no entries, and with `found` not set here.
    if (header < 0)
        return s;
    s.found = true;
    s.headerLine = header + 1;
    // Room for one entry per line below the header; comments and empty lines leave some of it
    // unused.
    s.entries.reserve(size_t(end - header - 1));
    forEachEntry(text_.lines, header + 1, end, [&](const EntryView &v) {
        s.entries.push_back({v.lineNumber, v.key.toString().toUpper(), v.value.toString(), v.hasEquals});
    });
    return s;
}

// ---------------------------------------------------------------- values

const std::vector<SettingKey> &settingKeys()
{
    using K = SettingKind;
    using G = ConfigGlobals;
    // Row order is also writing order within each of the two parts that writeConfigText() puts
    // before and after the modules. An added row is read and written without further code.
    static const std::vector<SettingKey> keys{
        {QLatin1StringView("DirwatchTitle"), &G::DirwatchTitle, K::Text, false, false},
        {QLatin1StringView("LogDirectory"), &G::LogDirectory, K::Text, false, false},
        {QLatin1StringView("MaxLinesLogfile"), &G::MaxLinesLogfile, K::Text, false, false},
        {QLatin1StringView("EnableLogging"), &G::EnableLogging, K::Switch, false, false},
        {QLatin1StringView("EnableLogWindow"), &G::EnableLogWindow, K::CheckBox, false, false},
        {QLatin1StringView("LogwindowFont"), &G::LogwindowFont, K::Text, false, false},
        {QLatin1StringView("LogwindowFontSize"), &G::LogwindowFontSize, K::Text, false, false},
        {QLatin1StringView("DailyLogging"), &G::DailyLogging, K::Switch, false, false},
        {QLatin1StringView("AutoLogInternalCommands"), &G::AutoLogInternalCommands, K::Switch, false, false},
        {QLatin1StringView("PollingRate"), &G::PollingRate, K::Text, false, false},
        {QLatin1StringView("ProcessReadOnlyFiles"), &G::ProcessReadOnlyFiles, K::Switch, false, false},
        {QLatin1StringView("InitialGlobalsValue"), &G::InitialGlobalsValue, K::Text, false, false},
        {QLatin1StringView("IdleTimestamp"), &G::IdleTimestamp, K::Switch, false, false},
        {QLatin1StringView("IdleTimestampValue"), &G::IdleTimestampValue, K::Number, false, false},
        {QLatin1StringView("AutoStart"), &G::AutoStart, K::Switch, true, false},
        {QLatin1StringView("AutoStartState"), &G::AutoStartState, K::Number, true, true},
        {QLatin1StringView("RemoteAccessPort"), &G::RemoteAccessPort, K::Port, true, false,
         kDefaultRemoteAccessPort},
        {QLatin1StringView("CommunicationTimeout"), &G::CommunicationTimeout, K::Number, true, false,
         kDefaultCommunicationTimeout},
        {QLatin1StringView("AutoRestart"), &G::AutoRestart, K::Text, true, false},
        {QLatin1StringView("EncryptConfig"), &G::EncryptConfig, K::Encrypt, true, false},
    };
    return keys;
}

const SettingKey *findSettingKey(QStringView key)
{
    for (const SettingKey &k : settingKeys())
        if (key.compare(k.name, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

const std::vector<DirwatcherKey> &dirwatcherKeys()
{
    using D = DirwatcherRecord;
    // Row order is writing order here as well, and a row's position picks its slot in
    // RepeatedValues. Pointers handed out by findDirwatcherKey() must therefore point into this
    // vector.
    static const std::vector<DirwatcherKey> keys{
        {QLatin1StringView("Trigger"), &D::Trigger},
        {QLatin1StringView("RunDays"), &D::RunDays},
        {QLatin1StringView("Description"), &D::Description},
        {QLatin1StringView("ScanDirectory"), &D::ScanDirectory},
        {QLatin1StringView("IncludeSubdir"), &D::IncludeSubdir},
        {QLatin1StringView("InputFilter"), &D::InputFilter},
        {QLatin1StringView("RejectFilter"), &D::RejectFilter},
        {QLatin1StringView("SkipRejected"), &D::SkipRejected},
        {QLatin1StringView("RemoveRejected"), &D::RemoveRejected},
        {QLatin1StringView("MoveRejected"), &D::MoveRejected},
        {QLatin1StringView("MoveRejectedDirectory"), &D::MoveRejectedDirectory, false},
        {QLatin1StringView("Interval"), &D::Interval},
        {QLatin1StringView("StableTimer"), &D::StableTimer},
        {QLatin1StringView("SingleFileHandling"), &D::SingleFileHandling},
        {QLatin1StringView("InitialLocalsValue"), &D::InitialLocalsValue},
        {QLatin1StringView("Enabled"), &D::Enabled, true, true},
    };
    return keys;
}

const DirwatcherKey *findDirwatcherKey(QStringView key)
{
    for (const DirwatcherKey &k : dirwatcherKeys())
        if (equalsLettersNoCase(key, k.name))
            return &k;
    return nullptr;
}

QString dirwatcherValueText(const DirwatcherRecord &r, const DirwatcherKey &k)
{
    // The type of the member pointer selects the text form. Text comes first, and only rows marked
    // `trimmed` lose their outer blanks.
    if (const auto *text = std::get_if<QString DirwatcherRecord::*>(&k.field))
        return k.trimmed ? trimBlanks(r.*(*text)) : r.*(*text);
    if (const auto *integer = std::get_if<int DirwatcherRecord::*>(&k.field))
        return QString::number(r.*(*integer));
    if (const auto *truth = std::get_if<bool DirwatcherRecord::*>(&k.field))
        return r.*(*truth) ? QStringLiteral("True") : QStringLiteral("False");
    // The last alternative is fetched with std::get, which throws if the row holds a type not
    // handled above. A new field type needs its own branch here and in setDirwatcherValue().
    return formatConfigNumber(r.*std::get<double DirwatcherRecord::*>(k.field));
}

FieldValueError setDirwatcherValue(DirwatcherRecord &r, const DirwatcherKey &k, const QString &value)
{
    if (const auto *text = std::get_if<QString DirwatcherRecord::*>(&k.field)) {
        r.*(*text) = value;
    } else if (const auto *integer = std::get_if<int DirwatcherRecord::*>(&k.field)) {
        // readInteger() and readTruthValue() write only on success, so a refused value leaves the
        // field with its former content.
        if (!readInteger(value, kIntegerMin, kIntegerMax, &(r.*(*integer))))
            return FieldValueError::NotInteger;
    } else if (const auto *truth = std::get_if<bool DirwatcherRecord::*>(&k.field)) {
        if (!readTruthValue(value, &(r.*(*truth))))
            return FieldValueError::NotTruth;
    } else {
        // val() reports no failure, so a number field accepts any text and gives no error.
        r.*std::get<double DirwatcherRecord::*>(k.field) = val(value);
    }
    return FieldValueError::None;
}

bool readTruthValue(const QString &text, bool *value)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        *value = true;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        *value = false;
        return true;
    }
    // The form is checked first because val() cannot tell a bad text from a number. "-1" is true,
    // "0.0" is false and "yes" is refused.
    if (!isNumberText(text))
        return false;
    *value = val(text) != 0;
    return true;
}

bool readInteger(const QString &text, int min, int max, int *value)
{
    // Rounds to a whole number before the range check; in the default rounding mode halves go to
    // the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    const double v = std::nearbyint(val(text));
    // Written as a negated range test so that a NaN is refused too: every comparison with it is
    // false. It also keeps the cast to int below within range.
    if (!(v >= double(min) && v <= double(max)))
        return false;
    *value = int(v);
    return true;
}

namespace {

void applyGlobalEntries(const QString &section, const std::vector<EntryView> &entries, ConfigGlobals &g,
                        const ConfigReadRules &rules, std::vector<ConfigIssue> *issues)
{
    applyEntries(section, entries, rules, issues, [&](const EntryView &e) -> Taken {
        int n = 0;
        // Checks the value as a number but stores the text as written, so "007" is kept as "007".
        // An empty return means taken, and a refused value leaves the field alone.
        auto integer = [&](std::optional<QString> &field, int min, int max) -> QString {
            if (!readInteger(e.value.toString(), min, max, &n))
                return integerReason(min, max);
            field = e.value.toString();
            return {};
        };
        if (const SettingKey *s = findSettingKey(e.key)) {
            std::optional<QString> &field = g.*(s->field);
            // Comes before the checks by kind, so an empty port takes its default instead of being
            // tested against 1 to 65535. A negative emptyDefault marks a key that has none.
            if (s->emptyDefault >= 0 && e.value.isEmpty()) {
                field = QString::number(s->emptyDefault);
                return {};
            }
            const bool checkBoxOnly = rules.switchesLimitedToCheckBoxValues;
            switch (s->kind) {
            case SettingKind::Text: field = e.value.toString(); return {};
            case SettingKind::Number: return integer(field, kIntegerMin, kIntegerMax);
            case SettingKind::Switch:
                // With the limit on, a switch takes 0 to 2 like a check box; otherwise any whole
                // number in the integer range passes.
                return checkBoxOnly ? integer(field, 0, 2) : integer(field, kIntegerMin, kIntegerMax);
            case SettingKind::CheckBox: return integer(field, 0, 2);
            case SettingKind::Encrypt:
                if (checkBoxOnly)
                    return integer(field, 0, 2);
                field = e.value.toString();
                return {};
            case SettingKind::Port: return integer(field, 1, 65535);
            }
            return {};
        }
        if (equalsUpperAscii(e.key, u"GLOBALCONSTANT")) {
            // Constants fill their slots in file order. One too many is a bad line under one rule
            // and is dropped silently under the other.
            if (int(g.globalConstants.size()) >= kConstantSlots) {
                if (rules.extraConstantIsBadLine)
                    return QStringLiteral("more than %1 global constants").arg(kConstantSlots);
                return {};
            }
            g.globalConstants.push_back(e.value.toString());
            return {};
        }
        if (equalsUpperAscii(e.key, u"USERDEFINEDMODULE")) {
            // split() keeps empty parts, so seven fields may include empty ones. Fields after the
            // seventh are ignored.
            const QStringList f = e.value.toString().split(kFieldSeparator);
            if (f.size() < 7)
                return QStringLiteral("a user-defined module needs seven fields");
            UserDefinedModuleRecord m;
            // The one field that can fail is read first, so a refused line adds no half-filled
            // module.
            if (!readInteger(f[3], kIntegerMin, kIntegerMax, &m.Timeout))
                return QStringLiteral("the module's time-out is not a whole number from %1 to %2")
                    .arg(kIntegerMin)
                    .arg(kIntegerMax);
            m.Name = f[0];
            m.CommandLine = f[1];
            m.RunState = f[2];
            m.Wait = f[4];
            m.TrapError = f[5];
            m.TerminateTimeout = f[6];
            g.userModules.push_back(std::move(m));
        }
        return {}; // unknown keys are ignored
    });
}

// Values that repeat from one line or section to the next (module names,
// placeholders, switches, filters) share one copy of their text instead of
// each holding its own: a slot remembers the last value taken for it.
class RepeatedValues {
public:
    // The slots lie one after the other: the command name and its parameters, then one for each
    // key row, then a single slot shared by all constants.
    static constexpr int kCommandSlot = 0; // + field number of a script line
    static constexpr int kKeySlot = kMaxParams + 1; // + row of dirwatcherKeys()
    static int constantSlot() { return kKeySlot + int(dirwatcherKeys().size()); }

    RepeatedValues() : last_(size_t(constantSlot()) + 1) {}

    QString take(int slot, QStringView value)
    {
        QString &last = last_[size_t(slot)];
        // The text is copied only when it differs from the last one. Returning `last` shares its
        // data by QString's reference count, and the result no longer depends on the configuration
        // text.
        if (value.isEmpty() || value != QStringView(last))
            last = value.toString();
        return last;
    }

private:
    std::vector<QString> last_;
};

// The index of the first "]~[" in p[from, n), or n when there is none.
qsizetype findFieldSeparator(const char16_t *p, qsizetype from, qsizetype n)
{
    // The bounds test comes first, so a "]" among the last two characters is refused without
    // reading past the end.
    auto at = [&](qsizetype j) { return j + 2 < n && p[j + 1] == u'~' && p[j + 2] == u'['; };
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i bracket = _mm_set1_epi16(short(u']'));
    // Compares eight characters at once, looking for "]" alone. A separator that begins in one
    // block and ends in the next is still found, because at() looks ahead by itself.
    for (; i + 8 <= n; i += 8) {
        auto m = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), bracket)));
        while (m) {
            // Each match sets two bits: a "]" in character 3 of the block sets bits 6 and 7, and 6
            // / 2 gives 3.
            const qsizetype j = i + std::countr_zero(m) / 2;
            if (at(j))
                return j;
            m &= m - 1; // two mask bits per character
            m &= m - 1;
        }
    }
#endif
    // Handles the characters left over from the blocks, or the whole text where the block loop is
    // not compiled in.
    for (; i + 2 < n; ++i)
        if (p[i] == u']' && at(i))
            return i;
    return n;
}

// A value handed to a reading that only looks at it during the call.
QString borrowed(QStringView v)
{
    // The result shares the view's memory without copying, so it must not be stored anywhere that
    // outlives the text.
    return QString::fromRawData(v.data(), v.size());
}

// Reads a script line: fields separated by "]~[", the first the command's name.
Taken readScriptLine(QStringView value, DirwatcherRecord &r, RepeatedValues &repeated)
{
    struct Field {
        qsizetype start, length;
    };
    // One entry for the name and kMaxParams for the parameters; the check inside the loop keeps
    // `field` within it.
    Field fields[kMaxParams + 1]; // filled up to `field`
    const char16_t *p = value.utf16();
    const qsizetype n = value.size();
    qsizetype start = 0;
    int field = 0;
    bool extraFields = false;
    // For "Copy]~[a]~[]~[b" the starts are 0, 7, 11 and 14, giving "Copy", "a", an empty field and
    // "b".
    for (;;) {
        // most fields are empty: a separator right at the start
        const bool empty = start + 2 < n && p[start] == u']' && p[start + 1] == u'~' && p[start + 2] == u'[';
        const qsizetype i = empty ? start : findFieldSeparator(p, start, n);
        const bool sep = i < n;
        // Tested before storing, so a surplus field is noted and the scan ends without writing
        // beyond the array.
        if (field > kMaxParams) {
            extraFields = true;
            break;
        }
        fields[field++] = {start, i - start};
        if (!sep)
            break;
        // Skips the three characters of the separator. A separator at the very end therefore gives
        // one more, empty field.
        start = i + 3;
    }
    // Script lines are numbered from 1 and element 0 stays unused. With CommandCount 0 the vector
    // grows to one element and the new line becomes element 1.
    r.Commands.resize(size_t(r.CommandCount) + 1);
    ScriptCommandRecord &line = r.Commands.emplace_back();
    for (int f = 0; f < field; ++f) {
        if (fields[f].length == 0)
            continue;
        QString part = repeated.take(RepeatedValues::kCommandSlot + f,
                                     QStringView(p + fields[f].start, fields[f].length));
        if (f == 0)
            line.ModuleName = std::move(part);
        else
            line.Params[size_t(f)] = decodeParamLineBreaks(std::move(part));
    }
    // Raised before the message is built, so that the message names the line by its number from 1.
    ++r.CommandCount;
    if (extraFields)
        return Taken::inPart(QStringLiteral("script line %1 has more than %2 fields; the line is "
                                            "kept and the fields after the first %2 are ignored")
                                 .arg(r.CommandCount)
                                 .arg(kMaxParams + 1));
    return {};
}

void applyDirwatcherEntries(const QString &section, const std::vector<EntryView> &entries,
                            DirwatcherRecord &r, const ConfigReadRules &rules,
                            std::vector<ConfigIssue> *issues, RepeatedValues &repeated)
{
    const std::vector<DirwatcherKey> &keys = dirwatcherKeys();
    // Constants fill slots 1 to kConstantSlots in the order of their lines; slot 0 is not written
    // here.
    int constantSlot = 1;
    size_t lines = 0;
    for (const EntryView &e : entries)
        lines += equalsUpperAscii(e.key, kCommandKey);
    r.Commands.reserve(size_t(r.CommandCount) + 1 + lines);
    applyEntries(section, entries, rules, issues, [&](const EntryView &e) -> Taken {
        // script lines and constants are by far the most frequent keys: they come first
        if (equalsUpperAscii(e.key, kCommandKey))
            return readScriptLine(e.value, r, repeated);
        if (equalsUpperAscii(e.key, kConstantKey)) {
            if (constantSlot > kConstantSlots) {
                if (rules.extraConstantIsBadLine)
                    return QStringLiteral("more than %1 constants").arg(kConstantSlots);
                return {};
            }
            r.Constants[size_t(constantSlot++)] = repeated.take(RepeatedValues::constantSlot(), e.value);
            return {};
        }
        const DirwatcherKey *k = findDirwatcherKey(e.key);
        if (!k)
            return {}; // unknown keys are ignored
        // Text fields must be handled here: setDirwatcherValue() would store the borrowed value,
        // leaving the record pointing into the configuration text.
        if (const auto *text = std::get_if<QString DirwatcherRecord::*>(&k->field)) {
            r.*(*text) = repeated.take(RepeatedValues::kKeySlot + int(k - keys.data()), e.value);
            return {};
        }
        switch (setDirwatcherValue(r, *k, borrowed(e.value))) {
        case FieldValueError::None: break;
        case FieldValueError::NotInteger: return integerReason(kIntegerMin, kIntegerMax);
        case FieldValueError::NotTruth: return QStringLiteral("the value is not True, False or a number");
        }
        return {};
    });
}

} // namespace

ConfigReadRules daemonReadRules()
{
    return ConfigReadRules{};
}

ConfigReadRules managerReadRules()
{
    ConfigReadRules r;
    // A bad line is reported and the rest of its section is still read, so one pass can collect
    // several issues.
    r.stopSectionAtBadLine = false;
    r.extraConstantIsBadLine = true;
    r.switchesLimitedToCheckBoxValues = true;
    return r;
}

LoadedConfiguration readConfiguration(const ConfigText &text, const ConfigReadRules &rules)
{
    LoadedConfiguration out;
    out.plain = text.plain;
    const ConfigIndex index(text);
    // One buffer serves all sections and is cleared before each, which keeps its capacity. Its
    // views point into text.lines.
    std::vector<EntryView> entries;
    // the key lines of a section, pointing into text.lines
    auto body = [&](const QString &name) {
        entries.clear();
        const auto [header, end] = index.sectionBody(name);
        if (header >= 0)
            forEachEntry(text.lines, header + 1, end, [&](const EntryView &e) { entries.push_back(e); });
        return header >= 0;
    };
    out.globalSectionFound = body(kGlobalSectionName);
    // Called even when the section is missing: `entries` is then empty and the globals keep their
    // initial values.
    applyGlobalEntries(kGlobalSectionName, entries, out.globals, rules, &out.issues);
    for (int line : index.bareHeaderLines())
        out.issues.push_back({QString(), line, QString(),
                              QStringLiteral("a line that holds only \"[\" names no section")});
    const std::vector<ConfigIndex::Span> &sections = index.dirwatcherSections();
    out.dirwatchers.reserve(sections.size());
    // Shared by all sections, so a value that repeats from one section to the next is held once.
    RepeatedValues repeated;
    // Goes by line ranges and not by names, so two sections of the same name each become a record
    // with its own lines.
    for (const ConfigIndex::Span &section : sections) {
        DirwatcherRecord &r = out.dirwatchers.emplace_back();
        r.Name = section.name;
        entries.clear();
        forEachEntry(text.lines, section.header + 1, section.end,
                     [&](const EntryView &e) { entries.push_back(e); });
        applyDirwatcherEntries(section.name, entries, r, rules, &out.issues, repeated);
        // Runs after the section's keys, and also when reading stopped early at a bad line.
        applyRunDaysDefault(r);
    }
    return out;
}

// ---------------------------------------------------------------- writing

QString programVersionForHeader()
{
    return QStringLiteral("%1.%2.%3")
        .arg(CORVANE_VERSION_MAJOR)
        .arg(CORVANE_VERSION_MINOR)
        .arg(CORVANE_VERSION_PATCH);
}

QString encodeParamLineBreaks(const QString &value)
{
    // Text without line breaks is returned as it is, sharing its data. Otherwise each break
    // becomes a mark, because a real one would end the configuration line.
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString out;
    out.reserve(value.size() + 16);
    for (const QChar c : value) {
        if (c == QLatin1Char('\r'))
            out += kParamCR;
        else if (c == QLatin1Char('\n'))
            out += kParamLF;
        else
            out += c;
    }
    return out;
}

QString decodeParamLineBreaks(QString value)
{
    // A quick test that spares two searches in ordinary values. It relies on both marks containing
    // "]~"; a mark without it would not be decoded.
    if (!value.contains(QLatin1String("]~")))
        return value;
    value.replace(kParamCR, QStringLiteral("\r"));
    value.replace(kParamLF, QStringLiteral("\n"));
    return value;
}

QString formatConfigNumber(double value)
{
    // Infinity and NaN have no form in the file, so they are written as 0.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Also catches negative zero, which would otherwise print with a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Gives up to 15 significant digits. The zero before the point is then dropped: 0.5 becomes
    // ".5" and -0.25 becomes "-.25".
    QString s = QString::number(value, 'g', 15);
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

QByteArray writeConfigText(const ConfigGlobals &g, const std::vector<DirwatcherRecord> &dirwatchers,
                           const ConfigWriteOptions &options)
{
    const QByteArray key = options.key.toUtf8();
    QByteArray out;
    // A rough estimate to avoid regrowth, doubled when scrambling because the output is then
    // longer.
    out.reserve(4096 + qsizetype(dirwatchers.size()) * 2048 * (options.scramble ? 2 : 1));
    auto line = [&](const QString &text) {
        QByteArray bytes = text.toUtf8();
        // A line break inside a value would start a new line and be read as another key, so each
        // one becomes a blank. Script parameters have theirs turned into marks before they get
        // here.
        if (bytes.contains('\r') || bytes.contains('\n')) {
            bytes.replace('\r', ' ');
            bytes.replace('\n', ' ');
        }
        // The line end below is added unscrambled, so a reader can split the file into lines
        // before unscrambling. Empty lines stay empty.
        if (options.scramble && !bytes.isEmpty())
            out += scrambleBytes(bytes, key);
        else
            out += bytes;
        out += "\r\n";
    };
    auto kv = [&](QLatin1String k, const QString &v) { line(k + QLatin1Char('=') + v); };
    auto opt = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    const QString sep = kFieldSeparator;

    // The first character must be ";": isPlainConfigData() tells a plain file from a scrambled one
    // by it.
    line(QStringLiteral(";"));
    line(QStringLiteral("; Corvane - Configuration File"));
    line(QStringLiteral(";"));
    line(QStringLiteral("; Corvane v") + options.version);
    line(QStringLiteral(";"));
    line(QString());

    line(QStringLiteral("[CONFIGURATION]"));
    auto settings = [&](bool afterModules) {
        for (const SettingKey &k : settingKeys()) {
            const std::optional<QString> &v = g.*(k.field);
            // A key that may be left out is skipped while it has no value; other unset keys are
            // written with an empty value.
            if (k.afterModules == afterModules && !(k.mayBeLeftOut && !v))
                kv(k.name, opt(v));
        }
    };
    settings(false);
    // Writes all slots, with empty values for missing ones, so each constant keeps its number when
    // read back.
    for (int i = 0; i < kConstantSlots; ++i)
        kv(QLatin1String("GlobalConstant"),
           i < int(g.globalConstants.size()) ? g.globalConstants[size_t(i)] : QString());
    // The field order must match the indexes that applyGlobalEntries() reads, where the time-out
    // is the fourth field.
    for (const UserDefinedModuleRecord &m : g.userModules)
        kv(QLatin1String("UserDefinedModule"),
           m.Name + sep + m.CommandLine + sep + m.RunState + sep + QString::number(m.Timeout) + sep
               + m.Wait + sep + m.TrapError + sep + m.TerminateTimeout);
    settings(true);
    line(QString());

    for (const DirwatcherRecord &d : dirwatchers) {
        line(QLatin1Char('[') + d.Name + QLatin1Char(']'));
        auto fields = [&](bool afterScript) {
            for (const DirwatcherKey &k : dirwatcherKeys())
                if (k.afterScript == afterScript)
                    kv(k.name, dirwatcherValueText(d, k));
        };
        fields(false);
        // Limits the count to the elements present. With an empty vector the limit is -1 and the
        // loop does not run.
        const int count = std::min(d.CommandCount, int(d.Commands.size()) - 1);
        for (int j = 1; j <= count; ++j) {
            const ScriptCommandRecord &c = d.Commands[size_t(j)];
            const QString name = trimBlanks(c.ModuleName);
            // Lines without a command name are not written, so the lines after them move up by one
            // when the file is read again.
            if (name.isEmpty())
                continue;
            QString v = name;
            // Every parameter is written, empty ones included, which gives kMaxParams + 1 fields,
            // the most readScriptLine() takes.
            for (int p = 1; p <= kMaxParams; ++p) {
                v += sep;
                v += encodeParamLineBreaks(c.Params[size_t(p)]);
            }
            kv(QLatin1String("Command"), v);
        }
        // Starts at 1 to match the slots that reading fills.
        for (int k = 1; k <= kConstantSlots; ++k)
            kv(QLatin1String("Constant"), d.Constants[size_t(k)]);
        fields(true);
        line(QString());
    }

    line(QStringLiteral(";"));
    line(QStringLiteral("; End of Corvane - Configuration File"));
    line(QStringLiteral(";"));
    return out;
}

bool saveConfigFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // Asked before the new file is put in place, as the answer decides whether permissions have to
    // be set.
    const bool existed = QFileInfo::exists(path);
    // Writes go to a temporary file that replaces the old one in commit(), so a failure before
    // that leaves the old configuration as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // QSaveFile gives the replacement the old file's mode; a new file would
    // get the umask's, commonly readable by everyone.
    if (!existed && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    // A short write counts as a failure too, so that a truncated configuration does not replace a
    // whole one.
    if (f.write(bytes) != bytes.size()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    // Errors that appear only on flushing or renaming show up here, so success is not known before
    // this call returns.
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace corvane

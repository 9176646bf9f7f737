/*
 * Replaces "<name>" marks in script texts by file details, clock readings, constants and
 * variables. A text goes through substitute, which has pieces cut it into user text and outside
 * values, asking lookUp for each name, and then has corvane::quoteParam join them for the language
 * of the text. Callers that join the pieces themselves take them from the public pieces and report
 * one they cannot place through refuse. Failures end in fail, which logs them for the Dirwatcher
 * and clears the caller's flag. The object keeps references to the daemon state, clock and log, so
 * a call works on the values of that moment.
 */
#include "daemon/Placeholders.h"

#include "daemon/Logger.h"
#include "daemon/ScriptRun.h"
#include "daemon/State.h"

#include <QLocale>
#include <exception>

namespace corvd {

using namespace corvane;

namespace {
// Pads to two digits: 7 gives "07". A longer number is left whole.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The slot number of "LC7", "GV15" and the like: 1..15 written without
// leading zeros, else 0.
int slotNumber(const QString &upperName)
{
    // Skips the two family letters, which lookUp has matched before it calls this.
    const QStringView digits = QStringView(upperName).mid(2);
    // Refusing a leading zero keeps one spelling per slot: "GV07" names none. The limit of two
    // digits also keeps n from overflowing.
    if (digits.isEmpty() || digits.size() > 2 || digits.front() == QLatin1Char('0'))
        return 0;
    int n = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        n = n * 10 + (c.unicode() - '0');
    }
    // "LC12" takes n through 1 to 12. "LC99" ends at 99, beyond the slots, and gives 0, which
    // lookUp reads as no slot.
    return n <= kConstantSlots ? n : 0;
}
} // namespace

Placeholders::Placeholders(DaemonState &st, corvane::Clock &clock, Logger &log)
    : st_(st), clock_(clock), log_(log)
{
}
Placeholders::~Placeholders() = default;

// A run without a file passes withFile as false: the file placeholders become empty while dates,
// constants and variables still work.
QString Placeholders::substituteVariables(const ScriptRun &run, const QString &text, bool *ok,
                                         corvane::ParamLanguage language)
{
    return substitute(run.dirwatcher(), !run.withoutFile, text, ok, language);
}

// With no run to ask, the file placeholders are read from the Dirwatcher's current file, and the
// language stays plain text.
QString Placeholders::substituteVariables(int dirwatcher, const QString &text, bool *ok)
{
    return substitute(dirwatcher, true, text, ok);
}

// Walks the text once, so the pieces stand in text order. "cp <FileName> <LC1>" gives the user
// text "cp ", an outside value, the user text " " and a whole constant.
corvane::LinePieces Placeholders::pieces(int dirwatcher, bool withFile, const QString &text)
{
    corvane::LinePieces out;
    auto addText = [&](QStringView t) {
        if (t.isEmpty())
            return;
        // Adjoining user text extends the last piece. Values and whole constants keep their own
        // borders, so nothing is added to them.
        if (!out.isEmpty() && !out.back().value && !out.back().whole)
            out.back().text += t;
        else
            out.append(corvane::LinePiece{t.toString()});
    };
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0) {
            addText(QStringView(text).mid(pos));
            break;
        }
        addText(QStringView(text).mid(pos, open - pos));
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0) {
            addText(QStringView(text).mid(open));
            break;
        }
        // No placeholder's name holds a "<": the name begins after the last
        // one before the ">". Earlier ones are text, as in a shell line's
        // redirections and here-documents ("wc -l < <ScanPathFileName>",
        // "cat <<EOF" and a later "<FileName>").
        const qsizetype start = text.lastIndexOf(QLatin1Char('<'), close);
        // In "wc -l < <ScanPathFileName>" open is 6 and start is 8, so "< " goes out as text. With
        // a single "<" both are equal and nothing is added. start cannot lie before open, since a
        // "<" stands there.
        addText(QStringView(text).mid(open, start - open));
        const QString name = text.mid(start + 1, close - start - 1);
        // Must start as false: lookUp returns early for file, date and time names without writing
        // it, and those values count as coming from outside.
        bool userText = false;
        const QString value = lookUp(dirwatcher, withFile, name, &userText);
        // The user's own constants, and names that are none, are text the
        // user wrote; every other value comes from outside.
        // A constant stays inside one argument of a command line, as it
        // always has; a shell reads it as typed.
        const bool constant = name.startsWith(QLatin1String("LC"), Qt::CaseInsensitive)
            || name.startsWith(QLatin1String("GC"), Qt::CaseInsensitive);
        if (userText && constant) {
            corvane::LinePiece piece{value};
            piece.whole = true;
            out.append(piece);
        } else if (userText)
            addText(value);
        else {
            corvane::LinePiece piece{value, true, QLatin1Char('<') + name + QLatin1Char('>')};
            // Full paths the scan made: a line reader may count on their
            // first "/" (no option, no program looked up through PATH).
            const QString up = name.toUpper();
            // The "/" is tested on the value itself, so the empty path of a run without a file is
            // not marked absolute.
            piece.absolute = value.startsWith(QLatin1Char('/'))
                && (up == QLatin1String("SCANPATHFILENAME") || up == QLatin1String("SCANPATH")
                    || up == QLatin1String("SCANDIR"));
            out.append(piece);
        }
        // The search goes on behind the ">" in the source text, so a value is never searched for
        // placeholders: a file named "<GV1>" keeps that name.
        pos = close + 1;
    }
    return out;
}

corvane::LinePieces Placeholders::pieces(const ScriptRun &run, const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    // Exceptions end here as a logged error and an empty list. An empty text gives an empty list
    // too, so a caller can tell failure only by ok.
    try {
        return pieces(run.dirwatcher(), !run.withoutFile, text);
    } catch (const std::exception &ex) {
        fail(run.dirwatcher(), QString::fromLocal8Bit(ex.what()), ok);
    } catch (...) {
        fail(run.dirwatcher(), QStringLiteral("unknown error"), ok);
    }
    return {};
}

void Placeholders::refuse(const ScriptRun &run, const QString &description)
{
    fail(run.dirwatcher(), description, nullptr);
}

void Placeholders::fail(int dirwatcher, const QString &description, bool *ok)
{
    log_.writeLog(LogKind::dirwatcher(dirwatcher), QStringLiteral("ERROR: COMMAND-INTERPRETER [%1]").arg(description), 2);
    if (ok)
        *ok = false;
}

QString Placeholders::substitute(int dirwatcher, bool withFile, const QString &text, bool *ok,
                                 corvane::ParamLanguage language)
{
    if (ok)
        *ok = true;
    // Without a "<" there is nothing to look up: the text goes back unchanged, whatever its
    // language, and never reaches quoteParam.
    if (!text.contains(QLatin1Char('<')))
        return text;
    QString description;
    try {
        const corvane::QuotedParam quoted = corvane::quoteParam(language, pieces(dirwatcher, withFile, text));
        // A value that cannot stand where it is comes back as quoted.error, other failures as
        // exceptions. Both leave their reason in description and meet at the single fail call
        // below.
        if (quoted.error.isEmpty())
            return quoted.text;
        description = quoted.error;
    } catch (const std::exception &ex) {
        description = QString::fromLocal8Bit(ex.what());
    } catch (...) {
        description = QStringLiteral("unknown error");
    }
    fail(dirwatcher, description, ok);
    return {};
}

// Slot 0 of out is not touched. After a failure, out holds new values before the failing parameter
// and its old content behind it, so it must not be used.
bool Placeholders::substituteParams(const ScriptRun &run, const Params &params,
                                    Params &out,
                                    const corvane::ParamLanguages *languages)
{
    for (int k = 1; k <= kMaxParams; ++k) {
        bool ok = true;
        corvane::ParamLanguage language = corvane::ParamLanguage::Text;
        if (languages) {
            // The map is keyed by parameter number; a parameter it does not list stays plain text.
            const auto it = languages->find(k);
            if (it != languages->end())
                language = it->second;
        }
        out[size_t(k)] = substitute(run.dirwatcher(), !run.withoutFile, params[size_t(k)], &ok, language);
        if (!ok)
            return false;
    }
    return true;
}

// Names match in any letter case. Exact names are tried before the two-letter families, because a
// family claims every name with its prefix: "<LCD>" counts as a constant without a slot and gives
// the empty text, not "<LCD>".
QString Placeholders::lookUp(int dirwatcher, bool withFile, const QString &name, bool *userText)
{
    DaemonState &st = st_;
    const QString up = name.toUpper();
    const Dirwatcher &dw = st.dirwatchers.at(size_t(dirwatcher));
    // The file placeholders are empty in a run without a file.
    const int fileCount = withFile ? dw.FileCount : 0;

    using FileField = QString ScannedFile::*;
    // Pairs each name with the ScannedFile member that holds its value. The keys must be upper
    // case, since they are compared with the raised name.
    static const std::pair<const char *, FileField> fileFields[] = {
        {"SCANPATHFILENAME", &ScannedFile::ScanPathFileName},
        {"SCANPATH", &ScannedFile::ScanPath},
        {"FILENAME", &ScannedFile::FileName},
        {"FILENAMEEXT", &ScannedFile::FileNameExt},
        {"FILENAMENOEXT", &ScannedFile::FileNameNoExt},
        {"SUBDIR", &ScannedFile::SubDir},
        {"FILESIZE", &ScannedFile::FileSize},
        {"FILETIMESTAMP", &ScannedFile::FileTimestamp},
    };
    for (const auto &[key, field] : fileFields) {
        if (up == QLatin1String(key)) {
            const ScannedFile *f = withFile ? currentFileOf(dw) : nullptr;
            if (!f)
                return {};
            // Names and paths are taken as found: a name may begin or end
            // with a blank, and a trimmed one would name another file.
            const bool number = field == &ScannedFile::FileSize || field == &ScannedFile::FileTimestamp;
            return number ? (f->*field).trimmed() : f->*field;
        }
    }
    if (up == QLatin1String("SCANDIR"))
        return fileCount > 0 ? dw.ScanDirectory : QString();
    if (up == QLatin1String("TOTALFILENUMBER"))
        return fileCount > 0 ? QString::number(fileCount) : QString();
    // CurrentFile is an index from 0: at index 2 the placeholder gives "3".
    if (up == QLatin1String("CURRENTFILENUMBER"))
        return fileCount > 0 ? QString::number(dw.CurrentFile + 1) : QString();

    // Date and time: the clock is read afresh for each placeholder.
    if (up == QLatin1String("HH:MM:SS"))
        return clock_.now().time().toString(QStringLiteral("HH:mm:ss"));
    if (up == QLatin1String("HH"))
        return twoDigits(clock_.now().time().hour());
    // MM is the minute; the month as a number is DATE_MM.
    if (up == QLatin1String("MM"))
        return twoDigits(clock_.now().time().minute());
    if (up == QLatin1String("SS"))
        return twoDigits(clock_.now().time().second());
    if (up == QLatin1String("DD-MMM-YYYY")) {
        // One reading of the clock serves day, month and year, so a change of day cannot split
        // them. The month name follows the system's locale and can differ between machines.
        const QDate d = clock_.now().date();
        return QStringLiteral("%1-%2-%3")
            .arg(twoDigits(d.day()), QLocale::system().monthName(d.month(), QLocale::ShortFormat))
            .arg(d.year(), 4, 10, QLatin1Char('0'));
    }
    if (up == QLatin1String("DD"))
        return twoDigits(clock_.now().date().day());
    if (up == QLatin1String("MMM"))
        return QLocale::system().monthName(clock_.now().date().month(), QLocale::ShortFormat);
    if (up == QLatin1String("DATE_MM"))
        return twoDigits(clock_.now().date().month());
    if (up == QLatin1String("YYYY"))
        return QStringLiteral("%1").arg(clock_.now().date().year(), 4, 10, QLatin1Char('0'));
    if (up == QLatin1String("YY"))
        return twoDigits(clock_.now().date().year() % 100);
    if (up == QLatin1String("WEEKNUM"))
        return corvane::weekNumberOf(clock_.now().date());
    if (up == QLatin1String("DAYOFWEEK"))
        return corvane::dayOfWeekOf(clock_.now().date());

    // Constants and variables: a name of these families that names no slot
    // 1..15 gives the empty text.
    if (userText)
        *userText = up.startsWith(QLatin1String("LC")) || up.startsWith(QLatin1String("GC"));
    // Constants are indexed by the slot number itself, variables by the number less one: LC1 reads
    // Constants[1], but LV1 reads LocalVariables[0].
    if (up.startsWith(QLatin1String("LC")))
        return slotNumber(up) ? dw.Constants[size_t(slotNumber(up))] : QString();
    if (up.startsWith(QLatin1String("GC")))
        return slotNumber(up) ? st.globalConstants[size_t(slotNumber(up))] : QString();
    if (up.startsWith(QLatin1String("LV")))
        return slotNumber(up) ? dw.LocalVariables[size_t(slotNumber(up) - 1)] : QString();
    if (up.startsWith(QLatin1String("GV")))
        return slotNumber(up) ? st.globalVariables[size_t(slotNumber(up) - 1)] : QString();

    // No family matched, so this only looks like a placeholder. It returns in its own letter case:
    // "<br>" stays "<br>", and pieces joins it to the text around it.
    if (userText)
        *userText = true;
    return QLatin1Char('<') + name + QLatin1Char('>');
}

} // namespace corvd

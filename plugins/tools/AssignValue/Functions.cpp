// The worker of AssignValue: its text, number and file functions.
#include "AssignValue.h"

#include "core/FileSystem.h"
#include "core/ValueReading.h"
#include "plugins/framework/FileServices.h"
#include "plugins/framework/NumberText.h"
#include "plugins/framework/TextLines.h"

#include <algorithm>
#include <arpa/nameser.h>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <resolv.h>
#include <unistd.h>

namespace corvane::plugins::assignvalue {

namespace {

// Files are read in steps; between steps the host serves its events.
constexpr int kLinesBetweenPumps = 4096;

// A function's own warning: nothing is written, the error flag stays.
struct Warning {
    QString text;
};

// Both placeholders are filled in one arg() call, so a percent sign in the function name is not
// taken for another placeholder. "Missing data" and "Int" give "WARNING_ASSIGNVALUE: Missing data
// in <AssignValue> <Int> function".
QString warningText(const char *kind, const QString &function)
{
    return QStringLiteral("WARNING_ASSIGNVALUE: %1 in <AssignValue> <%2> function")
        .arg(QLatin1String(kind), function);
}

// Throws when the condition does not hold. Warning is not derived from std::exception, so it
// passes the handlers for failures and reaches the separate handler in work(), which logs it
// without marking the command as failed.
void require(bool condition, const char *kind, const char *function)
{
    if (!condition)
        throw Warning{warningText(kind, QLatin1String(function))};
}

// Characters are code points, so a character outside the basic plane
// counts once.
QList<uint> chars(const QString &s) { return s.toUcs4(); }
// The caller must keep from and from + n inside the list; no range is tested here.
QString fromChars(const QList<uint> &c, qsizetype from, qsizetype n)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(c.constData() + from), n);
}

// NaN is tested first because it is not finite either and would otherwise be reported as an
// overflow.
double checked(double v)
{
    if (std::isnan(v))
        throw RunError(QStringLiteral("Invalid operation"));
    if (!std::isfinite(v))
        throw RunError(QStringLiteral("Overflow"));
    return v;
}

// A position or length: halves to the even neighbour.
qsizetype whole(double v) { return qsizetype(std::nearbyint(v)); }

// d1 is the start, counted from 1, and d2 the length. For "ABCDE", start 3 and length 2 give "CD".
QString subString(const QString &d1, const QString &d2, const QString &text)
{
    const double start = leadingNumber(d1), length = leadingNumber(d2);
    const QList<uint> c = chars(text);
    // The bounds are tested before rounding. Both ends are whole numbers, so rounding cannot leave
    // them: in a text of five characters a start of 4.5 becomes 4.
    require(!text.isEmpty() && start >= 1 && start <= double(c.size()) && length >= 0, "Illegal value",
            "SubString");
    const qsizetype from = whole(start) - 1;
    const qsizetype n = whole(length);
    const qsizetype available = c.size() - from;
    // A length that rounds to 0, such as 0.5, means the whole rest of the text, and a longer
    // length than there is text is cut to what is left.
    return fromChars(c, from, n == 0 ? available : std::min(n, available));
}

// The result is a position in the whole text, counted from 1, and not relative to the start:
// looking for "a" in "Banana" from 3 gives 4. Not found is "0".
QString findString(const QString &d1, const QString &look, const QString &text)
{
    const double start = leadingNumber(d1);
    QList<uint> hay = chars(text), needle = chars(look);
    require(start > 0 && !look.isEmpty() && !text.isEmpty() && start <= double(hay.size()),
            "Missing or illegal data", "FindString");
    const qsizetype from = whole(start);
    // A start of 0.5 passes the test above but rounds to 0, which would put the search before the
    // first character.
    if (from < 1)
        throw RunError(QStringLiteral("Invalid procedure call or argument"));
    // One case-folded code point for one: positions stay where they were.
    for (uint &u : hay)
        u = QChar::toCaseFolded(char32_t(u));
    for (uint &u : needle)
        u = QChar::toCaseFolded(char32_t(u));
    const auto it = std::search(hay.begin() + (from - 1), hay.end(), needle.begin(), needle.end());
    return QString::number(it == hay.end() ? 0 : qsizetype(it - hay.begin()) + 1);
}

// Letters are matched in their exact case, and an empty replacement deletes the listed characters,
// which is how StripChar works. With list "ab" and replacement "b-", the text "a" becomes "b-" and
// then "b--".
QString replaceChars(QString text, const QString &list, const QString &replacement)
{
    // One pass per listed character, in order: a later pass also works on
    // what an earlier one put in.
    for (uint c : chars(list))
        text.replace(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1), replacement);
    return text;
}

// Expects op in upper case. Whatever is not one of the three names tested is divided, so the
// caller must let only the four operations through.
QString arithmetic(const QString &op, const QString &d1, const QString &d2)
{
    const double a = leadingNumber(d1), b = leadingNumber(d2);
    if (op == QLatin1String("ADD"))
        return numberText(checked(a + b));
    if (op == QLatin1String("SUBTRACT"))
        return numberText(checked(a - b));
    if (op == QLatin1String("MULTIPLY"))
        return numberText(checked(a * b));
    // Floating-point division would not stop at a zero divisor but give infinity or NaN; testing
    // first lets the error name the real cause instead of an overflow.
    if (b == 0)
        throw RunError(a == 0 ? QStringLiteral("Invalid operation (0 / 0)") : QStringLiteral("Division by zero"));
    return numberText(checked(a / b));
}

// A path without a slash gives an empty string, not the path itself, and so does one that ends in
// a slash.
QString afterLastSlash(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.mid(slash + 1);
}

// The function's name as the table spells it.
QString properName(const QString &upper)
{
    // The caller holds the name in upper case for comparing, while messages want the listed
    // spelling: "ADD" comes back as "Add".
    for (const QString &n : functionNames())
        if (n.toUpper() == upper)
            return n;
    return upper;
}

QString notFound(const QString &file) { return QStringLiteral("File [%1] not found").arg(file); }

// --------------------------------------------------------------- files

QString postScriptInfo(Work &w, const QString &file, const QString &keyword)
{
    // Worked out first because a file that cannot be read and a keyword that is never found both
    // end with this name instead of an error.
    const QString fallback = afterLastSlash(file);
    try {
        LineReader in;
        in.open(file);
        QByteArray line;
        for (int n = 1; in.next(&line); ++n) {
            const QString text = lineText(line);
            // The keyword may stand anywhere in the line, in any case, and the first line holding
            // it decides. "%%Title: Report" with "%%Title:" gives "Report"; a line that ends with
            // the keyword gives an empty result.
            const qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive);
            // the one character after the keyword (normally a blank) is skipped
            if (at >= 0)
                return text.mid(at + keyword.size() + 1);
            if (n % kLinesBetweenPumps == 0)
                w.wait(0);
        }
    } catch (const std::exception &) {
    }
    return fallback;
}

// Failures do not throw: a file that cannot be opened, one that ends before the name's offset and
// an empty name all give "_NotFound_".
QString printerName(const QString &file)
{
    static const QString none = QStringLiteral("_NotFound_");
    const int fd = ::open(fs::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return none;
    // The name is stored in 16-bit characters: each ASCII character gives
    // one collected byte, and two zero bytes end it; so does any zero byte
    // from byte 64 on, or the end of the file. A name longer than any
    // printer's is cut.
    constexpr int kMostBytes = 64 * 1024;
    QByteArray bytes(kMostBytes, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, bytes.data(), size_t(bytes.size()), kPrinterNameOffset);
    ::close(fd);
    if (got <= 0)
        return none;
    QByteArray name;
    // Starts as a non-zero value so that a zero at the very beginning is not taken for the second
    // of a pair.
    char previous = 1;
    for (qint64 i = 0; i < got; ++i) {
        const char b = bytes.at(i);
        // The bytes H 0 P 0 0 give "HP": the zero after each letter follows a non-zero byte and is
        // passed over, the last one follows a zero and ends the name. With such two-byte
        // characters the limit at byte 64 leaves at most 33 of them.
        if (b == 0 && i > 0 && (previous == 0 || i >= 64))
            break;
        if (b != 0)
            name.push_back(b);
        previous = b;
    }
    return name.isEmpty() ? none : QString::fromLatin1(name);
}

// Opens a file that must be there: a missing one is an error that names it.
void openExisting(LineReader &in, const QString &file)
{
    if (!ordinaryFilePresent(file))
        throw RunError(notFound(file));
    in.open(file);
}

// A missing file throws, and work() turns that into a logged error with an empty result.
QString countLines(Work &w, const QString &file)
{
    LineReader in;
    openExisting(in, file);
    QByteArray line;
    qint64 n = 0;
    while (in.next(&line))
        if (++n % kLinesBetweenPumps == 0)
            w.wait(0);
    return QString::number(n);
}

// Lines count from 1. A missing file gives an empty result without an error, unlike in the other
// line functions, and so does a number past the end.
QString fileLine(Work &w, const QString &file, const QString &number)
{
    if (!ordinaryFilePresent(file))
        return {};
    const double wanted = leadingNumber(number);
    LineReader in;
    in.open(file);
    QByteArray line;
    for (qint64 n = 1; in.next(&line); ++n) {
        // Compared without rounding, so 2.5 or 0 matches no line and the file is read to its end.
        if (double(n) == wanted)
            return lineText(line);
        if (n % kLinesBetweenPumps == 0)
            w.wait(0);
    }
    return {};
}

// Searches the lines as plain text and does not follow the PDF's object structure, so a count is
// found only where it stands readable in the file.
QString pdfPageCount(const QString &file)
{
    LineReader in;
    openExisting(in, file);
    QByteArray line;
    while (in.next(&line)) {
        // Lowering a byte array changes ASCII letters only and keeps its length, so the position
        // found also holds in the original line.
        const qsizetype at = line.toLower().indexOf("/count");
        if (at < 0)
            continue;
        // The count follows "/Count" and one more character (normally a
        // blank); what comes after it on the line (">>", "/Kids [...]",
        // "endobj") is no part of the number. The first line that names
        // a count decides, also when no number follows it there.
        qsizetype from = at + 7;
        while (from < line.size() && (line.at(from) == ' ' || line.at(from) == '\t'))
            ++from;
        qsizetype to = from;
        while (to < line.size() && line.at(to) >= '0' && line.at(to) <= '9')
            ++to;
        // When "/Count" ends the line, from lies one past the line's end; both loops then stop at
        // once and the result is "0". "/Count 12 >>" gives "12".
        return to > from ? QString::fromLatin1(line.mid(from, to - from)) : QStringLiteral("0");
    }
    return QStringLiteral("0");
}

// Every line gets CR LF, whatever ended it in the file, and the last one gets it too. The bytes
// are joined first and decoded once at the end.
QString fileContent(const QString &file)
{
    LineReader in;
    openExisting(in, file);
    QByteArray line, all;
    while (in.next(&line)) {
        all += line;
        all += "\r\n";
    }
    return lineText(all);
}

} // namespace

// Reads "&H" as hexadecimal and "&O" as octal and leaves everything else to val(). Blanks, tabs
// and line feeds are dropped before the prefix is looked for, so "& H 1F" is also 31.
double leadingNumber(const QString &text)
{
    QString s;
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n')
            s += c;
    if (s.size() >= 2 && s.at(0) == u'&' && (s.at(1).toUpper() == u'H' || s.at(1).toUpper() == u'O')) {
        const int base = s.at(1).toUpper() == u'H' ? 16 : 8;
        double v = 0;
        for (qsizetype i = 2; i < s.size(); ++i) {
            const char16_t c = QChar::toLower(s.at(i).unicode());
            // 99 stands for a character that is no digit in either base, so it ends the number as
            // a too large digit does: "&H1G" is 1, "&O19" is 1, and "&H" alone is 0.
            const int d = (c >= u'0' && c <= u'9') ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : 99;
            if (d >= base)
                break;
            v = v * base + d;
        }
        // The digits are summed in a double, so a very long number does not wrap round but becomes
        // infinite and is reported as an overflow.
        return checked(v);
    }
    bool tooLarge = false;
    const double v = val(text, &tooLarge);
    if (tooLarge)
        throw RunError(QStringLiteral("Overflow"));
    return v;
}

// Asks DNS for the domain's controllers through their SRV records and returns the host name of the
// first usable answer, cut at its first dot. Every failure gives an empty string, not an
// exception.
QString domainControllerName(const QString &domain)
{
    QByteArray name = trimBlanks(domain).toUtf8();
    if (name.isEmpty()) {
        // Zero-filled and offered to gethostname() one byte short, so the name stays terminated
        // even when it is cut.
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0)
            return {};
        // the machine's own DNS domain: what follows its host name
        const char *dot = std::strchr(host, '.');
        // Only a host name without a dot needs the second lookup, which may know the machine under
        // its full name.
        if (dot)
            name = dot + 1;
        else if (const hostent *h = ::gethostbyname(host); h && std::strchr(h->h_name, '.'))
            name = std::strchr(h->h_name, '.') + 1;
    }
    if (name.isEmpty())
        return {};
    const QByteArray query = "_ldap._tcp.dc._msdcs." + name;
    unsigned char answer[4096];
    // A resolver state of its own keeps the short time-outs below from changing other lookups in
    // the process. Once initialised it must be closed, which happens right after the query, before
    // any further return.
    struct __res_state state {};
    if (res_ninit(&state) != 0)
        return {};
    // The daemon waits for the answer: an unreachable name server costs
    // seconds, not the resolver's default half minute.
    state.retrans = 2;
    state.retry = 1;
    const int len = res_nquery(&state, query.constData(), ns_c_in, ns_t_srv, answer, sizeof answer);
    res_nclose(&state);
    if (len <= 0)
        return {};
    ns_msg msg;
    if (ns_initparse(answer, len, &msg) != 0)
        return {};
    for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
        ns_rr rr;
        // An SRV record holds priority, weight and port, two bytes each, and then the target name,
        // so fewer than 7 bytes cannot hold a name and the name starts at byte 6. Other record
        // types in the answer are skipped.
        if (ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_srv || ns_rr_rdlen(rr) < 7)
            continue;
        char target[NS_MAXDNAME];
        // The whole message is passed because a compressed name may point back to an earlier part
        // of it.
        if (dn_expand(ns_msg_base(msg), ns_msg_end(msg), ns_rr_rdata(rr) + 6, target, sizeof target) < 0)
            continue;
        QString host = QString::fromUtf8(target);
        return host.left(host.indexOf(QLatin1Char('.')) < 0 ? host.size() : host.indexOf(QLatin1Char('.')));
    }
    return {};
}

// The spelling here serves the messages, while work() compares against its own upper-case names,
// so a new function needs both an entry here and a branch there.
const QStringList &functionNames()
{
    static const QStringList names = {
        QStringLiteral("InitVariable"), QStringLiteral("SubString"),        QStringLiteral("StringLength"),
        QStringLiteral("FindString"),   QStringLiteral("TrimString"),       QStringLiteral("UpperCase"),
        QStringLiteral("LowerCase"),    QStringLiteral("ReplaceChar"),      QStringLiteral("ReplaceSpace"),
        QStringLiteral("StripChar"),    QStringLiteral("Int"),              QStringLiteral("Add"),
        QStringLiteral("Subtract"),     QStringLiteral("Multiply"),         QStringLiteral("Divide"),
        QStringLiteral("GetPSInfo"),    QStringLiteral("GetNTPrinterName"), QStringLiteral("GetPDCName"),
        QStringLiteral("GetFileTotalLines"), QStringLiteral("GetFileLine"), QStringLiteral("GetPDFPageCount"),
        QStringLiteral("GetFileContent"),
    };
    return names;
}

Identity AssignValueCommand::identity() const
{
    Identity id{QStringLiteral("AssignValue"), QStringLiteral("Tools")};
    id.tag = QStringLiteral("ASSIGN-VALUE");
    return id;
}

// Picks one branch by the upper-cased function name and stores its result at the end. A Warning or
// an exception that leaves the branch skips that store, so the variable keeps its value.
void AssignValueCommand::work(Work &w, const QStringList &)
{
    const QString scope = w.param(1);
    const QString number = w.param(2);
    const QString function = w.param(3);
    const QString d1 = w.param(4), d2 = w.param(5), d3 = w.param(6);
    if (!function.isEmpty()) {
        w.info(QStringLiteral("Executing function <%1>").arg(function));
        const QString *data[] = {&d1, &d2, &d3};
        // Empty parameters are left out, but the others keep their own number: without the second,
        // the log shows Data1 and Data3.
        for (int i = 0; i < 3; ++i)
            if (!data[i]->isEmpty())
                w.info(QStringLiteral("   - Data%1 : [%2]").arg(i + 1).arg(*data[i]));
    }
    const QString f = function.toUpper();
    // Returns an empty string so that the file functions can log the error and take their result
    // in one step.
    auto runError = [&](const std::exception &e) {
        w.fail(QStringLiteral("ERROR_ASSIGN-VALUE: Error during <AssignValue> <%1> procedure [%2]")
                   .arg(function, QString::fromUtf8(e.what())));
        return QString();
    };
    try {
        QString result;
        if (f == QLatin1String("INITVARIABLE")) {
            // No data is demanded here, so an empty first parameter sets the variable to an empty
            // text.
            result = d1;
        } else if (f == QLatin1String("SUBSTRING")) {
            result = subString(d1, d2, d3);
        } else if (f == QLatin1String("STRINGLENGTH")) {
            require(!d1.isEmpty(), "Missing data", "Length");
            result = QString::number(chars(d1).size());
        } else if (f == QLatin1String("FINDSTRING")) {
            result = findString(d1, d2, d3);
        } else if (f == QLatin1String("TRIMSTRING")) {
            require(!d1.isEmpty(), "Missing data", "TrimString");
            result = trimBlanks(d1);
        } else if (f == QLatin1String("UPPERCASE")) {
            require(!d1.isEmpty(), "Missing data", "UpperCase");
            result = trimBlanks(d1.toUpper());
        } else if (f == QLatin1String("LOWERCASE")) {
            require(!d1.isEmpty(), "Missing data", "LowerCase");
            result = trimBlanks(d1.toLower());
        } else if (f == QLatin1String("REPLACECHAR")) {
            require(!d1.isEmpty() && !d2.isEmpty() && !d3.isEmpty(), "Incorrect syntax", "ReplaceChar");
            // The text to work on stands in a different parameter for each function: the third
            // here, the first for ReplaceSpace and the second for StripChar.
            result = replaceChars(d3, d1, d2);
        } else if (f == QLatin1String("REPLACESPACE")) {
            require(!d1.isEmpty() && !d2.isEmpty(), "Incorrect syntax", "ReplaceSpace");
            result = replaceChars(d1, QStringLiteral(" "), d2);
        } else if (f == QLatin1String("STRIPCHAR")) {
            require(!d1.isEmpty() && !d2.isEmpty(), "Incorrect syntax", "StripChar");
            result = replaceChars(d2, d1, QString());
        } else if (f == QLatin1String("INT")) {
            require(!d1.isEmpty(), "Missing data", "Int");
            // Rounds down and does not just cut the fraction: -2.5 becomes -3.
            result = numberText(std::floor(leadingNumber(d1)));
        } else if (f == QLatin1String("ADD") || f == QLatin1String("SUBTRACT") || f == QLatin1String("MULTIPLY")
                   || f == QLatin1String("DIVIDE")) {
            // Only the second operand must be given; an empty first one goes on to
            // leadingNumber().
            if (d2.isEmpty())
                throw Warning{warningText("Missing data", properName(f))};
            result = arithmetic(f, d1, d2);
        } else if (f == QLatin1String("GETPSINFO")) {
            require(!d1.isEmpty() && !d2.isEmpty(), "Missing data", "GetPSInfo");
            result = postScriptInfo(w, d1, d2);
        } else if (f == QLatin1String("GETNTPRINTERNAME")) {
            require(!d1.isEmpty(), "Missing data", "GetNTPrinterName");
            result = printerName(d1);
        } else if (f == QLatin1String("GETPDCNAME")) {
            // The domain is the second parameter. It may be empty, which stands for the machine's
            // own domain, so no warning is raised.
            result = domainControllerName(d2);
        } else if (f == QLatin1String("GETFILETOTALLINES")) {
            // Caught here and not by the outer handler, because control must go on to
            // setVariable() after a failure.
            try {
                result = countLines(w, d1);
            } catch (const std::exception &e) {
                result = runError(e);
            }
        } else if (f == QLatin1String("GETFILELINE")) {
            try {
                result = fileLine(w, d1, d2);
            } catch (const std::exception &e) {
                result = runError(e);
            }
        } else if (f == QLatin1String("GETPDFPAGECOUNT")) {
            try {
                result = pdfPageCount(d1);
            } catch (const std::exception &e) {
                result = runError(e);
            }
        } else if (f == QLatin1String("GETFILECONTENT")) {
            try {
                result = fileContent(d1);
            } catch (const std::exception &e) {
                result = runError(e);
            }
        } else {
            // Returning here leaves the variable as it was.
            w.warning(QStringLiteral("WARNING_ASSIGN-VALUE: Unknown function accessed"));
            return;
        }
        // A file function that failed still writes its (empty) result. The
        // variable number is a whole number, halves to the even one ("2.5"
        // is 2), before 1 is taken off it.
        const double wholeNumber = std::nearbyint(corvane::val(number));
        // Written with no decimals and no exponent, since the default format would turn 1000000
        // into "1e+06". A number that is not finite is passed on as it was typed.
        w.setVariable(std::isfinite(wholeNumber) ? QString::number(wholeNumber, 'f', 0) : number, scope, result,
                      true);
    } catch (const Warning &warning) {
        w.warning(warning.text);
    } catch (const std::exception &e) {
        runError(e);
    }
}

} // namespace corvane::plugins::assignvalue

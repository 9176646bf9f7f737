/*
 * Holds what network commands share: a setup wrapper, checked number parsing, and the stop check
 * and progress floor for server connections. The number readers all go through toNumber(), whose
 * RunError makes setup() answer "no change" when edit() lets it out.
 */
#include "NetworkShell.h"

#include <limits>

namespace corvane::plugin::network {

Identity networkIdentity(const QString &moduleName)
{
    return Identity(moduleName, QStringLiteral("Network"));
}

std::optional<QStringList> NetworkCommand::setup(const SetupContext &context, const QStringList &data)
{
    // A hand-edited line may hold a number that does not convert; the edit
    // then ends and the line stays as it was.
    try {
        return edit(context, data);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Parsed as 64 bits, so 70000 given as a port is seen as out of range instead of wrapping. The
// limits passed must fit an int, because the result is narrowed to one.
int toNumber(const QString &text, const QString &what, qint64 minimum, qint64 maximum)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < minimum || v > maximum)
        throw RunError(QStringLiteral("%1 must be a whole number from %2 to %3, not [%4]")
                           .arg(what).arg(minimum).arg(maximum).arg(text));
    return int(v);
}

int toInt16(const QString &text, const QString &what) { return toNumber(text, what, -32768, 32767); }

qint32 toInt32(const QString &text, const QString &what)
{
    return toNumber(text, what, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

int toPort(const QString &text, const QString &what) { return toNumber(text, what, 1, 65535); }

// A line too short to have entry k reads as empty and keeps the value.
void SetupReader::text(int k, QString &value) const
{
    if (!d_.value(k).isEmpty())
        value = d_.value(k);
}

void SetupReader::number(int k, int &value, const QString &what, qint64 minimum, qint64 maximum) const
{
    if (!d_.value(k).isEmpty())
        value = toNumber(d_.value(k), what, minimum, maximum);
}

// Captures w by reference, so the Work must outlive the returned function.
platform::CurlSession::Serve hostServe(Work &w)
{
    return [&w] { return w.wait(0); };
}

platform::ProgressFloor &serverFloor()
{
    static platform::ProgressFloor floor(kServerFloorWindowMs, kServerFloorBytes);
    return floor;
}

// 5000000 bytes in 10 seconds give 488; less than 1024 bytes a second rounds down to 0 and shows
// as unknown.
QString rateText(qint64 bytes, qint64 seconds)
{
    const qint64 rate = seconds >= 1 ? bytes / seconds / 1024 : 0;
    return rate > 0 ? QString::number(rate) : QStringLiteral("<unknown>");
}

} // namespace corvane::plugin::network

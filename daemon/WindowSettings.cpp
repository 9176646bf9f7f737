/*
 * Moves the window look between memory and the machine's settings store, as text under one group.
 * Loading forces usable values: the buffer size falls back to a default, and the column and
 * message bar widths are raised to a floor, while positions and the log window's size pass as
 * read. Saving writes the fields as they stand, without those checks, so a value out of range is
 * corrected at the next load.
 */
#include "daemon/WindowSettings.h"

#include "core/ValueReading.h"

#include <algorithm>
#include <cmath>

namespace corvd {

using namespace corvane;

namespace {
const QString kGroup = QStringLiteral("Daemon");

int number(const corvane::SettingsStore &s, const char *name)
{
    return corvane::valInt(s.value(kGroup, QString::fromLatin1(name)));
}
} // namespace

int bufferSizeFromText(const QString &text)
{
    // Halves round away from zero: "0.5" gives 1 and is kept, "500.5" gives 501 and falls back to
    // 75.
    const double v = std::round(corvane::val(text));
    return (v >= 1 && v <= 500) ? int(v) : 75;
}

std::optional<int> bufferSizeEntry(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    const double r = std::round(v);
    if (r < 1 || r > 500)
        return std::nullopt;
    return int(r);
}

WindowSettings WindowSettings::load(const corvane::SettingsStore &s)
{
    WindowSettings w;
    w.bufferSize = bufferSizeFromText(s.value(kGroup, QStringLiteral("BufferSize")));
    w.logColumn1Width = std::max(500, number(s, "LogColumn1Width"));
    w.logColumn2Width = std::max(500, number(s, "LogColumn2Width"));
    // The brace order must follow TwipsRect: left, top, width, height.
    w.logWindow = {number(s, "LogWindowLeft"), number(s, "LogWindowTop"), number(s, "LogWindowWidth"),
                   number(s, "LogWindowHeight")};
    w.messageLeft = number(s, "MessageWindowLeft");
    w.messageTop = number(s, "MessageWindowTop");
    w.messageWidth = std::max(2000, number(s, "MessageWindowWidth"));
    w.messageBarOn = s.value(kGroup, QStringLiteral("MessageWindowStatus")) == QLatin1String("1");
    w.messageBarOnTop = s.value(kGroup, QStringLiteral("MessageWindowOnTop")) == QLatin1String("1");
    return w;
}

QStringList WindowSettings::save(corvane::SettingsStore &s) const
{
    const std::pair<const char *, QString> values[] = {
        {"BufferSize", QString::number(bufferSize)},
        {"LogColumn1Width", QString::number(logColumn1Width)},
        {"LogColumn2Width", QString::number(logColumn2Width)},
        {"LogWindowTop", QString::number(logWindow.top)},
        {"LogWindowLeft", QString::number(logWindow.left)},
        {"LogWindowWidth", QString::number(logWindow.width)},
        {"LogWindowHeight", QString::number(logWindow.height)},
        {"MessageWindowLeft", QString::number(messageLeft)},
        {"MessageWindowTop", QString::number(messageTop)},
        {"MessageWindowWidth", QString::number(messageWidth)},
        {"MessageWindowStatus", messageBarOn ? QStringLiteral("1") : QStringLiteral("0")},
        {"MessageWindowOnTop", messageBarOnTop ? QStringLiteral("1") : QStringLiteral("0")},
    };
    QStringList failed;
    // A failed write is noted and the loop goes on, so one bad key does not cost the rest.
    for (const auto &[name, value] : values)
        if (!s.setValue(kGroup, QString::fromLatin1(name), value))
            failed << QString::fromLatin1(name);
    return failed;
}

} // namespace corvd

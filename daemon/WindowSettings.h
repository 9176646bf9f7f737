// The look of the daemon's windows as the machine keeps it, apart from the
// configuration file: log window placement and columns, the log-buffer size
// and the message bar. Values live in the "Daemon" group of the machine's
// settings, sizes and positions in twips.
#pragma once

#include "core/SettingsStore.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corvd {

// The log-buffer size a stored text stands for: read as a number and
// rounded; outside 1..500 (an absent or unreadable value included) 75.
int bufferSizeFromText(const QString &text);
// The buffer-size dialog's entry: a number that rounds to 1..500, else none.
std::optional<int> bufferSizeEntry(const QString &text);

struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
};

struct WindowSettings {
    int bufferSize = 75;
    int logColumn1Width = 500, logColumn2Width = 500;
    TwipsRect logWindow;
    int messageLeft = 0, messageTop = 0, messageWidth = 2000;
    bool messageBarOn = false;
    bool messageBarOnTop = false;

    // Every value on its own: an absent or unreadable one takes its floor.
    static WindowSettings load(const corvane::SettingsStore &store);
    // Writes every value on its own; the names of values that could not be
    // written come back (empty when all were stored).
    QStringList save(corvane::SettingsStore &store) const;
};

} // namespace corvd

// Windows that remember what the daemon showed them, for the tests that
// drive the engine or one of its subsystems.
#pragma once

#include "daemon/DaemonUi.h"

#include <QString>
#include <vector>

namespace corvtest {

struct RecordingUi : corvd::HeadlessUi {
    struct Line { QString timestamp, text; int level; int dirwatcher; };
    std::vector<Line> lines;
    void addLogLine(const QString &ts, const QString &text, int level, int dw) override
    {
        lines.push_back({ts, text, level, dw});
    }
    void clearLog() override { lines.clear(); }
    bool contains(const QString &fragment) const
    {
        for (const auto &l : lines)
            if (l.text.contains(fragment))
                return true;
        return false;
    }
};

} // namespace corvtest

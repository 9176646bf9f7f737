// A daemon engine on a manual clock whose window side can be told to act
// while the engine runs: a line being logged can pump messages, stop
// processing or fail, as a real window or handler might.
#pragma once

#include "tests/support/EngineFixture.h"

#include "daemon/Engine.h"
#include "daemon/Processing.h"
#include "daemon/Scheduler.h"
#include "daemon/Startup.h"
#include "daemon/State.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace controltest {

struct HookUi : corvtest::RecordingUi {
    std::function<void(const QString &text)> onLine;
    std::function<void(int picture)> onPicture;
    bool processingShown = false;
    QString tooltip;
    void addLogLine(const QString &ts, const QString &text, int level, int dw) override
    {
        RecordingUi::addLogLine(ts, text, level, dw);
        if (onLine)
            onLine(text);
    }
    void setTrayPicture(int picture) override
    {
        if (onPicture)
            onPicture(picture);
    }
    bool trayIcon = false;
    void setTrayIconPresent(bool on) override { trayIcon = on; }
    void setProcessingShown(bool on) override { processingShown = on; }
    void setTrayTooltip(const QString &t) override { tooltip = t; }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &l : lines)
            out << l.text;
        return out;
    }
    int count(const QString &text) const { return int(texts().count(text)); }
};

class ControlTest : public corvtest::BasicEngineFixture<HookUi> {
protected:
    void build(bool serviceBuild) { rebuild(serviceBuild); }

    // An engine that logs, as after start-up.
    corvd::Engine &ready()
    {
        engine->st.loggingReady = true;
        return *engine;
    }

    static corvd::Dirwatcher dirwatcher(const QString &name, const QString &interval,
                                                const QString &trigger = QStringLiteral("TIME"), int enabled = 1)
    {
        corvd::Dirwatcher r;
        r.Name = name;
        r.Description = name + QStringLiteral(" job");
        r.Interval = interval;
        r.Trigger = trigger;
        r.Enabled = enabled;
        r.ScheduleArmed = true; // as after a load
        return r;
    }

    void start() { engine->processing().controlProcessing(corvd::Processing::Control::Start); }
    void stop() { engine->processing().controlProcessing(corvd::Processing::Control::Stop); }
    int runs(const QString &name) const
    {
        return ui.count(QStringLiteral("Executing commands of Dirwatcher [%1]").arg(name));
    }
};

} // namespace controltest

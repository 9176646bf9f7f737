// A daemon engine on a manual clock whose window side can be told to act
// while the engine runs: a line being logged can pump messages, stop
// processing or fail, as a real window or handler might.
#pragma once

#include "tests/support/Fixtures.h"

#include "daemon/Engine.h"
#include "daemon/Processing.h"
#include "daemon/Scheduler.h"
#include "daemon/Startup.h"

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

class ControlTest : public ::testing::Test {
protected:
    ControlTest()
    {
        qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("system")).toLocal8Bit());
        QDir().mkpath(tmp.filePath(QStringLiteral("system")));
        QDir().mkpath(tmp.filePath(QStringLiteral("program")));
        registry = std::make_unique<corvane::SettingsStore>(tmp.filePath(QStringLiteral("system/registry.ini")));
        build(true);
    }

    void build(bool serviceBuild)
    {
        engine.reset();
        corvd::EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = &ui;
        o.registry = registry.get();
        o.programDir = tmp.filePath(QStringLiteral("program"));
        o.serviceBuild = serviceBuild;
        engine = std::make_unique<corvd::Engine>(o);
        engine->onExit = [this](int code) { exitCode = code; };
    }

    // An engine that logs, as after start-up.
    corvd::Engine &ready()
    {
        engine->st.loggingReady = true;
        return *engine;
    }

    static corvane::DirwatcherRecord dirwatcher(const QString &name, const QString &interval,
                                                const QString &trigger = QStringLiteral("TIME"), int enabled = 1)
    {
        corvane::DirwatcherRecord r;
        r.Name = name;
        r.Description = name + QStringLiteral(" job");
        r.Interval = interval;
        r.Trigger = trigger;
        r.Enabled = enabled;
        r.ScheduleArmed = true; // as after a load
        return r;
    }

    void start() { engine->processing().controlProcessing(QStringLiteral("Start")); }
    void stop() { engine->processing().controlProcessing(QStringLiteral("Stop")); }
    int runs(const QString &name) const
    {
        return ui.count(QStringLiteral("Executing commands of Dirwatcher [%1]").arg(name));
    }

    QTemporaryDir tmp;
    corvane::ManualClock clock;
    corvane::ScriptedMessageBoxes boxes;
    HookUi ui;
    std::unique_ptr<corvane::SettingsStore> registry;
    std::unique_ptr<corvd::Engine> engine;
    int exitCode = -1;
};

} // namespace controltest

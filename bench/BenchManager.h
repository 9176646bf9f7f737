// A configuration manager for benchmarks: no windows, its registry and
// system folder in a temporary folder, boxes that take their default answer.
#pragma once

#include "common/FileDialogs.h"
#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "manager/app/ManagerApp.h"

#include <QTemporaryDir>
#include <memory>

namespace corvbench {

struct BenchManager {
    QTemporaryDir tmp;
    corvane::HeadlessMessageBoxes boxes;
    corvane::ScriptedFileDialogs dialogs;
    std::unique_ptr<corvane::SettingsStore> registry;
    std::unique_ptr<corv::ManagerApp> manager;

    explicit BenchManager(corvane::Clock &clock)
    {
        qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("system")).toLocal8Bit());
        registry = std::make_unique<corvane::SettingsStore>(tmp.filePath(QStringLiteral("system/registry.ini")));
        corv::ManagerEnvironment env;
        env.registry = registry.get();
        env.boxes = &boxes;
        env.clock = &clock;
        env.dialogs = &dialogs;
        manager = std::make_unique<corv::ManagerApp>(env);
    }
};

} // namespace corvbench

// A configuration manager on a manual clock with its registry, system
// folder and program folder in a temporary directory; message boxes, file
// dialogs, plug-ins and the user-module dialog are scripted.
#pragma once

#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "manager/ManagerApp.h"
#include "tests/support/NullToolbox.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace corvtest {

// A plug-in object that declares the given commands.
struct FakeToolbox : corvtest::NullToolbox {
    std::vector<corvane::plugin::ModType> modules;
    QString ver = QStringLiteral("1.2.3");
    int failAtModule = 0; // moduleInfo(failAtModule) throws
    QString version() const override { return ver; }
    int moduleCount() const override { return int(modules.size()); }
    corvane::plugin::ModType moduleInfo(int index) const override
    {
        if (index == failAtModule)
            throw corvane::plugin::ToolboxError("module info failed");
        return modules.at(size_t(index - 1));
    }
};

inline corvane::plugin::ModType mod(const QString &name, const QString &cat)
{
    return {name,
            QStringLiteral("il_") + name.toLower() + QStringLiteral(".ico"),
            QStringLiteral("is_") + name.toLower() + QStringLiteral(".ico"),
            cat,
            QStringLiteral("icl_") + cat.toLower() + QStringLiteral(".ico"),
            QStringLiteral("ics_") + cat.toLower() + QStringLiteral(".ico")};
}

// Plug-ins by base name; a name without an entry cannot be created.
struct FakePlugins : corv::ToolboxProvider {
    std::map<QString, FakeToolbox> plugins;
    std::unique_ptr<corvane::plugin::Toolbox> create(const QString &progId, QString *error) override
    {
        const QString base = progId.left(progId.size() - int(sizeof(".Toolbox") - 1));
        auto it = plugins.find(base);
        if (it == plugins.end()) {
            *error = QStringLiteral("Class not registered");
            return nullptr;
        }
        return std::make_unique<FakeToolbox>(it->second);
    }
};

// Runs a script on the dialog when it is shown.
struct ScriptedUserModuleDialog : corv::UserModuleDialogRunner {
    std::function<void(corv::UserModuleDialog &)> script;
    int shown = 0;
    QString lastCaption;
    int lastLeft = -1, lastTop = -1;
    void showModal(corv::UserModuleDialog &d) override
    {
        ++shown;
        lastCaption = d.caption;
        lastLeft = d.left;
        lastTop = d.top;
        if (script)
            script(d);
        if (!d.closed)
            d.cancel();
    }
};

class ManagerFixture : public ::testing::Test {
protected:
    ManagerFixture()
    {
        qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("system")).toLocal8Bit());
        QDir().mkpath(tmp.filePath(QStringLiteral("system")));
        QDir().mkpath(tmp.filePath(QStringLiteral("program/Plugins")));
        QDir().mkpath(tmp.filePath(QStringLiteral("program/Icons")));
        registry = std::make_unique<corvane::SettingsStore>(tmp.filePath(QStringLiteral("system/registry.ini")));
    }

    corv::ManagerEnvironment environment()
    {
        corv::ManagerEnvironment env;
        env.registry = registry.get();
        env.boxes = &boxes;
        env.clock = &clock;
        env.dialogs = &dialogs;
        env.plugins = realPlugins ? realPlugins : &plugins;
        env.userModuleDialog = &userDialog;
        env.programFolder = tmp.filePath(QStringLiteral("program"));
        env.fontList = {QStringLiteral("DejaVu Sans"), QStringLiteral("Monospace")};
        return env;
    }

    // A manager, built but not started.
    corv::ManagerApp &make()
    {
        app.reset(); // the one before lets go of the system folder's lock first
        app = std::make_unique<corv::ManagerApp>(environment());
        app->endProcess = [this](int code) {
            ++ends;
            exitCode = code;
        };
        return *app;
    }

    // A manager started with `args` (the catalogue and the configuration
    // loaded, the main window "shown").
    corv::ManagerApp &started(const QStringList &args = {})
    {
        make();
        app->start(args);
        return *app;
    }

    QString path(const QString &relative) const { return tmp.filePath(relative); }
    QString plugin(const QString &base) const
    {
        return corvtest::writeFile(tmp.filePath(QStringLiteral("program/Plugins/") + base + QStringLiteral(".so")), "x");
    }

    QTemporaryDir tmp;
    std::unique_ptr<corvane::SettingsStore> registry;
    corvane::ManualClock clock;
    corvane::ScriptedMessageBoxes boxes;
    corvane::ScriptedFileDialogs dialogs;
    FakePlugins plugins;
    corv::ToolboxProvider *realPlugins = nullptr; // set: the manager loads these instead
    ScriptedUserModuleDialog userDialog;
    std::unique_ptr<corv::ManagerApp> app;
    int ends = 0;
    int exitCode = -1;
};

} // namespace corvtest

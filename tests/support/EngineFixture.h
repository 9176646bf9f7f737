// A daemon engine for the tests that drive one, and what they share.
#pragma once

#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/Engine.h"
#include "daemon/Params.h"
#include "daemon/Service.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempFolder.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace corvtest {

// The engine's command-table entry named `name` (an empty one when none).
corvane::ModuleEntry moduleEntry(const corvd::Engine &engine, const QString &name);
// Lets the engine answer remote management from 127.0.0.1 on a free port
// (access list, time-out 5 s); true once its socket is bound.
bool listenOnLoopback(corvd::Engine &engine, corvane::SettingsStore &registry);
// Script-line parameters 1..n as the engine passes them to a command.
corvd::Params scriptParams(std::initializer_list<QString> params);

// Stands in for user accounts and systemctl: records what was asked.
struct FakeServiceSystem : corvd::ServiceSystem {
    QStringList users{QStringLiteral("root")};
    QStringList created, removed;
    std::vector<QStringList> systemctlCalls;
    QString failVerb; // systemctl fails for this first argument ("*": for every one)
    bool userExists(const QString &user) override { return users.contains(user); }
    bool canCreateUser(QString *) override { return true; }
    bool createUser(const QString &user, QString *) override
    {
        created << user;
        users << user;
        return true;
    }
    bool removeUser(const QString &user, QString *) override
    {
        removed << user;
        users.removeAll(user);
        return true;
    }
    bool systemctl(const QStringList &args, QString *error) override
    {
        systemctlCalls.push_back(args);
        const bool fails = failVerb == QLatin1String("*") || failVerb == args.value(0);
        if (fails && error)
            *error = QStringLiteral("systemctl %1 failed").arg(args.join(QLatin1Char(' ')));
        return !fails;
    }
    // The test's own ids: handing folders over changes nothing outside it.
    bool userIds(const QString &, uint *uid, uint *gid, QString *) override
    {
        *uid = ::geteuid();
        *gid = ::getegid();
        return true;
    }
};

// A daemon engine on a manual clock, with its registry, system folder and
// program folder in a temporary directory. Message boxes are scripted; the
// window side is `Ui` (a RecordingUi or a test's own kind of it).
template <class Ui>
class BasicEngineFixture : public ::testing::Test {
protected:
    BasicEngineFixture()
    {
        qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("system")).toLocal8Bit());
        // Service installation stays inside the test's folder.
        qputenv("CORVANE_SYSTEMD_DIR", tmp.filePath(QStringLiteral("systemd")).toLocal8Bit());
        QDir().mkpath(tmp.filePath(QStringLiteral("system")));
        QDir().mkpath(tmp.filePath(QStringLiteral("program")));
        registry = std::make_unique<corvane::SettingsStore>(tmp.filePath(QStringLiteral("system/registry.ini")));
        rebuild();
    }

    // Recreates the engine (after changing options).
    void rebuild(bool serviceBuild = true)
    {
        engine.reset();
        corvd::EngineOptions o;
        o.clock = &clock;
        o.boxes = &boxes;
        o.ui = &ui;
        o.registry = registry.get();
        o.programDir = tmp.filePath(QStringLiteral("program"));
        o.serviceBuild = serviceBuild;
        o.service = &service;
        engine = std::make_unique<corvd::Engine>(o);
        engine->onExit = [this](int code) { exitCode = code; };
    }
    QString path(const QString &relative) const { return tmp.filePath(relative); }

    QTemporaryDir tmp;
    corvane::ManualClock clock;
    corvane::ScriptedMessageBoxes boxes;
    FakeServiceSystem service;
    Ui ui;
    std::unique_ptr<corvane::SettingsStore> registry;
    std::unique_ptr<corvd::Engine> engine;
    int exitCode = -1;
};

using EngineFixture = BasicEngineFixture<RecordingUi>;

} // namespace corvtest

// Fixtures shared by the tests.
#pragma once

#include "core/Clock.h"
#include "core/MessageBoxes.h"
#include "core/SettingsStore.h"
#include "daemon/Engine.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace corvtest {

// Writes `content` to `path` (creating folders); returns the path.
QString writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);

// A HeadlessUi that remembers what the engine showed.
struct RecordingUi : corvd::HeadlessUi {
    struct Line { QString timestamp, text; int level; int dirwatcher; };
    std::vector<Line> lines;
    void addLogLine(const QString &ts, const QString &text, int level, int dw) override
    {
        lines.push_back({ts, text, level, dw});
    }
    void clearLog() override { lines.clear(); }
    bool contains(const QString &fragment) const;
};

// A daemon engine on a manual clock, with its registry, system folder and
// program folder in a temporary directory. Message boxes are scripted.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;

    // Recreates the engine (after changing options).
    void rebuild(bool serviceBuild = true);
    QString path(const QString &relative) const { return tmp.filePath(relative); }

    QTemporaryDir tmp;
    corvane::ManualClock clock;
    corvane::ScriptedMessageBoxes boxes;
    RecordingUi ui;
    std::unique_ptr<corvane::SettingsStore> registry;
    std::unique_ptr<corvd::Engine> engine;
    int exitCode = -1;
};

} // namespace corvtest

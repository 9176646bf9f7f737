#include "tests/support/Fixtures.h"

#include <QFile>
#include <QFileInfo>

namespace corvtest {

QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(content);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool RecordingUi::contains(const QString &fragment) const
{
    for (const auto &l : lines)
        if (l.text.contains(fragment))
            return true;
    return false;
}

EngineFixture::EngineFixture()
{
    qputenv("CORVANE_SYSTEM_DIR", tmp.filePath(QStringLiteral("system")).toLocal8Bit());
    QDir().mkpath(tmp.filePath(QStringLiteral("system")));
    QDir().mkpath(tmp.filePath(QStringLiteral("program")));
    registry = std::make_unique<corvane::SettingsStore>(tmp.filePath(QStringLiteral("system/registry.ini")));
    rebuild();
}

EngineFixture::~EngineFixture() = default;

void EngineFixture::rebuild(bool serviceBuild)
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

} // namespace corvtest

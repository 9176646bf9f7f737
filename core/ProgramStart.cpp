#include "core/ProgramStart.h"

#include "core/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace corvane {

bool isHelpSwitch(const QString &text)
{
    return text.compare(QLatin1String("-h"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("/h"), Qt::CaseInsensitive) == 0 || text == QLatin1String("/?")
        || text == QLatin1String("?") || text == QLatin1String("--help");
}

QString usageText(const QString &program, const QString &exampleFile)
{
    return QStringLiteral("Usage: %1 {inifile}\n\nExample: %1 %2\n\ndefault {inifile} = %3")
        .arg(program, QDir(systemFolder()).filePath(exampleFile), defaultConfigPath());
}

InstanceLock::InstanceLock(const QString &program, const QString &folder)
    : path_(QDir(folder.isEmpty() ? systemFolder() : folder).absoluteFilePath(program + QStringLiteral(".lock")))
{
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryAcquire()
{
    if (lock_)
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    auto lock = std::make_unique<QLockFile>(path_);
    // Stale only when the process that wrote it is gone, however long it ran.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    return lock->error() != QLockFile::LockFailedError;
}

} // namespace corvane

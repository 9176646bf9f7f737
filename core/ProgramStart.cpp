#include "core/ProgramStart.h"

#include "core/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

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
    : path_(QDir(folder.isEmpty() ? systemFolder() : folder).absoluteFilePath(program + QStringLiteral(".lock"))),
      program_(program)
{
}

qint64 InstanceLock::holder() const
{
    qint64 pid = 0;
    QString host, app;
    if (!QLockFile(path_).getLockInfo(&pid, &host, &app) || pid <= 0 || pid == QCoreApplication::applicationPid()
        || host != QSysInfo::machineHostName())
        return 0;
    // The program's file name, from its executable where that may be read
    // and its short name otherwise (a process of another user).
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QString name = QFileInfo(QFile::symLinkTarget(proc + QStringLiteral("exe"))).fileName();
    if (name.endsWith(QLatin1String(" (deleted)"))) // replaced by a newer build while it runs
        name.chop(10);
    if (name.isEmpty()) {
        QFile comm(proc + QStringLiteral("comm"));
        if (comm.open(QIODevice::ReadOnly))
            name = QString::fromLocal8Bit(comm.read(64)).trimmed();
    }
    return name == program_ ? pid : 0;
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

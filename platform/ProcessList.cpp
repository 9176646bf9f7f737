#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace corvane::platform {

QStringList ProcessList::listProcesses(const QString &procRoot)
{
    QStringList out;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray exeLink = QFile::encodeName(procRoot + QLatin1Char('/') + pid + QStringLiteral("/exe"));
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(exeLink.constData(), buf, sizeof buf - 1);
        if (n > 0) {
            out << QFile::decodeName(QByteArray(buf, int(n)));
            continue;
        }
        // A process we may not look into still has a name; one without an
        // executable at all (kernel thread, zombie) is not a running program.
        if (errno != EACCES && errno != EPERM)
            continue;
        QFile comm(procRoot + QLatin1Char('/') + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (!name.isEmpty())
                out << name;
        }
    }
    return out;
}

int ProcessList::countMatches(const QStringList &list, const QString &text)
{
    int n = 0;
    for (const QString &entry : list)
        if (entry.contains(text, Qt::CaseInsensitive))
            ++n;
    return n;
}

bool ProcessList::isProcessRunning(const QString &text)
{
    return countMatches(listProcesses(), text) >= 1;
}

bool ProcessList::isProcessRunningTwice(const QString &text)
{
    return countMatches(listProcesses(), text) >= 2;
}

bool ProcessList::isAnotherInstanceRunning(const QString &programName)
{
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        QString exe = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        exe.remove(QStringLiteral(" (deleted)"));
        QString name;
        if (!exe.isEmpty()) {
            name = QFileInfo(exe).fileName();
        } else {
            QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
            if (!comm.open(QIODevice::ReadOnly))
                continue;
            name = QString::fromLocal8Bit(comm.readAll()).trimmed();
            // comm holds at most 15 characters of the name.
            if (name.size() == 15 && programName.startsWith(name))
                name = programName;
        }
        if (name == programName)
            return true;
    }
    return false;
}

} // namespace corvane::platform

#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>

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

} // namespace corvane::platform

/*
 * Answers questions about running programs by walking the numeric folders of a proc tree and
 * matching text against what each process shows there. The plain questions go through
 * listProcesses, whose list countMatches counts against a threshold of one or two. The other two
 * walk the folders themselves, since they need the owner, environment or pid that the list does
 * not carry. Nothing is kept between calls, and a process may end in the middle of a walk, so an
 * entry that cannot be read is skipped or counted as ended.
 */
#include "platform/ProcessList.h"

#include "core/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::platform {

QStringList ProcessList::listProcesses(const QString &procRoot)
{
    QStringList out;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        // Only the flag matters here: proc also holds folders such as "sys" that belong to no
        // process.
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray exeLink = QFile::encodeName(procRoot + QLatin1Char('/') + pid + QStringLiteral("/exe"));
        char buf[PATH_MAX];
        // readlink adds no terminating zero, so the text is built from the returned length. errno
        // has to be looked at before another call can change it.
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
    // An entry counts once however often the text occurs in it, so the result is a number of
    // processes. With an empty text it is the size of the list.
    int n = 0;
    for (const QString &entry : list)
        if (entry.contains(text, Qt::CaseInsensitive))
            ++n;
    return n;
}

namespace {
// The environment of a process of the same user, one variable per name.
QHash<QByteArray, QString> environmentOf(const QString &procDir)
{
    QHash<QByteArray, QString> env;
    QFile f(procDir + QStringLiteral("/environ"));
    if (!f.open(QIODevice::ReadOnly))
        return env;
    for (const QByteArray &entry : f.readAll().split('\0')) {
        // The first equals sign ends the name, so "A=b=c" gives A the value "b=c". The empty piece
        // after the last zero byte has no equals sign and drops out.
        const int eq = entry.indexOf('=');
        if (eq > 0)
            env.insert(entry.left(eq), QFile::decodeName(entry.mid(eq + 1)));
    }
    return env;
}

bool isZombie(const QString &procDir)
{
    QFile f(procDir + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) S ...": the name may hold blanks and parentheses.
    const QByteArray stat = f.readAll();
    // For "42 (a) b) Z 1" the last parenthesis is at index 8, and the state letter at 8 + 2 = 10.
    // A search from the front would stop inside the name. A file that is unreadable or empty
    // counts as a zombie, so the caller skips that process.
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}
} // namespace

bool ProcessList::isOwnProgramRunningTwice(const QString &text, const QString &procRoot)
{
    // This process passes the same tests as the others and is counted when it matches, hence the
    // threshold of two at the end.
    const uid_t self = ::geteuid();
    const QString ownFolder = QDir(corvane::systemFolder()).absolutePath();
    int n = 0;
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        const QString dir = procRoot + QLatin1Char('/') + pid;
        // The owner of the pid folder is compared with our effective user before anything else of
        // the process is read.
        struct stat info {};
        if (!numeric || ::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != self)
            continue;
        const QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        if (exe.isEmpty() || !exe.contains(text, Qt::CaseInsensitive) || isZombie(dir))
            continue;
        const QHash<QByteArray, QString> env = environmentOf(dir);
        // The folder is worked out from the other process's variables, not ours; a name it lacks
        // gives a null string. Both sides are made absolute before they are compared as text.
        const QString folder = corvane::systemFolderFrom(
            [&env](const char *name) { return env.value(QByteArray(name)); }, self == 0);
        if (QDir(folder).absolutePath() == ownFolder)
            ++n;
    }
    return n >= 2;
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
        // The kernel adds this suffix once the program file has been removed or replaced, as an
        // update does. Without the cut, "/usr/bin/corv (deleted)" would not equal "corv".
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

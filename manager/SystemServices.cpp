/*
 * Answers questions about the running system and hands folders and documents to the desktop. The
 * process check reads /proc. Both open functions turn their argument into a URL and pass it to
 * openWith, where a caller's opener takes the place of the desktop service.
 */
#include "manager/SystemServices.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <unistd.h>

namespace corv {

bool isAnotherInstanceRunning(const QString &programName)
{
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        // Besides processes, /proc holds directories such as "sys" and "bus"; only numeric names
        // are process ids.
        pid.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        // The link target is empty when the process may not be inspected, for example one of
        // another user. Linux adds " (deleted)" once the program file has been removed or
        // replaced, and the name would not match with it.
        QString exe = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        exe.remove(QStringLiteral(" (deleted)"));
        QString name;
        if (!exe.isEmpty()) {
            name = QFileInfo(exe).fileName();
        } else {
            QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
            // A process may end between the listing and this read; it is then skipped.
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

bool isWindowsNT() { return true; }

QString getLocalComputerName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("N/A") : name;
}

static bool openWith(const UrlOpener &opener, const QUrl &url)
{
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

// An empty name or one that is no existing directory is ignored without a message.
void openFolderInExplorer(const QString &folder, const UrlOpener &opener)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    openWith(opener, QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

bool isBrowserAssociated() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(); }

void openDocument(const QString &document, const UrlOpener &opener)
{
    // The check for xdg-open matters only for the desktop service, so a given opener skips it.
    if (!opener && !isBrowserAssociated())
        return;
    // An existing file wins over the reading as a web address. Otherwise fromUserInput completes
    // the text, for example by putting http before a bare host name.
    const QUrl url = QFileInfo::exists(document) ? QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath())
                                                 : QUrl::fromUserInput(document);
    if (url.isValid())
        openWith(opener, url);
}

} // namespace corv

/*
 * Answers small questions about the system and opens folders, files and addresses, through the
 * caller's opener if one is given and the desktop's otherwise.
 */
#include "manager/app/SystemServices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

namespace corv {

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

void openFolderInExplorer(const QString &folder, const UrlOpener &opener)
{
    // A path to a file is ignored as well, not just a missing one.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    openWith(opener, QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

bool isBrowserAssociated() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(); }

bool openDocument(const QString &document, const UrlOpener &opener)
{
    // The check for xdg-open matters only to the desktop's opener, so a caller's own opener skips
    // it.
    if (!opener && !isBrowserAssociated())
        return false;
    // An existing path wins over reading the text as a web address.
    const QUrl url = QFileInfo::exists(document) ? QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath())
                                                 : QUrl::fromUserInput(document);
    return url.isValid() && openWith(opener, url);
}

} // namespace corv

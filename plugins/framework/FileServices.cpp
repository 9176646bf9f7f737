#include "plugins/framework/FileServices.h"

#include "core/FileSystem.h"

#include <QDir>
#include <QFileInfo>

namespace corvane::plugin {

static bool ordinary(const QFileInfo &fi)
{
    return fi.isFile() && !fs::isHidden(fi.filePath()) && !fs::isSystem(fi.filePath());
}

bool ordinaryFilePresent(const QString &path)
{
    if (path.isEmpty())
        return false;
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(slash + 1);
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return ordinary(QFileInfo(path));
    const QString dir = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    const QFileInfoList matches = QDir(dir).entryInfoList({name}, QDir::Files | QDir::CaseSensitive);
    for (const QFileInfo &fi : matches) {
        if (ordinary(fi))
            return true;
    }
    return false;
}

QString directoryPart(const QString &filePath)
{
    const int slash = int(filePath.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : filePath.left(slash);
}

} // namespace corvane::plugin

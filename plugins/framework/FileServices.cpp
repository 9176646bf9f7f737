#include "plugins/framework/FileServices.h"

#include "core/FileSystem.h"

#include <algorithm>

namespace corvane::plugin {

static bool ordinary(const QString &path)
{
    bool isDir = false;
    if (!fs::pathExists(path, &isDir) || isDir)
        return false;
    if (QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.')))
        return false; // hidden by its name
    // hidden or system: one read of the attribute letters tells both
    int flags = fs::NoAttributes;
    return !(fs::readAttributes(path, &flags) && (flags & (fs::Hidden | fs::System)));
}

bool ordinaryFilePresent(const QString &path)
{
    if (path.isEmpty())
        return false;
    const int slash = int(path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(slash + 1);
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return ordinary(path);
    // Only "*" and "?" are wildcards: a name with "[" or "]" stands for itself.
    const QString dir = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    QStringList names;
    if (!fs::listNames(dir, &names))
        return false;
    for (const QString &n : std::as_const(names)) {
        if (fs::wildcardMatch(n, name) && ordinary(dir == QLatin1String("/") ? dir + n : dir + QLatin1Char('/') + n))
            return true;
    }
    return false;
}

QString directoryPart(const QString &filePath)
{
    const int slash = int(filePath.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : filePath.left(slash);
}

QString fileNamePart(const QString &filePath)
{
    const qsizetype cut = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    return filePath.mid(cut + 1);
}

} // namespace corvane::plugin

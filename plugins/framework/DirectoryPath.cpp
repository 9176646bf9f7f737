#include "plugins/framework/DirectoryPath.h"

#include "core/FileSystem.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace corvane::plugin {

namespace {

// The part of a "//server/share/..." path that is never tested or created:
// the root and the one character after it. Empty for other paths; an error
// for a server without a share.
bool fixedPrefix(const QString &path, QString *prefix, QString *error)
{
    prefix->clear();
    if (!path.startsWith(QLatin1String("//")))
        return true;
    const QStringList pieces = path.split(QLatin1Char('/'));
    // pieces: "", "", server, share, rest...
    if (pieces.size() < 4 || pieces.at(2).isEmpty() || pieces.at(3).isEmpty()) {
        if (error)
            *error = QStringLiteral("Path [%1] names no share").arg(path);
        return false;
    }
    const int n = 2 + int(pieces.at(2).size()) + 1 + int(pieces.at(3).size());
    *prefix = path.left(n + 1);
    return true;
}

bool present(const QString &candidate)
{
    struct stat st;
    return ::lstat(corvane::fs::encodeName(candidate).constData(), &st) == 0;
}

} // namespace

bool makeDirectoryLevels(const QString &path, const std::function<void(const QString &)> &onCreated,
                         QString *error)
{
    QString prefix;
    if (!fixedPrefix(path, &prefix, error))
        return false;
    const int last = int(path.size()) - 1;
    for (int i = int(prefix.size()); i <= last; ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('/') || i == last) {
            const QString candidate = (i == last) ? path : prefix;
            if (!candidate.isEmpty() && !present(candidate)) {
                if (::mkdir(corvane::fs::encodeName(candidate).constData(), 0777) != 0) {
                    if (error)
                        *error = QString::fromLocal8Bit(std::strerror(errno));
                    return false;
                }
                if (onCreated)
                    onCreated(candidate);
            }
        }
        prefix.append(c);
    }
    return true;
}

} // namespace corvane::plugin

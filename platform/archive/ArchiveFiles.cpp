#include "platform/archive/ArchiveFiles.h"

#include "core/FileSystem.h"
#include "platform/archive/Archive.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::archive {

bool safeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    for (const QStringView part : QStringView(name).split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

namespace detail {

QString systemError(int errnum) { return fs::errorText(errnum); }

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath());
}

bool passesLink(const QString &base, const QString &name)
{
    QString path = base;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        struct stat st{};
        if (::lstat(fs::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

int createTemporaryBeside(const QString &target, QByteArray *path)
{
    const QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray templ = fs::encodeName(folderOf(target) + QStringLiteral("/.") + name.left(64)
                                      + QStringLiteral(".corvane-part-XXXXXX"));
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0)
        throw ArchiveError(QStringLiteral("Cannot create a file beside [%1]: %2").arg(target, systemError(errno)));
    // Made private by mkostemp; the finished file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    *path = templ;
    return fd;
}

void discard(const QByteArray &tmpPath)
{
    if (!tmpPath.isEmpty())
        ::unlink(tmpPath.constData());
}

void putInPlace(const QByteArray &tmpPath, const QString &target)
{
    const int fd = ::open(tmpPath.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int syncErr = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced) {
        discard(tmpPath);
        throw ArchiveError(QStringLiteral("Cannot write [%1]: %2").arg(target, systemError(syncErr)));
    }
    if (::rename(tmpPath.constData(), fs::encodeName(target).constData()) != 0) {
        const int err = errno;
        discard(tmpPath);
        throw ArchiveError(QStringLiteral("Cannot put [%1] in place: %2").arg(target, systemError(err)));
    }
}

} // namespace detail
} // namespace corvane::archive

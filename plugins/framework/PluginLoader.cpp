#include "plugins/framework/PluginLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <algorithm>
#include <sys/stat.h>

namespace corvane::plugin {

QString pluginFolder(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("Plugins"));
}

static bool nameLess(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QStringList listPluginFiles(const QString &folder, const std::function<void()> &between)
{
    QString dir = folder;
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    QStringList names;
    const QFileInfoList entries =
        QDir(dir).entryInfoList({QStringLiteral("*.so")},
                                QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot
                                    | QDir::CaseSensitive,
                                QDir::NoSort);
    QStringList files;
    for (const QFileInfo &fi : entries) {
        if (fi.isDir())
            continue;
        files << fi.fileName();
    }
    std::sort(files.begin(), files.end(), nameLess);
    for (const QString &f : files) {
        names << f.left(f.size() - 3);
        if (between)
            between();
    }
    return names;
}

QString baseNameOfProgId(const QString &progId)
{
    static const QString suffix = QStringLiteral(".toolbox");
    if (!progId.endsWith(suffix, Qt::CaseInsensitive) || progId.size() <= suffix.size())
        return {};
    return progId.left(progId.size() - suffix.size());
}

PluginLoader::PluginLoader(QString folder, ObjectRegistry *registry)
    : folder_(std::move(folder)), registry_(registry)
{
}

// Libraries are left loaded: objects and widgets they made may still be
// referenced while the program ends.
PluginLoader::~PluginLoader()
{
    for (auto &entry : loaded_)
        (void)entry.second.release();
}

QString PluginLoader::refusal(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("File [%1] not found").arg(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("File [%1] is not a regular file").arg(path);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("File [%1] is writable by group or others").arg(path);
    return {};
}

QString PluginLoader::resolveFile(const QString &baseName) const
{
    if (baseName.isEmpty() || baseName.contains(QLatin1Char('/')) || baseName == QLatin1String(".")
        || baseName == QLatin1String(".."))
        return {};
    const QString exact = QDir(folder_).filePath(baseName + QStringLiteral(".so"));
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList names = listPluginFiles(folder_);
    for (const QString &n : names) {
        if (n.compare(baseName, Qt::CaseInsensitive) == 0)
            return QDir(folder_).filePath(n + QStringLiteral(".so"));
    }
    return {};
}

ToolboxFactory *PluginLoader::factory(const QString &baseName)
{
    const QString path = resolveFile(baseName);
    if (path.isEmpty())
        throw PluginLoadError(QStringLiteral("Class [%1.Toolbox] is not registered").arg(baseName));
    auto it = loaded_.find(path);
    if (it == loaded_.end()) {
        const QString refused = refusal(path);
        if (!refused.isEmpty())
            throw PluginLoadError(refused);
        auto loader = std::make_unique<QPluginLoader>(path);
        QObject *root = loader->instance();
        if (!root)
            throw PluginLoadError(loader->errorString());
        auto *f = qobject_cast<ToolboxFactory *>(root);
        if (!f) {
            loader->unload();
            throw PluginLoadError(QStringLiteral("File [%1] is no Corvane plug-in").arg(path));
        }
        f->attachRegistry(registry_);
        it = loaded_.emplace(path, std::move(loader)).first;
    }
    auto *f = qobject_cast<ToolboxFactory *>(it->second->instance());
    if (!f)
        throw PluginLoadError(QStringLiteral("File [%1] is no Corvane plug-in").arg(path));
    return f;
}

std::unique_ptr<Toolbox> PluginLoader::create(const QString &progId)
{
    const QString base = baseNameOfProgId(progId);
    if (base.isEmpty())
        throw PluginLoadError(QStringLiteral("Invalid class name [%1]").arg(progId));
    ToolboxFactory *f = factory(base);
    std::unique_ptr<Toolbox> object;
    try {
        object = f->createToolbox();
    } catch (const std::exception &e) {
        throw PluginLoadError(QString::fromUtf8(e.what()));
    }
    if (!object)
        throw PluginLoadError(QStringLiteral("Class [%1] could not be created").arg(progId));
    return object;
}

QJsonObject PluginLoader::metaData(const QString &baseName) const
{
    const QString path = resolveFile(baseName);
    if (path.isEmpty() || !refusal(path).isEmpty())
        return {};
    QPluginLoader probe(path);
    return probe.metaData().value(QStringLiteral("MetaData")).toObject();
}

} // namespace corvane::plugin

#include "plugins/framework/PluginLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const QString dir = QFileInfo(path).absolutePath();
    struct stat dst;
    if (::stat(QFile::encodeName(dir).constData(), &dst) != 0)
        return QStringLiteral("Folder [%1] not found").arg(dir);
    if (dst.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("Folder [%1] is writable by group or others").arg(dir);
    return {};
}

QString PluginLoader::failure(const QString &baseName) const
{
    const QString path = resolveFile(baseName);
    if (const auto it = failures_.find(path); it != failures_.end())
        return it->second;
    const auto tried = trialFailures_.find(path);
    return tried == trialFailures_.end() ? QString() : tried->second;
}

namespace {

// What the trial child does with one library: everything a host does to
// list its commands. Failures that throw are the host's to report later;
// the trial looks only for crashes and hangs.
void tryOneLibrary(const QString &path)
{
    try {
        QPluginLoader loader(path);
        auto *f = qobject_cast<ToolboxFactory *>(loader.instance());
        if (!f)
            return;
        std::unique_ptr<Toolbox> box = f->createToolbox();
        if (!box)
            return;
        box->init();
        const int n = box->moduleCount();
        for (int i = 1; i <= n; ++i)
            (void)box->moduleInfo(i);
    } catch (...) {
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Runs the libraries in a forked child, in order, the child reporting the
// index of each library it finished. Answers how many finished and, when
// the child did not finish them all, why it stopped.
int runTrial(const QStringList &paths, QString *why)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        *why = QString();
        return int(paths.size()); // no trial possible: load as before
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return int(paths.size());
    }
    if (pid == 0) {
        ::close(fds[0]);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            tryOneLibrary(paths.at(i));
            if (!writeAll(fds[1], QByteArray::number(i) + '\n'))
                ::_exit(1);
        }
        // Nothing of the program's own state is torn down in the child.
        ::_exit(0);
    }
    ::close(fds[1]);
    int finished = 0;
    bool hung = false;
    QByteArray pending;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, PluginLoader::kTrialTimeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        char buf[256];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buf, n);
        finished += int(pending.count('\n'));
        pending = pending.mid(pending.lastIndexOf('\n') + 1);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (finished >= paths.size())
        return finished;
    if (hung)
        *why = QStringLiteral("did not finish loading within %1 s").arg(PluginLoader::kTrialTimeoutMs / 1000);
    else if (WIFSIGNALED(status))
        *why = QStringLiteral("crashed while loading (%1)").arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    else
        *why = QStringLiteral("ended the program while loading (exit code %1)").arg(WEXITSTATUS(status));
    return finished;
}

} // namespace

// One child tries every library of the folder; a library that brings the
// child down is noted and a new child goes on with the ones after it. In
// the usual case of no failure the whole folder costs one child.
void PluginLoader::tryLibraries()
{
    QStringList paths;
    for (const QString &name : listPluginFiles(folder_)) {
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".so"));
        if (tried_.count(path) || loaded_.count(path) || !refusal(path).isEmpty())
            continue;
        tried_.insert(path);
        paths << path;
    }
    while (!paths.isEmpty()) {
        QString why;
        const int finished = runTrial(paths, &why);
        if (finished >= paths.size())
            break;
        trialFailures_[paths.at(finished)] = QStringLiteral("Library [%1] %2").arg(paths.at(finished), why);
        paths = paths.mid(finished + 1);
    }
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
        if (!refused.isEmpty()) {
            failures_[path] = refused;
            throw PluginLoadError(refused);
        }
        if (!tried_.count(path))
            tryLibraries();
        if (const auto failed = trialFailures_.find(path); failed != trialFailures_.end()) {
            failures_[path] = failed->second;
            throw PluginLoadError(failed->second);
        }
        auto loader = std::make_unique<QPluginLoader>(path);
        QObject *root = loader->instance();
        if (!root) {
            failures_[path] = loader->errorString();
            throw PluginLoadError(loader->errorString());
        }
        auto *f = qobject_cast<ToolboxFactory *>(root);
        if (!f) {
            loader->unload();
            failures_[path] = QStringLiteral("File [%1] is no Corvane plug-in").arg(path);
            throw PluginLoadError(failures_[path]);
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
    QString why;
    try {
        object = f->createToolbox();
        if (!object)
            why = QStringLiteral("Class [%1] could not be created").arg(progId);
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
    }
    if (!why.isEmpty()) {
        failures_[resolveFile(base)] = why;
        throw PluginLoadError(why);
    }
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

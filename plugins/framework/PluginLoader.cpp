#include "plugins/framework/PluginLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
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
    for (auto &entry : libraries_)
        (void)entry.second.loader.release();
}

namespace {

bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

QString userText(uid_t uid)
{
    const passwd *pw = ::getpwuid(uid);
    return pw ? QStringLiteral("%1 (uid %2)").arg(QString::fromLocal8Bit(pw->pw_name)).arg(uid)
              : QStringLiteral("uid %1").arg(uid);
}

QString notOwned(QLatin1String kind, const QString &path, uid_t owner)
{
    const uid_t self = ::geteuid();
    const QString trusted = self == 0 ? QStringLiteral("root") : QStringLiteral("root or %1").arg(userText(self));
    return QStringLiteral("%1 [%2] is owned by %3, not by %4").arg(kind, path, userText(owner), trusted);
}

// Why the library (`folder` false) or a folder on the way to it may not be
// trusted: a symbolic link, not what it should be, owned by another user,
// or writable by others (for a folder above the library's own: unless it
// is sticky, like /tmp, where nobody else may rename what is ours).
QString entryRefusal(const QString &path, bool folder, bool stickyWritableOk)
{
    const QLatin1String kind(folder ? "Folder" : "File");
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 [%2] not found").arg(kind, path);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 [%2] is a symbolic link").arg(kind, path);
    if (folder && !S_ISDIR(st.st_mode))
        return QStringLiteral("Folder [%1] is not a folder").arg(path);
    if (!folder && !S_ISREG(st.st_mode))
        return QStringLiteral("File [%1] is not a regular file").arg(path);
    if (!trustedOwner(st.st_uid))
        return notOwned(kind, path, st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(stickyWritableOk && (st.st_mode & S_ISVTX)))
        return QStringLiteral("%1 [%2] is writable by group or others").arg(kind, path);
    return {};
}

// The folder of the libraries and every folder above it, from the root down.
QString folderRefusal(const QString &folder)
{
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QStringList parts = dir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = QStringLiteral("/");
    for (qsizetype i = -1; i < parts.size(); ++i) {
        if (i >= 0)
            at = (i == 0 ? QString() : at) + QLatin1Char('/') + parts.at(i);
        if (const QString why = entryRefusal(at, true, i < parts.size() - 1); !why.isEmpty())
            return why;
    }
    return {};
}

PluginLoader::FileId idOf(const struct stat &st)
{
    PluginLoader::FileId id;
    id.dev = quint64(st.st_dev);
    id.ino = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

PluginLoader::FileId idOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return idOf(st);
}

} // namespace

QString PluginLoader::refusal(const QString &path)
{
    if (const QString why = entryRefusal(path, false, false); !why.isEmpty())
        return why;
    return folderRefusal(QFileInfo(path).absolutePath());
}

QString PluginLoader::failure(const QString &baseName) const
{
    const auto it = libraries_.find(resolveFile(baseName));
    if (it == libraries_.end())
        return {};
    return it->second.failure.isEmpty() ? it->second.trialFailure : it->second.failure;
}

void PluginLoader::fail(Library &library, const QString &why)
{
    library.failure = why;
    throw PluginLoadError(why);
}

namespace {

// What the trial child does with one library: everything a host does to
// list its commands. Failures that throw are the host's to report later;
// the trial looks only for crashes and hangs.
void listCommands(ToolboxFactory *f)
{
    try {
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

void tryOneLibrary(const QString &path)
{
    try {
        QPluginLoader loader(path);
        if (auto *f = qobject_cast<ToolboxFactory *>(loader.instance()))
            listCommands(f);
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

// One child tries every library of the folder that has not been through a
// trial in this form before; a library that brings the child down is noted
// and a new child goes on with the ones after it. In the usual case of no
// failure the whole folder costs one child, or none when no library changed.
void PluginLoader::tryLibraries()
{
    readState();
    QStringList paths;
    std::vector<FileId> ids;
    for (const QString &name : listPluginFiles(folder_)) {
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".so"));
        if (const auto seen = libraries_.find(path);
            (seen != libraries_.end() && (seen->second.tried || seen->second.loader)) || !refusal(path).isEmpty())
            continue;
        Library &library = libraries_[path];
        library.tried = true;
        const FileId id = idOf(path);
        if (library.kept) {
            if (library.kept->id == id)
                continue; // went through a trial cleanly, or ended the program: both known
            library.kept.reset();
        }
        paths << path;
        ids.push_back(id);
    }
    QStringList rest = paths;
    while (!rest.isEmpty()) {
        QString why;
        const int finished = runTrial(rest, &why);
        if (finished >= rest.size())
            break;
        libraries_[rest.at(finished)].trialFailure = QStringLiteral("Library [%1] %2").arg(rest.at(finished), why);
        rest = rest.mid(finished + 1);
    }
    if (paths.isEmpty() || stateBase_.isEmpty())
        return;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        Library &library = libraries_[paths.at(i)];
        if (!library.trialFailure.isEmpty())
            library.kept.reset(); // tried again at the next start
        else if (ids[size_t(i)].valid())
            library.kept = Record{ids[size_t(i)], false};
    }
    writeState();
}

// ------------------------------------------------------------ what is kept between starts

void PluginLoader::rememberIn(const QString &stateFolder, const QString &programName)
{
    stateBase_ = stateFolder.isEmpty() || programName.isEmpty() ? QString() : QDir(stateFolder).filePath(programName);
    stateRead_ = false;
}

QString PluginLoader::stateFile() const { return stateBase_ + QStringLiteral(".plugins"); }

QString PluginLoader::markerPath() const { return stateBase_ + QStringLiteral(".plugin-loading"); }

namespace {

constexpr qint64 kMaxStateBytes = 1 << 20;
const QByteArray kStateHeader = QByteArrayLiteral("corvane plugin trials 1");

QByteArray idText(const PluginLoader::FileId &id)
{
    return QByteArray::number(id.dev) + ' ' + QByteArray::number(id.ino) + ' ' + QByteArray::number(id.size) + ' '
        + QByteArray::number(id.mtimeNs);
}

// "dev ino size mtime" from the four fields at `at`.
bool readId(const QList<QByteArray> &f, qsizetype at, PluginLoader::FileId *id)
{
    if (f.size() < at + 4)
        return false;
    bool a = false, b = false, c = false, d = false;
    id->dev = f.at(at).toULongLong(&a);
    id->ino = f.at(at + 1).toULongLong(&b);
    id->size = f.at(at + 2).toLongLong(&c);
    id->mtimeNs = f.at(at + 3).toLongLong(&d);
    return a && b && c && d && id->size >= 0;
}

QByteArray pathText(const QString &path) { return QFile::encodeName(path).toPercentEncoding(); }
QString pathOf(const QByteArray &text) { return QFile::decodeName(QByteArray::fromPercentEncoding(text)); }

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(kMaxStateBytes);
}

} // namespace

// Reads what earlier starts kept, once: the libraries that went through a
// trial cleanly (only while the program itself is the same file), those
// that brought it down, and the marker of a load that did not finish.
void PluginLoader::readState()
{
    if (stateRead_)
        return;
    stateRead_ = true;
    for (auto &entry : libraries_)
        entry.second.kept.reset();
    struct stat self;
    host_ = ::stat("/proc/self/exe", &self) == 0 ? idOf(self) : FileId{};
    if (stateBase_.isEmpty())
        return;
    const QList<QByteArray> lines = readSmallFile(stateFile()).split('\n');
    bool sameHost = false;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        FileId id;
        if (f.size() == 5 && f.at(0) == "host")
            sameHost = host_.valid() && readId(f, 1, &id) && id == host_;
        else if (f.size() == 6 && (f.at(0) == "crashed" || (f.at(0) == "clean" && sameHost)) && readId(f, 1, &id))
            libraries_[pathOf(f.at(5))].kept = Record{id, f.at(0) == "crashed"};
    }
    // A load that was under way when the program ended: that library is
    // skipped until its file changes.
    const QByteArray marker = readSmallFile(markerPath()).trimmed();
    if (!marker.isEmpty()) {
        const QList<QByteArray> f = marker.split(' ');
        FileId id;
        if (f.size() == 5 && readId(f, 0, &id))
            libraries_[pathOf(f.at(4))].kept = Record{id, true};
        writeState();
        clearLoading();
    }
}

void PluginLoader::writeState() const
{
    if (stateBase_.isEmpty())
        return;
    QByteArray text = kStateHeader + '\n';
    if (host_.valid())
        text += "host " + idText(host_) + '\n';
    for (const auto &[path, library] : libraries_) {
        if (library.kept && idOf(path).valid()) // a library removed meanwhile is forgotten
            text += (library.kept->crashed ? "crashed " : "clean ") + idText(library.kept->id) + ' ' + pathText(path)
                + '\n';
    }
    QDir().mkpath(QFileInfo(stateFile()).absolutePath());
    QSaveFile f(stateFile());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text);
        f.commit();
    }
}

// The marker is written before a library is loaded into the program and
// removed once it is loaded and has listed its commands. A crash of the
// program in between leaves it behind for the next start. It needs no
// sync: it has to outlive the process, not the machine.
void PluginLoader::markLoading(const QString &path, const FileId &id) const
{
    if (stateBase_.isEmpty())
        return;
    const QByteArray line = idText(id) + ' ' + pathText(path) + '\n';
    const QByteArray marker = QFile::encodeName(markerPath());
    int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == ENOENT && QDir().mkpath(QFileInfo(markerPath()).absolutePath()))
        fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return;
    (void)writeAll(fd, line);
    ::close(fd);
}

void PluginLoader::clearLoading() const
{
    if (!stateBase_.isEmpty())
        ::unlink(QFile::encodeName(markerPath()).constData());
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
    Library &library = libraries_[path];
    if (!library.loader) {
        if (const QString refused = refusal(path); !refused.isEmpty())
            fail(library, refused);
        if (!library.tried)
            tryLibraries();
        const FileId id = idOf(path);
        if (library.kept && library.kept->crashed && library.kept->id == id)
            fail(library, QStringLiteral("Library [%1] was being loaded when the program ended at an "
                                         "earlier start; it is skipped until the file changes")
                              .arg(path));
        if (!library.trialFailure.isEmpty())
            fail(library, library.trialFailure);
        // From here until the library has listed its commands a crash
        // names it at the next start.
        markLoading(path, id);
        struct Unmark {
            const PluginLoader *loader;
            ~Unmark() { loader->clearLoading(); }
        } unmark{this};
        auto loader = std::make_unique<QPluginLoader>(path);
        QObject *root = loader->instance();
        if (!root)
            fail(library, loader->errorString());
        auto *f = qobject_cast<ToolboxFactory *>(root);
        if (!f) {
            loader->unload();
            fail(library, QStringLiteral("File [%1] is no Corvane plug-in").arg(path));
        }
        f->attachRegistry(registry_);
        listCommands(f);
        library.loader = std::move(loader);
    }
    auto *f = qobject_cast<ToolboxFactory *>(library.loader->instance());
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
    if (!why.isEmpty())
        fail(libraries_[resolveFile(base)], why);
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

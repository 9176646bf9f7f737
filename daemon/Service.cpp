#include "daemon/Service.h"

#include "core/ValueReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace corvd {

namespace {
const QString kGroup = QStringLiteral("Daemon/Service");

QStringList words(const QString &text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

bool hasControl(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// A value inside a unit: "%" would start a specifier.
QString unitValue(QString text) { return text.replace(QLatin1Char('%'), QStringLiteral("%%")); }

// One argument of ExecStart=, quoted.
QString execArgument(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + unitValue(text) + QLatin1Char('"');
}

// The services a Corvane service depends on by default ("RPCSS") have no
// counterpart here: the network is what the daemon needs.
QStringList dependencies(const ServiceSettings &s)
{
    QStringList out;
    for (const QString &w : words(s.dependOnService))
        if (w.compare(QLatin1String("RPCSS"), Qt::CaseInsensitive) != 0)
            out << (w.contains(QLatin1Char('.')) ? w : w + QStringLiteral(".service"));
    return out;
}

bool run(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 %2 failed: %3")
                         .arg(program, args.join(QLatin1Char(' ')),
                              QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + p.errorString());
        return false;
    }
    return true;
}
} // namespace

ServiceSettings readServiceSettings(const corvane::SettingsStore &store)
{
    auto value = [&](const char *name) { return corvane::trimBlanks(store.value(kGroup, QString::fromLatin1(name))); };
    ServiceSettings s;
    if (const QString v = value("ServiceName"); !v.isEmpty())
        s.serviceName = v;
    if (const QString v = value("DisplayName"); !v.isEmpty())
        s.displayName = v;
    if (const QString v = value("DependOnService"); !v.isEmpty())
        s.dependOnService = v;
    s.dependOnGroup = value("DependOnGroup");
    QString mode = value("StartupMode");
    if (mode.isEmpty())
        mode = QStringLiteral("manual");
    if (mode == QLatin1String("Automatic"))
        mode = QStringLiteral("auto");
    s.startupMode = mode.toLower();
    return s;
}

QString validateServiceSettings(const ServiceSettings &s)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_.@-]+$"));
    const std::pair<const char *, const QString *> values[] = {{"ServiceName", &s.serviceName},
                                                               {"DisplayName", &s.displayName},
                                                               {"DependOnService", &s.dependOnService},
                                                               {"DependOnGroup", &s.dependOnGroup},
                                                               {"StartupMode", &s.startupMode}};
    for (const auto &[key, value] : values)
        if (hasControl(*value))
            return QStringLiteral("%1 holds a control character or a line break").arg(QString::fromLatin1(key));
    if (!name.match(s.serviceName).hasMatch())
        return QStringLiteral("ServiceName [%1] may only hold letters, digits and _ . @ -").arg(s.serviceName);
    for (const QString &w : words(s.dependOnService) + words(s.dependOnGroup))
        if (!name.match(w).hasMatch())
            return QStringLiteral("dependency [%1] may only hold letters, digits and _ . @ -").arg(w);
    if (s.startupMode != QLatin1String("auto") && s.startupMode != QLatin1String("manual")
        && s.startupMode != QLatin1String("disabled"))
        return QStringLiteral("StartupMode [%1] is not Automatic, Manual or Disabled").arg(s.startupMode);
    return {};
}

QString serviceUnitDirectory()
{
    const QString dir = qEnvironmentVariable("CORVANE_SYSTEMD_DIR");
    return dir.isEmpty() ? QStringLiteral("/etc/systemd/system") : dir;
}

QString serviceUnitPath(const ServiceSettings &s)
{
    return QDir(serviceUnitDirectory()).filePath(s.serviceName + QStringLiteral(".service"));
}

QString serviceUnitText(const ServiceSettings &s, const QString &program, const QString &systemFolder)
{
    const QStringList deps = dependencies(s);
    QString t;
    t += QStringLiteral("[Unit]\n");
    t += QStringLiteral("Description=%1\n").arg(unitValue(s.displayName));
    t += QStringLiteral("After=network.target%1\n").arg(deps.isEmpty() ? QString() : QLatin1Char(' ') + deps.join(QLatin1Char(' ')));
    if (!deps.isEmpty())
        t += QStringLiteral("Wants=%1\n").arg(deps.join(QLatin1Char(' ')));
    t += QStringLiteral("\n[Service]\n");
    t += QStringLiteral("Type=notify\n");
    t += QStringLiteral("NotifyAccess=main\n");
    t += QStringLiteral("User=%1\n").arg(kServiceUser);
    t += QStringLiteral("Group=%1\n").arg(kServiceUser);
    t += QStringLiteral("Environment=%1\n").arg(execArgument(QStringLiteral("CORVANE_SYSTEM_DIR=") + systemFolder));
    t += QStringLiteral("ExecStart=%1\n").arg(execArgument(program));
    // A stop ends the daemon in order: processing stops, "Program Stopped." is logged.
    t += QStringLiteral("KillSignal=SIGTERM\n");
    t += QStringLiteral("TimeoutStopSec=30\n");
    t += QStringLiteral("Restart=no\n");
    t += QStringLiteral("\n[Install]\n");
    t += QStringLiteral("WantedBy=multi-user.target\n");
    return t;
}

bool HostServiceSystem::userExists(const QString &user)
{
    return run(QStringLiteral("getent"), {QStringLiteral("passwd"), user}, nullptr);
}

bool HostServiceSystem::userIds(const QString &user, uint *uid, uint *gid, QString *error)
{
    // The user database as the system's tools read it (files, LDAP, ...).
    QProcess p;
    p.start(QStringLiteral("getent"), {QStringLiteral("passwd"), user});
    const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QStringList fields = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().split(QLatin1Char(':'));
    bool uidOk = false, gidOk = false;
    if (done && fields.size() >= 4 && fields.at(0) == user) {
        *uid = fields.at(2).toUInt(&uidOk);
        *gid = fields.at(3).toUInt(&gidOk);
    }
    if (uidOk && gidOk)
        return true;
    if (error)
        *error = QStringLiteral("the user %1 is not in the user database").arg(user);
    return false;
}

bool HostServiceSystem::createUser(const QString &user, QString *error)
{
    QString useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"));
    if (useradd.isEmpty())
        useradd = QStandardPaths::findExecutable(QStringLiteral("useradd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (useradd.isEmpty()) {
        if (error)
            *error = QStringLiteral("useradd not found to create the user %1").arg(user);
        return false;
    }
    return run(useradd, {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                         QStringLiteral("/usr/sbin/nologin"), QStringLiteral("--user-group"), user},
               error);
}

bool HostServiceSystem::systemctl(const QStringList &args, QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (program.isEmpty())
        return true;
    return run(program, args, error);
}

QString serviceLogFolder(const QString &logDirectory)
{
    QString dir = logDirectory;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (dir.trimmed().isEmpty())
        return {};
    return QDir::cleanPath(QDir::root().absoluteFilePath(dir));
}

namespace {

// The names of what the daemon and the manager keep in the system folder
// and the log folder: configurations, settings, locks, logs, and the
// temporary names their atomic writes and log trims use.
bool isCorvaneFileName(const QByteArray &name)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^[^/]+\.(ini|lock|log)(\.tmp|_tmp|\.rmlock|\.[A-Za-z0-9]{6})?$)"));
    return re.match(QString::fromLocal8Bit(name)).hasMatch();
}

// A folder of the daily log tree (year, month, day).
bool isDailyFolderName(const QByteArray &name)
{
    return !name.isEmpty() && name.size() <= 4
        && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Grant {
    uint uid = 0, gid = 0;
    QByteArray except; // a folder inside that is given on its own
    QString foreign;   // the first entry that is not Corvane's
    QString error;
};

QString systemError(const QByteArray &path)
{
    return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(::strerror(errno)));
}

// Walks `fd` (the open folder `path`, `depth` folders below the one given).
// With `apply` false it only checks that every entry is Corvane's; with
// `apply` true it gives each to the service. Entries are reached relative
// to their folder and never through a symbolic link, so nothing outside
// the folders changes hands.
bool walk(int fd, const QByteArray &path, Grant &g, bool apply, int depth = 0)
{
    if (apply) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || ::fchown(fd, g.uid, g.gid) != 0
            || ::fchmod(fd, (st.st_mode & 07777) | S_ISGID | S_IRWXU | S_IRWXG) != 0) {
            g.error = systemError(path);
            return false;
        }
    }
    const int listFd = ::dup(fd);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        g.error = systemError(path);
        return false;
    }
    ::rewinddir(dir); // the copy shares its place in the listing with `fd`
    std::vector<QByteArray> names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : names) {
        const QByteArray full = path + '/' + name;
        if (full == g.except)
            continue;
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        // year/month/day: no deeper
        const bool folder = S_ISDIR(st.st_mode) && isDailyFolderName(name) && depth < 3;
        const bool file = S_ISREG(st.st_mode) && isCorvaneFileName(name);
        if (!folder && !file) {
            g.foreign = QString::fromLocal8Bit(full);
            return false;
        }
        const int child = ::openat(fd, name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
        if (child < 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            // Swapped for a link or another kind meanwhile: not given away.
            g.error = systemError(full);
            return false;
        }
        bool ok = true;
        if (folder) {
            ok = walk(child, full, g, apply, depth + 1);
        } else if (apply) {
            struct stat now {};
            ok = ::fstat(child, &now) == 0 && S_ISREG(now.st_mode) && ::fchown(child, g.uid, g.gid) == 0
                && ::fchmod(child, (now.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) == 0;
            if (!ok)
                g.error = systemError(full);
        }
        ::close(child);
        if (!ok)
            return false;
    }
    return true;
}

bool grantFolder(const QString &folder, const QString &except, uint uid, uint gid, QString *error)
{
    // "/" and the folders right below it are the system's, however empty.
    auto refuseTopLevel = [error](const QString &path) {
        if (path.count(QLatin1Char('/')) >= 2)
            return false;
        *error = QStringLiteral("the folder %1 is not given to the service user: give the service a folder of its own")
                     .arg(path);
        return true;
    };
    QString clean = QDir::cleanPath(QDir::root().absoluteFilePath(folder));
    if (refuseTopLevel(clean))
        return false;
    if (!QDir().mkpath(clean)) {
        *error = QStringLiteral("cannot create the folder %1").arg(clean);
        return false;
    }
    // A folder named through a link is the folder it leads to.
    clean = QFileInfo(clean).canonicalFilePath();
    if (refuseTopLevel(clean))
        return false;
    const QByteArray path = QFile::encodeName(clean);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(path);
        return false;
    }
    Grant g;
    g.uid = uid;
    g.gid = gid;
    if (!except.isEmpty()) {
        const QString e = QDir::cleanPath(QDir::root().absoluteFilePath(except));
        const QString real = QFileInfo(e).canonicalFilePath();
        g.except = QFile::encodeName(real.isEmpty() ? e : real);
    }
    const bool ok = walk(fd, path, g, false) && walk(fd, path, g, true);
    ::close(fd);
    if (!g.foreign.isEmpty())
        *error = QStringLiteral("the folder %1 holds %2, which is not Corvane's: give the service a folder of its own")
                     .arg(clean, g.foreign);
    else if (!ok)
        *error = g.error;
    return ok;
}

} // namespace

bool grantFolderToService(const QString &folder, uint uid, uint gid, QString *error)
{
    return grantFolder(folder, QString(), uid, gid, error);
}

bool isServiceInstalled(const ServiceSettings &s) { return QFileInfo::exists(serviceUnitPath(s)); }

bool installService(const ServiceSettings &s, ServiceSystem &sys, const QString &program,
                    const QString &systemFolder, const QString &logFolder, QString *error)
{
    if (const QString why = validateServiceSettings(s); !why.isEmpty()) {
        *error = why;
        return false;
    }
    if (!sys.userExists(kServiceUser) && !sys.createUser(kServiceUser, error))
        return false;
    // What the service writes: its configuration, settings and lock, and
    // its logs. Nothing is installed when they cannot be given to it.
    uint uid = 0, gid = 0;
    if (!sys.userIds(kServiceUser, &uid, &gid, error))
        return false;
    const QString logs = logFolder.isEmpty() ? QString() : serviceLogFolder(logFolder);
    if (!grantFolder(systemFolder, logs, uid, gid, error))
        return false;
    if (!logs.isEmpty() && !grantFolder(logs, QString(), uid, gid, error))
        return false;
    QDir().mkpath(serviceUnitDirectory());
    QSaveFile f(serviceUnitPath(s));
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    f.write(serviceUnitText(s, program, systemFolder).toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!f.commit()) {
        *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    if (!sys.systemctl({QStringLiteral("daemon-reload")}, error))
        return false;
    const QString unit = s.serviceName + QStringLiteral(".service");
    if (s.startupMode == QLatin1String("auto"))
        return sys.systemctl({QStringLiteral("enable"), unit}, error);
    if (s.startupMode == QLatin1String("disabled"))
        return sys.systemctl({QStringLiteral("disable"), unit}, error);
    return true;
}

bool uninstallService(const ServiceSettings &s, ServiceSystem &sys, QString *error)
{
    if (const QString why = validateServiceSettings(s); !why.isEmpty()) {
        *error = why;
        return false;
    }
    const QString unit = s.serviceName + QStringLiteral(".service");
    QString ignored; // a unit that is not enabled cannot be disabled: that is fine
    sys.systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit}, &ignored);
    QFile f(serviceUnitPath(s));
    if (f.exists() && !f.remove()) {
        *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    return sys.systemctl({QStringLiteral("daemon-reload")}, error);
}

bool runningUnderServiceManager() { return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"); }

bool notifyServiceManager(const QByteArray &state)
{
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    if (path.isEmpty() || (path[0] != '/' && path[0] != '@') || size_t(path.size()) >= sizeof(sockaddr_un::sun_path))
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    if (addr.sun_path[0] == '@')
        addr.sun_path[0] = '\0'; // abstract namespace
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));
    const ssize_t sent = ::sendto(fd, state.constData(), size_t(state.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&addr), len);
    ::close(fd);
    return sent == state.size();
}

} // namespace corvd

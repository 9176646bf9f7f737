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
#include <map>
#include <optional>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace corvd {

using namespace corvane;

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

// One quoted value of Environment= or ExecStart=.
QString quotedUnitValue(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + unitValue(text) + QLatin1Char('"');
}

// One argument of ExecStart=, where "$" would also start a variable.
QString execArgument(const QString &text) { return quotedUnitValue(text).replace(QLatin1Char('$'), QStringLiteral("$$")); }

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

// At most this much of what a failed tool said goes into the message.
constexpr qsizetype kMaxToolMessage = 2000;

bool run(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    const bool finished = p.waitForFinished(60000);
    if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    if (!error)
        return false;
    // Not started, crashed or timed out: Qt's reason; else the exit code.
    const QString how = finished && p.exitStatus() == QProcess::NormalExit
        ? QStringLiteral("exit code %1").arg(p.exitCode())
        : p.errorString();
    *error = QStringLiteral("%1 %2 failed (%3)").arg(program, args.join(QLatin1Char(' ')), how);
    const QString said = QString::fromLocal8Bit(p.readAllStandardError().left(kMaxToolMessage)).trimmed();
    if (!said.isEmpty())
        *error += QStringLiteral(": ") + said;
    return false; // a tool still running is killed with `p`
}

// A tool of the user database: on PATH, else in the system's folders.
QString userTool(const char *name)
{
    const QString tool = QString::fromLatin1(name);
    const QString found = QStandardPaths::findExecutable(tool);
    return found.isEmpty()
        ? QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
        : found;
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
    t += QStringLiteral("Environment=%1\n").arg(quotedUnitValue(QStringLiteral("CORVANE_SYSTEM_DIR=") + systemFolder));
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

bool HostServiceSystem::canCreateUser(QString *error)
{
    for (const char *tool : {"useradd", "userdel"}) {
        if (userTool(tool).isEmpty()) {
            *error = QStringLiteral("%1 not found to create the user %2").arg(QLatin1String(tool), kServiceUser);
            return false;
        }
    }
    return true;
}

bool HostServiceSystem::createUser(const QString &user, QString *error)
{
    return run(userTool("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                     QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                     QStringLiteral("--user-group"), user},
               error);
}

bool HostServiceSystem::removeUser(const QString &user, QString *error)
{
    return run(userTool("userdel"), {user}, error);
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
// and the log folder: configurations, settings, locks, logs, what each
// program's plug-in loader keeps between starts ("corvd.plugins",
// "corv.plugins" and the marker of a load under way), and the temporary
// names their atomic writes and log trims use.
bool isCorvaneFileName(const QByteArray &name)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^([^/]+\.(ini|lock|log)(\.tmp|_tmp|\.rmlock|\.[A-Za-z0-9]{6})?)"
                       R"(|corvd?\.(plugins|plugin-loading)(\.[A-Za-z0-9]{6})?)$)"));
    return re.match(QString::fromLocal8Bit(name)).hasMatch();
}

// A folder of the daily log tree (year, month, day).
bool isDailyFolderName(const QByteArray &name)
{
    return !name.isEmpty() && name.size() <= 4
        && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a pass over a folder does with each entry.
enum class Pass {
    Check,   // only looks that every entry is Corvane's
    Give,    // gives each to the service user, keeping what it had
    PutBack, // puts back what Give changed
};

struct Original {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

struct Grant {
    uint uid = 0, gid = 0; // the service user's; 0 while it is still to be made
    QByteArray except; // a folder inside that is given on its own
    QString foreign;   // the first entry that is not Corvane's
    QString unsafe;    // why an entry may not be given (others could write it)
    QString error;     // the first failure
    std::map<std::pair<dev_t, ino_t>, Original> originals; // what Give changed
};

QString systemError(const QByteArray &path)
{
    return QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(::strerror(errno)));
}

// Root and the service user are the only users a service folder trusts.
bool trustedUser(uid_t uid, const Grant &g) { return uid == 0 || uid == g.uid; }

// Whether an entry carries a POSIX access list: its group bits are then
// only the mask of what named users and groups may do.
bool hasAccessList(int fd, const char *path, const char *which)
{
    const ssize_t n = fd >= 0 ? ::fgetxattr(fd, which, nullptr, 0) : ::getxattr(path, which, nullptr, 0);
    return n > 0;
}
constexpr const char *kAccessAcl = "system.posix_acl_access";
constexpr const char *kDefaultAcl = "system.posix_acl_default";

// Whether a user other than root and the service user may make or remove
// entries in the folder `st`: its owner (who may change its mode), anyone
// through the others' bits, the members of a group that is neither root's
// nor the service's, or users an access list names.
bool othersMayWriteInto(const struct stat &st, bool accessList, const Grant &g)
{
    if (!trustedUser(st.st_uid, g) || (st.st_mode & S_IWOTH))
        return true;
    if (!(st.st_mode & S_IWGRP))
        return false;
    return accessList || (st.st_gid != 0 && st.st_gid != g.gid);
}

QString describe(const struct stat &st)
{
    return QStringLiteral("owner %1, group %2, mode %3")
        .arg(st.st_uid)
        .arg(st.st_gid)
        .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
}

// Whether the open entry `fd` may be given to the service as it is: a
// folder no one else may write into, a file with no other name (a hard
// link would give away the file it shares), neither with an access list
// (giving the group its bits would widen what the list grants).
bool safeToGive(int fd, bool folder, const QByteArray &path, Grant &g)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        g.error = systemError(path);
        return false;
    }
    const QString name = QString::fromLocal8Bit(path);
    if (hasAccessList(fd, nullptr, kAccessAcl) || (folder && hasAccessList(fd, nullptr, kDefaultAcl)))
        g.unsafe = QStringLiteral("%1 carries an access control list, which would let other users write there once "
                                  "it is given to the service: remove it (setfacl -b) or give the service a folder "
                                  "of its own")
                       .arg(name);
    else if (folder && othersMayWriteInto(st, false, g))
        g.unsafe = QStringLiteral("the folder %1 (%2) may be written by users other than root and the service user: "
                                  "give the service a folder that only root may write")
                       .arg(name, describe(st));
    else if (!folder && st.st_nlink > 1)
        g.unsafe = QStringLiteral("%1 has further names (hard links) that would be given away with it: give the "
                                  "service a folder of its own")
                       .arg(name);
    return g.unsafe.isEmpty();
}

// Whether a user other than root and the service user could replace the
// folder `path` (absolute and clean) by one of their own: through a folder
// above it that they may write into, unless that folder is sticky and the
// entry below it is root's or the service's (as a folder of the service's
// own in /tmp). The part of `path` that does not exist yet counts as made
// by the install, as root.
bool checkChain(const QString &path, const Grant &g, QString *error)
{
    QString parent = QStringLiteral("/");
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString child = (parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/')) + part;
        const QByteArray p = QFile::encodeName(parent), c = QFile::encodeName(child);
        struct stat ps {}, cs {};
        if (::stat(p.constData(), &ps) != 0) {
            *error = systemError(p);
            return false;
        }
        const bool exists = ::lstat(c.constData(), &cs) == 0;
        if (!exists && errno != ENOENT) {
            *error = systemError(c);
            return false;
        }
        const bool pinned = (ps.st_mode & S_ISVTX) && (!exists || trustedUser(cs.st_uid, g));
        const bool accessList = hasAccessList(-1, p.constData(), kAccessAcl);
        if (!trustedUser(ps.st_uid, g) || (othersMayWriteInto(ps, accessList, g) && !pinned)) {
            *error = QStringLiteral("the folder %1 could be replaced by users other than root and the service user, "
                                    "who may write into %2 (%3%4): give the service a folder whose parent folders "
                                    "only root may change")
                         .arg(path, parent, describe(ps),
                              accessList ? QStringLiteral(", an access control list") : QString());
            return false;
        }
        if (!exists)
            break;
        parent = child;
    }
    return true;
}

// Gives the open entry `fd` to the service, or puts back what it had.
bool changeEntry(int fd, bool folder, Grant &g, Pass pass)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (!folder && !S_ISREG(st.st_mode)) {
        errno = EINVAL; // swapped for another kind meanwhile: not given away
        return false;
    }
    const std::pair key{st.st_dev, st.st_ino};
    if (pass == Pass::PutBack) {
        const auto it = g.originals.find(key);
        return it == g.originals.end()
            || (::fchown(fd, it->second.uid, it->second.gid) == 0 && ::fchmod(fd, it->second.mode) == 0);
    }
    g.originals.try_emplace(key, Original{st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)});
    // The service's user and group may read and write; others keep at most
    // reading, and a file no set-ID bit (the change of owner has just
    // cleared them: setting them again would make it the service's program).
    const mode_t keep = folder ? mode_t(S_ISVTX | 0775) : mode_t(0775);
    const mode_t add = folder ? (S_ISGID | S_IRWXU | S_IRWXG) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP);
    return ::fchown(fd, g.uid, g.gid) == 0 && ::fchmod(fd, (st.st_mode & keep) | add) == 0;
}

// One pass over `fd` (the open folder `path`, `depth` folders below the
// one given). Entries are reached relative to their folder and never
// through a symbolic link, so nothing outside the folders changes hands.
// Check and Give stop at the first entry that is not Corvane's or the
// first failure; PutBack goes on past failures, so that it puts back all
// it can. False: stop.
bool walk(int fd, const QByteArray &path, Grant &g, Pass pass, int depth = 0)
{
    auto failed = [&](const QByteArray &where) {
        if (g.error.isEmpty())
            g.error = systemError(where);
        return pass == Pass::PutBack;
    };
    if (pass == Pass::Check && !safeToGive(fd, true, path, g))
        return false;
    if (pass != Pass::Check && !changeEntry(fd, true, g, pass) && !failed(path))
        return false;
    const int listFd = ::dup(fd);
    DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        const bool goOn = failed(path);
        if (listFd >= 0)
            ::close(listFd);
        return goOn;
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
            if (pass == Pass::PutBack)
                continue; // never given
            g.foreign = QString::fromLocal8Bit(full);
            return false;
        }
        const int child = ::openat(fd, name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
        if (child < 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            // Swapped for a link or another kind meanwhile: not given away.
            if (!failed(full))
                return false;
            continue;
        }
        bool goOn = true;
        if (folder)
            goOn = walk(child, full, g, pass, depth + 1);
        else if (pass == Pass::Check)
            goOn = safeToGive(child, false, full, g);
        else if (!changeEntry(child, false, g, pass))
            goOn = failed(full);
        ::close(child);
        if (!goOn)
            return false;
    }
    return true;
}

// "/" and the folders right below it are the system's, however empty.
bool refuseTopLevel(const QString &path, QString *error)
{
    if (path.count(QLatin1Char('/')) >= 2)
        return false;
    *error = QStringLiteral("the folder %1 is not given to the service user: give the service a folder of its own")
                 .arg(path);
    return true;
}

// The nearest of `path` and the folders above it that exists (a link
// counts, wherever it leads).
QString nearestExisting(QString path)
{
    while (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        path = QFileInfo(path).path();
    return path;
}

// A folder the install gives to the service.
struct ServiceFolder {
    QString path; // absolute and clean
    QString real; // links resolved; the part that does not exist yet appended
    Grant grant;
};

// Opens the folder (never through a link) and makes one pass over it.
bool passOver(ServiceFolder &f, Pass pass, QString *error)
{
    if (pass == Pass::PutBack && f.grant.originals.empty())
        return true; // nothing given
    const QByteArray path = QFile::encodeName(f.real);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(path);
        return false;
    }
    f.grant.foreign.clear();
    f.grant.unsafe.clear();
    f.grant.error.clear();
    walk(fd, path, f.grant, pass);
    ::close(fd);
    if (!f.grant.foreign.isEmpty())
        *error = QStringLiteral("the folder %1 holds %2, which is not Corvane's: give the service a folder of its own")
                     .arg(f.real, f.grant.foreign);
    else if (!f.grant.unsafe.isEmpty())
        *error = f.grant.unsafe;
    else if (!f.grant.error.isEmpty())
        *error = f.grant.error;
    return f.grant.foreign.isEmpty() && f.grant.unsafe.isEmpty() && f.grant.error.isEmpty();
}

// Whether the folder may be given to the service, without changing it.
bool checkFolder(ServiceFolder &f, QString *error)
{
    if (refuseTopLevel(f.path, error))
        return false;
    const QString existing = nearestExisting(f.path);
    const QFileInfo there(existing);
    if (!there.isDir()) {
        *error = QStringLiteral("cannot create the folder %1: %2 is not a folder").arg(f.path, existing);
        return false;
    }
    // A folder named through a link is the folder it leads to.
    f.real = QDir::cleanPath(there.canonicalFilePath() + QLatin1Char('/') + f.path.mid(existing.size()));
    if (refuseTopLevel(f.real, error))
        return false;
    // The daemon reaches the folder by the path as written, links and all.
    if (!checkChain(f.path, f.grant, error) || (f.real != f.path && !checkChain(f.real, f.grant, error)))
        return false;
    return existing != f.path || passOver(f, Pass::Check, error);
}

// Makes the folders of `path` that do not exist, noting each in *made.
bool makeFolders(const QString &path, QStringList *made, QString *error)
{
    QStringList missing;
    for (QString p = path; !QFileInfo::exists(p) && !QFileInfo(p).isSymLink(); p = QFileInfo(p).path())
        missing.prepend(p);
    for (const QString &p : missing) {
        const QByteArray name = QFile::encodeName(p);
        if (::mkdir(name.constData(), 0755) != 0) {
            *error = QStringLiteral("cannot create the folder ") + systemError(name);
            return false;
        }
        made->append(p);
    }
    return true;
}

// Units larger than this were not written by -install.
constexpr qint64 kMaxUnitBytes = 64 * 1024;

// The text of an installed unit that the install replaces, so that a
// failed install can put it back.
bool readInstalledUnit(const QString &path, QByteArray *text, QString *error)
{
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isFile()) {
        *error = QStringLiteral("%1 is a link or not a file (a masked unit?): it is left as it is").arg(path);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    *text = f.read(kMaxUnitBytes + 1);
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    if (text->size() > kMaxUnitBytes) {
        *error = QStringLiteral("%1 is larger than any unit this program writes: it is left as it is").arg(path);
        return false;
    }
    return true;
}

bool writeUnit(const QString &path, const QByteArray &text, QString *error)
{
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size()
        && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther)
        && f.commit())
        return true;
    *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
}

QString unitName(const ServiceSettings &s) { return s.serviceName + QStringLiteral(".service"); }

// Disables the unit (stopping it), removes it and reloads systemd.
bool removeUnit(const ServiceSettings &s, ServiceSystem &sys, bool *reloaded, QString *error)
{
    QString ignored; // a unit that is not enabled cannot be disabled: that is fine
    sys.systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unitName(s)}, &ignored);
    QFile f(serviceUnitPath(s));
    if (f.exists() && !f.remove()) {
        *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    if (!sys.systemctl({QStringLiteral("daemon-reload")}, error))
        return false;
    *reloaded = true;
    return true;
}

// What one install has changed so far, to be put back when it fails.
struct Journal {
    Journal(ServiceSystem &system, const ServiceSettings &settings) : sys(system), s(settings) {}
    ServiceSystem &sys;
    const ServiceSettings &s;
    std::optional<QByteArray> replaced; // the unit installed before
    bool replacedEnabled = false, replacedActive = false, replacedRemoved = false;
    bool userCreated = false;
    QStringList made;                   // folders made, in that order
    std::vector<ServiceFolder *> given; // folders given, in that order
    bool unitWritten = false;
    bool enabling = false;
    bool reloaded = false; // systemd has read a changed set of units

    // Puts back everything, the latest change first; says what could not
    // be put back.
    QStringList rollBack()
    {
        QStringList left;
        auto attempt = [&](const std::function<bool(QString *)> &step) {
            QString why;
            if (!step(&why))
                left << why;
        };
        const QString unit = unitName(s);
        const QString path = serviceUnitPath(s);
        if (enabling)
            attempt([&](QString *e) { return sys.systemctl({QStringLiteral("disable"), unit}, e); });
        if (unitWritten)
            attempt([&](QString *e) {
                QFile f(path);
                if (f.remove())
                    return true;
                *e = QStringLiteral("%1: %2").arg(path, f.errorString());
                return false;
            });
        for (auto f = given.rbegin(); f != given.rend(); ++f)
            attempt([&](QString *e) { return passOver(**f, Pass::PutBack, e); });
        for (auto m = made.crbegin(); m != made.crend(); ++m)
            attempt([&](QString *e) {
                const QByteArray name = QFile::encodeName(*m);
                if (::rmdir(name.constData()) == 0)
                    return true;
                *e = systemError(name);
                return false;
            });
        if (userCreated)
            attempt([&](QString *e) { return sys.removeUser(kServiceUser, e); });
        if (replacedRemoved)
            attempt([&](QString *e) { return writeUnit(path, *replaced, e); });
        if (reloaded)
            attempt([&](QString *e) { return sys.systemctl({QStringLiteral("daemon-reload")}, e); });
        if (replacedRemoved && replacedEnabled)
            attempt([&](QString *e) { return sys.systemctl({QStringLiteral("enable"), unit}, e); });
        if (replacedRemoved && replacedActive)
            attempt([&](QString *e) { return sys.systemctl({QStringLiteral("start"), unit}, e); });
        return left;
    }
};

} // namespace

bool isServiceInstalled(const ServiceSettings &s) { return QFileInfo::exists(serviceUnitPath(s)); }

bool installService(const ServiceSettings &s, ServiceSystem &sys, const QString &program,
                    const QString &systemFolder, const QString &logFolder, const std::function<void()> &pause,
                    QString *error)
{
    // Every check first: a refused install changes nothing.
    if (const QString why = validateServiceSettings(s); !why.isEmpty()) {
        *error = why;
        return false;
    }
    for (const QString &path : {program, systemFolder}) {
        if (hasControl(path)) {
            *error = QStringLiteral("the path [%1] holds a control character or a line break").arg(path);
            return false;
        }
    }
    const bool userThere = sys.userExists(kServiceUser);
    uint uid = 0, gid = 0;
    if (userThere ? !sys.userIds(kServiceUser, &uid, &gid, error) : !sys.canCreateUser(error))
        return false;
    // What the service writes: its configuration, settings and lock, and
    // its logs.
    ServiceFolder system{QDir::cleanPath(QDir::root().absoluteFilePath(systemFolder)), {}, {}};
    ServiceFolder logs{logFolder.isEmpty() ? QString() : serviceLogFolder(logFolder), {}, {}};
    for (ServiceFolder *f : {&system, &logs}) {
        f->grant.uid = uid;
        f->grant.gid = gid;
    }
    if (!logs.path.isEmpty() && !checkFolder(logs, error))
        return false;
    system.grant.except = QFile::encodeName(logs.real);
    if (!checkFolder(system, error))
        return false;
    const QString unitFolder = QDir(serviceUnitDirectory()).absolutePath();
    const QString unitParent = nearestExisting(unitFolder);
    if (!QFileInfo(unitParent).isDir() || ::access(QFile::encodeName(unitParent).constData(), W_OK) != 0) {
        *error = QStringLiteral("the unit folder %1 cannot be written").arg(unitFolder);
        return false;
    }
    Journal j(sys, s);
    const QString unitPath = serviceUnitPath(s);
    if (QFileInfo::exists(unitPath) || QFileInfo(unitPath).isSymLink()) {
        QByteArray text;
        if (!readInstalledUnit(unitPath, &text, error))
            return false;
        j.replaced = text;
    }

    // The changes, each noted so that a failure puts it back.
    auto fail = [&](QString why) {
        const QStringList left = j.rollBack();
        if (!left.isEmpty())
            why += QStringLiteral("\nNot put back: ") + left.join(QStringLiteral("; "));
        *error = why;
        return false;
    };
    QString why;
    const QString unit = unitName(s);
    if (j.replaced) {
        QString no; // "not enabled", "not running"
        j.replacedEnabled = sys.systemctl({QStringLiteral("is-enabled"), QStringLiteral("--quiet"), unit}, &no);
        j.replacedActive = sys.systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), unit}, &no);
        j.replacedRemoved = true;
        if (!removeUnit(s, sys, &j.reloaded, &why))
            return fail(why);
        pause();
    }
    if (!userThere) {
        if (!sys.createUser(kServiceUser, &why))
            return fail(why);
        j.userCreated = true;
        if (!sys.userIds(kServiceUser, &uid, &gid, &why))
            return fail(why);
    }
    for (ServiceFolder *f : {&system, &logs}) {
        if (f->path.isEmpty())
            continue;
        if (!makeFolders(f->path, &j.made, &why))
            return fail(why);
        f->grant.uid = uid;
        f->grant.gid = gid;
        j.given.push_back(f);
        if (!passOver(*f, Pass::Check, &why) || !passOver(*f, Pass::Give, &why))
            return fail(why);
    }
    if (!makeFolders(unitFolder, &j.made, &why))
        return fail(why);
    if (!writeUnit(unitPath, serviceUnitText(s, program, system.path).toUtf8(), &why))
        return fail(why);
    j.unitWritten = true;
    if (!sys.systemctl({QStringLiteral("daemon-reload")}, &why))
        return fail(why);
    j.reloaded = true;
    if (s.startupMode == QLatin1String("auto")) {
        j.enabling = true;
        if (!sys.systemctl({QStringLiteral("enable"), unit}, &why))
            return fail(why);
    } else if (s.startupMode == QLatin1String("disabled")) {
        if (!sys.systemctl({QStringLiteral("disable"), unit}, &why))
            return fail(why);
    }
    return true;
}

bool uninstallService(const ServiceSettings &s, ServiceSystem &sys, QString *error)
{
    if (const QString why = validateServiceSettings(s); !why.isEmpty()) {
        *error = why;
        return false;
    }
    bool reloaded = false;
    return removeUnit(s, sys, &reloaded, error);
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

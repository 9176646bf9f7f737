#include "daemon/Service.h"

#include "core/ValueReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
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

bool isServiceInstalled(const ServiceSettings &s) { return QFileInfo::exists(serviceUnitPath(s)); }

bool installService(const ServiceSettings &s, ServiceSystem &sys, const QString &program,
                    const QString &systemFolder, QString *error)
{
    if (const QString why = validateServiceSettings(s); !why.isEmpty()) {
        *error = why;
        return false;
    }
    if (!sys.userExists(kServiceUser) && !sys.createUser(kServiceUser, error))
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

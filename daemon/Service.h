// Running the daemon as a system service: the settings the manager stores
// for it, the systemd unit that "-install" writes, and the notifications
// a service sends to systemd.
#pragma once

#include "core/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvd {

struct ServiceSettings {
    QString serviceName = QStringLiteral("Corvane");
    QString displayName = QStringLiteral("Corvane");
    QString dependOnService = QStringLiteral("RPCSS");
    QString dependOnGroup;
    QString startupMode = QStringLiteral("manual"); // "auto", "manual" or "disabled"
};

// The "Daemon/Service" values with their defaults: empty values take the
// default, "Automatic" becomes "auto", every start mode is lower-cased.
ServiceSettings readServiceSettings(const corvane::SettingsStore &store);
// Empty when every value may go into a unit; otherwise why not.
QString validateServiceSettings(const ServiceSettings &s);

// The account the service runs as: never root.
inline const QString kServiceUser = QStringLiteral("corvane");

// The folder units are written to: $CORVANE_SYSTEMD_DIR, else the system's.
QString serviceUnitDirectory();
QString serviceUnitPath(const ServiceSettings &s);

// The unit text for the daemon at `program` with its settings in
// `systemFolder`. The settings must have been validated.
QString serviceUnitText(const ServiceSettings &s, const QString &program, const QString &systemFolder);

// What installing touches outside the unit file; tests replace it.
class ServiceSystem {
public:
    virtual ~ServiceSystem() = default;
    virtual bool userExists(const QString &user) = 0;
    // Whether a missing user can be created, and removed again should the
    // install fail later; false with the reason.
    virtual bool canCreateUser(QString *error) = 0;
    virtual bool createUser(const QString &user, QString *error) = 0;
    virtual bool removeUser(const QString &user, QString *error) = 0;
    // systemctl with these arguments; true when it is not installed at all.
    virtual bool systemctl(const QStringList &args, QString *error) = 0;
    // The user's numeric ids; false with the reason when it has none.
    virtual bool userIds(const QString &user, uint *uid, uint *gid, QString *error) = 0;
};

// The machine's own: getent, useradd, userdel and systemctl.
class HostServiceSystem : public ServiceSystem {
public:
    bool userExists(const QString &user) override;
    bool canCreateUser(QString *error) override;
    bool createUser(const QString &user, QString *error) override;
    bool removeUser(const QString &user, QString *error) override;
    bool systemctl(const QStringList &args, QString *error) override;
    bool userIds(const QString &user, uint *uid, uint *gid, QString *error) override;
};

// The log folder the service writes, as its configuration names it (the
// service works in "/"); empty when the configuration names none.
QString serviceLogFolder(const QString &logDirectory);

bool isServiceInstalled(const ServiceSettings &s);
// Installs the service: creates the service user when missing, gives it
// the system folder and the log folder (when not empty), writes the unit
// (atomically), reloads systemd and enables the unit when it starts
// automatically or disables it when its start mode is "disabled". An
// installed unit of the same name is removed first, then `pause` runs.
//
// Every check comes before the first change, so a refused install has
// changed nothing. When a later step fails, what the install has changed
// is put back: the unit it wrote (and systemd's view of it), the unit it
// replaced (enabled and running again as before), the folders it made, the
// owners and modes it gave, the user it created. *error says why, and what
// could not be put back.
//
// The folders are owned by the user's group with the set-group-ID bit, and
// Corvane's files in them are readable and writable by that group, so
// files that root saves there later (the manager's) stay the service's. A
// folder that holds anything else, or "/" or a folder right below it, is
// refused: its other files would be the service's to replace.
bool installService(const ServiceSettings &s, ServiceSystem &sys, const QString &program,
                    const QString &systemFolder, const QString &logFolder, const std::function<void()> &pause,
                    QString *error);
// Disables the unit, removes it and reloads systemd.
bool uninstallService(const ServiceSettings &s, ServiceSystem &sys, QString *error);

// Sends a state ("READY=1", "STOPPING=1", ...) to systemd through
// $NOTIFY_SOCKET; false when not started by systemd or the send failed.
bool notifyServiceManager(const QByteArray &state);
bool runningUnderServiceManager();

} // namespace corvd

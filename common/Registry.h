// Registry access for the manager and the plug-ins: single text values of
// keys such as "Software\Velmora\Corvane\Manager", kept in the settings
// store (registry.ini in the system folder). A key path below the product
// key "Software\Velmora\Corvane" becomes the group of that name ("Daemon",
// "Daemon/Service", "Manager/History"); the product key itself is the group
// "Corvane"; any other path keeps its parts joined by "/".
#pragma once

#include "core/SettingsStore.h"

#include <QString>
#include <QStringList>

namespace corvane {

// Settings group of a key path; leading "\" characters are ignored.
QString registryGroup(const QString &keyPath);

// The value with leading and trailing blanks removed; an empty text when
// the key or the value does not exist. Creates nothing. Values of any
// length are read whole.
QString getRegistryValue(const SettingsStore &store, const QString &keyPath, const QString &name);
QString getRegistryValue(const QString &keyPath, const QString &name);

// Writes the value, creating the key as needed. 0 on success; otherwise a
// non-zero result, the reason in *error, and a warning on standard error.
int setRegistryValue(SettingsStore &store, const QString &keyPath, const QString &name,
                     const QString &value, QString *error = nullptr);
int setRegistryValue(const QString &keyPath, const QString &name, const QString &value,
                     QString *error = nullptr);

inline const QString kDaemonKey = QStringLiteral("Software\\Velmora\\Corvane\\Daemon");
inline const QString kDaemonServiceKey = QStringLiteral("Software\\Velmora\\Corvane\\Daemon\\Service");

// Writes the daemon's access settings of this computer: "AccessList" (the
// non-empty entries joined by ";") and "DefaultAccess" (this computer's name
// in upper case and "Deny" or "Grant"), both scrambled with `key`. False
// with the reason in *error when either write failed.
bool saveAccessList(SettingsStore &store, const QStringList &entries, bool deny, const QString &key,
                    QString *error = nullptr);

// The daemon's service settings of this computer, all five written (empty
// ones too). False with the reason in *error when a write failed.
struct ServiceSettings {
    QString ServiceName = QStringLiteral("Corvane");
    QString DisplayName = QStringLiteral("Corvane");
    QString DependOnService = QStringLiteral("RPCSS");
    QString DependOnGroup;
    QString StartupMode = QStringLiteral("Manual"); // "Manual", "Automatic", "Disabled"
};
bool saveServiceSettings(SettingsStore &store, const ServiceSettings &settings, QString *error = nullptr);

} // namespace corvane

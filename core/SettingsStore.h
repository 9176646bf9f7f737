// Machine-local settings of every program: one INI file, "registry.ini" in
// the system folder, with groups named after the key path below the
// product key ("Daemon", "Daemon/Service", "Manager", "Manager/History",
// "Corvane" for values shared by all programs).
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace corvane {

// The system folder: $CORVANE_SYSTEM_DIR when set, else /etc/corvane for
// root and $XDG_CONFIG_HOME/corvane (~/.config/corvane) for other users.
// It also holds the default configuration file "corv5.ini".
QString systemFolder();
// The same rule for another process: `env` reads one of its environment
// variables, `root` says whether it runs as root.
QString systemFolderFrom(const std::function<QString(const char *)> &env, bool root);

// Path of the default configuration file in the system folder.
QString defaultConfigPath();

class SettingsStore {
public:
    // The store in the system folder, or one at an explicit path (tests).
    SettingsStore();
    explicit SettingsStore(const QString &iniPath);

    QString path() const { return path_; }

    // Reads a value; `fallback` when the group or value does not exist.
    QString value(const QString &group, const QString &name, const QString &fallback = {}) const;
    bool contains(const QString &group, const QString &name) const;

    // Writes one value. The file is replaced atomically; false (with a
    // reason in *error) when it could not be written.
    bool setValue(const QString &group, const QString &name, const QString &value,
                  QString *error = nullptr);
    bool remove(const QString &group, const QString &name, QString *error = nullptr);

private:
    QString path_;
};

// The scramble key shared by the daemon and the manager: value "ScrambleKey"
// in group "Corvane", 20 characters, default "Corvane-Scramble-Key".
inline const QString kDefaultScrambleKey = QStringLiteral("Corvane-Scramble-Key");
QString scrambleKey(const SettingsStore &store);
QString scrambleKey(); // from the system folder's store

} // namespace corvane

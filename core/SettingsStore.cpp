/*
 * Works out which folder holds the settings and reads or changes single values in an INI file
 * there. A store keeps only its path: reads build a short-lived QSettings on the file itself,
 * while changes go through one helper that edits a sibling copy and renames it over the original.
 * A reader in another process therefore meets the old file or the new one, not a half-written mix.
 */
#include "core/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace corvane {

// An empty variable counts as unset. Root skips XDG_CONFIG_HOME and HOME; for another user with
// only HOME=/home/u the result is /home/u/.config/corvane.
QString systemFolderFrom(const std::function<QString(const char *)> &env, bool root)
{
    const QString dir = env("CORVANE_SYSTEM_DIR");
    if (!dir.isEmpty())
        return dir;
    if (root)
        return QStringLiteral("/etc/corvane");
    QString base = env("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = env("HOME") + QStringLiteral("/.config");
    return base + QStringLiteral("/corvane");
}

QString systemFolder()
{
    return systemFolderFrom(
        [](const char *name) {
            // Qt finds the home folder also where HOME is unset.
            if (qstrcmp(name, "HOME") == 0)
                return QDir::homePath();
            return QString::fromLocal8Bit(qgetenv(name));
        },
        ::geteuid() == 0);
}

QString defaultConfigPath() { return systemFolder() + QStringLiteral("/corv5.ini"); }

SettingsStore::SettingsStore() : path_(systemFolder() + QStringLiteral("/registry.ini")) {}

SettingsStore::SettingsStore(const QString &iniPath) : path_(iniPath) {}

static QString key(const QString &group, const QString &name)
{
    // QSettings treats "/" as the group separator, so "Daemon/Service" and "X" address X in a
    // nested group; an empty group means a top-level value.
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

QString SettingsStore::value(const QString &group, const QString &name, const QString &fallback) const
{
    QSettings s(path_, QSettings::IniFormat);
    const QVariant v = s.value(key(group, name));
    // Validity, not emptiness, selects the fallback: a value stored as empty text comes back
    // empty.
    return v.isValid() ? v.toString() : fallback;
}

bool SettingsStore::contains(const QString &group, const QString &name) const
{
    QSettings s(path_, QSettings::IniFormat);
    return s.contains(key(group, name));
}

namespace {
// QSettings writes in place; to replace the file atomically the change is
// made on a copy, which then goes over the original in one rename.
bool writeThroughCopy(const QString &path, const std::function<void(QSettings &)> &change,
                      QString *error)
{
    const QFileInfo fi(path);
    if (!QDir().mkpath(fi.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(fi.absolutePath());
        return false;
    }
    const QString tmp = path + QStringLiteral(".tmp");
    // QFile::copy refuses to overwrite, so a copy left by an interrupted run must go first.
    QFile::remove(tmp);
    // A missing original is no error: the change then starts from an empty file.
    if (fi.exists() && !QFile::copy(path, tmp)) {
        if (error)
            *error = QStringLiteral("cannot copy %1").arg(path);
        return false;
    }
    {
        // The inner scope destroys this object before the rename, so its destructor cannot write
        // to the temporary path afterwards.
        QSettings s(tmp, QSettings::IniFormat);
        change(s);
        // Setting a value returns no result; forcing the write here makes status() reveal a
        // failure while the original is still untouched.
        s.sync();
        if (s.status() != QSettings::NoError) {
            QFile::remove(tmp);
            if (error)
                *error = QStringLiteral("cannot write %1").arg(tmp);
            return false;
        }
    }
    // The copy lies in the same folder, so the rename stays within one file system. Unlike
    // QFile::rename, this call replaces an existing target.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        if (error)
            *error = QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}
} // namespace

bool SettingsStore::setValue(const QString &group, const QString &name, const QString &value,
                             QString *error)
{
    return writeThroughCopy(path_, [&](QSettings &s) { s.setValue(key(group, name), value); }, error);
}

bool SettingsStore::remove(const QString &group, const QString &name, QString *error)
{
    return writeThroughCopy(path_, [&](QSettings &s) { s.remove(key(group, name)); }, error);
}

QString scrambleKey(const SettingsStore &store)
{
    const QString k = store.value(QStringLiteral("Corvane"), QStringLiteral("ScrambleKey"));
    // A key stored as empty text also yields the default, which the fallback of value() would not
    // cover.
    return k.isEmpty() ? kDefaultScrambleKey : k;
}

QString scrambleKey() { return scrambleKey(SettingsStore()); }

} // namespace corvane

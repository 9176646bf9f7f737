/*
 * Maps registry-style key paths to groups of the settings store and reads and writes single text
 * values there. The accessors all pass their path through registryGroup(), so readers and writers
 * of one key meet in the same group. The overloads without a store make one for the single call.
 * The two save functions are built on setRegistryValue() and stop at the first write that fails.
 */
#include "common/Registry.h"

#include "core/RemoteAccess.h"
#include "core/ValueReading.h"

#include <QtGlobal>

namespace corvane {

QString registryGroup(const QString &keyPath)
{
    QString p = keyPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    // With both ends stripped, "\A\B\" and "A\B" name the same group, "A/B".
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    static const QString product = QStringLiteral("Software/Velmora/Corvane");
    if (p.compare(product, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Corvane");
    // The added "/" makes the match end at a whole path part, so a key whose name merely begins
    // like the product key keeps its full path.
    if (p.startsWith(product + QLatin1Char('/'), Qt::CaseInsensitive))
        return p.mid(product.size() + 1);
    return p;
}

QString getRegistryValue(const SettingsStore &store, const QString &keyPath, const QString &name)
{
    return trimBlanks(store.value(registryGroup(keyPath), name));
}

QString getRegistryValue(const QString &keyPath, const QString &name)
{
    return getRegistryValue(SettingsStore(), keyPath, name);
}

int setRegistryValue(SettingsStore &store, const QString &keyPath, const QString &name,
                     const QString &value, QString *error)
{
    QString why;
    // On success *error is left untouched, so a caller must go by the result and not by the text.
    if (store.setValue(registryGroup(keyPath), name, value, &why))
        return 0;
    qWarning("Registry value %s\\%s not written: %s", qPrintable(keyPath), qPrintable(name), qPrintable(why));
    if (error)
        *error = why;
    return 1;
}

int setRegistryValue(const QString &keyPath, const QString &name, const QString &value, QString *error)
{
    SettingsStore store;
    return setRegistryValue(store, keyPath, name, value, error);
}

bool saveAccessList(SettingsStore &store, const QStringList &entries, bool deny, const QString &key,
                    QString *error)
{
    const QString list = access::encodeAccessList(entries, key);
    // The flag changes sense here: encodeDefaultAccess() is handed "grant", so deny = true passes
    // false.
    const QString def = access::encodeDefaultAccess(access::localComputerName(), !deny, key);
    // The && skips the default access when the list was not written, which also keeps the first
    // reason in *error.
    return setRegistryValue(store, kDaemonKey, access::kAccessListValue, list, error) == 0
        && setRegistryValue(store, kDaemonKey, access::kDefaultAccessValue, def, error) == 0;
}

bool saveServiceSettings(SettingsStore &store, const ServiceSettings &s, QString *error)
{
    // Holds pointers to the fields, so s must outlive the loop and no text is copied.
    const std::pair<const char *, const QString *> values[] = {
        {"ServiceName", &s.ServiceName},         {"DisplayName", &s.DisplayName},
        {"DependOnService", &s.DependOnService}, {"DependOnGroup", &s.DependOnGroup},
        {"StartupMode", &s.StartupMode}};
    for (const auto &[name, value] : values)
        if (setRegistryValue(store, kDaemonServiceKey, QString::fromLatin1(name), *value, error) != 0)
            return false;
    return true;
}

} // namespace corvane

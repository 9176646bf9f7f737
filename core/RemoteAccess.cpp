/*
 * Decides whether an address may manage the daemon, and converts the two settings behind that
 * decision to and from scrambled text. The decode functions read what the encode functions wrote
 * under the same key, and isGranted combines their two results.
 */
#include "core/RemoteAccess.h"

#include "core/Scramble.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace corvane::access {

QString localComputerName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("N/A") : name;
}

QString encodeAccessList(const QStringList &entries, const QString &key)
{
    QStringList kept;
    for (const QString &e : entries)
        if (!e.isEmpty())
            kept << e;
    return scrambleText(kept.join(QLatin1Char(';')), key);
}

QString encodeDefaultAccess(const QString &computerName, bool grant, const QString &key)
{
    return scrambleText(computerName.toUpper() + (grant ? QStringLiteral("Grant") : QStringLiteral("Deny")), key);
}

QStringList decodeAccessList(const QString &stored, const QString &key)
{
    const QString plain = unscrambleText(stored, key);
    // Splitting an empty text would give one empty entry instead of none.
    if (plain.isEmpty())
        return {};
    return plain.split(QLatin1Char(';'));
}

bool decodeDefaultGrant(const QString &stored, const QString &computerName, const QString &key)
{
    return unscrambleText(stored, key) == computerName.toUpper() + QStringLiteral("Grant");
}

bool entryMatches(const QString &entry, const QString &address)
{
    if (entry.isEmpty())
        return false;
    return address == entry || address.startsWith(entry + QLatin1Char('.'));
}

bool isGranted(const QStringList &entries, bool defaultGrant, const QString &address)
{
    // With a default of grant the listed addresses are the refused ones; with deny they are the
    // admitted ones.
    for (const QString &e : entries)
        if (entryMatches(e, address))
            return !defaultGrant;
    return defaultGrant;
}

bool isValidEntry(const QString &entry)
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){0,3}$"));
    if (!re.match(entry).hasMatch())
        return false;
    // The pattern allows at most three digits, so toInt cannot overflow; 999 passes the pattern
    // and fails here.
    for (const QString &octet : entry.split(QLatin1Char('.')))
        if (octet.toInt() > 255)
            return false;
    return true;
}

} // namespace corvane::access

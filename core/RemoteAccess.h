// Who may manage a daemon remotely: a default (grant or deny everybody) and
// a list of address prefixes that are exceptions to it. Both are kept in the
// settings of the daemon's computer, group "Daemon", values "AccessList" and
// "DefaultAccess", always scrambled. The manager writes them, the daemon
// reads them; both use these functions.
#pragma once

#include <QString>
#include <QStringList>

namespace corvane::access {

inline const QString kGroup = QStringLiteral("Daemon");
inline const QString kAccessListValue = QStringLiteral("AccessList");
inline const QString kDefaultAccessValue = QStringLiteral("DefaultAccess");

// The computer's name as the system reports it; "N/A" when it has none.
QString localComputerName();

// The stored forms. An empty list is stored as an empty text; empty entries
// are left out. The default names the computer: its name in upper case and
// "Grant" or "Deny".
QString encodeAccessList(const QStringList &entries, const QString &key);
QString encodeDefaultAccess(const QString &computerName, bool grant, const QString &key);

// The entries in stored order (an empty stored text gives none; a trailing
// ";" gives an empty last entry, which matches nobody).
QStringList decodeAccessList(const QString &stored, const QString &key);
// True only for this computer's name followed by "Grant": a missing value,
// "Deny" and a value copied from another computer all deny.
bool decodeDefaultGrant(const QString &stored, const QString &computerName, const QString &key);

// An entry covers whole octets: "10.1" matches 10.1.0.5, not 10.10.0.5.
bool entryMatches(const QString &entry, const QString &address);
// The first matching entry turns the default round; no match keeps it.
bool isGranted(const QStringList &entries, bool defaultGrant, const QString &address);

// An entry as the manager accepts it: one to four decimal octets (0..255)
// joined by ".", without a trailing ".".
bool isValidEntry(const QString &entry);

} // namespace corvane::access

/*
 * Decides whether an IPv4 address may manage the daemon, using two values from the settings store.
 * loadAccessList() must run first: until then the list is empty and the default access is no
 * "GRANT".
 */
#include "daemon/AccessControl.h"

#include "core/RemoteAccess.h"
#include "core/Scramble.h"
#include "core/SettingsStore.h"

namespace corvd {

using namespace corvane;

namespace acc = corvane::access;

AccessControl::AccessControl(corvane::SettingsStore &registry) : registry_(registry) {}
AccessControl::~AccessControl() = default;

static QString readTrimmed(corvane::SettingsStore &store, const QString &name)
{
    QString v = store.value(acc::kGroup, name);
    while (v.startsWith(QLatin1Char(' ')))
        v.remove(0, 1);
    while (v.endsWith(QLatin1Char(' ')))
        v.chop(1);
    return v;
}

void AccessControl::loadAccessList()
{
    const QString key = corvane::scrambleKey(registry_);
    accessList_ = acc::decodeAccessList(readTrimmed(registry_, acc::kAccessListValue), key);
    // The default grant is decoded with this computer's name as well as the key, so the name goes
    // into the result.
    const bool grant = acc::decodeDefaultGrant(readTrimmed(registry_, acc::kDefaultAccessValue),
                                               getLocalComputerName(), key);
    defaultAccess_ = grant ? QStringLiteral("GRANT") : QStringLiteral("DENY");
}

bool AccessControl::isRemoteAccessGranted(const QString &address)
{
    // Compares with the exact text that loadAccessList() stores, so both places must keep the same
    // spelling.
    return acc::isGranted(accessList_, defaultAccess_ == QLatin1String("GRANT"), address);
}

QString AccessControl::getLocalComputerName() { return acc::localComputerName(); }

} // namespace corvd

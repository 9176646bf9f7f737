// Who may manage the daemon remotely: the access list and the default
// access, read from the settings at every configuration load.
#pragma once

#include "daemon/StateFwd.h"

#include <QString>
#include <QStringList>
#include <array>

namespace corvane {
class SettingsStore;
}

namespace corvd {

class AccessControl {
public:
    explicit AccessControl(corvane::SettingsStore &registry);
    ~AccessControl();

    // Reads "AccessList" and "DefaultAccess" of group "Daemon" into the
    // access list and the default access ("GRANT" or "DENY"). Unreadable or
    // missing values give no entries and "DENY".
    void loadAccessList();
    // The sender's dotted IPv4 address.
    bool isRemoteAccessGranted(const QString &address);
    QString getLocalComputerName();

    const QStringList &accessList() const { return accessList_; }
    const QString &defaultAccess() const { return defaultAccess_; }

private:
    corvane::SettingsStore &registry_;
    QStringList accessList_;
    QString defaultAccess_;
};

} // namespace corvd

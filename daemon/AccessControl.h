// Who may manage the daemon remotely: the access list and the default
// access, read from the settings at every configuration load.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class AccessControl {
public:
    explicit AccessControl(Engine &engine);
    ~AccessControl();

    // Reads "AccessList" and "DefaultAccess" of group "Daemon" into
    // st.accessList and st.defaultAccess ("GRANT" or "DENY"). Unreadable or
    // missing values give no entries and "DENY".
    void loadAccessList();
    // The sender's dotted IPv4 address.
    bool isRemoteAccessGranted(const QString &address);
    QString getLocalComputerName();

private:
    Engine &e_;
};

} // namespace corvd

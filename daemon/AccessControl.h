// Who may manage the daemon remotely.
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

    void loadAccessList();
    bool isRemoteAccessGranted(const QString &address);
    QString getLocalComputerName();

private:
    Engine &e_;
};

} // namespace corvd

// The remote-management server and the configuration transfer.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class RemoteServer {
public:
    explicit RemoteServer(Engine &engine);
    ~RemoteServer();

    void bindRemoteSocket();
    void sendRemoteMessage(const QString &record);

private:
    Engine &e_;
};

} // namespace corvd

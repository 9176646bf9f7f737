#include "daemon/RemoteServer.h"

#include "daemon/Engine.h"

namespace corvd {

RemoteServer::RemoteServer(Engine &engine) : e_(engine) {}
RemoteServer::~RemoteServer() = default;

void RemoteServer::bindRemoteSocket()
{
}

void RemoteServer::sendRemoteMessage(const QString &record)
{
}

} // namespace corvd

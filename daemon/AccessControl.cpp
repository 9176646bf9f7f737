#include "daemon/AccessControl.h"

#include "daemon/Engine.h"

namespace corvd {

AccessControl::AccessControl(Engine &engine) : e_(engine) {}
AccessControl::~AccessControl() = default;

void AccessControl::loadAccessList()
{
}

bool AccessControl::isRemoteAccessGranted(const QString &address)
{
    return false;
}

QString AccessControl::getLocalComputerName()
{
    return {};
}

} // namespace corvd

/*
 * Ties the module runner to its Engine: the constructor just stores the reference, so the Engine
 * has to outlive this object.
 */
#include "daemon/UserModules.h"

#include "daemon/Engine.h"

namespace corvd {

UserModules::UserModules(Engine &engine) : e_(engine) {}
UserModules::~UserModules() = default;

void UserModules::runUserDefinedModule(const QString &name, const QString &commandLine, const QString &runState, int timeout, const QString &argument, const QString &wait, const QString &trapError, const QString &terminateTimeout)
{
}

} // namespace corvd

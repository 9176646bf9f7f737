#include "daemon/Startup.h"

#include "daemon/Engine.h"

namespace corvd {

Startup::Startup(Engine &engine) : e_(engine) {}
Startup::~Startup() = default;

void Startup::main(const QString &commandLine)
{
}

void Startup::initDaemon(const QString &commandLine)
{
}

void Startup::checkCommandLine(const QString &commandLine)
{
}

void Startup::autoStarting()
{
}

} // namespace corvd

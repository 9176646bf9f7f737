#include "daemon/Processing.h"

#include "daemon/Engine.h"

namespace corvd {

Processing::Processing(Engine &engine) : e_(engine) {}
Processing::~Processing() = default;

void Processing::controlProcessing(const QString &action)
{
}

void Processing::startProcessing()
{
}

void Processing::stopDaemon()
{
}

void Processing::shutdownDaemon()
{
}

void Processing::endProgram()
{
}

void Processing::startManager()
{
}

void Processing::waitSeconds(int n)
{
}

void Processing::waitTenths(int n)
{
}

} // namespace corvd

#include "daemon/PluginHost.h"

#include "daemon/Engine.h"

namespace corvd {

PluginHost::PluginHost(Engine &engine) : e_(engine) {}
PluginHost::~PluginHost() = default;

void PluginHost::loadModuleList()
{
}

void PluginHost::listPluginFiles(const QString &folder)
{
}

void PluginHost::executePluginCommand(const ModuleEntry &entry, const std::array<QString, 31> &params)
{
}

} // namespace corvd

/*
 * Binds the store to its engine, which must outlive it because only a reference is kept.
 */
#include "daemon/ConfigStore.h"

#include "daemon/Engine.h"

namespace corvd {

ConfigStore::ConfigStore(Engine &engine) : e_(engine) {}
ConfigStore::~ConfigStore() = default;

bool ConfigStore::isPlainConfigFile(const QString &path)
{
    return false;
}

void ConfigStore::reloadConfiguration()
{
}

void ConfigStore::saveConfiguration()
{
}

} // namespace corvd

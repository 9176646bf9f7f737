// The configuration file as the daemon loads and saves it.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class ConfigStore {
public:
    explicit ConfigStore(Engine &engine);
    ~ConfigStore();

    bool isPlainConfigFile(const QString &path);
    void reloadConfiguration();
    void saveConfiguration();

private:
    Engine &e_;
};

} // namespace corvd

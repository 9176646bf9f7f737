// The plug-in host: the command table and the execution of plug-in commands.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class PluginHost {
public:
    explicit PluginHost(Engine &engine);
    ~PluginHost();

    void loadModuleList();
    void listPluginFiles(const QString &folder);
    void executePluginCommand(const ModuleEntry &entry, const std::array<QString, 31> &params);

private:
    Engine &e_;
};

} // namespace corvd

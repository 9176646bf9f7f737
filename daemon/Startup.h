// From process start to a running or waiting daemon.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class Startup {
public:
    explicit Startup(Engine &engine);
    ~Startup();

    void main(const QString &commandLine);
    void initDaemon(const QString &commandLine);
    void checkCommandLine(const QString &commandLine);
    void autoStarting();

private:
    Engine &e_;
};

} // namespace corvd

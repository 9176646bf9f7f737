// Processing control, waits and the orderly end of the program.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class Processing {
public:
    explicit Processing(Engine &engine);
    ~Processing();

    void controlProcessing(const QString &action);
    void startProcessing();
    void stopDaemon();
    void shutdownDaemon();
    void endProgram();
    void startManager();
    void waitSeconds(int n);
    void waitTenths(int n);

private:
    Engine &e_;
};

} // namespace corvd

// User-defined modules: configured external programs run as script commands.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class UserModules {
public:
    explicit UserModules(Engine &engine);
    ~UserModules();

    void runUserDefinedModule(const QString &name, const QString &commandLine, const QString &runState, int timeout, const QString &argument, const QString &wait, const QString &trapError, const QString &terminateTimeout);

private:
    Engine &e_;
};

} // namespace corvd

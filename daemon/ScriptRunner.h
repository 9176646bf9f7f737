// The command-script interpreter.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class ScriptRunner {
public:
    explicit ScriptRunner(Engine &engine);
    ~ScriptRunner();

    void executeCommandScript();
    void executeForkedCommandScript();

private:
    Engine &e_;
};

} // namespace corvd

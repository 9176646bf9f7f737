// The workflow commands IfThenElse, DoWhile, ForkDirwatcher and ErrorAction, and the process and window tests they use.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class Workflow {
public:
    explicit Workflow(Engine &engine);
    ~Workflow();

    void runIfThenElse(const std::array<QString, 31> &params);
    void runDoWhile(const std::array<QString, 31> &params);
    void runForkDirwatcher(const QString &name, const QString &commandsOnly);
    void runErrorAction(const std::array<QString, 31> &params);
    bool isProcessRunning(const QString &text);
    bool isProcessRunningTwice(const QString &text);
    bool windowExists(const QString &title);

private:
    Engine &e_;
};

} // namespace corvd

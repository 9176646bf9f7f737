#include "daemon/Workflow.h"

#include "daemon/Engine.h"

namespace corvd {

Workflow::Workflow(Engine &engine) : e_(engine) {}
Workflow::~Workflow() = default;

void Workflow::runIfThenElse(const std::array<QString, 31> &params)
{
}

void Workflow::runDoWhile(const std::array<QString, 31> &params)
{
}

void Workflow::runForkDirwatcher(const QString &name, const QString &commandsOnly)
{
}

void Workflow::runErrorAction(const std::array<QString, 31> &params)
{
}

bool Workflow::isProcessRunning(const QString &text)
{
    return false;
}

bool Workflow::isProcessRunningTwice(const QString &text)
{
    return false;
}

bool Workflow::windowExists(const QString &title)
{
    return false;
}

} // namespace corvd

#include "daemon/ScriptRunner.h"

#include "daemon/Engine.h"

namespace corvd {

ScriptRunner::ScriptRunner(Engine &engine) : e_(engine) {}
ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::executeCommandScript()
{
}

void ScriptRunner::executeForkedCommandScript()
{
}

} // namespace corvd

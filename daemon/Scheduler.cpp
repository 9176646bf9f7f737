#include "daemon/Scheduler.h"

#include "daemon/Engine.h"

namespace corvd {

Scheduler::Scheduler(Engine &engine) : e_(engine) {}
Scheduler::~Scheduler() = default;

void Scheduler::initEventTimers()
{
}

void Scheduler::pollingTick()
{
}

void Scheduler::wakeUpTick()
{
}

void Scheduler::idleTick()
{
}

bool Scheduler::isRunDay()
{
    return false;
}

QString Scheduler::dayOfWeekToday()
{
    return {};
}

QString Scheduler::weekNumberToday()
{
    return {};
}

} // namespace corvd

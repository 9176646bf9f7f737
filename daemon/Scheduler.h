// Schedules, the polling loop, the wake-up and idle timers.
#pragma once

#include "daemon/State.h"

#include <QString>
#include <array>

namespace corvd {

class Engine;

class Scheduler {
public:
    explicit Scheduler(Engine &engine);
    ~Scheduler();

    void initEventTimers();
    void pollingTick();
    void wakeUpTick();
    void idleTick();
    bool isRunDay();
    QString dayOfWeekToday();
    QString weekNumberToday();

private:
    Engine &e_;
};

} // namespace corvd

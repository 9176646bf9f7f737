#include "plugins/framework/WorkEvents.h"

#include <memory>

namespace corvane::plugin {

platform::EventWait eventWait(Work &w)
{
    // Time as the host counts it: the sum of the waits it served, so that a
    // host on a simulated clock times the wait the same way.
    auto waited = std::make_shared<qint64>(0);
    platform::EventWait ev;
    ev.nowMs = [waited] { return *waited; };
    // The host's wait ends once `done` holds: a child's end wakes it
    // through the child's notifier.
    ev.pumpFor = [&w, waited](int ms, const std::function<bool()> &done) {
        qint64 took = 0;
        w.waitUntil(ms, done, &took);
        *waited += took;
    };
    ev.cancelled = [&w] { return w.stopRequested(); };
    return ev;
}

} // namespace corvane::plugin

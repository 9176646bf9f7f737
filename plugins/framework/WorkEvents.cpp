#include "plugins/framework/WorkEvents.h"

#include <algorithm>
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
    // through the child's notifier. A host that is ending waits no more and
    // answers at once: that wait counts whole, so that a limit on this
    // clock (a termination's grace) still runs out.
    ev.pumpFor = [&w, waited](int ms, const std::function<bool()> &done) {
        qint64 took = 0;
        if (!w.waitUntil(ms, done, &took))
            took = std::max(ms, 0);
        *waited += took;
    };
    ev.cancelled = [&w] { return w.stopRequested(); };
    return ev;
}

} // namespace corvane::plugin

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
    // The host's wait has no early end of its own: short slices let a
    // finished child end the wait promptly, and each slice sleeps in the
    // host's event loop rather than spinning.
    ev.pumpFor = [&w, waited](int ms, const std::function<bool()> &done) {
        const qint64 until = *waited + ms;
        while (!done() && *waited < until) {
            const int slice = int(std::min<qint64>(until - *waited, 25));
            *waited += slice;
            if (!w.wait(slice))
                return;
        }
    };
    ev.cancelled = [&w] { return w.stopRequested(); };
    return ev;
}

} // namespace corvane::plugin

// A host clock that shows a wait running out its slice. Its time moves only
// by the slices that waits run out, each waited for in real time while the
// thread's events are served; a wait that ends because what it waits for
// has happened (a program's end, a reply) takes no time on it.
#pragma once

#include "core/Clock.h"

namespace corvtest {

class SliceClock : public corvane::ManualClock {
public:
    void pumpFor(int ms, const std::function<bool()> &done = {}) override
    {
        bool ended = false;
        corvane::SystemClock().pumpFor(ms, [&] { return ended = done && done(); });
        if (!ended)
            advance(ms);
    }
};

} // namespace corvtest

// A shorter floor on the progress of every server connection (FTP and
// mail) for the life of a scope, so a test sees a trickling server given up
// within seconds; the floor in force before comes back however the scope
// ends.
#pragma once

#include "NetworkShell.h"

namespace corvtest {

class ShortFloor {
public:
    ShortFloor(int windowMs, qint64 bytes)
    {
        corvane::plugin::network::serverFloor() = corvane::platform::ProgressFloor(windowMs, bytes);
    }
    ~ShortFloor() { corvane::plugin::network::serverFloor() = saved_; }
    ShortFloor(const ShortFloor &) = delete;
    ShortFloor &operator=(const ShortFloor &) = delete;

private:
    corvane::platform::ProgressFloor saved_ = corvane::plugin::network::serverFloor();
};

} // namespace corvtest

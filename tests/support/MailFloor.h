// A shorter floor on the progress of mail transfers for the life of a
// scope, so a test sees a trickling server given up within seconds; the
// floor in force before comes back however the scope ends.
#pragma once

#include "MailAccount.h"

namespace corvtest {

class ShortFloor {
public:
    ShortFloor(int windowMs, qint64 bytes)
    {
        corvane::plugins::mail::mailFloor() = corvane::platform::ProgressFloor(windowMs, bytes);
    }
    ~ShortFloor() { corvane::plugins::mail::mailFloor() = saved_; }
    ShortFloor(const ShortFloor &) = delete;
    ShortFloor &operator=(const ShortFloor &) = delete;

private:
    corvane::platform::ProgressFloor saved_ = corvane::plugins::mail::mailFloor();
};

} // namespace corvtest

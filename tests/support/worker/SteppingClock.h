// The worker's stepping test clock: time that moves only when it is read, so that the same run
// reads it at the same points and a wait for a lock another process keeps reaches its time-out
// at once. Single-threaded, as the worker is.
#pragma once

#include <cstdint>

#include "Clock.h"

namespace kwtest {

class SteppingClock final : public kw::ManualClock {
public:
    // Every read of the tick count moves the clock on by stepMs; with withCounter every read of the
    // high-resolution counter too (units of work time their publications by it).
    explicit SteppingClock(std::uint32_t stepMs, bool withCounter = false) : step_(stepMs), withCounter_(withCounter)
    {
    }
    std::uint32_t TickCount() override
    {
        Advance(step_);
        return kw::ManualClock::TickCount();
    }
    std::int64_t PerformanceCounter() override
    {
        if (withCounter_) Advance(step_);
        return kw::ManualClock::PerformanceCounter();
    }

private:
    std::uint32_t step_;
    bool withCounter_;
};

}  // namespace kwtest

/*
 * Gives the process one replaceable time source and the calendar arithmetic behind the manual one.
 * The free functions fetch the current clock through Clock() and forward to it, so a clock
 * installed by SetClock takes effect at the next call; LocalFromUnixSeconds and the frequency
 * query bypass it. ManualClock stores its local time as a millisecond count and turns it into
 * fields through FromMs and CivilFromDays, with ToMs and DaysFromCivil as the way back. One mutex
 * guards its four counters, so a reader cannot catch them halfway through a step.
 */
#include "Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

namespace kw {

namespace {

class SystemClock final : public IClock {
public:
    TLocalDateTime Now() override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm parts{};
        localtime_r(&ts.tv_sec, &parts);
        return TLocalDateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                              parts.tm_min,         parts.tm_sec,     static_cast<int>(ts.tv_nsec / 1000000)};
    }

    // Reads the monotonic clock, which changes to the system date do not move. The cast drops the
    // high bits, so the value wraps after about 49.7 days; unsigned 32-bit subtraction of two
    // ticks still gives the right interval across one wrap.
    uint32_t TickCount() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<uint32_t>(ms);
    }

    int64_t PerformanceCounter() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * kPerformanceFrequency + ts.tv_nsec;
    }

    void Sleep(uint32_t ms) override
    {
        // The nanosecond field must stay below one second, hence the split: 2500 ms becomes 2 s
        // and 500000000 ns.
        timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        // An interrupted nanosleep writes the time still left into req, so the next round sleeps
        // only the remainder.
        while (nanosleep(&req, &req) != 0 && errno == EINTR) {
        }
    }
};

SystemClock& TheSystemClock()
{
    // Never destroyed (static destructors that run at exit may still read the clock), and not
    // on the heap (a library that holds it may be unloaded).
    alignas(SystemClock) static unsigned char storage[sizeof(SystemClock)];
    static SystemClock* clock = new (storage) SystemClock;
    return *clock;
}

std::atomic<IClock*> g_clock{nullptr};

constexpr int64_t kMsPerDay = 86400000;

}  // namespace

// The release store pairs with the acquire load in Clock(): a thread that sees the new pointer
// also sees the clock object as it was built before.
void SetClock(IClock* clock) noexcept { g_clock.store(clock, std::memory_order_release); }

IClock& Clock() noexcept
{
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : TheSystemClock();
}

TLocalDateTime NowLocal() { return Clock().Now(); }

TLocalDateTime LocalFromUnixSeconds(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    if (!localtime_r(&t, &parts)) return TLocalDateTime{1970, 1, 1, 0, 0, 0, 0};
    return TLocalDateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                          parts.tm_min,         parts.tm_sec,     0};
}
uint32_t GetTickCount() { return Clock().TickCount(); }
void SleepMs(uint32_t ms) { Clock().Sleep(ms); }
int64_t QueryPerformanceCounter() { return Clock().PerformanceCounter(); }
int64_t QueryPerformanceFrequency() noexcept { return kPerformanceFrequency; }

int64_t DaysFromCivil(int year, int month, int day) noexcept
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Rounds down for negative years too: y = -1 gives era -1 and yoe 399, so yoe stays in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: April gives
    // 155 / 5 = 31.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01,
    // so the latter yields 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) noexcept
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

namespace {

int64_t ToMs(const TLocalDateTime& t)
{
    return DaysFromCivil(t.year, t.month, t.day) * kMsPerDay +
           ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

TLocalDateTime FromMs(int64_t ms)
{
    int64_t days = ms / kMsPerDay;
    int64_t rest = ms % kMsPerDay;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms becomes day -1
    // with 86399999 ms left, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    TLocalDateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.second = static_cast<int>(rest % 60);
    rest /= 60;
    t.minute = static_cast<int>(rest % 60);
    t.hour = static_cast<int>(rest / 60);
    return t;
}

}  // namespace

ManualClock::ManualClock(TLocalDateTime start, uint32_t tick) : msSinceEpoch_(ToMs(start)), tick_(tick) {}

TLocalDateTime ManualClock::Now()
{
    std::lock_guard lock(mu_);
    return FromMs(msSinceEpoch_);
}

uint32_t ManualClock::TickCount()
{
    std::lock_guard lock(mu_);
    return tick_;
}

void ManualClock::Sleep(uint32_t ms)
{
    std::lock_guard lock(mu_);
    slept_ += ms;
    msSinceEpoch_ += ms;
    tick_ += ms;
    // Widened before multiplying, since one millisecond is 1000000 counts and the product soon
    // passes 32 bits.
    counter_ += static_cast<int64_t>(ms) * (kPerformanceFrequency / 1000);
}

int64_t ManualClock::PerformanceCounter()
{
    std::lock_guard lock(mu_);
    return counter_;
}

// Leaves the tick, the counter and the slept total alone, so local time can jump either way while
// measured intervals stay intact.
void ManualClock::Set(const TLocalDateTime& now)
{
    std::lock_guard lock(mu_);
    msSinceEpoch_ = ToMs(now);
}

void ManualClock::Advance(uint32_t ms)
{
    std::lock_guard lock(mu_);
    msSinceEpoch_ += ms;
    tick_ += ms;
    counter_ += static_cast<int64_t>(ms) * (kPerformanceFrequency / 1000);
}

uint64_t ManualClock::SleptMs() const
{
    std::lock_guard lock(mu_);
    return slept_;
}

}  // namespace kw

// The injectable clock: local date and time, a 32-bit millisecond tick counter, a
// high-resolution counter and a sleeper. All code asks the clock through these functions so that tests can install a
// ManualClock and never wait on real time. Callable from any thread.
#pragma once

#include <cstdint>
#include <mutex>

namespace kw {

// A local date and time broken into fields (month and day from 1, ms 0..999).
struct TLocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const TLocalDateTime&, const TLocalDateTime&) = default;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual TLocalDateTime Now() = 0;
    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual uint32_t TickCount() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // A monotonic counter of kPerformanceFrequency counts per second, from an arbitrary start.
    virtual int64_t PerformanceCounter() = 0;
};

// Counts per second of the high-resolution counter (nanoseconds).
inline constexpr int64_t kPerformanceFrequency = 1000000000;

// Installs a clock (borrowed; it must outlive its use); nullptr restores the system clock.
void SetClock(IClock* clock) noexcept;
IClock& Clock() noexcept;

TLocalDateTime NowLocal();
// The local date and time of an instant given in seconds since 1970-01-01 UTC (a file's
// write time, say), by the system's time zone rules.
TLocalDateTime LocalFromUnixSeconds(int64_t seconds);
uint32_t GetTickCount();
void SleepMs(uint32_t ms);
// The high-resolution counter of the installed clock and its frequency (counts per second).
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency() noexcept;

// A clock for tests: time moves only through Set/Advance, and Sleep advances it by the
// requested amount, so a wait loop ends at once in real time. The high-resolution counter
// moves with Advance and Sleep (Set leaves it).
class ManualClock : public IClock {
public:
    explicit ManualClock(TLocalDateTime start = {2024, 1, 1, 0, 0, 0, 0}, uint32_t tick = 0);

    TLocalDateTime Now() override;
    uint32_t TickCount() override;
    void Sleep(uint32_t ms) override;
    int64_t PerformanceCounter() override;

    void Set(const TLocalDateTime& now);
    // Moves both the local time and the tick counter forward.
    void Advance(uint32_t ms);
    // Total of all Sleep calls so far.
    uint64_t SleptMs() const;

private:
    mutable std::mutex mu_;
    int64_t msSinceEpoch_;  // local time as milliseconds since 1970-01-01 00:00:00.000
    uint32_t tick_;
    uint64_t slept_ = 0;
    int64_t counter_ = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int year, int month, int day) noexcept;
void CivilFromDays(int64_t days, int& year, int& month, int& day) noexcept;

}  // namespace kw

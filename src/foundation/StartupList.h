// Runner of a library's start-up list: unit initialisations in order when the library loads,
// the finalisations of the units that started in reverse order when it unloads. Called from
// the library's load and unload functions (one thread); tests drive it with lists of their own.
#pragma once

#include <cstddef>

namespace kw {

struct TStartupStep {
    const char* Name;
    // Returns false when the unit could not start; null when the unit has no start-up work.
    bool (*Initialize)() noexcept;
    // Null when the unit has nothing to free.
    void (*Finalize)() noexcept;
};

class TStartupList {
public:
    TStartupList(const TStartupStep* steps, std::size_t count) : steps_(steps), count_(count) {}
    TStartupList(const TStartupList&) = delete;
    TStartupList& operator=(const TStartupList&) = delete;

    // Runs the initialisations in order and stops at the first that fails: the units after it
    // stay unstarted. Returns true when every step started. Never throws.
    bool Initialize() noexcept;
    // Runs the finalisations of the started units in reverse order; afterwards nothing counts
    // as started. Never throws.
    void Finalize() noexcept;

    bool Started() const { return started_ == count_; }
    // Name of the step that failed at the last Initialize, null when none did.
    const char* FailedStep() const { return failed_; }

private:
    const TStartupStep* steps_;
    std::size_t count_;
    std::size_t started_ = 0;
    const char* failed_ = nullptr;
};

}  // namespace kw

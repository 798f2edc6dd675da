// Runner of a library's start-up list: unit initialisations in order when the library loads,
// the finalisations of the units that started in reverse order when it unloads. A list may be
// made of several step tables (the library's own steps around the framework's shared ones),
// run as one. Called from the library's load and unload functions (one thread); tests drive it
// with lists of their own.
#pragma once

#include <cstddef>
#include <span>

namespace kw {

struct TStartupStep {
    const char* Name;
    // Returns false when the unit could not start; null when the unit has no start-up work.
    bool (*Initialize)() noexcept;
    // Null when the unit has nothing to free.
    void (*Finalize)() noexcept;
};

using TStartupTable = std::span<const TStartupStep>;

class TStartupList {
public:
    // One table of `count` steps; the table must outlive the list.
    TStartupList(const TStartupStep* steps, std::size_t count) noexcept
        : single_(steps, count), tables_(&single_, 1), count_(count) {}
    // The tables one after another as one list; the array and the tables must outlive the list.
    explicit TStartupList(std::span<const TStartupTable> tables) noexcept;
    TStartupList(const TStartupList&) = delete;
    TStartupList& operator=(const TStartupList&) = delete;

    // Runs the initialisations in order and stops at the first that fails: the units after it,
    // in its table and in the tables after it, stay unstarted. Returns true when every step
    // started. Never throws.
    bool Initialize() noexcept;
    // Runs the finalisations of the started units in reverse order over all tables; afterwards
    // nothing counts as started. Never throws.
    void Finalize() noexcept;

    bool Started() const { return started_ == count_; }
    // Name of the step that failed at the last Initialize, null when none did.
    const char* FailedStep() const { return failed_; }

private:
    // Step i of the whole list (i < count_).
    const TStartupStep& Step(std::size_t i) const noexcept;

    TStartupTable single_;
    std::span<const TStartupTable> tables_;
    std::size_t count_;
    std::size_t started_ = 0;
    const char* failed_ = nullptr;
};

}  // namespace kw

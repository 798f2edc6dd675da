/*
 * Treats several step tables as one list. started_ counts the steps that succeeded, so a repeated
 * Initialize resumes at the failed step and Finalize walks back over started steps only.
 */
#include "StartupList.h"

namespace kw {

TStartupList::TStartupList(std::span<const TStartupTable> tables) noexcept : tables_(tables), count_(0) {
    for (const TStartupTable& table : tables_) count_ += table.size();
}

const TStartupStep& TStartupList::Step(std::size_t i) const noexcept {
    // With tables of 2 and 3 steps, i = 3 becomes index 1 of the second table.
    std::size_t t = 0;
    while (i >= tables_[t].size()) i -= tables_[t++].size();
    return tables_[t][i];
}

bool TStartupList::Initialize() noexcept {
    failed_ = nullptr;
    while (started_ < count_) {
        const TStartupStep& step = Step(started_);
        if (step.Initialize && !step.Initialize()) {
            failed_ = step.Name;
            return false;
        }
        ++started_;
    }
    return true;
}

void TStartupList::Finalize() noexcept {
    while (started_ > 0) {
        const TStartupStep& step = Step(--started_);
        if (step.Finalize) step.Finalize();
    }
}

}  // namespace kw

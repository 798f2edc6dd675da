#include "StartupList.h"

namespace kw {

bool TStartupList::Initialize() noexcept {
    failed_ = nullptr;
    while (started_ < count_) {
        const TStartupStep& step = steps_[started_];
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
        const TStartupStep& step = steps_[--started_];
        if (step.Finalize) step.Finalize();
    }
}

}  // namespace kw

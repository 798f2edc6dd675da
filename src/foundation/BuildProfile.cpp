#include "BuildProfile.h"

#include <atomic>

namespace kw {
namespace {
std::atomic<const BuildProfile*> gProfile{&kProfileNorvaneX};
}  // namespace

const BuildProfile& CurrentBuildProfile() noexcept { return *gProfile.load(std::memory_order_acquire); }

void SelectBuildProfile(const BuildProfile& profile) noexcept {
    gProfile.store(&profile, std::memory_order_release);
}

}  // namespace kw

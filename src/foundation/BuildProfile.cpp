/*
 * Holds the profile in force as one atomic pointer, which the text conversions consult on each
 * call. Only the address is stored, never a copy; the release store pairs with the acquire load,
 * so readers see a fully built profile.
 */
#include "BuildProfile.h"

#include <atomic>

#include "TextCodec.h"

namespace kw {
namespace {
std::atomic<const BuildProfile*> gProfile{&kProfileNorvaneX};
}  // namespace

const BuildProfile& CurrentBuildProfile() noexcept { return *gProfile.load(std::memory_order_acquire); }

void SelectBuildProfile(const BuildProfile& profile) noexcept {
    gProfile.store(&profile, std::memory_order_release);
}

std::string ProfileText(std::string_view Text) {
    if (!CurrentBuildProfile().ansiTexts) return std::string(Text);
    return Cp1252ToUtf8(Utf8ToCp1252(Text));
}

std::u16string ProfileText(std::u16string_view Text) {
    if (!CurrentBuildProfile().ansiTexts) return std::u16string(Text);
    return Cp1252ToUtf16(Utf16ToCp1252(Text));
}

}  // namespace kw

/*
 * Keeps one process-wide drive provider behind an atomic pointer, with a stateless local-only one
 * standing in while it is null.
 */
#include "DriveProvider.h"

#include <atomic>

namespace kw {

namespace {

class LocalOnlyDrives : public IDriveProvider {
public:
    std::vector<std::string> LogicalDriveRoots() override { return {"/"}; }
    bool IsRemoteDrive(const std::string&) override { return false; }
    std::optional<std::string> UniversalName(const std::string&) override { return std::nullopt; }
};

LocalOnlyDrives gDefault;
std::atomic<IDriveProvider*> gProvider{nullptr};

}  // namespace

void SetDriveProvider(IDriveProvider* provider) noexcept { gProvider.store(provider); }

IDriveProvider& DriveProvider() noexcept {
    IDriveProvider* p = gProvider.load();
    // A caller may still hold this reference after a swap, so the old provider must stay alive.
    return p ? *p : gDefault;
}

}  // namespace kw

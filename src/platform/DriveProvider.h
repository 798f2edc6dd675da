// The drives the system sees and which of them are network drives: the roots, the remote test
// and the universal (UNC, "//server/share/...") name of a path on a network drive. Linux has no
// drive letters: the default provider reports one local root "/" and no network drives; tests
// and embedding programs install their own. Any thread may ask; install before use.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kw {

class IDriveProvider {
public:
    virtual ~IDriveProvider() = default;
    // The drive roots in the system's order, each ending in '/'.
    virtual std::vector<std::string> LogicalDriveRoots() = 0;
    // True when the root (with trailing '/') is a network drive; a "//server/share/" root of a
    // UNC path counts as one when the provider knows the share.
    virtual bool IsRemoteDrive(const std::string& root) = 0;
    // The universal name of a path on a network drive; nullopt when there is none.
    virtual std::optional<std::string> UniversalName(const std::string& path) = 0;
};

// Installs a provider (borrowed; it must outlive its use); nullptr restores the default.
void SetDriveProvider(IDriveProvider* provider) noexcept;
IDriveProvider& DriveProvider() noexcept;

}  // namespace kw

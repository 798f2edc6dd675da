// The system's own file system, read as started anew (another boot id) since the files were
// written: what a process wrote and never synced may be lost, so the engine applies the journals of
// finished writes again. Installed for its lifetime; the file system before comes back after it.
#pragma once

#include <cstdint>

#include "Files.h"
#include "InstalledFileSystem.h"

namespace kwtest {

class NewSystemStart : public InstalledFileSystem {
public:
    std::uint64_t BootId() override { return kw::TFileSystem::BootId() ^ 0x5A5A5A5A5A5A5A5Aull; }
};

}  // namespace kwtest

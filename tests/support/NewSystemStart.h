// The system's own file system, read as started anew (another boot id) since the files were
// written: what a process wrote and never synced may be lost, so the engine applies the journals of
// finished writes again. Installed for its lifetime; the file system before comes back after it.
#pragma once

#include <cstdint>

#include "Files.h"

namespace kwtest {

class NewSystemStart : public kw::TFileSystem {
public:
    NewSystemStart() : previous_(kw::SetFileSystem(this)) {}
    ~NewSystemStart() override { kw::SetFileSystem(previous_); }
    NewSystemStart(const NewSystemStart&) = delete;
    NewSystemStart& operator=(const NewSystemStart&) = delete;

    std::uint64_t BootId() override { return kw::TFileSystem::BootId() ^ 0x5A5A5A5A5A5A5A5Aull; }

private:
    kw::TFileSystem* previous_;
};

}  // namespace kwtest

// The file layer's disk-full seams for tests: writes succeed until a budget of bytes is used
// up, then stop short with 112 as on a full disk (DiskFull); or no room can be set aside for a
// writable mapping (NoRoomToReserve). Everything else is the real file system. Header-only;
// installed for one scope, one test thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Files.h"
#include "InstalledFileSystem.h"

namespace kwtest {

class DiskFull : public InstalledFileSystem {
public:
    // Installs itself; `budget` bytes may still be written in all before the disk is full.
    explicit DiskFull(size_t budget = 0) : budget_(budget) {}

    // Room for this many more bytes (unlimited: the disk is no longer full).
    void SetBudget(size_t budget) { budget_ = budget; }
    void Unlimited() { budget_ = std::numeric_limits<size_t>::max(); }
    // How many writes stopped short so far.
    int Refused() const { return refused_; }

    uint32_t Write(int32_t fd, const void* buffer, size_t count, size_t& done) override
    {
        const size_t allowed = Take(count);
        const uint32_t r = kw::TFileSystem::Write(fd, buffer, allowed, done);
        return r != kw::ERROR_SUCCESS ? r : Result(allowed, count);
    }
    uint32_t WriteAt(int32_t fd, const void* buffer, size_t count, int64_t offset, size_t& done) override
    {
        const size_t allowed = Take(count);
        const uint32_t r = kw::TFileSystem::WriteAt(fd, buffer, allowed, offset, done);
        return r != kw::ERROR_SUCCESS ? r : Result(allowed, count);
    }

private:
    size_t Take(size_t count)
    {
        const size_t allowed = std::min(count, budget_.load());
        if (budget_ != std::numeric_limits<size_t>::max()) budget_ -= allowed;
        return allowed;
    }
    uint32_t Result(size_t allowed, size_t count)
    {
        if (allowed == count) return kw::ERROR_SUCCESS;
        ++refused_;
        return kw::ERROR_DISK_FULL;
    }

    std::atomic<size_t> budget_;
    std::atomic<int> refused_{0};
};

// Every reservation of room on the disk (TFileSystem::Allocate) is refused with 112: a writable
// mapping made meanwhile is refused, and its caller goes without it.
class NoRoomToReserve : public InstalledFileSystem {
public:
    uint32_t Allocate(int32_t, int64_t, int64_t) override { return kw::ERROR_DISK_FULL; }
};

}  // namespace kwtest

// Counts the syncs that reach the file system (of a file's data, and of a folder's names) while
// installed: what a write costs in waits for the disk. For the benchmarks' reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Files.h"

namespace kwbench {

class SyncCounter : public kw::TFileSystem {
public:
    std::atomic<long long> files{0};
    std::atomic<long long> folders{0};

    std::uint32_t SyncData(std::int32_t fd) override
    {
        ++files;
        return kw::TFileSystem::SyncData(fd);
    }
    std::uint32_t SyncFolder(const std::string& folder) override
    {
        ++folders;
        return kw::TFileSystem::SyncFolder(folder);
    }
    long long All() const { return files.load() + folders.load(); }
};

// Installs the counter for a scope.
class SyncCounting {
public:
    explicit SyncCounting(SyncCounter& counter) : previous_(kw::SetFileSystem(&counter)) {}
    ~SyncCounting() { kw::SetFileSystem(previous_); }
    SyncCounting(const SyncCounting&) = delete;
    SyncCounting& operator=(const SyncCounting&) = delete;

private:
    kw::TFileSystem* previous_;
};

}  // namespace kwbench

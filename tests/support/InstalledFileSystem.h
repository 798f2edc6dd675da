// The base of the file layer's seams for tests: a file system that takes the place of the one in
// use when it is made and puts that one back when it goes. What a seam does not override is the
// real file system. Header-only; one test thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files.h"

namespace kwtest {

class InstalledFileSystem : public kw::TFileSystem {
public:
    InstalledFileSystem() : previous_(kw::SetFileSystem(this)) {}
    ~InstalledFileSystem() override { kw::SetFileSystem(previous_); }
    InstalledFileSystem(const InstalledFileSystem&) = delete;
    InstalledFileSystem& operator=(const InstalledFileSystem&) = delete;

private:
    kw::TFileSystem* previous_;
};

// Counts the positioned reads of one descriptor while it is installed.
class CountedReads : public InstalledFileSystem {
public:
    explicit CountedReads(std::int32_t aFd) : fd_(aFd) {}
    int Reads() const { return reads_; }

    uint32_t ReadAt(int32_t fd, void* buffer, size_t count, int64_t offset, size_t& done) override
    {
        if (fd == fd_) ++reads_;
        return kw::TFileSystem::ReadAt(fd, buffer, count, offset, done);
    }

private:
    std::int32_t fd_;
    int reads_ = 0;
};

}  // namespace kwtest

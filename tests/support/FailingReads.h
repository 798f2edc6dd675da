// The file layer's seam for reads that fail: the read gate of one database's key file refused
// as when a writer of another process holds it past the wait (the engine answers 4319), and
// reads of one database's data file that fail as on a bad disk. Everything else is the real file
// system. Header-only; installed for one scope, one test thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files.h"
#include "InstalledFileSystem.h"
#include "WinError.h"
#include "c_AvaInterfaces.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbSlots.h"

namespace kwtest {

class FailingReads : public InstalledFileSystem {
public:
    // Every shared hold of aDb's key file gate is refused from now on (nullptr: none is).
    void RefuseReadGate(kw::IStdDB* aDb) { gateFd_ = aDb ? kw::DK_Slot(aDb->GetDbHandle()).KeyFile : -1; }
    // The next aCount reads of aDb's data file fail.
    void FailDataReads(kw::IStdDB* aDb, int aCount)
    {
        dataFd_ = kw::DK_Slot(aDb->GetDbHandle()).DataFile;
        dataFailures_ = aCount;
    }
    // How many gate holds and reads were refused so far.
    int Refused() const { return refused_; }

    uint32_t LockByteWait(int32_t fd, int64_t offset, kw::FileLockMode mode, uint32_t timeoutMs,
                          int64_t count) override
    {
        if (fd == gateFd_ && offset == kw::DK_KEY_GATE_OFFSET && mode == kw::FileLockMode::Shared) {
            ++refused_;
            return kw::ERROR_LOCK_VIOLATION;
        }
        return kw::TFileSystem::LockByteWait(fd, offset, mode, timeoutMs, count);
    }
    uint32_t ReadAt(int32_t fd, void* buffer, size_t count, int64_t offset, size_t& done) override
    {
        if (FailData(fd)) {
            done = 0;
            return kw::ERROR_GEN_FAILURE;
        }
        return kw::TFileSystem::ReadAt(fd, buffer, count, offset, done);
    }
    uint32_t Read(int32_t fd, void* buffer, size_t count, size_t& done) override
    {
        if (FailData(fd)) {
            done = 0;
            return kw::ERROR_GEN_FAILURE;
        }
        return kw::TFileSystem::Read(fd, buffer, count, done);
    }

private:
    bool FailData(int32_t fd)
    {
        if (fd != dataFd_ || dataFailures_ <= 0) return false;
        --dataFailures_;
        ++refused_;
        return true;
    }

    int32_t gateFd_ = -1;
    int32_t dataFd_ = -1;
    int dataFailures_ = 0;
    int refused_ = 0;
};

}  // namespace kwtest

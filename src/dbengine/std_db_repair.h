// The frame around every pass that reads a database that may be damaged (conversions, rebuilds,
// the key check of a first opener, the structural check): a fatal stop of the key engine inside
// it raises ERepairFatalStop instead of ending the process, so that the pass fails and the caller
// repairs. The state one repair carries from step to step. The kernel's one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Exception.h"
#include "ProcessExit.h"
#include "StdTbServices.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbSlots.h"
#include "std_db.h"

namespace kw {

class ERepairFatalStop : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void ThrowRepairFatalStop(int code);

class TRepairExitScope {
public:
    TRepairExitScope() : FPrevious(SetProcessExitHook(&ThrowRepairFatalStop)) {}
    ~TRepairExitScope() { SetProcessExitHook(FPrevious); }
    TRepairExitScope(const TRepairExitScope&) = delete;
    TRepairExitScope& operator=(const TRepairExitScope&) = delete;

private:
    TProcessExitHook FPrevious;
};

// The record header's size in files of the older generation.
inline constexpr std::int32_t kOldRecordHeaderSize = 5;

// The smallest record a file of this identification can hold.
inline std::int32_t RecordHeaderSize(std::int32_t identification)
{
    return identification >= kDbHeaderVersion48 ? DK_REC_HEADER_SIZE : kOldRecordHeaderSize;
}

// What one conversion or rebuild carries from step to step.
struct TStdDb::TRepairRun {
    bool Conversion = false;
    std::int32_t Source = -1;
    std::int32_t Target = -1;
    std::uint16_t TargetLockId = DK_NO_LOCK_ID;
    std::int32_t StoredVersion = 0;
    std::int32_t HeaderVersion = 0;
    std::string DataFile;
    std::string TempBase;
    std::array<bool, 26> LetterLogged{};
    // Tables this repair created for letters nobody had opened; freed at its end.
    std::vector<TStdTB*> CreatedTables;
    // The source's records by letter from one scan of its data file, and whether that scan read
    // the whole file without meeting damage (CountSourceRecords).
    bool LettersCounted = false;
    bool ScanClean = false;
    // That scan could not read the file (an I/O error, not damage): what the run would count,
    // walk or copy is not known, and nothing may replace the source.
    bool ScanUnreadable = false;
    std::array<std::int32_t, 26> LetterRecords{};
    // A check that reads only: no log lines, no rebuild log item.
    bool Quiet = false;
};

}  // namespace kw

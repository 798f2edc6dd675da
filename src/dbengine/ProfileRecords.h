// The profile records on which the table base and the engine time the phases of their reads:
// the time records of the self-test running now in the process-wide self-test registry. Used
// by the table base and the database object on the engine's one thread; while no test runs, a
// timed operation pays one look at the registry and times nothing.
#pragma once

#include <cstddef>

#include "c_Tests.h"

namespace kw {

// The phases and the profile record each is timed on (one table for the table base and the
// engine). An index beyond the running test's records, or no test running: nothing timed.
// GetBatch: the fetch, and the building of the caller's list.
inline constexpr std::size_t kStdTbProfileBatchFetch = 0;
inline constexpr std::size_t kStdTbProfileBatchList = 1;
// ReadRecordAt: asking the record cache and, when it holds the image, handing that to the
// table; the direct read from the data file (its validation and the filling of the cache
// entry included).
inline constexpr std::size_t kStdDbProfileReadCache = 2;
inline constexpr std::size_t kStdDbProfileReadDirect = 3;
// GetBatchRecordsEx: the whole pass, and per record its read, its copy into the batch buffer
// and the step to the next key of the range.
inline constexpr std::size_t kStdDbProfileBatchExPass = 4;
inline constexpr std::size_t kStdDbProfileBatchExRead = 5;
inline constexpr std::size_t kStdDbProfileBatchExCopy = 6;
inline constexpr std::size_t kStdDbProfileBatchExStep = 7;

// The profile records of the self-test that was running when the object was made. An operation
// takes them once and then times each phase on them; taken while no test runs, they time
// nothing.
class TProfileRecords {
public:
    // No records: nothing timed.
    TProfileRecords() noexcept = default;

    // The records of the test running now in the process-wide registry; none while no test runs.
    static TProfileRecords Running() noexcept
    {
        TKWAppTests* tests = TKWAppTests::Global();
        return TProfileRecords(tests && tests->Running() ? tests->Current() : nullptr);
    }

    // Record aIndex; nullptr without a test or when the test has no such record.
    TTimeRecord* operator[](std::size_t aIndex) const noexcept
    {
        return test_ && aIndex < test_->TRs.size() ? &test_->TRs[aIndex] : nullptr;
    }

private:
    explicit TProfileRecords(TKWAppTest* aTest) noexcept : test_(aTest) {}

    TKWAppTest* test_ = nullptr;
};

// Times a scope on a profile record, when there is one (nullptr: nothing): from Start (or
// construction) to Stop (or destruction).
class TProfileScope {
public:
    // Idle until Start.
    TProfileScope() noexcept = default;
    explicit TProfileScope(TTimeRecord* aRecord) { Start(aRecord); }
    ~TProfileScope() { Stop(); }
    TProfileScope(const TProfileScope&) = delete;
    TProfileScope& operator=(const TProfileScope&) = delete;

    // Starts timing on aRecord (nullptr: nothing); a timing still open is stopped first.
    void Start(TTimeRecord* aRecord)
    {
        Stop();
        record_ = aRecord;
        if (record_) record_->Start();
    }
    // Ends the timing (adds it to the record); nothing when none is open.
    void Stop()
    {
        if (record_) record_->Stop();
        record_ = nullptr;
    }

private:
    TTimeRecord* record_ = nullptr;
};

}  // namespace kw

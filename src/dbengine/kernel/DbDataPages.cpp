#include "kernel/DbDataPages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <unordered_map>
#include <vector>

#include "Files.h"
#include "LargeMemory.h"
#include "TestPoint.h"
#include "kernel/DbJournalFormat.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"

namespace kw {

namespace {

constexpr std::int64_t kPageBytes = 4096;
// At most this many pages per handle (8 MiB): beyond it the changes are written out and the
// pages forgotten before another is read.
constexpr std::size_t kMostPages = 2048;
constexpr std::int64_t kReadPages = 16;
// A run of adjacent pages goes out in writes of at most this many pages.
constexpr std::int64_t kRunPages = 256;
// A page of short records changed record by record stays below it.
constexpr std::uint8_t kMostChanges = 32;

struct TDataPage {
    std::uint8_t* Bytes = nullptr;  // in one of the handle's slabs
    // How many of the page's bytes the file held when the page was read: below it the page's
    // bytes are the file's, but for the changes since the last write-out.
    std::uint32_t FileBytes = 0;
    // The page's bytes as the file holds them, taken at its first change since the last
    // write-out (the journal's copies of what the write-out overwrites come from here).
    std::unique_ptr<std::uint8_t[]> Before;
    bool Dirty = false;  // changed since the last write-out, between DirtyFrom and DirtyTo
    std::uint32_t DirtyFrom = 0;
    std::uint32_t DirtyTo = 0;
    // The changed ranges themselves, for the journal (a record's header and a free block's
    // length are a few bytes of a page); when more come, one range from DirtyFrom to DirtyTo.
    std::uint8_t Changes = 0;
    std::array<std::pair<std::uint16_t, std::uint16_t>, kMostChanges> Changed{};

    void Change(std::uint32_t from, std::uint32_t to)
    {
        if (!Dirty) {
            Dirty = true;
            DirtyFrom = from;
            DirtyTo = to;
        } else {
            DirtyFrom = std::min(DirtyFrom, from);
            DirtyTo = std::max(DirtyTo, to);
        }
        if (Changes > kMostChanges) return;
        for (std::uint8_t i = 0; i < Changes; ++i) {
            auto& [a, b] = Changed[i];
            if (from <= b && to >= a) {
                // Overlapping or touching: merged (a later merge of two kept ones is not
                // looked for; keeping a range twice does no harm).
                a = static_cast<std::uint16_t>(std::min<std::uint32_t>(a, from));
                b = static_cast<std::uint16_t>(std::max<std::uint32_t>(b, to));
                return;
            }
        }
        if (Changes == kMostChanges) {
            Changes = kMostChanges + 1;  // too many: the whole span
            return;
        }
        Changed[Changes++] = {static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to)};
    }
};

// A slab's memory: carved from one of the large blocks (Own empty) or a heap block of its own.
struct TSlab {
    std::uint8_t* Bytes = nullptr;
    std::unique_ptr<std::uint8_t[]> Own;
};

struct TDataPages {
    std::unordered_map<std::int64_t, TDataPage> Pages;
    std::size_t Dirty = 0;
    // The pages' memory, kReadPages pages a slab: one per group of kReadPages pages, by the
    // group's first page, where each page of the group has its place.
    std::unordered_map<std::int64_t, TSlab> Groups;
    // The page behind the last read and how many pages that read took: a read that goes on there
    // takes twice as many (a run of writes whose records lie one behind the other), any other one
    // page.
    std::int64_t ReadEnd = -1;
    std::int64_t LastRead = 0;
};

constexpr auto kSlabBytes = static_cast<std::size_t>(kReadPages * kPageBytes);
// Slabs given back are kept for the next pages, as many as the budget holds (8 MiB): memory the
// system handed out once is not faulted in again for every long write nor after every write-out
// of a full budget (a fresh page costs the system a fault, several times the read into it).
constexpr std::size_t kKeptSlabs = kMostPages / static_cast<std::size_t>(kReadPages);

// The first slabs are carved from large blocks of memory (TLargeMemory), as many as the budget
// holds: a long write fills them with few page faults instead of one per 4 KiB page.
constexpr std::size_t kLargeSlabBlocks = kKeptSlabs * kSlabBytes / TLargeMemory::kLargePage;

// Memory shared by every handle's pages: the slabs kept, the large blocks and the buffers of the
// write-out.
struct TScratch {
    std::vector<TSlab> FreeSlabs;
    TLargePieces Large{kSlabBytes, kLargeSlabBlocks};
    std::vector<std::uint8_t> Run;
    std::vector<std::uint8_t> Before;
    // Copies of pages as the file holds them (TDataPage::Before), kept for the next changes.
    std::vector<std::unique_ptr<std::uint8_t[]>> FreeCopies;
};

TScratch& Scratch()
{
    static TScratch scratch;
    return scratch;
}

TSlab TakeSlab()
{
    TScratch& scratch = Scratch();
    std::vector<TSlab>& free = scratch.FreeSlabs;
    if (!free.empty()) {
        TSlab slab = std::move(free.back());
        free.pop_back();
        return slab;
    }
    TSlab slab;
    slab.Bytes = scratch.Large.Take();
    if (!slab.Bytes) {
        slab.Own.reset(new std::uint8_t[kSlabBytes]);
        slab.Bytes = slab.Own.get();
    }
    return slab;
}

// A slab back to the kept ones: always one of the large blocks, one of its own while the budget
// holds it.
void GiveBack(TSlab&& slab)
{
    std::vector<TSlab>& free = Scratch().FreeSlabs;
    if (!slab.Own || free.size() < kKeptSlabs) free.push_back(std::move(slab));
}

// A page's copy back to the kept ones, as many as the budget of pages holds.
void GiveBackCopy(TDataPage& page)
{
    std::vector<std::unique_ptr<std::uint8_t[]>>& free = Scratch().FreeCopies;
    if (page.Before && free.size() < kMostPages) free.push_back(std::move(page.Before));
    page.Before.reset();
}

// Takes the page's bytes as the file holds them, before its first change since the last write-out.
void CopyBefore(TDataPage& page)
{
    std::vector<std::unique_ptr<std::uint8_t[]>>& free = Scratch().FreeCopies;
    if (!page.Before) {
        if (free.empty()) {
            page.Before.reset(new std::uint8_t[kPageBytes]);
        } else {
            page.Before = std::move(free.back());
            free.pop_back();
        }
    }
    std::memcpy(page.Before.get(), page.Bytes, static_cast<std::size_t>(kPageBytes));
}

// Forgets the pages; their slabs and copies go back to the kept ones.
void Forget(TDataPages& pages)
{
    for (auto& [first, slab] : pages.Groups) GiveBack(std::move(slab));
    for (auto& [number, page] : pages.Pages) GiveBackCopy(page);
    pages = TDataPages{};
}

std::array<TDataPages, DK_MAX_HANDLES + 1>& AllPages()
{
    static std::array<TDataPages, DK_MAX_HANDLES + 1> pages;
    return pages;
}

TDataPages& PagesOf(std::int32_t handle) { return AllPages()[static_cast<std::size_t>(handle)]; }

// The page with the given number, read from the file when it is not held. A read that goes on
// where the last one ended takes twice as many pages as that one (a run of writes whose records
// lie one behind the other: up to the end of the page's group of kReadPages), any other read the
// one page (a single write touches a page or two of a file of any size). nullptr when the file
// cannot be read or the budget cannot be made room in.
TDataPage* PageAt(std::int32_t handle, std::int64_t number)
{
    TDataPages& pages = PagesOf(handle);
    if (const auto it = pages.Pages.find(number); it != pages.Pages.end()) return &it->second;
    const std::int64_t first = number / kReadPages * kReadPages;
    // The memory of kMostPages pages at most: the group's slab would be one more.
    if (pages.Groups.count(first) == 0 && pages.Groups.size() * static_cast<std::size_t>(kReadPages) >= kMostPages) {
        if (!DK_DataPagesWriteOut(handle, -1)) return nullptr;
        Forget(pages);
    }
    std::int64_t count = number == pages.ReadEnd ? std::min(pages.LastRead * 2, kReadPages) : 1;
    count = std::min(count, first + kReadPages - number);
    // Pages of the group held already are not read over: they may be changed.
    for (std::int64_t n = number + 1; n < number + count; ++n)
        if (pages.Pages.count(n) != 0) {
            count = n - number;
            break;
        }
    TSlab& slab = pages.Groups[first];
    if (!slab.Bytes) slab = TakeSlab();
    std::uint8_t* const group = slab.Bytes;
    std::uint8_t* const into = group + (number - first) * kPageBytes;
    const auto bytes = static_cast<std::size_t>(count * kPageBytes);
    // Where the file's end is known (and nothing beyond it waits to be cut), no more is asked for
    // than the file has: a read that ends short costs another call to learn that it is the end.
    const TDbSlot& slot = DK_Slot(handle);
    std::size_t wanted = bytes;
    if (slot.DataEndKnown && !slot.CutPending)
        wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(slot.DataEnd - number * kPageBytes, 0,
                                                                   static_cast<std::int64_t>(bytes)));
    std::size_t done = 0;
    if (wanted > 0 && FileReadAt(slot.DataFile, into, wanted, number * kPageBytes, done) != 0) return nullptr;
    // Beyond the file's end a page is zeros until written.
    std::memset(into + done, 0, bytes - done);
    for (std::int64_t n = number; n < number + count; ++n) {
        TDataPage page;
        page.Bytes = group + (n - first) * kPageBytes;
        page.FileBytes = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(done) - (n - number) * kPageBytes, 0, kPageBytes));
        pages.Pages.emplace(n, std::move(page));
    }
    pages.ReadEnd = number + count;
    pages.LastRead = count;
    return &pages.Pages.find(number)->second;
}

// How many of the first count bytes of a and b are equal, before the first that differs; eight
// at a time (the lowest byte of a word loaded from memory is its first).
static_assert(std::endian::native == std::endian::little);
std::size_t EqualPrefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    std::size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
    }
    while (n < count && a[n] == b[n]) ++n;
    return n;
}

// How many of the last count bytes of a and b are equal, after the last that differs.
std::size_t EqualSuffix(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    std::size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + count - n - 8, 8);
        std::memcpy(&y, b + count - n - 8, 8);
        if (x != y) return n + static_cast<std::size_t>(std::countl_zero(x ^ y) / 8);
    }
    while (n < count && a[count - n - 1] == b[count - n - 1]) ++n;
    return n;
}

// Narrows [from, to) of the page to the bytes that the write's bytes (`in`, for from) change: from
// the first that differs from the page to the last. A byte the file does not have (at or beyond
// FileBytes) always counts, as the write lengthens the file there. False when nothing changes:
// a record rewritten with a new field or two changes its header's time and those fields, and only
// they are kept by the journal and written out.
bool ChangedBytes(const TDataPage& page, const std::uint8_t* in, std::uint32_t& from, std::uint32_t& to)
{
    const std::uint32_t start = from;
    const std::uint32_t inFile = std::clamp(page.FileBytes, from, to);
    from += static_cast<std::uint32_t>(EqualPrefix(page.Bytes + from, in, inFile - from));
    if (to <= page.FileBytes)
        to -= static_cast<std::uint32_t>(EqualSuffix(page.Bytes + from, in + (from - start), to - from));
    return from < to;
}

}  // namespace

bool DK_DataPagesOn(std::int32_t handle)
{
    if (!DK_HandleOpen(handle)) return false;
    const TDbSlot& slot = DK_Slot(handle);
    return (slot.BulkWrites && slot.Unshared) || DK_JournalActive(handle);
}

std::int32_t DK_DataPagesRead(std::int32_t handle, std::int64_t position, void* buffer, std::uint32_t count,
                              std::int64_t end)
{
    if (position < 0) return -1;
    if (position >= end) return 0;
    count = static_cast<std::uint32_t>(std::min<std::int64_t>(count, end - position));
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const std::int64_t at = position + done;
        TDataPage* page = PageAt(handle, at / kPageBytes);
        if (!page) return -1;
        const auto offset = static_cast<std::uint32_t>(at % kPageBytes);
        const std::uint32_t piece = std::min<std::uint32_t>(count - done, static_cast<std::uint32_t>(kPageBytes) - offset);
        std::memcpy(out + done, page->Bytes + offset, piece);
        done += piece;
    }
    return static_cast<std::int32_t>(done);
}

bool DK_DataPagesWrite(std::int32_t handle, std::int64_t position, const void* buffer, std::uint32_t count)
{
    if (position < 0) return false;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    TDataPages& pages = PagesOf(handle);
    std::uint32_t done = 0;
    while (done < count) {
        const std::int64_t at = position + done;
        TDataPage* page = PageAt(handle, at / kPageBytes);
        if (!page) return false;
        const auto offset = static_cast<std::uint32_t>(at % kPageBytes);
        const std::uint32_t piece = std::min<std::uint32_t>(count - done, static_cast<std::uint32_t>(kPageBytes) - offset);
        std::uint32_t from = offset;
        std::uint32_t to = offset + piece;
        if (ChangedBytes(*page, in + done, from, to)) {
            if (!page->Dirty) {
                ++pages.Dirty;
                // Only a journal's write-out uses the copy, and only of bytes the file has.
                if (page->FileBytes > 0 && DK_JournalActive(handle)) CopyBefore(*page);
            }
            page->Change(from, to);
            std::memcpy(page->Bytes + from, in + done + (from - offset), to - from);
        }
        done += piece;
    }
    return true;
}

namespace {

// A changed range of a page, cut at the end the write-out is given.
struct TRange {
    std::int64_t From;
    std::int64_t To;
    TDataPage* Page;
};
// Adjacent ranges that go out in one write.
struct TRun {
    std::size_t First;
    std::size_t Last;
    std::int64_t From;
    std::int64_t To;
    std::size_t Before;  // where the run's bytes as the file holds them begin in `before`
    std::size_t Got;     // how many of them the file has
};

// What a write-out below end writes: the changed pages (numbers, ascending), their ranges and the
// runs; beforeBytes the bytes of all runs.
void PlanWriteOut(TDataPages& pages, std::int64_t end, std::vector<std::int64_t>& numbers, std::vector<TRange>& ranges,
                  std::vector<TRun>& runs, std::size_t& beforeBytes)
{
    if (end < 0) end = INT64_MAX;
    numbers.reserve(pages.Dirty);
    for (const auto& [number, page] : pages.Pages)
        if (page.Dirty) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    // The changed ranges, cut at end: what lies beyond it is cut off the file.
    ranges.reserve(numbers.size());
    for (const std::int64_t number : numbers) {
        TDataPage& page = pages.Pages.find(number)->second;
        const std::int64_t from = number * kPageBytes + page.DirtyFrom;
        const std::int64_t to = std::min(number * kPageBytes + page.DirtyTo, end);
        if (from < to) ranges.push_back({from, to, &page});
    }
    // Adjacent pages go out in one write, at most kRunPages of them: the unchanged bytes between
    // two changed ranges are the file's own.
    beforeBytes = 0;
    for (std::size_t i = 0; i < ranges.size();) {
        std::size_t last = i;
        while (last + 1 < ranges.size() && last + 1 - i < static_cast<std::size_t>(kRunPages) &&
               ranges[last + 1].From / kPageBytes == ranges[last].From / kPageBytes + 1)
            ++last;
        runs.push_back({i, last, ranges[i].From, ranges[last].To, beforeBytes, 0});
        beforeBytes += static_cast<std::size_t>(ranges[last].To - ranges[i].From);
        i = last + 1;
    }
}

// The piece of a run in its range k: the bytes [from, to) of the file, in the page that begins at
// the returned position.
std::int64_t RunPiece(const TRun& r, const std::vector<TRange>& ranges, std::size_t k, std::int64_t& from,
                      std::int64_t& to)
{
    const std::int64_t pageStart = ranges[k].From / kPageBytes * kPageBytes;
    from = k == r.First ? r.From : pageStart;
    to = k == r.Last ? r.To : pageStart + kPageBytes;
    return pageStart;
}

// The bytes a run writes, page by page in order: each piece's bytes, its count and where it
// lies from the run's start.
template <class Each>
void ForEachRunPiece(const TRun& r, const std::vector<TRange>& ranges, Each&& each)
{
    for (std::size_t k = r.First; k <= r.Last; ++k) {
        std::int64_t from = 0, to = 0;
        const std::int64_t pageStart = RunPiece(r, ranges, k, from, to);
        each(ranges[k].Page->Bytes + (from - pageStart), static_cast<std::size_t>(to - from),
             static_cast<std::size_t>(from - r.From));
    }
}

// The first size bytes of a run as the file holds them, from the copies its pages took at their
// first change (into before, where the run's bytes begin there), where the file held all of them
// when each page was read. False (nothing taken) otherwise: they are read from the file.
bool CopiedBefore(TRun& r, const std::vector<TRange>& ranges, std::size_t size, std::vector<std::uint8_t>& before)
{
    const std::int64_t end = r.From + static_cast<std::int64_t>(size);
    // The piece of range k up to end: its page's start.
    const auto piece = [&](std::size_t k, std::int64_t& from, std::int64_t& until) {
        const std::int64_t pageStart = RunPiece(r, ranges, k, from, until);
        until = std::min(until, end);
        return pageStart;
    };
    for (std::size_t k = r.First; k <= r.Last; ++k) {
        std::int64_t from = 0, until = 0;
        const std::int64_t pageStart = piece(k, from, until);
        const TDataPage& page = *ranges[k].Page;
        if (from < until && (!page.Before || until > pageStart + page.FileBytes)) return false;
    }
    for (std::size_t k = r.First; k <= r.Last; ++k) {
        std::int64_t from = 0, until = 0;
        const std::int64_t pageStart = piece(k, from, until);
        if (from >= until) break;
        std::memcpy(before.data() + r.Before + (from - r.From), ranges[k].Page->Before.get() + (from - pageStart),
                    static_cast<std::size_t>(until - from));
    }
    r.Got = size;
    return true;
}

}  // namespace

void DK_DataPagesChangedRuns(
    std::int32_t handle, std::int64_t end,
    const std::function<void(std::int64_t from, std::int64_t to, const std::uint8_t* bytes)>& each, bool withBytes)
{
    if (!DK_HandleInRange(handle)) return;
    TDataPages& pages = PagesOf(handle);
    if (pages.Dirty == 0) return;
    std::vector<std::int64_t> numbers;
    std::vector<TRange> ranges;
    std::vector<TRun> runs;
    std::size_t beforeBytes = 0;
    PlanWriteOut(pages, end, numbers, ranges, runs, beforeBytes);
    std::vector<std::uint8_t>& run = Scratch().Run;
    for (const TRun& r : runs) {
        if (!withBytes) {
            each(r.From, r.To, nullptr);
            continue;
        }
        if (run.size() < static_cast<std::size_t>(r.To - r.From)) run.resize(static_cast<std::size_t>(r.To - r.From));
        ForEachRunPiece(r, ranges, [&run](const std::uint8_t* bytes, std::size_t count, std::size_t at) {
            std::memcpy(run.data() + at, bytes, count);
        });
        each(r.From, r.To, run.data());
    }
}

bool DK_DataPagesWriteOut(std::int32_t handle, std::int64_t end)
{
    if (!DK_HandleInRange(handle)) return true;
    TDataPages& pages = PagesOf(handle);
    if (pages.Dirty == 0) return true;
    std::vector<std::int64_t> numbers;
    std::vector<TRange> ranges;
    std::vector<TRun> runs;
    std::size_t beforeBytes = 0;
    PlanWriteOut(pages, end, numbers, ranges, runs, beforeBytes);
    // Before any run reaches the file, the journal keeps the changed ranges of all of them as the
    // file holds them (as at the start of the write, or as an earlier write-out of it left them,
    // which the journal kept then and plays back last), in one write and one sync: from the copies
    // the pages took at their first change, or read from the file where a page reached beyond the
    // file's end when it was read.
    const std::int32_t fd = DK_Slot(handle).DataFile;
    // Without a journal (a database nobody else opens) nothing is kept of what a run overwrites.
    const bool journal = DK_JournalActive(handle);
    std::vector<std::uint8_t>& run = Scratch().Run;
    std::vector<std::uint8_t>& before = Scratch().Before;
    // The scratch buffers only grow: what is used of them is read or copied into first, and a
    // buffer that grows zeros what it adds.
    if (journal) {
        if (before.size() < beforeBytes) before.resize(beforeBytes);
        std::vector<TJournalImage> images;
        // Nothing at or beyond the length the write began with is kept: an append is not read.
        const std::int64_t kept = DK_JournalDataLength(handle);
        for (TRun& r : runs) {
            const auto size = static_cast<std::size_t>(std::clamp<std::int64_t>(kept - r.From, 0, r.To - r.From));
            if (size > 0 && !CopiedBefore(r, ranges, size, before) &&
                FileReadAt(fd, before.data() + r.Before, size, r.From, r.Got) != 0)
                return false;
            for (std::size_t k = r.First; k <= r.Last; ++k) {
                const std::int64_t pageStart = ranges[k].From / kPageBytes * kPageBytes;
                // Only what the file had: a range beyond its end is not kept (nor is it below the
                // length at the start of the write).
                const std::int64_t keepTo =
                    std::min<std::int64_t>(ranges[k].To, r.From + static_cast<std::int64_t>(r.Got));
                const auto keep = [&](std::int64_t a, std::int64_t b) {
                    a = std::max(a, ranges[k].From);
                    b = std::min(b, keepTo);
                    if (a < b)
                        images.push_back(
                            {a, before.data() + r.Before + (a - r.From), static_cast<std::uint32_t>(b - a)});
                };
                const TDataPage& page = *ranges[k].Page;
                if (page.Changes > kMostChanges) {
                    keep(ranges[k].From, keepTo);
                } else {
                    for (std::uint8_t c = 0; c < page.Changes; ++c)
                        keep(pageStart + page.Changed[c].first, pageStart + page.Changed[c].second);
                }
            }
        }
        if (!DK_JournalKeepDataImages(handle, images.data(), images.size())) return false;
    }
    for (const TRun& r : runs)
        if (!DK_JournalNoteDataRun(handle, r.From, r.To)) return false;
    if (!DK_JournalBeforeDataWrite(handle)) return false;
    for (const TRun& r : runs) {
        const auto size = static_cast<std::size_t>(r.To - r.From);
        if (run.size() < size) run.resize(size);
        ForEachRunPiece(r, ranges, [&run](const std::uint8_t* bytes, std::size_t count, std::size_t at) {
            std::memcpy(run.data() + at, bytes, count);
        });
        std::size_t done = 0;
        if (FileWriteAt(fd, run.data(), size, r.From, done) != 0 || done != size) return false;
        TestPoint("DataPages.RunWritten");
    }
    // What the runs wrote the file holds now, as the pages do (a run that began beyond the file's
    // end left zeros before it there, as the pages have them).
    for (const TRun& r : runs)
        for (std::size_t k = r.First; k <= r.Last; ++k) {
            std::int64_t from = 0, to = 0;
            const std::int64_t pageStart = RunPiece(r, ranges, k, from, to);
            TDataPage& page = *ranges[k].Page;
            page.FileBytes = std::max(page.FileBytes, static_cast<std::uint32_t>(to - pageStart));
        }
    for (const std::int64_t number : numbers) {
        TDataPage& page = pages.Pages.find(number)->second;
        page.Dirty = false;
        page.DirtyFrom = page.DirtyTo = 0;
        page.Changes = 0;
        GiveBackCopy(page);
    }
    pages.Dirty = 0;
    return true;
}

bool DK_DataPagesChanged(std::int32_t handle)
{
    return DK_HandleInRange(handle) && PagesOf(handle).Dirty > 0;
}

void DK_DataPagesDrop(std::int32_t handle)
{
    if (!DK_HandleInRange(handle)) return;
    TDataPages& pages = PagesOf(handle);
    if (pages.Pages.empty() && pages.Groups.empty()) return;
    Forget(pages);
}

void DK_DataPagesResetForTests()
{
    for (TDataPages& pages : AllPages()) pages = TDataPages{};
    Scratch() = TScratch{};
}

}  // namespace kw

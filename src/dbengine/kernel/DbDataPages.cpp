#include "kernel/DbDataPages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Files.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"

namespace kw {

namespace {

constexpr std::int64_t kPageBytes = 4096;
// At most this many pages per handle (32 MiB): beyond it the changes are written out and the
// pages forgotten before another is read.
constexpr std::size_t kMostPages = 8192;

struct TDataPage {
    std::unique_ptr<std::uint8_t[]> Bytes;
    // The page as the file held it before its first change since the last write-out: what the
    // journal keeps. Empty while the page is unchanged.
    std::unique_ptr<std::uint8_t[]> Original;
    std::uint32_t DirtyFrom = 0;
    std::uint32_t DirtyTo = 0;
};

struct TDataPages {
    std::unordered_map<std::int64_t, TDataPage> Pages;
    std::size_t Dirty = 0;
};

std::array<TDataPages, DK_MAX_HANDLES + 1>& AllPages()
{
    static std::array<TDataPages, DK_MAX_HANDLES + 1> pages;
    return pages;
}

TDataPages& PagesOf(std::int32_t handle) { return AllPages()[static_cast<std::size_t>(handle)]; }

// The page with the given number, read from the file when it is not held. nullptr when the file
// cannot be read or the budget cannot be made room in.
TDataPage* PageAt(std::int32_t handle, std::int64_t number)
{
    TDataPages& pages = PagesOf(handle);
    if (const auto it = pages.Pages.find(number); it != pages.Pages.end()) return &it->second;
    if (pages.Pages.size() >= kMostPages) {
        if (!DK_DataPagesWriteOut(handle, -1)) return nullptr;
        pages.Pages.clear();
    }
    TDataPage page;
    page.Bytes = std::make_unique<std::uint8_t[]>(kPageBytes);
    std::size_t done = 0;
    if (FileReadAt(DK_Slot(handle).DataFile, page.Bytes.get(), kPageBytes, number * kPageBytes, done) != 0)
        return nullptr;
    // Beyond the file's end the page is zeros until written.
    std::memset(page.Bytes.get() + done, 0, static_cast<std::size_t>(kPageBytes) - done);
    return &pages.Pages.emplace(number, std::move(page)).first->second;
}

}  // namespace

bool DK_DataPagesOn(std::int32_t handle)
{
    return DK_HandleOpen(handle) && DK_Slot(handle).BulkWrites && DK_JournalActive(handle);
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
        std::memcpy(out + done, page->Bytes.get() + offset, piece);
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
        if (!page->Original) {
            page->Original = std::make_unique<std::uint8_t[]>(kPageBytes);
            std::memcpy(page->Original.get(), page->Bytes.get(), kPageBytes);
            page->DirtyFrom = offset;
            page->DirtyTo = offset + piece;
            ++pages.Dirty;
        } else {
            page->DirtyFrom = std::min(page->DirtyFrom, offset);
            page->DirtyTo = std::max(page->DirtyTo, offset + piece);
        }
        std::memcpy(page->Bytes.get() + offset, in + done, piece);
        done += piece;
    }
    return true;
}

bool DK_DataPagesWriteOut(std::int32_t handle, std::int64_t end)
{
    if (!DK_HandleInRange(handle)) return true;
    TDataPages& pages = PagesOf(handle);
    if (pages.Dirty == 0) return true;
    if (end < 0) end = INT64_MAX;
    std::vector<std::int64_t> numbers;
    numbers.reserve(pages.Dirty);
    for (const auto& [number, page] : pages.Pages)
        if (page.Original) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    // The changed ranges, cut at end: what lies beyond it is cut off the file.
    struct TRange {
        std::int64_t From;
        std::int64_t To;
        TDataPage* Page;
    };
    std::vector<TRange> ranges;
    std::vector<TJournalImage> images;
    ranges.reserve(numbers.size());
    images.reserve(numbers.size());
    for (const std::int64_t number : numbers) {
        TDataPage& page = pages.Pages.find(number)->second;
        const std::int64_t from = number * kPageBytes + page.DirtyFrom;
        const std::int64_t to = std::min(number * kPageBytes + page.DirtyTo, end);
        if (from >= to) continue;
        ranges.push_back({from, to, &page});
        images.push_back({from, page.Original.get() + page.DirtyFrom, static_cast<std::uint32_t>(to - from)});
    }
    if (!DK_JournalKeepDataImages(handle, images.data(), images.size())) return false;
    // Adjacent pages go out in one write: the unchanged bytes between two changed ranges are the
    // file's own.
    const std::int32_t fd = DK_Slot(handle).DataFile;
    std::vector<std::uint8_t> run;
    for (std::size_t i = 0; i < ranges.size();) {
        std::size_t last = i;
        while (last + 1 < ranges.size() && ranges[last + 1].From / kPageBytes == ranges[last].From / kPageBytes + 1)
            ++last;
        const std::int64_t from = ranges[i].From;
        const std::int64_t to = ranges[last].To;
        run.resize(static_cast<std::size_t>(to - from));
        for (std::size_t k = i; k <= last; ++k) {
            const std::int64_t pageStart = ranges[k].From / kPageBytes * kPageBytes;
            const std::int64_t copyFrom = k == i ? from : pageStart;
            const std::int64_t copyTo = k == last ? to : pageStart + kPageBytes;
            std::memcpy(run.data() + (copyFrom - from), ranges[k].Page->Bytes.get() + (copyFrom - pageStart),
                        static_cast<std::size_t>(copyTo - copyFrom));
        }
        std::size_t done = 0;
        if (FileWriteAt(fd, run.data(), run.size(), from, done) != 0 || done != run.size()) return false;
        i = last + 1;
    }
    for (const std::int64_t number : numbers) {
        TDataPage& page = pages.Pages.find(number)->second;
        page.Original.reset();
        page.DirtyFrom = page.DirtyTo = 0;
    }
    pages.Dirty = 0;
    return true;
}

void DK_DataPagesDrop(std::int32_t handle)
{
    if (!DK_HandleInRange(handle)) return;
    PagesOf(handle) = TDataPages{};
}

void DK_DataPagesResetForTests()
{
    for (TDataPages& pages : AllPages()) pages = TDataPages{};
}

}  // namespace kw

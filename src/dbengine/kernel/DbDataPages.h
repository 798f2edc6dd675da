// The data file's pages in memory while this process writes it: from the moment it holds the
// write gate exclusively (with the write journal running) until the change is written out, and
// kept, unchanged, for its next write, which uses them where nobody wrote since; for a
// database nobody else opens (DK_SetUnshared) whenever bulk writes are on (DK_SetBulkWrites),
// without a journal. Nobody else reads or writes the data file meanwhile, so the records of a long
// run of writes are read from the file once and changed in memory; their changes reach the file,
// after the journal's copies of what they overwrite (synced once for all of them), in few large
// writes when the kernel writes the change out (flush, cut of the tail, release of the gate) or
// the pages fill their budget. Kernel-internal, on the kernel's one thread.
#pragma once

#include <cstdint>
#include <functional>

namespace kw {

// Whether reads and writes of the handle's data file go through its pages now.
bool DK_DataPagesOn(std::int32_t handle);
// Reads count bytes at position, never beyond end (the data file's length as the writer knows
// it): the number of bytes read (0 at or beyond end), -1 when a page cannot be read or written out.
std::int32_t DK_DataPagesRead(std::int32_t handle, std::int64_t position, void* buffer, std::uint32_t count,
                              std::int64_t end);
// Changes count bytes at position in memory. False when a page cannot be read or written out.
bool DK_DataPagesWrite(std::int32_t handle, std::int64_t position, const void* buffer, std::uint32_t count);
// Writes the changed pages out, below end only (the data file's length; -1: all): first the
// journal's copies of the bytes they overwrite (one write), then the pages in runs of adjacent
// ones. The pages stay, unchanged. False when the journal or the file cannot be written (the
// pages stay changed).
bool DK_DataPagesWriteOut(std::int32_t handle, std::int64_t end);
// What DK_DataPagesWriteOut(handle, end) would write now, run by run in its order: the range
// [from, to) and the bytes that go there (valid during the call; nullptr without withBytes).
// Nothing is read or written.
void DK_DataPagesChangedRuns(
    std::int32_t handle, std::int64_t end,
    const std::function<void(std::int64_t from, std::int64_t to, const std::uint8_t* bytes)>& each,
    bool withBytes = true);
// Whether pages hold changes not written out.
bool DK_DataPagesChanged(std::int32_t handle);
// Forgets every page (changes not written out are lost): at the entry of a write when another
// process wrote since this one's last write, after a write that failed, at the close, a cut of
// the file, a write of the file outside the pages, a switch of the unshared mark, and a switch
// of bulk writes that leaves changes not written out. Between two writes of this process, and
// from one run of bulk writes to the next, the pages stay, unchanged.
void DK_DataPagesDrop(std::int32_t handle);
// For tests and the kernel's reset: forgets every handle's pages.
void DK_DataPagesResetForTests();

}  // namespace kw

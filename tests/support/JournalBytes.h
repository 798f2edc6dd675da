// A write journal's bytes as the journal's readers take them: a reader over bytes in memory, and
// the linked journals a journal file on disk holds. Header-only; for tests of the kernel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "kernel/DbJournalFormat.h"

namespace kwtest {

// Reads from bytes as from a journal file of their length (bytes must outlive the reader).
inline kw::TJournalReader JournalReaderOf(const std::vector<std::uint8_t>& bytes)
{
    return [&bytes](std::int64_t offset, std::uint8_t* into, std::size_t count) -> std::int64_t {
        if (offset >= static_cast<std::int64_t>(bytes.size())) return 0;
        const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(into, bytes.data() + offset, n);
        return static_cast<std::int64_t>(n);
    };
}

// The head the journal file's emptied header names (0 for none) and the linked journals found by it.
struct TLinkedJournals {
    std::uint64_t Head = 0;
    kw::TJournalLinked Linked;
};
inline TLinkedJournals LinkedJournalsOf(const std::string& path)
{
    const std::string file = ReadFileBytes(path);
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    TLinkedJournals found;
    found.Head = kw::DK_JournalEmptiedHead(bytes.data(), bytes.size());
    found.Linked = kw::DK_JournalScanLinked(JournalReaderOf(bytes), static_cast<std::int64_t>(bytes.size()), found.Head);
    return found;
}

}  // namespace kwtest

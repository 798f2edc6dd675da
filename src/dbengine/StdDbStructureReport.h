// What the structural check of a database's files found (TStdDb::CheckStructure): the block
// chain of the data file, the keys of every index against the records that build them, the
// free-space keys against the free blocks, the key file's node count against its length. A plain
// report below the database object: the check (std_db_structure.cpp) fills it, callers read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kw {

struct TStdDbStructureReport {
    enum TKind {
        kChainBroken,          // a block the chain cannot pass, or a chain that misses the file's end
        kKeyWithoutRecord,     // a key whose position holds no record that builds it
        kRecordWithoutKey,     // a record lacking a key it builds
        kFreeKeyWithoutBlock,  // a free-space key whose position holds no free block of its length
        kFreeBlockWithoutKey,  // a free block no free-space key names
        kKeyFileHeader,        // key file nodes beyond node 0's count, or fewer than it counts
        kKeyFileUnreadable,    // the key walk stopped (engine code, order broken, fatal stop)
        kKindCount
    };
    // Findings beyond this many are counted, not listed.
    static constexpr std::size_t kListedFindings = 200;

    std::int64_t DataFileLength = 0;
    std::int32_t Records = 0;
    std::int32_t FreeBlocks = 0;
    std::int32_t Keys = 0;      // of table letters
    std::int32_t FreeKeys = 0;  // '~' keys
    std::array<std::int32_t, kKindCount> Count{};
    std::vector<std::string> Findings;

    void Add(TKind aKind, const std::string& aText);
    std::int32_t Damage() const;
    bool Sound() const { return Damage() == 0; }
    // The damage of the data file alone (what no new key file mends).
    bool DataFileSound() const { return Count[kChainBroken] == 0; }
    // One line: the counts and the findings by kind.
    std::string Summary() const;
};

}  // namespace kw

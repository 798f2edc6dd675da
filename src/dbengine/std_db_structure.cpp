// The structural check of a database's kernel files by TStdDb: one walk of the data file's block
// chain that builds every record's keys, one walk of the key file, and their comparison in both
// directions; the free-space keys against the free blocks; the key file's node count against its
// length. Reads only. The kernel's one thread.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "Files.h"
#include "Format.h"
#include "StdDbStructureReport.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"
#include "std_db.h"
#include "std_db_repair.h"

namespace kw {

namespace {

// The smallest block the free-space split leaves (its length field).
constexpr int32_t kMinFreeBlock = 4;

// One key of an index: where it points, whose it is, and a digest of its bytes.
struct TKeyEntry {
    int32_t Position;
    uint8_t Letter;
    uint8_t Index;
    uint64_t Digest;
    auto Tie() const { return std::tie(Letter, Index, Position, Digest); }
    bool operator<(const TKeyEntry& o) const { return Tie() < o.Tie(); }
    bool operator==(const TKeyEntry& o) const { return Tie() == o.Tie(); }
};

uint64_t KeyDigest(const uint8_t* key, int32_t length)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (int32_t i = 0; i < length; ++i) h = (h ^ key[i]) * 0x100000001b3u;
    return h;
}

// A free block or free-space key: position and length.
using TFreeEntry = std::pair<int32_t, int32_t>;

// What lies at a position of the data file: a record's letter, '~' for a free block.
using TBlockMap = std::map<int32_t, uint8_t>;
constexpr uint8_t kFreeMark = '~';

std::string KeyName(uint8_t letter, uint8_t index)
{
    return std::string(1, static_cast<char>(letter)) + static_cast<char>(index);
}

std::string WhatLiesAt(const TBlockMap& blocks, int32_t position, uint8_t letter)
{
    const auto it = blocks.find(position);
    if (it == blocks.end()) return "no block starts there";
    if (it->second == kFreeMark) return "a free block";
    if (it->second != letter) return Format("a record of table %s", {std::string(1, static_cast<char>(it->second))});
    return "its record builds another key";
}

bool ReadAt(int32_t fd, int64_t position, void* buffer, int32_t count)
{
    size_t done = 0;
    return FileReadAt(fd, buffer, static_cast<size_t>(count), position, done) == 0 &&
           done == static_cast<size_t>(count);
}

// Lists both sorted sequences' entries missing from the other.
template <class T, class OnlyA, class OnlyB>
void Difference(const std::vector<T>& a, const std::vector<T>& b, OnlyA onlyA, OnlyB onlyB)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        if (j == b.end() || (i != a.end() && *i < *j)) {
            onlyA(*i++);
        } else if (i == a.end() || *j < *i) {
            onlyB(*j++);
        } else {
            ++i;
            ++j;
        }
    }
}

}  // namespace

struct TStdDb::TStructureWalk {
    TBlockMap Blocks;
    std::vector<TKeyEntry> RecordKeys;
    std::vector<TKeyEntry> FileKeys;
    std::vector<TFreeEntry> FreeBlocks;
    std::vector<TFreeEntry> FreeKeys;
};

// The records of the chain with the keys they build, and the free blocks; stops at the first
// block it cannot pass.
void TStdDb::WalkDataFile(int32_t aHandle, TStdDbStructureReport& aReport, TStructureWalk& aWalk)
{
    const TDbSlot& slot = DK_Slot(aHandle);
    const int32_t fd = slot.DataFile;
    const int32_t headerSize = RecordHeaderSize(slot.IdentCode);
    const int32_t keyLength = std::min<int32_t>(nDBMaxIndexSize, kDbKeyBytes);
    const char lastIndex = std::min(cDbIndexCount, '9');
    int64_t size = 0;
    if (FileGetSize(fd, size) != 0) {
        aReport.Add(TStdDbStructureReport::kChainBroken, "at 0: the data file's length cannot be read");
        return;
    }
    aReport.DataFileLength = size;
    if (size < DK_FIRST_RECORD) {
        aReport.Add(TStdDbStructureReport::kChainBroken, Format("at 0: the file holds %d bytes", {static_cast<int32_t>(size)}));
        return;
    }
    std::vector<uint8_t> record;
    int64_t position = DK_FIRST_RECORD;
    while (position < size) {
        const auto at = static_cast<int32_t>(position);
        const int64_t left = size - position;
        uint8_t head[DK_REC_TYPE + 1] = {};
        const int32_t want = left > DK_REC_TYPE ? DK_REC_TYPE + 1 : static_cast<int32_t>(left);
        const auto broken = [&](const std::string& why) {
            aReport.Add(TStdDbStructureReport::kChainBroken, Format("at %d: %s", {at, why}));
        };
        if (want < 4 || !ReadAt(fd, position, head, want)) {
            broken(Format("%d bytes left, no block length", {static_cast<int32_t>(left)}));
            return;
        }
        const int32_t length = LoadI32(head);
        if (length == 0) {
            broken("length 0");
            return;
        }
        if (length < 0) {
            if (length == INT32_MIN || -length < kMinFreeBlock || -length > left) {
                broken(Format("free block length %d", {-static_cast<int64_t>(length)}));
                return;
            }
            aWalk.Blocks[at] = kFreeMark;
            aWalk.FreeBlocks.emplace_back(at, -length);
            ++aReport.FreeBlocks;
            position -= length;
            continue;
        }
        if (length < headerSize || length > left) {
            broken(Format("record length %d, %d bytes left", {length, static_cast<int32_t>(left)}));
            return;
        }
        const uint8_t letter = want > DK_REC_TYPE ? head[DK_REC_TYPE] : 0;
        if (!IsStdDbTableLetter(letter)) {
            broken(Format("record type byte %d", {static_cast<int32_t>(letter)}));
            return;
        }
        aWalk.Blocks[at] = letter;
        ++aReport.Records;
        if (TStdTB* table = TableOfLetter(letter)) {
            record.resize(static_cast<std::size_t>(length));
            if (!ReadAt(fd, position, record.data(), length)) {
                broken("the record cannot be read");
                return;
            }
            LoadTableRecord(*table, record.data(), length);
            TIoIndexSlots slots(0);
            iIO_KeysBuild(table, slots.All());
            for (char c = '1'; c <= lastIndex; ++c) {
                if (slots.HasKey(c))
                    aWalk.RecordKeys.push_back({at, letter, static_cast<uint8_t>(c), KeyDigest(slots.Key(c), keyLength)});
            }
        }
        position += length;
    }
}

// Every entry of the key file in key order; a letter without a table gets its keys checked
// against the blocks only.
void TStdDb::WalkKeyFile(int32_t aHandle, TStdDbStructureReport& aReport, TStructureWalk& aWalk)
{
    const int32_t keyLength = std::min<int32_t>(nDBMaxIndexSize, kDbKeyBytes);
    const char lastIndex = std::min(cDbIndexCount, '9');
    DbTachKey key{};
    int32_t position = INT32_MIN;
    DbTachKey previous{};
    int32_t previousPosition = INT32_MIN;
    bool first = true;
    int32_t rc = iDK_KeyNextFromPlace(aHandle, key, position);
    for (; rc == 0; rc = iDK_KeyNext(aHandle, key, position)) {
        const int order = std::memcmp(key, previous, static_cast<std::size_t>(keyLength));
        if (!first && (order < 0 || (order == 0 && position <= previousPosition))) {
            aReport.Add(TStdDbStructureReport::kKeyFileUnreadable,
                        Format("at key %s (position %d): keys out of order", {KeyName(key[0], key[1]), position}));
            return;
        }
        first = false;
        std::memcpy(previous, key, sizeof key);
        previousPosition = position;
        if (key[0] == kFreeMark) {
            ++aReport.FreeKeys;
            Dbt_Key freeKey{};
            std::memcpy(freeKey.achKey, key, sizeof key);
            int32_t length = 0;
            if (iDK_FreeSpaceKey(freeKey, length, false) != 0) length = -1;
            aWalk.FreeKeys.emplace_back(position, length);
            continue;
        }
        ++aReport.Keys;
        const uint8_t letter = key[0];
        const uint8_t index = key[1];
        if (!IsStdDbTableLetter(letter) || index < '1' || index > static_cast<uint8_t>(lastIndex)) {
            aReport.Add(TStdDbStructureReport::kKeyWithoutRecord,
                        Format("at %d (key %s): no table index has such keys", {position, KeyName(letter, index)}));
        } else if (TableOfLetter(letter)) {
            aWalk.FileKeys.push_back({position, letter, index, KeyDigest(key, keyLength)});
        } else {
            const auto it = aWalk.Blocks.find(position);
            if (it == aWalk.Blocks.end() || it->second != letter)
                aReport.Add(TStdDbStructureReport::kKeyWithoutRecord,
                            Format("at %d (key %s): %s", {position, KeyName(letter, index),
                                                          WhatLiesAt(aWalk.Blocks, position, letter)}));
        }
    }
    if (rc != DKE_KeyMissing)
        aReport.Add(TStdDbStructureReport::kKeyFileUnreadable, Format("after %d keys: code %d", {aReport.Keys, rc}));
}

void TStdDb::CheckStructureOf(int32_t aHandle, TStdDbStructureReport& aReport, bool aKeyFileWritten)
{
    aReport = TStdDbStructureReport{};
    if (!DK_HandleOpen(aHandle)) {
        aReport.Add(TStdDbStructureReport::kKeyFileUnreadable, ": the database is not open");
        return;
    }
    TRepairRun run;
    run.Source = aHandle;
    run.Quiet = true;
    auto walk = std::make_unique<TStructureWalk>();
    try {
        TRepairExitScope repair;
        CreateTablesOfLetters(run);
        WalkDataFile(aHandle, aReport, *walk);
        WalkKeyFile(aHandle, aReport, *walk);
    } catch (const ERepairFatalStop&) {
        aReport.Add(TStdDbStructureReport::kKeyFileUnreadable, "by a fatal stop of the key engine");
    } catch (const std::exception& e) {
        // A table that cannot be made or read its record: nothing shown sound.
        aReport.Add(TStdDbStructureReport::kKeyFileUnreadable, Format("by an exception: %s", {std::string(e.what())}));
    } catch (...) {
        FreeCreatedTables(run);
        throw;
    }
    FreeCreatedTables(run);

    // The keys of the chain's records against the key file's, for letters with a table. Behind a
    // chain break the records are unknown: keys pointing there are not counted against them.
    const bool chainWhole = aReport.DataFileSound();
    const int64_t walked = chainWhole ? aReport.DataFileLength
                                      : (walk->Blocks.empty() ? DK_FIRST_RECORD : walk->Blocks.rbegin()->first + 1);
    std::sort(walk->RecordKeys.begin(), walk->RecordKeys.end());
    std::sort(walk->FileKeys.begin(), walk->FileKeys.end());
    Difference(
        walk->FileKeys, walk->RecordKeys,
        [&](const TKeyEntry& k) {
            if (!chainWhole && k.Position >= walked) return;
            aReport.Add(TStdDbStructureReport::kKeyWithoutRecord,
                        Format("at %d (key %s): %s", {k.Position, KeyName(k.Letter, k.Index),
                                                      WhatLiesAt(walk->Blocks, k.Position, k.Letter)}));
        },
        [&](const TKeyEntry& r) {
            aReport.Add(TStdDbStructureReport::kRecordWithoutKey,
                        Format("at %d (key %s)", {r.Position, KeyName(r.Letter, r.Index)}));
        });
    std::sort(walk->FreeKeys.begin(), walk->FreeKeys.end());
    std::sort(walk->FreeBlocks.begin(), walk->FreeBlocks.end());
    Difference(
        walk->FreeKeys, walk->FreeBlocks,
        [&](const TFreeEntry& k) {
            if (!chainWhole && k.first >= walked) return;
            aReport.Add(TStdDbStructureReport::kFreeKeyWithoutBlock, Format("at %d (length %d)", {k.first, k.second}));
        },
        [&](const TFreeEntry& b) {
            aReport.Add(TStdDbStructureReport::kFreeBlockWithoutKey, Format("at %d (length %d)", {b.first, b.second}));
        });

    // Node 0's count of nodes against the file: only meaningful when every changed node is written.
    if (!aKeyFileWritten) return;
    int32_t highest = -1;
    int64_t keyFileSize = 0;
    if (xKeyFileHighestNode(static_cast<uint16_t>(aHandle), highest) != 0 ||
        FileGetSize(DK_Slot(aHandle).KeyFile, keyFileSize) != 0) {
        aReport.Add(TStdDbStructureReport::kKeyFileHeader, ": node 0 or the file's length cannot be read");
        return;
    }
    if (highest < 0) return;
    const int64_t counted = (static_cast<int64_t>(highest) + 1) * kKeyNodeSize;
    if (keyFileSize >= counted + kKeyNodeSize)
        aReport.Add(TStdDbStructureReport::kKeyFileHeader,
                    Format(": %d nodes in the file, node 0 counts %d", {static_cast<int32_t>(keyFileSize / kKeyNodeSize), highest + 1}));
    else if (keyFileSize < counted)
        aReport.Add(TStdDbStructureReport::kKeyFileHeader,
                    Format(": %d bytes in the file, node 0 counts %d nodes", {static_cast<int32_t>(keyFileSize), highest + 1}));
}

int32_t TStdDb::CheckStructure(TStdDbStructureReport& aReport)
{
    aReport = TStdDbStructureReport{};
    EnsureInfoTable();
    const bool wasOpen = GetDbOffen();
    // Under the write lock nobody changes the files; this process's own changes are written first.
    if (const int32_t rc = LockDb(false)) {
        if (!wasOpen) DbClose(false);
        return rc;
    }
    const int32_t handle = GetDbHandle();
    // A writer that died inside its write left a change the next reader or writer undoes: undone
    // first, so that the check sees the files as they will be read, not damage that goes away.
    uint64_t generation = 0;
    const bool deadWrite =
        DK_KeyGeneration(handle, generation) ? DK_GenerationMayHideDeadWrite(generation) : DK_JournalFilled(handle);
    if (deadWrite) {
        const int32_t recovered = DK_RecoverDeadWrite(handle, kStdDbReadGateWaitMs);
        if (recovered != 0 && recovered != 1) {
            UnLockDb();
            if (!wasOpen) DbClose(false);
            return recovered;
        }
    }
    const bool written = iDK_DbFlush(handle) == 0;
    CheckStructureOf(handle, aReport, written);
    UnLockDb();
    if (!wasOpen) DbClose(false);
    return aReport.Sound() ? 0 : static_cast<int32_t>(DKE_FatalRebuildShouldHelp);
}

bool TStdDb::KeyFileMatchesRecords(int32_t aHandle)
{
    TStdDbStructureReport report;
    CheckStructureOf(aHandle, report, false);
    return report.DataFileSound() && report.Count[TStdDbStructureReport::kKeyWithoutRecord] == 0 &&
           report.Count[TStdDbStructureReport::kRecordWithoutKey] == 0 &&
           report.Count[TStdDbStructureReport::kKeyFileUnreadable] == 0;
}

}  // namespace kw

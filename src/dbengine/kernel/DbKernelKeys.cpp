/*
 * Runs key searches, inserts and deletes for an open database handle by passing them to the key
 * engine. Each call that takes a handle checks it first, then passes the slot's key-file type and
 * the handle itself as the engine's file number, and finally translates the engine's result code
 * for the caller. First/last and next/previous share one helper each. FirstLast searches with a
 * copy of the caller's key, because a found key may still be rejected, while NextPrev lets the
 * engine work on the caller's variables directly.
 */
#include "DbKernelKeys.h"

#include <cstring>

#include "DbKernel.h"
#include "DbKeyEngine.h"
#include "DbSlots.h"

namespace kw {
namespace {

// Call only after DK_HandleOpen has accepted the handle, since it goes straight to the slot.
std::uint8_t TypeOf(std::int32_t handle) { return DK_Slot(handle).KeyFileType; }
// An open handle lies in 1..40, so the cast to 16 bits loses nothing.
std::uint16_t FileOf(std::int32_t handle) { return static_cast<std::uint16_t>(handle); }

// The engine's key record of the kernel's key and position.
Dbt_Key EngineKey(const DbTachKey& key, std::int32_t recPos) {
    Dbt_Key k;
    k.lRecPos = recPos;
    std::memcpy(k.achKey, key, sizeof(DbTachKey));
    return k;
}

// Every other code, 0 included, passes through, so results can be returned through this without
// testing for success first.
std::int32_t CacheCode(std::int32_t rc) { return rc == DKE_CacheNoRoom ? DKE_CacheTooSmall : rc; }

// Positioning operations: an empty tree and a missing entry are both "key missing".
std::int32_t PositionCode(std::int32_t rc) {
    if (rc == DKE_EmptyTree || rc == DKE_EntryNotFound) return DKE_KeyMissing;
    return CacheCode(rc);
}

std::int32_t FirstLast(std::int32_t handle, DbTachKey& key, std::int32_t& recPos, bool last) {
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    // The search runs on a copy with position 0; key and recPos keep their values on every failure
    // path.
    Dbt_Key k = EngineKey(key, 0);
    const std::uint8_t type = TypeOf(handle);
    std::int32_t rc = last ? KeyLastMatch(type, FileOf(handle), k) : KeyFirstMatch(type, FileOf(handle), k);
    // The engine can succeed with an entry that does not carry the wanted prefix, so the result is
    // checked again. DKE_KeyMissing set here passes PositionCode unchanged.
    if (rc == 0 && !DK_KeyPrefixMatches(key, k.achKey)) rc = DKE_KeyMissing;
    if (rc != 0) return PositionCode(rc);
    std::memcpy(key, k.achKey, sizeof(DbTachKey));
    recPos = k.lRecPos;
    return 0;
}

std::int32_t NextPrev(std::int32_t handle, DbTachKey& key, std::int32_t& recPos, bool next, bool fromPlace) {
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    // In place: the engine changes key and position only when it finds the neighbour.
    const std::uint8_t type = TypeOf(handle);
    const std::uint16_t file = FileOf(handle);
    std::int32_t rc;
    if (fromPlace)
        rc = next ? FindNextKeyFromPlace(type, file, key, recPos) : FindPrevKeyFromPlace(type, file, key, recPos);
    else
        rc = next ? FindNextKey(type, file, key, recPos) : FindPrevKey(type, file, key, recPos);
    return rc == 0 ? 0 : PositionCode(rc);
}

}  // namespace

bool DK_KeyPrefixMatches(const std::uint8_t* pattern, const std::uint8_t* key) {
    for (int i = 0; i < kDbKeyBytes; ++i) {
        // The end of the pattern is tested before the key's byte is looked at. Pattern "AB"
        // followed by 0 accepts "ABC", because the loop stops at index 2, and rejects "AC" at
        // index 1. A pattern that starts with a filler or zero byte accepts every key.
        if (pattern[i] == kFillerByte || pattern[i] == 0) return true;
        if (pattern[i] != key[i]) return false;
    }
    return true;
}

std::int32_t iDK_KeyFirst(std::int32_t handle, DbTachKey& key, std::int32_t& recPos) {
    return FirstLast(handle, key, recPos, false);
}

std::int32_t iDK_KeyLast(std::int32_t handle, DbTachKey& key, std::int32_t& recPos) {
    return FirstLast(handle, key, recPos, true);
}

std::int32_t iDK_KeyNext(std::int32_t handle, DbTachKey& key, std::int32_t& recPos) {
    return NextPrev(handle, key, recPos, true, false);
}

std::int32_t iDK_KeyPrev(std::int32_t handle, DbTachKey& key, std::int32_t& recPos) {
    return NextPrev(handle, key, recPos, false, false);
}

std::int32_t iDK_KeyNextFromPlace(std::int32_t handle, DbTachKey& key, std::int32_t& recPos) {
    return NextPrev(handle, key, recPos, true, true);
}

std::int32_t iDK_KeyPrevFromPlace(std::int32_t handle, DbTachKey& key, std::int32_t& recPos) {
    return NextPrev(handle, key, recPos, false, true);
}

std::int32_t iDK_KeyInsert(std::int32_t handle, const DbTachKey& key, std::int32_t recPos) {
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!DK_Slot(handle).IsWritable()) return DKE_FileIoError;
    const std::int32_t rc = KeyInsert(TypeOf(handle), FileOf(handle), EngineKey(key, recPos));
    // Insert has refusals of its own, so they are mapped here; success and the remaining codes go
    // through CacheCode.
    switch (rc) {
        case DKE_DuplicateEntry: return DKE_DuplicateKey;
        case DKE_NoFreeNode: return DKE_FatalRebuildMightHelp;
        case DKE_KeyFileVeryLarge: return DKE_KeyFileVeryLargeCompress;
        default: return CacheCode(rc);
    }
}

std::int32_t iDK_KeyDelete(std::int32_t handle, const DbTachKey& key, std::int32_t recPos) {
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    if (!DK_Slot(handle).IsWritable()) return DKE_FileIoError;
    const std::int32_t rc = KeyDelete(TypeOf(handle), FileOf(handle), EngineKey(key, recPos));
    // Deleting reports a missing entry with a different code than positioning does, so
    // PositionCode would not catch it.
    if (rc == DKE_EmptyTree || rc == DKE_EntryNotFoundForDelete) return DKE_KeyMissing;
    return CacheCode(rc);
}

std::int32_t iDK_KeyMatchCount(std::int32_t handle, const DbTachKey& key, std::int32_t compareLength,
                               std::int32_t& count, bool withTilde) {
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    const std::int32_t rc = MatchesCount(TypeOf(handle), FileOf(handle), key, compareLength, count, withTilde);
    // An empty tree is a valid answer here, not an error: no entry matches, so count is set to 0
    // and the call succeeds.
    if (rc == DKE_EmptyTree) {
        count = 0;
        return 0;
    }
    return CacheCode(rc);
}

std::int32_t iDK_KeyMatchList(std::int32_t handle, const DbTachKey& key, std::int32_t compareLength,
                              std::vector<std::int32_t>& list, bool withTilde) {
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    return CacheCode(xMatchesCount(TypeOf(handle), FileOf(handle), key, compareLength, list, withTilde));
}

std::int32_t iDK_KeyMatchEx(std::int32_t handle, const DbTachKey& key, std::int32_t compareLength,
                            DbTachKey& outKey, std::int32_t recPos) {
    if (!DK_HandleOpen(handle)) return DKE_InvalidDbHandle;
    const std::int32_t rc = KeyMatchEx(TypeOf(handle), FileOf(handle), key, compareLength, outKey, recPos);
    // Success alone does not mean that an entry was found; the caller has to look for a zero
    // outKey.
    if (rc == DKE_EmptyTree) return 0;   // outKey is already zeros
    return CacheCode(rc);
}

}  // namespace kw

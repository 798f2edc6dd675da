// The kernel's key API: key operations on the key file of an open database handle, over the
// key engine of the file's type, with the engine's codes mapped to the kernel's. Callers: the
// record layer, the lock table and the database object; the kernel's one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "DbKeyFile.h"

namespace kw {

// All: 4288 for a handle outside 1..40 or a free slot; 4163 of the node cache becomes 4315;
// 4232 for a key-file type other than 2 and 3; other codes pass unchanged.

// Smallest / greatest entry beginning with the key's significant bytes (see KeyFirstMatch).
// On success the found key must still match the given key up to the given key's first filler
// or zero byte (DK_KeyPrefixMatches), else 4314; only then does it replace the given key
// (bytes beyond the key length stay) and its lRecPos go to recPos. 4228 and 4230 give 4314.
std::int32_t iDK_KeyFirst(std::int32_t handle, DbTachKey& key, std::int32_t& recPos);
std::int32_t iDK_KeyLast(std::int32_t handle, DbTachKey& key, std::int32_t& recPos);

// The neighbour of the exact entry (key, recPos); both become the neighbour's. 4314 when there
// is none or the entry does not exist.
std::int32_t iDK_KeyNext(std::int32_t handle, DbTachKey& key, std::int32_t& recPos);
std::int32_t iDK_KeyPrev(std::int32_t handle, DbTachKey& key, std::int32_t& recPos);
// The same from the place (key, recPos) has or would have in the order: the entry need not
// exist. 4314 when there is no entry on that side.
std::int32_t iDK_KeyNextFromPlace(std::int32_t handle, DbTachKey& key, std::int32_t& recPos);
std::int32_t iDK_KeyPrevFromPlace(std::int32_t handle, DbTachKey& key, std::int32_t& recPos);

// 4320 when the handle is not open for writing; 4291 duplicate; 4326 no free node (nothing
// changed); 4336 the key file became very large (the key is in).
std::int32_t iDK_KeyInsert(std::int32_t handle, const DbTachKey& key, std::int32_t recPos);
// 4320 when not open for writing; 4314 when the entry is not there.
std::int32_t iDK_KeyDelete(std::int32_t handle, const DbTachKey& key, std::int32_t recPos);

// Entries whose key begins with the first compareLength bytes of key (as zero-terminated
// text); '~' keys only withTilde. An empty tree gives 0 and count 0.
std::int32_t iDK_KeyMatchCount(std::int32_t handle, const DbTachKey& key, std::int32_t compareLength,
                               std::int32_t& count, bool withTilde);
// The same, adding each lRecPos to list (type-3 key files only: 4232 for type 2).
std::int32_t iDK_KeyMatchList(std::int32_t handle, const DbTachKey& key, std::int32_t compareLength,
                              std::vector<std::int32_t>& list, bool withTilde);
// The key of the entry that begins with the prefix and carries recPos, into outKey; zeros and
// 0 when there is none or the tree is empty.
std::int32_t iDK_KeyMatchEx(std::int32_t handle, const DbTachKey& key, std::int32_t compareLength,
                            DbTachKey& outKey, std::int32_t recPos);

// True when key equals pattern byte for byte up to pattern's first filler (4) or zero byte,
// looking at no more than 91 bytes.
bool DK_KeyPrefixMatches(const std::uint8_t* pattern, const std::uint8_t* key);

}  // namespace kw

// The B-tree key engine: one algorithm over the two key-file types (2: 16-bit node numbers and
// an allocation bitmap; 3: 32-bit node numbers and a free list), reached only through the node
// cache of DbKeyFile.h. Kernel-internal; one thread at a time (the kernel's).
#pragma once

#include <cstdint>
#include <vector>

#include "DbKeyFile.h"

namespace kw {

// Every operation takes the key-file type byte and the cache's file number. Results: 0 or a
// positive code (4224..4232, or a code of the node cache, which passes unchanged). On a state
// that cannot occur in a sound key file the engine stops the process (DK_KeyFatalStop); nodes
// it holds are given back on every way out, the exception of a test's exit hook included.

// Writes a fresh node 0. 4224 for a key length outside 12..90.
std::int32_t KeyFileInit(std::uint8_t type, std::uint16_t file, std::int32_t handle, int keyLength);

// The type byte of node 0; 4231 when it is neither 2 nor 3 (type is still set).
std::int32_t xKeyFileVersion(std::uint16_t file, std::uint8_t& type);

// The highest node node 0 counts (type 3); -1 for a type-2 file, which keeps no count. 0 or the
// node cache's code; 4231 when node 0 is of neither type.
std::int32_t xKeyFileHighestNode(std::uint16_t file, std::int32_t& highest);

// 0; 4227 duplicate (key and lRecPos); 4226 no free node (nothing changed); 4225 when a node
// allocated by this insert made the file very large (the entry is in); 4231 bad node 0 or node.
std::int32_t KeyInsert(std::uint8_t type, std::uint16_t file, const Dbt_Key& key);

// 0; 4228 empty tree; 4229 key and lRecPos not found; 4231.
std::int32_t KeyDelete(std::uint8_t type, std::uint16_t file, const Dbt_Key& key);

// Smallest / greatest entry whose key begins with the search key's significant bytes (the key
// length minus trailing filler bytes, at least 1), copied into key (lRecPos and key-length bytes).
// 4230 none; 4228 empty tree; 4224 (first only) key length below 12 in node 0; 4231.
std::int32_t KeyFirstMatch(std::uint8_t type, std::uint16_t file, Dbt_Key& key);
std::int32_t KeyLastMatch(std::uint8_t type, std::uint16_t file, Dbt_Key& key);

// Neighbour of the exact entry (key, lRecPos) in the order; 4230 when the entry does not exist
// or has no neighbour on that side; 4228 empty tree. A walk's next step usually starts where the
// previous result lay instead of at the root: with a cache that keeps stamps (INodeCache::
// FileStamp) through the buffers of the previous step while the file's stamp stands, else at
// the previous result's leaf, checked against its current contents.
std::int32_t FindNext(std::uint8_t type, std::uint16_t file, Dbt_Key& key);
std::int32_t FindPrev(std::uint8_t type, std::uint16_t file, Dbt_Key& key);
// The same on a key and its lRecPos apart, changed in place.
std::int32_t FindNextKey(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos);
std::int32_t FindPrevKey(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos);
// The nearest entry after / before the place (key, recPos) has or would have in the order,
// whether that entry exists or not: a walk whose last entry another process removed goes on
// from where it lay. 4230 when there is none on that side; 4228 empty tree.
std::int32_t FindNextKeyFromPlace(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos);
std::int32_t FindPrevKeyFromPlace(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos);

// Entries whose key begins with the prefix (compared as zero-terminated text over at most
// compareLength bytes); keys beginning with '~' only with withTilde. 4228 empty tree.
std::int32_t MatchesCount(std::uint8_t type, std::uint16_t file, const DbTachKey& prefix,
                          int compareLength, std::int32_t& count, bool withTilde);
// The same, adding each lRecPos to the list; type 3 only (4232 for type 2).
std::int32_t xMatchesCount(std::uint8_t type, std::uint16_t file, const DbTachKey& prefix,
                           int compareLength, std::vector<std::int32_t>& list, bool withTilde);
// The key of the first entry that begins with the prefix and carries recPos, into outKey (zeroed
// first; key-length bytes copied). 0 also when there is none; 4228 empty tree.
std::int32_t KeyMatchEx(std::uint8_t type, std::uint16_t file, const DbTachKey& prefix,
                        int compareLength, DbTachKey& outKey, std::int32_t recPos);

// Switches the walk's start where the previous result lay on or off (on at load); returns the
// previous setting. For tests and benchmarks that compare with the plain descent.
bool SetKeyPathHints(bool on);

}  // namespace kw

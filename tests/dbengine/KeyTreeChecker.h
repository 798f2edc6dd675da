// Structural check of a key file read straight from its node images: entry order, equal leaf
// depth, entry counts between the underflow threshold and the maximum, and allocation
// (bitmap or free list) equal to the set of reachable nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kwtest {

struct KeyTreeReport {
    std::string error;                                       // empty when the tree is sound
    std::vector<std::pair<std::string, std::int32_t>> entries;  // in order: key bytes, lRecPos
    int depth = 0;
    int nodes = 0;                                           // reachable nodes
};

// node(id) returns the 2048 bytes of node id (id 0 = the header node).
KeyTreeReport CheckKeyTree(const std::function<const std::uint8_t*(std::int32_t)>& node);
// The same over the bytes of a whole key file; nodes beyond its end read as zeros.
KeyTreeReport CheckKeyFileBytes(const std::string& bytes);

}  // namespace kwtest

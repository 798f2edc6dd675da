/*
 * Walks a key file's B-tree from its header node and reports the first broken rule, with the
 * entries met in key order. CheckKeyTree picks a Checker by the type byte of node 0. Run reads the
 * header, builds the set of allocated nodes, lets Walk recurse from the root, then compares the
 * nodes reached with that set. CheckKeyFileBytes feeds the same path from a string.
 */
#include "KeyTreeChecker.h"

#include <set>
#include <vector>

#include "kernel/DbKeyFile.h"

namespace kwtest {
namespace {

template <class L>
struct Checker {
    Checker(const std::function<const std::uint8_t*(std::int32_t)>& n, KeyTreeReport& o) : node(n), out(o) {}
    const std::function<const std::uint8_t*(std::int32_t)>& node;
    KeyTreeReport& out;
    int kl = 0, max = 0, under = 0, leafDepth = -1;
    std::int32_t last = 0;
    std::set<std::int32_t> seen;

    // Keeps only the first error, so later failures can't hide the cause; returning false lets
    // Walk fail in one statement.
    bool Fail(const std::string& why) {
        if (out.error.empty()) out.error = why;
        return false;
    }

    // In-order walk: the left child, then each entry followed by its own child. The pointer from
    // node(id) is used again after the recursion, so the callback must keep earlier nodes valid
    // while it serves others.
    bool Walk(std::int32_t id, int depth, bool isRoot) {
        if (id <= 0 || id > last) return Fail("node number out of range: " + std::to_string(id));
        // Recording the node before descending ends a cycle at its second visit and also catches a
        // child shared by two parents.
        if (!seen.insert(id).second) return Fail("node reached twice: " + std::to_string(id));
        if (depth > 40) return Fail("too deep");
        const std::uint8_t* n = node(id);
        const int count = kw::LoadU16(n);
        if (count > max) return Fail("count above max in node " + std::to_string(id));
        // The root may go down to one entry; other nodes must reach the underflow threshold.
        if (isRoot ? count < 1 : count < under)
            return Fail("count " + std::to_string(count) + " below threshold in node " + std::to_string(id));
        const int esz = L::kEntryOverhead + kl;
        const std::int32_t left = L::LoadId(n + 2);
        auto entry = [&](int i) { return n + L::kFirstEntry + (i - 1) * esz; };
        if (left == 0) {
            for (int i = 1; i <= count; ++i)
                if (L::LoadId(entry(i)) != 0) return Fail("leaf with a child in node " + std::to_string(id));
            if (leafDepth < 0) leafDepth = depth;
            if (leafDepth != depth) return Fail("leaves at different depths");
        }
        for (int i = 0; i <= count; ++i) {
            if (i > 0) {
                const std::uint8_t* e = entry(i);
                std::string key(reinterpret_cast<const char*>(e + L::kIdBytes + 4), std::size_t(kl));
                const std::int32_t pos = kw::LoadI32(e + L::kIdBytes);
                // The last entry collected may come from another node, so this also checks order
                // across nodes. Equal keys pass only with rising positions: ("A", 5) then ("A", 9)
                // is fine, ("A", 5) twice is not.
                if (!out.entries.empty() && !(out.entries.back() < std::make_pair(key, pos)))
                    return Fail("entries out of order at node " + std::to_string(id));
                out.entries.emplace_back(std::move(key), pos);
            }
            if (left != 0) {
                const std::int32_t child = i == 0 ? left : L::LoadId(entry(i));
                if (child == 0) return Fail("inner node with a missing child: " + std::to_string(id));
                if (!Walk(child, depth + 1, false)) return false;
            }
        }
        return true;
    }

    void Run() {
        const std::uint8_t* n0 = node(0);
        kl = L::KeyLength(n0);
        max = L::Max(n0);
        // 45 percent of max, rounded to nearest: max 11 gives 545 / 100 = 5.
        under = (max * 45 + 50) / 100;
        if (max != L::MaxFor(kl)) {
            Fail("max does not follow the key length");
            return;
        }
        std::set<std::int32_t> allocated;
        if constexpr (L::kType == 2) {
            last = L::kLastNode;
            // Node 1 is bit 0 of the first byte; node 10 is bit 1 of the second.
            for (std::int32_t id = 1; id <= last; ++id)
                if (n0[L::kBitmapOffset + (id - 1) / 8] & (1u << ((id - 1) % 8))) allocated.insert(id);
        } else {
            last = L::Highest(n0);
            std::set<std::int32_t> free;
            // Free nodes are chained through the field at offset 2, which holds the left child in
            // tree nodes. A repeated id fails the insert, so a looped list ends.
            for (std::int32_t f = L::FreeHead(n0); f != 0; f = L::LoadId(node(f) + 2)) {
                if (f < 0 || f > last || !free.insert(f).second) {
                    Fail("free list broken");
                    return;
                }
                if (kw::LoadU16(node(f)) != 0) Fail("free node with entries");
            }
            for (std::int32_t id = 1; id <= last; ++id)
                if (!free.count(id)) allocated.insert(id);
        }
        const std::int32_t root = L::Root(n0);
        // Root 0 is an empty tree, which passes only if no node is allocated.
        if (root != 0 && !Walk(root, 1, true)) return;
        out.depth = leafDepth < 0 ? 0 : leafDepth;
        out.nodes = int(seen.size());
        // Compares the ids themselves, so the two sizes in the message can be equal.
        if (seen != allocated)
            Fail("allocated nodes (" + std::to_string(allocated.size()) + ") differ from reachable (" +
                 std::to_string(seen.size()) + ")");
    }
};

}  // namespace

KeyTreeReport CheckKeyTree(const std::function<const std::uint8_t*(std::int32_t)>& node) {
    KeyTreeReport out;
    const std::uint8_t type = node(0)[0];
    if (type == 2) Checker<kw::KeyFileType2>(node, out).Run();
    else if (type == 3) Checker<kw::KeyFileType3>(node, out).Run();
    else out.error = "unknown key-file type";
    return out;
}

KeyTreeReport CheckKeyFileBytes(const std::string& bytes) {
    const std::vector<std::uint8_t> zero(kw::kKeyNodeSize, 0);
    return CheckKeyTree([&](std::int32_t n) -> const std::uint8_t* {
        const std::size_t at = static_cast<std::size_t>(n) * kw::kKeyNodeSize;
        // A partly present last node reads as all zeros too. Empty input thus gives type 0 and the
        // unknown type error.
        if (n < 0 || at + kw::kKeyNodeSize > bytes.size()) return zero.data();
        return reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    });
}

}  // namespace kwtest

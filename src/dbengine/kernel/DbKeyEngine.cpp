// B-tree over the node cache, after Wirth's insertion and deletion with underflow handling.
// One template serves both key-file types; KeyFileType2/KeyFileType3 supply the layout.

#include "DbKeyEngine.h"

#include "DbKernel.h"
#include "DbWriteJournal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <unordered_set>

namespace kw {
namespace {

constexpr std::int32_t kKeyLengthRange = DKE_KeyLengthOutOfRange;
constexpr std::int32_t kVeryLarge = DKE_KeyFileVeryLarge;
constexpr std::int32_t kNoFreeNode = DKE_NoFreeNode;
constexpr std::int32_t kDuplicate = DKE_DuplicateEntry;
constexpr std::int32_t kEmptyTree = DKE_EmptyTree;
constexpr std::int32_t kDeleteNotFound = DKE_EntryNotFoundForDelete;
constexpr std::int32_t kNotFound = DKE_EntryNotFound;
constexpr std::int32_t kBadNode = DKE_KeyFileInconsistent;
constexpr std::int32_t kBadType = DKE_UnknownKeyFileType;
constexpr std::int32_t kNoCache = DKE_CacheNoRoom;

// A sound tree of 1048574 nodes with at least 10 entries per inner node is far below this;
// anything deeper is a cycle in a damaged file.
constexpr int kMaxDepth = 32;
// Place digit of our own for the depth guard, so that it reads apart from the routine's places.
constexpr int kDepthPlace = 9;

constexpr int kMaxEntryBytes = kKeyLengthMax + 8;

// From this node count on, a type-3 file's nodes (2 KiB each) no longer fit the processor's
// second-level cache of today (1 MiB or more per core), and a search asks for a node's lines ahead.
constexpr std::int32_t kPrefetchFromNode = 512;

INodeCache* g_nodeCache = nullptr;
bool g_keyPathHints = true;

// Equality and copy of key bytes in straight runs of 8-byte words at the same places (the last
// word may overlap the one before it): keys are short, a call into the C library costs as much
// as the work, and a walk compares the bytes its previous step copied, which loads of other
// places or widths than the stores could not take straight from them.
inline std::uint64_t Word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline void PutWord(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, sizeof w); }

static_assert(kKeyLengthMax <= 8 * 12, "the word runs below cover at most twelve words");

[[gnu::always_inline]] inline bool SameKeyBytes(const std::uint8_t* a, const std::uint8_t* b, int n) {
    if (n < 8) return std::memcmp(a, b, std::size_t(n)) == 0;
    std::uint64_t diff = Word(a + n - 8) ^ Word(b + n - 8);
    switch ((n - 1) / 8) {   // whole words before the last one
        case 11: diff |= Word(a + 80) ^ Word(b + 80); [[fallthrough]];
        case 10: diff |= Word(a + 72) ^ Word(b + 72); [[fallthrough]];
        case 9: diff |= Word(a + 64) ^ Word(b + 64); [[fallthrough]];
        case 8: diff |= Word(a + 56) ^ Word(b + 56); [[fallthrough]];
        case 7: diff |= Word(a + 48) ^ Word(b + 48); [[fallthrough]];
        case 6: diff |= Word(a + 40) ^ Word(b + 40); [[fallthrough]];
        case 5: diff |= Word(a + 32) ^ Word(b + 32); [[fallthrough]];
        case 4: diff |= Word(a + 24) ^ Word(b + 24); [[fallthrough]];
        case 3: diff |= Word(a + 16) ^ Word(b + 16); [[fallthrough]];
        case 2: diff |= Word(a + 8) ^ Word(b + 8); [[fallthrough]];
        case 1: diff |= Word(a) ^ Word(b); [[fallthrough]];
        default: break;
    }
    return diff == 0;
}
[[gnu::always_inline]] inline void CopyKeyBytes(std::uint8_t* dst, const std::uint8_t* src, int n) {
    if (n < 8) {
        std::memmove(dst, src, std::size_t(n));
        return;
    }
    const std::uint64_t last = Word(src + n - 8);
    switch ((n - 1) / 8) {
        case 11: PutWord(dst + 80, Word(src + 80)); [[fallthrough]];
        case 10: PutWord(dst + 72, Word(src + 72)); [[fallthrough]];
        case 9: PutWord(dst + 64, Word(src + 64)); [[fallthrough]];
        case 8: PutWord(dst + 56, Word(src + 56)); [[fallthrough]];
        case 7: PutWord(dst + 48, Word(src + 48)); [[fallthrough]];
        case 6: PutWord(dst + 40, Word(src + 40)); [[fallthrough]];
        case 5: PutWord(dst + 32, Word(src + 32)); [[fallthrough]];
        case 4: PutWord(dst + 24, Word(src + 24)); [[fallthrough]];
        case 3: PutWord(dst + 16, Word(src + 16)); [[fallthrough]];
        case 2: PutWord(dst + 8, Word(src + 8)); [[fallthrough]];
        case 1: PutWord(dst, Word(src)); [[fallthrough]];
        default: break;
    }
    PutWord(dst + n - 8, last);
}

// Order of key bytes as memcmp gives it (only the sign counts), eight at a time.
inline std::uint64_t BigEndianWord(const std::uint8_t* p) {
    const std::uint64_t w = Word(p);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
    return w;
}
inline int CompareKeyBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    if (n < 8) return std::memcmp(a, b, n);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t x = BigEndianWord(a + i), y = BigEndianWord(b + i);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i == n) return 0;
    // The last word overlaps bytes already found equal.
    const std::uint64_t x = BigEndianWord(a + n - 8), y = BigEndianWord(b + n - 8);
    return x == y ? 0 : (x < y ? -1 : 1);
}

template <class L>
[[noreturn]] void Fatal(const char* routine, int place = 0) {
    std::string step = L::kStepPrefix;
    step += routine;
    if (place > 0) step += std::to_string(place);
    DK_KeyFatalStop(step.c_str());
}

// One hold of a node (or of node 0 through HeaderGet). Given back explicitly on the normal
// path; the destructor gives it back on early returns and, silently, while an exception from
// the exit hook unwinds.
template <class L>
class NodeHold {
public:
    NodeHold() = default;
    // A hold of an operation that knows the exceptions in flight already (the same for all its
    // holds): spares the hold asking the runtime, which costs a call into its thread-local data.
    explicit NodeHold(int exceptions) : exceptions_(exceptions) {}
    NodeHold(const NodeHold&) = delete;
    NodeHold& operator=(const NodeHold&) = delete;
    ~NodeHold() noexcept(false) {
        if (!p_) return;
        const std::int32_t rc = Give();
        if (rc != 0 && std::uncaught_exceptions() == exceptions_) Fatal<L>(routine_, place_);
    }

    // Takes a hold; 0 or the cache's code.
    std::int32_t Get(INodeCache& cache, std::uint16_t file, std::int32_t id, const char* routine,
                     int place, bool fresh = false) {
        return Take(cache, file, id, routine, place, false, fresh);
    }
    std::int32_t GetHeader(INodeCache& cache, std::uint16_t file, const char* routine, int place) {
        return Take(cache, file, 0, routine, place, true, false);
    }

    void Changed() {
        // The node as the file holds it goes into the write's journal before the file can change
        // (done already when Changing kept its bytes through this hold).
        if ((!kept_ && !DK_JournalKeepNode(file_, id_)) || cache_->NodeChanged(file_, id_) != 0)
            Fatal<L>(routine_, place_);
    }
    // Before the first change of a node this hold read from the file: the journal keeps its bytes
    // as held, which spares Changed the read of the file.
    void Changing() {
        if (kept_) return;
        if (!DK_JournalKeepNodeBytes(file_, id_, p_)) Fatal<L>(routine_, place_);
        kept_ = true;
    }
    void Release() {
        if (!p_) return;
        if (Give() != 0) Fatal<L>(routine_, place_);
    }
    void ChangedAndRelease() {
        Changed();
        Release();
    }
    // A freed type-2 node: the cache drops the buffer and this hold.
    void Forget() {
        p_ = nullptr;
        if (cache_->NodeForget(file_, id_) != 0) Fatal<L>(routine_, place_);
    }

    // The step name a failed release or change notice of this hold stops with.
    void Rename(const char* routine, int place) {
        routine_ = routine;
        place_ = place;
    }

    std::uint8_t* p() const { return p_; }
    std::int32_t id() const { return id_; }
    bool held() const { return p_ != nullptr; }

private:
    std::int32_t Take(INodeCache& cache, std::uint16_t file, std::int32_t id, const char* routine, int place,
                      bool header, bool fresh) {
        cache_ = &cache;
        file_ = file;
        id_ = id;
        routine_ = routine;
        place_ = place;
        header_ = header;
        kept_ = false;
        if (exceptions_ < 0) exceptions_ = std::uncaught_exceptions();   // once per hold object
        std::uint8_t* p = nullptr;
        const std::int32_t rc = header ? cache.HeaderGet(file, 0, &p)
                                : fresh ? cache.NodeGetNew(file, id, &p)
                                        : cache.NodeGet(file, id, &p);
        if (rc == 0 && p == nullptr) return kNoCache;
        if (rc == 0) p_ = p;
        return rc;
    }
    std::int32_t Give() {
        p_ = nullptr;
        return header_ ? cache_->HeaderRelease(file_, 0) : cache_->NodeRelease(file_, id_);
    }

    INodeCache* cache_ = nullptr;
    std::uint8_t* p_ = nullptr;
    std::uint16_t file_ = 0;
    std::int32_t id_ = 0;
    const char* routine_ = "";
    int place_ = 0;
    bool header_ = false;
    bool kept_ = false;   // the journal has the node's bytes as this hold first had them
    int exceptions_ = -1;
};

// The nodes of one descent, held from root to leaf. Unlike an array of NodeHold it costs
// nothing for the levels a descent does not reach (walks descend once per step).
template <class L>
class PathHolds {
public:
    PathHolds(INodeCache& cache, std::uint16_t file, const char* routine)
        : cache_(cache), file_(file), routine_(routine), exceptions_(std::uncaught_exceptions()) {}
    PathHolds(const PathHolds&) = delete;
    PathHolds& operator=(const PathHolds&) = delete;
    ~PathHolds() noexcept(false) {
        const bool failed = Give();
        if (failed && std::uncaught_exceptions() == exceptions_) Fatal<L>(routine_, 3);
    }

    // Holds node id as the next level; 0 or the cache's code.
    std::int32_t Push(std::int32_t id, int pos) {
        std::uint8_t* p = nullptr;
        const std::int32_t rc = cache_.NodeGet(file_, id, &p);
        if (rc != 0) return rc;
        if (p == nullptr) return kNoCache;
        ids_[depth_] = id;
        nodes_[depth_] = p;
        pos_[depth_] = pos;
        ++depth_;
        return 0;
    }
    void ReleaseAll() {
        if (Give()) Fatal<L>(routine_, 3);
    }

    int depth() const { return depth_; }
    std::int32_t id(int d) const { return ids_[d]; }
    std::uint8_t* node(int d) const { return nodes_[d]; }
    int& pos(int d) { return pos_[d]; }

private:
    bool Give() {
        bool failed = false;
        while (depth_ > 0) {
            --depth_;
            failed |= cache_.NodeRelease(file_, ids_[depth_]) != 0;
        }
        return failed;
    }

    INodeCache& cache_;
    std::uint16_t file_;
    const char* routine_;
    int exceptions_;
    int depth_ = 0;
    std::int32_t ids_[kMaxDepth + 1];
    std::uint8_t* nodes_[kMaxDepth + 1];
    int pos_[kMaxDepth + 1];
};

// The holds of one descent, root first, each set up when the descent reaches its level: an
// array of NodeHold would set up and tear down all kMaxDepth + 1 of them on every call. Torn
// down top first, as an array is; when a hold's teardown stops the process by the exit hook's
// exception, the holds below it are still given back while it unwinds.
template <class L>
class HoldPath {
public:
    explicit HoldPath(int exceptions) : exceptions_(exceptions) {}
    HoldPath(const HoldPath&) = delete;
    HoldPath& operator=(const HoldPath&) = delete;
    ~HoldPath() noexcept(false) { TearDown(depth_); }

    // A new hold on top (nothing held yet); at most kMaxDepth + 1 of them.
    NodeHold<L>& Push() {
        NodeHold<L>* h = ::new (static_cast<void*>(slots_[depth_].bytes)) NodeHold<L>(exceptions_);
        ++depth_;
        return *h;
    }
    NodeHold<L>& operator[](int d) { return *std::launder(reinterpret_cast<NodeHold<L>*>(slots_[d].bytes)); }

private:
    void TearDown(int n) {
        if (n == 0) return;
        struct Below {
            HoldPath& path;
            int n;
            ~Below() noexcept(false) { path.TearDown(n); }
        } below{*this, n - 1};
        depth_ = n - 1;
        (*this)[n - 1].~NodeHold<L>();
    }

    struct Slot {
        alignas(NodeHold<L>) unsigned char bytes[sizeof(NodeHold<L>)];
    };
    int exceptions_;
    int depth_ = 0;
    Slot slots_[kMaxDepth + 1];
};

// An entry in memory: its file image (child, lRecPos, key).
struct Entry {
    std::uint8_t b[kMaxEntryBytes];
};

template <class L>
class Engine {
public:
    using Hold = NodeHold<L>;
    static inline bool veryLarge = false;   // process-wide per type, cleared per insert

    Engine(INodeCache& cache, std::uint16_t file)
        : cache_(cache), file_(file), exceptions_(std::uncaught_exceptions()), n0_(exceptions_) {}

    // Takes node 0 and checks it. 0 or a code.
    std::int32_t Open(const char* routine, bool refuseShortKeys = false) {
        if (const std::int32_t rc = n0_.Get(cache_, file_, 0, routine, 0)) return rc;
        const std::uint8_t* n0 = n0_.p();
        if (refuseShortKeys && L::KeyLength(n0) < kKeyLengthMin) return kKeyLengthRange;
        if (n0[0] != L::kType) return kBadNode;
        kl_ = L::KeyLength(n0);
        max_ = L::Max(n0);
        if (kl_ > kKeyLengthMax || max_ < 2 || max_ > L::MaxFor(kl_)) return kBadNode;
        if constexpr (L::kType == 3) {
            const std::int32_t highest = L::Highest(n0);
            if (highest < 0 || highest > L::kLastNode) return kBadNode;
            lastNode_ = highest;
            prefetch_ = highest >= kPrefetchFromNode;
        } else {
            lastNode_ = L::kLastNode;
        }
        const std::int32_t root = L::Root(n0);
        if (root < 0 || root > lastNode_) return kBadNode;
        esz_ = L::kEntryOverhead + kl_;
        split_ = max_ / 2;
        under_ = (max_ * 45 + 50) / 100;
        return 0;
    }
    std::int32_t Root() const { return L::Root(n0_.p()); }
    void CloseHeader() { n0_.Release(); }

    // ---- node access: GetEntryPos / GetEntry / GetNodeId ------------------------------------
    static int Count(const std::uint8_t* n) { return LoadU16(n); }
    static void SetCount(std::uint8_t* n, int c) { StoreU16(n, std::uint32_t(c)); }
    static std::int32_t Leftmost(const std::uint8_t* n) { return L::LoadId(n + 2); }
    static void SetLeftmost(std::uint8_t* n, std::int32_t id) { L::StoreId(n + 2, id); }

    std::uint8_t* GetEntryPos(std::uint8_t* n, int i) const {
        if (i < 1 || i > max_) Fatal<L>("GetEntryPos");
        return n + L::kFirstEntry + (i - 1) * esz_;
    }
    // Entry i of a node that has at least i entries.
    std::uint8_t* GetEntry(std::uint8_t* n, int i) const {
        if (i > Count(n)) Fatal<L>("GetEntry");
        return GetEntryPos(n, i);
    }
    // Child of entry i (0: the leftmost child), range-checked against the file.
    std::int32_t GetNodeId(std::uint8_t* n, int i) const {
        std::int32_t id;
        if (i == 0) {
            id = Leftmost(n);
        } else {
            if (i < 0 || i > Count(n)) Fatal<L>("GetNodeId");
            id = L::LoadId(GetEntryPos(n, i));
        }
        if (id < 0 || id > lastNode_) Fatal<L>("GetNodeId", 2);
        return id;
    }
    const std::uint8_t* KeyOf(const std::uint8_t* e) const { return e + L::kIdBytes + 4; }
    static std::int32_t RecPosOf(const std::uint8_t* e) { return LoadI32(e + L::kIdBytes); }
    void CopyEntry(std::uint8_t* dst, const std::uint8_t* src) const { std::memmove(dst, src, esz_); }
    // Moves entries from..to of n by delta places (within 1..max).
    void MoveEntries(std::uint8_t* n, int from, int to, int delta) const {
        if (to < from) return;
        std::uint8_t* src = GetEntryPos(n, from);
        GetEntryPos(n, to);
        GetEntryPos(n, from + delta);
        GetEntryPos(n, to + delta);
        std::memmove(src + delta * esz_, src, std::size_t(to - from + 1) * esz_);
    }

    // Order of an entry against (key, recPos): key bytes unsigned, then lRecPos signed.
    int CompareExact(const std::uint8_t* e, const std::uint8_t* key, std::int32_t recPos) const {
        if (const int c = CompareKeyBytes(KeyOf(e), key, std::size_t(kl_))) return c;
        const std::int32_t p = RecPosOf(e);
        return p < recPos ? -1 : (p > recPos ? 1 : 0);
    }
    // Asks for the node's entries at once: a binary search would otherwise wait for each of its
    // probes in turn when the node is not in the processor's cache (large files). Fewer lines
    // asked for cost more than they save there. A small file's nodes stay in that cache, where
    // the requests are only work: not for those. Always inlined: a call whose only effect is
    // prefetches counts to the compiler as one without effects, which it drops.
    [[gnu::always_inline]] void PrefetchEntries(const std::uint8_t* n) const {
        if (!prefetch_) return;
        const std::uint8_t* first = n + L::kFirstEntry;
        const std::uint8_t* end = first + Count(n) * esz_;
        for (const std::uint8_t* p = first; p < end; p += 64) __builtin_prefetch(p);
    }

    // Binary search by key and lRecPos: true and k = the position when found, else k = the
    // number of entries before it.
    bool SearchExact(std::uint8_t* n, const std::uint8_t* key, std::int32_t recPos, int& k) const {
        PrefetchEntries(n);
        int lo = 1, hi = Count(n);
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const int c = CompareExact(GetEntryPos(n, mid), key, recPos);
            if (c == 0) {
                k = mid;
                return true;
            }
            if (c < 0) lo = mid + 1;
            else hi = mid - 1;
        }
        k = hi;
        return false;
    }

    // ---- allocation --------------------------------------------------------------------------

    // Whether `need` nodes can still be allocated; walks at most `need` links of the free list.
    std::int32_t CheckRoom(int need) {
        const std::uint8_t* n0 = n0_.p();
        if constexpr (L::kType == 2) {
            int room = 0;
            for (int i = 0; i < L::kBitmapBytes && room < need; ++i)
                room += 8 - __builtin_popcount(n0[L::kBitmapOffset + i]);
            return room >= need ? 0 : kNoFreeNode;
        } else {
            int room = L::kLastNode - L::Highest(n0);
            std::int32_t next = L::FreeHead(n0);
            while (room < need && next != 0) {
                if (next < 0 || next > lastNode_) Fatal<L>("NodeAlloc", 3);
                Hold h(exceptions_);
                if (const std::int32_t rc = h.Get(cache_, file_, next, "NodeAlloc", 4)) return rc;
                next = L::LoadId(h.p() + 2);
                h.Release();
                ++room;
            }
            return room >= need ? 0 : kNoFreeNode;
        }
    }

    // NodeAlloc: a new node, held by `out`, its old contents undefined.
    std::int32_t NodeAlloc(Hold& out) {
        Hold h(exceptions_);
        if (const std::int32_t rc = h.GetHeader(cache_, file_, "NodeAlloc", 1)) return rc;
        std::uint8_t* n0 = h.p();
        if constexpr (L::kType == 2) {
            int i = 0;
            while (i < L::kBitmapBytes && n0[L::kBitmapOffset + i] == 0xFF) ++i;
            if (i == L::kBitmapBytes) return kNoFreeNode;
            const std::uint8_t byte = n0[L::kBitmapOffset + i];
            const int bit = __builtin_ctz(~unsigned(byte));
            const std::int32_t id = i * 8 + bit + 1;
            if (const std::int32_t rc = out.Get(cache_, file_, id, "NodeAlloc", 2, true)) return rc;
            n0[L::kBitmapOffset + i] = std::uint8_t(byte | (1u << bit));
            if (i > L::kVeryLargeByte) veryLarge = true;
        } else {
            const std::int32_t head = L::FreeHead(n0);
            if (head != 0) {
                if (head < 0 || head > lastNode_) Fatal<L>("NodeAlloc", 3);
                if (const std::int32_t rc = out.Get(cache_, file_, head, "NodeAlloc", 2)) return rc;
                const std::int32_t next = L::LoadId(out.p() + 2);
                if (next < 0 || next > lastNode_) Fatal<L>("NodeAlloc", 3);
                L::SetFreeHead(n0, next);
            } else {
                const std::int32_t id = L::Highest(n0) + 1;
                if (id > L::kLastNode) return kNoFreeNode;
                if (const std::int32_t rc = out.Get(cache_, file_, id, "NodeAlloc", 2, true)) return rc;
                L::SetHighest(n0, id);
                lastNode_ = id;
                if (id >= L::kVeryLargeNode) veryLarge = true;
            }
        }
        h.ChangedAndRelease();
        return 0;
    }

    // NodeDeAlloc. Type 2 frees a node the caller still holds (the hold goes with NodeForget);
    // type 3 expects it released and takes it once more to link it into the free list.
    void NodeDeAlloc(Hold& node) {
        const std::int32_t id = node.id();
        if (id <= 0) Fatal<L>("NodeDeAlloc", 1);
        Hold h(exceptions_);
        if (h.GetHeader(cache_, file_, "NodeDeAlloc", 3) != 0) Fatal<L>("NodeDeAlloc", 3);
        std::uint8_t* n0 = h.p();
        if constexpr (L::kType == 2) {
            const int byte = (id - 1) / 8;
            if (byte >= L::kBitmapBytes) Fatal<L>("NodeDeAlloc", 2);
            n0[L::kBitmapOffset + byte] =
                std::uint8_t(n0[L::kBitmapOffset + byte] & ~(1u << ((id - 1) % 8)));
            node.Forget();
        } else {
            node.Release();
            if (id > L::kLastNode) Fatal<L>("NodeDeAlloc", 2);
            Hold f(exceptions_);
            if (f.Get(cache_, file_, id, "NodeDeAlloc", 4) != 0) Fatal<L>("NodeDeAlloc", 4);
            SetCount(f.p(), 0);
            L::StoreId(f.p() + 2, L::FreeHead(n0));
            L::SetFreeHead(n0, id);
            f.ChangedAndRelease();
        }
        h.ChangedAndRelease();
    }

    // ---- insert ------------------------------------------------------------------------------

    std::int32_t Insert(const Dbt_Key& key) {
        veryLarge = false;
        DropHint();
        if (const std::int32_t rc = Open("KeyInsert")) return rc;
        const std::uint8_t* k = key.achKey;
        const std::int32_t recPos = key.lRecPos;

        // Read-only descent first: a duplicate, or a file without room for the nodes this
        // insert will allocate, leaves the tree untouched (a refused allocation halfway up
        // would lose the rising entry and the split-off node).
        HoldPath<L> path(exceptions_);
        std::array<int, kMaxDepth + 1> pos;
        int depth = 0;
        std::int32_t id = Root();
        // An entry after every other one (ascending keys, a free block's key after the blocks of
        // its length before it) goes down the last children: one comparison a level tells so.
        bool last = true;
        while (id != 0) {
            if (depth == kMaxDepth) Fatal<L>("InsertSearch", kDepthPlace);
            Hold& h = path.Push();
            if (const std::int32_t rc = h.Get(cache_, file_, id, "InsertSearch", 1)) return rc;
            const int count = Count(h.p());
            if (count > max_) return kBadNode;
            // After the last entry the search would find the entry's place r = count as well.
            int r = count;
            last = last && count > 0 && CompareExact(GetEntryPos(h.p(), count), k, recPos) < 0;
            if (!last && SearchExact(h.p(), k, recPos, r)) return kDuplicate;
            pos[depth] = r;
            id = GetNodeId(h.p(), r);
            ++depth;
        }
        // Splits climb only through full nodes: the full nodes above the leaf, plus a new root
        // when the path is full up to the root, are what this insert can allocate.
        int need = 0;
        while (need < depth && Count(path[depth - 1 - need].p()) >= max_) ++need;
        if (need == depth) ++need;
        if (const std::int32_t rc = CheckRoom(need)) return rc;

        Entry rising{};
        L::StoreId(rising.b, 0);
        StoreU32(rising.b + L::kIdBytes, std::uint32_t(recPos));
        std::memcpy(rising.b + L::kIdBytes + 4, k, std::size_t(kl_));
        bool grow = true;
        for (int level = depth - 1; level >= 0; --level) {
            Hold& h = path[level];
            if (grow) {
                h.Rename("InsertEntry", 1);
                h.Changing();
                if (const std::int32_t rc = InsertEntry(h.p(), pos[level], rising, grow)) return rc;
                h.Changed();
            }
            h.Release();
        }
        if (grow) {
            Hold nr(exceptions_);
            if (const std::int32_t rc = NodeAlloc(nr)) return rc;
            nr.Rename("KeyInsert", 2);
            std::uint8_t* n = nr.p();
            SetCount(n, 1);
            SetLeftmost(n, Root());
            CopyEntry(GetEntryPos(n, 1), rising.b);
            L::SetRoot(n0_.p(), nr.id());
            nr.ChangedAndRelease();
            n0_.Changed();
        }
        CloseHeader();
        return veryLarge ? kVeryLarge : 0;
    }

    // Inserts `e` after position r of node n; on a split `e` becomes the entry that rises.
    std::int32_t InsertEntry(std::uint8_t* n, int r, Entry& e, bool& grow) {
        const int count = Count(n);
        if (count < max_) {
            MoveEntries(n, r + 1, count, 1);
            CopyEntry(GetEntryPos(n, r + 1), e.b);
            SetCount(n, count + 1);
            grow = false;
            return 0;
        }
        // Split. The max + 1 entries in order are e[1..r], the new one, e[r+1..max]: the
        // first N stay, entry N + 1 rises, the rest go to the new node b.
        Hold b(exceptions_);
        if (const std::int32_t rc = NodeAlloc(b)) return rc;
        b.Rename("NodeSplit", 1);
        std::array<std::uint8_t, kKeyNodeSize + kMaxEntryBytes> all;
        const std::size_t esz = std::size_t(esz_);
        std::memcpy(all.data(), GetEntryPos(n, 1), std::size_t(r) * esz);
        std::memcpy(all.data() + std::size_t(r) * esz, e.b, esz);
        if (r < max_)
            std::memcpy(all.data() + std::size_t(r + 1) * esz, GetEntryPos(n, r + 1),
                        std::size_t(max_ - r) * esz);
        const int keep = split_;
        const int moved = max_ - keep;
        std::memcpy(GetEntryPos(n, 1), all.data(), std::size_t(keep) * esz);
        SetCount(n, keep);
        std::memcpy(e.b, all.data() + std::size_t(keep) * esz, esz);
        std::uint8_t* bp = b.p();
        SetCount(bp, moved);
        SetLeftmost(bp, L::LoadId(e.b));
        std::memcpy(GetEntryPos(bp, 1), all.data() + std::size_t(keep + 1) * esz, std::size_t(moved) * esz);
        L::StoreId(e.b, b.id());
        b.ChangedAndRelease();
        return 0;
    }

    // ---- delete ------------------------------------------------------------------------------

    // The way of the last search by key (Match) through a cache that keeps stamps, as buffers
    // of the cache: while the file's stamp stands, each still holds its node unchanged (see
    // Cursor). The next search reads the levels it shares with it from them without holds, and
    // a delete of the entry it found (a record's key is looked up before the record goes) goes
    // down the same way without searching the nodes again.
    struct SearchPath {
        std::uint64_t valid = 0;   // the stamp it was taken at; 0: none
        const INodeCache* cache = nullptr;
        std::uint16_t file = 0;
        int kl = 0;
        int depth = 0;
        std::int32_t ids[kMaxDepth];
        std::uint8_t* nodes[kMaxDepth];
        int pos[kMaxDepth];   // the child descended into
        int found = -1;       // the level of the entry found (-1: none) and its place there
        int foundPos = 0;
    };
    static inline SearchPath searchPath;

    std::int32_t Delete(const Dbt_Key& key) {
        const std::uint64_t* stampAt = cache_.FileStamp(file_);
        const std::uint64_t searched = searchPath.valid;
        DropHint();
        if (const std::int32_t rc = Open("KeyDelete")) return rc;
        const std::int32_t root = Root();
        if (root == 0) return kEmptyTree;
        if (stampAt && searched != 0 && searched == *stampAt)
            known_ = FoundBySearch(root, key.achKey, key.lRecPos);
        if (known_ && LeafKeepsEnough()) {
            // Nothing above the leaf changes: the levels above need no holds.
            const std::int32_t rc = DeleteFromLeaf();
            if (rc > 0) return rc;
            if (rc == 0) {
                CloseHeader();
                return 0;
            }
        }
        bool underflow = false;
        if (const std::int32_t rc = DeleteEntry(root, key.achKey, key.lRecPos, underflow, 1)) return rc;
        CloseHeader();
        return 0;
    }

    // The entry the search found has no child before it (it lies in a leaf) and its node keeps
    // enough entries without it: no underflow climbs into the levels above (nor empties a root).
    bool LeafKeepsEnough() const {
        std::uint8_t* n = known_->nodes[known_->found];
        const int k = known_->foundPos;
        const std::int32_t before = k == 1 ? Leftmost(n) : L::LoadId(GetEntryPos(n, k - 1));
        return before == 0 && Count(n) - 1 >= under_ && Count(n) > 1;
    }
    // DeleteEntry's change at the leaf level, for such a leaf: the entry goes, nothing climbs.
    // 0, a code of the cache, or -1 (nothing done) when the cache hands out another buffer.
    std::int32_t DeleteFromLeaf() {
        Hold a(exceptions_);
        if (const std::int32_t rc = a.Get(cache_, file_, known_->ids[known_->found], "DeleteEntry", 1)) return rc;
        std::uint8_t* n = a.p();
        if (n != known_->nodes[known_->found]) {
            known_ = nullptr;
            a.Release();
            return -1;
        }
        const int count = Count(n);
        const int k = known_->foundPos;
        a.Changing();
        MoveEntries(n, k + 1, count, -1);
        SetCount(n, count - 1);
        a.Changed();
        a.Release();
        return 0;
    }

    // The last search's way when it found exactly this entry, for a caller that saw the file's
    // stamp still at the one the way was taken at (node 0 held: its root is the way's); else nullptr.
    const SearchPath* FoundBySearch(std::int32_t root, const std::uint8_t* key, std::int32_t recPos) const {
        const SearchPath& sp = searchPath;
        if (!g_keyPathHints || sp.cache != &cache_ || sp.file != file_ || sp.kl != kl_ || sp.found < 0 ||
            sp.ids[0] != root)
            return nullptr;
        const std::uint8_t* n = sp.nodes[sp.found];
        if (sp.foundPos < 1 || sp.foundPos > Count(n) || Count(n) > max_ ||
            CompareExact(n + L::kFirstEntry + (sp.foundPos - 1) * esz_, key, recPos) != 0)
            return nullptr;
        return &sp;
    }

    // A root left without entries (its last one merged down): its only child becomes the root.
    void DropEmptyRoot(Hold& r) {
        r.Rename("KeyDelete", 1);
        L::SetRoot(n0_.p(), GetNodeId(r.p(), 0));
        NodeDeAlloc(r);
        n0_.Changed();
    }

    std::int32_t DeleteEntry(std::int32_t id, const std::uint8_t* key, std::int32_t recPos,
                             bool& underflow, int depth) {
        if (depth > kMaxDepth) Fatal<L>("DeleteEntry", kDepthPlace);
        Hold a(exceptions_);
        if (const std::int32_t rc = a.Get(cache_, file_, id, "DeleteEntry", 1)) return rc;
        std::uint8_t* n = a.p();
        const int count = Count(n);
        if (count > max_) return kBadNode;
        int k;
        bool found;
        const int level = depth - 1;
        if (known_ && level <= known_->found && known_->ids[level] == id && known_->nodes[level] == n) {
            // The way the search that found the entry went (the same as the exact search's).
            found = level == known_->found;
            k = found ? known_->foundPos : known_->pos[level];
        } else {
            found = SearchExact(n, key, recPos, k);
        }
        if (found) {
            const std::int32_t q = GetNodeId(n, k - 1);
            if (q == 0) {
                a.Changing();
                MoveEntries(n, k + 1, count, -1);
                SetCount(n, count - 1);
                a.Changed();
                underflow = count - 1 < under_;
            } else {
                a.Changing();
                if (const std::int32_t rc = PullUpEntry(q, n, k, underflow, depth + 1)) return rc;
                if (!underflow) a.Changed();
                else if (const std::int32_t rc = UnterLauf(a, q, k - 1, underflow)) return rc;
            }
        } else {
            const std::int32_t q = GetNodeId(n, k);
            if (q == 0) return kDeleteNotFound;
            if (const std::int32_t rc = DeleteEntry(q, key, recPos, underflow, depth + 1)) return rc;
            if (underflow) {
                if (const std::int32_t rc = UnterLauf(a, q, k, underflow)) return rc;
            }
        }
        if (depth == 1 && Count(n) == 0) DropEmptyRoot(a);
        else a.Release();
        return 0;
    }

    // Replaces entry k of node target by the greatest entry of the subtree p, keeping the
    // child number of entry k.
    std::int32_t PullUpEntry(std::int32_t id, std::uint8_t* target, int k, bool& underflow, int depth) {
        if (depth > kMaxDepth) Fatal<L>("PullUpEntry", kDepthPlace);
        Hold p(exceptions_);
        if (const std::int32_t rc = p.Get(cache_, file_, id, "PullUpEntry", 1)) return rc;
        std::uint8_t* n = p.p();
        const int m = Count(n);
        if (m > max_) return kBadNode;
        const std::int32_t q = GetNodeId(n, m);
        if (q != 0) {
            if (const std::int32_t rc = PullUpEntry(q, target, k, underflow, depth + 1)) return rc;
            if (underflow) {
                if (const std::int32_t rc = UnterLauf(p, q, m, underflow)) return rc;
            }
        } else {
            p.Changing();
            std::uint8_t* dst = GetEntry(target, k);
            const std::int32_t child = L::LoadId(dst);
            CopyEntry(dst, GetEntry(n, m));
            L::StoreId(dst, child);
            SetCount(n, m - 1);
            p.Changed();
            underflow = m - 1 < under_;
        }
        p.Release();
        return 0;
    }

    // Node a (child s of the held parent c) has too few entries: borrow from or merge with
    // the right neighbour, or the left one when a is c's last child.
    // The parent is unchanged or kept by the journal already (a deleting caller keeps it before it
    // pulls an entry up into it); node a is kept, as it changed before it could underflow.
    std::int32_t UnterLauf(Hold& parent, std::int32_t aId, int s, bool& underflow) {
        parent.Changing();
        std::uint8_t* c = parent.p();
        Hold a(exceptions_);
        if (const std::int32_t rc = a.Get(cache_, file_, aId, "UnterLauf", 1)) return rc;
        std::uint8_t* an = a.p();
        const int ma = Count(an);
        if (ma > max_) return kBadNode;
        const int mc = Count(c);
        if (s < mc) {
            s = s + 1;
            const std::int32_t bId = GetNodeId(c, s);
            Hold b(exceptions_);
            if (bId == 0) Fatal<L>("UnterLauf", 2);
            if (const std::int32_t rc = b.Get(cache_, file_, bId, "UnterLauf", 3)) return rc;
            b.Changing();
            std::uint8_t* bn = b.p();
            const int mb = Count(bn);
            if (mb > max_) return kBadNode;
            std::uint8_t* down = GetEntryPos(an, ma + 1);
            CopyEntry(down, GetEntry(c, s));
            L::StoreId(down, Leftmost(bn));
            const int k = (mb - ma) / 2;
            if (k > 0) {   // RechtsAusgleichen
                a.Rename("RechtsAusgleichen", 1);
                b.Rename("RechtsAusgleichen", 2);
                if (k - 1 > 0) {
                    GetEntry(bn, k - 1);
                    std::memcpy(GetEntryPos(an, ma + 2), GetEntryPos(bn, 1), std::size_t(k - 1) * esz_);
                    GetEntryPos(an, ma + k);
                }
                std::uint8_t* up = GetEntry(c, s);
                std::uint8_t* bk = GetEntry(bn, k);
                SetLeftmost(bn, L::LoadId(bk));
                CopyEntry(up, bk);
                L::StoreId(up, bId);
                MoveEntries(bn, k + 1, mb, -k);
                SetCount(bn, mb - k);
                SetCount(an, ma + k);
                b.ChangedAndRelease();
                a.ChangedAndRelease();
                underflow = false;
            } else {   // RechtsZusammenLegen
                a.Rename("RechtsZusammenLegen", 1);
                b.Rename("RechtsZusammenLegen", 2);
                if (mb > 0) {
                    GetEntryPos(an, ma + mb + 1);
                    std::memcpy(GetEntryPos(an, ma + 2), GetEntry(bn, 1), std::size_t(mb) * esz_);
                }
                MoveEntries(c, s + 1, mc, -1);
                SetCount(c, mc - 1);
                underflow = mc - 1 < under_;
                SetCount(an, ma + mb + 1);
                a.ChangedAndRelease();
                NodeDeAlloc(b);
            }
        } else {
            const std::int32_t bId = GetNodeId(c, s - 1);
            Hold b(exceptions_);
            if (bId == 0) Fatal<L>("UnterLauf", 4);
            if (const std::int32_t rc = b.Get(cache_, file_, bId, "UnterLauf", 5)) return rc;
            b.Changing();
            std::uint8_t* bn = b.p();
            const int mb = Count(bn);
            if (mb > max_) return kBadNode;
            const int k = (mb - ma) / 2;
            if (k > 0) {   // LinksAusgleichen
                a.Rename("LinksAusgleichen", 1);
                b.Rename("LinksAusgleichen", 2);
                MoveEntries(an, 1, ma, k);
                std::uint8_t* ak = GetEntryPos(an, k);
                CopyEntry(ak, GetEntry(c, s));
                L::StoreId(ak, Leftmost(an));
                if (k - 1 > 0) {
                    GetEntry(bn, mb);
                    std::memcpy(GetEntryPos(an, 1), GetEntryPos(bn, mb - k + 2), std::size_t(k - 1) * esz_);
                }
                std::uint8_t* bm = GetEntry(bn, mb - k + 1);
                SetLeftmost(an, L::LoadId(bm));
                std::uint8_t* up = GetEntry(c, s);
                CopyEntry(up, bm);
                L::StoreId(up, aId);
                SetCount(bn, mb - k);
                SetCount(an, ma + k);
                b.ChangedAndRelease();
                a.ChangedAndRelease();
                underflow = false;
            } else {   // LinksZusammenLegen
                a.Rename("LinksZusammenLegen", 1);
                b.Rename("LinksZusammenLegen", 2);
                std::uint8_t* down = GetEntryPos(bn, mb + 1);
                CopyEntry(down, GetEntry(c, s));
                L::StoreId(down, Leftmost(an));
                if (ma > 0) {
                    GetEntryPos(bn, mb + ma + 1);
                    std::memcpy(GetEntryPos(bn, mb + 2), GetEntry(an, 1), std::size_t(ma) * esz_);
                }
                SetCount(bn, mb + ma + 1);
                b.ChangedAndRelease();
                NodeDeAlloc(a);
                SetCount(c, mc - 1);
                underflow = mc - 1 < under_;
            }
        }
        parent.Changed();
        return 0;
    }

    // ---- searches ----------------------------------------------------------------------------

    int SignificantLength(const std::uint8_t* key) const {
        constexpr std::uint64_t kFillerWord = 0x0101010101010101u * kFillerByte;
        int l = kl_;
        // Search keys are mostly filler: whole words of it first.
        while (l >= 8 && Word(key + l - 8) == kFillerWord) l -= 8;
        while (l > 0 && key[l - 1] == kFillerByte) --l;
        return std::min(std::max(l, 1), kl_);
    }

    void ReturnKey(Dbt_Key& key, const std::uint8_t* e) const {
        key.lRecPos = RecPosOf(e);
        std::memcpy(key.achKey, KeyOf(e), std::size_t(kl_));
    }
    void ReturnKey(std::uint8_t* key, std::int32_t& recPos, const std::uint8_t* e) const {
        recPos = RecPosOf(e);
        CopyKeyBytes(key, KeyOf(e), kl_);
    }

    std::int32_t Match(Dbt_Key& key, bool last) {
        const char* routine = last ? "KeyLastMatch" : "KeyFirstMatch";
        const std::uint64_t* stampAt = cache_.FileStamp(file_);
        const std::uint64_t stamp = stampAt ? *stampAt : 0;
        SearchPath& sp = searchPath;
        // The levels the previous search shares with this one are read from its buffers while
        // the stamp stands; this search's way is kept likewise.
        const bool shared = g_keyPathHints && stamp != 0 && sp.valid == stamp && sp.cache == &cache_ &&
                            sp.file == file_;
        sp.valid = 0;
        if (const std::int32_t rc = Open(routine, !last)) return rc;
        std::int32_t id = Root();
        if (id == 0) return kEmptyTree;
        Dbt_Key search = key;   // the caller's record receives the hits
        const std::size_t len = std::size_t(SignificantLength(search.achKey));
        bool found = false;
        const int sharedDepth = shared ? sp.depth : 0;
        sp.found = -1;
        int depth = 0;
        Hold h(exceptions_);   // one level at a time
        for (; id != 0; ++depth) {
            if (depth == kMaxDepth) Fatal<L>(routine, kDepthPlace);
            std::uint8_t* n;
            if (depth < sharedDepth && sp.ids[depth] == id && *stampAt == stamp) {
                n = sp.nodes[depth];
            } else {
                if (const std::int32_t rc = h.Get(cache_, file_, id, routine, 2)) return rc;
                n = h.p();
            }
            sp.ids[depth] = id;
            sp.nodes[depth] = n;
            if (Count(n) > max_) return kBadNode;
            PrefetchEntries(n);
            int lo = 1, hi = Count(n), hit = 0;
            while (lo <= hi) {
                const int mid = (lo + hi) / 2;
                const int c = CompareKeyBytes(KeyOf(GetEntryPos(n, mid)), search.achKey, len);
                if (c == 0) {
                    hit = mid;
                    if (last) lo = mid + 1;
                    else hi = mid - 1;
                } else if (c < 0) {
                    lo = mid + 1;
                } else {
                    hi = mid - 1;
                }
            }
            if (hit != 0) {
                ReturnKey(key, GetEntryPos(n, hit));
                found = true;
                sp.found = depth;
                sp.foundPos = hit;
                sp.pos[depth] = last ? hit : hit - 1;
            } else {
                sp.pos[depth] = hi;
            }
            id = GetNodeId(n, sp.pos[depth]);
            h.Release();
        }
        CloseHeader();
        if (stamp != 0 && *stampAt == stamp) {
            // Every buffer of the way still holds its node: nothing was read into one meanwhile.
            sp.valid = stamp;
            sp.cache = &cache_;
            sp.file = file_;
            sp.kl = kl_;
            sp.depth = depth;
        }
        return found ? 0 : kNotFound;
    }

    // The last neighbour returned, where it lay: a walk's next call starts there instead of at
    // the root. It is checked against the node's current contents on every use: a leaf that
    // still holds the exact entry at that place is a live leaf of the tree (type 3: freed
    // nodes have no entries; type 2: its bitmap bit is set), and inside a leaf the entries on
    // either side of it are its neighbours in the order. So a stale hint costs a descent and
    // never changes a result, whatever other processes wrote in between.
    struct PathHint {
        bool valid = false;
        std::uint16_t file = 0;
        std::int32_t node = 0;
        int pos = 0;
        int kl = 0;
        std::int32_t recPos = 0;
        std::uint8_t key[kKeyLengthMax];
    };
    static inline PathHint hint;

    // Changes made here drop the hint of their file at once (cheaper than a failed check).
    void DropHint() const {
        if (hint.file == file_) hint.valid = false;
        if (cursor.file == file_) cursor.stamp = 0;
        if (searchPath.file == file_) searchPath.valid = 0;
    }

    // With a cache that gives stamps, a walk keeps a cursor instead: the whole path from the
    // root to the last result, as buffers of the cache and places in them. While the file's
    // stamp has not moved, no node of it has changed or left its buffer since the cursor was
    // set, so the tree is the one the cursor was set in and the next step is read straight from
    // the buffers; a node the step enters is held as usual. Whatever moved the stamp (a write
    // here, a reload after another process wrote, a read into the cache) sends the step down
    // the checked way from the root.
    struct Cursor {
        std::uint64_t stamp = 0;   // 0: no cursor
        const std::uint64_t* stampAt = nullptr;
        INodeCache* cache = nullptr;
        std::uint16_t file = 0;
        int kl = 0;
        int max = 0;
        std::int32_t lastNode = 0;
        int depth = 0;             // levels; the last one holds the result
        std::uint8_t* nodes[kMaxDepth + 1];
        int pos[kMaxDepth + 1];    // result level: its entry; above it: the child descended into
    };
    static inline Cursor cursor;

    // A fresh cursor of this file through this cache (the checked way sets it whether cursors
    // are used or not); the caller pushes its levels and seals it. Nothing without stamps.
    void StartCursor(const std::uint64_t* stampAt) {
        building_ = stampAt != nullptr && *stampAt != 0;
        if (!building_) return;
        cursor.stamp = 0;
        cursor.stampAt = stampAt;
        cursor.cache = &cache_;
        cursor.file = file_;
        cursor.kl = kl_;
        cursor.max = max_;
        cursor.lastNode = lastNode_;
        cursor.depth = 0;
    }
    void PushCursor(std::uint8_t* n, int pos) {
        if (!building_ || cursor.depth > kMaxDepth) return;
        cursor.nodes[cursor.depth] = n;
        cursor.pos[cursor.depth] = pos;
        ++cursor.depth;
    }
    // Valid from now on when nothing moved the stamp since StartCursor.
    void SealCursor(std::uint64_t stamp) {
        if (building_ && cursor.depth >= 1 && *cursor.stampAt == stamp) cursor.stamp = stamp;
    }

    // The neighbour read through the cursor of the file: 0 and key; kNotFound, key unchanged,
    // when the cursor does not apply (the caller then takes the checked way, which also meets
    // any damage this way leaves to it). Needs no engine and no node 0: the stamp vouches for
    // node 0 as for every other node.
    static std::int32_t FromCursor(INodeCache& cache, std::uint16_t file, std::uint8_t* key,
                                   std::int32_t& recPos, bool next) {
        Cursor& c = cursor;
        if (c.stamp == 0 || c.cache != &cache || c.file != file || !g_keyPathHints || *c.stampAt != c.stamp)
            return kNotFound;
        const int esz = L::kEntryOverhead + c.kl;
        const int top = c.depth - 1;
        std::uint8_t* n = c.nodes[top];
        const int p = c.pos[top];
        std::uint8_t* e = n + L::kFirstEntry + (p - 1) * esz;
        if (RecPosOf(e) != recPos || !SameKeyBytes(e + L::kIdBytes + 4, key, c.kl)) return kNotFound;
        // Most steps stay in the leaf.
        const bool leafSide = next ? L::LoadId(e) == 0 : (p == 1 ? Leftmost(n) : L::LoadId(e - esz)) == 0;
        if (leafSide && (next ? p < Count(n) : p > 1)) {
            c.pos[top] = next ? p + 1 : p - 1;
            const std::uint8_t* r = next ? e + esz : e - esz;
            recPos = RecPosOf(r);
            CopyKeyBytes(key, r + L::kIdBytes + 4, c.kl);
            return 0;
        }
        return FromCursorAcross(cache, file, key, recPos, next);
    }

    // The rest of FromCursor: a step into a subtree or up to a level above, entering nodes.
    [[gnu::noinline]] static std::int32_t FromCursorAcross(INodeCache& cache, std::uint16_t file,
                                                           std::uint8_t* key, std::int32_t& recPos, bool next) {
        Cursor& c = cursor;
        const std::uint64_t stamp = c.stamp;
        c.stamp = 0;   // given back below when the step succeeds
        const int esz = L::kEntryOverhead + c.kl;
        const auto entry = [esz](std::uint8_t* n, int i) { return n + L::kFirstEntry + (i - 1) * esz; };
        const auto child = [&entry](std::uint8_t* n, int i) { return i == 0 ? Leftmost(n) : L::LoadId(entry(n, i)); };
        int top = c.depth - 1;
        std::uint8_t* n = c.nodes[top];
        const int p = c.pos[top];
        std::int32_t id = child(n, next ? p : p - 1);
        if (id != 0) {
            // Into the subtree on that side, to its nearest entry.
            c.pos[top] = next ? p : p - 1;
            while (id != 0) {
                if (id < 0 || id > c.lastNode || c.depth > kMaxDepth) return kNotFound;
                std::uint8_t* b = nullptr;
                if (cache.NodeGet(file, id, &b) != 0) return kNotFound;
                const int count = b ? Count(b) : 0;
                const bool sound = count >= 1 && count <= c.max;
                const std::int32_t below = sound ? child(b, next ? 0 : count) : 0;
                if (cache.NodeRelease(file, id) != 0) Fatal<L>("FindNextPrev.srch", 1);
                if (!sound || *c.stampAt != stamp) return kNotFound;
                c.nodes[c.depth] = b;
                c.pos[c.depth] = next ? 0 : count;
                ++c.depth;
                id = below;
            }
            top = c.depth - 1;
            c.pos[top] = next ? 1 : Count(c.nodes[top]);
        } else if (next ? p < Count(n) : p > 1) {
            c.pos[top] = next ? p + 1 : p - 1;
        } else {
            // The first level above with an entry on that side of the child descended into.
            int d = top - 1;
            while (d >= 0 && !(next ? c.pos[d] < Count(c.nodes[d]) : c.pos[d] >= 1)) --d;
            if (d < 0) return kNotFound;
            c.depth = d + 1;
            if (next) ++c.pos[d];
        }
        const std::uint8_t* result = entry(c.nodes[c.depth - 1], c.pos[c.depth - 1]);
        recPos = RecPosOf(result);
        CopyKeyBytes(key, result + L::kIdBytes + 4, c.kl);
        c.stamp = stamp;
        return 0;
    }

    void RememberHint(std::int32_t node, std::uint8_t* n, int pos) {
        const std::uint8_t* e = GetEntryPos(n, pos);
        hint.valid = true;
        hint.file = file_;
        hint.node = node;
        hint.pos = pos;
        hint.kl = kl_;
        hint.recPos = RecPosOf(e);
        std::memcpy(hint.key, KeyOf(e), std::size_t(kl_));
    }

    // 0 and the neighbour from the hint; kNotFound when the hint does not apply.
    std::int32_t FromHint(std::uint8_t* key, std::int32_t& recPos, bool next) {
        if (!g_keyPathHints || !hint.valid || hint.file != file_ || hint.kl != kl_) return kNotFound;
        if (hint.recPos != recPos || std::memcmp(hint.key, key, std::size_t(kl_)) != 0)
            return kNotFound;
        const std::int32_t id = hint.node;
        if (id < 1 || id > lastNode_) return kNotFound;
        if constexpr (L::kType == 2) {
            if (!(n0_.p()[L::kBitmapOffset + (id - 1) / 8] & (1u << ((id - 1) % 8)))) return kNotFound;
        }
        Hold h(exceptions_);
        if (h.Get(cache_, file_, id, "FindNextPrev", 2) != 0) return kNotFound;
        std::uint8_t* n = h.p();
        const int c = Count(n);
        const int want = next ? hint.pos + 1 : hint.pos - 1;
        if (c > max_ || Leftmost(n) != 0 || hint.pos > c || want < 1 || want > c ||
            CompareExact(GetEntryPos(n, hint.pos), key, recPos) != 0)
            return kNotFound;
        ReturnKey(key, recPos, GetEntryPos(n, want));
        RememberHint(id, n, want);
        h.Release();
        return 0;
    }

    // The step from the root, for a cursor that did not apply (out of line: the cursor's step
    // stays small). With fromPlace the entry itself need not exist: the step starts from the
    // place it has (or would have) in the order.
    [[gnu::noinline]] std::int32_t FindNextPrevChecked(std::uint8_t* key, std::int32_t& recPos, bool next,
                                                       bool fromPlace = false) {
        if (const std::int32_t rc = Open("FindNextPrev")) return rc;
        std::int32_t id = Root();
        if (id == 0) return kEmptyTree;
        const std::uint64_t* stampAt = cache_.FileStamp(file_);
        const std::uint64_t stamp = stampAt ? *stampAt : 0;
        if (stamp == 0 && FromHint(key, recPos, next) == 0) {
            CloseHeader();
            return 0;
        }
        if (hint.file == file_) hint.valid = false;
        StartCursor(stampAt);
        PathHolds<L> path(cache_, file_, "FindNextPrev");
        int k = 0;
        bool found = false;
        // Exact search, as an insert descends.
        while (id != 0) {
            if (path.depth() == kMaxDepth) Fatal<L>("FindNextPrev", kDepthPlace);
            if (const std::int32_t rc = path.Push(id, 0)) return rc;
            std::uint8_t* n = path.node(path.depth() - 1);
            if (Count(n) > max_) return kBadNode;
            found = SearchExact(n, key, recPos, k);
            path.pos(path.depth() - 1) = k;
            if (found) break;
            id = GetNodeId(n, k);
        }
        if (!found && !fromPlace) return kNotFound;
        const int depth = path.depth();
        // From the found entry into the subtree on the wanted side, to its nearest entry (a
        // place between entries lies in a leaf: it has no subtree).
        std::uint8_t* n = path.node(depth - 1);
        id = found ? GetNodeId(n, next ? k : k - 1) : 0;
        if (id != 0) {
            for (int d = 0; d < depth; ++d) PushCursor(path.node(d), d < depth - 1 ? path.pos(d) : (next ? k : k - 1));
            for (int d = 0; id != 0; ++d) {
                if (d == kMaxDepth) Fatal<L>("FindNextPrev.srch", kDepthPlace);
                Hold h(exceptions_);
                if (const std::int32_t rc = h.Get(cache_, file_, id, "FindNextPrev.srch", 1)) return rc;
                std::uint8_t* s = h.p();
                const int c = Count(s);
                if (c > max_) return kBadNode;
                const std::int32_t child = GetNodeId(s, next ? 0 : c);
                if (child == 0) {
                    if (c == 0) Fatal<L>("FindNextPrev.srch", 2);
                    ReturnKey(key, recPos, GetEntry(s, next ? 1 : c));
                    RememberHint(id, s, next ? 1 : c);
                    PushCursor(s, next ? 1 : c);
                    h.Release();
                    break;
                }
                PushCursor(s, next ? 0 : c);
                id = child;
                h.Release();
            }
            path.ReleaseAll();
            CloseHeader();
            SealCursor(stamp);
            return 0;
        }
        // A leaf: the first node on the way up that has an entry on that side supplies it.
        for (int d = depth - 1; d >= 0; --d) {
            std::uint8_t* p = path.node(d);
            const int r = path.pos(d);
            // The leaf's place r is the found entry, or the gap after entry r; above it, the
            // child descended into lies between entries r and r + 1.
            const int want = (d == depth - 1 && found) ? (next ? r + 1 : r - 1) : (next ? r + 1 : r);
            if (want >= 1 && want <= Count(p)) {
                ReturnKey(key, recPos, GetEntry(p, want));
                if (d == depth - 1) RememberHint(path.id(d), p, want);
                for (int up = 0; up < d; ++up) PushCursor(path.node(up), path.pos(up));
                PushCursor(p, want);
                path.ReleaseAll();
                CloseHeader();
                SealCursor(stamp);
                return 0;
            }
        }
        path.ReleaseAll();
        CloseHeader();
        return kNotFound;
    }

    // ---- counting walks ----------------------------------------------------------------------

    struct Walk {
        const std::uint8_t* prefix;
        std::size_t len;
        bool withTilde;
        std::int32_t* count;
        std::vector<std::int32_t>* list;
        std::int32_t recPos;      // KeyMatchEx: the lRecPos looked for
        std::uint8_t* outKey;     // KeyMatchEx: set when found
        bool done;
        std::unordered_set<std::int32_t> entered;   // nodes entered so far
    };

    int ComparePrefix(const std::uint8_t* e, const Walk& w) const {
        const std::uint8_t* k = KeyOf(e);
        for (std::size_t i = 0; i < w.len; ++i) {
            if (k[i] != w.prefix[i]) return k[i] < w.prefix[i] ? -1 : 1;
            if (k[i] == 0) return 0;
        }
        return 0;
    }

    std::int32_t WalkNode(std::int32_t id, Walk& w, const char* routine, int depth) {
        if (id == 0 || w.done) return 0;
        if (depth > kMaxDepth) Fatal<L>(routine, kDepthPlace);
        // A sound tree is walked through each of its nodes at most once; a node entered again
        // is a child shared between entries, whose walk would grow exponentially with the depth.
        if (!w.entered.insert(id).second) Fatal<L>(routine, kDepthPlace);
        Hold h(exceptions_);
        if (const std::int32_t rc = h.Get(cache_, file_, id, routine, 1)) return rc;
        std::uint8_t* n = h.p();
        const int count = Count(n);
        if (count > max_) return kBadNode;
        int i = 1;
        while (i <= count && ComparePrefix(GetEntryPos(n, i), w) < 0) ++i;
        if (const std::int32_t rc = WalkNode(GetNodeId(n, i - 1), w, routine, depth + 1)) return rc;
        for (; i <= count && !w.done; ++i) {
            const std::uint8_t* e = GetEntryPos(n, i);
            if (ComparePrefix(e, w) > 0) break;
            if (w.outKey) {
                if (RecPosOf(e) == w.recPos) {
                    std::memcpy(w.outKey, KeyOf(e), std::size_t(kl_));
                    w.done = true;
                    break;
                }
            } else if (w.withTilde || KeyOf(e)[0] != '~') {
                if (w.count) ++*w.count;
                if (w.list) w.list->push_back(RecPosOf(e));
            }
            if (const std::int32_t rc = WalkNode(GetNodeId(n, i), w, routine, depth + 1)) return rc;
        }
        h.Release();
        return 0;
    }

    std::int32_t RunWalk(Walk& w, const DbTachKey& prefix, int compareLength, const char* routine) {
        if (const std::int32_t rc = Open(routine)) return rc;
        const std::int32_t root = Root();
        if (root == 0) return kEmptyTree;
        w.prefix = prefix;
        w.len = std::size_t(std::clamp(compareLength, 0, kl_));
        if (const std::int32_t rc = WalkNode(root, w, routine, 1)) return rc;
        CloseHeader();
        return 0;
    }

    std::int32_t Init(int keyLength) {
        DropHint();
        Hold h(exceptions_);
        if (const std::int32_t rc = h.Get(cache_, file_, 0, "KeyFileInit", 1, true)) return rc;
        L::InitHeader(h.p(), keyLength);
        h.ChangedAndRelease();
        return 0;
    }

private:
    INodeCache& cache_;
    std::uint16_t file_;
    int exceptions_;   // in flight when the operation began: the same for every hold it takes
    Hold n0_;
    int kl_ = 0;
    int max_ = 0;
    int esz_ = 0;
    int split_ = 0;
    int under_ = 0;
    std::int32_t lastNode_ = 0;
    bool prefetch_ = true;   // PrefetchEntries asks for a node's lines (type 2 keeps no count: always)
    bool building_ = false;   // a checked step is setting the cursor
    const SearchPath* known_ = nullptr;   // a delete's way down, from the search that found the entry
};

// Runs op on the engine of the type; 4232 for another type, 4163 without a cache.
template <class Op>
std::int32_t Dispatch(std::uint8_t type, std::uint16_t file, Op&& op) {
    INodeCache* cache = g_nodeCache;
    if (type != 2 && type != 3) return kBadType;
    if (!cache) return kNoCache;
    if (type == 2) {
        Engine<KeyFileType2> e(*cache, file);
        return op(e);
    }
    Engine<KeyFileType3> e(*cache, file);
    return op(e);
}

}  // namespace

void SetNodeCache(INodeCache* cache) {
    // A cursor never outlives the cache whose stamps vouch for it.
    Engine<KeyFileType2>::cursor.stamp = 0;
    Engine<KeyFileType3>::cursor.stamp = 0;
    Engine<KeyFileType2>::searchPath.valid = 0;
    Engine<KeyFileType3>::searchPath.valid = 0;
    g_nodeCache = cache;
}
bool SetKeyPathHints(bool on) {
    const bool was = g_keyPathHints;
    g_keyPathHints = on;
    return was;
}
INodeCache* GetNodeCache() { return g_nodeCache; }

std::int32_t KeyFileInit(std::uint8_t type, std::uint16_t file, std::int32_t /*handle*/, int keyLength) {
    if (type == 2 || type == 3) {
        if (keyLength < kKeyLengthMin || keyLength > kKeyLengthMax) return kKeyLengthRange;
    }
    return Dispatch(type, file, [&](auto& e) { return e.Init(keyLength); });
}

std::int32_t xKeyFileVersion(std::uint16_t file, std::uint8_t& type) {
    INodeCache* cache = g_nodeCache;
    if (!cache) return kNoCache;
    NodeHold<KeyFileType3> h;
    if (const std::int32_t rc = h.Get(*cache, file, 0, "KeyFileVersion", 0)) return rc;
    type = h.p()[0];
    h.Release();
    return (type == 2 || type == 3) ? 0 : kBadNode;
}

std::int32_t xKeyFileHighestNode(std::uint16_t file, std::int32_t& highest) {
    highest = -1;
    INodeCache* cache = g_nodeCache;
    if (!cache) return kNoCache;
    NodeHold<KeyFileType3> h;
    if (const std::int32_t rc = h.Get(*cache, file, 0, "KeyFileVersion", 0)) return rc;
    const std::uint8_t type = h.p()[0];
    if (type == KeyFileType3::kType) highest = KeyFileType3::Highest(h.p());
    h.Release();
    return (type == 2 || type == 3) ? 0 : kBadNode;
}

std::int32_t KeyInsert(std::uint8_t type, std::uint16_t file, const Dbt_Key& key) {
    return Dispatch(type, file, [&](auto& e) { return e.Insert(key); });
}

std::int32_t KeyDelete(std::uint8_t type, std::uint16_t file, const Dbt_Key& key) {
    return Dispatch(type, file, [&](auto& e) { return e.Delete(key); });
}

std::int32_t KeyFirstMatch(std::uint8_t type, std::uint16_t file, Dbt_Key& key) {
    return Dispatch(type, file, [&](auto& e) { return e.Match(key, false); });
}

std::int32_t KeyLastMatch(std::uint8_t type, std::uint16_t file, Dbt_Key& key) {
    return Dispatch(type, file, [&](auto& e) { return e.Match(key, true); });
}

namespace {

[[gnu::noinline]] std::int32_t FindNextPrevChecked(std::uint8_t type, std::uint16_t file, std::uint8_t* key,
                                                   std::int32_t& recPos, bool next, bool fromPlace = false) {
    return Dispatch(type, file, [&](auto& e) { return e.FindNextPrevChecked(key, recPos, next, fromPlace); });
}

// A walk's step through the cursor first, with no engine set up; else from the root.
inline std::int32_t FindNextPrev(std::uint8_t type, std::uint16_t file, std::uint8_t* key, std::int32_t& recPos,
                                 bool next) {
    if (INodeCache* cache = g_nodeCache) {
        if (type == 3 && Engine<KeyFileType3>::FromCursor(*cache, file, key, recPos, next) == 0) return 0;
        if (type == 2 && Engine<KeyFileType2>::FromCursor(*cache, file, key, recPos, next) == 0) return 0;
    }
    return FindNextPrevChecked(type, file, key, recPos, next);
}

std::int32_t FindNextPrev(std::uint8_t type, std::uint16_t file, Dbt_Key& key, bool next) {
    std::int32_t recPos = key.lRecPos;
    const std::int32_t rc = FindNextPrev(type, file, key.achKey, recPos, next);
    key.lRecPos = recPos;
    return rc;
}

}  // namespace

std::int32_t FindNextKey(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos) {
    return FindNextPrev(type, file, key, recPos, true);
}

std::int32_t FindPrevKey(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos) {
    return FindNextPrev(type, file, key, recPos, false);
}

std::int32_t FindNextKeyFromPlace(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos) {
    return FindNextPrevChecked(type, file, key, recPos, true, true);
}

std::int32_t FindPrevKeyFromPlace(std::uint8_t type, std::uint16_t file, DbTachKey& key, std::int32_t& recPos) {
    return FindNextPrevChecked(type, file, key, recPos, false, true);
}

std::int32_t FindNext(std::uint8_t type, std::uint16_t file, Dbt_Key& key) { return FindNextPrev(type, file, key, true); }

std::int32_t FindPrev(std::uint8_t type, std::uint16_t file, Dbt_Key& key) { return FindNextPrev(type, file, key, false); }

std::int32_t MatchesCount(std::uint8_t type, std::uint16_t file, const DbTachKey& prefix,
                          int compareLength, std::int32_t& count, bool withTilde) {
    count = 0;
    return Dispatch(type, file, [&](auto& e) {
        typename std::remove_reference_t<decltype(e)>::Walk w{};
        w.withTilde = withTilde;
        w.count = &count;
        return e.RunWalk(w, prefix, compareLength, "MatchesCount");
    });
}

std::int32_t xMatchesCount(std::uint8_t type, std::uint16_t file, const DbTachKey& prefix,
                           int compareLength, std::vector<std::int32_t>& list, bool withTilde) {
    if (type != 3) return kBadType;
    return Dispatch(type, file, [&](auto& e) {
        typename std::remove_reference_t<decltype(e)>::Walk w{};
        w.withTilde = withTilde;
        w.list = &list;
        return e.RunWalk(w, prefix, compareLength, "MatchesCount");
    });
}

std::int32_t KeyMatchEx(std::uint8_t type, std::uint16_t file, const DbTachKey& prefix,
                        int compareLength, DbTachKey& outKey, std::int32_t recPos) {
    std::memset(outKey, 0, sizeof(DbTachKey));
    return Dispatch(type, file, [&](auto& e) {
        typename std::remove_reference_t<decltype(e)>::Walk w{};
        w.withTilde = true;
        w.recPos = recPos;
        w.outKey = outKey;
        return e.RunWalk(w, prefix, compareLength, "KeyMatchEx");
    });
}

}  // namespace kw

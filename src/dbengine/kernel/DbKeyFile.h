// Key file format: the caller's key record, the node layouts of the two key-file types as
// load/store accessors over a node's 2048 bytes, and the node cache interface through which the
// key engine reaches every node. Kernel-internal; used from one thread (the kernel's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <cstring>

#include "LeField.h"

namespace kw {

// ---------------------------------------------------------------------------------------------
// The caller's key record
// ---------------------------------------------------------------------------------------------

constexpr int kDbKeyBytes = 91;           // size of DbTachKey
using DbTachKey = std::uint8_t[kDbKeyBytes];

struct Dbt_Key {
    le<std::int32_t> lRecPos;   // record position in the data file, or a value the key carries
    DbTachKey achKey;        // only the key file's key-length first bytes are stored
};
using Dbt_pKey = Dbt_Key*;

static_assert(sizeof(Dbt_Key) == 95 && alignof(Dbt_Key) == 1, "Dbt_Key is 95 packed bytes");
static_assert(offsetof(Dbt_Key, achKey) == 4);

// ---------------------------------------------------------------------------------------------
// Little-endian, unaligned field access inside a node buffer (and the data file's records)
// ---------------------------------------------------------------------------------------------

inline std::uint16_t LoadU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline std::uint32_t LoadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::int32_t LoadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadU32(p)); }
inline void StoreU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline double LoadF64(const std::uint8_t* p) {
    le<double> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreF64(std::uint8_t* p, double value) {
    const le<double> v(value);
    std::memcpy(p, &v, sizeof v);
}

// ---------------------------------------------------------------------------------------------
// Node layouts
// ---------------------------------------------------------------------------------------------

constexpr int kKeyNodeSize = 2048;
constexpr int kKeyLengthMin = 12;
constexpr int kKeyLengthMax = 90;
constexpr std::uint8_t kFillerByte = 4;   // trailing filler of a search key matches anything

// Type 2: 16-bit node numbers, allocation bitmap in node 0.
struct KeyFileType2 {
    static constexpr std::uint8_t kType = 2;
    static constexpr int kIdBytes = 2;
    static constexpr int kEntryOverhead = 6;    // child + lRecPos
    static constexpr int kFirstEntry = 4;       // count (2) + leftmost child (2)
    static constexpr int kMaxBase = 2044;
    static constexpr const char* kStepPrefix = "";
    static constexpr int kBitmapOffset = 8;
    static constexpr int kBitmapBytes = 2040;
    static constexpr std::int32_t kLastNode = kBitmapBytes * 8;    // 16320
    static constexpr int kVeryLargeByte = 2031;   // a new node in a byte beyond this one

    static int MaxFor(int keyLength) { return kMaxBase / (keyLength + kEntryOverhead); }

    // Node 0
    static int KeyLength(const std::uint8_t* n0) { return n0[1]; }
    static int Max(const std::uint8_t* n0) { return LoadU16(n0 + 2); }
    static std::int32_t Root(const std::uint8_t* n0) { return LoadU16(n0 + 6); }
    static void SetRoot(std::uint8_t* n0, std::int32_t id) { StoreU16(n0 + 6, std::uint32_t(id)); }
    static void InitHeader(std::uint8_t* n0, int keyLength) {
        std::memset(n0, 0, kKeyNodeSize);
        const int max = MaxFor(keyLength);
        n0[0] = kType;
        n0[1] = std::uint8_t(keyLength);
        StoreU16(n0 + 2, std::uint32_t(max));
        StoreU16(n0 + 4, std::uint32_t(max / 2));
    }

    // Other nodes
    static std::int32_t LoadId(const std::uint8_t* p) { return LoadU16(p); }
    static void StoreId(std::uint8_t* p, std::int32_t id) { StoreU16(p, std::uint32_t(id)); }
};

// Type 3: 32-bit node numbers, free list through the freed nodes.
struct KeyFileType3 {
    static constexpr std::uint8_t kType = 3;
    static constexpr int kIdBytes = 4;
    static constexpr int kEntryOverhead = 8;
    static constexpr int kFirstEntry = 6;
    static constexpr int kMaxBase = 2042;
    static constexpr const char* kStepPrefix = "x";
    // The last node whose bytes end below 2^31 would be 1048575; the file format has always
    // stopped one node earlier and existing files rely on it.
    static constexpr std::int32_t kLastNode = 1048574;
    static constexpr std::int32_t kVeryLargeNode = 1046527;

    static int MaxFor(int keyLength) { return kMaxBase / (keyLength + kEntryOverhead); }

    static int KeyLength(const std::uint8_t* n0) { return n0[10]; }
    static int Max(const std::uint8_t* n0) { return LoadU16(n0 + 11); }
    static std::int32_t Root(const std::uint8_t* n0) { return LoadI32(n0 + 15); }
    static void SetRoot(std::uint8_t* n0, std::int32_t id) { StoreU32(n0 + 15, std::uint32_t(id)); }
    static std::int32_t Highest(const std::uint8_t* n0) { return LoadI32(n0 + 2); }
    static void SetHighest(std::uint8_t* n0, std::int32_t id) { StoreU32(n0 + 2, std::uint32_t(id)); }
    static std::int32_t FreeHead(const std::uint8_t* n0) { return LoadI32(n0 + 6); }
    static void SetFreeHead(std::uint8_t* n0, std::int32_t id) { StoreU32(n0 + 6, std::uint32_t(id)); }
    static void InitHeader(std::uint8_t* n0, int keyLength) {
        std::memset(n0, 0, kKeyNodeSize);
        const int max = MaxFor(keyLength);
        n0[0] = kType;
        n0[1] = 2;
        n0[10] = std::uint8_t(keyLength);
        StoreU16(n0 + 11, std::uint32_t(max));
        StoreU16(n0 + 13, std::uint32_t(max / 2));
    }

    static std::int32_t LoadId(const std::uint8_t* p) { return LoadI32(p); }
    static void StoreId(std::uint8_t* p, std::int32_t id) { StoreU32(p, std::uint32_t(id)); }
};

// ---------------------------------------------------------------------------------------------
// The node cache
// ---------------------------------------------------------------------------------------------

// Supplied by the embedding program. Files are numbered by database handle (1..40, key file)
// and handle + 40 (41..80, lock file). Every operation returns 0 or a result code; the engine
// passes the codes of NodeGet/NodeGetNew/HeaderGet on and stops the process when a release or a
// change notice fails. A pointer handed out stays valid and in place until its hold is given back.
// Changed nodes are written by FileFlush (and by FileReload before it drops them, unless told to
// drop them unwritten: DK_RELOAD_DROP_CHANGED), each write
// right after DK_KeyNodesBeforeWrite (below) allowed it; until then
// they live in the cache only, which is how a writer holding the database's write lock defers
// its node writes to the flush that ends the lock. A cache that must give up a changed node for
// room writes it back first, never drops it: the changed nodes of a file are bounded by the
// cache's size for the file plus the nodes held at that moment.
class INodeCache {
public:
    virtual std::int32_t NodeGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) = 0;
    virtual std::int32_t NodeGetNew(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) = 0;
    virtual std::int32_t NodeRelease(std::uint16_t file, std::int32_t node) = 0;
    virtual std::int32_t NodeChanged(std::uint16_t file, std::int32_t node) = 0;
    virtual std::int32_t HeaderGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) = 0;
    virtual std::int32_t HeaderRelease(std::uint16_t file, std::int32_t node) = 0;
    virtual std::int32_t NodeForget(std::uint16_t file, std::int32_t node) = 0;
    virtual std::int32_t FileFlush(std::uint16_t file) = 0;
    virtual std::int32_t FileReload(std::uint16_t file, std::int32_t flag) = 0;
    // FileReload with flag 0 for the nodes stale answers true for (asked once per node nobody
    // holds): the others stay as they are. A cache may drop more; the default drops all.
    virtual std::int32_t FileReloadNodes(std::uint16_t file, const std::function<bool(std::int32_t node)>& /*stale*/)
    {
        return FileReload(file, 0);
    }
    virtual std::int32_t FileAttach(std::uint16_t file, std::int32_t handle, const char* name,
                                    std::int32_t flag, std::int32_t cacheSize) = 0;
    virtual std::int32_t FileDetach(std::uint16_t file, std::int32_t handle, const char* name,
                                    std::int32_t flag, std::int32_t cacheSize) = 0;
    // Where the file's stamp lies: a number that moves whenever a node of the file may have
    // changed its bytes or its buffer (on every change notice, forget, reload, attach, detach and
    // every read into a buffer, which may reuse another node's; it may move more often), that
    // never repeats within the process and that is 0 while the file is not attached. While it
    // stays, a buffer once handed out for a node still holds that node, held or not, so a reader
    // may look at it again without a new hold. The place stays valid as long as the cache is
    // installed. nullptr: the cache keeps no stamps (the default), and buffers are used only
    // while held.
    virtual const std::uint64_t* FileStamp(std::uint16_t /*file*/) { return nullptr; }
    // A hint: nodes [node, node + count) of the file will be read next. A cache may read those it
    // does not hold in one go (on a file system that machines share one read is one round trip)
    // and keep them unheld; it changes nothing a later NodeGet answers. 0, or the code of a read
    // that failed. Without it (the default) nothing is read ahead.
    virtual std::int32_t NodesAhead(std::uint16_t /*file*/, std::int32_t /*node*/, std::int32_t /*count*/) { return 0; }
    // Calls each with every changed node of the file and its bytes as FileFlush would write them
    // now (in any order), changing nothing; the number of them. -1 (the default): the cache
    // cannot tell, and the write journal then cannot say what a write leaves.
    virtual std::int32_t ChangedNodes(std::uint16_t /*file*/,
                                      const std::function<void(std::int32_t node, const std::uint8_t* bytes)>& /*each*/)
    {
        return -1;
    }

protected:
    ~INodeCache() = default;
};

// FileReload's flag when a write that failed is undone (its journal puts the file back as it was):
// the file's changed nodes are dropped without being written, and a node held at that moment is
// read again from the file. (0 and 1 are the flags of the usual reloads.)
constexpr std::int32_t DK_RELOAD_DROP_CHANGED = 2;

// Called by the node cache right before it writes nodes [node, node + count) of a file to the
// disk (a flush, or a changed node given up for room): the write journal that keeps what they
// overwrite reaches the disk first (DbWriteJournal.h). 0, else the code the cache answers with,
// writing nothing.
std::int32_t DK_KeyNodesBeforeWrite(std::uint16_t file, std::int32_t node, std::int32_t count);

// Installs the process-wide node cache (borrowed: the embedding program owns it and keeps it
// alive until it installs nullptr). Without a cache every key operation gives 4163.
void SetNodeCache(INodeCache* cache);
INodeCache* GetNodeCache();

// Stops the process after a key file was found inconsistent: a task-modal "FatalError" box with
// the step name, then the process-exit hook. Returns only by the exception a test's exit hook
// throws.
[[noreturn]] void DK_KeyFatalStop(const char* step);

// While on, a read runs without the key file's write gate and may meet a writer of another
// process half-way: what looks like damage is then raised as EKeyReadMetWrite instead of
// stopping the process, and the reader reads again inside the gate. Off at load; the database
// object switches it around such reads only.
struct EKeyReadMetWrite {};
void DK_SetKeyReadsMayMeetWrites(bool on);

constexpr int kFatalErrorExitCode = 3;

}  // namespace kw

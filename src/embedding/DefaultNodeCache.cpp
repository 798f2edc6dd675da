#include "DefaultNodeCache.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Files.h"
#include "KWdebug.h"
#include "LargeMemory.h"
#include "TestPoint.h"
#include "kernel/DbKernel.h"

namespace kw {

namespace {
constexpr std::int32_t kNone = -1;
constexpr std::int32_t kNotHeld = -1;   // release or change notice of a node nobody holds

// Stamps come from one counter for every cache of the process, so that no two files, and no
// file attached again, ever show the same stamp. A cache takes them in blocks of this many and
// hands them out itself: a change notice then costs no atomic step on the shared counter.
std::atomic<std::uint64_t> g_lastStamp{0};
constexpr std::uint64_t kStampsPerBlock = 4096;

// Node buffers are taken from blocks of this many nodes: one allocation instead of one per node.
constexpr std::size_t kNodesPerBlock = 32;
// A file that caches this many nodes takes further buffers from large blocks (TLargePieces): a
// fresh 4 KiB page costs a fault on its first use, which for the tens of megabytes a large key
// file fills was a good part of its inserts' time. Small files stay with small blocks and hold no
// more memory than they use.
constexpr std::size_t kLargeFrom = 1024;
// Blocks of detached files the cache keeps for the next files (databases are opened and closed
// all the time; fresh memory costs a page fault per page on its first use).
constexpr std::size_t kSpareBlocksMax = 64;
// On a file system that machines share, two runs of changed nodes with at most this many nodes
// between them go out as one write when the cache holds those nodes as the file does: a round
// trip costs more there than the bytes.
constexpr std::int32_t kFilledGapNodes = 16;
}  // namespace

struct TDefaultNodeCache::Slot {
    std::uint8_t* data = nullptr;   // in one of the file's blocks, for the slot's life
    std::int32_t node = kNone;   // kNone: the slot is free
    std::int32_t holds = 0;
    bool changed = false;
    bool used = false;   // taken since the clock hand last passed
    bool inFile = false;   // the file holds the node as the buffer does (read whole, or written)
};

struct TDefaultNodeCache::File {
    std::int32_t fd = -1;
    std::string name;
    std::int32_t capacity = kDefaultNodeCacheSize;
    std::vector<std::int32_t> slotOf;   // node number -> slot index, kNone when not cached
    std::vector<Slot> slots;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;   // the slots' buffers, in slot order
    TLargePieces large{kKeyNodeSize};     // the buffers of the slots from kLargeFrom on
    std::uint8_t* nextBuffer = nullptr;   // in the last small block taken, for the next new slot
    std::size_t buffersLeft = 0;          // behind nextBuffer in that block
    std::vector<std::int32_t> freeSlots;
    std::size_t hand = 0;   // next slot the clock looks at for a node to give up
    std::int32_t cached = 0;
    std::uint64_t* stamp = nullptr;   // the cache's stamp of this file

    std::int32_t Lookup(std::int32_t node) const {
        return std::size_t(node) < slotOf.size() ? slotOf[std::size_t(node)] : kNone;
    }
    // The clock: an unheld node not taken since the hand last passed it, passing over (and
    // clearing) the others; kNone when every cached node is held.
    std::int32_t Victim() {
        const std::size_t n = slots.size();
        for (std::size_t step = 0; step < 2 * n; ++step) {
            const std::size_t i = hand;
            hand = hand + 1 == n ? 0 : hand + 1;
            Slot& s = slots[i];
            if (s.node == kNone || s.holds != 0) continue;
            if (s.used) {
                s.used = false;
                continue;
            }
            return std::int32_t(i);
        }
        return kNone;
    }
};

std::uint64_t TDefaultNodeCache::NewStamp() {
    if (nextStamp_ == endStamp_) {
        nextStamp_ = g_lastStamp.fetch_add(kStampsPerBlock, std::memory_order_relaxed) + 1;
        endStamp_ = nextStamp_ + kStampsPerBlock;
    }
    return nextStamp_++;
}

TDefaultNodeCache::TDefaultNodeCache() = default;
TDefaultNodeCache::~TDefaultNodeCache() = default;

void TDefaultNodeCache::SetDebugSink(std::function<void(const std::string&)> sink) { debug_ = std::move(sink); }

void TDefaultNodeCache::Debug(const std::string& line) {
    if (debug_) debug_(line);
    else GetDbg().WriteLogMessage(line);
}

TDefaultNodeCache::File* TDefaultNodeCache::Attached(std::uint16_t file) const {
    return file < files_.size() ? files_[file].get() : nullptr;
}

std::int32_t TDefaultNodeCache::HeldSlot(std::uint16_t file, std::int32_t node, File*& f,
                                         std::int32_t& i) const {
    f = Attached(file);
    if (!f) return DKE_CacheNoRoom;
    i = node < 0 ? kNone : f->Lookup(node);
    if (i == kNone || f->slots[std::size_t(i)].holds == 0) return kNotHeld;
    return 0;
}

std::int32_t TDefaultNodeCache::CachedNodes(std::uint16_t file) const {
    const File* f = Attached(file);
    return f ? f->cached : 0;
}

std::int32_t TDefaultNodeCache::WriteBack(std::uint16_t file, File& f, Slot& s) {
    if (const std::int32_t rc = DK_KeyNodesBeforeWrite(file, s.node, 1)) return rc;
    std::size_t done = 0;
    const std::uint32_t err =
        FileWriteAt(f.fd, s.data, kKeyNodeSize, std::int64_t(s.node) * kKeyNodeSize, done);
    if (err != 0 || done != std::size_t(kKeyNodeSize)) return DKE_FileIoError;
    s.changed = false;
    s.inFile = true;
    return 0;
}

// Removes an unheld node from the cache; its buffer stays with the slot for reuse.
void TDefaultNodeCache::Drop(File& f, Slot& s) {
    const std::int32_t i = f.slotOf[std::size_t(s.node)];
    f.slotOf[std::size_t(s.node)] = kNone;
    s.node = kNone;
    s.holds = 0;
    s.changed = false;
    s.inFile = false;
    f.freeSlots.push_back(i);
    --f.cached;
}

std::uint8_t* TDefaultNodeCache::NewBuffer(File& f) {
    if (f.slots.size() > kLargeFrom)
        if (std::uint8_t* buffer = f.large.Take()) return buffer;
    if (f.buffersLeft == 0) {
        if (spareBlocks_.empty()) {
            f.blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kNodesPerBlock * kKeyNodeSize));
        } else {
            f.blocks.push_back(std::move(spareBlocks_.back()));
            spareBlocks_.pop_back();
        }
        f.nextBuffer = f.blocks.back().get();
        f.buffersLeft = kNodesPerBlock;
    }
    std::uint8_t* buffer = f.nextBuffer;
    f.nextBuffer += kKeyNodeSize;
    --f.buffersLeft;
    return buffer;
}

std::int32_t TDefaultNodeCache::Acquire(std::uint16_t file, std::int32_t node, bool read,
                                        std::uint8_t** buffer) {
    File* f = Attached(file);
    if (!f) return DKE_CacheNoRoom;
    if (node < 0) return DKE_KeyFileInconsistent;
    std::int32_t i = f->Lookup(node);
    if (i != kNone) {
        Slot& s = f->slots[std::size_t(i)];
        ++s.holds;
        s.used = true;
        *buffer = s.data;
        return 0;
    }
    // A miss: a free slot, else room below the size, else an unheld node the clock gives up
    // (written back first when changed), else grow beyond the size.
    *f->stamp = NewStamp();
    if (f->freeSlots.empty() && f->cached >= f->capacity) {
        const std::int32_t v = f->Victim();
        if (v != kNone) {
            Slot& victim = f->slots[std::size_t(v)];
            // A changed node goes together with every other changed node nobody holds: the
            // writer's journal must reach the disk before any of them is written, so one sync
            // serves them all, and the misses after it find unchanged nodes to give up.
            if (victim.changed) {
                std::vector<std::int32_t> changed = ChangedSlots(*f, true);
                if (const std::int32_t rc = WriteRuns(file, *f, changed)) return rc;
            }
            Drop(*f, victim);
        }
    }
    if (!f->freeSlots.empty()) {
        i = f->freeSlots.back();
        f->freeSlots.pop_back();
    } else {
        i = std::int32_t(f->slots.size());
        f->slots.emplace_back();
        f->slots.back().data = NewBuffer(*f);
    }
    Slot& s = f->slots[std::size_t(i)];
    std::size_t done = 0;
    if (read) {
        const std::uint32_t err =
            FileReadAt(f->fd, s.data, kKeyNodeSize, std::int64_t(node) * kKeyNodeSize, done);
        if (err != 0) {
            f->freeSlots.push_back(i);
            return DKE_FileIoError;
        }
    }
    // Past the end of the file (or a fresh node): zeros.
    std::memset(s.data + done, 0, kKeyNodeSize - done);
    if (std::size_t(node) >= f->slotOf.size())
        f->slotOf.resize(std::max<std::size_t>(std::size_t(node) + 1, f->slotOf.size() * 2), kNone);
    f->slotOf[std::size_t(node)] = i;
    s.node = node;
    s.holds = 1;
    s.changed = false;
    s.inFile = read && done == std::size_t(kKeyNodeSize);
    s.used = true;
    ++f->cached;
    *buffer = s.data;
    return 0;
}

std::int32_t TDefaultNodeCache::NodeGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) {
    return Acquire(file, node, true, buffer);
}

std::int32_t TDefaultNodeCache::NodeGetNew(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) {
    return Acquire(file, node, false, buffer);
}

std::int32_t TDefaultNodeCache::HeaderGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) {
    return Acquire(file, node, true, buffer);
}

std::int32_t TDefaultNodeCache::NodeRelease(std::uint16_t file, std::int32_t node) {
    File* f = nullptr;
    std::int32_t i = kNone;
    if (const std::int32_t rc = HeldSlot(file, node, f, i)) return rc;
    --f->slots[std::size_t(i)].holds;
    return 0;
}

std::int32_t TDefaultNodeCache::HeaderRelease(std::uint16_t file, std::int32_t node) {
    return NodeRelease(file, node);
}

std::int32_t TDefaultNodeCache::NodeChanged(std::uint16_t file, std::int32_t node) {
    File* f = nullptr;
    std::int32_t i = kNone;
    if (const std::int32_t rc = HeldSlot(file, node, f, i)) return rc;
    f->slots[std::size_t(i)].changed = true;
    f->slots[std::size_t(i)].inFile = false;
    *f->stamp = NewStamp();
    return 0;
}

std::int32_t TDefaultNodeCache::NodeForget(std::uint16_t file, std::int32_t node) {
    File* f = nullptr;
    std::int32_t i = kNone;
    if (const std::int32_t rc = HeldSlot(file, node, f, i)) return rc;
    Slot& s = f->slots[std::size_t(i)];
    s.changed = false;
    s.inFile = false;
    *f->stamp = NewStamp();
    if (--s.holds == 0) Drop(*f, s);
    return 0;
}

std::uint64_t& TDefaultNodeCache::StampOf(std::uint16_t file) {
    if (file >= stamps_.size()) stamps_.resize(std::size_t(file) + 1);
    if (!stamps_[file]) stamps_[file] = std::make_unique<std::uint64_t>(0);
    return *stamps_[file];
}

const std::uint64_t* TDefaultNodeCache::FileStamp(std::uint16_t file) { return &StampOf(file); }

std::int32_t TDefaultNodeCache::NodesAhead(std::uint16_t file, std::int32_t node, std::int32_t count) {
    File* f = Attached(file);
    if (!f || node < 0 || count < 2) return 0;
    for (std::int32_t n = node; n < node + count; ++n)
        if (f->Lookup(n) != kNone) return 0;
    runBytes_.resize(std::size_t(count) * kKeyNodeSize);
    std::size_t done = 0;
    if (FileReadAt(f->fd, runBytes_.data(), runBytes_.size(), std::int64_t(node) * kKeyNodeSize, done) != 0)
        return DKE_FileIoError;
    // Each node as NodeGetNew hands it out (zeros), then the bytes the file has of it.
    for (std::int32_t n = node; n < node + count; ++n) {
        const std::size_t at = std::size_t(n - node) * kKeyNodeSize;
        if (at >= done) break;
        std::uint8_t* buffer = nullptr;
        if (const std::int32_t rc = Acquire(file, n, false, &buffer)) return rc;
        const std::size_t got = std::min<std::size_t>(kKeyNodeSize, done - at);
        std::memcpy(buffer, runBytes_.data() + at, got);
        Slot& s = f->slots[std::size_t(f->Lookup(n))];
        s.inFile = got == std::size_t(kKeyNodeSize);
        --s.holds;
    }
    return 0;
}

std::int32_t TDefaultNodeCache::FileFlush(std::uint16_t file) {
    File* f = Attached(file);
    if (!f) return DKE_CacheNoRoom;
    std::vector<std::int32_t> dirty = ChangedSlots(*f, false);
    return WriteRuns(file, *f, dirty);
}

std::int32_t TDefaultNodeCache::ChangedNodes(
    std::uint16_t file, const std::function<void(std::int32_t node, const std::uint8_t* bytes)>& each) {
    File* f = Attached(file);
    if (!f) return -1;
    std::int32_t count = 0;
    for (const Slot& s : f->slots) {
        if (s.node == kNone || !s.changed) continue;
        each(s.node, s.data);
        ++count;
    }
    return count;
}

std::vector<std::int32_t> TDefaultNodeCache::ChangedSlots(const File& f, bool unheldOnly) {
    std::vector<std::int32_t> changed;
    for (std::size_t i = 0; i < f.slots.size(); ++i) {
        const Slot& s = f.slots[i];
        if (s.node != kNone && s.changed && (!unheldOnly || s.holds == 0)) changed.push_back(std::int32_t(i));
    }
    return changed;
}

std::int32_t TDefaultNodeCache::WriteRuns(std::uint16_t file, File& f, std::vector<std::int32_t>& dirty) {
    // In file order: the writes then go out as one sweep.
    std::sort(dirty.begin(), dirty.end(), [&f](std::int32_t a, std::int32_t b) {
        return f.slots[std::size_t(a)].node < f.slots[std::size_t(b)].node;
    });
    // Nodes of consecutive numbers go out with one write: from their buffers where they lie one
    // after the other (a file written from the start fills its blocks in node order), else
    // gathered in runBytes_. On a shared file system a run also takes in a short gap of nodes the
    // cache holds as the file does (nobody holds them; their bytes go back unchanged).
    const bool shared = FileOnNetworkShare(f.fd);
    const auto fills = [&f](std::int32_t from, std::int32_t to) {
        for (std::int32_t n = from; n < to; ++n) {
            const std::int32_t i = f.Lookup(n);
            if (i == kNone) return false;
            const Slot& s = f.slots[std::size_t(i)];
            if (!s.inFile || s.holds != 0) return false;
        }
        return true;
    };
    struct TRun {
        std::size_t first, end;       // in dirty
        std::int32_t node, count;     // the nodes written, gaps included
        const std::uint8_t* bytes;
    };
    std::vector<TRun> runs;
    std::size_t gathered = 0;
    for (std::size_t first = 0; first < dirty.size();) {
        std::size_t end = first + 1;
        bool inPlace = true;
        for (; end < dirty.size(); ++end) {
            const Slot& prev = f.slots[std::size_t(dirty[end - 1])];
            const Slot& s = f.slots[std::size_t(dirty[end])];
            if (s.node == prev.node + 1) {
                inPlace = inPlace && s.data == prev.data + kKeyNodeSize;
                continue;
            }
            if (!shared || s.node - prev.node - 1 > kFilledGapNodes || !fills(prev.node + 1, s.node)) break;
            inPlace = false;
        }
        const std::int32_t node = f.slots[std::size_t(dirty[first])].node;
        const std::int32_t count = f.slots[std::size_t(dirty[end - 1])].node - node + 1;
        runs.push_back({first, end, node, count, inPlace ? f.slots[std::size_t(dirty[first])].data : nullptr});
        if (!inPlace) gathered += std::size_t(count) * kKeyNodeSize;
        first = end;
    }
    // Grown only: the bytes are copied in below, and a buffer that grows zeros what it adds.
    if (runBytes_.size() < gathered) runBytes_.resize(gathered);
    std::uint8_t* at = runBytes_.data();
    for (TRun& r : runs) {
        if (r.bytes) continue;
        r.bytes = at;
        for (std::int32_t n = r.node; n < r.node + r.count; ++n, at += kKeyNodeSize)
            std::memcpy(at, f.slots[std::size_t(f.Lookup(n))].data, kKeyNodeSize);
    }
    const auto written = [&](const TRun& r) {
        for (std::size_t k = r.first; k < r.end; ++k) {
            Slot& s = f.slots[std::size_t(dirty[k])];
            s.changed = false;
            s.inFile = true;
        }
    };
    const auto bytesOf = [](const TRun& r) { return std::size_t(r.count) * kKeyNodeSize; };
    if (runs.size() > 1 && shared) {
        // Every run on its way at once: the journal keeps what they overwrite before any goes.
        std::vector<TFilePiece> pieces;
        pieces.reserve(runs.size());
        for (const TRun& r : runs) {
            if (const std::int32_t rc = DK_KeyNodesBeforeWrite(file, r.node, r.count)) return rc;
            pieces.push_back({r.bytes, bytesOf(r), std::int64_t(r.node) * kKeyNodeSize});
        }
        if (FileWriteAtMany(f.fd, pieces.data(), pieces.size()) != 0) return DKE_FileIoError;
        for (const TRun& r : runs) written(r);
        return 0;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TRun& r = runs[i];
        if (const std::int32_t rc = DK_KeyNodesBeforeWrite(file, r.node, r.count)) return rc;
        std::size_t done = 0;
        const std::uint32_t err = FileWriteAt(f.fd, r.bytes, bytesOf(r), std::int64_t(r.node) * kKeyNodeSize, done);
        if (err != 0 || done != bytesOf(r)) return DKE_FileIoError;
        written(r);
        if (i + 1 < runs.size()) TestPoint("NodeCacheFlush.Partial");
    }
    return 0;
}

std::int32_t TDefaultNodeCache::FileReload(std::uint16_t file, std::int32_t flag) {
    return Reload(file, flag, nullptr);
}

std::int32_t TDefaultNodeCache::FileReloadNodes(std::uint16_t file,
                                                const std::function<bool(std::int32_t node)>& stale) {
    return Reload(file, 0, &stale);
}

std::int32_t TDefaultNodeCache::Reload(std::uint16_t file, std::int32_t flag,
                                       const std::function<bool(std::int32_t node)>* stale) {
    File* f = Attached(file);
    if (!f) return DKE_CacheNoRoom;
    *f->stamp = NewStamp();
    // A write that failed is being undone: its changed nodes must never reach the file, and a
    // held one is read again as the file holds it.
    const bool dropChanged = flag == DK_RELOAD_DROP_CHANGED;
    int written = 0;
    for (Slot& s : f->slots) {
        if (s.node == kNone) continue;
        if (stale && s.holds == 0 && !s.changed && !(*stale)(s.node)) continue;
        if (s.holds != 0) {
            if (dropChanged && s.changed) {
                std::size_t done = 0;
                if (FileReadAt(f->fd, s.data, kKeyNodeSize, std::int64_t(s.node) * kKeyNodeSize, done) != 0)
                    done = 0;
                std::memset(s.data + done, 0, kKeyNodeSize - done);
                s.changed = false;
                s.inFile = done == std::size_t(kKeyNodeSize);
            }
            continue;
        }
        if (s.changed && !dropChanged) {
            if (const std::int32_t rc = WriteBack(file, *f, s)) return rc;
            ++written;
        }
        Drop(*f, s);
    }
    if (written > 0)
        Debug("NodeCache: " + std::to_string(written) + " changed node(s) of " + f->name +
              " written back on reload: a writer skipped its flush");
    return 0;
}

std::int32_t TDefaultNodeCache::FileAttach(std::uint16_t file, std::int32_t handle, const char* name,
                                           std::int32_t /*flag*/, std::int32_t cacheSize) {
    if (file >= files_.size()) files_.resize(std::size_t(file) + 1);
    auto f = std::make_unique<File>();
    f->fd = handle;
    f->name = name ? name : "";
    f->capacity = cacheSize > 0 ? cacheSize : kDefaultNodeCacheSize;
    f->stamp = &StampOf(file);
    *f->stamp = NewStamp();
    files_[file] = std::move(f);
    return 0;
}

std::int32_t TDefaultNodeCache::FileDetach(std::uint16_t file, std::int32_t, const char*, std::int32_t,
                                           std::int32_t) {
    File* f = Attached(file);
    if (!f) return DKE_CacheNoRoom;
    const auto lost = std::count_if(f->slots.begin(), f->slots.end(),
                                    [](const Slot& s) { return s.node != kNone && s.changed; });
    if (lost > 0)
        Debug("NodeCache: " + std::to_string(lost) + " changed node(s) of " + f->name +
              " dropped on detach without a flush");
    for (auto& b : f->blocks)
        if (spareBlocks_.size() < kSpareBlocksMax) spareBlocks_.push_back(std::move(b));
    *f->stamp = 0;
    files_[file].reset();
    return 0;
}

}  // namespace kw

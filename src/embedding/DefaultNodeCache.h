// The reference embedding program's node cache for the key engine: whole 2048-byte nodes of
// each attached key or lock file; when full, a clock sweep gives up a node not taken lately. Install it with SetNodeCache;
// like the kernel it serves one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/DbKeyFile.h"

namespace kw {

// Nodes kept per file when the kernel passes a cache size of 0 or less.
constexpr std::int32_t kDefaultNodeCacheSize = 256;

class TDefaultNodeCache final : public INodeCache {
public:
    TDefaultNodeCache();
    ~TDefaultNodeCache();
    TDefaultNodeCache(const TDefaultNodeCache&) = delete;
    TDefaultNodeCache& operator=(const TDefaultNodeCache&) = delete;

    // A node past the end of the file reads as zeros. Codes: 4163 for a file number that is
    // not attached; 4320 when the file cannot be read or a changed node cannot be written
    // back; 4231 for a negative node number. 4164/4165 are never given: a miss on a full file
    // gives up an unheld node, written back first when changed, together with every other
    // changed node nobody holds, FileFlush's way (the write's journal is synced once for all of
    // them, and on a file system that machines share one write costs a round trip), and grows
    // the cache beyond its size only while every cached node is held. Changed nodes (a writer
    // under the database's write lock leaves them until its flush) so never number more than the
    // file's size (cacheSize of FileAttach, else kDefaultNodeCacheSize) plus the nodes held at once.
    std::int32_t NodeGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) override;
    std::int32_t NodeGetNew(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) override;
    // Non-zero for a node that is not held.
    std::int32_t NodeRelease(std::uint16_t file, std::int32_t node) override;
    std::int32_t NodeChanged(std::uint16_t file, std::int32_t node) override;
    std::int32_t HeaderGet(std::uint16_t file, std::int32_t node, std::uint8_t** buffer) override;
    std::int32_t HeaderRelease(std::uint16_t file, std::int32_t node) override;
    std::int32_t NodeForget(std::uint16_t file, std::int32_t node) override;
    // Writes every changed node (no sync to the device: the kernel syncs the data file): nodes of
    // consecutive numbers in one write, and on a file system that machines share all writes at
    // once (FileWriteAtMany).
    std::int32_t FileFlush(std::uint16_t file) override;
    std::int32_t ChangedNodes(std::uint16_t file,
                              const std::function<void(std::int32_t node, const std::uint8_t* bytes)>& each) override;
    // Writes back changed nodes nobody holds (a writer skipped its flush: logged), then drops
    // every node nobody holds. The flag makes no difference.
    std::int32_t FileReload(std::uint16_t file, std::int32_t flag) override;
    // The same for the unheld nodes stale names and the changed ones: the others keep their
    // buffers (the stamp moves).
    std::int32_t FileReloadNodes(std::uint16_t file, const std::function<bool(std::int32_t node)>& stale) override;
    std::int32_t FileAttach(std::uint16_t file, std::int32_t handle, const char* name, std::int32_t flag,
                            std::int32_t cacheSize) override;
    // Forgets the file without writing: the kernel may have closed the handle already.
    std::int32_t FileDetach(std::uint16_t file, std::int32_t handle, const char* name, std::int32_t flag,
                            std::int32_t cacheSize) override;

    // Moves on every miss, change notice, forget, reload, attach and detach.
    const std::uint64_t* FileStamp(std::uint16_t file) override;
    // Reads the nodes of the range in one read when the cache holds none of them (else nothing):
    // one call of the file layer instead of one per node, a round trip on a file system that
    // machines share and a system call on any. Nodes past the file's end are not taken in.
    std::int32_t NodesAhead(std::uint16_t file, std::int32_t node, std::int32_t count) override;

    // Where the cache's debug lines go (default: the process debug log).
    void SetDebugSink(std::function<void(const std::string&)> sink);

    // Nodes currently cached for a file (held or not); 0 for a file not attached.
    std::int32_t CachedNodes(std::uint16_t file) const;

private:
    struct File;
    struct Slot;
    File* Attached(std::uint16_t file) const;
    std::uint64_t& StampOf(std::uint16_t file);
    // The file and slot index of a held node: 0, 4163 (file not attached) or -1 (node not held).
    std::int32_t HeldSlot(std::uint16_t file, std::int32_t node, File*& f, std::int32_t& i) const;
    std::int32_t Acquire(std::uint16_t file, std::int32_t node, bool read, std::uint8_t** buffer);
    std::int32_t WriteBack(std::uint16_t file, File& f, Slot& s);
    // The slots of the file's changed nodes (those nobody holds only, when told so).
    static std::vector<std::int32_t> ChangedSlots(const File& f, bool unheldOnly);
    // Writes the changed nodes of the slots given (FileFlush's way) and marks them unchanged.
    std::int32_t WriteRuns(std::uint16_t file, File& f, std::vector<std::int32_t>& slots);
    // A buffer for the file's next new slot: from a spare or new small block, or from a large
    // block once the file caches many nodes.
    std::uint8_t* NewBuffer(File& f);
    void Drop(File& f, Slot& s);
    // FileReload, or FileReloadNodes with stale.
    std::int32_t Reload(std::uint16_t file, std::int32_t flag, const std::function<bool(std::int32_t node)>* stale);
    void Debug(const std::string& line);
    // A stamp no file of any cache of the process has shown.
    std::uint64_t NewStamp();

    std::vector<std::unique_ptr<File>> files_;
    std::vector<std::unique_ptr<std::uint64_t>> stamps_;   // by file number, each in a place of its own
    std::vector<std::unique_ptr<std::uint8_t[]>> spareBlocks_;   // of detached files, for reuse
    std::function<void(const std::string&)> debug_;
    std::vector<std::uint8_t> runBytes_;   // runs whose buffers do not lie one after the other
    std::uint64_t nextStamp_ = 0;   // the stamps [nextStamp_, endStamp_) are this cache's to give
    std::uint64_t endStamp_ = 0;
};

}  // namespace kw

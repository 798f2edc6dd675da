// The embedding program's default node cache over real files: reads past the end, write-back
// on eviction, reload and flush, forgetting freed nodes, growth while everything is held.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DefaultNodeCache.h"
#include "Files.h"
#include "InstalledFileSystem.h"
#include "KeyTreeChecker.h"
#include "TempDir.h"
#include "TestScopes.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/OpSys.h"

namespace kw {
namespace {

constexpr std::uint16_t kFile = 3;

class NodeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("KEYS.QX1");
        std::uint16_t err = 0;
        fd = iOS_FileOpen(path.c_str(), err, OS_CREATE);
        ASSERT_GT(fd, 0) << err;
        iOS_FileClose(fd);
        fd = iOS_FileOpen(path.c_str(), err, 0x42);
        ASSERT_GT(fd, 0) << err;
        other = iOS_FileOpen(path.c_str(), err, 0x42);
        ASSERT_GT(other, 0) << err;
        cache.SetDebugSink([this](const std::string& line) { debugLines.push_back(line); });
    }
    void TearDown() override {
        iOS_FileClose(other);
        iOS_FileClose(fd);
    }
    // The byte at the start of node n as another descriptor sees it (0 past the end).
    std::uint8_t OnDisk(std::int32_t n) {
        std::uint8_t b = 0;
        std::size_t done = 0;
        FileReadAt(other, &b, 1, std::int64_t(n) * kKeyNodeSize, done);
        return done == 1 ? b : 0;
    }
    // Node n as the file holds it (zeros past the end), read once per check of the tree.
    const std::uint8_t* DiskNode(std::int32_t n) {
        std::vector<std::uint8_t>& b = disk[n];
        if (b.empty()) {
            b.assign(kKeyNodeSize, 0);
            std::size_t done = 0;
            FileReadAt(other, b.data(), b.size(), std::int64_t(n) * kKeyNodeSize, done);
        }
        return b.data();
    }
    void WriteOther(std::int32_t n, std::uint8_t b) {
        std::vector<std::uint8_t> node(kKeyNodeSize, b);
        std::size_t done = 0;
        ASSERT_EQ(FileWriteAt(other, node.data(), node.size(), std::int64_t(n) * kKeyNodeSize, done), 0u);
    }
    std::uint8_t Peek(std::int32_t n) {
        std::uint8_t* p = nullptr;
        EXPECT_EQ(cache.NodeGet(kFile, n, &p), 0);
        const std::uint8_t b = p ? p[0] : 0xFF;
        EXPECT_EQ(cache.NodeRelease(kFile, n), 0);
        return b;
    }
    void Put(std::int32_t n, std::uint8_t b) {
        std::uint8_t* p = nullptr;
        ASSERT_EQ(cache.NodeGet(kFile, n, &p), 0);
        std::memset(p, b, kKeyNodeSize);
        ASSERT_EQ(cache.NodeChanged(kFile, n), 0);
        ASSERT_EQ(cache.NodeRelease(kFile, n), 0);
    }

    kwtest::TempDir dir;
    std::string path;
    std::int32_t fd = -1, other = -1;
    TDefaultNodeCache cache;
    std::vector<std::string> debugLines;
    std::map<std::int32_t, std::vector<std::uint8_t>> disk;
};

TEST_F(NodeCacheTest, OtherWritersShowOnlyAfterReloadAndChangedNodesSurviveIt) {
    ASSERT_EQ(cache.FileAttach(kFile, fd, path.c_str(), 0, 8), 0);
    EXPECT_EQ(Peek(3), 0);   // past the end: zeros
    WriteOther(3, 'X');
    EXPECT_EQ(Peek(3), 0);   // still the cached copy
    Put(5, 'A');             // changed, never flushed
    std::uint8_t* held = nullptr;
    ASSERT_EQ(cache.NodeGet(kFile, 6, &held), 0);
    held[0] = 'H';
    ASSERT_EQ(cache.NodeChanged(kFile, 6), 0);

    ASSERT_EQ(cache.FileReload(kFile, 0), 0);
    EXPECT_EQ(Peek(3), 'X');
    EXPECT_EQ(OnDisk(5), 'A') << "a changed node is written back, not dropped";
    EXPECT_EQ(Peek(5), 'A');
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_NE(debugLines[0].find("skipped its flush"), std::string::npos);
    EXPECT_EQ(OnDisk(6), 0) << "a held node stays in place, unwritten";
    EXPECT_EQ(held[0], 'H');
    ASSERT_EQ(cache.NodeRelease(kFile, 6), 0);
    ASSERT_EQ(cache.FileFlush(kFile), 0);
    EXPECT_EQ(OnDisk(6), 'H');
}

// Records the positioned writes (node number and count of nodes), from whichever thread.
class NodeWrites : public TFileSystem {
public:
    std::uint32_t WriteAt(std::int32_t fd, const void* b, std::size_t n, std::int64_t offset, std::size_t& done) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            writes_.emplace_back(std::int32_t(offset / kKeyNodeSize), std::int32_t(n / kKeyNodeSize));
        }
        return TFileSystem::WriteAt(fd, b, n, offset, done);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> Sorted() {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<std::int32_t, std::int32_t>> w = writes_;
        std::sort(w.begin(), w.end());
        return w;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::int32_t, std::int32_t>> writes_;
};

// A flush writes changed nodes of consecutive numbers in one write. On a folder that machines
// share a write also takes in a short gap of nodes the cache holds as the file does (their bytes
// go back unchanged), never one it does not hold, one somebody holds, one read past the file's
// end, nor a gap longer than the limit.
TEST_F(NodeCacheTest, AFlushWritesRunsAndOnASharedFolderTakesInShortGapsItHolds) {
    struct TCase {
        const char* what;
        bool shared;
        std::vector<std::int32_t> changed, cached, held;
        std::vector<std::pair<std::int32_t, std::int32_t>> writes;   // node, count
    };
    const std::vector<TCase> cases = {
        {"consecutive nodes", false, {1, 2, 3}, {}, {}, {{1, 3}}},
        {"a held gap, shared", true, {1, 3}, {2}, {}, {{1, 3}}},
        {"the same gap on a local folder", false, {1, 3}, {2}, {}, {{1, 1}, {3, 1}}},
        {"a gap not cached", true, {1, 3}, {}, {}, {{1, 1}, {3, 1}}},
        {"a gap somebody holds", true, {1, 3}, {}, {2}, {{1, 1}, {3, 1}}},
        {"a gap past the file's end", true, {41, 43}, {42}, {}, {{41, 1}, {43, 1}}},
        {"a gap of 16 nodes", true, {1, 18}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {},
         {{1, 18}}},
        {"a gap of 17 nodes", true, {1, 19}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {},
         {{1, 1}, {19, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        kwtest::TempDir folder;
        const kwtest::ScopedFolderSharing sharing(folder.path().string(), c.shared);
        const std::string name = folder.file("RUNS.QX1");
        std::uint16_t err = 0;
        const std::int32_t own = iOS_FileOpen(name.c_str(), err, OS_CREATE);
        ASSERT_GT(own, 0) << err;
        // Nodes 0..40 in the file, each filled with 'a'.
        const std::vector<std::uint8_t> filled(41 * kKeyNodeSize, 'a');
        std::size_t done = 0;
        ASSERT_EQ(FileWriteAt(own, filled.data(), filled.size(), 0, done), 0u);
        TDefaultNodeCache runs;
        ASSERT_EQ(runs.FileAttach(kFile, own, name.c_str(), 0, 64), 0);
        std::uint8_t* p = nullptr;
        for (const std::int32_t n : c.cached) {
            ASSERT_EQ(runs.NodeGet(kFile, n, &p), 0);
            ASSERT_EQ(runs.NodeRelease(kFile, n), 0);
        }
        for (const std::int32_t n : c.held) ASSERT_EQ(runs.NodeGet(kFile, n, &p), 0);
        for (const std::int32_t n : c.changed) {
            ASSERT_EQ(runs.NodeGet(kFile, n, &p), 0);
            std::memset(p, 'B', kKeyNodeSize);
            ASSERT_EQ(runs.NodeChanged(kFile, n), 0);
            ASSERT_EQ(runs.NodeRelease(kFile, n), 0);
        }
        NodeWrites writes;
        TFileSystem* previous = SetFileSystem(&writes);
        const std::int32_t flushed = runs.FileFlush(kFile);
        SetFileSystem(previous);
        EXPECT_EQ(flushed, 0);
        EXPECT_EQ(writes.Sorted(), c.writes);
        for (const std::int32_t n : c.held) ASSERT_EQ(runs.NodeRelease(kFile, n), 0);
        runs.FileDetach(kFile, own, name.c_str(), 0, 64);
        const std::string bytes = kwtest::ReadFileBytes(name);
        for (std::int32_t n = 0; n * kKeyNodeSize < std::int32_t(bytes.size()); ++n) {
            const bool isChanged = std::find(c.changed.begin(), c.changed.end(), n) != c.changed.end();
            const char want = isChanged ? 'B' : n <= 40 ? 'a' : '\0';
            EXPECT_EQ(std::string(kKeyNodeSize, want), bytes.substr(std::size_t(n) * kKeyNodeSize, kKeyNodeSize))
                << "node " << n;
        }
        iOS_FileClose(own);
    }
}

// Nodes read ahead come in one read; getting them afterwards reads nothing and gives the file's
// bytes. A range the cache holds a node of is not read ahead, and nodes past the file's end are
// not taken in (getting one reads, and gives zeros).
TEST_F(NodeCacheTest, NodesAheadComeInOneReadAndAreNotReadAgain) {
    for (std::int32_t n = 0; n < 3; ++n) WriteOther(n, std::uint8_t('a' + n));
    ASSERT_EQ(cache.FileAttach(kFile, fd, path.c_str(), 0, 8), 0);
    const kwtest::CountedReads reads(fd);
    EXPECT_EQ(cache.NodesAhead(kFile, 0, 4), 0);
    EXPECT_EQ(reads.Reads(), 1);
    for (std::int32_t n = 0; n < 3; ++n) EXPECT_EQ(Peek(n), 'a' + n) << "node " << n;
    EXPECT_EQ(reads.Reads(), 1) << "the nodes read ahead are the cache's";
    EXPECT_EQ(Peek(3), 0);
    EXPECT_EQ(reads.Reads(), 2) << "the node past the end was not taken in";
    EXPECT_EQ(cache.NodesAhead(kFile, 2, 3), 0);
    EXPECT_EQ(reads.Reads(), 2) << "node 2 is held already: nothing read ahead";
}

TEST_F(NodeCacheTest, EvictionWritesBackAndHeldNodesMakeItGrow) {
    ASSERT_EQ(cache.FileAttach(kFile, fd, path.c_str(), 0, 2), 0);
    for (std::int32_t n = 1; n <= 5; ++n) Put(n, std::uint8_t('0' + n));
    EXPECT_EQ(cache.CachedNodes(kFile), 2);
    for (std::int32_t n = 1; n <= 3; ++n) EXPECT_EQ(OnDisk(n), '0' + n) << "evicted node " << n;
    EXPECT_EQ(OnDisk(5), 0);
    ASSERT_EQ(cache.FileFlush(kFile), 0);
    EXPECT_EQ(OnDisk(5), '5');

    std::vector<std::uint8_t*> ptrs(6, nullptr);
    for (std::int32_t n = 0; n < 6; ++n) ASSERT_EQ(cache.NodeGet(kFile, 10 + n, &ptrs[std::size_t(n)]), 0);
    EXPECT_EQ(cache.CachedNodes(kFile), 6) << "all held: the cache grows instead of failing";
    for (std::int32_t n = 0; n < 6; ++n) EXPECT_EQ(cache.NodeRelease(kFile, 10 + n), 0);
    Peek(20);
    EXPECT_LE(cache.CachedNodes(kFile), 6);
}

// A file that caches many nodes takes buffers from small blocks first and from large ones
// beyond: every node keeps bytes of its own, and the flush's runs of adjacent buffers cross from
// one block into the next without mixing nodes up.
TEST_F(NodeCacheTest, ManyNodesKeepTheirOwnBytesAcrossBlocks) {
    constexpr std::int32_t kNodes = 2300;   // over the edges of two large blocks
    ASSERT_EQ(cache.FileAttach(kFile, fd, path.c_str(), 0, kNodes + 8), 0);
    const auto fill = [](std::int32_t n) { return std::uint8_t(n % 251); };
    for (std::int32_t n = 0; n < kNodes; ++n) {
        std::uint8_t* p = nullptr;
        ASSERT_EQ(cache.NodeGetNew(kFile, n, &p), 0);
        std::memset(p, fill(n), kKeyNodeSize);
        std::memcpy(p, &n, sizeof n);
        ASSERT_EQ(cache.NodeChanged(kFile, n), 0);
        ASSERT_EQ(cache.NodeRelease(kFile, n), 0);
    }
    EXPECT_EQ(cache.CachedNodes(kFile), kNodes);
    ASSERT_EQ(cache.FileFlush(kFile), 0);
    std::vector<std::uint8_t> file(std::size_t(kNodes) * kKeyNodeSize);
    std::size_t done = 0;
    ASSERT_EQ(FileReadAt(other, file.data(), file.size(), 0, done), 0u);
    ASSERT_EQ(done, file.size());
    for (std::int32_t n = 0; n < kNodes; ++n) {
        const std::uint8_t* node = file.data() + std::size_t(n) * kKeyNodeSize;
        std::int32_t stored = -1;
        std::memcpy(&stored, node, sizeof stored);
        ASSERT_EQ(stored, n);
        ASSERT_EQ(node[kKeyNodeSize - 1], fill(n)) << "node " << n;
    }
}

TEST_F(NodeCacheTest, ForgottenNodeIsDroppedUnwritten) {
    ASSERT_EQ(cache.FileAttach(kFile, fd, path.c_str(), 0, 0), 0);
    WriteOther(7, 'D');
    std::uint8_t* p = nullptr;
    ASSERT_EQ(cache.NodeGetNew(kFile, 7, &p), 0);
    EXPECT_EQ(p[0], 0) << "a new node's buffer is not read from the file";
    p[0] = 'N';
    ASSERT_EQ(cache.NodeChanged(kFile, 7), 0);
    ASSERT_EQ(cache.NodeForget(kFile, 7), 0);
    ASSERT_EQ(cache.FileFlush(kFile), 0);
    EXPECT_EQ(OnDisk(7), 'D');
    EXPECT_EQ(Peek(7), 'D');
}

TEST_F(NodeCacheTest, CodesForUnknownFilesAndUnheldNodes) {
    std::uint8_t* p = nullptr;
    EXPECT_EQ(cache.NodeGet(kFile, 0, &p), DKE_CacheNoRoom);
    EXPECT_EQ(cache.FileFlush(kFile), DKE_CacheNoRoom);
    ASSERT_EQ(cache.FileAttach(kFile, fd, path.c_str(), 0, 4), 0);
    EXPECT_EQ(cache.NodeGet(kFile + 1, 0, &p), DKE_CacheNoRoom);
    EXPECT_NE(cache.NodeRelease(kFile, 1), 0);
    EXPECT_NE(cache.NodeChanged(kFile, 1), 0);
    ASSERT_EQ(cache.HeaderGet(kFile, 0, &p), 0);
    EXPECT_EQ(cache.HeaderRelease(kFile, 0), 0);
    EXPECT_NE(cache.HeaderRelease(kFile, 0), 0);
    Put(2, 'L');
    ASSERT_EQ(cache.FileDetach(kFile, -1, nullptr, 0, -1), 0);
    EXPECT_EQ(OnDisk(2), 0) << "detach never writes: the handle may be closed";
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(cache.NodeGet(kFile, 0, &p), DKE_CacheNoRoom);
}

// The engine over a cache of three nodes, flushed and reloaded after every change: buffers are
// evicted, written back and reused all the time, so a node used after its release, or a change
// not marked, shows as a lost or wrong entry.
TEST_F(NodeCacheTest, EngineOverATinyCacheKeepsEveryEntry) {
    for (std::uint8_t type : {std::uint8_t(2), std::uint8_t(3)}) {
        ASSERT_EQ(FileTruncate(fd, 0), 0u);
        ASSERT_EQ(cache.FileAttach(kFile, fd, path.c_str(), 0, 3), 0);
        SetNodeCache(&cache);
        ASSERT_EQ(KeyFileInit(type, kFile, fd, 12), 0);
        std::mt19937 rng(type);
        std::set<std::pair<std::string, std::int32_t>> model;
        // Grow, shrink to nothing mostly by deleting present entries, grow again: splits,
        // borrowing and merging on both sides and the root's collapse all go through the file.
        for (int op = 0; op < 8000; ++op) {
            std::string s = "N" + std::to_string(rng() % 2500);
            std::int32_t pos = std::int32_t(rng() % 2);
            const bool insert = op < 3000 || op >= 7000 || model.empty() || rng() % 5 == 0;
            if (!insert && rng() % 8 != 0) {
                auto it = model.lower_bound({s, 0});
                if (it == model.end()) it = model.begin();
                s = it->first.c_str();
                pos = it->second;
            }
            Dbt_Key k;
            std::memset(&k, 0, sizeof k);
            std::memcpy(k.achKey, s.data(), s.size());
            k.lRecPos = pos;
            std::string padded = s;
            padded.resize(12, '\0');
            if (insert) {
                const bool fresh = model.emplace(padded, pos).second;
                ASSERT_EQ(KeyInsert(type, kFile, k), fresh ? 0 : DKE_DuplicateEntry) << op;
            } else {
                const bool had = model.erase({padded, pos}) == 1;
                ASSERT_EQ(KeyDelete(type, kFile, k), had ? 0 : DKE_EntryNotFoundForDelete) << op;
            }
            // As the kernel does around a change: everything to the file, then read afresh.
            ASSERT_EQ(cache.FileFlush(kFile), 0);
            ASSERT_EQ(cache.FileReload(kFile, 0), 0);
            ASSERT_EQ(cache.CachedNodes(kFile), 0) << "a node is still held after op " << op;
            if (op % 200 == 0) {
                disk.clear();
                const kwtest::KeyTreeReport r = kwtest::CheckKeyTree([this](std::int32_t n) { return DiskNode(n); });
                ASSERT_EQ(r.error, "") << "after op " << op;
                ASSERT_TRUE(std::equal(model.begin(), model.end(), r.entries.begin(), r.entries.end())) << op;
            }
        }
        EXPECT_TRUE(debugLines.empty());
        // The walk reads only what went through the file.
        Dbt_Key k;
        std::memset(&k, 0, sizeof k);
        k.achKey[0] = 'N';
        std::memset(k.achKey + 1, kFillerByte, 11);
        std::vector<std::pair<std::string, std::int32_t>> walked;
        for (std::int32_t rc = KeyFirstMatch(type, kFile, k); rc == 0; rc = FindNext(type, kFile, k))
            walked.emplace_back(std::string(reinterpret_cast<const char*>(k.achKey), 12), k.lRecPos);
        EXPECT_FALSE(walked.empty());
        EXPECT_TRUE(std::equal(model.begin(), model.end(), walked.begin(), walked.end())) << int(type);
        SetNodeCache(nullptr);
        ASSERT_EQ(cache.FileDetach(kFile, -1, nullptr, 0, -1), 0);
    }
}

}  // namespace
}  // namespace kw

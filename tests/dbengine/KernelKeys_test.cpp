// The kernel's key API over the default node cache and a real key file: handle checks, the
// mapping of engine codes, prefix positioning, and full or nearly full sparse key files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DefaultNodeCache.h"
#include "Files.h"
#include "TempDir.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKeyEngine.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"

namespace kw {
namespace {

// Exercises the iDK_Key calls on a real key file in a temp folder, with the database slot filled
// in by hand instead of opened through the kernel. The fixture ties three things to one handle:
// the slot, the open file and the node cache; the key calls then find the file through the slot
// and its nodes through the cache. Helpers that read or write whole nodes go straight to the file,
// past the cache, so a test has to flush before it looks at the disk and reload after it changes
// it.
constexpr std::int32_t kH = 5;

// Clears the whole buffer first, so nothing of a longer earlier key stays behind the new one.
// Returns a pointer to the array so that a call can be written inline as *Key(k, "A"). The string
// must fit the buffer.
DbTachKey* Key(DbTachKey& k, const std::string& s) {
    std::memset(k, 0, sizeof k);
    std::memcpy(k, s.data(), s.size());
    return &k;
}

class KernelKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        DK_ResetSlots();
        path = dir.file("T.QG1");
        std::uint16_t err = 0;
        fd = iOS_FileOpen(path.c_str(), err, OS_CREATE);
        ASSERT_GT(fd, 0) << err;
        TDbSlot& s = DK_Slot(kH);
        std::strcpy(s.Name, dir.file("T.QG").c_str());
        s.KeyFile = fd;
        s.KeyFileType = 3;
        s.OpenMode = 0x42;
        // The order matters: the cache must know the file before it is installed, and KeyFileInit
        // then builds the empty tree for 12-byte keys through it.
        ASSERT_EQ(cache.FileAttach(kH, fd, path.c_str(), 0, 0), 0);
        SetNodeCache(&cache);
        ASSERT_EQ(KeyFileInit(3, kH, fd, 12), 0);
    }
    void TearDown() override {
        SetNodeCache(nullptr);
        cache.FileDetach(kH, -1, nullptr, 0, -1);
        iOS_FileClose(fd);
        DK_ResetSlots();
    }
    // Sees only what has been flushed. Bytes the read does not deliver stay zero.
    std::vector<std::uint8_t> NodeOnDisk(std::int32_t n) {
        std::vector<std::uint8_t> b(kKeyNodeSize, 0);
        std::size_t done = 0;
        FileReadAt(fd, b.data(), b.size(), std::int64_t(n) * kKeyNodeSize, done);
        return b;
    }
    void WriteNode(std::int32_t n, const std::vector<std::uint8_t>& b) {
        std::size_t done = 0;
        ASSERT_EQ(FileWriteAt(fd, b.data(), b.size(), std::int64_t(n) * kKeyNodeSize, done), 0u);
    }

    // Declared before the cache and so destroyed after it.
    kwtest::TempDir dir;
    std::string path;
    std::int32_t fd = -1;
    TDefaultNodeCache cache;
};

TEST_F(KernelKeysTest, HandlesAndEngineCodesMapToKernelCodes) {
    DbTachKey k, out;
    std::int32_t pos = 0, count = -1;
    std::vector<std::int32_t> list;
    for (std::int32_t bad : {0, -1, 41, 7}) {   // 7: a free slot
        EXPECT_EQ(iDK_KeyInsert(bad, *Key(k, "A"), 1), DKE_InvalidDbHandle);
        EXPECT_EQ(iDK_KeyFirst(bad, k, pos), DKE_InvalidDbHandle);
        EXPECT_EQ(iDK_KeyMatchCount(bad, k, 1, count, false), DKE_InvalidDbHandle);
    }
    // Empty tree.
    EXPECT_EQ(iDK_KeyFirst(kH, *Key(k, "A"), pos), DKE_KeyMissing);
    EXPECT_EQ(iDK_KeyLast(kH, k, pos), DKE_KeyMissing);
    EXPECT_EQ(iDK_KeyNext(kH, k, pos), DKE_KeyMissing);
    EXPECT_EQ(iDK_KeyDelete(kH, k, 1), DKE_KeyMissing);
    EXPECT_EQ(iDK_KeyMatchCount(kH, k, 1, count, true), 0);
    EXPECT_EQ(count, 0);
    // The filler shows that the zero in out[0] comes from the call: with no match it succeeds and
    // returns an empty key.
    std::memset(out, 0x77, sizeof out);
    EXPECT_EQ(iDK_KeyMatchEx(kH, k, 1, out, 1), 0);
    EXPECT_EQ(out[0], 0);

    EXPECT_EQ(iDK_KeyInsert(kH, *Key(k, "AB1"), 1), 0);
    // The same key with another record position is a separate entry; only the pair of key and
    // position must be unique.
    EXPECT_EQ(iDK_KeyInsert(kH, k, 2), 0);
    EXPECT_EQ(iDK_KeyInsert(kH, k, 1), DKE_DuplicateKey);
    EXPECT_EQ(iDK_KeyDelete(kH, *Key(k, "AB1"), 9), DKE_KeyMissing);
    // Key and position together are the starting point, and ("AB1", 2) is the last entry, so
    // nothing follows.
    pos = 2;
    EXPECT_EQ(iDK_KeyNext(kH, *Key(k, "AB1"), pos), DKE_KeyMissing);
    EXPECT_EQ(iDK_KeyMatchList(kH, *Key(k, "AB"), 2, list, false), 0);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 2}));

    DK_Slot(kH).OpenMode = 0x40;   // read only
    EXPECT_EQ(iDK_KeyInsert(kH, *Key(k, "C"), 1), DKE_FileIoError);
    EXPECT_EQ(iDK_KeyDelete(kH, *Key(k, "AB1"), 1), DKE_FileIoError);
    DK_Slot(kH).KeyFileType = 2;
    EXPECT_EQ(iDK_KeyMatchList(kH, k, 2, list, false), DKE_UnknownKeyFileType);
    DK_Slot(kH).KeyFileType = 9;
    EXPECT_EQ(iDK_KeyFirst(kH, k, pos), DKE_UnknownKeyFileType);
    SetNodeCache(nullptr);
    // The valid type is restored so that the absent cache is the only reason left for the error.
    DK_Slot(kH).KeyFileType = 3;
    EXPECT_EQ(iDK_KeyFirst(kH, k, pos), DKE_CacheTooSmall);
}

TEST_F(KernelKeysTest, FirstAndLastReplaceTheKeyOnlyOnSuccess) {
    DbTachKey k;
    for (auto [s, p] : {std::pair<const char*, int>{"AB1", 10}, {"AB2", 20}, {"AC", 30}})
        ASSERT_EQ(iDK_KeyInsert(kH, *Key(k, s), p), 0);
    // Byte 4 in a search key matches any character; here it fills the key up to its 12 bytes.
    // First therefore finds "AB1" and Last "AB2", while "AC" stays outside.
    std::string search = "AB" + std::string(10, '\x04');
    std::int32_t pos = -1;
    Key(k, search);
    k[50] = 'z';   // beyond the key length: stays
    ASSERT_EQ(iDK_KeyFirst(kH, k, pos), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(k)), "AB1");
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(k[50], 'z');
    // The search key has to be set again because the successful call replaced it with the key it
    // found.
    Key(k, search);
    ASSERT_EQ(iDK_KeyLast(kH, k, pos), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(k)), "AB2");
    EXPECT_EQ(pos, 20);
    ASSERT_EQ(iDK_KeyPrev(kH, k, pos), 0);
    EXPECT_EQ(pos, 10);

    Key(k, "AD");
    pos = -1;
    EXPECT_EQ(iDK_KeyFirst(kH, k, pos), DKE_KeyMissing);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(k)), "AD") << "the caller's key stays";
    EXPECT_EQ(pos, -1);

    struct Case {
        std::string pattern, key;
        bool match;
    };
    const Case cases[] = {{"AB\x04Z", "ABQQ", true}, {"AB", "ABC", true}, {"AB", "AC", false},
                          {"", "anything", true},    {"ABC", "AB", false}};
    for (const Case& c : cases) {
        DbTachKey pat, key;
        EXPECT_EQ(DK_KeyPrefixMatches(*Key(pat, c.pattern), *Key(key, c.key)), c.match) << c.pattern;
    }
    DbTachKey full, same;
    // Neither buffer contains a zero byte, so only the length limit can end the comparison.
    std::memset(full, 'x', sizeof full);
    std::memset(same, 'x', sizeof same);
    EXPECT_TRUE(DK_KeyPrefixMatches(full, same)) << "at most 91 bytes are compared";
}

// A key file whose root (node 7) is a full leaf, written as a sparse file: node 0 claims a
// highest node number near the end of the type-3 range.
void CraftNearlyFull(std::int32_t highest, std::vector<std::uint8_t>& n0, std::vector<std::uint8_t>& root) {
    n0.assign(kKeyNodeSize, 0);
    KeyFileType3::InitHeader(n0.data(), 12);
    KeyFileType3::SetHighest(n0.data(), highest);
    KeyFileType3::SetRoot(n0.data(), 7);
    root.assign(kKeyNodeSize, 0);
    const int max = KeyFileType3::MaxFor(12);
    StoreU16(root.data(), std::uint32_t(max));
    for (int i = 1; i <= max; ++i) {
        // An entry takes 20 bytes after a 6-byte node head: 4 left zero, 4 for the record
        // position, 12 for the key. Entry 2 starts at offset 26 and holds position 2 and "K0004".
        // The even numbers leave "K0001" free as a new key that sorts before all others.
        std::uint8_t* e = root.data() + 6 + (i - 1) * 20;
        StoreU32(e + 4, std::uint32_t(i));
        std::snprintf(reinterpret_cast<char*>(e + 8), 12, "K%04d", i * 2);
    }
}

TEST_F(KernelKeysTest, SparseFullFileRefusesAndNearlyFullFileWarns) {
    std::vector<std::uint8_t> n0, root;
    ASSERT_EQ(cache.FileFlush(kH), 0);   // the fresh node 0 is on disk before we overwrite it
    CraftNearlyFull(1048574, n0, root);
    WriteNode(0, n0);
    WriteNode(7, root);
    ASSERT_EQ(cache.FileReload(kH, 0), 0);
    DbTachKey k;
    // The root leaf is full, so the insert needs two more nodes, a sibling and a new root. Above
    // 1048574 there is no room for both, and the comparisons below show that the refusal changes
    // neither node.
    EXPECT_EQ(iDK_KeyInsert(kH, *Key(k, "K0001"), 1), DKE_FatalRebuildMightHelp);
    ASSERT_EQ(cache.FileFlush(kH), 0);
    EXPECT_EQ(NodeOnDisk(0), n0);
    EXPECT_EQ(NodeOnDisk(7), root);

    // Only node 0 is rewritten, since the refused insert left node 7 as it was.
    CraftNearlyFull(1046526, n0, root);
    WriteNode(0, n0);
    ASSERT_EQ(cache.FileReload(kH, 0), 0);
    // This code is a warning: the key is inserted all the same, as the lookup after flush and
    // reload proves.
    EXPECT_EQ(iDK_KeyInsert(kH, *Key(k, "K0001"), 1), DKE_KeyFileVeryLargeCompress);
    ASSERT_EQ(cache.FileFlush(kH), 0);
    ASSERT_EQ(cache.FileReload(kH, 0), 0);
    std::int32_t pos = 0;
    Key(k, "K0001");
    ASSERT_EQ(iDK_KeyFirst(kH, k, pos), 0);
    EXPECT_EQ(pos, 1);
    // The split takes 1046527 for the sibling and 1046528 for the new root. Counting node 0, the
    // file is then 1046529 nodes long.
    EXPECT_EQ(KeyFileType3::Root(NodeOnDisk(0).data()), 1046528);
    std::int64_t size = 0;
    ASSERT_EQ(FileGetSize(fd, size), 0u);
    EXPECT_EQ(size, std::int64_t(1046529) * kKeyNodeSize);
}

}  // namespace
}  // namespace kw

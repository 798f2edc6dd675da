// The B-tree key engine over an in-memory node cache: a model-based random test against
// std::set with a structural check, the node layouts written by init and by the first split,
// full files, damaged files and the fatal stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "KeyTreeChecker.h"
#include "MemNodeCache.h"
#include "ProcessExit.h"
#include "UiRecorder.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKeyEngine.h"

namespace kw {
namespace {

constexpr std::uint16_t kFile = 1;
using kwtest::KeyTreeReport;

struct ExitCalled : std::runtime_error {
    explicit ExitCalled(int c) : std::runtime_error("exit"), code(c) {}
    int code;
};

Dbt_Key MakeKey(const std::string& key, std::int32_t recPos = 0) {
    Dbt_Key k;
    std::memset(&k, 0, sizeof k);
    std::memcpy(k.achKey, key.data(), std::min<std::size_t>(key.size(), kDbKeyBytes));
    k.lRecPos = recPos;
    return k;
}

std::string KeyText(const Dbt_Key& k, int kl) {
    return std::string(reinterpret_cast<const char*>(k.achKey), std::size_t(kl));
}

// Pads to the key length with zeros, as the model stores it.
std::string Padded(const std::string& s, int kl) {
    std::string p = s.substr(0, std::size_t(kl));
    p.resize(std::size_t(kl), '\0');
    return p;
}

class KeyEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache.FileAttach(kFile, 0, "mem", 0, 0);
        SetNodeCache(&cache);
        previousExit = SetProcessExitHook([](int code) { throw ExitCalled(code); });
    }
    void TearDown() override {
        SetProcessExitHook(previousExit);
        SetNodeCache(nullptr);
    }

    KeyTreeReport Check() {
        return kwtest::CheckKeyTree([this](std::int32_t id) { return static_cast<const std::uint8_t*>(cache.Raw(kFile, id)); });
    }

    kwtest::MemNodeCache cache;
    TProcessExitHook previousExit = nullptr;
};

// ---- model-based random test --------------------------------------------------------------

struct ModelCase {
    std::uint8_t type;
    int kl;
    unsigned seed;
    int ops;   // enough for a tree of three levels at its peak
};

class KeyEngineModelTest : public KeyEngineTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(KeyEngineModelTest, MatchesOrderedSetUnderMixedInsertsAndDeletes) {
    const auto [type, kl, seed, kOps] = GetParam();
    ASSERT_EQ(KeyFileInit(type, kFile, 0, kl), 0);
    std::mt19937 rng(seed);
    std::set<std::pair<std::string, std::int32_t>> model;
    // Few distinct keys and few positions: duplicates of a key and exact duplicates both occur.
    auto randomKey = [&] {
        const int n = int(rng() % 6000);
        std::string s = "K" + std::to_string(n % 7) + "-" + std::to_string(n);
        if (n % 11 == 0) s = "~" + s;   // free-space style keys
        return s;
    };
    auto randomPos = [&] { return std::int32_t(rng() % 7) - 3; };

    auto verify = [&](const char* when) {
        ASSERT_EQ(cache.OpenHolds(), 0) << when;
        const KeyTreeReport r = Check();
        ASSERT_EQ(r.error, "") << when;
        ASSERT_EQ(r.entries.size(), model.size()) << when;
        ASSERT_TRUE(std::equal(model.begin(), model.end(), r.entries.begin())) << when;
    };

    int peakDepth = 0;
    for (int op = 1; op <= kOps; ++op) {
        const bool insert = (op < kOps * 2 / 3) ? rng() % 6 != 0 : rng() % 3 == 0;
        std::string s;
        std::int32_t pos;
        if (!insert && !model.empty() && rng() % 4 != 0) {
            auto it = model.lower_bound({Padded(randomKey(), kl), INT32_MIN});
            if (it == model.end()) it = model.begin();
            s = it->first;
            pos = it->second;
        } else {
            s = randomKey();
            pos = randomPos();
        }
        const Dbt_Key k = MakeKey(s, pos);
        const auto entry = std::make_pair(Padded(s, kl), pos);
        if (insert) {
            const bool fresh = model.insert(entry).second;
            ASSERT_EQ(KeyInsert(type, kFile, k), fresh ? 0 : DKE_DuplicateEntry) << op;
        } else {
            const bool had = model.erase(entry) == 1;
            const std::int32_t rc = KeyDelete(type, kFile, k);
            if (had) ASSERT_EQ(rc, 0) << op;
            else ASSERT_TRUE(rc == DKE_EntryNotFoundForDelete || rc == DKE_EmptyTree) << op << " " << rc;
        }
        if (op % 250 == 0) verify("batch");
        if (op == kOps * 2 / 3) peakDepth = Check().depth;
        if (op % 97 == 0 && !model.empty()) {
            // Neighbours, prefix searches and counts agree with the model.
            auto it = model.lower_bound({Padded(randomKey(), kl), INT32_MIN});
            if (it == model.end()) --it;
            Dbt_Key n = MakeKey(it->first, it->second);
            const std::int32_t rcNext = FindNext(type, kFile, n);
            auto after = std::next(it);
            if (after == model.end()) EXPECT_EQ(rcNext, DKE_EntryNotFound);
            else {
                ASSERT_EQ(rcNext, 0);
                EXPECT_EQ(std::make_pair(KeyText(n, kl), std::int32_t(n.lRecPos)), *after);
            }
            Dbt_Key p = MakeKey(it->first, it->second);
            const std::int32_t rcPrev = FindPrev(type, kFile, p);
            if (it == model.begin()) EXPECT_EQ(rcPrev, DKE_EntryNotFound);
            else {
                ASSERT_EQ(rcPrev, 0);
                EXPECT_EQ(std::make_pair(KeyText(p, kl), std::int32_t(p.lRecPos)), *std::prev(it));
            }
            // From a place that may hold no entry: the nearest entries after and before it.
            {
                const std::string at = Padded(randomKey(), kl);
                const std::int32_t atPos = randomPos();
                const auto upper = model.upper_bound({at, atPos});
                const auto lower = model.lower_bound({at, atPos});
                for (const bool next : {true, false}) {
                    DbTachKey key{};
                    std::memcpy(key, at.data(), at.size());
                    std::int32_t pos = atPos;
                    const std::int32_t rc = next ? FindNextKeyFromPlace(type, kFile, key, pos)
                                                 : FindPrevKeyFromPlace(type, kFile, key, pos);
                    const bool none = next ? upper == model.end() : lower == model.begin();
                    if (none) {
                        EXPECT_EQ(rc, DKE_EntryNotFound) << next;
                        continue;
                    }
                    ASSERT_EQ(rc, 0) << next;
                    EXPECT_EQ(std::make_pair(std::string(reinterpret_cast<const char*>(key), std::size_t(kl)), pos),
                              next ? *upper : *std::prev(lower));
                }
            }
            // Prefix: the first three bytes, the rest filler.
            std::string prefix = it->first.substr(0, 3);
            std::string search = prefix + std::string(std::size_t(kl) - 3, char(kFillerByte));
            Dbt_Key f = MakeKey(search), l = MakeKey(search);
            ASSERT_EQ(KeyFirstMatch(type, kFile, f), 0);
            ASSERT_EQ(KeyLastMatch(type, kFile, l), 0);
            auto lo = model.lower_bound({Padded(prefix, kl).substr(0, 3), INT32_MIN});
            auto hi = lo;
            std::int32_t expectCount = 0, expectNoTilde = 0;
            std::vector<std::int32_t> expectList;
            for (auto j = lo; j != model.end() && j->first.compare(0, 3, prefix) == 0; ++j) {
                hi = j;
                ++expectCount;
                if (j->first[0] != '~') ++expectNoTilde;
                expectList.push_back(j->second);
            }
            EXPECT_EQ(std::make_pair(KeyText(f, kl), std::int32_t(f.lRecPos)), *lo);
            EXPECT_EQ(std::make_pair(KeyText(l, kl), std::int32_t(l.lRecPos)), *hi);
            DbTachKey pk{};
            std::memcpy(pk, prefix.data(), 3);
            std::int32_t count = -1;
            ASSERT_EQ(MatchesCount(type, kFile, pk, 3, count, true), 0);
            EXPECT_EQ(count, expectCount);
            ASSERT_EQ(MatchesCount(type, kFile, pk, 3, count, false), 0);
            EXPECT_EQ(count, expectNoTilde);
            if (type == 3) {
                std::vector<std::int32_t> list;
                ASSERT_EQ(xMatchesCount(type, kFile, pk, 3, list, true), 0);
                EXPECT_EQ(list, expectList);
            }
            ASSERT_EQ(cache.OpenHolds(), 0);
        }
    }
    verify("end of run");
    EXPECT_GE(peakDepth, 3) << "the run should build a tree of several levels";

    // Deleting everything leaves an empty tree and every node free again.
    for (const auto& [key, pos] : std::set(model)) {
        ASSERT_EQ(KeyDelete(type, kFile, MakeKey(key, pos)), 0);
        model.erase({key, pos});
    }
    verify("emptied");
    EXPECT_EQ(Check().nodes, 0);
    Dbt_Key any = MakeKey("K");
    EXPECT_EQ(KeyFirstMatch(type, kFile, any), DKE_EmptyTree);
    EXPECT_EQ(KeyDelete(type, kFile, any), DKE_EmptyTree);
}

INSTANTIATE_TEST_SUITE_P(BothTypes, KeyEngineModelTest,
                         ::testing::Values(ModelCase{2, 12, 1, 26000}, ModelCase{2, 35, 2, 8000},
                                           ModelCase{2, 90, 3, 5000}, ModelCase{3, 12, 4, 20000},
                                           ModelCase{3, 35, 5, 8000}, ModelCase{3, 90, 6, 5000}),
                         [](const auto& info) {
                             return "Type" + std::to_string(info.param.type) + "Kl" + std::to_string(info.param.kl);
                         });

// ---- layouts ------------------------------------------------------------------------------

TEST_F(KeyEngineTest, InitWritesNodeZeroOfEachType) {
    ASSERT_EQ(KeyFileInit(2, kFile, 0, 35), 0);
    const std::uint8_t* n0 = cache.Raw(kFile, 0);
    const std::uint8_t head2[] = {2, 35, 49, 0, 24, 0, 0, 0};
    EXPECT_EQ(std::memcmp(n0, head2, sizeof head2), 0);
    EXPECT_TRUE(std::all_of(n0 + 8, n0 + kKeyNodeSize, [](std::uint8_t b) { return b == 0; }));

    std::memset(cache.Raw(kFile, 0), 0xEE, kKeyNodeSize);   // init must not depend on old bytes
    ASSERT_EQ(KeyFileInit(3, kFile, 0, 35), 0);
    const std::uint8_t head3[] = {3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 35, 47, 0, 23, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(n0, head3, sizeof head3), 0);
    EXPECT_TRUE(std::all_of(n0 + 19, n0 + kKeyNodeSize, [](std::uint8_t b) { return b == 0; }));

    for (int kl : {11, 91, 0})
        for (std::uint8_t type : {2, 3}) EXPECT_EQ(KeyFileInit(type, kFile, 0, kl), DKE_KeyLengthOutOfRange);
    EXPECT_EQ(KeyFileInit(4, kFile, 0, 35), DKE_UnknownKeyFileType);
    // Entries per node at the shortest and longest keys.
    EXPECT_EQ(KeyFileType2::MaxFor(12), 113);
    EXPECT_EQ(KeyFileType3::MaxFor(12), 102);
    EXPECT_EQ(KeyFileType2::MaxFor(90), 21);
    EXPECT_EQ(KeyFileType3::MaxFor(90), 20);
}

TEST_F(KeyEngineTest, FiftyAscendingKeysSplitTheType2RootOnce) {
    ASSERT_EQ(KeyFileInit(2, kFile, 0, 35), 0);
    auto key = [](int i) {
        char b[8];
        std::snprintf(b, sizeof b, "K%03d", i);
        return std::string(b);
    };
    for (int i = 1; i <= 50; ++i) ASSERT_EQ(KeyInsert(2, kFile, MakeKey(key(i), i)), 0);
    const std::uint8_t* n0 = cache.Raw(kFile, 0);
    EXPECT_EQ(LoadU16(n0 + 6), 3);   // root
    EXPECT_EQ(n0[8], 0x07);          // nodes 1, 2, 3 in use
    const int esz = 35 + 6;
    auto keyAt = [&](std::int32_t node, int i) {
        return std::string(reinterpret_cast<const char*>(cache.Raw(kFile, node) + 4 + (i - 1) * esz + 6), 4);
    };
    const std::uint8_t* root = cache.Raw(kFile, 3);
    EXPECT_EQ(LoadU16(root), 1);
    EXPECT_EQ(LoadU16(root + 2), 1);        // leftmost child: the old root
    EXPECT_EQ(LoadU16(root + 4), 2);        // the entry's child: the new node
    EXPECT_EQ(LoadI32(root + 6), 25);       // its lRecPos
    EXPECT_EQ(keyAt(3, 1), key(25));
    EXPECT_EQ(LoadU16(cache.Raw(kFile, 1)), 24);
    EXPECT_EQ(keyAt(1, 1), key(1));
    EXPECT_EQ(keyAt(1, 24), key(24));
    EXPECT_EQ(LoadU16(cache.Raw(kFile, 2)), 25);
    EXPECT_EQ(keyAt(2, 1), key(26));
    EXPECT_EQ(keyAt(2, 25), key(50));
}

// ---- searches -----------------------------------------------------------------------------

TEST_F(KeyEngineTest, PrefixSearchesCountsAndMatchEx) {
    ASSERT_EQ(KeyFileInit(3, kFile, 0, 12), 0);
    const std::pair<const char*, std::int32_t> entries[] = {
        {"AB1", 1}, {"AB1", 2}, {"AB2", 3}, {"AC1", 4}, {"B", 5}, {"~A", 6}, {"~B", 7}};
    for (const auto& [k, p] : entries) ASSERT_EQ(KeyInsert(3, kFile, MakeKey(k, p)), 0);

    struct Case {
        std::string search;
        std::int32_t rcFirst, posFirst, rcLast, posLast;
    };
    const std::string fill4(11, char(kFillerByte));
    const Case cases[] = {
        {"A" + fill4, 0, 1, 0, 4},                                  // filler: every key beginning with A
        {"AB" + std::string(10, char(kFillerByte)), 0, 1, 0, 3},
        {"AB1", 0, 1, 0, 2},                                        // zeros are significant
        {"AB3", DKE_EntryNotFound, -1, DKE_EntryNotFound, -1},
        {"~" + fill4, 0, 6, 0, 7},
    };
    for (const Case& c : cases) {
        Dbt_Key f = MakeKey(c.search, -1), l = MakeKey(c.search, -1);
        EXPECT_EQ(KeyFirstMatch(3, kFile, f), c.rcFirst) << c.search;
        EXPECT_EQ(std::int32_t(f.lRecPos), c.posFirst) << c.search;
        EXPECT_EQ(KeyLastMatch(3, kFile, l), c.rcLast) << c.search;
        EXPECT_EQ(std::int32_t(l.lRecPos), c.posLast) << c.search;
    }

    struct CountCase {
        std::string prefix;
        int len;
        bool tilde;
        std::int32_t count;
    };
    const CountCase counts[] = {{"A", 1, false, 4}, {"AB", 2, false, 3}, {"AB1", 3, false, 2},
                                {"~", 1, false, 0}, {"~", 1, true, 2},   {"", 0, false, 5},
                                {"", 0, true, 7},   {"Z", 1, true, 0}};
    for (const CountCase& c : counts) {
        DbTachKey pk{};
        std::memcpy(pk, c.prefix.data(), c.prefix.size());
        std::int32_t n = -1;
        EXPECT_EQ(MatchesCount(3, kFile, pk, c.len, n, c.tilde), 0);
        EXPECT_EQ(n, c.count) << c.prefix << " tilde " << c.tilde;
    }
    std::vector<std::int32_t> list;
    DbTachKey pa{'A'};
    EXPECT_EQ(xMatchesCount(2, kFile, pa, 1, list, false), DKE_UnknownKeyFileType);

    DbTachKey out;
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(KeyMatchEx(3, kFile, pa, 1, out, 3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "AB2");
    EXPECT_TRUE(std::all_of(out + 12, out + kDbKeyBytes, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(KeyMatchEx(3, kFile, pa, 1, out, 5), 0);   // "B" carries 5 but lacks the prefix
    EXPECT_TRUE(std::all_of(out, out + kDbKeyBytes, [](std::uint8_t b) { return b == 0; }));

    // Neighbours need the exact pair.
    Dbt_Key n = MakeKey("AB1", 2);
    EXPECT_EQ(FindNext(3, kFile, n), 0);
    EXPECT_EQ(KeyText(n, 3), "AB2");
    Dbt_Key missing = MakeKey("AB1", 9);
    EXPECT_EQ(FindNext(3, kFile, missing), DKE_EntryNotFound);
    Dbt_Key last = MakeKey("~B", 7);
    EXPECT_EQ(FindNext(3, kFile, last), DKE_EntryNotFound);
    EXPECT_EQ(cache.OpenHolds(), 0);
}

TEST_F(KeyEngineTest, FirstMatchRefusesShortKeyLengthLastMatchDoesNot) {
    ASSERT_EQ(KeyFileInit(3, kFile, 0, 12), 0);
    ASSERT_EQ(KeyInsert(3, kFile, MakeKey("AAAA", 1)), 0);
    cache.Raw(kFile, 0)[10] = 11;   // key length 11; max stays below its formula
    Dbt_Key k = MakeKey("AAAA");
    EXPECT_EQ(KeyFirstMatch(3, kFile, k), DKE_KeyLengthOutOfRange);
    EXPECT_EQ(KeyLastMatch(3, kFile, k), 0);
    EXPECT_EQ(cache.OpenHolds(), 0);
}

// ---- full files -----------------------------------------------------------------------------

// A type-3 file whose root (node 7) is a full leaf, so that the next insert needs two nodes.
void CraftFullRootFile(kwtest::MemNodeCache& cache, std::int32_t highest, std::int32_t freeHead) {
    ASSERT_EQ(KeyFileInit(3, kFile, 0, 12), 0);
    std::uint8_t* n0 = cache.Raw(kFile, 0);
    KeyFileType3::SetHighest(n0, highest);
    KeyFileType3::SetFreeHead(n0, freeHead);
    KeyFileType3::SetRoot(n0, 7);
    std::uint8_t* root = cache.Raw(kFile, 7);
    const int max = KeyFileType3::MaxFor(12);
    StoreU16(root, std::uint32_t(max));
    for (int i = 1; i <= max; ++i) {
        std::uint8_t* e = root + 6 + (i - 1) * 20;
        StoreU32(e + 4, std::uint32_t(i));
        std::snprintf(reinterpret_cast<char*>(e + 8), 12, "K%04d", i * 2);
    }
}

// Entries after all others go down the last children without a search of each node: a copy of
// the last entry is still a duplicate, and one before it by its lRecPos alone still lands in order.
TEST_F(KeyEngineTest, AscendingInsertsKeepDuplicatesOutAndOrderByPosition) {
    for (const std::uint8_t type : {std::uint8_t(2), std::uint8_t(3)}) {
        SCOPED_TRACE(int(type));
        ASSERT_EQ(KeyFileInit(type, kFile, 0, 12), 0);
        std::set<std::pair<std::string, std::int32_t>> model;
        for (int i = 0; i < 3000; ++i) {
            // Runs of one key apart by lRecPos, as free-space keys of one block length.
            const std::string key = "A" + std::to_string(1000 + i / 4);
            ASSERT_EQ(KeyInsert(type, kFile, MakeKey(key, i)), 0);
            model.emplace(Padded(key, 12), i);
        }
        ASSERT_GE(Check().depth, 2);
        EXPECT_EQ(KeyInsert(type, kFile, MakeKey("A1749", 2999)), DKE_DuplicateEntry);
        ASSERT_EQ(KeyInsert(type, kFile, MakeKey("A1749", 2990)), 0);
        model.emplace(Padded("A1749", 12), 2990);
        const KeyTreeReport r = Check();
        ASSERT_EQ(r.error, "");
        EXPECT_TRUE(std::equal(model.begin(), model.end(), r.entries.begin(), r.entries.end()));
        EXPECT_EQ(cache.OpenHolds(), 0);
    }
}

TEST_F(KeyEngineTest, FullFileRefusesInsertWithoutChangingAnything) {
    struct Case {
        const char* what;
        std::int32_t highest;
        bool oneFreeNode;
    };
    const Case cases[] = {{"no room at the end, no free node", 1048574, false},
                          {"no room at the end, one free node", 1048574, true},
                          {"one node left at the end", 1048573, false}};
    for (const Case& c : cases) {
        CraftFullRootFile(cache, c.highest, c.oneFreeNode ? 9 : 0);
        if (c.oneFreeNode) StoreU32(cache.Raw(kFile, 9) + 2, 0);
        std::vector<std::array<std::uint8_t, kKeyNodeSize>> before;
        for (std::int32_t id : {0, 7, 9}) {
            before.emplace_back();
            std::memcpy(before.back().data(), cache.Raw(kFile, id), kKeyNodeSize);
        }
        EXPECT_EQ(KeyInsert(3, kFile, MakeKey("K0001", 1)), DKE_NoFreeNode) << c.what;
        int i = 0;
        for (std::int32_t id : {0, 7, 9})
            EXPECT_EQ(std::memcmp(before[std::size_t(i++)].data(), cache.Raw(kFile, id), kKeyNodeSize), 0) << c.what;
        EXPECT_EQ(cache.OpenHolds(), 0);
    }
}

TEST_F(KeyEngineTest, ReachingTheVeryLargeNodeWarnsWithTheEntryIn) {
    CraftFullRootFile(cache, 1046525, 0);
    // The split takes 1046526, the new root 1046527: the second counts as very large.
    EXPECT_EQ(KeyInsert(3, kFile, MakeKey("K0001", 1)), DKE_KeyFileVeryLarge);
    EXPECT_EQ(KeyFileType3::Highest(cache.Raw(kFile, 0)), 1046527);
    Dbt_Key k = MakeKey("K0001");
    EXPECT_EQ(KeyFirstMatch(3, kFile, k), 0);
    EXPECT_EQ(std::int32_t(k.lRecPos), 1);
    // The flag is cleared by the next insert.
    EXPECT_EQ(KeyInsert(3, kFile, MakeKey("K0003", 1)), 0);

    // Merges put nodes above the mark on the free list; taking them again is no warning.
    std::uint8_t* n0 = cache.Raw(kFile, 0);
    for (int i = 1; i <= 102 && KeyFileType3::FreeHead(n0) == 0; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "K%04d", i * 2);
        ASSERT_EQ(KeyDelete(3, kFile, MakeKey(b, i)), 0);
    }
    ASSERT_GE(KeyFileType3::FreeHead(n0), 1046526);
    int reused = 0;
    for (int i = 0; i < 400 && KeyFileType3::FreeHead(n0) != 0; ++i) {
        const std::int32_t highest = KeyFileType3::Highest(n0);
        char b[16];
        std::snprintf(b, sizeof b, "M%04d", i);
        const std::int32_t rc = KeyInsert(3, kFile, MakeKey(b, i));
        if (KeyFileType3::Highest(n0) == highest) {
            EXPECT_EQ(rc, 0) << i;
            reused += KeyFileType3::FreeHead(n0) == 0;
        }
    }
    EXPECT_EQ(reused, 1);
    EXPECT_EQ(cache.OpenHolds(), 0);
}

TEST_F(KeyEngineTest, Type2BitmapFullAndVeryLarge) {
    ASSERT_EQ(KeyFileInit(2, kFile, 0, 12), 0);
    std::uint8_t* n0 = cache.Raw(kFile, 0);
    // Every node but the last byte's in use: the first insert allocates node 16313.
    std::memset(n0 + 8, 0xFF, 2039);
    EXPECT_EQ(KeyInsert(2, kFile, MakeKey("A", 1)), DKE_KeyFileVeryLarge);
    EXPECT_EQ(LoadU16(n0 + 6), 16313);
    std::memset(n0 + 8, 0xFF, 2040);
    // The root is a leaf with room: no allocation needed, still fine.
    EXPECT_EQ(KeyInsert(2, kFile, MakeKey("B", 1)), 0);
    EXPECT_EQ(cache.OpenHolds(), 0);
}

// ---- damaged files ------------------------------------------------------------------------

TEST_F(KeyEngineTest, DamagedNodeZeroGives4231) {
    struct Case {
        const char* what;
        int offset;
        std::uint8_t value;
    };
    const Case cases[] = {{"type byte", 0, 2},        {"key length above 90", 10, 91},
                          {"max above formula", 11, 103}, {"max zero", 11, 0},
                          {"highest beyond the last node", 5, 0x7F}};
    for (const Case& c : cases) {
        ASSERT_EQ(KeyFileInit(3, kFile, 0, 12), 0);
        ASSERT_EQ(KeyInsert(3, kFile, MakeKey("A", 1)), 0);
        cache.Raw(kFile, 0)[c.offset] = c.value;
        Dbt_Key k = MakeKey("A", 1);
        EXPECT_EQ(KeyInsert(3, kFile, k), DKE_KeyFileInconsistent) << c.what;
        EXPECT_EQ(KeyDelete(3, kFile, k), DKE_KeyFileInconsistent) << c.what;
        EXPECT_EQ(KeyLastMatch(3, kFile, k), DKE_KeyFileInconsistent) << c.what;
        EXPECT_EQ(cache.OpenHolds(), 0);
    }
    std::uint8_t type = 0;
    cache.Raw(kFile, 0)[0] = 0;   // an empty key file reads as zeros
    EXPECT_EQ(xKeyFileVersion(kFile, type), DKE_KeyFileInconsistent);
    cache.Raw(kFile, 0)[0] = 2;
    EXPECT_EQ(xKeyFileVersion(kFile, type), 0);
    EXPECT_EQ(type, 2);
}

TEST_F(KeyEngineTest, InconsistenciesStopWithTheStepName) {
    kwtest::UiRecorder ui;
    struct Case {
        const char* what;
        std::function<void(kwtest::MemNodeCache&)> damage;
        std::function<std::int32_t()> op;
        std::string step;
    };
    const Case cases[] = {
        {"child beyond the highest node",
         [](kwtest::MemNodeCache& c) { StoreU32(c.Raw(kFile, 3) + 2, 500); },
         [] { return KeyInsert(3, kFile, MakeKey("A0000", 1)); }, "xGetNodeId2"},
        {"a node that is its own child",
         [](kwtest::MemNodeCache& c) { StoreU32(c.Raw(kFile, 3) + 2, 3); },
         [] {
             Dbt_Key k = MakeKey("A0000", 1);
             return KeyFirstMatch(3, kFile, k);
         },
         "xKeyFirstMatch9"},
        {"the cache refuses a release",
         [](kwtest::MemNodeCache& c) { c.failRelease = true; },
         [] {
             Dbt_Key k = MakeKey("A0000", 1);
             return FindNext(3, kFile, k);
         },
         "xFindNextPrev3"},
    };
    for (const Case& c : cases) {
        ui.Clear();
        cache.failRelease = false;
        ASSERT_EQ(KeyFileInit(3, kFile, 0, 12), 0);
        for (int i = 0; i < 200; ++i) {
            char b[8];
            std::snprintf(b, sizeof b, "A%04d", i);
            ASSERT_EQ(KeyInsert(3, kFile, MakeKey(b, i)), 0);
        }
        ASSERT_EQ(KeyFileType3::Root(cache.Raw(kFile, 0)), 3);   // root above two leaves
        c.damage(cache);
        try {
            c.op();
            ADD_FAILURE() << c.what << ": no stop";
        } catch (const ExitCalled& e) {
            EXPECT_EQ(e.code, kFatalErrorExitCode);
        }
        cache.failRelease = false;
        ASSERT_EQ(ui.Calls().size(), 1u) << c.what;
        EXPECT_EQ(ui.Calls()[0].text, c.step) << c.what;
        EXPECT_EQ(ui.Calls()[0].caption, "FatalError");
        EXPECT_EQ(ui.Calls()[0].flags & MB_TASKMODAL, MB_TASKMODAL);
        if (c.step != "xFindNextPrev3") {
            EXPECT_EQ(cache.OpenHolds(), 0) << c.what;
        }
    }
}

// The stop of a refused release unwinds through the other holds of the descent: each is given
// back, not only the one whose release failed is left.
TEST_F(KeyEngineTest, RefusedLeafReleaseStopsAndGivesBackTheRestOfThePath) {
    kwtest::UiRecorder ui;
    ASSERT_EQ(KeyFileInit(3, kFile, 0, 12), 0);
    for (int i = 0; i < 200; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, "A%04d", i);
        ASSERT_EQ(KeyInsert(3, kFile, MakeKey(b, i)), 0);
    }
    ASSERT_EQ(KeyFileType3::Root(cache.Raw(kFile, 0)), 3);   // root above the leaves 1 and 2
    cache.failReleaseOf = 1;   // the leaf of "A0000"
    try {
        KeyInsert(3, kFile, MakeKey("A0000", 0));   // a duplicate: the descent's holds go back
        ADD_FAILURE() << "no stop";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, kFatalErrorExitCode);
    }
    cache.failReleaseOf = -1;
    ASSERT_EQ(ui.Calls().size(), 1u);
    EXPECT_EQ(ui.Calls()[0].text, "xInsertSearch1");
    EXPECT_EQ(cache.OpenHolds(), 1);   // the leaf's only: the root and node 0 are given back
}

// A damaged file whose inner nodes point every child at the same next node: a chain of
// `levels` inner nodes of two entries each above one leaf. A walk that followed every child
// would visit 3^levels nodes; a sound tree of this file has fewer nodes than that.
template <class L>
void CraftSharedSubtrees(kwtest::MemNodeCache& cache, int levels) {
    ASSERT_EQ(KeyFileInit(L::kType, kFile, 0, 12), 0);
    std::uint8_t* n0 = cache.Raw(kFile, 0);
    L::SetRoot(n0, 1);
    if constexpr (L::kType == 3) KeyFileType3::SetHighest(n0, levels + 1);
    else std::memset(n0 + L::kBitmapOffset, 0xFF, 8);   // nodes 1..64 in use
    for (int id = 1; id <= levels + 1; ++id) {
        std::uint8_t* n = cache.Raw(kFile, id);
        const std::int32_t child = id <= levels ? id + 1 : 0;
        StoreU16(n, 2);
        L::StoreId(n + 2, child);
        for (int i = 1; i <= 2; ++i) {
            std::uint8_t* e = n + L::kFirstEntry + (i - 1) * (12 + L::kEntryOverhead);
            L::StoreId(e, child);
            StoreU32(e + L::kIdBytes, std::uint32_t(i));
            e[L::kIdBytes + 4] = 'A';
        }
    }
}

TEST_F(KeyEngineTest, WalksOverSharedSubtreesStop) {
    kwtest::UiRecorder ui;
    for (std::uint8_t type : {std::uint8_t(2), std::uint8_t(3)}) {
        const std::string x = type == 3 ? "x" : "";
        struct Case {
            std::string step;
            std::function<std::int32_t()> op;
        };
        const Case cases[] = {
            {x + "MatchesCount9",
             [type] {
                 DbTachKey any{};
                 std::int32_t n = 0;
                 return MatchesCount(type, kFile, any, 0, n, true);
             }},
            {x + "KeyMatchEx9",
             [type] {
                 DbTachKey any{}, out;
                 return KeyMatchEx(type, kFile, any, 0, out, 99);
             }},
        };
        for (const Case& c : cases) {
            if (type == 2) CraftSharedSubtrees<KeyFileType2>(cache, 10);
            else CraftSharedSubtrees<KeyFileType3>(cache, 10);
            ui.Clear();
            try {
                c.op();
                ADD_FAILURE() << c.step << ": no stop";
            } catch (const ExitCalled& e) {
                EXPECT_EQ(e.code, kFatalErrorExitCode);
            }
            ASSERT_EQ(ui.Calls().size(), 1u) << c.step;
            EXPECT_EQ(ui.Calls()[0].text, c.step);
            EXPECT_EQ(cache.OpenHolds(), 0) << c.step;
        }
    }
}

TEST_F(KeyEngineTest, NoCacheGives4163) {
    SetNodeCache(nullptr);
    Dbt_Key k = MakeKey("A");
    EXPECT_EQ(KeyInsert(3, kFile, k), DKE_CacheNoRoom);
    EXPECT_EQ(KeyFirstMatch(2, kFile, k), DKE_CacheNoRoom);
    EXPECT_EQ(KeyFirstMatch(7, kFile, k), DKE_UnknownKeyFileType);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// Walks keep a cursor (with a cache that gives stamps) or a hint of the previous result's leaf
// (without). Every step with them must equal the plain descent from the root, also when this
// or another writer has changed the file in between.
TEST_F(KeyEngineTest, WalkHintsNeverChangeAResult) {
    constexpr std::uint16_t kOther = 2;   // "another process": its file is copied over ours
    cache.FileAttach(kOther, 0, "other", 0, 0);
    for (const bool stamps : {true, false})
    for (std::uint8_t type : {std::uint8_t(2), std::uint8_t(3)}) {
        SCOPED_TRACE(stamps ? "cursor" : "hint");
        cache.stamps = stamps;
        std::mt19937 rng(type * 77u);
        ASSERT_EQ(KeyFileInit(type, kFile, 0, 12), 0);
        ASSERT_EQ(KeyFileInit(type, kOther, 0, 12), 0);
        auto randomKey = [&] { return MakeKey("W" + std::to_string(rng() % 4000), std::int32_t(rng() % 3)); };
        for (int i = 0; i < 3000; ++i) {
            const Dbt_Key k = randomKey();
            KeyInsert(type, kFile, k);
            KeyInsert(type, kOther, k);
        }
        int hinted = 0;
        for (int walk = 0; walk < 60; ++walk) {
            const bool next = walk % 2 == 0;
            Dbt_Key cur = MakeKey("W" + std::to_string(rng() % 4000), -1);
            if (KeyFirstMatch(type, kFile, cur) != 0) continue;
            for (int step = 0; step < 80; ++step) {
                if (rng() % 10 == 0) {
                    // The other writer changes its copy; ours is replaced by it, as after a reload.
                    for (int j = 0; j < 40; ++j) {
                        const Dbt_Key k = randomKey();
                        if (rng() % 2) KeyInsert(type, kOther, k);
                        else KeyDelete(type, kOther, k);
                    }
                    cache.CopyFile(kOther, kFile);
                } else if (rng() % 10 == 0) {
                    // A write of our own; it may take the entry the walk stands on.
                    const Dbt_Key k = rng() % 4 ? randomKey() : cur;
                    if (rng() % 2) KeyInsert(type, kFile, k);
                    else KeyDelete(type, kFile, k);
                }
                Dbt_Key plain = cur, fast = cur;
                const long before = cache.gets;
                const std::int32_t rcFast = next ? FindNext(type, kFile, fast) : FindPrev(type, kFile, fast);
                if (cache.gets - before <= 2) ++hinted;   // at most node 0 and the leaf
                SetKeyPathHints(false);
                const std::int32_t rcPlain = next ? FindNext(type, kFile, plain) : FindPrev(type, kFile, plain);
                SetKeyPathHints(true);
                ASSERT_EQ(rcFast, rcPlain) << int(type) << " walk " << walk << " step " << step;
                ASSERT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << int(type) << " walk " << walk;
                if (rcPlain != 0) break;
                cur = fast;
            }
        }
        EXPECT_GT(hinted, 1000) << "most steps should start at the hinted leaf";
        EXPECT_EQ(cache.OpenHolds(), 0);
    }
}


// A search by key keeps its way down (with a cache that gives stamps): the next search reads the
// levels it shares from the buffers, and a delete of the entry it found follows it instead of
// searching. The same operations with that switched off must leave byte for byte the same file,
// also when other writes come between the search and the delete.
TEST_F(KeyEngineTest, DeletesOfSearchedEntriesLeaveTheFileOfPlainDeletes) {
    constexpr std::uint16_t kPlain = 2;
    cache.FileAttach(kPlain, 0, "plain", 0, 0);
    struct Case {
        std::uint8_t type;
        int kl;
    };
    for (const Case c : {Case{2, 12}, Case{3, 12}, Case{3, 90}}) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.kl));
        std::map<std::uint16_t, std::vector<std::pair<std::int32_t, Dbt_Key>>> results;
        for (const std::uint16_t file : {kFile, kPlain}) {
            SetKeyPathHints(file == kFile);
            ASSERT_EQ(KeyFileInit(c.type, file, 0, c.kl), 0);
            std::mt19937 rng(c.kl * 31u + c.type);
            // Unique record keys and runs of equal keys apart by lRecPos only (free-space keys).
            auto key = [&](int i) { return i % 3 ? MakeKey("R" + std::to_string(i), i) : MakeKey("~F", i); };
            for (int i = 0; i < 4000; ++i) {
                const std::int32_t rc = KeyInsert(c.type, file, key(int(rng() % 100000)));
                ASSERT_TRUE(rc == 0 || rc == DKE_DuplicateEntry) << rc;
            }
            auto& seen = results[file];
            for (int op = 0; op < 3000; ++op) {
                const int i = int(rng() % 100000);
                // The key's text as a prefix: the rest filler.
                Dbt_Key found = key(i);
                const std::size_t text = i % 3 ? 1 + std::to_string(i).size() : 2;
                std::memset(found.achKey + text, kFillerByte, std::size_t(c.kl) - text);
                const bool last = rng() % 2;
                const std::int32_t rc = last ? KeyLastMatch(c.type, file, found) : KeyFirstMatch(c.type, file, found);
                seen.emplace_back(rc, found);
                if (rc != 0) continue;
                switch (rng() % 4) {
                    case 0: KeyInsert(c.type, file, key(int(rng() % 100000))); break;   // between search and delete
                    case 1: seen.emplace_back(KeyDelete(c.type, file, key(i)), Dbt_Key{}); break;   // another entry
                    default: break;
                }
                seen.emplace_back(KeyDelete(c.type, file, found), found);
            }
            ASSERT_EQ(cache.OpenHolds(), 0);
        }
        SetKeyPathHints(true);
        ASSERT_EQ(results[kFile].size(), results[kPlain].size());
        for (std::size_t i = 0; i < results[kFile].size(); ++i) {
            ASSERT_EQ(results[kFile][i].first, results[kPlain][i].first) << i;
            ASSERT_EQ(std::memcmp(&results[kFile][i].second, &results[kPlain][i].second, sizeof(Dbt_Key)), 0) << i;
        }
        for (std::int32_t id = 0; id <= std::max(cache.Extent(kFile), cache.Extent(kPlain)); ++id)
            ASSERT_EQ(std::memcmp(cache.Raw(kFile, id), cache.Raw(kPlain, id), kKeyNodeSize), 0) << "node " << id;
        EXPECT_EQ(Check().error, "");

        // A search repeated under a standing stamp holds node 0 only.
        Dbt_Key probe = MakeKey("R");
        std::memset(probe.achKey + 1, kFillerByte, std::size_t(c.kl - 1));
        Dbt_Key first = probe, again = probe;
        ASSERT_EQ(KeyFirstMatch(c.type, kFile, first), 0);
        const long before = cache.gets;
        ASSERT_EQ(KeyFirstMatch(c.type, kFile, again), 0);
        EXPECT_EQ(cache.gets - before, 1);
        EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
    }
}

}  // namespace
}  // namespace kw

// Records and free space: the block chain after the header, free-space keys, reuse and merging,
// read checks, concurrency detection and files of the older generation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DateTime.h"
#include "Files.h"
#include "KernelDbFixture.h"
#include "LeField.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"

namespace kw {
namespace {

using Bytes = std::vector<uint8_t>;

// Every byte behind the length and the type letter is fill, so the places for times and ids hold
// filler too until the kernel or a test writes them. The length must be at least 5, because byte 4
// is written without a check.
Bytes Rec(int32_t length, char type = 'A', uint8_t fill = 'x')
{
    Bytes r(static_cast<size_t>(length), fill);
    StoreU32(r.data(), static_cast<uint32_t>(length));
    r[4] = static_cast<uint8_t>(type);
    return r;
}

// The value goes through le<double> and memcpy because the offset inside a record need not be
// aligned for a double. The caller makes sure that the value still fits behind the offset.
void PutDate(Bytes& r, int offset, double v)
{
    le<double> d(v);
    std::memcpy(r.data() + offset, &d, sizeof d);
}

// The whole field is zeroed first, so a short id is followed by zero bytes and not by filler. The
// count is passed explicitly so that an id with a zero byte in its middle is copied whole; n must
// not exceed DK_REC_USER_ID_BYTES.
void PutId(Bytes& r, const char* id, size_t n)
{
    std::memset(r.data() + DK_REC_USER_ID, 0, DK_REC_USER_ID_BYTES);
    std::memcpy(r.data() + DK_REC_USER_ID, id, n);
}

// Each test starts with a fresh, empty database of kind 'A'. The helpers change it through the
// kernel but look at the data file directly through the slot, so a test can tell what is on disk
// from what the kernel still holds in memory.
class RecordsTest : public kwtest::KernelDbTest {
protected:
    void SetUp() override
    {
        KernelDbTest::SetUp();
        ASSERT_EQ(0, iDK_DbCreate('A', Base("R").c_str(), 20, 0, h));
    }
    // Asks the file itself, not the kernel. Under bulk writes the end the kernel works with can
    // differ from this value, and several tests rest on that difference.
    int64_t Size() const
    {
        int64_t size = 0;
        FileGetSize(DK_Slot(h).DataFile, size);
        return size;
    }
    // The record comes by value, so the caller's bytes stay as they were and can be compared with
    // the file later. The position returned is the one left in the key, which goes in holding the
    // current file end.
    int32_t Insert(Bytes r, bool reuse = false, int32_t* rc = nullptr)
    {
        Dbt_Key key{};
        key.lRecPos = static_cast<int32_t>(Size());
        const int32_t code = iDK_RecordInsert(h, r.data(), static_cast<int32_t>(r.size()),
                                              static_cast<int32_t>(r.size()), reuse, key);
        if (rc) *rc = code;
        EXPECT_EQ(0, code);
        return key.lRecPos;
    }
    // Deletes as the reader of the record: with the header it read.
    void Delete(int32_t pos)
    {
        Bytes header(DK_REC_HEADER_SIZE);
        size_t done = 0;
        // Reading the header from the file gives the delete the stored time and id, so it sees no
        // change by someone else. The record must therefore already be written out, not just held
        // in memory.
        ASSERT_EQ(0u, FileReadAt(DK_Slot(h).DataFile, header.data(), header.size(), pos, done));
        ASSERT_EQ(0, iDK_RecordDelete(h, header.data(), pos));
    }
    // With no buffer and the check switched off, the read only reports the length field. A block
    // in use gives a positive number and a free one a negative: -240 is a free block of 240 bytes.
    int32_t StoredLength(int32_t pos)
    {
        int32_t length = 0;
        DK_RecordRead(h, nullptr, pos, false, length);
        return length;
    }
    // (length, position) of every free-space key in key order.
    std::vector<std::pair<int32_t, int32_t>> FreeKeys()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        DbTachKey key;
        std::memset(key, kFillerByte, sizeof key);
        key[0] = '~';
        int32_t pos = 0;
        // A failing first look-up means there is no free-space key at all, so the empty list is
        // the answer and not an error.
        if (iDK_KeyFirst(h, key, pos) != 0) return out;
        do {
            // The walk runs on into the keys of other kinds, so the first character has to end it.
            if (key[0] != '~') break;
            Dbt_Key k;
            std::memcpy(k.achKey, key, sizeof key);
            int32_t length = 0;
            // The last argument picks the direction: false decodes the text of the key into
            // length, true encodes length into the key.
            EXPECT_EQ(0, iDK_FreeSpaceKey(k, length, false));
            out.emplace_back(length, pos);
        } while (iDK_KeyNext(h, key, pos) == 0);
        return out;
    }
    // Writes past the kernel at an absolute file position, which lets a test plant damage or
    // another writer's stamps that the kernel would not produce itself.
    void WriteRaw(int32_t pos, const Bytes& b)
    {
        size_t done = 0;
        ASSERT_EQ(0u, FileWriteAt(DK_Slot(h).DataFile, b.data(), b.size(), pos, done));
    }

    int32_t h = 0;
};

// Turns the exception of a failing read into its code so that tests can compare numbers; 0 means
// the read went through. Each failure must also name reading as the operation.
int32_t ReadCode(int32_t h, void* buffer, int32_t pos, int32_t length)
{
    try {
        DK_RecordRead(h, buffer, pos, true, length);
    } catch (const EDbKernelException& e) {
        EXPECT_EQ(doRead, e.DbOperation());
        return e.ErrorCode();
    }
    return 0;
}

TEST(FreeSpaceKeyTest, EncodesRightAlignedAndDecodes)
{
    Dbt_Key k;
    int32_t length = 102;
    ASSERT_EQ(0, iDK_FreeSpaceKey(k, length, true));
    // Thirteen bytes are compared: the tilde, eleven places holding eight blanks and 102, and the
    // byte that follows the text.
    EXPECT_EQ(0, std::memcmp(k.achKey, "~        102\x04", 13));
    int32_t back = 0;
    ASSERT_EQ(0, iDK_FreeSpaceKey(k, back, false));
    EXPECT_EQ(102, back);
    // Blanks sort before digits: a longer block has the greater key.
    Dbt_Key big;
    length = 1000;
    iDK_FreeSpaceKey(big, length, true);
    // The keys first differ at index 8, where 102 still has a blank and 1000 already has its 1.
    // This order lets a search by key go from shorter to longer blocks.
    EXPECT_LT(std::memcmp(k.achKey, big.achKey, 12), 0);
    // Keeps the eleven places but puts a letter between the digits, which decoding must refuse
    // instead of returning the part it could read.
    std::memcpy(k.achKey + 1, "      12x45", 11);
    EXPECT_EQ(DKE_KeyFileInconsistent, iDK_FreeSpaceKey(k, back, false));
    // Every length as eleven right-aligned places, a minus before the digits, and back.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "          0"}, {7, "          7"}, {-5, "         -5"},
        {INT32_MAX, " 2147483647"}, {-INT32_MAX, "-2147483647"}, {-1000000000, "-1000000000"},
    };
    for (const auto& [value, text] : cases) {
        int32_t n = value;
        ASSERT_EQ(0, iDK_FreeSpaceKey(k, n, true)) << value;
        // Twelve characters are the tilde and the eleven places. -2147483647 needs all eleven, a
        // minus and ten digits, so it has no leading blank.
        EXPECT_EQ(std::string("~") + text, std::string(reinterpret_cast<const char*>(k.achKey), 12)) << value;
        int32_t decoded = 0;
        ASSERT_EQ(0, iDK_FreeSpaceKey(k, decoded, false)) << value;
        EXPECT_EQ(value, decoded);
    }
}

TEST_F(RecordsTest, DeletingTheLastRecordCutsTheFile)
{
    const int32_t a = Insert(Rec(100));
    const int32_t b = Insert(Rec(100));
    EXPECT_EQ(DK_FIRST_RECORD, a);
    EXPECT_EQ(200 + DK_FIRST_RECORD, Size());
    // Nothing follows b, so no free block is made: the file shrinks by 100 bytes to the position
    // of b and no key is written.
    Delete(b);
    EXPECT_EQ(b, Size());
    EXPECT_TRUE(FreeKeys().empty());
    EXPECT_EQ(1, iDK_RecordCount(h, 0));
}

// Under bulk writes (a held database lock) a freed tail is cut once, at the flush or before the
// next append, not at every delete; meanwhile only whole free blocks lie beyond the end in memory.
TEST_F(RecordsTest, UnderBulkWritesAFreedTailIsCutAtTheFlushOrBeforeAnAppend)
{
    const int32_t a = Insert(Rec(100));
    const int32_t b = Insert(Rec(100));
    const int32_t c = Insert(Rec(100));
    DK_SetBulkWrites(h, true);
    Delete(c);
    Delete(b);
    // Both deletes moved the end in memory down to b, while the file still has all 300 bytes of
    // records.
    EXPECT_EQ(c + 100, Size()) << "the cut waits";
    EXPECT_EQ(1, iDK_RecordCount(h, 0));
    EXPECT_EQ(0, iDK_DbFlush(h));
    EXPECT_EQ(b, Size()) << "cut at the flush";
    Delete(a);
    EXPECT_EQ(b, Size());
    // Deleting a moved the end in memory to a, while the file still ended at b, 100 bytes further.
    // The 50-byte record goes to a, and the size afterwards shows that the old tail behind it is
    // gone.
    EXPECT_EQ(a, Insert(Rec(50), true)) << "an append lands where the file ends in memory";
    EXPECT_EQ(a + 50, Size()) << "the tail cut before it";
    EXPECT_TRUE(FreeKeys().empty());
    DK_SetBulkWrites(h, false);
    EXPECT_EQ(1, iDK_RecordCount(h, 0));
}

// Under bulk writes an append skips the free-space look-up while no free block can hold its
// record; a block freed meanwhile, and the rest split off it, are reused all the same.
TEST_F(RecordsTest, UnderBulkWritesABlockFreedBetweenAppendsIsReused)
{
    DK_SetBulkWrites(h, true);
    const int32_t a = Insert(Rec(100), true);
    const int32_t b = Insert(Rec(100), true);
    const int32_t c = Insert(Rec(100), true);
    EXPECT_EQ(c + 100, Insert(Rec(100), true)) << "no free block: appended";
    Delete(b);
    // The 60-byte record takes the front of the freed 100 bytes and leaves 40 at b + 60, which the
    // next insert fills exactly, so no free-space key remains.
    EXPECT_EQ(b, Insert(Rec(60), true)) << "the freed block";
    EXPECT_EQ(b + 60, Insert(Rec(40), true)) << "the rest split off it";
    EXPECT_TRUE(FreeKeys().empty());
    Delete(a);
    // Taking the mark off and on again between the delete and the insert checks that nothing
    // learned in the first bulk phase hides the block at a.
    DK_SetBulkWrites(h, false);
    DK_SetBulkWrites(h, true);
    EXPECT_EQ(a, Insert(Rec(100), true)) << "after the switch the bound is learned anew";
    DK_SetBulkWrites(h, false);
    // Five records are in use: the new one at a, those of 60 and 40 bytes in the old block b, c,
    // and the one appended behind c.
    EXPECT_EQ(5, iDK_RecordCount(h, 0));
}

// A database nobody else opens keeps its appends in memory under bulk writes, reads them from
// there, and writes them out in one go when the mark is taken off.
TEST_F(RecordsTest, AnUnsharedDatabaseKeepsItsAppendsUntilTheMarkGoesOff)
{
    const int64_t start = Size();
    DK_SetBulkWrites(h, true);
    ASSERT_EQ(0, DK_SetUnshared(h, true));
    std::vector<int32_t> at;
    // The file does not grow here, so the helper presets the same position each time. The three
    // different positions returned come from the end the kernel keeps in memory.
    for (const uint8_t fill : {'a', 'b', 'c'}) at.push_back(Insert(Rec(100, 'A', fill), true));
    EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(start), static_cast<int32_t>(start) + 100,
                                    static_cast<int32_t>(start) + 200}),
              at);
    EXPECT_EQ(start, Size()) << "nothing written yet";
    Bytes back(100);
    // The file still ends at start, so the bytes of the second record can only come from memory.
    ASSERT_EQ(0, ReadCode(h, back.data(), at[1], 100));
    EXPECT_EQ('b', back[99]);
    EXPECT_EQ(3, iDK_RecordCount(h, 0));
    // This call alone has to write the 300 bytes, since the bulk mark is still on. The third
    // record is then read from the file directly, because a read through the kernel could be
    // answered from memory.
    ASSERT_EQ(0, DK_SetUnshared(h, false));
    EXPECT_EQ(start + 300, Size());
    size_t done = 0;
    ASSERT_EQ(0u, FileReadAt(DK_Slot(h).DataFile, back.data(), back.size(), at[2], done));
    EXPECT_EQ(100, LoadI32(back.data()));
    EXPECT_EQ('c', back[99]);
    DK_SetBulkWrites(h, false);
}

// Changes held in memory pages survive the reads of the pages around them, in whatever order a
// write touches the records: a read that goes on where the last one ended takes several pages,
// but never one held already.
TEST_F(RecordsTest, ChangesHeldInMemoryPagesSurviveTheReadsOfThePagesAroundThem)
{
    constexpr int32_t kLength = 4096;
    std::vector<int32_t> at;
    // All ten records are written before the database becomes unshared, so each has its own letter
    // on disk, 'a' to 'j', and a change lost later would show the old letter again.
    for (int i = 0; i < 10; ++i) at.push_back(Insert(Rec(kLength, 'A', static_cast<uint8_t>('a' + i))));
    DK_SetBulkWrites(h, true);
    ASSERT_EQ(0, DK_SetUnshared(h, true));
    // As a reader changes a record: with the header it read.
    const auto update = [&](int i) {
        Bytes r(kLength);
        int32_t length = kLength;
        DK_RecordRead(h, r.data(), at[static_cast<size_t>(i)], true, length);
        // Only the body changes. The header stays as read, so the update finds the stored time and
        // id unchanged.
        std::fill(r.begin() + DK_REC_HEADER_SIZE, r.end(), static_cast<uint8_t>('K' + i));
        ASSERT_EQ(0, iDK_RecordUpdate(h, r.data(), kLength, kLength, at[static_cast<size_t>(i)])) << i;
    };
    // Record 6 is changed first, then 2, 3 and 4 in a row, so a read running on from them can
    // reach bytes already changed in memory. Records 5 and 7 are left out to show that neighbours
    // keep their old content.
    for (const int i : {6, 2, 3, 4, 8, 0, 1, 9}) update(i);
    ASSERT_EQ(0, DK_SetUnshared(h, false));
    DK_SetBulkWrites(h, false);
    for (int i = 0; i < 10; ++i) {
        Bytes back(kLength);
        size_t done = 0;
        ASSERT_EQ(0u, FileReadAt(DK_Slot(h).DataFile, back.data(), back.size(), at[static_cast<size_t>(i)], done));
        const bool changed = i != 5 && i != 7;
        // Record 6 must hold 'Q' ('K' + 6) and the untouched record 5 'f' ('a' + 5). The last byte
        // and the first one behind the header are checked, so a record written only in part is
        // noticed.
        EXPECT_EQ(changed ? 'K' + i : 'a' + i, back[kLength - 1]) << i;
        EXPECT_EQ(changed ? 'K' + i : 'a' + i, back[DK_REC_HEADER_SIZE]) << i;
    }
}

TEST_F(RecordsTest, FreeBlocksMergeForwardOnly)
{
    std::vector<int32_t> p;
    for (int32_t len : {60, 70, 80, 90, 100}) p.push_back(Insert(Rec(len)));
    Delete(p[2]);
    Delete(p[3]);  // the free block in front stays separate
    // Deleting p[3] looks only at what follows it, the used record p[4], so the free 80 bytes in
    // front are not joined.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{80, p[2]}, {90, p[3]}}), FreeKeys());
    // 70 + 80 + 90 gives one block of 240. The keys for 80 and 90 must go, or a search would find
    // space inside the larger block.
    Delete(p[1]);  // followed by two free blocks: one block, one key
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{240, p[1]}}), FreeKeys());
    EXPECT_EQ(-240, StoredLength(p[1]));
    Delete(p[4]);  // the last record: the file ends at its position, the free run stays
    EXPECT_EQ(p[4], Size());
    EXPECT_EQ(1, iDK_RecordCount(h, 'A'));
}

TEST_F(RecordsTest, ReuseTakesWholeBlockOrSplitsIt)
{
    // lengthField is the length the block holds after reuse. A rest of 2 or 3 bytes cannot hold a
    // length field of its own, so it stays with the record (102 and 103); a rest of 4 just can and
    // becomes a free block.
    struct Case {
        int32_t block;
        int32_t record;
        int32_t lengthField;
        std::vector<std::pair<int32_t, int32_t>> restKeys;  // positions relative to the block
    } cases[] = {
        {102, 100, 102, {}},
        {103, 100, 103, {}},
        {104, 100, 100, {{4, 100}}},
        {100, 100, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const int32_t freed = Insert(Rec(c.block));
        // A record behind the block keeps it from being the last one; otherwise the delete would
        // cut the file and leave nothing to reuse.
        const int32_t keep = Insert(Rec(50, 'B'));
        Delete(freed);
        const int64_t size = Size();
        const int32_t pos = Insert(Rec(c.record, 'C', 'y'), true);
        EXPECT_EQ(freed, pos);
        EXPECT_EQ(size, Size());
        EXPECT_EQ(c.lengthField, StoredLength(pos));
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (auto [len, rel] : c.restKeys) expected.emplace_back(len, freed + rel);
        EXPECT_EQ(expected, FreeKeys());
        if (!c.restKeys.empty()) {
            // The rest of the 104-byte block is a block of just its length field, which says -4.
            EXPECT_EQ(-4, StoredLength(freed + 100));
        }
        Bytes buffer(100);
        int32_t length = 100;
        DK_RecordRead(h, buffer.data(), pos, true, length);
        // The caller gets the 100 bytes asked for even where the block is 102 or 103 long.
        EXPECT_EQ(100, length);
        EXPECT_EQ('C', buffer[4]);
        EXPECT_EQ('y', buffer[99]);
        // Leave a clean file for the next case.
        Delete(keep);
        // The order matters because blocks merge forward only. With keep gone the file ends right
        // behind this block and its rest, so this delete cuts all of it; the other way round a
        // free block would stay in front of the end.
        Delete(pos);
        ASSERT_EQ(DK_FIRST_RECORD, Size());
        ASSERT_TRUE(FreeKeys().empty());
    }
}

TEST_F(RecordsTest, ReuseAppendsWhenNoBlockIsBigEnough)
{
    const int32_t small = Insert(Rec(60));
    Insert(Rec(50));
    Delete(small);
    const int64_t end = Size();
    // The only free block is one byte too short, so the record goes to the end and the block keeps
    // its key.
    EXPECT_EQ(end, Insert(Rec(61), true));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{60, small}}), FreeKeys());
}

TEST_F(RecordsTest, FreeSpaceDisagreeingWithItsKeyIsFatal)
{
    const int32_t a = Insert(Rec(100));
    Insert(Rec(50));
    Delete(a);
    Bytes wrong(4);
    // The key says 100 and the block now says 96. That would still hold the 80 bytes asked for,
    // yet the search must report the disagreement and not use the block.
    StoreU32(wrong.data(), static_cast<uint32_t>(-96));
    WriteRaw(a, wrong);
    Dbt_Key key{};
    int32_t length = 80;
    EXPECT_EQ(DKE_FatalRebuildShouldHelp, iDK_FindFreeSpace(h, 3, DK_Slot(h).DataFile, key, length));
}

TEST_F(RecordsTest, FreeSpaceOperationsCheckTheHandle)
{
    const int32_t fd = DK_Slot(h).DataFile;
    Dbt_Key key{};
    int32_t length = 80;
    // Zero, a negative number, a handle not open and one above the highest are tried. The file
    // descriptor is valid each time, so the refusal comes from the handle alone.
    for (int32_t bad : {0, -1, h + 1, DK_MAX_HANDLES + 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DKE_InvalidDbHandle, iDK_FreeSpaceRelease(bad, fd, DK_FIRST_RECORD));
        EXPECT_EQ(DKE_InvalidDbHandle, iDK_FindFreeSpace(bad, 3, fd, key, length));
    }
}

TEST_F(RecordsTest, ReadAndUpdateLengthChecks)
{
    // The update buffers below carry filler where the time and id belong. With detection off, the
    // lengths alone decide the outcome.
    DK_DisableConcurrencyDetection();
    const int32_t pos = Insert(Rec(100));
    Insert(Rec(60));
    Bytes buffer(200);
    // A read may fall short of the 100-byte block by at most 4 bytes: 95 is refused and 96
    // accepted. Asking for more than the block holds is allowed.
    EXPECT_EQ(DKE_InvalidLengthAtPos, ReadCode(h, buffer.data(), pos, 95));
    EXPECT_EQ(0, ReadCode(h, buffer.data(), pos, 96));
    EXPECT_EQ(0, ReadCode(h, buffer.data(), pos, 200));
    // This position lies inside the 60-byte record, where the length bytes are filler and claim
    // far more than the 20 bytes left in the file.
    EXPECT_EQ(DKE_FileTooShortForLength, ReadCode(h, buffer.data(), static_cast<int32_t>(Size()) - 20, 100));
    EXPECT_EQ(DKE_InvalidRecordPos, ReadCode(h, buffer.data(), -5, 100));
    EXPECT_EQ(DKE_InvalidDbHandle, ReadCode(0, buffer.data(), pos, 100));

    Bytes grown = Rec(101);
    // An update stays in its block: 101 bytes do not fit into 100, and 96 would leave 4 unused.
    // With 97 only 3 are left over, which is accepted.
    EXPECT_EQ(DKE_RecordNotReplaceable, iDK_RecordUpdate(h, grown.data(), 101, 101, pos));
    Bytes shrunk = Rec(96);
    EXPECT_EQ(DKE_RecordNotReplaceable, iDK_RecordUpdate(h, shrunk.data(), 96, 96, pos));
    shrunk = Rec(97, 'A', 'z');
    ASSERT_EQ(0, iDK_RecordUpdate(h, shrunk.data(), 97, 97, pos));
    EXPECT_EQ(100, StoredLength(pos));  // the block keeps its length
    int32_t length = 97;
    DK_RecordRead(h, buffer.data(), pos, true, length);
    EXPECT_EQ('z', buffer[96]);

    Delete(pos);
    EXPECT_EQ(DKE_RecordMarkedDeleted, ReadCode(h, buffer.data(), pos, 100));
    Bytes header(DK_REC_HEADER_SIZE);
    // Deleting a block that is already free is reported as damage, not passed over as done.
    EXPECT_EQ(DKE_FatalRebuildShouldHelp, iDK_RecordDelete(h, header.data(), pos));
}

TEST_F(RecordsTest, InsertStampsAndDeleteReportsTheStoredHeader)
{
    const double before = Now();
    Bytes r = Rec(60);
    const int32_t pos = Insert(r);
    Bytes stored(60);
    int32_t length = 60;
    DK_RecordRead(h, stored.data(), pos, true, length);
    le<double> created, changed;
    std::memcpy(&created, stored.data() + DK_REC_CREATION, 8);
    std::memcpy(&changed, stored.data() + DK_REC_LAST_CHANGE, 8);
    // The test clock moves only when told to, so both stamps must equal the time taken before the
    // insert.
    EXPECT_DOUBLE_EQ(before, created);
    EXPECT_DOUBLE_EQ(before, changed);
    Insert(Rec(50));
    clock.Advance(60000);
    Bytes header(DK_REC_HEADER_SIZE);
    std::memcpy(header.data(), stored.data(), DK_REC_HEADER_SIZE);
    // The delete writes the new header back into the caller's buffer: the length turns to -60 and
    // the time of last change to the moved clock.
    ASSERT_EQ(0, iDK_RecordDelete(h, header.data(), pos));
    EXPECT_EQ(-60, static_cast<int32_t>(LoadU32(header.data())));
    std::memcpy(&changed, header.data() + DK_REC_LAST_CHANGE, 8);
    EXPECT_DOUBLE_EQ(Now(), changed);
}

TEST_F(RecordsTest, OlderGenerationRecordsGetNoStampsAndNoCheck)
{
    // Changing the code in the open slot makes the kernel treat this file as one of the older
    // generation, without a real old file.
    DK_Slot(h).IdentCode = DKE_OldFormat2016;
    Bytes r = Rec(60, 'A', 0x5A);
    const int32_t pos = Insert(r);
    Bytes stored(60);
    int32_t length = 60;
    DK_RecordRead(h, stored.data(), pos, true, length);
    // All 60 bytes must match, including the places where a newer file gets its stamps.
    EXPECT_EQ(r, stored);
    // Body bytes where a newer file would keep times and ids: never a conflict.
    Bytes other = Rec(60, 'A', 0x11);
    EXPECT_EQ(0, iDK_RecordUpdate(h, other.data(), 60, 60, pos));
    DK_RecordRead(h, stored.data(), pos, true, length);
    EXPECT_EQ(other, stored);
}

TEST_F(RecordsTest, ConcurrencyDetectionNeedsAllFourConditions)
{
    const double open = Now();
    DK_Slot(h).OpenTime = open;
    const double later = open + 1.0 / 24;  // an hour after the open
    // Times count in days, so a millisecond is one part in 86,400,000.
    const double ms = 1.0 / 86400000.0;
    // The first row meets every condition: the stored time is after the open, more than 1 ms from
    // the caller's, the id is another's, and detection is on. Each further row breaks one of them
    // and must go through.
    struct Case {
        const char* name;
        double storedTime;
        double callersTime;
        const char* storedId;
        // Given as a count because the id with the junk tail has a zero byte after eight
        // characters, where a string length would stop; all 13 bytes have to reach the file.
        size_t storedIdBytes;
        bool detection;
        bool raises;
    } cases[] = {
        {"all four", later, later - 10 * ms, "00000002", 8, true, true},
        {"within 1 ms", later, later - 0.5 * ms, "00000002", 8, true, false},
        {"before the open", open - 1, open - 2, "00000002", 8, true, false},
        {"same id", later, later - 10 * ms, "00000001", 8, true, false},
        {"same id, junk tail", later, later - 10 * ms, "00000001\0junk", 13, true, false},
        {"anonymous writer", later, later - 10 * ms, "FFFFFFFF", 8, true, false},
        {"detection off", later, later - 10 * ms, "00000002", 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes storedRec = Rec(100);
        const int32_t pos = Insert(storedRec);
        Insert(Rec(50));
        PutDate(storedRec, DK_REC_LAST_CHANGE, c.storedTime);
        PutId(storedRec, c.storedId, c.storedIdBytes);
        // Written past the kernel, since an insert would put the current time in place of the one
        // planted here.
        WriteRaw(pos, storedRec);
        Bytes mine = Rec(100, 'A', 'm');
        PutDate(mine, DK_REC_LAST_CHANGE, c.callersTime);
        PutId(mine, "00000001", 8);
        if (!c.detection) {
            EXPECT_TRUE(DK_DisableConcurrencyDetection());
        }
        bool raised = false;
        try {
            EXPECT_EQ(0, iDK_RecordUpdate(h, mine.data(), 100, 100, pos));
        } catch (const EDbKernelConcurrencyException& e) {
            raised = true;
            EXPECT_EQ(DKE_RecordChangedConcurrently, e.ErrorCode());
            EXPECT_EQ(doUpdate, e.DbOperation());
            EXPECT_EQ("00000002", e.ModifiedById());
        }
        EXPECT_EQ(c.raises, raised);
        if (c.raises) {
            Bytes header(DK_REC_HEADER_SIZE);
            std::memcpy(header.data(), mine.data(), DK_REC_HEADER_SIZE);
            // A delete makes the same check as the update, and the length of 100 afterwards shows
            // that the block is still in use.
            EXPECT_THROW(iDK_RecordDelete(h, header.data(), pos), EDbKernelConcurrencyException);
            EXPECT_EQ(100, StoredLength(pos));
        }
        if (!c.detection) {
            EXPECT_FALSE(DK_EnableConcurrencyDetection());
        }
    }
}

TEST_F(RecordsTest, AppendNearTwoGigabytesRaises)
{
    // A sparse data file whose end lies just below 2^31: the append must end below 2^31 - 1.
    const struct {
        int64_t end;
        bool raises;
    } cases[] = {
        {DK_MAX_DATA_FILE - 60, true},
        {DK_MAX_DATA_FILE - 100, true},
        {DK_MAX_DATA_FILE - 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        ASSERT_EQ(0u, FileTruncate(DK_Slot(h).DataFile, c.end));
        Bytes r = Rec(100);
        Dbt_Key key{};
        bool raised = false;
        try {
            EXPECT_EQ(0, iDK_RecordInsert(h, r.data(), 100, 100, true, key));
        } catch (const EDbKernelException& e) {
            raised = true;
            EXPECT_EQ(DKE_DataFileOver2GB, e.ErrorCode());
            EXPECT_EQ(doInsert, e.DbOperation());
        }
        EXPECT_EQ(c.raises, raised);
        // A refused append leaves the file as long as it was.
        EXPECT_EQ(c.raises ? c.end : c.end + 100, Size());
        if (!c.raises) {
            EXPECT_EQ(c.end, key.lRecPos);
        }
    }
}

TEST_F(RecordsTest, CountByTypeAndDamagedChains)
{
    Insert(Rec(60, 'A'));
    Insert(Rec(60, 'B'));
    const int32_t c = Insert(Rec(60, 'B'));
    Insert(Rec(60, 'A'));
    EXPECT_EQ(4, iDK_RecordCount(h, 0));
    EXPECT_EQ(2, iDK_RecordCount(h, 'B'));
    // Negative results tell the failures apart: -1 for handle 0, -2 for a handle that is not open,
    // -3 for a type letter the count over all types does not accept.
    EXPECT_EQ(-1, iDK_RecordCount(0, 0));
    EXPECT_EQ(-2, iDK_RecordCount(h + 1, 0));
    Bytes odd = Rec(60, 'a');
    WriteRaw(c, odd);
    EXPECT_EQ(-3, iDK_RecordCount(h, 0));
    // The damaged block still has a good length, so a count for one type steps over it and finds
    // the 'A' behind it.
    EXPECT_EQ(2, iDK_RecordCount(h, 'A'));
    Bytes zero(4, 0);
    WriteRaw(c, zero);
    // A zero length gives no way to the next block. Just the 'B' in front of c is counted, and the
    // walk must end instead of circling on the spot.
    EXPECT_EQ(1, iDK_RecordCount(h, 'B'));  // the walk stops at the zero length
}

}  // namespace
}  // namespace kw

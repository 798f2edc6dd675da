/*
 * Tests the batch calls of TStdDb against a real probe table: reading a key range into a list or a
 * counted buffer, reading by given records or key texts, writing back and deleting. The fixture
 * keeps two table objects on one database: probe_ carries the filter, the input lists and the
 * results of the call under test, while scratch_ looks up the expected records, positions and key
 * texts. Tests with data store kRows first, describe a range or fill the input lists, run the call
 * and compare with what scratch_ finds. Because both objects are separate, a lookup does not
 * disturb the probe between two calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "ErrorClasses.h"
#include "ProbeDbTest.h"
#include "ProbeTable.h"
#include "ProcessExit.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "UiRecorder.h"
#include "UndoStackItems.h"
#include "c_StdDBProvider.h"
#include "c_undo.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
#include "std_db.h"

namespace kw {
namespace {

using kwtest::kProbeIdWidth;
using kwtest::kProbeRecLen;
using kwtest::TProbeRecord;
using kwtest::TTbProbe;

using Image = std::vector<std::uint8_t>;

using Row = ProbeRow;

// Index '2' orders by group, then name; records without a group come first.
const std::vector<Row> kRows = {
    {1, 1, "b", 10}, {2, 1, "a", 20}, {3, 2, "c", 30}, {4, 2, "a", 40},
    {5, 3, "x", 50}, {6, DK_L_NULL, "m", 60}, {7, DK_L_NULL, "k", 70},
};

// Copies the bytes out instead of casting the pointer, so an image at any alignment can be read.
// The image must hold at least sizeof(TProbeRecord) bytes.
TProbeRecord RecordOf(const std::uint8_t* image)
{
    TProbeRecord r;
    std::memcpy(&r, image, sizeof r);
    return r;
}

// Serves ids and groups alike, since both are written with the same width. Key(2) + "c" is
// therefore the start of an index '2' key: group 2, name "c".
std::string Key(int32_t value) { return IntToKey(kProbeIdWidth, value).bytes(); }

class StdDbBatchTest : public ProbeDbTest {
protected:
    StdDbBatchTest()
    {
        scratch_ = new TTbProbe(db_);
        // The scratch table reads records of any stored length.
        scratch_->VariableLength = true;
    }
    // The buffer last left in the probe is freed here, and the pointer is cleared so that nothing
    // running after this body finds the freed memory.
    ~StdDbBatchTest() override
    {
        FreeRecordBuffer(probe_->GetBatchBuffer());
        probe_->SetBatchBuffer(nullptr);
        scratch_->ReleaseObject();
    }

    // Reads the record of the id into the scratch table; its position, -1 when there is none.
    int32_t Find(int32_t id)
    {
        // A hit also leaves the record loaded in scratch_, which is why tests read
        // scratch_->Payload() right after a Find.
        scratch_->SetFilterIndex('1');
        scratch_->SetFields(id, DK_L_NULL, "", 0);
        if (!db_->GetFirstRec(scratch_)) return -1;
        return scratch_->GetLastRecPos();
    }
    Image StoredImage(int32_t id)
    {
        // The check does not stop the function: for a missing id it still returns whatever
        // scratch_ holds. The image is as long as the record just read, so a record stored longer
        // gives a longer image.
        EXPECT_GE(Find(id), 0) << id;
        return Image(scratch_->GetDbRecord(), scratch_->GetDbRecord() + scratch_->GetTbPhysRecLen());
    }

    // The key text of an index of a row, as the table builds it.
    std::string KeyText(int32_t id, char index)
    {
        // Overwrites the fields of scratch_, so anything needed from an earlier Find must be taken
        // before. An id that is not in kRows leaves the fields as they were.
        for (const Row& r : kRows) {
            if (r.id == id) scratch_->SetFields(r.id, r.grp, r.name, r.payload);
        }
        return std::string(scratch_->KeyString(index).bytes());
    }

    // The probe describes the range by its record (filter index, fields) and the count prefix
    // by its filter key.
    void Range(char index, int32_t grp, int32_t id, const std::string& filterKey)
    {
        // The two descriptions are set independently and nothing here makes them agree. A caller
        // passes matching ones unless the mismatch is what it tests.
        probe_->SetFilterIndex(index);
        probe_->SetFields(id, grp, "", 0);
        probe_->SetCurrentFilterKey(string255::FromBytes(filterKey));
    }

    int32_t RecordsStored() { return iDK_RecordCount(db_->GetDbHandle(), kwtest::kProbeLetter); }

    static std::vector<int32_t> Ids(const std::vector<Image>& images)
    {
        std::vector<int32_t> ids;
        for (const Image& image : images) ids.push_back(RecordOf(image.data()).Id);
        return ids;
    }
    // The width must be that of the call that filled the buffer: kProbeRecLen after a record read,
    // the index's key length after a key read. Entry i is the bytes from i * width up to (i + 1) *
    // width.
    std::vector<Image> BufferImages(std::size_t width)
    {
        std::vector<Image> images;
        const std::uint8_t* buffer = probe_->GetBatchBuffer();
        for (int32_t i = 0; i < probe_->GetBatchBufferCount(); ++i)
            images.emplace_back(buffer + i * width, buffer + (i + 1) * width);
        return images;
    }

    TTbProbe* scratch_ = nullptr;
};

TEST_F(StdDbBatchTest, RangeReadsHandOutRecordsAndKeysInKeyOrder)
{
    Put(kRows);
    struct Case {
        char index;
        int32_t grp, id;
        std::string filterKey;
        std::vector<int32_t> ids;
    };
    // In group 1 the names are "b" for id 1 and "a" for id 2, hence {2, 1}. A null group does not
    // select the records without a group but leaves the range open: 7 ("k") and 6 ("m") come
    // first, then groups 1, 2 and 3.
    const Case cases[] = {
        {'2', 1, DK_L_NULL, Key(1), {2, 1}},
        {'2', 2, DK_L_NULL, Key(2), {4, 3}},
        {'2', DK_L_NULL, DK_L_NULL, "", {7, 6, 2, 1, 4, 3, 5}},
        {'1', DK_L_NULL, 4, Key(4), {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " grp " << c.grp << " id " << c.id);
        std::vector<Image> stored;
        std::vector<std::string> keys;
        std::vector<int32_t> positions;
        for (int32_t id : c.ids) {
            stored.push_back(StoredImage(id));
            positions.push_back(Find(id));
            keys.push_back(KeyText(id, c.index));
        }

        // Cleared so that records read for the previous case cannot enter the comparison below.
        probe_->BatchList().clear();
        Range(c.index, c.grp, c.id, c.filterKey);
        EXPECT_EQ(db_->GetRecordCount(probe_), static_cast<int32_t>(c.ids.size()));
        std::vector<int32_t> sequence;
        ASSERT_TRUE(db_->GetSequenceNumbers(probe_, &sequence));
        // Both sides are sorted because the test checks which positions are returned, not their
        // order.
        std::vector<int32_t> sortedPositions = positions;
        std::sort(sortedPositions.begin(), sortedPositions.end());
        std::sort(sequence.begin(), sequence.end());
        EXPECT_EQ(sequence, sortedPositions);

        ASSERT_EQ(db_->GetBatchRecords(probe_), 0);
        EXPECT_EQ(probe_->BatchList(), stored);

        ASSERT_EQ(db_->GetBatchRecordsEx(probe_), 0);
        EXPECT_EQ(BufferImages(kProbeRecLen), stored);

        ASSERT_EQ(db_->GetBatchKeys(probe_), 0);
        // Key entries are packed at the key length of the chosen index, so the stride changes
        // between cases.
        const auto width = static_cast<std::size_t>(probe_->GetLenIndex(c.index));
        std::vector<std::string> got;
        for (const Image& key : BufferImages(width)) got.emplace_back(key.begin(), key.end());
        EXPECT_EQ(got, keys);
    }
}

TEST_F(StdDbBatchTest, AnEmptyRangeGivesNoRecordAndNoBuffer)
{
    Put(kRows);
    Range('2', 9, DK_L_NULL, Key(9));
    // Three bytes cannot be a probe record, so finding this entry alone afterwards shows that the
    // empty read neither cleared nor extended the list.
    const Image sentinel(3, 0xAB);
    probe_->BatchList().push_back(sentinel);
    EXPECT_EQ(db_->GetBatchRecords(probe_), DKE_NoRecordFound);
    EXPECT_EQ(probe_->BatchList(), std::vector<Image>{sentinel});
    for (auto read : {&TStdDb::GetBatchRecordsEx, &TStdDb::GetBatchKeys}) {
        EXPECT_EQ((db_->*read)(probe_), DKE_NoRecordFound);
        EXPECT_EQ(probe_->GetBatchBuffer(), nullptr);
        EXPECT_EQ(probe_->GetBatchBufferCount(), 0);
    }
    // Filled beforehand to show that the call empties it. An empty range counts as success here; a
    // null target does not.
    std::vector<int32_t> sequence{1, 2};
    EXPECT_TRUE(db_->GetSequenceNumbers(probe_, &sequence));
    EXPECT_TRUE(sequence.empty());
    EXPECT_FALSE(db_->GetSequenceNumbers(probe_, nullptr));
}

// The buffer is sized by the count prefix and filled by the record's range: it is filled up to
// its size and no further, whichever of the two is wider.
TEST_F(StdDbBatchTest, TheCountedBufferIsNeverOverrun)
{
    Put(kRows);
    struct Case {
        int32_t grp;
        std::string filterKey;
        std::vector<int32_t> ids;
    };
    // In the first case Key(1) counts ids 1 and 2, while the open range starts at 7, so the buffer
    // ends after 7 and 6. In the second the empty prefix makes room for seven, and the reported
    // count must drop to the two records found.
    const Case cases[] = {
        {DK_L_NULL, Key(1), {7, 6}},  // the range holds all seven, two were counted
        {1, "", {2, 1}},              // seven counted, the range holds two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grp);
        Range('2', c.grp, DK_L_NULL, c.filterKey);
        ASSERT_EQ(db_->GetBatchRecordsEx(probe_), 0);
        EXPECT_EQ(Ids(BufferImages(kProbeRecLen)), c.ids);
        ASSERT_EQ(db_->GetBatchKeys(probe_), 0);
        const auto width = static_cast<std::size_t>(probe_->GetLenIndex('2'));
        // Must stop the test on a mismatch, because the loop below reads the buffer directly for
        // as many entries as are expected.
        ASSERT_EQ(probe_->GetBatchBufferCount(), static_cast<int32_t>(c.ids.size()));
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const std::string key(reinterpret_cast<const char*>(probe_->GetBatchBuffer()) + i * width, width);
            EXPECT_EQ(key, KeyText(c.ids[i], '2'));
        }
    }
}

TEST_F(StdDbBatchTest, GivenRecordsAndKeyTextsAreReadInTheirOrder)
{
    Put(kRows);
    probe_->SetFilterIndex('1');
    // Id 99 is not stored, so the read ends there and id 2 is never reached: the result is {3, 1}.
    // The other fields are left empty, as index '1' searches by id.
    for (int32_t id : {3, 1, 99, 2}) {
        probe_->SetFields(id, DK_L_NULL, "", 0);
        probe_->InBatchList().emplace_back(probe_->GetDbRecord(), probe_->GetDbRecord() + kProbeRecLen);
    }
    // The record without a key ends the call; what was read stays.
    EXPECT_EQ(db_->GetBatchMultiRecords(probe_), DKE_NoRecordFound);
    EXPECT_EQ(Ids(probe_->BatchList()), (std::vector<int32_t>{3, 1}));
    // The result is the full stored record, not the search record with its empty fields.
    EXPECT_EQ(probe_->BatchList()[0], StoredImage(3));

    struct Case {
        char index;
        std::vector<std::string> texts;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {'1', {Key(3), Key(99), Key(1)}, {3, 1}},  // a text without a key is skipped
        {'2', {Key(2)}, {4}},                       // a text is a prefix: the first key of the group
        {'2', {Key(2) + "c", Key(1) + "b"}, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        probe_->BatchList().clear();
        probe_->SetFilterIndex(c.index);
        probe_->InKeyList().clear();
        for (const std::string& t : c.texts) probe_->InKeyList().push_back(AnsiString::FromBytes(t));
        EXPECT_EQ(db_->GetBatchRecordsFromKeys(probe_), 0);
        EXPECT_EQ(Ids(probe_->BatchList()), c.ids);
    }
}

TEST_F(StdDbBatchTest, WritingBackByKeyTextsRewritesInPlaceOrMovesAndIgnoresSurplusKeys)
{
    Put(kRows);
    const int32_t before1 = Find(1), before2 = Find(2);
    // Starts from the stored image so that header and remaining fields stay valid. A longer length
    // adds zero bytes at the end, and copying back sizeof r bytes leaves them alone.
    auto changed = [&](int32_t id, int32_t payload, std::size_t length) {
        Image image = StoredImage(id);
        image.resize(length);
        TProbeRecord r = RecordOf(image.data());
        r.Payload = payload;
        std::memcpy(image.data(), &r, sizeof r);
        return image;
    };

    probe_->SetFilterIndex('1');
    // Records and key texts are paired by position: 1 with 1, 99 with 99, 2 with 2, and the fourth
    // text has no record. The pair for 99 finds nothing, yet the call returns 0 and still writes
    // the pair after it.
    probe_->InBatchList() = {changed(1, 111, kProbeRecLen), changed(3, 999, kProbeRecLen), changed(2, 222, kProbeRecLen)};
    probe_->InBatchList()[1][offsetof(TProbeRecord, Id)] = 99;  // its key text names no record
    for (int32_t id : {1, 99, 2, 3}) probe_->InKeyList().push_back(IntToKey(kProbeIdWidth, id));
    ASSERT_EQ(db_->UpdateBatchRecordsFromKeys(probe_), 0);
    EXPECT_EQ(db_->GetLocked(), 0);
    EXPECT_EQ(Find(1), before1);
    EXPECT_EQ(scratch_->Payload(), 111);
    EXPECT_EQ(Find(2), before2);
    EXPECT_EQ(scratch_->Payload(), 222);
    // After a write RecLen in the probe's record holds the position of the record, not a length;
    // here it is that of id 2, the last one written.
    EXPECT_EQ(RecordOf(probe_->GetDbRecord()).Header.CoreHeader.RecLen, before2);
    Find(3);
    EXPECT_EQ(scratch_->Payload(), 30) << "more key texts than records: the surplus text is not used";
    EXPECT_EQ(Find(99), -1);

    // A table with longer records: the stored record no longer fits its place.
    const int32_t wideLen = kProbeRecLen + 8;
    TTbProbe* wide = new TTbProbe(db_, wideLen, wideLen);
    wide->SetFilterIndex('1');
    wide->InBatchList() = {changed(4, 444, wideLen)};
    wide->InKeyList() = {IntToKey(kProbeIdWidth, 4)};
    // Taken before the update, since the record is expected to move.
    const int32_t before4 = Find(4);
    const int32_t result = db_->UpdateBatchRecordsFromKeys(wide);
    // Read before the release, because the record belongs to wide. The result is asserted after
    // it, so a failure does not leak the object.
    const int32_t written = RecordOf(wide->GetDbRecord()).Header.CoreHeader.RecLen;
    wide->ReleaseObject();
    ASSERT_EQ(result, 0);
    const int32_t after4 = Find(4);
    EXPECT_NE(after4, before4);
    EXPECT_EQ(written, after4);
    EXPECT_EQ(scratch_->Payload(), 444);
    EXPECT_EQ(scratch_->GetTbPhysRecLen(), wideLen);

    // A move must not leave the old record or its keys behind: still seven records, with one key
    // each in both indexes.
    EXPECT_EQ(RecordsStored(), 7);
    EXPECT_EQ(KeyCount('1'), 7);
    EXPECT_EQ(KeyCount('2'), 7);
}

TEST_F(StdDbBatchTest, DeletingABatchRemovesEveryEntryWithKeysAndUndoItems)
{
    Put(kRows);
    const std::vector<Image> images = {StoredImage(2), StoredImage(4), StoredImage(6)};
    // The delete takes its input from the batch buffer, with the images packed back to back. The
    // probe keeps the buffer, and the fixture's destructor frees it.
    std::uint8_t* buffer = NewRecordBuffer(images.size() * kProbeRecLen);
    for (std::size_t i = 0; i < images.size(); ++i) std::memcpy(buffer + i * kProbeRecLen, images[i].data(), kProbeRecLen);
    probe_->SetBatchBuffer(buffer);
    probe_->SetBatchBufferCount(static_cast<int32_t>(images.size()));

    TUndoRedo* undo = GetUndoRedo();
    // Undo items are collected while undo is active and a transaction is open, so the delete has
    // to run between start and end.
    undo->SetActive(true);
    undo->StartTransaction(1, 0, "batch delete", okList);
    ASSERT_TRUE(db_->DeleteBatchRecords(probe_)) << db_->GetError();
    undo->EndTransaction();
    EXPECT_EQ(db_->GetError(), 0);

    for (int32_t id : {2, 4, 6}) EXPECT_EQ(Find(id), -1) << id;
    for (int32_t id : {1, 3, 5, 7}) EXPECT_GE(Find(id), 0) << id;
    EXPECT_EQ(RecordsStored(), 4);
    EXPECT_EQ(db_->RecordCount(db_->GetDbHandle()), 5) << "records of every letter: the info record too";
    EXPECT_EQ(KeyCount('1'), 4);
    EXPECT_EQ(KeyCount('2'), 4);

    const auto items = UndoItems();
    ASSERT_EQ(items.size(), images.size());
    // The items follow the order of the buffer, and each holds the complete image from before the
    // delete.
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto* item = dynamic_cast<const TDBUndoRedoItem*>(items[i].get());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Kind, urkDelete);
        EXPECT_EQ(item->TBType, 'P');
        EXPECT_EQ(item->BeforeData, images[i]) << i;
    }
}

// Calls against the nature of the table are refused before anything is written, and the
// database lock of a write-back is given back.
TEST_F(StdDbBatchTest, CallsAgainstTheTableRaiseAndLeaveTheDatabaseAlone)
{
    Put(kRows);
    kwtest::UiRecorder ui;
    probe_->VariableLength = true;
    Range('2', 1, DK_L_NULL, Key(1));
    try {
        db_->GetBatchRecordsEx(probe_);
        ADD_FAILURE() << "variable-length records went into a counted buffer";
    } catch (const EAssertionFailed& e) {
        // The text of the assertion is part of the expectation, so an assertion raised elsewhere
        // does not pass.
        EXPECT_NE(std::string(e.what()).find("std_db, line 2230"), std::string::npos) << e.what();
    }
    EXPECT_EQ(probe_->GetBatchBuffer(), nullptr);
    // Set back so that the write-back below runs with a fixed-length table.
    probe_->VariableLength = false;

    const Image stored = StoredImage(1);
    Image other = stored;
    // Byte 4 is the single difference from the stored record, and the key text still names an
    // existing one, so the refusal comes from this byte.
    other[4] = 'Q';
    probe_->SetFilterIndex('1');
    probe_->InBatchList() = {other};
    probe_->InKeyList() = {IntToKey(kProbeIdWidth, 1)};
    EXPECT_THROW(db_->UpdateBatchRecordsFromKeys(probe_), EAssertionFailed);
    EXPECT_EQ(db_->GetLocked(), 0);
    EXPECT_EQ(StoredImage(1), stored);
}

// Takes the place of ending the process: throwing keeps the test running and, unlike a plain
// return, does not let the caller continue past its exit.
void ThrowingExit(int) { throw 1; }

TEST_F(StdDbBatchTest, ADatabaseThatCannotBeOpenedGivesDbNotOpen)
{
    kwtest::UiRecorder ui;
    // The previous hook is put back at the end. The checks in between are all EXPECT, so a failing
    // one does not skip that step.
    const TProcessExitHook previous = SetProcessExitHook(ThrowingExit);
    db_->SetDbPath(folder_ + "missing/deeper/");
    // Both input lists are filled so that no call can finish merely for lack of input.
    probe_->InKeyList() = {IntToKey(kProbeIdWidth, 1)};
    probe_->InBatchList() = {Image(kProbeRecLen)};
    for (auto call : {&TStdDb::GetBatchRecords, &TStdDb::GetBatchRecordsEx, &TStdDb::GetBatchMultiRecords,
                      &TStdDb::GetBatchRecordsFromKeys, &TStdDb::UpdateBatchRecordsFromKeys, &TStdDb::GetBatchKeys})
        EXPECT_EQ((db_->*call)(probe_), DKE_DbNotOpen);
    EXPECT_FALSE(db_->DeleteBatchRecords(probe_));
    EXPECT_EQ(db_->GetError(), DKE_DbNotOpen);
    EXPECT_EQ(db_->GetRecordCount(probe_), 0);
    std::vector<int32_t> sequence;
    EXPECT_FALSE(db_->GetSequenceNumbers(probe_, &sequence));
    SetProcessExitHook(previous);
    // The failed open must not have created the missing folders either.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "missing"));
}

}  // namespace
}  // namespace kw

// Batch operations of the database object: many records or keys of one table per call (all
// records or keys of the filter range, the records for a list of records or key texts), writing
// back and deleting a batch, record counts and the positions of a range. Called by the tables
// of the database on the engine's one thread.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ErrorClasses.h"
#include "Format.h"
#include "KWdebug.h"
#include "LeField.h"
#include "ProfileRecords.h"
#include "StdTbCast.h"
#include "c_undo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
#include "std_db.h"

namespace kw {
namespace {

// The checks that stop a batch call made against the nature of its table, with the source
// lines they are reported under.
constexpr char kBatchExVarRecText[] = "Attempt to call GetBatchRecordsEx() on variable dataset length";
constexpr int kBatchExVarRecLine = 2230;
constexpr char kBatchExReadSizeText[] = "The read count of bytes does not match the expected record size";
constexpr int kBatchExReadSizeLine = 2278;
constexpr char kBatchUpdateVarRecText[] = "Attempt to use var recs in batch mode";
constexpr int kBatchUpdateVarRecLine = 2477;
constexpr char kBatchUpdateRecTypText[] = "Invalid record type";
constexpr int kBatchUpdateRecTypLine = 2478;

// The bytes of a key text a key record can hold behind letter and index character.
constexpr std::size_t kKeyTextBytes = kDbKeyBytes - 2;

// A failed check goes through the assertion hook and then ends the call in any case: going on
// would store a record under another table's letter or leave a batch buffer half described.
void BatchCheck(bool bCondition, const char* aText, int aLine)
{
    if (bCondition) return;
    KwAssertFailed(aText, kStdDbUnit, aLine);
    throw EAssertionFailed(Format("%s (%s, line %d)", {std::string(aText), std::string(kStdDbUnit), aLine}));
}

// "No key" where the first key of a range or text is sought.
std::int32_t FirstKeyCode(std::int32_t r) { return r == DKE_KeyMissing ? static_cast<std::int32_t>(DKE_NoRecordFound) : r; }

// The copy of the table that stored records are read into, freed at the end of the call.
class TBatchCopy {
public:
    explicit TBatchCopy(TStdTB* aTable) : copy_(aTable->NewClass())
    {
        if (!copy_) throw std::bad_alloc();
    }

    TStdTB* get() const { return copy_.get(); }
    std::size_t PhysLength() const { return static_cast<std::size_t>(std::max(copy_->GetTbPhysRecLen(), 0)); }

private:
    TOwnedTable copy_;
};

// Steps aKey to the next key and its position; whether there is one and it still starts with
// aPattern. The step is timed on aTime when given.
bool StepInRange(std::int32_t nDbHandle, const Dbt_Key& aPattern, Dbt_Key& aKey, std::int32_t& aPosition,
                 TTimeRecord* aTime)
{
    TProfileScope step(aTime);
    return iDK_KeyNext(nDbHandle, aKey.achKey, aPosition) == 0 && DK_KeyPrefixMatches(aPattern.achKey, aKey.achKey);
}

// Walks the keys that start with aPattern in key order, handing each (with its position in
// lRecPos) to aVisit until it answers false, a step fails or the next key leaves the range.
// Each step is timed on aStepTime when given. 0 once the first key was found, 5904 when none
// starts with the pattern, else the key engine's code.
template <class TVisit>
std::int32_t WalkRange(std::int32_t nDbHandle, const Dbt_Key& aPattern, TVisit&& aVisit,
                       TTimeRecord* aStepTime = nullptr)
{
    Dbt_Key key = aPattern;
    std::int32_t position = 0;
    const std::int32_t r = iDK_KeyFirst(nDbHandle, key.achKey, position);
    if (r != 0) return FirstKeyCode(r);
    do {
        key.lRecPos = position;
        if (!aVisit(static_cast<const Dbt_Key&>(key))) break;
    } while (StepInRange(nDbHandle, aPattern, key, position, aStepTime));
    return 0;
}

// The undo item of one batch entry about to be deleted, while undo is active.
void PushDeleteItem(TStdTB& table, const std::uint8_t* entry)
{
    TUndoRedo* undo = PeekUndoRedo();
    if (!undo || !undo->Active()) return;
    auto item = std::make_unique<TDBUndoRedoItem>();
    item->Kind = urkDelete;
    item->DBFile = IO_DatabaseFile(table);
    if (ComPtr<IStdDB> db = table.Db()) item->DBType = db->GetDbTyp();
    item->TBType = table.TbTyp();
    item->StaticLen = table.TbStaticRecLen();
    // The physical length of the record last read, when it fits an entry (-1 before any read).
    const std::int32_t entryLength = table.TbRecLen();
    const std::int32_t phys = table.GetTbPhysRecLen();
    const std::int32_t n = phys >= 1 && phys <= entryLength ? phys : entryLength;
    item->BeforeData.assign(entry, entry + std::max(n, 0));
    undo->Push(std::move(item));
}

std::int32_t DeleteBatchEntries(std::int32_t handle, TStdTB& table)
{
    const std::uint8_t* buffer = table.GetBatchBuffer();
    const std::int32_t count = table.GetBatchBufferCount();
    const std::int32_t entryLength = table.TbRecLen();
    if (!buffer || entryLength <= 0) return 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = buffer + static_cast<std::size_t>(i) * static_cast<std::size_t>(entryLength);
        PushDeleteItem(table, entry);
        if (const std::int32_t rc = iIO_RecordDelete(handle, &table, entry)) return rc;
    }
    return 0;
}

// The key of a key text on the table's filter index: filler bytes, the letter, the index
// character, the text's bytes (as many as a key holds), cut at the key length.
Dbt_Key TextKey(TStdTB* aTable, const AnsiString& aText, std::int32_t aKeyLength)
{
    Dbt_Key key{};
    IO_IndexKey(key.achKey, aTable->TbTyp(), aTable->FilterIndex(), aText.bytes());
    if (aKeyLength >= 0 && aKeyLength < kDbKeyBytes) key.achKey[aKeyLength] = 0;
    return key;
}

// The prefix the counts compare with: letter, filter index character and CurrentFilterKey up
// to its first filler byte, NUL-padded; aLength receives its length.
Dbt_Key CountPrefix(TStdTB* aTable, std::int32_t& aLength)
{
    Dbt_Key key{};
    std::string text(aTable->CurrentFilterKey().bytes());
    if (const std::size_t p = text.find(static_cast<char>(kFillerByte)); p != std::string::npos) text.resize(p);
    const std::size_t n = std::min(text.size(), kKeyTextBytes);
    key.achKey[0] = static_cast<std::uint8_t>(aTable->TbTyp());
    key.achKey[1] = static_cast<std::uint8_t>(aTable->FilterIndex());
    std::memcpy(key.achKey + 2, text.data(), n);
    aLength = static_cast<std::int32_t>(n + 2);
    return key;
}

// The first field of a record image (its length before a write, its position after).
void SetRecLenField(std::uint8_t* aRecord, std::int32_t aValue)
{
    const le<std::int32_t> value(aValue);
    std::memcpy(aRecord + DK_REC_LENGTH, &value, sizeof value);
}

// Hands the table a new batch buffer of aSize bytes; a buffer it still holds is its own and
// goes (a caller that takes the buffer sets nullptr).
std::uint8_t* NewBatchBuffer(TStdTB* aTable, std::size_t aSize)
{
    std::uint8_t* buffer = NewRecordBuffer(aSize);
    FreeRecordBuffer(aTable->GetBatchBuffer());
    aTable->SetBatchBuffer(buffer);
    return buffer;
}

}  // namespace

std::int32_t TStdDb::BatchStart(TStdTB* aTable, bool bChangeCheck, TStdDbKeyRead* aRead)
{
    if (!DbOpen(aTable)) return DKE_DbNotOpen;
    if (FDbData->MustFlush()) {
        const std::int32_t r = FlushDbFile(*FDbData);
        if (r != 0) return r;
    }
    if (aRead) {
        if (const std::int32_t r = aRead->Enter(FDbData)) return r;
    }
    if (bChangeCheck && IsTableChangeCheckNeeded(aTable)) RefreshKeyCache(OpenHandle());
    return 0;
}

std::int32_t TStdDb::CountedBatchStart(TStdTB* aTable, std::int32_t& aCount, Dbt_Key& aPattern,
                                       TStdDbKeyRead& aRead)
{
    std::int32_t r = BatchStart(aTable, true, &aRead);
    if (r != 0) return r;
    aCount = GetRecordCount(aTable);
    aTable->SetBatchBufferCount(aCount);
    if (iError != 0) return iError;
    if (aCount <= 0) return DKE_NoRecordFound;
    r = FilterKey(aTable, aPattern);
    if (r != 0) aTable->SetBatchBufferCount(0);
    return r;
}

std::int32_t TStdDb::GetBatchRecords(TStdTB* aTable)
{
    TStdDbKeyRead read;
    std::int32_t r = BatchStart(aTable, true, &read);
    if (r != 0) return r;
    Dbt_Key pattern{};
    r = FilterKey(aTable, pattern);
    if (r != 0) return r;
    const std::int32_t handle = OpenHandle();
    TBatchCopy copy(aTable);
    auto& list = aTable->BatchList();
    return WalkRange(handle, pattern, [&](const Dbt_Key& aKey) {
        if (ReadRecordAt(handle, aTable->TbTyp(), aKey.lRecPos, copy.get()) != 0) return false;
        const std::uint8_t* image = copy.get()->GetDbRecord();
        list.emplace_back(image, image + copy.PhysLength());
        return true;
    });
}

std::int32_t TStdDb::GetBatchRecordsEx(TStdTB* aTable)
{
    const TProfileRecords profile = TProfileRecords::Running();
    TProfileScope pass(profile[kStdDbProfileBatchExPass]);
    BatchCheck(!aTable->IsVarRec(), kBatchExVarRecText, kBatchExVarRecLine);
    std::int32_t count = 0;
    Dbt_Key pattern{};
    TStdDbKeyRead read;
    std::int32_t r = CountedBatchStart(aTable, count, pattern, read);
    if (r != 0) return r;
    const std::int32_t handle = OpenHandle();
    const auto recLen = static_cast<std::size_t>(std::max(aTable->TbRecLen(), 0));
    TBatchCopy copy(aTable);
    std::uint8_t* buffer = NewBatchBuffer(aTable, recLen * static_cast<std::size_t>(count));
    // The count was taken by the count prefix, the walk follows the record's range: the walk
    // ends when the buffer is full.
    std::int32_t copied = 0;
    try {
        r = WalkRange(
            handle, pattern,
            [&](const Dbt_Key& aKey) {
                std::uint8_t* target = buffer + static_cast<std::size_t>(copied) * recLen;
                // A cached record goes straight into the buffer; another is read into the copy
                // (which fills the cache) first.
                std::int32_t cachedLength = 0;
                const std::uint8_t* image = nullptr;
                {
                    TProfileScope reading(profile[kStdDbProfileBatchExRead]);
                    if (IDBFileCacheItem* cache = RecordCacheInUse()) {
                        TProfileScope cachePath(profile[kStdDbProfileReadCache]);
                        image = cache->FindImage(aTable->TbTyp(), aKey.lRecPos, cachedLength);
                    }
                    if (!image && ReadRecordDirect(handle, aTable->TbTyp(), aKey.lRecPos, copy.get()) != 0)
                        return false;
                }
                TProfileScope copying(profile[kStdDbProfileBatchExCopy]);
                const std::size_t length = image ? static_cast<std::size_t>(cachedLength) : copy.PhysLength();
                BatchCheck(length == recLen, kBatchExReadSizeText, kBatchExReadSizeLine);
                std::memcpy(target, image ? image : copy.get()->GetDbRecord(), recLen);
                return ++copied < count;
            },
            profile[kStdDbProfileBatchExStep]);
    } catch (...) {
        aTable->SetBatchBufferCount(copied);
        throw;
    }
    aTable->SetBatchBufferCount(copied);
    return r;
}

std::int32_t TStdDb::GetBatchMultiRecords(TStdTB* aTable)
{
    TStdDbKeyRead read;
    std::int32_t r = BatchStart(aTable, true, &read);
    if (r != 0) return r;
    const std::int32_t handle = OpenHandle();
    TBatchCopy copy(aTable);
    auto& list = aTable->BatchList();
    for (const std::vector<std::uint8_t>& entry : aTable->InBatchList()) {
        // The table takes as many bytes as its current record length: a shorter entry is padded.
        std::vector<std::uint8_t> record(entry);
        const auto tableLen = static_cast<std::size_t>(std::max({aTable->GetTbVarRecLen(), aTable->TbRecLen(), 0}));
        if (record.size() < tableLen) record.resize(tableLen);
        aTable->SetTbRecord(record.data());
        Dbt_Key key{};
        r = FilterKey(aTable, key);
        if (r != 0) return r;
        std::int32_t position = 0;
        r = iDK_KeyFirst(handle, key.achKey, position);
        if (r != 0) return FirstKeyCode(r);
        if (ReadRecordAt(handle, aTable->TbTyp(), position, copy.get()) != 0) continue;
        const std::uint8_t* image = copy.get()->GetDbRecord();
        const auto recLen = static_cast<std::size_t>(std::max(aTable->TbRecLen(), 0));
        // A shorter stored record leaves zeros behind it.
        std::vector<std::uint8_t>& out = list.emplace_back(recLen);
        std::memcpy(out.data(), image, std::min(recLen, copy.PhysLength()));
    }
    return 0;
}

std::int32_t TStdDb::GetBatchRecordsFromKeys(TStdTB* aTable)
{
    if (aTable->InKeyList().empty()) return 0;
    TStdDbKeyRead read;
    std::int32_t r = BatchStart(aTable, true, &read);
    if (r != 0) return r;
    const std::int32_t handle = OpenHandle();
    TBatchCopy copy(aTable);
    auto& list = aTable->BatchList();
    for (const AnsiString& text : aTable->InKeyList()) {
        Dbt_Key key = TextKey(aTable, text, nDBMaxIndexSize);
        std::int32_t position = 0;
        r = iDK_KeyFirst(handle, key.achKey, position);
        if (r == DKE_KeyMissing) continue;
        if (r != 0) return r;
        if (ReadRecordAt(handle, aTable->TbTyp(), position, copy.get()) != 0) continue;
        const std::uint8_t* image = copy.get()->GetDbRecord();
        list.emplace_back(image, image + copy.PhysLength());
    }
    return 0;
}

std::int32_t TStdDb::UpdateBatchRecordsFromKeys(TStdTB* aTable)
{
    if (aTable->InKeyList().empty()) return 0;
    std::int32_t r = BatchStart(aTable, false, nullptr);
    if (r != 0) return r;
    // Under the database lock: other writers share the free space and the key file.
    r = LockDb(true);
    if (r != 0) return r;
    const std::int32_t handle = OpenHandle();
    // Readers of other processes wait until the records and keys changed here are out; the
    // unlock below lets them in.
    if (const std::int32_t gate = iDK_WriteGateEnter(handle)) {
        UnLockDb();
        return gate;
    }
    const char letter = aTable->TbTyp();
    bool wrote = false;
    const auto finish = [&]() {
        if (wrote) {
            RefreshKeyCache(handle);
            if (IControlListTable* table = ControlTableOf(aTable)) FDbData->ControlList().TableModify(table);
        }
        Flush();
        return UnLockDb();
    };
    try {
        TBatchCopy copy(aTable);
        const std::size_t n = std::min(aTable->InKeyList().size(), aTable->InBatchList().size());
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<std::uint8_t>& record = aTable->InBatchList()[i];
            BatchCheck(!aTable->IsVarRec(), kBatchUpdateVarRecText, kBatchUpdateVarRecLine);
            BatchCheck(record.size() > static_cast<std::size_t>(DK_REC_TYPE) &&
                           static_cast<char>(record[DK_REC_TYPE]) == letter,
                       kBatchUpdateRecTypText, kBatchUpdateRecTypLine);
            const std::int32_t recLen = std::max(aTable->TbRecLen(), 0);
            SetRecLenField(record.data(), recLen);
            if (aTable->GetTbVarRecLen() < recLen) aTable->SetTbVarRecLen(recLen);
            // A shorter entry leaves zeros behind it.
            std::uint8_t* dbRecord = aTable->GetDbRecord();
            const std::size_t given = std::min(record.size(), static_cast<std::size_t>(recLen));
            std::memcpy(dbRecord, record.data(), given);
            std::memset(dbRecord + given, 0, static_cast<std::size_t>(recLen) - given);

            Dbt_Key key = TextKey(aTable, aTable->InKeyList()[i], nDBMaxIndexSize);
            std::int32_t position = 0;
            r = iDK_KeyFirst(handle, key.achKey, position);
            if (r == DKE_KeyMissing) {
                r = 0;
                continue;
            }
            if (r != 0) break;
            r = ReadRecordAt(handle, letter, position, copy.get());
            if (r != 0) break;
            std::int32_t newPosition = position;
            wrote = true;
            if (copy.get()->GetTbPhysRecLen() == recLen) {
                if (ComPtr<IDBFileCacheItem> cache = FDbData->GetRecordCache())
                    cache->DeleteRecordCacheItem(letter, position);
                key.lRecPos = position;
                r = iIO_RecordUpdate(handle, letter, copy.get(), key, aTable);
            } else {
                // The new image goes in before the old one goes: a failure between the two
                // keeps both rather than neither.
                Dbt_Key inserted{};
                r = iIO_RecordInsert(handle, letter, aTable, inserted);
                if (r == 0) r = DeleteRecordAt(handle, letter, position, copy.get());
                newPosition = inserted.lRecPos;
            }
            if (r != 0) break;
            SetRecLenField(aTable->GetDbRecord(), newPosition);
        }
    } catch (...) {
        finish();
        throw;
    }
    // A lock that could not be given back is no success either.
    const std::int32_t unlocked = finish();
    return r != 0 ? r : unlocked;
}

std::int32_t iIO_BatchDelete(std::int32_t nDbHandle, char /*aTbTyp*/, TStdTB* aTable, std::uint16_t uLockId)
{
    return IO_RunRecordWrite(nDbHandle, uLockId, aTable, [&] { return DeleteBatchEntries(nDbHandle, *aTable); });
}

bool TStdDb::DeleteBatchRecords(TStdTB* aTable)
{
    TStdDbFileChange change(*this);
    if (!DbOpen(aTable)) {
        iError = DKE_DbNotOpen;
        return false;
    }
    return change.End(
        Written(aTable, iIO_BatchDelete(OpenHandle(), aTable->TbTyp(), aTable, FDbData->GetuDbLockID())));
}

std::int32_t TStdDb::GetBatchKeys(TStdTB* aTable)
{
    std::int32_t count = 0;
    Dbt_Key pattern{};
    TStdDbKeyRead read;
    std::int32_t r = CountedBatchStart(aTable, count, pattern, read);
    if (r != 0) return r;
    const auto width = static_cast<std::size_t>(std::max(aTable->GetLenIndex(aTable->FilterIndex()), 0));
    // A key holds its text up to the key length; wider entries keep zeros behind it.
    const std::size_t textBytes =
        std::min({width, kKeyTextBytes, static_cast<std::size_t>(std::max(nDBMaxIndexSize - 2, 0))});
    std::uint8_t* buffer = NewBatchBuffer(aTable, width * static_cast<std::size_t>(count));
    std::int32_t copied = 0;
    r = WalkRange(OpenHandle(), pattern, [&](const Dbt_Key& aKey) {
        std::memcpy(buffer + static_cast<std::size_t>(copied) * width, aKey.achKey + 2, textBytes);
        return ++copied < count;
    });
    aTable->SetBatchBufferCount(copied);
    return r;
}

std::int32_t TStdDb::GetRecordCount(TStdTB* aTable)
{
    // A failed count answers 0 like an empty range: iError tells the two apart, so that no
    // caller takes a read the gate refused for "no such record".
    if (!DbOpen(aTable)) {
        iError = DKE_DbNotOpen;
        return 0;
    }
    TStdDbKeyRead read;
    iError = read.Enter(FDbData);
    if (iError != 0) return 0;
    std::int32_t length = 0;
    const Dbt_Key prefix = CountPrefix(aTable, length);
    std::int32_t count = 0;
    iError = iDK_KeyMatchCount(OpenHandle(), prefix.achKey, length, count, false);
    return iError == 0 ? count : 0;
}

bool TStdDb::GetSequenceNumbers(TStdTB* aTable, std::vector<std::int32_t>* aList)
{
    TStdDbKeyRead read;
    if (!aList || !DbOpen(aTable) || read.Enter(FDbData) != 0) return false;
    aList->clear();
    std::int32_t length = 0;
    const Dbt_Key prefix = CountPrefix(aTable, length);
    return iDK_KeyMatchList(OpenHandle(), prefix.achKey, length, *aList, false) == 0;
}

std::int32_t TStdDb::RecordCount(std::int32_t ADBHandle) { return iDK_RecordCount(ADBHandle, 0); }

}  // namespace kw

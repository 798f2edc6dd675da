// Record and key access of the database object: positioning on keys and walks, reads through the
// record cache, writes and deletes of one table's records with their keys, index slots, key sets
// and the change check of tables. Called by the tables of the database on the engine's one thread;
// reaches a table as the abstract TStdTB (its control-file view through StdTbCast.h), writes
// through record I/O (io_Q32) inside the temporary write lock (std_db_locks.cpp), and asks the
// provider's change-stamp switch through StdDbProviderAccess.h.
#include <array>
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "AnsiString.h"
#include "KWdebug.h"
#include "ProfileRecords.h"
#include "QUtils_Modul.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "StdDbProviderAccess.h"
#include "StdTbCast.h"
#include "UiHook.h"
#include "c_RcrdHeader.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"
#include "c_undo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKindTable.h"
#include "std_db.h"
#include "TestPoint.h"

namespace kw {
namespace {

// The window message that announces a deleted record to the main window, and its wParam.
constexpr uint32_t kDataChangeMessage = 3060;
constexpr intptr_t kDataChangeWParam = 207;
// The index of which every record has a key.
constexpr char kPrimaryIndex = '1';
// The path kind of object folders, whose databases ModulCheckDbPath may exempt from the check.
constexpr char kObjectFolderPathKind = 'O';
constexpr char kTableTypeMismatchText[] = "Table type missmatch";
constexpr char kDataValidationFailedText[] = "Data validation failed";

// Index slots and their key records in one block, so that one allocation holds both.
struct TIndexSlotBlock {
    t_aIndexes Slots;
    Dbt_Key Keys[std::tuple_size_v<t_aIndexes>];
};
static_assert(std::is_standard_layout_v<TIndexSlotBlock>, "the slots start their block");

// A table pointed at a buffer of the caller for the object's lifetime.
class TRecordPointerSwap {
public:
    TRecordPointerSwap(TStdTB* aTable, std::uint8_t* aRecord) : table_(aTable), saved_(aTable->GetDbRecord())
    {
        table_->SetDbRecordPtr(aRecord);
    }
    ~TRecordPointerSwap() { table_->SetDbRecordPtr(saved_); }
    TRecordPointerSwap(const TRecordPointerSwap&) = delete;
    TRecordPointerSwap& operator=(const TRecordPointerSwap&) = delete;

private:
    TStdTB* table_;
    std::uint8_t* saved_;
};

// The table's own copy that stored records are read into while the table keeps its record.
TStdTB& StoredCopy(TStdTB* aTable)
{
    TStdTB* copy = aTable->CloneClass();
    if (!copy) throw std::bad_alloc();
    return *copy;
}

// The key's bytes up to its NUL (CP1252).
std::string KeyBytes(const Dbt_Key& aKey)
{
    const char* key = reinterpret_cast<const char*>(aKey.achKey);
    return std::string(key, strnlen(key, kDbKeyBytes));
}

// A found key's text as the key walks hand it to the table: the bytes after letter and index
// character, the first filler byte replaced by a NUL, the length kept.
string255 ResultKeyText(const Dbt_Key& aKey)
{
    std::string text = KeyBytes(aKey);
    text.erase(0, std::min<std::size_t>(2, text.size()));
    if (const std::size_t p = text.find(static_cast<char>(kFillerByte)); p != std::string::npos) text[p] = '\0';
    return string255::FromBytes(text);
}

// What a positioning operation may change of its table, kept so that a read that turned out
// void can run again from the same start.
class TTableReadState {
public:
    explicit TTableReadState(TStdTB& aTable)
        : phys_(aTable.GetTbPhysRecLen()), var_(aTable.GetTbVarRecLen()), pos_(aTable.GetLastRecPos())
    {
        const std::uint8_t* record = aTable.GetDbRecord();
        const std::size_t n = record && var_ > 0 ? static_cast<std::size_t>(var_) : 0;
        // Most records fit beside the state: no allocation on the way of every walk step.
        if (n > inline_.size()) heap_.resize(n);
        if (n > 0) std::memcpy(Bytes(), record, n);
        size_ = n;
    }
    void Restore(TStdTB& aTable)
    {
        aTable.SetTbPhysRecLen(phys_);
        aTable.SetTbVarRecLen(var_);
        if (size_ > 0) std::memcpy(aTable.GetDbRecord(), Bytes(), size_);
        aTable.SetLastRecPos(pos_);
    }

private:
    std::uint8_t* Bytes() { return heap_.empty() ? inline_.data() : heap_.data(); }

    std::int32_t phys_, var_, pos_;
    std::size_t size_ = 0;
    std::array<std::uint8_t, 2048> inline_;
    std::vector<std::uint8_t> heap_;
};

// "No key" as the positioning operations report it.
int32_t PositionCode(int32_t r) { return r == DKE_KeyMissing ? static_cast<int32_t>(DKE_NoRecordFound) : r; }

bool RecordCacheOn() { return SystemInfo()->FSyskonSystem()->UseRecordReadCache; }

// The registered table of the record's letter, read through the database's header version.
TStdTB* TableOfRecord(TStdDb& aDb, void* pRecord)
{
    ComPtr<IRcrdVersion> version = CoCreateRcrdVersion::create(pRecord, aDb.GetDBHeaderVersion());
    ComPtr<IRcrdHeader> header = version ? version->GetHeader() : nullptr;
    return header ? aDb.GetTable(header->GetRecTyp()) : nullptr;
}

// aOperation on the registered table of the record image's letter, the table pointed at the
// image meanwhile: its code; 0 for no image, 4613 for a letter without a table.
template <class TOperation>
int32_t OnRecordImage(TStdDb& aDb, void* pRecord, TOperation&& aOperation)
{
    if (!pRecord) return 0;
    TStdTB* table = TableOfRecord(aDb, pRecord);
    if (!table) return DKE_RecordOfOtherTable;
    TRecordPointerSwap swap(table, static_cast<std::uint8_t*>(pRecord));
    return aOperation(table);
}

}  // namespace

// --- index slots and keys ------------------------------------------------------------------

t_paIndexes TStdDb::NewIndexes()
{
    auto* block = new (std::nothrow) TIndexSlotBlock{};
    if (!block) return nullptr;
    for (std::size_t i = 0; i < block->Slots.size(); ++i) {
        block->Slots[i].iLength = -1;
        block->Slots[i].pKey = &block->Keys[i];
    }
    return &block->Slots;
}

void TStdDb::FreeIndexes(t_paIndexes& aIndexes)
{
    delete reinterpret_cast<TIndexSlotBlock*>(aIndexes);  // the slots start their block
    aIndexes = nullptr;
}

int32_t TStdDb::OpenHandle() const { return FDbData ? FDbData->GetnDbHandle() : kStdDbNoHandle; }

int32_t TStdDb::FilterKey(TStdTB* aTable, Dbt_Key& aKey)
{
    const int32_t r = iIO_KeyOfIndex(aTable, aTable->TbTyp(), aTable->FilterIndex(), aKey);
    aKey.achKey[nDBMaxIndexSize] = 0;
    return r;
}

int32_t TStdDb::RecordKey(TStdTB* aTable, char aIndex, Dbt_Key& aKey)
{
    if (aIndex < '1' || aIndex > cDbIndexCount) return DKE_UnknownIndexChar;
    Dbt_Key built{};
    int16_t length = 0;
    const int32_t r = iIO_IndexKeyBuild(aTable, aIndex, built, length);
    if (r != 0) return r;
    aKey = built;
    aKey.achKey[nDBMaxIndexSize] = 0;
    return 0;
}

bool TStdDb::MatchesLastFilter(TStdTB* aTable, const Dbt_Key& aFound, int32_t& aCode)
{
    const auto needed = std::max(aTable->GetTbVarRecLen(), aTable->TbRecLen());
    // The pattern comes from the last record's bytes alone (the key builders read the record):
    // while they and what reads them are the same, the pattern is the one built before.
    TLastFilterPattern& memo = FLastFilter;
    {
        const std::span<const std::uint8_t> last = aTable->DbLastRecordView();
        if (memo.Table == aTable && memo.Type == &typeid(*aTable) && memo.Filter == aTable->FilterIndex() &&
            memo.Letter == aTable->TbTyp() &&
            memo.IndexCount == cDbIndexCount && memo.MaxIndexSize == nDBMaxIndexSize &&
            memo.VarRecLen == aTable->GetTbVarRecLen() && memo.Needed == needed &&
            memo.Record.size() == last.size() && std::equal(last.begin(), last.end(), memo.Record.begin())) {
            aCode = memo.Code;
            return aCode == 0 && DK_KeyPrefixMatches(memo.Pattern.achKey, aFound.achKey);
        }
    }
    std::vector<std::uint8_t> last = aTable->DbLastRecord();
    memo.Table = nullptr;
    memo.Record = last;
    if (last.size() < static_cast<std::size_t>(std::max(needed, 0))) last.resize(static_cast<std::size_t>(needed));
    Dbt_Key pattern{};
    {
        TRecordPointerSwap swap(aTable, last.data());
        aCode = FilterKey(aTable, pattern);
    }
    memo.Table = aTable;
    memo.Type = &typeid(*aTable);
    memo.Filter = aTable->FilterIndex();
    memo.Letter = aTable->TbTyp();
    memo.IndexCount = cDbIndexCount;
    memo.MaxIndexSize = nDBMaxIndexSize;
    memo.VarRecLen = aTable->GetTbVarRecLen();
    memo.Needed = needed;
    memo.Code = aCode;
    memo.Pattern = pattern;
    return aCode == 0 && DK_KeyPrefixMatches(pattern.achKey, aFound.achKey);
}

int32_t TStdDb::CompleteIndexKeys(TStdTB* aTable, t_paIndexes aIndexes)
{
    if (!aIndexes) return DKE_NoRecordFound;
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    const int32_t handle = OpenHandle();
    const char filter = aTable->FilterIndex();
    const char last = std::min(aTable->GetMaxIndex(), cDbIndexCount);
    if (filter < '1' || filter > cDbIndexCount) return DKE_UnknownIndexChar;
    t_Index& filterSlot = (*aIndexes)[static_cast<std::size_t>(filter - '1')];
    filterSlot.iLength = static_cast<int16_t>(KeyBytes(*filterSlot.pKey).size());
    for (char c = '1'; c <= last; ++c) {
        t_Index& slot = (*aIndexes)[static_cast<std::size_t>(c - '1')];
        if (c == filter || slot.iLength != 0) continue;
        // Every key of the other index for this record begins with the letter and the index
        // character; the one that carries the record's position is the record's key there.
        Dbt_Key prefix{};
        prefix.achKey[0] = static_cast<std::uint8_t>(aTable->TbTyp());
        prefix.achKey[1] = static_cast<std::uint8_t>(c);
        const int32_t r = iDK_KeyMatchEx(handle, prefix.achKey, 2, slot.pKey->achKey, filterSlot.pKey->lRecPos);
        if (r != 0) return PositionCode(r);
        if (slot.pKey->achKey[0] == 0) return DKE_NoRecordFound;
        slot.pKey->lRecPos = filterSlot.pKey->lRecPos;
        slot.iLength = static_cast<int16_t>(KeyBytes(*slot.pKey).size());
    }
    return 0;
}

// --- positioning cores -----------------------------------------------------------------------

int32_t TStdDb::SeekRecord(TStdTB* aTable, bool bFirst)
{
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    const int32_t handle = OpenHandle();
    Dbt_Key key{};
    int32_t r = FilterKey(aTable, key);
    if (r != 0) return r;
    int32_t position = 0;
    r = bFirst ? iDK_KeyFirst(handle, key.achKey, position) : iDK_KeyLast(handle, key.achKey, position);
    if (r != 0) return PositionCode(r);
    return ReadRecordAt(handle, aTable->TbTyp(), position, aTable);
}

int32_t TStdDb::StepFromRecord(TStdTB* aTable, bool bForward, Dbt_Key& aKey)
{
    // The exact entry of the current record (its whole key and its position) is where the step
    // starts; a search prefix would miss it when a field inside the key is empty.
    int32_t r = RecordKey(aTable, aTable->FilterIndex(), aKey);
    if (r != 0) return r;
    const int32_t handle = OpenHandle();
    int32_t position = aKey.lRecPos;
    r = bForward ? iDK_KeyNext(handle, aKey.achKey, position) : iDK_KeyPrev(handle, aKey.achKey, position);
    // The record the walk stands on is gone: when it is the one the table was last positioned
    // on and another process changed the files since this one last did, that process removed
    // or moved it, and the walk goes on from the place it had.
    if (r == DKE_KeyMissing && position == aTable->GetLastRecPos() && FDbData &&
        FDbData->ChangedElsewhereSinceOwnChange())
        r = bForward ? iDK_KeyNextFromPlace(handle, aKey.achKey, position)
                     : iDK_KeyPrevFromPlace(handle, aKey.achKey, position);
    if (r != 0) return PositionCode(r);
    aKey.lRecPos = position;
    // Next and previous keys are neighbours whatever they are: the filter decides.
    if (!MatchesLastFilter(aTable, aKey, r)) return r != 0 ? r : static_cast<int32_t>(DKE_NoRecordFound);
    return 0;
}

int32_t TStdDb::StepRecord(TStdTB* aTable, bool bForward)
{
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    Dbt_Key key{};
    const int32_t r = StepFromRecord(aTable, bForward, key);
    if (r != 0) return r;
    return ReadRecordAt(OpenHandle(), aTable->TbTyp(), key.lRecPos, aTable);
}

int32_t TStdDb::ResultKeys(TStdTB* aTable, t_paIndexes aIndexes)
{
    const char filter = aTable->FilterIndex();
    const char unique = aTable->UniqueIndex();
    const Dbt_Key& found = *(*aIndexes)[static_cast<std::size_t>(filter - '1')].pKey;
    aTable->SetFilterResultKey(ResultKeyText(found));
    aTable->SetUniqueResultKey(ResultKeyText(found));
    aTable->SetLastRecPos(found.lRecPos);
    if (unique == filter) return 0;
    if (unique < '1' || unique > cDbIndexCount) return DKE_UnknownIndexChar;
    t_Index& uniqueSlot = (*aIndexes)[static_cast<std::size_t>(unique - '1')];
    uniqueSlot.iLength = 0;
    const int32_t r = CompleteIndexKeys(aTable, aIndexes);
    if (r != 0) return r;
    aTable->SetUniqueResultKey(ResultKeyText(*uniqueSlot.pKey));
    return 0;
}

int32_t TStdDb::SeekKey(TStdTB* aTable, bool bFirst)
{
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    aTable->SetUniqueResultKey(string255{});
    const int32_t handle = OpenHandle();
    const char filter = aTable->FilterIndex();
    if (filter < '1' || filter > cDbIndexCount) return DKE_UnknownIndexChar;
    TIoIndexSlots slots;
    Dbt_Key& key = slots.Entry(filter);
    int32_t r = FilterKey(aTable, key);
    if (r != 0) return r;
    int32_t position = 0;
    r = bFirst ? iDK_KeyFirst(handle, key.achKey, position) : iDK_KeyLast(handle, key.achKey, position);
    if (r != 0) return PositionCode(r);
    key.lRecPos = position;
    return ResultKeys(aTable, slots.All());
}

int32_t TStdDb::StepKey(TStdTB* aTable, bool bForward)
{
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    aTable->SetUniqueResultKey(string255{});
    const char filter = aTable->FilterIndex();
    if (filter < '1' || filter > cDbIndexCount) return DKE_UnknownIndexChar;
    TIoIndexSlots slots;
    const int32_t r = StepFromRecord(aTable, bForward, slots.Entry(filter));
    if (r != 0) return r;
    return ResultKeys(aTable, slots.All());
}

int32_t TStdDb::ReadLastRecord(TStdTB* aTable)
{
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    TStdTB& copy = StoredCopy(aTable);
    const int32_t r = ReadRecordAt(OpenHandle(), aTable->TbTyp(), aTable->GetLastRecPos(), &copy);
    if (r != 0) return r;
    const int32_t length = copy.GetTbPhysRecLen();
    aTable->SetTbPhysRecLen(length);
    if (aTable->GetTbVarRecLen() < length) aTable->SetTbVarRecLen(length);
    std::memcpy(aTable->GetDbRecord(), copy.GetDbRecord(), static_cast<std::size_t>(length));
    return 0;
}

IDBFileCacheItem* TStdDb::RecordCacheInUse() const
{
    return FDbData && RecordCacheOn() ? FDbData->RecordCache() : nullptr;
}

int32_t TStdDb::ReadRecordAt(int32_t nDbHandle, char aTbTyp, int32_t lRecPos, TStdTB* aTable)
{
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    // The cache path runs from asking the cache to handing over its image (a miss: the asking
    // only); the direct read from the data file on its own record.
    const TProfileRecords profile = TProfileRecords::Running();
    TProfileScope cachePath;
    IDBFileCacheItem* cache = RecordCacheInUse();
    if (cache) cachePath.Start(profile[kStdDbProfileReadCache]);
    int32_t length = 0;
    if (const std::uint8_t* image = cache ? cache->FindImage(aTbTyp, lRecPos, length) : nullptr) {
        // The table gets its own copy: the cached image stays the cache's.
        aTable->SetTbPhysRecLen(length);
        aTable->SetTbVarRecLen(length);
        std::memcpy(aTable->GetDbRecord(), image, static_cast<std::size_t>(length));
        aTable->SetLastRecPos(lRecPos);
        return 0;
    }
    cachePath.Stop();
    return ReadRecordDirect(nDbHandle, aTbTyp, lRecPos, aTable);
}

int32_t TStdDb::ReadRecordDirect(int32_t nDbHandle, char aTbTyp, int32_t lRecPos, TStdTB* aTable)
{
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) return entered;
    TProfileScope directRead(TProfileRecords::Running()[kStdDbProfileReadDirect]);
    KW_ASSERT(aTbTyp == aTable->TbTyp(), kTableTypeMismatchText);
    const int32_t r = iIO_RecordRead(nDbHandle, aTbTyp, aTable, lRecPos);
    if (r != 0) return r;
    if (!aTable->ValidateRecordAfterRead(aTable->GetDbRecord())) throw Exception(kDataValidationFailedText);
    if (IDBFileCacheItem* cache = RecordCacheInUse())
        cache->StoreImage(aTbTyp, lRecPos, aTable->GetDbRecord(), aTable->GetTbPhysRecLen());
    return 0;
}

// --- positioning operations ------------------------------------------------------------------

bool TStdDb::Positioned(TStdTB* aTable, bool bChangeCheck, int32_t (TStdDb::*aCore)(TStdTB*, bool), bool bArg)
{
    if (!DbOpen(aTable)) return false;
    // The first try runs without the write gate when nothing changed since this process last
    // looked; when another process began a change meanwhile, what it read is void: the table
    // gets back what it held and the read runs again inside the gate.
    TTableReadState before(*aTable);
    for (bool optimistic = true;; optimistic = false) {
        TStdDbKeyRead read;
        int32_t r = read.Enter(FDbData, optimistic);
        if (r == 0) {
            try {
                const int32_t handle = OpenHandle();
                if (bChangeCheck && IsTableChangeCheckNeeded(aTable)) RefreshKeyCache(handle);
                r = (this->*aCore)(aTable, bArg);
                if (r == DKE_FatalRebuildShouldHelp) {
                    RefreshKeyCache(handle);
                    r = (this->*aCore)(aTable, bArg);
                }
                if (optimistic) TestPoint("StdDbRead.Unguarded");
            } catch (const EKeyReadMetWrite&) {
                before.Restore(*aTable);
                continue;
            } catch (...) {
                if (read.Stands()) throw;
                before.Restore(*aTable);
                continue;
            }
            if (!read.Stands()) {
                before.Restore(*aTable);
                continue;
            }
        }
        iError = r;
        return r == 0;
    }
}

bool TStdDb::GetFirstRec(TStdTB* aTable) { return Positioned(aTable, true, &TStdDb::SeekRecord, true); }
bool TStdDb::GetLastRec(TStdTB* aTable) { return Positioned(aTable, true, &TStdDb::SeekRecord, false); }
bool TStdDb::GetNextRec(TStdTB* aTable) { return Positioned(aTable, false, &TStdDb::StepRecord, true); }
bool TStdDb::GetPreviousRec(TStdTB* aTable) { return Positioned(aTable, false, &TStdDb::StepRecord, false); }
bool TStdDb::GetLastKey(TStdTB* aTable) { return Positioned(aTable, true, &TStdDb::SeekKey, false); }
bool TStdDb::GetNextKey(TStdTB* aTable) { return Positioned(aTable, false, &TStdDb::StepKey, true); }
bool TStdDb::GetPreviousKey(TStdTB* aTable) { return Positioned(aTable, false, &TStdDb::StepKey, false); }

bool TStdDb::GetFirstKey(TStdTB* aTable)
{
    if (!DbOpen(aTable)) return false;
    // A granted shared lock does not replace the positioning: key walks need the found key.
    LockRecordCore(aTable, false);
    const bool result = Positioned(aTable, true, &TStdDb::SeekKey, true);
    UnLock(aTable);
    return result;
}

bool TStdDb::GetRec(TStdTB* aTable)
{
    if (!DbOpen(aTable)) return false;
    if (iError == DKE_FatalRebuildShouldHelp) {
        TStdDbKeyRead read;
        if (const int32_t entered = read.Enter(FDbData)) {
            iError = entered;
            return false;
        }
        RefreshKeyCache(OpenHandle());
        iError = SeekKey(aTable, true);
    }
    return iError == 0;
}

bool TStdDb::GetRecAbsolute(TStdTB* aTable)
{
    if (!DbOpen(aTable)) return false;
    TStdDbKeyRead read;
    if (const int32_t entered = read.Enter(FDbData)) {
        iError = entered;
        return false;
    }
    if (!KeyCacheHeldCurrent()) StdDbKernel().FileReload(static_cast<uint16_t>(OpenHandle()), 0);
    iError = ReadLastRecord(aTable);
    return iError == 0;
}

bool TStdDb::TableExist(TStdTB* aTable) { return DbOpen(aTable); }

bool TStdDb::KeyMatch(TStdTB* aTable)
{
    if (!DbOpen(aTable)) return false;
    int32_t r = 0;
    for (bool optimistic = true;; optimistic = false) {
        TStdDbKeyRead read;
        Dbt_Key key{};
        r = read.Enter(FDbData, optimistic);
        try {
            if (r == 0) r = FilterKey(aTable, key);
            if (r == 0) {
                int32_t position = 0;
                r = iDK_KeyFirst(OpenHandle(), key.achKey, position);
            }
        } catch (const EKeyReadMetWrite&) {
            continue;
        }
        if (read.Stands()) break;
    }
    iError = r;
    if (r != 0 && r != DKE_KeyMissing) DK_RaiseKernelException(r, doKeyMatch);
    return r == 0;
}

// --- cache and change check ------------------------------------------------------------------

bool TStdDb::KeyCacheHeldCurrent() const
{
    return FDbData && FDbData->GetnDbLockCount() > 0 && FDbData->GetnDbHandle() != kStdDbNoHandle;
}

int32_t TStdDb::RefreshKeyCache(int32_t nDbHandle)
{
    // Under the write lock nobody else changes the key file, and the cache may hold changes not
    // written yet: it stays.
    const bool keep = KeyCacheHeldCurrent() && nDbHandle == FDbData->GetnDbHandle();
    const int32_t r = keep ? 0 : StdDbKernel().FileReload(static_cast<uint16_t>(nDbHandle), 0);
    if (FDbData) {
        if (ComPtr<IDBFileCacheItem> cache = FDbData->GetRecordCache()) cache->Clear();
    }
    return r;
}

bool TStdDb::IsTableChangeCheckNeeded(TStdTB* aTable)
{
    IStdDBProvider* provider = StdDbProviderObject();
    if (!provider || !provider->GetDoTableStampList()) return false;
    if (GetDBPathTyp()->Key() == kObjectFolderPathKind && !ModulCheckDbPath(FsDbPath)) return false;
    IControlListTable* table = ControlTableOf(aTable);
    return FDbData && table && FDbData->IsTableChanged(table);
}

bool TStdDb::DisableConcurrencyDetection() { return DK_DisableConcurrencyDetection(); }
bool TStdDb::EnableConcurrencyDetection() { return DK_EnableConcurrencyDetection(); }

// --- writes ----------------------------------------------------------------------------------

bool TStdDb::EndFileChange(bool aWritten)
{
    const int32_t ended = FDbData ? FDbData->EndFileChange() : 0;
    if (ended == 0) return aWritten;
    if (aWritten) iError = ended;
    return false;
}

bool TStdDb::Written(TStdTB* aTable, int32_t aResult)
{
    iError = aResult;
    if (aResult != 0) return false;
    // Holding the database's write lock, this process is the only writer: its cached key nodes
    // are current and stay in the cache, changed, until the flush that ends the lock (or a
    // Flush, or the cache evicting them); the process-wide record and key caches of every
    // database object on the file see them at once.
    // Outside it the write is flushed already and its gate still held: the key nodes are what the
    // file holds and stay, and the generation this change leaves tells every later read and write
    // whether anyone changed the file since (TStdDbData::LeaveWriteGate, iDK_WriteGateEnter).
    const bool held = KeyCacheHeldCurrent();
    if (held) FDbData->SetbFlushed(false);
    if (!held && !DK_WriteGateHeld(OpenHandle())) {
        RefreshKeyCache(OpenHandle());
    } else if (ComPtr<IDBFileCacheItem> cache = FDbData->GetRecordCache()) {
        cache->Clear();
    }
    if (IControlListTable* table = ControlTableOf(aTable)) {
        // Counters that cannot be moved would hide the change from the other processes' caches:
        // the change is undone where the gate goes, and the exception reports it.
        try {
            FDbData->ControlList().TableModify(table);
        } catch (...) {
            FDbData->FailChange();
            throw;
        }
    }
    return true;
}

int32_t TStdDb::FindPrimaryKey(int32_t nDbHandle, TStdTB* aTable, Dbt_Key& aKey)
{
    int32_t r = RecordKey(aTable, kPrimaryIndex, aKey);
    if (r != 0) return r;
    // The record is the one stored under exactly this key: the positioning call matches a
    // prefix and takes a fill character as the end of it, so a key whose parts were left null
    // (a delete by another index, an empty key) would otherwise name the first record that
    // merely starts like it.
    const Dbt_Key built = aKey;
    int32_t position = 0;
    r = iDK_KeyFirst(nDbHandle, aKey.achKey, position);
    if (r == DKE_KeyMissing) return DKE_RecordToChangeNotFound;
    if (r != 0) return r;
    const auto limit = static_cast<std::size_t>(nDBMaxIndexSize);
    const std::size_t length = strnlen(reinterpret_cast<const char*>(built.achKey), limit);
    if (std::memcmp(built.achKey, aKey.achKey, length) != 0 || (length < limit && aKey.achKey[length] != 0)) {
        aKey = built;
        return DKE_RecordToChangeNotFound;
    }
    aKey.lRecPos = position;
    return 0;
}

bool TStdDb::UpDateRec(TStdTB* aTable)
{
    TStdDbFileChange change(*this);
    if (!DbOpen(aTable)) return false;
    return change.End(
        Written(aTable, UpdateRecordCore(OpenHandle(), aTable->TbTyp(), FDbData->GetuDbLockID(), aTable)));
}

int32_t TStdDb::UpdateRecordCore(int32_t nDbHandle, char aTbTyp, uint16_t uLockId, TStdTB* aTable)
{
    return IO_RunRecordWrite(nDbHandle, uLockId, aTable, [&]() -> int32_t {
        Dbt_Key key{};
        int32_t r = FindPrimaryKey(nDbHandle, aTable, key);
        if (r != 0) return r;
        const int32_t position = key.lRecPos;
        TStdTB& stored = StoredCopy(aTable);
        r = iIO_RecordRead(nDbHandle, aTbTyp, &stored, position);
        if (r != 0) return r;
        ComPtr<IRcrdHeader> header = CoCreateRcrdHeader::create(aTable->GetDbRecord(), kIoRecordHeaderVersion);
        if (aTable->TbRecLen() == stored.GetTbPhysRecLen()) {
            try {
                r = iIO_RecordUpdate(nDbHandle, aTbTyp, &stored, key, aTable);
            } catch (const EDbKernelConcurrencyException&) {
                if (ComPtr<IDBFileCacheItem> cache = FDbData->GetRecordCache())
                    cache->DeleteRecordCacheItem(aTbTyp, position);
                throw;
            }
            if (r == 0) header->SetRecLen(position);
            return r;
        }
        // The new image goes in first: should the old one not go afterwards, both are stored
        // rather than neither.
        Dbt_Key inserted{};
        r = iIO_RecordInsert(nDbHandle, aTbTyp, aTable, inserted);
        if (r == 0) {
            TestPoint("RecordUpdate.NewInserted");
            r = DeleteRecordAt(nDbHandle, aTbTyp, position, &stored);
        }
        if (r == 0) {
            TestPoint("RecordUpdate.OldDeleted");
            header->SetRecLen(inserted.lRecPos);
            aTable->SetLastRecPos(inserted.lRecPos);
        }
        return r;
    });
}

bool TStdDb::InsertRec(TStdTB* aTable)
{
    TStdDbFileChange change(*this);
    if (!DbOpen(aTable)) return false;
    const int32_t handle = OpenHandle();
    char kind = 0;
    int32_t r = iDK_GetDbKind(handle, kind);
    if (r == 0) {
        TDbKindEntry entry;
        GetDbKindEntry(kind, entry);
        // A kind without an insert routine stores nothing: that is no success.
        if (entry.InsertHookKind < 1 || entry.InsertHookKind > 3)
            r = DKE_KindRegistrationFailed;
        else
            r = iDT_RecordInsert(handle, FDbData->GetuDbLockID(), aTable->TbTyp(), aTable);
    }
    return change.End(Written(aTable, r));
}

bool TStdDb::DeleteRec(TStdTB* aTable)
{
    TStdDbFileChange change(*this);
    if (!DbOpen(aTable)) return false;
    return change.End(
        Written(aTable, DeleteRecordCore(OpenHandle(), aTable->TbTyp(), FDbData->GetuDbLockID(), aTable)));
}

void TStdDb::NotifyDeletion(char aTbTyp, const Dbt_Key& aKey)
{
    const std::string key(Trim(KeyBytes(aKey)));
    NotifyDeletion(aTbTyp, key.size() > 2 ? key.substr(2) : std::string());
}

void TStdDb::NotifyDeletion(char aTbTyp, const std::string& aKeyText)
{
    TNotifyDataChangeRecord notice;
    notice.Typ = TNotifyDataChangeTyp::ctDeleteRec;
    notice.DataPath = FsDbPath;
    notice.DBKz = FDbTyp;
    notice.TBKz = aTbTyp;
    notice.Index = kPrimaryIndex;
    notice.Key = Cp1252ToUtf8(aKeyText);  // the key's CP1252 bytes as UTF-8
    SendToMainForm(kDataChangeMessage, kDataChangeWParam, reinterpret_cast<intptr_t>(&notice));
}

int32_t TStdDb::DeleteRecordCore(int32_t nDbHandle, char aTbTyp, uint16_t uLockId, TStdTB* aTable)
{
    return IO_RunRecordWrite(nDbHandle, uLockId, aTable, [&]() -> int32_t {
        Dbt_Key key{};
        const int32_t r = FindPrimaryKey(nDbHandle, aTable, key);
        if (r != 0) return r;
        const char* bytes = reinterpret_cast<const char*>(key.achKey);
        const std::string_view text = Trim(std::string_view(bytes, strnlen(bytes, kDbKeyBytes)));
        return DeleteAtPosition(nDbHandle, aTbTyp, key.lRecPos,
                                text.size() > 2 ? std::string(text.substr(2)) : std::string(), aTable);
    });
}

bool TStdDb::DeleteRecAt(TStdTB* aTable, int32_t lRecPos)
{
    if (!aTable) return false;
    TStdDbFileChange change(*this);
    if (!DbOpen(aTable)) return false;
    const int32_t handle = OpenHandle();
    return change.End(Written(aTable, IO_RunRecordWrite(handle, FDbData->GetuDbLockID(), aTable, [&]() -> int32_t {
        return DeleteAtPosition(handle, aTable->TbTyp(), lRecPos, std::string(), aTable);
    })));
}

int32_t TStdDb::DeleteAtPosition(int32_t nDbHandle, char aTbTyp, int32_t lRecPos, std::string aKey, TStdTB* aTable)
{
    // A known key is announced before the read, as the delete by key always did.
    const bool announced = !aKey.empty() && aTable->DataNotification();
    if (announced) NotifyDeletion(aTbTyp, aKey);
    TStdTB& stored = StoredCopy(aTable);
    const int32_t r = iIO_RecordRead(nDbHandle, aTbTyp, &stored, lRecPos);
    if (r != 0) return r;
    if (!announced && aTable->DataNotification()) {
        string255 key{};
        stored.GetKeyString('1', key);
        NotifyDeletion(aTbTyp, std::string(Trim(std::string(key.bytes()))));
    }
    if (TUndoRedo* undo = PeekUndoRedo(); undo && undo->Active()) {
        auto item = std::make_unique<TDBUndoRedoItem>();
        item->Kind = urkDelete;
        item->DBFile = BaseName();
        item->DBType = FDbTyp;
        item->TBType = aTbTyp;
        item->StaticLen = aTable->TbStaticRecLen();
        const std::uint8_t* image = stored.GetDbRecord();
        item->BeforeData.assign(image, image + stored.GetTbPhysRecLen());
        undo->Push(std::move(item));
    }
    return DeleteRecordAt(nDbHandle, aTbTyp, lRecPos, &stored);
}

int32_t TStdDb::DeleteRecordAt(int32_t nDbHandle, char aTbTyp, int32_t lRecPos, TStdTB* aTable)
{
    if (FDbData) {
        if (ComPtr<IDBFileCacheItem> cache = FDbData->GetRecordCache()) cache->DeleteRecordCacheItem(aTbTyp, lRecPos);
    }
    // Record I/O deletes an image of its own with the position in its first field.
    const std::uint8_t* record = aTable->GetDbRecord();
    std::vector<std::uint8_t> image(record, record + std::max(aTable->TbRecLen(), DK_REC_HEADER_SIZE));
    StoreU32(image.data(), static_cast<std::uint32_t>(lRecPos));
    return iIO_RecordDelete(nDbHandle, aTable, image.data());
}

// --- key sets --------------------------------------------------------------------------------

int32_t TStdDb::iIO_KeysInsert(int32_t nDbHandle, TStdTB* ATB, int32_t lRecPos)
{
    if (!ATB) return -1;
    TIoIndexSlots slots;
    for (char c = '1'; c <= cDbIndexCount; ++c) slots[c].iLength = 0;
    int32_t r = iIO_KeysBuild(ATB, slots.All());
    if (r != 0) return r;
    for (char c = '1'; c <= cDbIndexCount; ++c) {
        if (slots[c].iLength <= 0) continue;
        r = StdDbKernel().KeyInsert(nDbHandle, slots.Key(c), lRecPos);
        if (r != 0) return r;
    }
    return 0;
}

int32_t TStdDb::iIO_KeysDelete(int32_t nDbHandle, TStdTB* ATB, int32_t lRecPos)
{
    if (!ATB) return -1;
    return iIO_RecordKeysDelete(nDbHandle, ATB, lRecPos);
}

int32_t TStdDb::iIO_KeysInsert(int32_t nDbHandle, void* pRecord, int32_t lRecPos)
{
    return OnRecordImage(*this, pRecord, [&](TStdTB* table) { return iIO_KeysInsert(nDbHandle, table, lRecPos); });
}

int32_t TStdDb::iIO_KeysDelete(int32_t nDbHandle, void* pRecord, int32_t lRecPos)
{
    return OnRecordImage(*this, pRecord, [&](TStdTB* table) { return iIO_KeysDelete(nDbHandle, table, lRecPos); });
}

}  // namespace kw

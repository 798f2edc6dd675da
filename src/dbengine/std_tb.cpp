/*
 * Carries out a table's reads and writes by loading its own fields and then passing itself to the
 * database object, which answers through those same fields. A call sets the masked indexes, the
 * filter key and the record buffer FPCurrentRecord, with DataMove copying whole records and
 * SetKeyFields placing the key. The database then leaves a record, a position or result keys, from
 * which the answer is built. Because this state is shared, a new search disturbs a running scan;
 * next and previous steps need the filter key of the first or last call. Writes look the key up
 * under a database lock, then update or insert.
 */
#include "std_tb.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "Format.h"
#include "GlobalDatabases.h"
#include "LeField.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Modul.h"
#include "QUtils_Process.h"
#include "QUtils_Text.h"
#include "c_RegisterTableProvider.h"
#include "c_undo.h"
#include "kernel/DbKindTable.h"

namespace kw {

namespace {

// The high bit of an index character asks for the key to be built from the caller's record instead
// of taken from the key argument. The low seven bits name the index: '1' is 0x31, with the flag it
// is 0xB1, and Masked turns it back into 0x31.
constexpr std::uint8_t kFlagBit = 0x80;

char Masked(char aIndex) { return static_cast<char>(static_cast<std::uint8_t>(aIndex) & 0x7F); }
bool HasFlag(char aIndex) { return (static_cast<std::uint8_t>(aIndex) & kFlagBit) != 0; }

// A fill character at any place marks a key as incomplete; callers then trim it or treat the Id as
// not yet given.
bool HasFill(const string255& aKey) { return aKey.bytes().find(DK_FILL_CHAR) != std::string_view::npos; }

// A found key as the table continues from it: the engine marks the first fill character of a
// result key with a NUL; the key fields want the fill character back.
string255 UnmarkedKey(const string255& aKey)
{
    string255 key = aKey;
    // Just the first NUL is replaced, as the loop stops there; a later NUL stays part of the key.
    // A key without one comes back unchanged.
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '\0') {
            key[i] = DK_FILL_CHAR;
            break;
        }
    }
    return key;
}

// The part of a result key before its NUL marker; the whole key when it carries none.
AnsiString KeyBeforeMarker(const string255& aKey)
{
    // Without a NUL, find gives npos and substr then takes everything, so the unmarked key needs
    // no case of its own.
    const std::string_view bytes = aKey.bytes();
    return AnsiString::FromBytes(bytes.substr(0, bytes.find('\0')));
}

// The first four bytes of a record buffer hold its position. They are copied rather than read
// through a cast pointer, since the buffer need not be aligned for a 32-bit value.
std::int32_t LoadPos(const std::uint8_t* aRecord)
{
    le<std::int32_t> value;
    std::memcpy(&value, aRecord, sizeof value);
    return value;
}

// Overwrites just those four position bytes. It has to run after anything that clears or refills
// the buffer, or the position is lost again.
void StorePos(std::uint8_t* aRecord, std::int32_t aPos)
{
    const le<std::int32_t> value(aPos);
    std::memcpy(aRecord, &value, sizeof value);
}

// The caller's list stands in for one of the table's while the database works on it; it goes
// back to the caller however the call ends.
class TLentList {
public:
    using TList = std::vector<std::vector<std::uint8_t>>;
    // Swapping exchanges the contents without copying a row. While the guard lives the caller's
    // list holds what the table's list had before, so neither list may be used for its usual
    // purpose or destroyed until the guard is gone.
    TLentList(TList& aTableList, TList& aCallerList) : FTableList(aTableList), FCallerList(aCallerList)
    {
        std::swap(FTableList, FCallerList);
    }
    // The second swap hands over the rows the database put into the table's list and gives the
    // table its former contents back.
    ~TLentList() { std::swap(FTableList, FCallerList); }
    TLentList(const TLentList&) = delete;
    TLentList& operator=(const TLentList&) = delete;

private:
    TList& FTableList;
    TList& FCallerList;
};

// The table's key list holds the caller's keys while the database works on them and is empty
// again however the call ends.
class TLentKeys {
public:
    // The keys are copied, not swapped, because the caller's list is const. Whatever the table's
    // key list held before is replaced and does not return.
    TLentKeys(std::vector<AnsiString>& aTableKeys, const std::vector<AnsiString>& aKeys) : FTableKeys(aTableKeys)
    {
        FTableKeys = aKeys;
    }
    ~TLentKeys() { FTableKeys.clear(); }
    TLentKeys(const TLentKeys&) = delete;
    TLentKeys& operator=(const TLentKeys&) = delete;

private:
    std::vector<AnsiString>& FTableKeys;
};

// Shared by the whole process and null until set; OverwriteUserName then falls back to the stored
// id text.
TOverwriteUserNameLookup gUserNameLookup = nullptr;

// Forgets the delete's key when the delete ends, also by an exception.
template <class TKey>
class TDeleteKeyScopeOf {
public:
    // Leaves the key as it is on entry. The guard is created before DeleteRec fills the key, so an
    // early return between the two also ends with Valid false.
    explicit TDeleteKeyScopeOf(TKey& aKey) : FKey(aKey) {}
    ~TDeleteKeyScopeOf() { FKey.Valid = false; }
    TDeleteKeyScopeOf(const TDeleteKeyScopeOf&) = delete;
    TDeleteKeyScopeOf& operator=(const TDeleteKeyScopeOf&) = delete;

private:
    TKey& FKey;
};

// Resets ForceUpdate when the repeated write ends, also by an exception.
class TForceUpdateGuard {
public:
    // The flag goes off at the end whatever it was before; the earlier value is not remembered.
    // The table must outlive the guard.
    explicit TForceUpdateGuard(TStdTbCore& aTable) : table_(aTable) { table_.SetForceUpdate(true); }
    ~TForceUpdateGuard() { table_.SetForceUpdate(false); }
    TForceUpdateGuard(const TForceUpdateGuard&) = delete;
    TForceUpdateGuard& operator=(const TForceUpdateGuard&) = delete;

private:
    TStdTbCore& table_;
};

}  // namespace

// --- free helpers ----------------------------------------------------------------------------

bool IsPositiveAnswer(std::int32_t aAnswer)
{
    constexpr std::int32_t kPositive[] = {1, 6, 11, 12, 14};  // OK, Yes, All, Yes to all, Continue
    return std::find(std::begin(kPositive), std::end(kPositive), aAnswer) != std::end(kPositive);
}

void SetOverwriteUserNameLookup(TOverwriteUserNameLookup aLookup) noexcept { gUserNameLookup = aLookup; }
TOverwriteUserNameLookup GetOverwriteUserNameLookup() noexcept { return gUserNameLookup; }

// Turns the id stored with a concurrent change into text for the overwrite question. A name is
// looked up only for an id of eight hex digits, so "0000001F" asks for user 31; other ids, a
// missing user database or lookup, and an empty name give the stored id as UTF-8.
std::string OverwriteUserName(const std::string& aModifiedById)
{
    // Exactly eight hex digits also keep the conversion below from throwing: there is always a
    // number to parse and it fits into 32 bits.
    const bool hex = aModifiedById.size() == 8 &&
                     std::all_of(aModifiedById.begin(), aModifiedById.end(),
                                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    const std::string asStored = AnsiString::FromBytes(aModifiedById).ToUtf8();
    IStdDB* users = GlobalDb(TGlobalDbSlot::GlobalDbContro);
    if (!hex || !users || !gUserNameLookup) return asStored;
    const auto id = static_cast<std::int32_t>(std::stoul(aModifiedById, nullptr, 16));
    std::string name = gUserNameLookup(users, id);
    return name.empty() ? asStored : name;
}

string255 TrimKey(const string255& aKey) { return string255::FromBytes(Trim(aKey.bytes())); }

ComPtr<IStdTBConnector> CoStdTBConnector::Create(TStdTB* ATable)
{
    ComPtr<IStdTBConnector> connector(new TStdTBConnector());
    connector->SetTable(ATable);
    return connector;
}

// --- construction and records ----------------------------------------------------------------

TStdTB* TStdTbCore::CreateNew(IStdDB* aDb, TStdTBClass aClass)
{
    const char kind = aDb ? aDb->GetDbTyp() : '\0';
    ComPtr<IRegisterTableProvider> registry = RegisterTableProvider();
    // A missing registry or class leaves the item null, so the one test below covers these cases
    // together with an unknown class.
    ComPtr<IRegisterTableProviderItem> item = registry && aClass ? registry->ItemByClass(kind, aClass) : nullptr;
    if (!item || !aDb || !aClass->Create)
        throw Exception(Format(kStdTbNoRegistryEntryText,
                               {std::string(1, kind), std::string(aClass ? aClass->ClassName : "")}));
    TDbKindEntry entry;
    GetDbKindEntry(kind, entry);
    return aClass->Create(aDb, item->TableLetter(), entry.RecordLength, item->RecordLength());
}

// Does the same as CreateNew from interfaces already at hand, with both record lengths given by
// the caller. Whatever is missing or of the wrong interface gives a null pointer instead of an
// exception, so the result must be tested.
TStdTB* TStdTbCore::MakeTable(IInterface* aDb, std::int32_t aDbReclen, std::int32_t aTbReclen, IInterface* AItem)
{
    if (!aDb || !AItem) return nullptr;
    ComPtr<IStdDB> db = ComPtr<IInterface>(aDb).As<IStdDB>();
    ComPtr<IRegisterTableProviderItem> item = ComPtr<IInterface>(AItem).As<IRegisterTableProviderItem>();
    if (!db || !item) return nullptr;
    TStdTBClass tableClass = item->TableClass();
    if (!tableClass || !tableClass->Create) return nullptr;
    return tableClass->Create(db.get(), item->TableLetter(), aDbReclen, aTbReclen);
}

ComPtr<IStdTB> TStdTbCore::Clone()
{
    // The cast gives null when the cloned object is no TStdTbCore, and the caller then receives an
    // empty pointer.
    return ComPtr<IStdTB>(dynamic_cast<TStdTbCore*>(CloneClass()));
}

// A null table, or one whose object is no TStdTbCore, is ignored without a sign to the caller; the
// table keeps its state.
void TStdTbCore::Assign(IStdTB* aTable)
{
    if (!aTable) return;
    if (auto* core = dynamic_cast<TStdTbCore*>(aTable->TableObject())) AssignCore(core);
}

ComPtr<IStdTBConnector> TStdTbCore::Connector()
{
    if (!FConnector) FConnector = CoStdTBConnector::Create(this);
    return FConnector;
}

// Copies one table record between the database buffer and the caller's record. Towards the caller
// it copies whatever the index says; towards the buffer only when the index carries the flag. With
// plain '1' and bToTable false nothing moves, with 0xB1 TbRecLen bytes do. Null or identical
// pointers are a no-op, and a negative length counts as zero.
void TStdTbCore::DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex)
{
    if (!aDbRecord || !aTbRecord || aDbRecord == aTbRecord) return;
    const auto n = static_cast<std::size_t>(std::max(TbRecLen(), 0));
    if (bToTable)
        std::memmove(aTbRecord, aDbRecord, n);
    else if (HasFlag(aIndex))
        std::memmove(aDbRecord, aTbRecord, n);
}

// Loads the buffer for a database call: first the caller's whole record, then the key fields over
// it. The other way round the record would wipe out the key just set. False means the table
// refused the key.
bool TStdTbCore::SetKeyFields(void* aDaten, char aIndex, const string255& aKey)
{
    // The copy is asked for with kStdTbFromRecord and not with aIndex, so the caller's fields
    // arrive even when aIndex has no flag.
    if (aDaten && aDaten != FPCurrentRecord) DataMove(FPCurrentRecord, aDaten, false, kStdTbFromRecord);
    // With the flag the record just copied already contains its key fields, and aKey is not looked
    // at.
    if (HasFlag(aIndex)) return true;
    return SetKeyFields(aIndex, aKey);
}

// The const_cast only serves the common signature: the copy runs from aData into the record
// buffer, so aData is not written.
void TStdTbCore::SetTbRecord(const void* aData) { SetKeyFields(const_cast<void*>(aData), kStdTbFromRecord, {}); }

// Returns a new buffer that the table keeps no pointer to, so it is the caller's to release. Its
// length is the larger of the physical and the table length: a static length of 100 in a dynamic
// table needs 104 bytes, but with TbRecLen 120 it gets 120, since DataMove fills TbRecLen bytes.
std::uint8_t* TStdTbCore::GetTbRecord(void* PhysicalRecord, std::int32_t StaticLen, bool IsDynamic)
{
    const std::int32_t length = std::max(StaticLen + (IsDynamic ? 4 : 0), TbRecLen());
    std::uint8_t* record = NewRecordBuffer(static_cast<std::size_t>(std::max(length, 0)));
    DataMove(PhysicalRecord, record, true, kStdTbFromRecord);
    return record;
}

void TStdTbCore::InitRec(void* aDaten)
{
    if (!aDaten) return;
    InitRecord(aDaten);
    // The header is written last, so its values stand whatever InitRecord puts into the same
    // bytes.
    InitHeader(static_cast<std::uint8_t*>(aDaten));
}

// Prepares an empty record for the caller after a failed read. It passes through the same hook as
// a record about to be written, but the hook's answer is not used here.
void TStdTbCore::ResetRecord(void* aDaten)
{
    InitRec(aDaten);
    ValidateRecordBeforeUpdate(aDaten);
}

// Clears the buffer over its full size and writes a fresh header, where ZeroDbRecord clears just
// the current record length and leaves the header zero. The size test keeps InitHeader from
// writing past a buffer shorter than a header.
void TStdTbCore::ClearDbRecord()
{
    if (!FPCurrentRecord) return;
    std::memset(FPCurrentRecord, 0, FCurrentBufferSize);
    if (FCurrentBufferSize >= kDbRecordHeaderSize) InitHeader(FPCurrentRecord);
}

void TStdTbCore::ZeroDbRecord()
{
    if (FPCurrentRecord) std::memset(FPCurrentRecord, 0, static_cast<std::size_t>(std::max(FActualRecordSize, 0)));
}

// Compares the data behind the header only, because header values such as the position differ
// between a new image and the stored record. Both buffers must hold FActualRecordSize bytes; when
// that is no longer than the header, the records count as equal.
bool TStdTbCore::IsEqualRecord(const void* A, const void* B)
{
    const std::int32_t n = FActualRecordSize - static_cast<std::int32_t>(kDbRecordHeaderSize);
    if (n <= 0) return true;
    return std::memcmp(static_cast<const std::uint8_t*>(A) + kDbRecordHeaderSize,
                       static_cast<const std::uint8_t*>(B) + kDbRecordHeaderSize, static_cast<std::size_t>(n)) == 0;
}

// Switches the kept initial record on or off; GetRec copies it when nothing is found instead of
// initialising a record each time.
void TStdTbCore::SetInternInit(bool Value)
{
    if (Value == FInternInit) return;
    if (!Value) {
        FOwnedInitRecord.reset();
        FPInitRecord = nullptr;
        FInternInit = false;
        return;
    }
    // The header size is the least length allocated, since InitRec writes a header even when the
    // record size is not set yet.
    const auto n = static_cast<std::size_t>(std::max<std::int32_t>(FActualRecordSize, kDbRecordHeaderSize));
    std::unique_ptr<std::uint8_t[]> record(new (std::nothrow) std::uint8_t[n]());
    // Without memory the setting simply stays off, and GetRec goes on using ResetRecord. The
    // members are changed only after the record is complete.
    if (!record) return;
    InitRec(record.get());
    FOwnedInitRecord = std::move(record);
    FPInitRecord = FOwnedInitRecord.get();
    FInternInit = true;
}

void TStdTbCore::SetRefValue(std::int32_t Value)
{
    if (Value == FRefValue) return;
    // The first real value is no change: going from -1 to 5 leaves the flag false, going from 5 to
    // 7 sets it. Setting the same value again returns earlier and keeps the flag as it was.
    FRefValueChanged = FRefValue >= 0;
    FRefValue = Value;
}

// Ends the life of the current batch: the pointers that GetBatch and GetBatchEx handed out lead
// into this buffer. Clearing the member keeps the next call from freeing the same memory again.
void TStdTbCore::FreeBatchBuffer()
{
    FreeRecordBuffer(FBatchBuffer);
    FBatchBuffer = nullptr;
}

// Builds a key from the record buffer after an optional copy. With bDaten true the buffer goes to
// the caller first; with false and a flagged index the caller's record comes into the buffer; with
// false and a plain index nothing moves. FCurrentRecordPos then follows whatever the buffer holds.
string255 TStdTbCore::GetKey(void* aDaten, char aIndex, bool bDaten)
{
    DataMove(FPCurrentRecord, aDaten, bDaten, aIndex);
    if (FPCurrentRecord) FCurrentRecordPos = LoadPos(FPCurrentRecord);
    return KeyString(Masked(aIndex));
}

// --- reading ---------------------------------------------------------------------------------

std::int32_t TStdTbCore::GetRec(void* aDaten, char aIndex, const string255& aKey)
{
    // Overwrites the caller's record when nothing was read, so that it does not keep data from an
    // earlier read.
    const auto notFound = [&] {
        if (FInternInit && FPInitRecord)
            DataMove(FPInitRecord, aDaten, true, aIndex);
        else
            ResetRecord(aDaten);
    };
    // A key starting with the fill character names no record. The caller gets an initial record
    // and the result 0 without any database access.
    if (!aKey.empty() && aKey[0] == DK_FILL_CHAR) {
        notFound();
        return 0;
    }
    FFilterIndex = Masked(aIndex);
    FUniqueIndex = Masked(aIndex);
    FCurrentFilterKey = aKey;
    // Clears what the last record left behind, so that only the caller's fields and the key shape
    // the search.
    ZeroDbRecord();
    ComPtr<IStdDB> db = Db();
    if (SetKeyFields(aDaten, aIndex, aKey) && db && db->GetFirstRec(this)) {
        GetKey(aDaten, aIndex, true);
        return 0;
    }
    // A key the table refuses is not found, like one the database does not hold.
    notFound();
    return 1;
}

// Starts a scan and returns the unique key of the first or last record under the filter, or an
// empty key. With a flagged filter index the filter key is built from the caller's record, and
// bWriteBack hands it out, because later steps must repeat exactly that key.
string255 TStdTbCore::FirstLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                                   bool bDaten, bool bFirst, bool bWriteBack)
{
    // Cleared before the search and set again only on success, so after a failed start a step with
    // a non-empty filter key finds no scan to continue.
    FLastFilterKey.Clear();
    FCurrentFilterKey = aFilterKey;
    FCurrentRecordPos = kStdTbNoRecordPos;
    FFilterIndex = Masked(aFilterIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    if (bFirst)
        ClearDbRecord();
    else
        ZeroDbRecord();
    string255 filterKey = aFilterKey;
    if (HasFlag(aFilterIndex)) {
        filterKey = GetKey(aDaten, aFilterIndex, false);
        FCurrentFilterKey = filterKey;
        if (bWriteBack) aFilterKey = filterKey;
    }
    ComPtr<IStdDB> db = Db();
    if (SetKeyFields(aDaten, aFilterIndex, filterKey) && db && (bFirst ? db->GetFirstRec(this) : db->GetLastRec(this))) {
        FLastFilterKey = filterKey;
        // FUniqueIndex has lost its flag. With the flag still on and bDaten false, GetKey would
        // copy the caller's record over the record just found.
        return GetKey(aDaten, FUniqueIndex, bDaten);
    }
    if (bDaten) ResetRecord(aDaten);
    return {};
}

string255 TStdTbCore::GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                                  bool bDaten)
{
    return FirstLastKey(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, bDaten, true, true);
}

// Takes a constant filter key, so a key built from the record is not handed back. A caller who
// wants to step on with a flagged index needs the overload above; GetLastKey behaves in the same
// way.
string255 TStdTbCore::GetFirstKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                  bool bDaten)
{
    string255 key = aFilterKey;
    return GetFirstKey(aDaten, aUniqueIndex, aFilterIndex, key, bDaten);
}

string255 TStdTbCore::GetLastKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                 bool bDaten)
{
    string255 key = aFilterKey;
    return FirstLastKey(aDaten, aUniqueIndex, aFilterIndex, key, bDaten, false, false);
}

// Prepares two images for a step on the key index: the filter pattern in FPLastRecord and the
// starting entry in FPCurrentRecord. The pattern comes first because both are built in the same
// buffer. False means the table refused one of the keys.
bool TStdTbCore::PrepareStep(char aFilterIndex, const string255& aFilterMask, const string255& aFoundKey,
                             std::int32_t aPos)
{
    // The filter pattern the database keeps the step inside.
    ClearDbRecord();
    if (!SetKeyFields(aFilterIndex, aFilterMask)) return false;
    if (FPLastRecord) std::memcpy(FPLastRecord.get(), FPCurrentRecord, FCurrentBufferSize);
    // The entry the step starts from: the found key and its position.
    ClearDbRecord();
    if (!SetKeyFields(aFilterIndex, aFoundKey)) return false;
    // Stored last, since clearing the buffer for the found key would have set the position to
    // zero.
    StorePos(FPCurrentRecord, aPos);
    return true;
}

string255 TStdTbCore::NextPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                      const string255& aFilterKey, bool bDaten, bool bForward)
{
    // A scan continues only with the filter key that started it.
    if (aFilterKey.bytes() != FLastFilterKey.bytes()) return {};
    ComPtr<IStdDB> db = Db();
    if (!db || !FPCurrentRecord) return {};
    FFilterIndex = Masked(aFilterIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    FCurrentFilterKey = aFilterKey;
    // The step starts at the record found last, which the record buffer still holds: its key on
    // the filter index and its position (the caller's record may not hold it: bDaten false).
    const std::string found(reinterpret_cast<const char*>(FPCurrentRecord), FCurrentBufferSize);
    // Saved together with the record bytes, as the filter pattern is about to be built in the same
    // buffer.
    const std::int32_t pos = FCurrentRecordPos;
    ClearDbRecord();
    if (!SetKeyFields(FFilterIndex, aFilterKey)) return {};
    if (FPLastRecord) std::memcpy(FPLastRecord.get(), FPCurrentRecord, FCurrentBufferSize);
    std::memcpy(FPCurrentRecord, found.data(), found.size());
    StorePos(FPCurrentRecord, pos);
    // At the end of the range the result is empty and the caller's record stays untouched; unlike
    // a failed first or last read, nothing resets it.
    if (!(bForward ? db->GetNextRec(this) : db->GetPreviousRec(this))) return {};
    return GetKey(aDaten, FUniqueIndex, bDaten);
}

string255 TStdTbCore::GetNextKey(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey,
                                 bool bDaten)
{
    return NextPreviousKey(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, bDaten, true);
}

string255 TStdTbCore::GetPreviousKey(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                     const string255& aFilterKey, bool bDaten)
{
    return NextPreviousKey(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, bDaten, false);
}

// Starts a scan over index entries: the answer is the result key the database leaves in the table,
// and no record is copied to the caller. The index is masked before use, so a flag has no effect
// and the filter key must be given.
string255 TStdTbCore::FirstLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                     const string255& aFilterKey, bool bFirst)
{
    FLastFilterKey.Clear();
    FCurrentFilterKey = aFilterKey;
    FCurrentRecordPos = kStdTbNoRecordPos;
    FFilterIndex = Masked(aFilterIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    ZeroDbRecord();
    ComPtr<IStdDB> db = Db();
    // The caller's record only lends the fields around the key; it is never written.
    if (!SetKeyFields(aDaten, FFilterIndex, aFilterKey) || !db) return {};
    if (!(bFirst ? db->GetFirstKey(this) : db->GetLastKey(this))) return {};
    FLastFilterKey = aFilterKey;
    return sUniqueResultKey;
}

// Moves one entry on from sFilterResultKey and FCurrentRecordPos, which the previous key call left
// in the table. A call in between that changes them also moves the starting point. As in
// NextPreviousKey, a filter key other than the one that began the scan gives an empty result.
string255 TStdTbCore::NextPreviousKeyEx(void* /*aDaten*/, char aUniqueIndex, char aFilterIndex,
                                        const string255& aFilterKey, bool bForward)
{
    if (aFilterKey.bytes() != FLastFilterKey.bytes()) return {};
    ComPtr<IStdDB> db = Db();
    if (!db) return {};
    FFilterIndex = Masked(aFilterIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    FCurrentFilterKey = aFilterKey;
    // Positioned on a record of our own from the key found last: the caller's record stays as
    // it is.
    if (!PrepareStep(FFilterIndex, aFilterKey, UnmarkedKey(sFilterResultKey), FCurrentRecordPos)) return {};
    if (!(bForward ? db->GetNextKey(this) : db->GetPreviousKey(this))) return {};
    return sUniqueResultKey;
}

string255 TStdTbCore::GetFirstKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey)
{
    return FirstLastKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, true);
}

string255 TStdTbCore::GetNextKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey)
{
    return NextPreviousKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, true);
}

string255 TStdTbCore::GetLastKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex, const string255& aFilterKey)
{
    return FirstLastKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, false);
}

string255 TStdTbCore::GetPreviousKeyEx(void* aDaten, char aUniqueIndex, char aFilterIndex,
                                       const string255& aFilterKey)
{
    return NextPreviousKeyEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, false);
}

// Reads straight into the record object's memory, so the object must stay alive and large enough
// for a table record. Without an object the result is empty and no scan starts.
string255 TStdTbCore::GetFirstRecord(IAvaRecord* ARecord, char aUniqueIndex, char aFilterIndex,
                                     string255& aFilterKey)
{
    if (!ARecord) return {};
    return GetFirstKey(ARecord->RecordPointer(), aUniqueIndex, aFilterIndex, aFilterKey, true);
}

string255 TStdTbCore::GetNextRecord(IAvaRecord* ARecord, char aUniqueIndex, char aFilterIndex,
                                    const string255& aFilterKey)
{
    if (!ARecord) return {};
    return GetNextKey(ARecord->RecordPointer(), aUniqueIndex, aFilterIndex, aFilterKey, true);
}

// Steps over index entries with the place kept by the caller in pos and aResultFilterKey. A pos of
// 0 begins at the first entry, or at the last when moving back. If that finds position 37, passing
// 37 and the returned filter key continues from there. When nothing is found both arguments keep
// their values, so the caller still holds the last good place.
string255 TStdTbCore::MoveToKey(char aUniqueIndex, char aFilterIndex, const AnsiString& aFilterMask,
                                std::int32_t& pos, AnsiString& aResultFilterKey, bool bForward)
{
    // This also ends a scan begun with GetFirstKey or GetFirstKeyEx under a non-empty filter key:
    // its next step no longer finds its filter key.
    FLastFilterKey.Clear();
    FCurrentRecordPos = pos;
    FFilterIndex = Masked(aFilterIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    const string255 mask = string255::From(aFilterMask);
    FCurrentFilterKey = mask;
    // Removes the pattern of an earlier scan. PrepareStep writes a new one for a step, while the
    // start at pos 0 leaves it zero.
    if (FPLastRecord) std::memset(FPLastRecord.get(), 0, FCurrentBufferSize);
    ComPtr<IStdDB> db = Db();
    if (!db || !FPCurrentRecord) return {};
    bool found = false;
    if (pos != 0) {
        if (!PrepareStep(FFilterIndex, mask, string255::From(aResultFilterKey), pos)) return {};
        found = bForward ? db->GetNextKey(this) : db->GetPreviousKey(this);
    } else {
        ZeroDbRecord();
        if (!SetKeyFields(FFilterIndex, mask)) return {};
        StorePos(FPCurrentRecord, FCurrentRecordPos);
        found = bForward ? db->GetFirstKey(this) : db->GetLastKey(this);
    }
    if (!found) return {};
    // Cut before the marker, so the caller holds only the key part, ready to be passed in as the
    // starting key of the next step.
    aResultFilterKey = KeyBeforeMarker(sFilterResultKey);
    pos = FCurrentRecordPos;
    return sUniqueResultKey;
}

string255 TStdTbCore::MoveToNextKey(char aUniqueIndex, char aFilterIndex, const AnsiString& aFilterMask,
                                    std::int32_t& pos, AnsiString& aResultFilterKey)
{
    return MoveToKey(aUniqueIndex, aFilterIndex, aFilterMask, pos, aResultFilterKey, true);
}

string255 TStdTbCore::MoveToPriorKey(char aUniqueIndex, char aFilterIndex, const AnsiString& aFilterMask,
                                     std::int32_t& pos, AnsiString& aResultFilterKey)
{
    return MoveToKey(aUniqueIndex, aFilterIndex, aFilterMask, pos, aResultFilterKey, false);
}

// Lets the database fill the caller's list with the sequence numbers of the records under the
// filter. False covers a missing list or database, a refused key and a failed read alike.
bool TStdTbCore::GetSequenceNos(void* aDaten, char aFilterIndex, const string255& aFilterKey,
                                std::vector<std::int32_t>* aList)
{
    FFilterIndex = Masked(aFilterIndex);
    FCurrentFilterKey = aFilterKey;
    ZeroDbRecord();
    ComPtr<IStdDB> db = Db();
    if (!aList || !db || !SetKeyFields(aDaten, aFilterIndex, aFilterKey)) return false;
    return db->GetSequenceNumbers(this, aList);
}

string255 TStdTbCore::SetSequenceNo(char aUniqueIndex, char aFilterIndex, std::int32_t pos,
                                    AnsiString& aResultFilterKey)
{
    // GetRecAbsolute is given nothing but the table, so the wanted position has to be in place
    // before the call.
    FCurrentRecordPos = pos;
    FLastFilterKey.Clear();
    FFilterIndex = Masked(aFilterIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    ZeroDbRecord();
    ComPtr<IStdDB> db = Db();
    if (!db || !db->GetRecAbsolute(this)) return {};
    // Both keys built from the record read.
    const string255 result = GetKey(nullptr, FUniqueIndex, false);
    // With a null record DataMove does nothing, so this key and the one above come from the same
    // unchanged buffer.
    aResultFilterKey = GetKey(nullptr, FFilterIndex, false).ansi();
    return result;
}

// A result of 0 has two meanings, told apart by nLastError: with 0 there, no record was counted or
// the table refused the key; any other code means the count failed.
std::int32_t TStdTbCore::GetRecCount(void* aDaten, char aFilterIndex, const string255& aFilterKey)
{
    FFilterIndex = Masked(aFilterIndex);
    FCurrentFilterKey = aFilterKey;
    ZeroDbRecord();
    nLastError = 0;
    ComPtr<IStdDB> db = Db();
    if (!db) {
        nLastError = DKE_DbNotOpen;
        return 0;
    }
    if (!SetKeyFields(aDaten, aFilterIndex, aFilterKey)) return 0;
    const std::int32_t count = db->GetRecordCount(this);
    nLastError = db->GetError();
    return nLastError == 0 ? count : 0;
}

// Tells whether a record matches, without touching a record of the caller. When the question
// cannot be answered, for want of a registry, database or record or because of an exception, the
// answer is true, so only false is a definite statement.
bool TStdTbCore::ExistsRec(char aFilterIndex, const AnsiString& aFilterMask)
{
    ComPtr<IRegisterTableProvider> registry = RegisterTableProvider();
    ComPtr<IStdDB> db = Db();
    if (!registry || !db) return true;
    ComPtr<IAvaRecord> record = registry->NewRecord(db->GetDbTyp(), FTableType);
    if (!record) return true;
    try {
        // A scratch copy for GetRec to write into, as long as the larger of the table's buffer and
        // the new record, so that the copy below cannot run past its end.
        std::vector<std::uint8_t> buffer(
            std::max<std::size_t>({FCurrentBufferSize, static_cast<std::size_t>(std::max(record->RecordSize(), 0))}));
        if (record->RecordPointer() && record->RecordSize() > 0)
            std::memcpy(buffer.data(), record->RecordPointer(), static_cast<std::size_t>(record->RecordSize()));
        return GetRec(buffer.data(), aFilterIndex, string255::From(aFilterMask)) == 0;
    } catch (std::exception& e) {
        ShowExceptionAt(e, kStdTbExistsRecTag);
        return true;
    }
}

bool TStdTbCore::TableExist()
{
    ComPtr<IStdDB> db = Db();
    return db && db->TableExist(this);
}

// Asks only whether the key exists. The caller's record lends its fields to the buffer and is not
// written.
bool TStdTbCore::FindByKey(void* aDaten, char aIndex, const string255& aKey)
{
    FFilterIndex = Masked(aIndex);
    FCurrentFilterKey = aKey;
    ZeroDbRecord();
    ComPtr<IStdDB> db = Db();
    if (!db || !SetKeyFields(aDaten, aIndex, aKey)) return false;
    return db->KeyMatch(this);
}

// Decides for UpDateRec between changing and inserting: only a key of the index's full length can
// belong to a stored record. With the flag, the key is rebuilt from the record and trimmed; if the
// index is 8 wide and 5 bytes remain, the answer is false without a search.
bool TStdTbCore::FindByRecordKey(void* aDaten, char aIndex, const string255& aKey)
{
    if (HasFlag(aIndex)) {
        const char index = Masked(aIndex);
        // Built from the record buffer, which the caller has filled.
        string255 key = GetKey(aDaten, index, false);
        if (HasFill(key)) key = TrimKey(key);
        if (GetLenIndex(index) != static_cast<std::int32_t>(key.size())) return false;
        return FindByKey(aDaten, index, key);
    }
    // A partial key never matches.
    if (aKey.empty() || aKey[0] == DK_FILL_CHAR || GetLenIndex(aIndex) != static_cast<std::int32_t>(aKey.size()))
        return false;
    return FindByKey(aDaten, aIndex, aKey);
}

// Common part of the record and key batches. A flagged filter index builds the filter key from the
// record and hands it back through aFilterKey. The database calls return 0 for success.
bool TStdTbCore::FetchBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey, bool bKeys)
{
    // The previous batch goes before the new one is known to succeed, so its pointers are dead
    // even when this call fails.
    FreeBatchBuffer();
    FBatchBufferCount = 0;
    FLastFilterKey.Clear();
    FCurrentRecordPos = kStdTbNoRecordPos;
    FFilterIndex = Masked(aFilterIndex);
    FUniqueIndex = bKeys ? kStdTbNoUniqueIndex : Masked(aUniqueIndex);
    FCurrentFilterKey = aFilterKey;
    ZeroDbRecord();
    if (HasFlag(aFilterIndex)) {
        aFilterKey = GetKey(aDaten, aFilterIndex, false);
        FCurrentFilterKey = aFilterKey;
    }
    ComPtr<IStdDB> db = Db();
    if (!db || !SetKeyFields(aDaten, aFilterIndex, aFilterKey)) return false;
    return (bKeys ? db->GetBatchKeys(this) : db->GetBatchRecordsEx(this)) == 0;
}

// The buffer stays the table's property and lasts until the next batch call or FreeBatchBuffer;
// the caller must not free it. On failure the outputs are null and 0.
bool TStdTbCore::GetBatchEx(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                            std::uint8_t*& aBuffer, std::int32_t& aCount)
{
    const bool ok = FetchBatch(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, false);
    aBuffer = ok ? FBatchBuffer : nullptr;
    aCount = ok ? FBatchBufferCount : 0;
    return ok;
}

// Appends one pointer for each record to the list and leaves earlier entries in place. The
// pointers lead into the table's batch buffer, so they must be used or copied before the next
// batch.
bool TStdTbCore::GetBatch(void* aDaten, char aUniqueIndex, char aFilterIndex, string255& aFilterKey,
                          std::vector<std::uint8_t*>* aList)
{
    if (!aList) return false;
    std::uint8_t* buffer = nullptr;
    std::int32_t count = 0;
    const TProfileRecords profile = TProfileRecords::Running();
    {
        // The inner block ends this measurement before the listing starts, so the two times do not
        // overlap.
        TProfileScope fetch(profile[kStdTbProfileBatchFetch]);
        if (!GetBatchEx(aDaten, aUniqueIndex, aFilterIndex, aFilterKey, buffer, count)) return false;
    }
    TProfileScope listing(profile[kStdTbProfileBatchList]);
    const auto step = static_cast<std::size_t>(std::max(TbRecLen(), 0));
    aList->reserve(aList->size() + static_cast<std::size_t>(count));
    // Records lie one behind the other without gaps: with a table length of 100 the third one, i =
    // 2, starts at byte 200.
    for (std::int32_t i = 0; i < count; ++i) aList->push_back(buffer + static_cast<std::size_t>(i) * step);
    return true;
}

bool TStdTbCore::GetKeyBatchEx(void* aDaten, char aFilterIndex, string255& aFilterKey, std::uint8_t*& aBuffer,
                               std::int32_t& aCount)
{
    const bool ok = FetchBatch(aDaten, kStdTbNoUniqueIndex, aFilterIndex, aFilterKey, true);
    aBuffer = ok ? FBatchBuffer : nullptr;
    aCount = ok ? FBatchBufferCount : 0;
    return ok;
}

// Gives the keys as separate strings, which is why the batch buffer can be freed before returning.
// The list is replaced on success, not extended as in GetBatch, and stays as it was when the fetch
// fails.
bool TStdTbCore::GetKeyBatch(void* aDaten, char aFilterIndex, string255& aFilterKey, std::vector<AnsiString>* aList)
{
    if (!aList) return false;
    std::uint8_t* buffer = nullptr;
    std::int32_t count = 0;
    const bool ok = GetKeyBatchEx(aDaten, aFilterIndex, aFilterKey, buffer, count);
    if (ok) {
        const auto width = static_cast<std::size_t>(std::max(GetLenIndex(Masked(aFilterIndex)), 0));
        aList->clear();
        aList->reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            // Keys have no separators; the index width alone divides them. With width 8 the third
            // key covers bytes 16 to 23, and fill or trailing bytes stay in it.
            const char* key = reinterpret_cast<const char*>(buffer) + static_cast<std::size_t>(i) * width;
            aList->push_back(AnsiString::FromBytes(std::string_view(key, width)));
        }
    }
    FreeBatchBuffer();
    return ok;
}

// Runs one database call over a whole list of input records. The same index serves as filter and
// unique index, and no filter key applies.
bool TStdTbCore::GetBatchMulti(char aUniqueIndex, std::vector<std::vector<std::uint8_t>>* aInput,
                               std::vector<std::vector<std::uint8_t>>* aOutput)
{
    if (!aInput || !aOutput) return false;
    FLastFilterKey.Clear();
    FCurrentFilterKey.Clear();
    FCurrentRecordPos = kStdTbNoRecordPos;
    FFilterIndex = Masked(aUniqueIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    ZeroDbRecord();
    ComPtr<IStdDB> db = Db();
    if (!db) return false;
    // Lent only after the checks above, so an early return leaves both lists alone. The result is
    // worked out before the guards end, and they then swap the rows back to the caller.
    const TLentList input(FInBatchList, *aInput);
    const TLentList output(FBatchList, *aOutput);
    return db->GetBatchMultiRecords(this) == 0;
}

bool TStdTbCore::GetBatchFromKeys(char aUniqueIndex, const std::vector<AnsiString>* aKeys,
                                  std::vector<std::vector<std::uint8_t>>* aOutput)
{
    if (!aKeys || !aOutput) return false;
    FLastFilterKey.Clear();
    FFilterIndex = Masked(aUniqueIndex);
    FUniqueIndex = Masked(aUniqueIndex);
    FCurrentFilterKey.Clear();
    FTbPhysRecLen = -1;
    FCurrentRecordPos = kStdTbNoRecordPos;
    // No keys is a success without a database call, and the output list then keeps what it held.
    if (aKeys->empty()) return true;
    ComPtr<IStdDB> db = Db();
    if (!db) return false;
    const TLentKeys keys(FInKeyList, *aKeys);
    const TLentList output(FBatchList, *aOutput);
    return db->GetBatchRecordsFromKeys(this) == 0;
}

// Without a database or its data object the table counts as unchanged.
bool TStdTbCore::IsChanged()
{
    ComPtr<IStdDB> db = Db();
    IStdDBData* data = db ? db->GetDbData() : nullptr;
    return data && data->IsTableChanged(this);
}

// --- writing ---------------------------------------------------------------------------------

string255 TStdTbCore::UpDateRec(void* aDaten, char aIndex, const string255& aKey)
{
    // Stays empty unless a write path returns a key; the caller then gets the reply key instead. A
    // returned key is therefore no proof of a write, and nLastError has to be read as well.
    string255 result{};
    string255 key = aKey;
    if (HasFlag(aIndex)) {
        key = GetKey(aDaten, aIndex, false);
        if (HasFill(key)) key = TrimKey(key);
    }
    // The key as it stands after building and trimming, kept as the answer for the ways out on
    // which nothing is written.
    const string255 reply = key;
    nLastError = 0;
    if (!ValidateRecordBeforeUpdate(aDaten)) return reply;
    ComPtr<IStdDB> db = Db();
    if (!db) return reply;
    // A write lock the database refuses: nothing written, its code in LastError.
    if (const std::int32_t code = db->LockDb(true)) {
        nLastError = code;
        return reply;
    }
    // Keeps a copy of a kernel exception beyond its catch block, so that it can be handled once
    // the lock is released.
    std::unique_ptr<EDbKernelException> caught;
    bool concurrent = false;
    try {
        if (FindByRecordKey(aDaten, aIndex, key))
            result = UpdateExisting(aDaten, aIndex, key);
        else
            result = InsertNew(aDaten, aIndex, key);
    } catch (const EDbKernelConcurrencyException& e) {
        // Copied as the concurrency type and not as its base, because ConfirmOverwrite casts back
        // to it to get the other user and the time. For the same reason this handler stands before
        // the one for the base type.
        auto copy = std::make_unique<EDbKernelConcurrencyException>(e.Message());
        copy->Assign(&e);
        caught = std::move(copy);
        concurrent = true;
    } catch (const EDbKernelException& e) {
        caught = std::make_unique<EDbKernelException>(e.Message());
        caught->Assign(&e);
    } catch (...) {
        // Exceptions of other types go on to the caller, but the write lock must not stay behind.
        db->UnLockDb();
        throw;
    }
    db->UnLockDb();
    // The question and the report come after the lock: the user may take his time.
    if (caught && concurrent) {
        if (ConfirmOverwrite(*caught)) {
            // Repeats the whole write, with lock and look-up, while ForceUpdate is on. It starts
            // from the key already built, and the guard switches the force off before this call
            // returns.
            TForceUpdateGuard force(*this);
            result = UpDateRec(aDaten, aIndex, key);
        }
    } else if (caught) {
        ReportDbError(*caught);
    } else {
        ValidateRecordAfterUpdate(aDaten);
    }
    return result.empty() ? reply : result;
}

// Puts the stored record into the caller's record, replacing the caller's changes, and returns its
// key. If the record cannot be found or read the fallback key comes back; an exception is shown
// and not passed on.
string255 TStdTbCore::StoredByOther(void* aDaten, char aIndex, const string255& aKey, const string255& aFallback)
{
    string255 result = aFallback;
    try {
        ComPtr<IStdDB> db = Db();
        if (db && FindByRecordKey(aDaten, aIndex, aKey) && SetKeyFields(aDaten, aIndex, aKey) && db->GetFirstRec(this))
            result = GetKey(aDaten, aIndex, true);
    } catch (std::exception& e) {
        ShowExceptionAt(e, kStdTbStoredByOtherTag);
    }
    return result;
}

// The one record buffer serves twice: the new image is built in it and saved aside, then the
// stored record is read into it for comparison and undo, and at last the new image returns for the
// write. An empty result means that no record was written or returned.
string255 TStdTbCore::UpdateExisting(void* aDaten, char aIndex, const string255& aKey)
{
    nLastError = 0;
    FFilterIndex = Masked(aIndex);
    FUniqueIndex = Masked(aIndex);
    FCurrentFilterKey = aKey;
    ClearDbRecord();
    ComPtr<IStdDB> db = Db();
    if (!db || !SetKeyFields(aDaten, aIndex, aKey)) return {};
    // Remembered because reading the stored record can change FActualRecordSize, and the write
    // must use the new record's own length.
    const std::int32_t newLength = FActualRecordSize;
    std::vector<std::uint8_t> fresh;
    try {
        // Without memory for the copy the update is given up before anything is changed.
        fresh.assign(FPCurrentRecord, FPCurrentRecord + std::max(newLength, 0));
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (!db->GetFirstRec(this)) return {};
    // The stored record may be longer (variable-length tables): compare over the longer one.
    if (fresh.size() < static_cast<std::size_t>(std::max(FActualRecordSize, 0)))
        fresh.resize(static_cast<std::size_t>(FActualRecordSize));
    string255 result{};
    // Equal data needs no write. The caller still gets the record back, with the header of the new
    // image but the position of the stored record, and the same key as after a write.
    if (IsEqualRecord(fresh.data(), FPCurrentRecord)) {
        const std::int32_t pos = LoadPos(FPCurrentRecord);
        SetTbVarRecLen(newLength);
        std::memcpy(FPCurrentRecord, fresh.data(), static_cast<std::size_t>(std::max(newLength, 0)));
        StorePos(FPCurrentRecord, pos);
        return GetKey(aDaten, aIndex, true);
    }
    TUndoRedo* undo = PeekUndoRedo();
    std::vector<std::uint8_t> before;
    // Must be taken here, as the next lines replace the stored record in the buffer with the new
    // one.
    if (undo && undo->Active()) before.assign(FPCurrentRecord, FPCurrentRecord + std::max(FActualRecordSize, 0));
    SetTbVarRecLen(newLength);
    std::memcpy(FPCurrentRecord, fresh.data(), static_cast<std::size_t>(std::max(newLength, 0)));
    // At most two tries. Only DKE_CacheFlushRepeat2 on the first leads to a flush and a second;
    // the same code again, or a different one, ends the loop and stays in nLastError.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        nLastError = 0;
        if (db->UpDateRec(this)) {
            result = GetKey(aDaten, aIndex, true);
            // Runs while the buffer still holds the record just written, which PushUndo copies as
            // the state after the change.
            if (undo && undo->Active()) PushUndo(urkUpdate, std::move(before));
            break;
        }
        const std::int32_t code = db->GetError();
        if (code == DKE_RecordLockedByOther && db->OtherUserLocked()) {
            // The record as the other user keeps it goes back to the caller.
            result = StoredByOther(aDaten, aIndex, aKey, aKey);
            nLastError = code;
            break;
        }
        if (code != DKE_CacheFlushRepeat2 || attempt == 2) {
            nLastError = code;
            break;
        }
        db->Flush();
    }
    if (IStdDBData* data = db->GetDbData()) data->SetbFlushed(false);
    return result;
}

// Gets a key first, then loads the buffer with it and writes. Callers see the new Id in the
// returned key or, where the record goes back to them, in the record itself.
string255 TStdTbCore::InsertNew(void* aDaten, char aIndex, const string255& aKey)
{
    nLastError = 0;
    FFilterIndex = Masked(aIndex);
    FUniqueIndex = Masked(aIndex);
    FCurrentFilterKey = aKey;
    ZeroDbRecord();
    ComPtr<IStdDB> db = Db();
    if (!db) return {};
    const string255 newKey = TrimKey(GetNewKey(aDaten, aIndex, aKey));
    string255 result{};
    bool inserted = false;
    // No key could be formed, so nothing is inserted and the given key is the answer. If that is
    // empty too, the failure report below appears.
    if (newKey.empty()) {
        result = aKey;
    } else if (SetKeyFields(aDaten, aIndex, newKey)) {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            if (db->InsertRec(this)) {
                result = GetKey(aDaten, aIndex, true);
                inserted = true;
                break;
            }
            const std::int32_t code = db->GetError();
            if (code == DKE_RecordLockedByOther && db->OtherUserLocked()) {
                result = StoredByOther(aDaten, aIndex, aKey, aKey);
                nLastError = code;
                break;
            }
            // Unlike an update, a first failure with any code other than a lock by another user is
            // followed by a flush and one repetition; only the second failure sets nLastError.
            if (attempt == 1) {
                db->Flush();
                continue;
            }
            nLastError = code;
        }
        if (IStdDBData* data = db->GetDbData()) data->SetbFlushed(false);
    }
    if (inserted) PushInsertUndo();
    // A record locked by another user normally leaves a key in the result and so is not reported
    // here. The message is for a refused key or two failed tries that left no result.
    if (!inserted && result.empty())
        ReportErrorHook(cLoadStr(kStdTbInsertFailedText) + "\r\n" +
                        Format(kStdTbInsertRecordFormat, {std::string(ClassName()), db->GetDBFile()}));
    return result;
}

string255 TStdTbCore::GetNewKey(void* aDaten, char aIndex, const string255& aKey)
{
    ComPtr<IStdDB> db = Db();
    if (!db) return {};
    db->CacheClear();
    const bool byId = Masked(aIndex) == '1';
    if (!byId) {
        // Written by another index: the record's own Id is kept when it has one; else it is
        // numbered as on index '1'. The key on aIndex stays the one given (built from the record
        // with the flag).
        SetKeyFields(aDaten, kStdTbFromRecord, {});
        const string255 own = KeyString('1');
        // The record's own Id counts only when it has the full index length and no fill character;
        // otherwise a new number is drawn.
        if (own.size() != static_cast<std::size_t>(GetLenIndex('1')) || HasFill(own)) {
            const string255 id = NextId(aDaten, {});
            if (id.empty()) return {};
            // The search in NextId left other contents in the buffer. Passing aDaten loads the
            // caller's fields again before the new Id is set over them.
            SetKeyFields(aDaten, '1', id);
        }
        // InsertNew fills the buffer from aDaten once more, so an Id that was only in the buffer
        // would be lost.
        DataMove(FPCurrentRecord, aDaten, true, kStdTbFromRecord);
        return HasFlag(aIndex) || aKey.empty() ? KeyString(Masked(aIndex)) : aKey;
    }
    const string255 newKey = NextId(aDaten, aKey);
    if (newKey.empty()) return {};
    SetKeyFields(aDaten, Masked(aIndex), newKey);
    // With the flag InsertNew takes the key from the record alone, so the new Id has to be written
    // there. With a plain index it sets the key itself.
    if (HasFlag(aIndex)) DataMove(FPCurrentRecord, aDaten, true, aIndex);
    return newKey;
}

// Draws the next number from the highest Id under the filter aKey: after 41 comes 42. Where no
// record exists the given key is used, or 1 if that holds no number. An empty result means no Id
// can be given. The search overwrites the record buffer, so callers load it again afterwards.
string255 TStdTbCore::NextId(void* aDaten, const string255& aKey)
{
    ComPtr<IStdDB> db = Db();
    const string255 last = GetLastKey(aDaten, '1', '1', aKey, false);
    if (!last.empty()) {
        const std::int32_t id = KeyToInt(last, kStdTbIdWidth, 1);
        const std::int32_t newId = id == DK_L_NULL ? 1 : id + 1;
        // The id after 2147483646 would be the null value: no key.
        if (newId == DK_L_NULL) return {};
        return string255::From(IntToKey(kStdTbIdWidth, newId));
    }
    // No last key can mean an empty range or a failed read. Only no error or DKE_NoRecordFound
    // count as empty; numbering after a real failure could hand out an Id already in use.
    const std::int32_t code = db ? db->GetError() : 0;
    if (code != 0 && code != DKE_NoRecordFound) return {};
    const string255 given = string255::FromBytes(aKey.bytes().substr(0, kStdTbIdWidth));
    if (KeyToInt(given, kStdTbIdWidth, 1) == DK_L_NULL) return string255::From(IntToKey(kStdTbIdWidth, 1));
    return given;
}

// Records a finished write for undo. It takes the new state from the record buffer, so it must be
// called before the buffer is used for anything else. An insert passes an empty before-image.
// Without an active undo list nothing is kept.
void TStdTbCore::PushUndo(TUndoRedoItemKind aKind, std::vector<std::uint8_t> aBefore)
{
    TUndoRedo* undo = PeekUndoRedo();
    ComPtr<IStdDB> db = Db();
    if (!undo || !undo->Active() || !db) return;
    auto item = std::make_unique<TDBUndoRedoItem>();
    item->Kind = aKind;
    item->DBFile = AddBackslash(db->GetDbPath()) + db->GetDBFile();
    item->DBType = db->GetDbTyp();
    item->TBType = FTableType;
    item->StaticLen = TbStaticRecLen();
    item->BeforeData = std::move(aBefore);
    item->AfterData.assign(FPCurrentRecord, FPCurrentRecord + std::max(FActualRecordSize, 0));
    undo->Push(std::move(item));
}

void TStdTbCore::PushInsertUndo() { PushUndo(urkInsert, {}); }

// Asks the user whether to write over another user's change. An exception that is not of the
// concurrency type still gives a question, with an empty id and the time 0.0.
bool TStdTbCore::ConfirmOverwrite(const EDbKernelException& E)
{
    const auto* concurrent = dynamic_cast<const EDbKernelConcurrencyException*>(&E);
    const std::string id = concurrent ? concurrent->ModifiedById() : std::string();
    const std::string when = DK_DateTimeText(concurrent ? concurrent->ModifiedDateTime() : 0.0);
    const std::string text = Format(kStdTbOverwriteQuestion, {E.DbFile(), std::string(ClassName()), when,
                                                               OverwriteUserName(id)});
    return IsPositiveAnswer(ModulMessageDlg(text, 0, kStdTbOverwriteKind));
}

void TStdTbCore::ReportDbError(EDbKernelException& E)
{
    ShowExceptionAt(E, "");
    ModulDebugOut(Format(kStdTbDbErrorFormat, {std::string(DK_DatabaseOperationName(E.DbOperation())), E.DbFile(),
                                               std::string(ClassName()), E.Message()}));
}

// Deletes the record with the given key; a flag on the index is dropped. True means that no error
// was recorded, not that a record was removed: a refused key or an absent database returns true as
// well.
bool TStdTbCore::DeleteRec(char aIndex, const string255& aFilterKey)
{
    nLastError = 0;
    FFilterIndex = Masked(aIndex);
    FUniqueIndex = Masked(aIndex);
    FCurrentFilterKey = aFilterKey;
    ZeroDbRecord();
    // The key fields set once: the check that the key reads back works on them.
    if (!SetKeyFields(FFilterIndex, aFilterKey)) return true;
    // The key the check builds serves the database's look-up of the record while the buffer
    // holds what it was built from (GetKeyString); it is forgotten however the delete ends.
    const TDeleteKeyScopeOf deleteKey(FDeleteKey);
    if (FFilterIndex != '0') {
        string255 built = KeyString(FFilterIndex);
        // Key fields may be unable to hold the given key exactly. Comparing the key built from
        // them prevents a search for, and the deletion of, a different record. Index '0' is left
        // out of this check.
        if (!BuiltKeyReadsBack(built, aFilterKey)) {
            nLastError = DKE_NoRecordFound;
            return false;
        }
        if (FPCurrentRecord && FCurrentBufferSize > 0) {
            FDeleteKey.Record.assign(FPCurrentRecord, FPCurrentRecord + FCurrentBufferSize);
            FDeleteKey.Buffer = FPCurrentRecord;
            FDeleteKey.Index = FFilterIndex;
            FDeleteKey.Key = built;
            // Set after the other fields, so an exception while the buffer is copied cannot leave
            // a half-filled key marked as valid.
            FDeleteKey.Valid = true;
        }
    }
    ComPtr<IStdDB> db = Db();
    if (!db) return true;
    if (const std::int32_t code = db->LockDb(true)) {
        nLastError = code;
        return false;
    }
    try {
        if (!db->DeleteRec(this)) nLastError = db->GetError();
        if (IStdDBData* data = db->GetDbData()) data->SetbFlushed(false);
    } catch (...) {
        db->UnLockDb();
        throw;
    }
    db->UnLockDb();
    return nLastError == 0;
}

// Puts the key into the current buffer and checks what comes back, so the buffer's key fields are
// changed by the call. Index '0' and a key the table refuses pass without comparison.
bool TStdTbCore::KeyReadsBack(char aIndex, const string255& aKey)
{
    const char index = Masked(aIndex);
    if (index == '0' || !SetKeyFields(index, aKey)) return true;
    return BuiltKeyMatches(index, aKey);
}

bool TStdTbCore::BuiltKeyMatches(char aIndex, const string255& aKey) { return BuiltKeyReadsBack(KeyString(aIndex), aKey); }

// The built key must begin with the given one, and only spaces or 0x04 bytes may follow. For "AB"
// a built "AB" plus two spaces passes, while "AB C" and "A" fail. An empty built key passes, as
// there is nothing to compare.
bool TStdTbCore::BuiltKeyReadsBack(const string255& aBuilt, const string255& aKey)
{
    const std::string_view key = aKey.bytes();
    const std::string_view back = aBuilt.bytes();
    if (back.empty()) return true;
    if (back.size() < key.size() || back.substr(0, key.size()) != key) return false;
    // With equal lengths the search starts at the end and finds nothing, which gives the wanted
    // true.
    return back.find_first_not_of(std::string_view(" \x04", 2), key.size()) == std::string_view::npos;
}

// Locks one record by its Id on index '1'. A result of 0 also comes back when no lock was tried:
// for an empty key, one starting with the fill character, a missing database or a refused key.
std::int32_t TStdTbCore::LockRec(const string255& aKey)
{
    if (aKey.empty() || aKey[0] == DK_FILL_CHAR) return 0;
    FCurrentFilterKey = aKey;
    ComPtr<IStdDB> db = Db();
    if (!db || !SetKeyFields('1', aKey)) return 0;
    return db->Lock(this);
}

// Counterpart of LockRec with the same tests, so a key that was passed over there is passed over
// here too.
std::int32_t TStdTbCore::UnLockRec(const string255& aKey)
{
    if (aKey.empty() || aKey[0] == DK_FILL_CHAR) return 0;
    FCurrentFilterKey = aKey;
    ComPtr<IStdDB> db = Db();
    if (!db || !SetKeyFields('1', aKey)) return 0;
    return db->UnLock(this);
}

// Updates many records in one database call. An empty key or input list counts as done and returns
// true before the database is looked for.
bool TStdTbCore::UpdateBatch(const std::vector<AnsiString>* aKeys, std::vector<std::vector<std::uint8_t>>* aInput)
{
    if (!aKeys || !aInput) return false;
    FLastFilterKey.Clear();
    FCurrentRecordPos = kStdTbNoRecordPos;
    FTbPhysRecLen = -1;
    FCurrentFilterKey.Clear();
    if (aKeys->empty() || aInput->empty()) return true;
    ComPtr<IStdDB> db = Db();
    if (!db) return false;
    const TLentKeys keys(FInKeyList, *aKeys);
    // The rows are swapped in, not copied. Whatever the database changes in them is in the
    // caller's list afterwards, also when the call fails.
    const TLentList input(FInBatchList, *aInput);
    return db->UpdateBatchRecordsFromKeys(this) == 0;
}

}  // namespace kw

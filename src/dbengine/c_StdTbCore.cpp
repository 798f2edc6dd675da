/*
 * Manages the core of a table object: its two record buffers, their lengths, and its tie to the
 * database. The length setters lead to SetTbVarRecLen, which lets EnsureBufferSize enlarge the
 * buffers before the new length counts; the buffers do not shrink. Construction allocates the
 * buffers before the table becomes visible to the database, and destruction takes it out of the
 * registries before its memory goes. Copies are made by CreateInstance and then filled by
 * AssignCore.
 */
#include "c_StdTbCore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "KWdebug.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "StdTbCast.h"
#include "io_Q32.h"

namespace kw {

TStdTbCore::TStdTbCore(IStdDB* aDb, char aTableTyp, std::int32_t VariantRecordSize, std::int32_t StaticRecordSize)
    : FVariantRecordSize(VariantRecordSize), FTableType(aTableTyp)
{
    if (aDb) FDBConnector = aDb->GetConnector();
    // Allocates the first buffers and stamps FTableType into their header, so the type must
    // already be set. During construction the virtual GetBlockSize resolves to this class's
    // version, not to a derived override.
    SetTbRecLen(StaticRecordSize);
    // With several base classes the same object has several addresses; the registry needs the
    // TStdTB one, and the destructor must use the same cast.
    RegisterValidObject(static_cast<const TStdTB*>(this), TValidObjectKind::Table);
    if (aDb) aDb->RegisterTable(this);
}

TStdTbCore::~TStdTbCore()
{
    UnregisterValidObject(static_cast<const TStdTB*>(this));
    // The member is emptied before the release, so nothing reached from there still sees the
    // clone.
    if (FClone) std::exchange(FClone, nullptr)->ReleaseObject();
    // Leave the database while it is still there, opened or not.
    if (FDBConnector && FDBConnector->IsConnected()) {
        TStdDb* db = FDBConnector->GetDatabase();
        if (TStdDbData* data = db->DbDataObject()) {
            TStdDbTables& tables = data->GetTables();
            // The list stores IControlListTable pointers, so the comparison needs this object's
            // address as that base.
            IControlListTable* self = this;
            tables.erase(std::remove_if(tables.begin(), tables.end(),
                                        [self](const auto& entry) { return entry.second == self; }),
                         tables.end());
        }
        db->UnregisterTable(this);
    }
    FreeRecordBuffer(FBatchBuffer);
    // Holders of the connector see the table gone.
    if (FConnector) FConnector->SetTable(nullptr);
}

HRESULT TStdTbCore::QueryInterface(const GUID& riid, void** obj)
{
    return QueryInterfaceOver<IStdTB>(this, riid, obj);
}

// Copies contents, not ownership: each table keeps its own buffers, and the clone, the batch data
// and the table's own connector are not taken over.
void TStdTbCore::AssignCore(TStdTbCore* aTable)
{
    if (!aTable || aTable == this) return;
    FDBConnector = aTable->FDBConnector;
    FForceUpdate = aTable->FForceUpdate;
    FTableType = aTable->FTableType;
    FVariantRecordSize = aTable->FVariantRecordSize;
    FStaticRecordSize = aTable->FStaticRecordSize;
    FTBRealRecLen = aTable->FTBRealRecLen;
    // Must come before the copies below: it enlarges this table's buffers to the source's current
    // length, from which n is then taken.
    SetTbVarRecLen(aTable->FActualRecordSize);
    FTbPhysRecLen = aTable->FTbPhysRecLen;
    FCurrentRecordPos = aTable->FCurrentRecordPos;
    const std::size_t n = static_cast<std::size_t>(std::max(FActualRecordSize, 0));
    if (n > 0 && FPCurrentRecord && aTable->FPCurrentRecord)
        std::memcpy(FPCurrentRecord, aTable->FPCurrentRecord, n);
    if (n > 0 && FPLastRecord && aTable->FPLastRecord) std::memcpy(FPLastRecord.get(), aTable->FPLastRecord.get(), n);
    FFilterIndex = aTable->FFilterIndex;
    FCurrentFilterKey = aTable->FCurrentFilterKey;
    bTbIsLocked = aTable->bTbIsLocked;
    nLastError = aTable->nLastError;
    sUniqueResultKey = aTable->sUniqueResultKey;
    sFilterResultKey = aTable->sFilterResultKey;
    FUniqueIndex = aTable->FUniqueIndex;
    FRefValueChanged = aTable->FRefValueChanged;
    FDataNotification = aTable->FDataNotification;
    FLastFilterKey = aTable->FLastFilterKey;
    FRefValue = aTable->FRefValue;
    FPinProvider = aTable->FPinProvider;
    if (aTable->FInternInit && aTable->FPInitRecord) {
        // Lets this table prepare its own init record first, then overwrites it with the source's
        // bytes, so the two never share one.
        SetInternInit(true);
        if (FPInitRecord && n > 0) std::memcpy(FPInitRecord, aTable->FPInitRecord, n);
    } else {
        SetInternInit(false);
    }
}

TStdTB* TStdTbCore::NewClass()
{
    TStdTbCore* table = nullptr;
    try {
        ComPtr<IStdDB> db = Db();
        // The 0 is only a placeholder; AssignCore copies the real database record length
        // afterwards.
        table = CreateInstance(db.get(), FTableType, 0, FStaticRecordSize);
        if (table) table->AssignCore(this);
    } catch (std::exception&) {
        if (table) table->ReleaseObject();
        return nullptr;
    }
    return table;
}

TStdTB* TStdTbCore::CloneClass()
{
    // The clone is made once and released by the destructor. Later calls return it as it is,
    // without copying newer state into it; after a failed attempt the next call tries again.
    if (!FClone) FClone = NewClass();
    return FClone;
}

ComPtr<IStdDB> TStdTbCore::Db()
{
    if (!FDBConnector || !FDBConnector->IsConnected()) return nullptr;
    return ComPtr<IStdDB>(static_cast<IStdDB*>(FDBConnector->GetDatabase()));
}

void TStdTbCore::SetTbRecLen(std::int32_t Value)
{
    FStaticRecordSize = Value;
    FTBRealRecLen = Value;
    if (Value != FActualRecordSize) SetTbVarRecLen(Value);
}

void TStdTbCore::SetTbPhysRecLen(std::int32_t Value)
{
    FTbPhysRecLen = Value;
    if (Value != FActualRecordSize) SetTbVarRecLen(Value);
}

void TStdTbCore::SetTbVarRecLen(std::int32_t Value)
{
    // Growing comes first: if the allocation throws, FActualRecordSize keeps the old length, which
    // the old buffers still cover.
    EnsureBufferSize(Value);
    FActualRecordSize = Value;
}

void TStdTbCore::EnsureBufferSize(std::int32_t Length)
{
    if (Length <= 0 || static_cast<std::uint32_t>(Length) <= FCurrentBufferSize) return;
    const std::int64_t block = std::max(GetBlockSize(), 1);
    // Rounds up to whole blocks: with a block of 1024, a length of 1500 gives 2523 / 1024 = 2
    // blocks, or 2048 bytes, and 1024 stays 1024. The 64-bit block keeps the sum from overflowing.
    const std::size_t size = static_cast<std::size_t>((Length + block - 1) / block * block);
    try {
        // Both buffers are allocated before a member changes, so a failure leaves the table with
        // its old pair.
        std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[size]());
        std::unique_ptr<std::uint8_t[]> last(new std::uint8_t[size]());
        if (FOwnedRecord) {
            std::memcpy(record.get(), FOwnedRecord.get(), FCurrentBufferSize);
        } else if (size >= kDbRecordHeaderSize) {
            InitHeader(record.get());
        }
        if (FPLastRecord) std::memcpy(last.get(), FPLastRecord.get(), FCurrentBufferSize);
        // SetDbRecordPtr can point the current record at outside memory, which must stay selected.
        // On the first allocation both pointers are null, so the new buffer becomes current.
        const bool pointsAtOwn = FPCurrentRecord == FOwnedRecord.get();
        FOwnedRecord = std::move(record);
        FPLastRecord = std::move(last);
        if (pointsAtOwn) FPCurrentRecord = FOwnedRecord.get();
        FCurrentBufferSize = static_cast<std::uint32_t>(size);
    } catch (std::exception& e) {
        ModulDebugOut(e.what());
        throw;
    }
}

void TStdTbCore::InitHeader(std::uint8_t* aRecord)
{
    // The current user as record I/O stamps it on every write: 8 upper-case hex digits.
    TDbRecordHeader header{};
    header.CoreHeader.RecLen = 0;
    header.CoreHeader.RecTyp = FTableType;
    header.Size = static_cast<std::uint16_t>(kDbRecordHeaderSize);
    header.Version = 1;
    const std::string& user = IO_CurrentUserId();
    static_assert(sizeof header.ModifiedById > 8);
    // The header starts zeroed and the assertion leaves room beyond 8 characters, so an 8-digit id
    // stays zero-terminated. A longer id would break that rule.
    std::memcpy(header.ModifiedById, user.data(), user.size());
    std::memcpy(aRecord, &header, sizeof header);
}

void TStdTbCore::SetDbRecord(std::uint8_t* Value)
{
    if (!Value || !FPCurrentRecord || Value == FPCurrentRecord) return;
    const std::size_t n = static_cast<std::size_t>(std::max(FActualRecordSize, 0));
    // Value must supply FActualRecordSize bytes; memmove allows it to overlap the record buffer.
    std::memmove(FPCurrentRecord, Value, n);
}

std::vector<std::uint8_t> TStdTbCore::DbLastRecord()
{
    const std::size_t n = static_cast<std::size_t>(std::max(FActualRecordSize, 0));
    if (!FPLastRecord) return {};
    return std::vector<std::uint8_t>(FPLastRecord.get(), FPLastRecord.get() + n);
}

void TStdTbCore::GetKeyString(char aIndex, string255& aKey)
{
    // During a delete the key already built is reused, but only for the same index and while the
    // record bytes are unchanged; otherwise the key is built afresh.
    if (FDeleteKey.Valid && FDeleteKey.Index == aIndex && DeleteKeyStands()) {
        aKey = FDeleteKey.Key;
        return;
    }
    aKey = KeyString(aIndex);
}

bool TStdTbCore::DeleteKeyStands() const
{
    // The header's size field aside: the key builders of the record I/O stamp it before they
    // ask for the key, and no key is made of it.
    constexpr std::size_t kSizeAt = offsetof(TDbRecordHeader, Size);
    constexpr std::size_t kSizeEnd = kSizeAt + sizeof(TDbRecordHeader::Size);
    const std::vector<std::uint8_t>& record = FDeleteKey.Record;
    // The last test keeps record.size() - kSizeEnd below from wrapping around. The two comparisons
    // then cover the bytes before and after the size field.
    if (FDeleteKey.Buffer != FPCurrentRecord || record.size() != FCurrentBufferSize || record.size() < kSizeEnd)
        return false;
    return std::memcmp(record.data(), FPCurrentRecord, kSizeAt) == 0 &&
           std::memcmp(record.data() + kSizeEnd, FPCurrentRecord + kSizeEnd, record.size() - kSizeEnd) == 0;
}

char TStdTbCore::ControlDbKind()
{
    ComPtr<IStdDB> db = Db();
    // A zero character stands for a table without a connected database.
    return db ? db->GetDbTyp() : '\0';
}

TStdTbCore* StdTbCoreOf(TStdTB* aTable) { return CastTableByType<TStdTbCore>(aTable); }

}  // namespace kw

#include "io_Q32.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "Format.h"
#include "KWdebug.h"
#include "PathText.h"
#include "QUtils.h"
#include "QVars.h"
#include "StdDbKernel.h"
#include "c_AvaInterfaces.h"
#include "c_RcrdHeader.h"
#include "c_SystemInfo.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKernelRecords.h"
#include "TestPoint.h"

namespace kw {
namespace {

// A read of a deleted record probes the database write lock over this area (one character 255).
constexpr char kWriteProbeArea[] = "\xFF";
constexpr char kReadNewTag[] = "iIO_RecordReadNew(553)";

TIoDbTryLock g_tryLock = iDK_DbTryLock;

// Index count and key length of the table's database; a table without one has no indexes.
struct TKeyLayout {
    char IndexCount = '0';
    std::int32_t MaxIndexSize = 0;
};

TKeyLayout LayoutOf(TStdTB& table)
{
    TKeyLayout layout;
    if (ComPtr<IStdDB> db = table.Db()) {
        layout.IndexCount = std::min(db->GetIndexCount(), '9');
        layout.MaxIndexSize = std::clamp<std::int32_t>(db->GetMaxIndexSize(), 0, kDbKeyBytes);
    }
    return layout;
}

// What attaching a header object of the record I/O's header version to the record does: its
// size field stamped. Written here without making one (every write passes through here).
static_assert(kIoRecordHeaderVersion >= kDbHeaderVersion48, "the record I/O writes the 48-byte header");
void StampHeaderSize(std::uint8_t* record)
{
    StoreU16(record + offsetof(TDbRecordHeader, Size), static_cast<std::uint32_t>(kDbRecordHeaderSize));
}

// The record's header with the current user as its last writer, as the header object sets it:
// the id (hexadecimal digits, the same bytes in CP1252) and a NUL when it fits.
void StampCurrentUser(std::uint8_t* record)
{
    StampHeaderSize(record);
    const std::string& id = IO_CurrentUserId();
    if (id.size() >= kModifiedByIdSize) return;
    std::memcpy(record + offsetof(TDbRecordHeader, ModifiedById), id.data(), id.size());
    record[offsetof(TDbRecordHeader, ModifiedById) + id.size()] = 0;
}

// Switches the kernel's concurrency detection off for one write of a table with ForceUpdate,
// and on again afterwards on every path when it was on.
class TForceUpdateScope {
public:
    explicit TForceUpdateScope(bool force) : force_(force)
    {
        if (force_) wasOn_ = DK_DisableConcurrencyDetection();
    }
    ~TForceUpdateScope()
    {
        if (force_ && wasOn_) DK_EnableConcurrencyDetection();
    }
    TForceUpdateScope(const TForceUpdateScope&) = delete;
    TForceUpdateScope& operator=(const TForceUpdateScope&) = delete;

private:
    bool force_;
    bool wasOn_ = true;
};

// Inserts the slots' keys at position: 0 or the first failing code (keys before it stay).
std::int32_t InsertKeys(std::int32_t handle, TIoIndexSlots& slots, char indexCount, std::int32_t position)
{
    for (char c = '1'; c <= indexCount; ++c) {
        if (!slots.HasKey(c)) continue;
        if (const std::int32_t rc = StdDbKernel().KeyInsert(handle, slots.Key(c), position)) return rc;
    }
    return 0;
}

// Removes the slots' keys from '1' on. After a failing removal the keys removed before it are
// put back, all of them: 4656, or the first failing put-back's code.
std::int32_t RemoveKeys(std::int32_t handle, TIoIndexSlots& slots, char indexCount, std::int32_t position)
{
    char failed = 0;
    for (char c = '1'; c <= indexCount; ++c) {
        if (!slots.HasKey(c)) continue;
        if (StdDbKernel().KeyDelete(handle, slots.Key(c), position) != 0) {
            failed = c;
            break;
        }
    }
    if (!failed) return 0;
    std::int32_t result = DKE_KeyRemovalRolledBack;
    for (char c = static_cast<char>(failed - 1); c >= '1'; --c) {
        if (!slots.HasKey(c)) continue;
        const std::int32_t rc = StdDbKernel().KeyInsert(handle, slots.Key(c), position);
        if (rc != 0 && result == DKE_KeyRemovalRolledBack) result = rc;
    }
    return result;
}

// True when no other process is writing: this process holds the write lock itself, or one
// attempt at it succeeds (and is given back at once, so that nobody waits on it).
bool NoOtherWriter(TStdTB& table)
{
    ComPtr<IStdDB> db = table.Db();
    IStdDBData* data = db ? db->GetDbData() : nullptr;
    if (!data || data->GetnDbLockCount() > 0) return true;
    const std::int32_t handle = data->GetnDbHandle();
    const std::uint16_t lockId = data->GetuDbLockID();
    if (g_tryLock(handle, lockId, kWriteProbeArea) != 0) return false;
    StdDbKernel().DbUnlock(handle, lockId);
    return true;
}

}  // namespace

const std::string& IO_CurrentUserId()
{
    // Written once per user rather than once per record.
    thread_local std::uint32_t writtenFor = 0;
    thread_local std::string text;
    const auto id = static_cast<std::uint32_t>(SystemInfo()->IdTivonCurrentUser());
    if (text.empty() || id != writtenFor) {
        text.assign(8, '0');
        std::uint32_t rest = id;
        for (std::size_t i = text.size(); i-- > 0; rest >>= 4) text[i] = "0123456789ABCDEF"[rest & 0xF];
        writtenFor = id;
    }
    return text;
}

std::string IO_DatabaseFile(TStdTB& table)
{
    ComPtr<IStdDB> db = table.Db();
    return db ? IncludeTrailingSlash(db->GetDbPath()) + db->GetDBFile() : std::string();
}

TIoDbTryLock SetIoDbTryLock(TIoDbTryLock aTryLock) noexcept
{
    return std::exchange(g_tryLock, aTryLock ? aTryLock : iDK_DbTryLock);
}

TIoIndexSlots::TIoIndexSlots(std::int16_t initial)
{
    std::memset(static_cast<void*>(keys_), 0, sizeof keys_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].iLength = initial;
        slots_[i].pKey = &keys_[i];
    }
}

namespace {

// The record's position for its keys, with the header's size field stamped as attaching a header
// object stamps it (what a header object over the record would do, without making one).
std::int32_t StampedPosition(TStdTB& aTable)
{
    std::uint8_t* record = aTable.GetDbRecord();
    StampHeaderSize(record);
    return LoadI32(record + offsetof(TDbCoreHeader, RecLen));
}

// The key of index c into aKey as iIO_KeysBuild writes a slot that is built: filler bytes over
// the database's key length, then letter, index character and the key text. Its length (0: no
// key) into aLength; 4302 for a text too long for the key (built cut), else 0.
std::int32_t BuildIndexKey(TStdTB& aTable, const TKeyLayout& aLayout, char c, Dbt_Key& aKey, std::int16_t& aLength)
{
    string255 text;
    aTable.GetKeyString(c, text);
    auto n = static_cast<std::int32_t>(text.size());
    std::int32_t result = 0;
    const std::int32_t maxText = std::max(aLayout.MaxIndexSize - 2, 0);
    if (n > maxText) {
        // The key record cannot hold it; writers refuse the record rather than store a cut key.
        result = DKE_InvalidRecordLength;
        n = maxText;
    }
    std::uint8_t* key = aKey.achKey;
    key[0] = static_cast<std::uint8_t>(aTable.TbTyp());
    key[1] = static_cast<std::uint8_t>(c);
    std::memcpy(key + 2, text.data(), static_cast<std::size_t>(n));
    aLength = static_cast<std::int16_t>(n + 2);
    return result;
}

}  // namespace

std::int32_t iIO_KeysBuild(TStdTB* aTable, t_paIndexes aIndexes)
{
    t_aIndexes& slots = *aIndexes;
    const TKeyLayout layout = LayoutOf(*aTable);
    const std::int32_t position = StampedPosition(*aTable);
    for (char c = '1'; c <= layout.IndexCount; ++c) {
        t_Index& slot = slots[static_cast<std::size_t>(c - '1')];
        slot.pKey->lRecPos = position;
        std::memset(slot.pKey->achKey, kFillerByte, static_cast<std::size_t>(layout.MaxIndexSize));
    }
    const char maxIndex = std::min(aTable->GetMaxIndex(), layout.IndexCount);
    std::int32_t result = 0;
    for (char c = '1'; c <= layout.IndexCount; ++c) {
        t_Index& slot = slots[static_cast<std::size_t>(c - '1')];
        if (c > maxIndex || slot.iLength < 0) {
            slot.iLength = 0;
            continue;
        }
        if (const std::int32_t rc = BuildIndexKey(*aTable, layout, c, *slot.pKey, slot.iLength)) result = rc;
    }
    return result;
}

std::int32_t iIO_IndexKeyBuild(TStdTB* aTable, char aIndex, Dbt_Key& aKey, std::int16_t& aLength)
{
    const TKeyLayout layout = LayoutOf(*aTable);
    const std::int32_t position = StampedPosition(*aTable);
    aLength = 0;
    if (aIndex < '1' || aIndex > layout.IndexCount) return 0;
    aKey.lRecPos = position;
    std::memset(aKey.achKey, kFillerByte, static_cast<std::size_t>(layout.MaxIndexSize));
    if (aIndex > std::min(aTable->GetMaxIndex(), layout.IndexCount)) return 0;
    return BuildIndexKey(*aTable, layout, aIndex, aKey, aLength);
}

std::int32_t iIO_KeyOfIndex(TStdTB* aTable, char aTbTyp, char aIndex, Dbt_Key& aKey)
{
    aTable->GetDbRecord()[DK_REC_TYPE] = static_cast<std::uint8_t>(aTbTyp);
    const TKeyLayout layout = LayoutOf(*aTable);
    if (aIndex < '1' || aIndex > layout.IndexCount) return DKE_UnknownIndexChar;
    Dbt_Key built{};
    std::int16_t length = 0;
    iIO_IndexKeyBuild(aTable, aIndex, built, length);  // a cut key still serves as a search prefix
    // The prefix ends at the first empty field.
    for (std::int32_t i = 0; i < length; ++i) {
        if (built.achKey[i] != kFillerByte) continue;
        std::memset(built.achKey + i, kFillerByte, static_cast<std::size_t>(layout.MaxIndexSize - i));
        break;
    }
    aKey.lRecPos = built.lRecPos;
    std::memcpy(aKey.achKey, built.achKey, static_cast<std::size_t>(layout.MaxIndexSize));
    return 0;
}

void IO_IndexKey(DbTachKey& aKey, char aLetter, char aIndex, std::string_view aText, std::size_t aMaxText)
{
    std::memset(aKey, kFillerByte, sizeof aKey);
    aKey[0] = static_cast<std::uint8_t>(aLetter);
    aKey[1] = static_cast<std::uint8_t>(aIndex);
    const std::size_t n = std::min({aText.size(), aMaxText, sizeof aKey - 2});
    if (n > 0) std::memcpy(aKey + 2, aText.data(), n);
}

std::int32_t iIO_LockKey(char /*aTbTyp*/, TStdTB* aTable, std::string& aKey)
{
    string255 text;
    aTable->GetKeyString('1', text);
    aKey.assign(1, aTable->TbTyp());
    aKey.append(text.bytes().substr(0, kIoLockKeyMax - 1));
    return 0;
}

void IO_RecordRead(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::int32_t lRecPos)
{
    const char tbTyp = aTable->TbTyp();
    KW_ASSERT(aTbTyp == tbTyp, "Table type missmatch");
    std::uint8_t* record = aTable->GetDbRecord();
    record[DK_REC_TYPE] = static_cast<std::uint8_t>(tbTyp);
    StoreU32(record, static_cast<std::uint32_t>(-1));
    std::int32_t length = aTable->TbRecLen();
    try {
        if (aTable->IsVarRec()) {
            DK_RecordRead(nDbHandle, record, lRecPos, false, length);
            aTable->SetTbVarRecLen(length == INT32_MIN ? INT32_MAX : std::abs(length));
            record = aTable->GetDbRecord();
        }
        DK_RecordRead(nDbHandle, record, lRecPos, true, length);
    } catch (EDbKernelException& E) {
        E.SetMessage(Format("Error: %s (function: %s) in DB: %s - TB: %s",
                            {E.ErrorCodeAsString(), E.Message(), IO_DatabaseFile(*aTable), std::string(1, tbTyp)}) +
                     "\r\n" +
                     Format("Expected record size: %d, read record size: %d",
                            {length, LoadI32(aTable->GetDbRecord())}));
        throw;
    }
    record = aTable->GetDbRecord();
    if (record[DK_REC_TYPE] != static_cast<std::uint8_t>(tbTyp)) DK_RaiseKernelException(DKE_RecordOfOtherTable, doRead);
    aTable->SetTbPhysRecLen(length);
    aTable->SetLastRecPos(lRecPos);
    StoreU32(aTable->GetDbRecord(), static_cast<std::uint32_t>(lRecPos));
}

std::int32_t iIO_RecordReadNew(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::int32_t lRecPos)
{
    try {
        IO_RecordRead(nDbHandle, aTbTyp, aTable, lRecPos);
        return 0;
    } catch (EDbKernelException& E) {
        const std::int32_t code = E.ErrorCode();
        // A record deleted while another process writes is an expected sight, not a fault.
        if (code == DKE_RecordMarkedDeleted && !NoOtherWriter(*aTable)) return code;
        ShowExceptionAt(E, kReadNewTag);
        return code;
    }
}

std::int32_t iIO_RecordRead(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::int32_t lRecPos)
{
    return iIO_RecordReadNew(nDbHandle, aTbTyp, aTable, lRecPos);
}

std::int32_t iIO_RecordInsert(std::int32_t nDbHandle, char /*aTbTyp*/, TStdTB* aTable, Dbt_Key& aKey)
{
    std::uint8_t* record = aTable->GetDbRecord();
    KW_ASSERT(record[DK_REC_TYPE] == static_cast<std::uint8_t>(aTable->TbTyp()),
              "Invalid record type in record header.");
    StampCurrentUser(record);
    const std::int32_t length = aTable->TbRecLen();
    if (LoadI32(record) != length) StoreU32(record, static_cast<std::uint32_t>(length));
    // Every key is built before the write: a key that cannot be stored refuses the record.
    TIoIndexSlots slots(0);
    if (const std::int32_t rc = iIO_KeysBuild(aTable, slots.All())) return rc;
    std::int32_t rc;
    {
        TForceUpdateScope force(aTable->ForceUpdate());
        rc = iDK_RecordInsert(nDbHandle, record, length, length, true, aKey);
    }
    if (rc) return rc;
    TestPoint("RecordInsert.DataWritten");
    rc = InsertKeys(nDbHandle, slots, LayoutOf(*aTable).IndexCount, aKey.lRecPos);
    if (rc == 0) TestPoint("RecordInsert.KeysWritten");
    return rc;
}

std::int32_t iIO_RecordUpdate(std::int32_t nDbHandle, char /*aTbTyp*/, TStdTB* aOldTable, const Dbt_Key& aKey,
                              TStdTB* aNewTable)
{
    TIoIndexSlots oldSlots(0);
    if (const std::int32_t rc = iIO_KeysBuild(aOldTable, oldSlots.All())) return rc;
    std::uint8_t* record = aNewTable->GetDbRecord();
    const std::int32_t length = aNewTable->TbRecLen();
    StoreU32(record, static_cast<std::uint32_t>(length));
    StampCurrentUser(record);
    TIoIndexSlots newSlots(0);
    if (const std::int32_t rc = iIO_KeysBuild(aNewTable, newSlots.All())) return rc;
    const std::int32_t position = aKey.lRecPos;
    std::int32_t rc;
    {
        TForceUpdateScope force(aNewTable->ForceUpdate());
        rc = iDK_RecordUpdate(nDbHandle, record, length, length, position);
    }
    if (rc) return rc;
    aNewTable->SetLastRecPos(position);
    const char indexCount = LayoutOf(*aNewTable).IndexCount;
    for (char c = '1'; c <= indexCount; ++c) {
        const bool hadKey = oldSlots.HasKey(c);
        const bool hasKey = newSlots.HasKey(c);
        if (hadKey && hasKey && std::memcmp(oldSlots.Key(c), newSlots.Key(c), kDbKeyBytes) == 0) continue;
        if (hadKey) {
            if (const std::int32_t r = StdDbKernel().KeyDelete(nDbHandle, oldSlots.Key(c), position)) return r;
        }
        if (hasKey) {
            if (const std::int32_t r = StdDbKernel().KeyInsert(nDbHandle, newSlots.Key(c), position)) return r;
        }
    }
    return 0;
}

std::int32_t iIO_RecordKeysDelete(std::int32_t nDbHandle, TStdTB* aTable, std::int32_t lRecPos)
{
    TIoIndexSlots slots(0);
    if (const std::int32_t rc = iIO_KeysBuild(aTable, slots.All())) return rc;
    return RemoveKeys(nDbHandle, slots, LayoutOf(*aTable).IndexCount, lRecPos);
}

std::int32_t iIO_RecordKeysDelete(std::int32_t nDbHandle, IStdTB* aTable, std::int32_t lRecPos)
{
    return iIO_RecordKeysDelete(nDbHandle, aTable->TableObject(), lRecPos);
}

std::int32_t iIO_RecordDelete(std::int32_t nDbHandle, TStdTB* aTable, const void* aRecord)
{
    std::uint8_t* record = aTable->GetDbRecord();
    std::memcpy(record, aRecord, static_cast<std::size_t>(std::max(aTable->TbRecLen(), 0)));
    const std::int32_t position = StampedPosition(*aTable);
    TIoIndexSlots slots(0);
    if (const std::int32_t rc = iIO_KeysBuild(aTable, slots.All())) return rc;
    const char indexCount = LayoutOf(*aTable).IndexCount;
    if (const std::int32_t rc = RemoveKeys(nDbHandle, slots, indexCount, position)) return rc;
    TestPoint("RecordDelete.KeysRemoved");
    StampCurrentUser(record);
    std::int32_t rc;
    try {
        rc = iDK_RecordDelete(nDbHandle, record, position);
    } catch (...) {
        InsertKeys(nDbHandle, slots, indexCount, position);
        throw;
    }
    // A record that stays keeps its keys.
    if (rc) InsertKeys(nDbHandle, slots, indexCount, position);
    return rc;
}

std::int32_t iIO_RecordDelete(std::int32_t nDbHandle, IStdTB* aTable, const void* aRecord)
{
    return iIO_RecordDelete(nDbHandle, aTable->TableObject(), aRecord);
}

// --- live objects ------------------------------------------------------------------------

namespace {

struct TValidObjects {
    std::mutex Mutex;
    std::unordered_map<const void*, TValidObjectKind> Items;
};

// Never destroyed: objects may unregister from static destructors after this unit's own.
TValidObjects& ValidObjects()
{
    static TValidObjects* objects = new TValidObjects();
    return *objects;
}

}  // namespace

void RegisterValidObject(const void* p, TValidObjectKind Kind)
{
    if (!p) return;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    objects.Items[p] = Kind;
}

void UnregisterValidObject(const void* p) noexcept
{
    if (!p) return;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    objects.Items.erase(p);
}

bool IsValidObject(const void* p) noexcept
{
    if (!p) return false;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    return objects.Items.count(p) != 0;
}

bool IsValidObjectOf(const void* p, TValidObjectKind Kind) noexcept
{
    if (!p) return false;
    TValidObjects& objects = ValidObjects();
    std::lock_guard<std::mutex> lock(objects.Mutex);
    auto it = objects.Items.find(p);
    return it != objects.Items.end() && it->second == Kind;
}

}  // namespace kw

/*
 * Keeps a run of bytes of any length with a fixed 75-byte record. In the table's record buffer the
 * bytes follow the fixed part; in a caller's record an 8-byte slot points to a heap block.
 * DataMove carries data between the two forms, while SetData and the stream routines work on a
 * caller's record directly. Copies out of a block are limited by the capacity stored in front of
 * it, because callers can change DataLen. The slot must be null or hold an owned block before any
 * of these routines sees the record.
 */
#include "components/tb_PB.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <sstream>

#include "Exception.h"
#include "c_AvaDBType.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Lkt.h"
#include "core/DeleteAllLoop.h"

namespace kw {
namespace {

constexpr TDeleteAllTable kPBTable{&kTTbPBClass, kTbPBLetter, kTovanDbRecLen, TTbPB::kRecLen};
constexpr std::size_t kDataLenAt = offsetof(TPBRecord, DataLen);

// A block is its capacity (8 bytes) followed by the data; a record's slot holds the address of
// the data.
constexpr std::size_t kBlockHead = sizeof(std::int64_t);

// Returns the address behind the capacity, so the block must be released through DeleteBlock and
// not by a plain delete[]. For 100 bytes it allocates 108; the data bytes start uninitialised.
std::uint8_t* NewBlock(std::int32_t aCapacity)
{
    auto* raw = new std::uint8_t[kBlockHead + static_cast<std::size_t>(aCapacity)];
    const std::int64_t capacity = aCapacity;
    std::memcpy(raw, &capacity, sizeof capacity);
    return raw + kBlockHead;
}

void DeleteBlock(std::uint8_t* aData)
{
    if (aData) delete[] (aData - kBlockHead);
}

// Stores the address without freeing the previous block, which callers delete first. The slot lies
// at offset 75, unaligned for a pointer, hence the memcpy.
void SetSlot(void* aRecord, std::uint8_t* aData)
{
    std::memcpy(static_cast<std::uint8_t*>(aRecord) + kPBFixedLen, &aData, sizeof aData);
}

// DataLen of a caller's record bounded by its block (0 without one).
std::int32_t HeldBytes(const void* aRecord)
{
    const std::int32_t length = GetAt<std::int32_t>(static_cast<const std::uint8_t*>(aRecord), kDataLenAt);
    // A DataLen of 500 with a 100-byte block gives 100, a negative one gives 0.
    return std::clamp(length, 0, TTbPB::Capacity(aRecord));
}

}  // namespace

const TStdTBClassInfo kTTbPBClass{"TTbPB", CreateTableOf<TTbPB>, TTbPB::InitRecordOf};

std::uint8_t* TTbPB::Data(const void* aRecord)
{
    std::uint8_t* p = nullptr;
    std::memcpy(&p, static_cast<const std::uint8_t*>(aRecord) + kPBFixedLen, sizeof p);
    return p;
}

std::int32_t TTbPB::Capacity(const void* aRecord)
{
    const std::uint8_t* data = Data(aRecord);
    if (!data) return 0;
    std::int64_t capacity = 0;
    std::memcpy(&capacity, data - kBlockHead, sizeof capacity);
    return static_cast<std::int32_t>(capacity);
}

// The new block is filled before the old one is freed, so aBytes may point into the record's own
// data, and a failed allocation leaves the record unchanged. A length of zero or less ends with no
// block and DataLen 0.
void TTbPB::SetData(void* aRecord, const void* aBytes, std::int32_t aLength)
{
    std::uint8_t* block = aLength > 0 ? NewBlock(aLength) : nullptr;
    if (block) std::memcpy(block, aBytes, static_cast<std::size_t>(aLength));
    DeleteBlock(Data(aRecord));
    SetSlot(aRecord, block);
    PutAt<std::int32_t>(static_cast<std::uint8_t*>(aRecord), kDataLenAt, std::max(aLength, 0));
}

// DataLen stays as it was; with the slot null the capacity is 0, so HeldBytes still yields no
// bytes. Clearing the slot also means a second call frees nothing.
void TTbPB::FreeData(void* aRecord)
{
    if (!aRecord) return;
    DeleteBlock(Data(aRecord));
    SetSlot(aRecord, nullptr);
}

string255 TTbPB::KeyString(char aIndex)
{
    // The buffer's size is tested, not the stored length: a record without data is stored in 75
    // bytes, fewer than the 83 of TPBRecord.
    if (!GetDbRecord() || CurrentBufferSize() < sizeof(TPBRecord)) return {};
    return kPBKeys.KeyString(GetDbRecord(), sizeof(TPBRecord), aIndex);
}

bool TTbPB::SetKeyFields(char aIndex, const string255& aKey)
{
    if (!GetDbRecord() || CurrentBufferSize() < sizeof(TPBRecord)) return false;
    return kPBKeys.SetKeyFields(GetDbRecord(), sizeof(TPBRecord), aIndex, aKey, GetLastRecPos());
}

std::int32_t TTbPB::TbRecLen()
{
    const std::uint8_t* r = GetDbRecord();
    if (!r || GetAt<std::int32_t>(r, 0) == -1) return kPBFixedLen;
    // Floored at 0 because std::clamp needs an upper bound not below the lower one. A stored
    // length of 175 gives 100 here, so a DataLen of 500 returns 175 and one of 40 returns 115.
    const std::int32_t stored = std::max(GetTbVarRecLen() - kPBFixedLen, 0);
    return kPBFixedLen + std::clamp(GetAt<std::int32_t>(r, kDataLenAt), 0, stored);
}

void TTbPB::DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex)
{
    if (!aDbRecord || !aTbRecord || aDbRecord == aTbRecord) return;
    auto* db = static_cast<std::uint8_t*>(aDbRecord);
    auto* tb = static_cast<std::uint8_t*>(aTbRecord);
    try {
        if (bToTable) {
            const std::int32_t stored = std::max(GetTbVarRecLen() - kPBFixedLen, 0);
            const std::int32_t n = std::clamp(GetAt<std::int32_t>(db, kDataLenAt), 0, stored);
            std::uint8_t* block = Data(tb);
            // A block that is large enough is reused, so its capacity may exceed DataLen after a
            // shorter read.
            if (n > 0 && (!block || Capacity(tb) < n)) {
                // Allocated before anything is copied: a failure leaves the record as it was.
                std::uint8_t* larger = NewBlock(n);
                DeleteBlock(block);
                block = larger;
                SetSlot(tb, block);
            }
            // Copies just the 75 bytes in front of the slot, so the block address in the caller's
            // record survives.
            std::memcpy(tb, db, static_cast<std::size_t>(kPBFixedLen));
            PutAt<std::int32_t>(tb, kDataLenAt, n);
            if (n > 0) {
                std::memcpy(block, db + kPBFixedLen, static_cast<std::size_t>(n));
            } else {
                DeleteBlock(block);
                SetSlot(tb, nullptr);
            }
            return;
        }
        if (!(aIndex & kKeyFromRecordFlag) || aTbRecord == GetDbRecord()) return;
        const std::int32_t n = HeldBytes(tb);
        const std::uint8_t* block = Data(tb);
        // The record buffer may move when it grows to the data's length.
        const bool ownBuffer = aDbRecord == GetDbRecord();
        SetTbVarRecLen(kPBFixedLen + n);
        if (ownBuffer) db = GetDbRecord();
        std::memcpy(db, tb, static_cast<std::size_t>(kPBFixedLen));
        PutAt<std::int32_t>(db, kDataLenAt, n);
        if (n > 0) std::memcpy(db + kPBFixedLen, block, static_cast<std::size_t>(n));
    } catch (Exception& e) {
        ShowExceptionAt(e, kPBDataMoveErrorText);
    }
}

void TTbPB::InitRecord(void* aDaten) { InitRecordOf(aDaten, kRecLen); }

void TTbPB::GetVarDataAsStream(void* aDaten, std::iostream* aStream)
{
    if (!aDaten || !aStream) return;
    try {
        // Without this, a record shorter than the old contents would leave their tail behind the
        // new data.
        if (auto* text = dynamic_cast<std::stringstream*>(aStream)) text->str({});
        aStream->clear();
        aStream->seekp(0);
        const std::int32_t n = HeldBytes(aDaten);
        if (n > 0) aStream->write(reinterpret_cast<const char*>(Data(aDaten)), n);
        aStream->seekg(0);
        aStream->seekp(0);
    } catch (...) {
        // The stream's failure is the caller's to see in the stream's state.
    }
}

void TTbPB::SetStreamAsVarData(void* aDaten, std::iostream* aStream)
{
    if (!aDaten || !aStream) return;
    std::uint8_t* block = nullptr;
    try {
        aStream->clear();
        aStream->seekg(0, std::ios::end);
        const std::streamoff size = aStream->tellg();
        // tellg gives -1 on failure; the upper limit keeps kPBFixedLen + n within 32 bits.
        if (size < 0 || size > std::numeric_limits<std::int32_t>::max() - kPBFixedLen) return;
        aStream->seekg(0);
        const auto n = static_cast<std::int32_t>(size);
        block = n > 0 ? NewBlock(n) : nullptr;
        if (n > 0 && !aStream->read(reinterpret_cast<char*>(block), n)) {
            DeleteBlock(block);
            return;
        }
        DeleteBlock(Data(aDaten));
        SetSlot(aDaten, block);
        PutAt<std::int32_t>(static_cast<std::uint8_t*>(aDaten), kDataLenAt, n);
        aStream->clear();
        aStream->seekg(0);
        aStream->seekp(0);
    } catch (...) {
        // Swallowed: the record keeps what it held unless the new block was already in place.
        if (block && Data(aDaten) != block) DeleteBlock(block);
    }
}

void TTbPB::DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred)
{
    TPBRecord r;
    // A false result ends the check with nothing written back; otherwise the owner is looked up
    // among the localities.
    if (!ReadCheckedRecordWithId(DataCheck, AAvaRecord, AAvaRecordPred, r, &TPBRecord::Id)) return;
    r.IDBezug = DataCheck->CheckForeignKey("IDBezug", r.IDBezug, DK_L_NULL,
                                           CoAvaDBType::Create(TAvaDBFileTyp::dfTovan).get(), &kTTbLktClass);
    WriteCheckedRecord(AAvaRecord, r);
}

bool DeleteAllPB(char aIndex, const string255& aFilterKey)
{
    return TDeleteAllLoop<TTbPB>(TGlobalDbSlot::GlobalDbTovan, kPBTable).Run(aIndex, aFilterKey);
}

}  // namespace kw

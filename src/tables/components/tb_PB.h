// Records with a block of bytes of variable length per owner (a locality) in the quantity
// database: the stored record is the 75-byte fixed part followed by DataLen bytes; in memory the
// fixed part is followed by an 8-byte slot with the address of the record's own block. A block
// knows its capacity, and every copy into or out of it is bounded by that, never by the
// caller-writable DataLen alone. A caller's record owns its block once a read or
// SetStreamAsVarData filled it; FreeRecord frees it. Table objects and the delete routine are used
// by one thread; the routine reaches GlobalDbTovan.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbPBLetter = 'L';
// The record interface the integrity checks expect of a stream-data record object.
inline constexpr GUID kIAvaPBRecordGuid = MakeGuid("{AD84E8A3-AF54-439E-B8E6-5198E9925CFD}");
// The stored fixed part; the block's address sits behind it in memory.
inline constexpr std::int32_t kPBFixedLen = 75;
// What TTbPB::DataMove shows when it fails on an exception of the system's own.
inline constexpr char kPBDataMoveErrorText[] = "interner Fehler: TTbPB.DataMove";

#define KW_TPB_FIELDS(F)                                              \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(52, IDBezug, DK_L_NULL - 1, 0, le<std::int32_t>)                \
    F(56, Nr, DK_I_NULL - 1, 0, le<std::int16_t>)                     \
    F(58, Kz, "", 0, ShortString<12>)                                 \
    F(71, DataLen, 0, 0, le<std::int32_t>)                            \
    F(75, DataSlot, 0, 0, ByteArray<8>)
KW_RECORD(TPBRecord, 83, KW_TPB_FIELDS);
static_assert(offsetof(TPBRecord, DataSlot) == kPBFixedLen);

inline constexpr auto kPBKeys = MakeRecordKeys<TPBRecord>(KeyIndex('1', KeyNumber("Id", 11)),
                                                          KeyIndex('2', KeyNumber("IDBezug", 11), KeyNumber("Nr", 6)));
static_assert(kPBKeys.LenIndex('1') == 11 && kPBKeys.LenIndex('2') == 17);

// Stream data (letter 'L'), records of variable length.
class TTbPB : public TLayoutTable<TPBRecord, kPBKeys> {
public:
    using TLayoutTable::TLayoutTable;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbPB"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbPB(aDb, aTyp, aDbLen, aTbLen);
    }

    bool IsVarRec() override { return true; }
    // Keys over the fixed part (a stored record may be shorter than the in-memory layout).
    string255 KeyString(char aIndex) override;
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    // kPBFixedLen plus the record buffer's DataLen, taken only within its stored length (the
    // fixed part alone while the buffer's length field holds -1).
    std::int32_t TbRecLen() override;
    bool ValidateRecordBeforeUpdate(void*) override { return true; }

    // To the caller's record: its block is made large enough first (kept when it holds the
    // stored data, replaced when smaller; a failed allocation propagates with nothing copied),
    // then the fixed part and the data; no data frees the block. The stored DataLen counts only
    // within the stored length. From it (only for a key taken from the record, and not onto the
    // record buffer itself): length kPBFixedLen + n, the fixed part with DataLen n, the n bytes of
    // the block, n being DataLen bounded by the block's capacity. An exception of the system's own
    // is shown with kPBDataMoveErrorText and not passed on; others pass.
    void DataMove(void* aDbRecord, void* aTbRecord, bool bToTable, char aIndex) override;
    // The record's initial values (no block); the block of a record it is given is not freed.
    void InitRecord(void* aDaten) override;
    // Frees the block of aDaten and clears its slot.
    void FreeRecord(void* aDaten) override { FreeData(aDaten); }
    void ClearTbRecord(void* ARecord) override
    {
        FreeRecord(ARecord);
        TStdTbCore::ClearTbRecord(ARecord);
    }

    // Writes the record's data (DataLen bytes, bounded by its block) into aStream from its start
    // (a std::stringstream is emptied first) and sets the stream's positions to 0. Nothing
    // without a stream; every exception is swallowed.
    static void GetVarDataAsStream(void* aDaten, std::iostream* aStream);
    // The whole of aStream becomes the record's data (a new block of the stream's size, DataLen
    // set); the stream's positions end at 0. On any failure the record keeps its block and
    // DataLen; nothing without a stream; every exception is swallowed.
    static void SetStreamAsVarData(void* aDaten, std::iostream* aStream);

    // The block of a record (nullptr for none), its capacity, and its replacement by aBytes.
    static std::uint8_t* Data(const void* aRecord);
    static std::int32_t Capacity(const void* aRecord);
    static void SetData(void* aRecord, const void* aBytes, std::int32_t aLength);
    static void FreeData(void* aRecord);

    // The Id and the owner locality; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbPB() override = default;
};

extern const TStdTBClassInfo kTTbPBClass;

// True unless a delete failed; an empty key or one starting with the fill character deletes
// nothing and gives true.
bool DeleteAllPB(char aIndex, const string255& aFilterKey);

}  // namespace kw

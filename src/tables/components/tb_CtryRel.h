// The code slots of a locality, component or partial quantity (one record per owner, 31 code
// characters) in the quantity database, their normalisation on every read, and the delete
// routine the owners' cascades call. Table objects and the routine are used by one thread; the
// routine reaches GlobalDbTovan.
#pragma once

#include <array>
#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "kw_com.h"

namespace kw {

inline constexpr char kTbCtryRelLetter = 'T';
inline constexpr GUID kIAvaTbCtryRelRecordGuid = MakeGuid("{E426EA72-F340-48EE-9178-60353946834B}");
inline constexpr std::size_t kCtryRelSlots = 31;

#define KW_TCTRYREL_FIELDS(F)                                         \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, IdBezug, DK_L_NULL, 0, le<std::int32_t>)                    \
    F(52, KzBezug, DK_FILL_CHAR, 0, char)                             \
    F(53, KzCtry, 'X', 0, std::array<char, kCtryRelSlots>)
KW_RECORD(TCtryRelRecord, 84, KW_TCTRYREL_FIELDS);

inline constexpr auto kCtryRelKeys =
    MakeRecordKeys<TCtryRelRecord>(KeyIndex('1', KeyNumber("IdBezug", 11), KeyChar("KzBezug")));
static_assert(kCtryRelKeys.LenIndex('1') == 12);

// The slot character a stored byte reads as: '0', 'N', 'X', 'n', 'x' stay; 1 reads 'X'; 0 reads
// '0' for a partial quantity's record (aKzBezug 'T'); anything else 'N'.
char NormalisedCtrySlot(char aStored, char aKzBezug);

// Owner code slots (letter 'T').
class TTbCtryRel : public TLayoutTable<TCtryRelRecord, kCtryRelKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbCtryRel"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbCtryRel(aDb, aTyp, aDbLen, aTbLen);
    }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // The inherited read; then, whatever its result, every slot of aDaten normalised
    // (NormalisedCtrySlot).
    std::int32_t GetRec(void* aDaten, char aIndex, const string255& aKey) override;
    using TStdTbCore::GetRec;

    // The owner's kind and, for a known kind, the owner; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbCtryRel() override = default;
};

extern const TStdTBClassInfo kTTbCtryRelClass;

// True unless a delete failed; an empty key or one starting with the fill character deletes
// nothing and gives true. Each record is deleted by its key on aIndex (the table's only index).
bool DeleteAllCtryRel(char aIndex, const string255& aFilterKey);

}  // namespace kw

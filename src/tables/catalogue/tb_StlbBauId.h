// The standard-catalogue identifiers of a catalogue description (catalogue database, letter
// 'G'): the description and three identifiers, all in the one index; the widening of the
// identifiers of old stored records and the deletes of a description's identifiers in the
// working and the catalogue folder's catalogue database. Table objects are used by one thread;
// the cascade routines reach GlobalDbKat and GlobalDbKatalog.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbStlbBauIdLetter = 'G';
inline constexpr GUID kIAvaStlbBauIdRecordGuid = MakeGuid("{A9ACE53E-E8C1-4C96-89AD-A78A15A7D913}");

#define KW_TSTLBBAUID_FIELDS(F)                       \
    F(0, Header, 0, 0, TDbRecordHeader)               \
    F(48, IdBeschr, DK_L_NULL, 0, le<std::int32_t>)   \
    F(52, StlbId1, DK_I_NULL, 0, le<std::int32_t>)    \
    F(56, StlbId2, DK_I_NULL, 0, le<std::int32_t>)    \
    F(60, StlbId3, DK_I_NULL, 0, le<std::int32_t>)
KW_RECORD(TStlbBauIdRecord, 64, KW_TSTLBBAUID_FIELDS);

// Index '1' reports the 44 characters its parts have, so that a record is found by its own key.
inline constexpr auto kStlbBauIdKeys = MakeRecordKeys<TStlbBauIdRecord>(KeyIndex(
    '1', KeyNumber("IdBeschr", 11), KeyNumber("StlbId1", 11), KeyNumber("StlbId2", 11), KeyNumber("StlbId3", 11)));
static_assert(kStlbBauIdKeys.LenIndex('1') == 44);

// The legacy record (5-byte header) with SmallInt identifiers, and after their widening.
inline constexpr std::int32_t kStlbBauIdLegacy788 = 15;
inline constexpr std::int32_t kStlbBauIdLegacy789 = 21;

class TTbStlbBauId : public TLayoutTable<TStlbBauIdRecord, kStlbBauIdKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbStlbBauId"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbStlbBauId(aDb, aTyp, aDbLen, aTbLen);
    }

    // The key is the description's and the identifiers: the given key, unchanged.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Below 789 (and the database's version) the 15-byte legacy record becomes 21 bytes, the
    // three SmallInt identifiers widened to Integers (sign kept). Another stored length below
    // 789 is refused (RefuseRecordVersion). True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // SetRecordId (IdBeschr); IdBeschr against the descriptions, then IsNullKey on it.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbStlbBauId() override = default;
};

extern const TStdTBClassInfo kTTbStlbBauIdClass;

// Every identifier record aFilterKey selects on aIndex (callers pass the description's Id key on
// '1') in GlobalDbKat / GlobalDbKatalog, each deleted by its index-'1' key. True when all went
// (an empty or fill-led key deletes nothing and gives true); false when a delete failed or the
// database is not open.
bool DeleteAllStlbBauId(char aIndex, const string255& aFilterKey);
bool DeleteAllKatStlbBauId(char aIndex, const string255& aFilterKey);

}  // namespace kw

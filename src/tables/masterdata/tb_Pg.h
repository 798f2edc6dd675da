// The price groups of the calculation-representative database (kind dfKR, letter from the
// table registry): per material a group number, a text and a code. Keys and the integrity
// check; the engine keeps the unique key files when it rebuilds the table. Table objects are
// used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbPgLetter = 'P';
inline constexpr GUID kIAvaPgRecordGuid = MakeGuid("{C018491D-B27D-44C1-8CF4-4E9B5751C2A1}");

#define KW_TPG_FIELDS(F)                                     \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, IdMatgr, DK_L_NULL, 0, le<std::int32_t>)           \
    F(52, Bezeichnung, "", 0, ShortString<55>)               \
    F(108, KzArt, ' ', 0, char)                              \
    F(109, NrGruppe, DK_L_NULL - 1, 0, le<std::int32_t>)     \
    F(113, Reserve1, 0, 0, std::uint8_t)
KW_RECORD(TPgRecord, 114, KW_TPG_FIELDS);

inline constexpr auto kPgKeys = MakeRecordKeys<TPgRecord>(KeyIndex('1', KeyNumber("IdMatgr", 11)),
                                                          KeyIndex('2', KeyNumber("NrGruppe", 11)));
static_assert(kPgKeys.LenIndex('1') == 11 && kPgKeys.LenIndex('2') == 11 && kPgKeys.MaxIndex() == '2');

class TTbPg : public TLayoutTable<TPgRecord, kPgKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbPg"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbPg(aDb, aTyp, aDbLen, aTbLen);
    }

    bool RebuildUnique() override { return false; }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // The material announced and checked against the materials, the code checked; results
    // stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbPg() override = default;
};

extern const TStdTBClassInfo kTTbPgClass;

}  // namespace kw

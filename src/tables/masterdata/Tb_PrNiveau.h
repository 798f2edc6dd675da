// The price levels of the price database (kind dfQPR, letter from the table registry): a name,
// an optional bidder and the creating and changing user; its own numbering, which never hands
// out the ids just below the null value, and the stamping of the users on write. Table objects
// are used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a price level (a GUID of our own).
inline constexpr GUID kIAvaPrNiveauRecordGuid = MakeGuid("{8115AF2F-547D-4B9E-9677-188380544573}");
// The bidder reference of a price level without bidder.
inline constexpr std::int32_t kPrNiveauNoBezug = DK_L_NULL - 1;
// The first id the numbering never hands out (it and all above are skipped by the walk).
inline constexpr std::int32_t kPrNiveauFirstReservedId = DK_L_NULL - 3;
// A user id or name of this value is stamped with the current user's on write.
inline constexpr std::int32_t kPrNiveauUserOnWrite = -1;

#define KW_TPRNIVEAU_FIELDS(F)                                            \
    F(0, Header, 0, 0, TDbRecordHeader)                                   \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                             \
    F(52, Bezeichnung, "", 0, string255)                                  \
    F(308, IdBezug, kPrNiveauNoBezug, 0, le<std::int32_t>)                \
    F(312, IdRef, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(316, ErstelltAm, 0, 0, le<std::int32_t>)                            \
    F(320, GeaendertAm, 0, 0, le<std::int32_t>)                           \
    F(324, IdErsteller, kPrNiveauUserOnWrite, 0, le<std::int32_t>)        \
    F(328, IdBearbeiter, kPrNiveauUserOnWrite, 0, le<std::int32_t>)       \
    F(332, Ersteller, "", 0, ShortString<10>)                             \
    F(343, Bearbeiter, "", 0, ShortString<10>)
KW_RECORD(TPrNiveauRecord, 354, KW_TPRNIVEAU_FIELDS);

inline constexpr auto kPrNiveauKeys = MakeRecordKeys<TPrNiveauRecord>(
    KeyIndex('1', KeyNumber("Id", 11)), KeyIndex('2', KeyNumber("IdBezug", 11)));

class TTbPrNiveau : public TLayoutTable<TPrNiveauRecord, kPrNiveauKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbPrNiveau"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbPrNiveau(aDb, aTyp, aDbLen, aTbLen);
    }

    // The field list's values; ErstelltAm and GeaendertAm today.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // With the record flag on aIndex: the Id of aDaten as 11 digits. Otherwise, after the
    // database's record cache is cleared, the highest stored Id below kPrNiveauFirstReservedId
    // plus one ("00000000001" for none); "" when that would reach kPrNiveauFirstReservedId.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // IdErsteller and IdBearbeiter of kPrNiveauUserOnWrite take the current user's id, empty
    // Ersteller and Bearbeiter the current user's name (its first 10 Windows-1252 bytes); then
    // the base check, whose result is returned.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The Id against the predecessor's; the bidder against the bill database's bidders (its
    // value for none: kPrNiveauNoBezug).
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbPrNiveau() override = default;
};

extern const TStdTBClassInfo kTTbPrNiveauClass;

}  // namespace kw

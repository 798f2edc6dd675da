// The cost centres of the invoicing database (dfRv; letter and record length from the table
// registry): a number and a name. Index '2' (number, then Id) is composed and read back, but the
// engine keeps only index '1' for this table. Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a cost centre (a GUID of our own).
inline constexpr GUID kIAvaKoStRecordGuid = MakeGuid("{69AD5CCC-6170-44E0-84AA-E64B834A7768}");

#define KW_TKOST_FIELDS(F)                             \
    F(0, Header, 0, 0, TDbRecordHeader)                \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)          \
    F(52, Nummer, "", 0, ShortString<10>)              \
    F(63, Bezeichnung, "", 0, ShortString<70>)
KW_RECORD(TKoStRecord, 134, KW_TKOST_FIELDS);

// The number takes one character more in the key than the field holds.
inline constexpr std::uint16_t kKoStNummerKeyWidth = 11;
inline constexpr auto kKoStKeys = MakeRecordKeys<TKoStRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyText("Nummer", kKoStNummerKeyWidth), KeyNumber("Id", 11)));
static_assert(kKoStKeys.LenIndex('2') == 22);

class TTbKoSt : public TLayoutTable<TKoStRecord, kKoStKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbKoSt"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbKoSt(aDb, aTyp, aDbLen, aTbLen);
    }

    // Only index '1' is stored: a higher one would change the key files of existing databases.
    char GetMaxIndex() override { return '1'; }
    // '2': the number through ModulFormatKeyText (kKoStNummerKeyWidth characters, flag 0), then
    // the Id as 11 digits; the others from the key list. SetKeyFields reads the number back cut
    // to the field's 10 characters and the Id right after the text part.
    string255 KeyString(char aIndex) override;
    // The Id against the predecessor's.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbKoSt() override = default;
};

extern const TStdTBClassInfo kTTbKoStClass;

}  // namespace kw

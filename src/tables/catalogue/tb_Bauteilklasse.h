// The component-class codes of a catalogue description (catalogue database, letter 'H'): four
// class levels per record, several records per description; the deletes of a description's
// class records in the working and the catalogue folder's catalogue database. Table objects are
// used by one thread; the cascade routines reach GlobalDbKat and GlobalDbKatalog.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbBauteilklasseLetter = 'H';
inline constexpr GUID kIAvaBauteilklasseRecordGuid = MakeGuid("{32522A18-732C-4FF0-AAEB-873D031DC4B0}");

#define KW_TBAUTEILKLASSE_FIELDS(F)                   \
    F(0, Header, 0, 0, TDbRecordHeader)               \
    F(48, IdBeschr, DK_L_NULL, 0, le<std::int32_t>)   \
    F(52, Bezeichnung, "", 0, ShortString<10>)        \
    F(63, Reserve, 0, 0, ByteArray<4>)                \
    F(67, Klasse1, 0, 0, le<std::int16_t>)            \
    F(69, Klasse2, 0, 0, le<std::int16_t>)            \
    F(71, Klasse3, 0, 0, le<std::int16_t>)            \
    F(73, Klasse4, 0, 0, le<std::int16_t>)            \
    F(75, Kz1, 1, 0, std::uint8_t)                    \
    F(76, Kz2, 1, 0, std::uint8_t)
KW_RECORD(TBauteilklasseRecord, 77, KW_TBAUTEILKLASSE_FIELDS);

inline constexpr auto kBauteilklasseKeys = MakeRecordKeys<TBauteilklasseRecord>(
    KeyIndex('1', KeyNumber("IdBeschr", 11)),
    KeyIndex('2', KeyNumber("Klasse1", 6), KeyNumber("Klasse2", 6), KeyNumber("Klasse3", 6), KeyNumber("Klasse4", 6)));
static_assert(kBauteilklasseKeys.LenIndex('2') == 24 && kBauteilklasseKeys.MaxIndex() == '2');

class TTbBauteilklasse : public TLayoutTable<TBauteilklasseRecord, kBauteilklasseKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbBauteilklasse"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbBauteilklasse(aDb, aTyp, aDbLen, aTbLen);
    }

    // The key is the description's: the given key, unchanged.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // SetRecordId (IdBeschr); IdBeschr against the descriptions (a null one is not reported).
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbBauteilklasse() override = default;
};

extern const TStdTBClassInfo kTTbBauteilklasseClass;

// Every class record aFilterKey selects on aIndex (callers pass the description's Id key on '1')
// in GlobalDbKat / GlobalDbKatalog, each deleted by its index-'1' key (shared by the records of
// one description). True when all went (an empty or fill-led key deletes nothing and gives
// true); false when a delete failed or the database is not open.
bool DeleteAllBauteilklasse(char aIndex, const string255& aFilterKey);
bool DeleteAllKatBauteilklasse(char aIndex, const string255& aFilterKey);

}  // namespace kw

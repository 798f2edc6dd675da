// The standard-catalogue header data of a catalogue description (catalogue database, letter
// 'F'): one record per description, its key written digit by digit; the upgrade of old stored
// versions and the deletes of a description's header data in the working and the catalogue
// folder's catalogue database that the description's cascade calls. Table objects are used by
// one thread; the cascade routines reach GlobalDbKat and GlobalDbKatalog.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbStlbBauKopfLetter = 'F';
// The record length of the catalogue database's tables (kind 'B').
inline constexpr std::int32_t kKatCompanionDbRecLen = 1028;
// The record interface of a header-data record.
inline constexpr GUID kIAvaStlbBauKopfRecordGuid = MakeGuid("{815B670C-362E-4EEB-966E-6D708D6B8C7E}");

#define KW_TSTLBBAUKOPF_FIELDS(F)                     \
    F(0, Header, 0, 0, TDbRecordHeader)               \
    F(48, IdBeschr, DK_L_NULL, 0, le<std::int32_t>)   \
    F(52, Kopfdaten, 0, 0, ByteArray<17>)             \
    F(69, Kz1, 1, 0, std::uint8_t)                    \
    F(70, Kz2, 1, 0, std::uint8_t)                    \
    F(71, Nr, -1, 0, le<std::int16_t>)                \
    F(73, Wert1, 0, 0, le<std::int32_t>)              \
    F(77, Wert2, 0, 0, le<std::int32_t>)              \
    F(81, Kurz, "", 0, ShortString<3>)                \
    F(85, Bezeichnung, "", 0, string20)               \
    F(106, Kz3, 0, 0, std::uint8_t)                   \
    F(107, Reserve, 0, 0, ByteArray<5>)
KW_RECORD(TStlbBauKopfRecord, 112, KW_TSTLBBAUKOPF_FIELDS);

// Index '1' (IdBeschr, 11 digits); the table writes its key itself (PutIntDigits: the digits of
// a negative Id without sign), the list gives length and decoding.
inline constexpr auto kStlbBauKopfKeys =
    MakeRecordKeys<TStlbBauKopfRecord>(KeyIndex('1', KeyNumber("IdBeschr", 11)));

// Lengths of the record in its legacy form (5-byte header) after each upgrade step.
inline constexpr std::int32_t kStlbBauKopfLegacy736 = 38;
inline constexpr std::int32_t kStlbBauKopfLegacy802 = 64;
inline constexpr std::int32_t kStlbBauKopfLegacy805 = 69;

class TTbStlbBauKopf : public TLayoutTable<TStlbBauKopfRecord, kStlbBauKopfKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbStlbBauKopf"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbStlbBauKopf(aDb, aTyp, aDbLen, aTbLen);
    }

    // Index '1': IdBeschr as 11 digits through PutIntDigits (a negative Id gives the digits of
    // its absolute value, the null Id fill characters); "" for another index or without a
    // record buffer.
    string255 KeyString(char aIndex) override;
    // The key is the description's: the given key, unchanged.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // Below the database's version: below 736 a record of at most 38 legacy bytes grows to 38
    // (Nr -1, the two values 0), below 802 to 64 (the two texts and Kz3 cleared), below 805 to 69
    // (Kz3 and the reserve cleared). A stored length longer than a step's result, or shorter
    // than the header and IdBeschr, is refused (RefuseRecordVersion). True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // SetRecordId (IdBeschr); IdBeschr against the descriptions, then IsNullKey on it.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbStlbBauKopf() override = default;
};

extern const TStdTBClassInfo kTTbStlbBauKopfClass;

// Every header record aFilterKey selects on aIndex (callers pass the description's Id key on
// '1') in GlobalDbKat / GlobalDbKatalog, each deleted by its index-'1' key. True when all went
// (an empty or fill-led key deletes nothing and gives true); false when a delete failed or the
// database is not open.
bool DeleteAllStlbBauKopf(char aIndex, const string255& aFilterKey);
bool DeleteAllKatStlbBauKopf(char aIndex, const string255& aFilterKey);

}  // namespace kw

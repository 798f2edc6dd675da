// The units of measure of the master-data database (kind dfStamm): a unit's name, symbol and
// unit-price split, keyed by group and id and by group and order number; its own numbering, the
// refusal of short delete keys and the upgrade of old records. Catalogue descriptions name their
// unit by its id. Table objects are used by one thread.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbEinheitLetter = 'N';
// The record interface of a unit.
inline constexpr GUID kIAvaEinheitRecordGuid = MakeGuid("{8A7677D1-CDBB-4B8F-B5B9-3E100D802A30}");
// Records stored below this version are refused: where the old texts lay is not known.
inline constexpr std::int32_t kEinheitOldestVersion = 780;
// Records stored below this version grow by the two values (legacy lengths, 5-byte header).
inline constexpr std::int32_t kEinheitValuesVersion = 784;
inline constexpr std::int32_t kEinheitLegacy780 = 63;
inline constexpr std::int32_t kEinheitLegacy784 = 70;
// The highest unit id the numbering hands out is one below this (the SmallInt null).
inline constexpr std::int16_t kEinheitLastId = DK_I_NULL - 1;
// Where a failed key decoding is reported.
inline constexpr char kEinheitKeyFieldsTag[] = "tb_Einheit(112)";
// The unit-price split and its code list.
inline constexpr char kPreisanteileCodes[] = "1=keine, 2=Lohn/Sonstiges, 3=Lohn/Stoff/Gerät, A=2 Anteile, B=3 Anteile";
inline constexpr char kPreisanteileListName[] = "EPANTEIL";

#define KW_TEINHEIT_FIELDS(F)                            \
    F(0, Header, 0, 0, TDbRecordHeader)                  \
    F(48, Gruppe, 0, 0, le<std::int16_t>)                \
    F(50, Id, DK_I_NULL, 0, le<std::int16_t>)            \
    F(52, Nr, DK_I_NULL - 1, 0, le<std::int16_t>)        \
    F(54, Bezeichnung, "", 0, ShortString<40>)           \
    F(95, Kurz, "", 0, ShortString<6>)                   \
    F(102, Preisanteile, '1', 0, char)                   \
    F(103, Kz1, 3, 0, std::uint8_t)                      \
    F(104, Kz2, 1, 0, std::uint8_t)                      \
    F(105, Wert1, 0, 0, le<std::int32_t>)                \
    F(109, Wert2, 0, 0, le<std::int32_t>)
KW_RECORD(TEinheitRecord, 113, KW_TEINHEIT_FIELDS);

inline constexpr auto kEinheitKeys = MakeRecordKeys<TEinheitRecord>(
    KeyIndex('1', KeyNumber("Gruppe", 6), KeyNumber("Id", 6)),
    KeyIndex('2', KeyNumber("Gruppe", 6), KeyNumber("Nr", 6)));
static_assert(kEinheitKeys.LenIndex('1') == 12 && kEinheitKeys.LenIndex('2') == 12);

// Units of measure (letter kTbEinheitLetter in dfStamm).
class TTbEinheit : public TLayoutTable<TEinheitRecord, kEinheitKeys> {
public:
    using TLayoutTable::TLayoutTable;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbEinheit"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbEinheit(aDb, aTyp, aDbLen, aTbLen);
    }

    // The key fields from the field list. An exception while they are filled is shown with
    // kEinheitKeyFieldsTag and gives false.
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    // A non-empty aKey other than the initial-record key (one DK_FILL_CHAR) comes back as it is.
    // Otherwise group "000000" and the id after the one of the last unit on index '1' (1 for an
    // empty table) as 6 digits; "" when that id would reach the SmallInt null (last id at
    // kEinheitLastId or above) or the read fails. The table's record buffer is as before.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // A filter key shorter than the 12 characters of a unit's key deletes nothing (false);
    // otherwise the base delete.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Records stored below kEinheitValuesVersion in their legacy form of kEinheitLegacy780 bytes
    // grow to kEinheitLegacy784 with both values 0. Below kEinheitOldestVersion, and for any other
    // stored length, the record is refused through RefuseRecordVersion.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The Id announced; the unit-price split against its code list (default '1').
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbEinheit() override = default;
};

extern const TStdTBClassInfo kTTbEinheitClass;

}  // namespace kw

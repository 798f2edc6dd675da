// The cost groups of the calculation-representative database (kind dfKR, letter from the table
// registry): per catalogue kind and type an id with ten values, five amounts and a text; the
// national currency filled into amounts without one, the currency pass, the upgrade of records
// stored before the amounts carried a currency and the integrity check. Table objects are used
// by one thread.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbKaGrRLetter = 'A';
// The record interface of a cost group (a GUID of our own).
inline constexpr GUID kIAvaKrKAGRRecordGuid = MakeGuid("{5B0E7C3A-9D21-4F6B-8A43-2C7E19D0B6F4}");
// The code list of KZTYP (quoted as stored, blank included).
inline constexpr char kKaGrRTypCodes[] = "D=KZ_KAGRSTLB ";

inline constexpr std::uint8_t kKaGrRAmount = kFieldAmount | kFieldCurrencyMarker;

#define KW_TKAGRR_FIELDS(F)                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, KZKA, 0, 0, char)                                  \
    F(49, Id, DK_L_NULL, 0, le<std::int32_t>)                \
    F(53, Wert1, 0.0, 0, le<double>)                         \
    F(61, Betrag1, 0.0, kKaGrRAmount, t_WaeBetrag)           \
    F(71, Wert2, 0.0, 0, le<double>)                         \
    F(79, Wert3, 0.0, 0, le<double>)                         \
    F(87, Betrag2, 0.0, kKaGrRAmount, t_WaeBetrag)           \
    F(97, Wert4, 0.0, 0, le<double>)                         \
    F(105, Betrag3, 0.0, kKaGrRAmount, t_WaeBetrag)          \
    F(115, Wert5, 0.0, 0, le<double>)                        \
    F(123, Wert6, 0.0, 0, le<double>)                        \
    F(131, Wert7, 0.0, 0, le<double>)                        \
    F(139, Betrag4, 0.0, kKaGrRAmount, t_WaeBetrag)          \
    F(149, Betrag5, 0.0, kKaGrRAmount, t_WaeBetrag)          \
    F(159, Wert8, 0.0, 0, le<double>)                        \
    F(167, Wert9, 0.0, 0, le<double>)                        \
    F(175, Wert10, 0.0, 0, le<double>)                       \
    F(183, Bezeichnung, "", 0, string255)                    \
    F(439, KZTYP, 'D', 0, char)
KW_RECORD(TKaGrRRecord, 440, KW_TKAGRR_FIELDS);

inline constexpr auto kKaGrRKeys = MakeRecordKeys<TKaGrRRecord>(
    KeyIndex('1', KeyChar("KZKA"), KeyChar("KZTYP"), KeyNumber("Id", 11)));
static_assert(kKaGrRKeys.LenIndex('1') == 13 && kKaGrRKeys.MaxIndex() == '1');

// The version that gave every amount its currency, and the stored lengths (5-byte header)
// before and after it.
inline constexpr std::int32_t kKaGrRCurrencyVersion = 729;
inline constexpr std::int32_t kKaGrRLegacyBefore729 = 387;
inline constexpr std::int32_t kKaGrRLegacyLength = 397;

class TTbKaGrR : public TLayoutTable<TKaGrRRecord, kKaGrRKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbKaGrR"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbKaGrR(aDb, aTyp, aDbLen, aTbLen);
    }

    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    // Every amount without a currency (-1) takes the currency of the system configuration's
    // national currency unit (LandesWaeEinheit) as the currency list knows it; an amount keeps
    // -1 when the list has no such currency. Then the base check, whose result is returned.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // kCurrencyConvertVersion: the five amounts through the database's AssignCurrency. Below
    // kKaGrRCurrencyVersion a record of kKaGrRLegacyBefore729 legacy bytes grows by a currency
    // -1 behind each amount. Any record below 806 whose stored length is not the one its step
    // expects is refused (RefuseRecordVersion). True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The record's Id announced, the catalogue kind and the type checked as codes, the Id
    // against the predecessor's; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbKaGrR() override = default;
};

extern const TStdTBClassInfo kTTbKaGrRClass;

}  // namespace kw

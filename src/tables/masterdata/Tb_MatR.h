// The materials of the calculation-representative database (kind dfKR, letter from the table
// registry): numbered per kind and supplier, with a name, texts, a quantity, a price and a
// price group. Their numbering, the delete with the material's identifier records, the clean-up
// of records of unknown kinds, the folder currency of the price, the upgrades of older stored
// forms and the integrity check. Table objects are used by one thread; the delete reaches
// GlobalDbKR for the identifier records.
#pragma once

#include <cstdint>

#include "Interfaces.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbMatRLetter = 'M';
// The record interface of a material (a GUID of our own).
inline constexpr GUID kIAvaKrMATRecordGuid = MakeGuid("{A3D86E15-47C2-4B9F-9E0D-71F25C8B4A36}");
// The kinds of material records that ControlTable keeps.
inline constexpr char kMatRKinds[] = "DMV";
// The kind a new number takes when its key names none.
inline constexpr char kMatRDefaultKind = 'M';

#define KW_TMATR_FIELDS(F)                                                   \
    F(0, Header, 0, 0, TDbRecordHeader)                                      \
    F(48, KzMatArt, 0, 0, char)                                              \
    F(49, Id, DK_L_NULL, 0, le<std::int32_t>)                                \
    F(53, IDLIEF, DK_L_NULL, 0, le<std::int32_t>)                            \
    F(57, Bezeichnung, "", 0, string40)                                      \
    F(98, IDKAGR, DK_L_NULL, 0, le<std::int32_t>)                            \
    F(102, Kurztext, "", 0, string15)                                        \
    F(118, Text1, "", 0, string50)                                           \
    F(169, Text2, "", 0, string50)                                           \
    F(220, Langtext, "", 0, ShortString<254>)                                \
    F(475, Kuerzel, "", 0, string4)                                          \
    F(480, Menge, 2147483647.0, 0, le<double>)                               \
    F(488, KzPreis, 'N', 0, char)                                            \
    F(489, Preis, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)     \
    F(499, Wert, 0.0, 0, le<double>)                                         \
    F(507, IdGruppe, DK_L_NULL - 1, 0, le<std::int32_t>)
KW_RECORD(TMatRRecord, 511, KW_TMATR_FIELDS);

// Index '2' takes the name through the module's key text rule (KeyString); its key fields are
// decoded from the 40 characters that follow the kind.
inline constexpr auto kMatRKeys = MakeRecordKeys<TMatRRecord>(
    KeyIndex('1', KeyChar("KzMatArt"), KeyNumber("IDLIEF", 11), KeyNumber("Id", 11)),
    KeyIndex('2', KeyChar("KzMatArt"), KeyText("Bezeichnung", 40), KeyNumber("IDLIEF", 11)),
    KeyIndex('3', KeyNumber("IdGruppe", 11)));
static_assert(kMatRKeys.LenIndex('1') == 23 && kMatRKeys.LenIndex('2') == 52 && kMatRKeys.LenIndex('3') == 11 &&
              kMatRKeys.MaxIndex() == '3');
// Where the supplier and the number stand in an index-'1' key (1-based).
inline constexpr std::uint16_t kMatRKeySupplierAt = 2;
inline constexpr std::uint16_t kMatRKeyNumberAt = 13;

// The versions of the price's currency and of the 50-character texts, and the stored lengths
// (5-byte header) before each and today.
inline constexpr std::int32_t kMatRCurrencyVersion = 729;
inline constexpr std::int32_t kMatRLongTextVersion = 736;
inline constexpr std::int32_t kMatRLegacyBefore729 = 396;
inline constexpr std::int32_t kMatRLegacyBefore736 = 398;
inline constexpr std::int32_t kMatRLegacyLength = 468;

class TTbMatR : public TLayoutTable<TMatRRecord, kMatRKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbMatR"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbMatR(aDb, aTyp, aDbLen, aTbLen);
    }

    // Index '2': the kind, the name through the module's key text rule (40 characters), the
    // supplier.
    string255 KeyString(char aIndex) override;
    // After the database's record cache is cleared:
    // '1': the last stored key within aKey gives its kind and supplier and its number + 1 (numbers
    //     count per kind and supplier; "" when none is left below the null number). Without one,
    //     the parts of aKey (with the record flag: of the record's own key, read by position),
    //     a null kind (fill character or NUL) as kMatRDefaultKind, a null supplier or number as 1.
    // '2': the record's own key.
    // '3': the last stored group within aKey + 1 (groups at DK_L_NULL - 1 and above, the unset
    //     group, are passed over); without one the 11 characters of aKey (with the flag: of the
    //     record's key), "00000000000" when they are null.
    // Another index keeps aKey. The key fields are decoded into the record buffer; with the
    // record flag the whole record goes back into aDaten. Result: the new key.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // A price without a currency (-1) takes the currency of the database's folder; then the
    // base check, whose result is returned.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // On index '1' first the identifier records of the key's material number (its characters
    // 13..23) go (DeleteAllMatIdent) unless another material of another kind or supplier keeps
    // that number; then, under the database's write lock (released on every path), the base
    // delete, whose result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Deletes every material whose kind is none of kMatRKinds (through DeleteRec on '1'), walking
    // from the last record backwards and again from the last after each delete. A record whose
    // delete fails or leaves it stored is passed over, so the walk always ends.
    void ControlTable();
    // kCurrencyConvertVersion: the price through the database's AssignCurrency. Only for a data
    // version below the database's own: below kMatRCurrencyVersion a record of
    // kMatRLegacyBefore729 bytes gets the price's currency (-1); below kMatRLongTextVersion the
    // two texts widen from 15 to 50 characters in place. Any record whose stored length is not
    // the one its step expects is refused (RefuseRecordVersion). True otherwise.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The number announced and checked against the predecessor's (the result is not stored:
    // numbers repeat across kinds and suppliers); the supplier against the catalogue
    // descriptions and the cost group against the cost groups; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbMatR() override = default;

private:
    // True when a material other than the one of aKey (index '1') has the number aNumber.
    bool OtherMaterialHasNumber(const string255& aKey, std::int32_t aNumber);
};

extern const TStdTBClassInfo kTTbMatRClass;

}  // namespace kw

// The central tables of the quantity-determination database: the component tree (components and
// the partial services below them), partial quantities and the relation of a partial service to
// a partial quantity; their keys, defaults, currency fill, upgrades and the delete cascades the
// other tables call. Table objects and cascade routines are used by one thread; the routines
// reach the process-wide databases (GlobalDbTovan, GlobalDbTovanKat).
#pragma once

#include <cstdint>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a partial quantity's link to a partial service.
inline constexpr GUID kIAvaTLanTMRecordGuid = MakeGuid("{6C08B614-669D-4048-8E8B-98A20234C38D}");

inline constexpr char kTbBauteilLetter = 'D';
inline constexpr char kTbTeilmengeLetter = 'G';
inline constexpr char kTbTLanTMLetter = 'J';
inline constexpr std::int32_t kTovanDbRecLen = 4153;
// Not yet numbered (a sequence-number Word) and the parent of a root component.
inline constexpr std::uint16_t kNotNumbered = 65534;
inline constexpr std::int32_t kRootParent = DK_L_NULL - 1;

#define KW_TBAUTEIL_AMOUNT_ (kFieldAmount | kFieldCurrencyMarker)
#define KW_TBAUTEIL_FIELDS(F)                                         \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(52, Nr, 65534, 0, le<std::uint16_t>)                            \
    F(54, ZuBT, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(58, NrZuBT, 65534, 0, le<std::uint16_t>)                        \
    F(60, IdBeschr, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(64, Bezeichnung, "", 0, ShortString<30>)                        \
    F(95, Kurztext1, 0, 0, ByteArray<10>)                             \
    F(105, Wert, 0.0, 0, le<double>)                                  \
    F(113, Betrag1, 0.0, KW_TBAUTEIL_AMOUNT_, t_WaeBetrag)            \
    F(123, Betrag2, 0.0, KW_TBAUTEIL_AMOUNT_, t_WaeBetrag)            \
    F(133, Bedarf, ' ', 0, char)                                      \
    F(134, IdTexture, DK_L_NULL, 0, le<std::int32_t>)                 \
    F(138, IdIntern, 0, 0, le<std::int32_t>)                          \
    F(142, KzIntern1, 0, 0, std::uint8_t)                             \
    F(143, KzIntern2, 3, 0, std::uint8_t)                             \
    F(144, SatzArt, ' ', 0, char)                                     \
    F(145, KzListe, 'B', 0, char)                                     \
    F(146, KzLevel, 'G', 0, char)                                     \
    F(147, Zeilenart, '9', 0, char)                                   \
    F(148, Kurztext2, 0, 0, ByteArray<10>)                            \
    F(158, Zusatz, "", 0, ShortString<20>)                            \
    F(179, Betrag3, 0.0, KW_TBAUTEIL_AMOUNT_, t_WaeBetrag)            \
    F(189, Betrag4, 0.0, KW_TBAUTEIL_AMOUNT_, t_WaeBetrag)            \
    F(199, Kurztext3, 0, 0, ByteArray<10>)                            \
    F(209, Text1, "", 0, ShortString<50>)                             \
    F(260, Text2, "", 0, ShortString<50>)                             \
    F(311, Text3, "", 0, ShortString<50>)                             \
    F(362, Text4, 0, 0, std::array<ShortString<50>, 7>)               \
    F(719, Guid, 0, 0, LeGuid)                                        \
    F(735, Reserve2, 0, 0, std::uint8_t)
KW_RECORD(TBauteilRecord, 736, KW_TBAUTEIL_FIELDS);

#define KW_TTEILMENGE_FIELDS(F)                                       \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(52, IdBT, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(56, NrBT, 65534, 0, le<std::uint16_t>)                          \
    F(58, IdLkt, DK_L_NULL, 0, le<std::int32_t>)                      \
    F(62, NrLkt, 65534, 0, le<std::uint16_t>)                         \
    F(64, IdLVBeschr, DK_L_NULL, 0, le<std::int32_t>)                 \
    F(68, NrLVBeschr, 65534, 0, le<std::uint16_t>)                    \
    F(70, IdDrawing, DK_I_NULL, 0, le<std::int16_t>)                  \
    F(72, IdEntity, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(76, NrCAD, 65534, 0, le<std::uint16_t>)                         \
    F(78, Reserve1, 0, 0, ByteArray<62>)                              \
    F(140, Kz1, ' ', 0, char)                                         \
    F(141, Kz2, 0, 0, std::uint8_t)                                   \
    F(142, Kz3, 0, 0, std::uint8_t)                                   \
    F(143, Betrag, 0.0, KW_TBAUTEIL_AMOUNT_, t_WaeBetrag)             \
    F(153, Reserve2, 0, 0, ByteArray<31>)                             \
    F(184, Texte, 0, 0, std::array<ShortString<50>, 10>)              \
    F(694, Reserve3, 0, 0, ByteArray<2>)
KW_RECORD(TTeilmengeRecord, 696, KW_TTEILMENGE_FIELDS);

#define KW_TTLANTM_FIELDS(F)                                          \
    F(0, Header, 0, 0, TDbRecordHeader)                               \
    F(48, IdTM, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(52, IdTL, DK_L_NULL, 0, le<std::int32_t>)                       \
    F(56, Wert, 0.0, 0, le<double>)                                   \
    F(64, Kz, ' ', 0, char)                                           \
    F(65, Reserve1, 0, 0, ByteArray<52>)                              \
    F(117, Texte, 0, 0, std::array<ShortString<50>, 10>)              \
    F(627, Reserve2, 0, 0, ByteArray<5>)
KW_RECORD(TTLanTMRecord, 632, KW_TTLANTM_FIELDS);

inline constexpr auto kBauteilKeys = MakeRecordKeys<TBauteilRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBeschr", 11)),
    KeyIndex('3', KeyChar("KzListe"), KeyNumber("ZuBT", 11), KeyNumber("NrZuBT", 6)),
    KeyIndex('4', KeyChar("KzListe"), KeyNumber("Nr", 6)),
    KeyIndex('5', KeyText("Bezeichnung", 30)));
inline constexpr auto kTeilmengeKeys = MakeRecordKeys<TTeilmengeRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBT", 11), KeyNumber("NrBT", 6)),
    KeyIndex('3', KeyNumber("IdLkt", 11), KeyNumber("NrLkt", 6)),
    KeyIndex('4', KeyNumber("IdLVBeschr", 11), KeyNumber("NrLVBeschr", 6)),
    KeyIndex('5', KeyNumber("IdEntity", 11), KeyNumber("IdDrawing", 6), KeyNumber("NrCAD", 6)));
inline constexpr auto kTLanTMKeys =
    MakeRecordKeys<TTLanTMRecord>(KeyIndex('1', KeyNumber("IdTM", 11), KeyNumber("IdTL", 11)));
static_assert(kBauteilKeys.LenIndex('3') == 18 && kBauteilKeys.LenIndex('5') == 30 &&
              kTeilmengeKeys.LenIndex('5') == 23 && kTLanTMKeys.LenIndex('1') == 22);

// The oldest stored versions converted: older components have no positions, older partial
// quantities and relations a layout the upgrade cannot place.
inline constexpr std::int32_t kBauteilOldestVersion = 791;
inline constexpr std::int32_t kTeilmengeOldestVersion = 803;
inline constexpr std::int32_t kTLanTMOldestVersion = 803;

// Components and partial services (letter 'D').
class TTbBauteil : public TLayoutTable<TBauteilRecord, kBauteilKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbBauteil"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbBauteil(aDb, aTyp, aDbLen, aTbLen);
    }
    // Index '5': the name formatted through the module's key text rule (30 characters).
    string255 KeyString(char aIndex) override;
    // Every amount takes the currency of the database's folder; an empty Guid a new one.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The component with what belongs to it: its description when no other component refers to
    // it (DeleteBeschrOfBauteil), its documents, its variables, the relations with it as source
    // and as target, its partial quantities, the bill partial quantities lose it
    // (UnlinkLvTeilmenge, those left without any reference go), its formula texts 'B', its code
    // slots, then its partial services (each through this cascade), then the record through the base delete,
    // whose result is returned. A partial service whose parent chain leads back to a component being deleted
    // is deleted without a second cascade.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // The catalogue component with its catalogue description (deep), its catalogue variables and
    // its partial services (through DeleteKatTLRec).
    bool DeleteKatBTRec(char aIndex, const string255& aFilterKey);
    // The catalogue partial service with its formula texts 'B' (in the catalogue).
    bool DeleteKatTLRec(char aIndex, const string255& aFilterKey);
    // The currency pass; records below kBauteilOldestVersion are refused; below 803 the three
    // short texts move into the 50-character texts and the component gets a GUID.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id, the references and codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbBauteil() override = default;
};

// Partial quantities (letter 'G').
class TTbTeilmenge : public TLayoutTable<TTeilmengeRecord, kTeilmengeKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbTeilmenge"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbTeilmenge(aDb, aTyp, aDbLen, aTbLen);
    }
    // Index '5': IdDrawing as a Word (the null drawing 32767 gives "032767").
    string255 KeyString(char aIndex) override;
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Under the database's write lock: the partial quantity's variables, the relations with it
    // as source and as target, its code slots, the partial-service data, then the record.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Copies the relations of the partial services of the target's component from the source
    // partial quantity, and its formula texts of them, to the target (the source keeps its own).
    // False when the target has no component or either record cannot be read.
    bool CopyTLDaten(char aIndex, const string255& aQuellKey, const string255& aZielKey);
    // Deletes the relations of the partial quantity to the partial services of its component and
    // the formula texts of those services for the partial quantity.
    // False when it has no component or cannot be read.
    bool DeleteTLDaten(char aIndex, const string255& aKey);
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id, the references and codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbTeilmenge() override = default;
};

// Partial service to partial quantity relations (letter 'J').
class TTbTLanTM : public TLayoutTable<TTLanTMRecord, kTLanTMKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbTLanTM"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbTLanTM(aDb, aTyp, aDbLen, aTbLen);
    }
    std::int32_t GetLenIndex(char) override { return kTLanTMKeys.LenIndex('1'); }
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }
    // The base delete under the database's write lock.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id, the references and codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbTLanTM() override = default;
};

extern const TStdTBClassInfo kTTbBauteilClass;
extern const TStdTBClassInfo kTTbTeilmengeClass;
extern const TStdTBClassInfo kTTbTLanTMClass;

// The cascade routines: true unless a delete failed; an empty key or one starting with the fill
// character deletes nothing and gives true. DeleteAllBauteil on index '3' with a null parent
// (the fill character second) deletes nothing either.
bool DeleteAllBauteil(char aIndex, const string255& aFilterKey);
bool DeleteAllKatBauteil(char aIndex, const string255& aFilterKey);
bool DeleteAllTeilmenge(char aIndex, const string255& aFilterKey);
bool DeleteAllTLanTM(char aIndex, const string255& aFilterKey);

}  // namespace kw

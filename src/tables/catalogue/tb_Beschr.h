// The descriptions of a catalogue (positions, groups, lead, sub- and execution descriptions,
// component descriptions, texts before and after, localities) in the catalogue database: their
// keys with the key object of the composed index '5', defaults, currency fill and pass, the
// refusal of old stored versions, the integrity check and the delete cascades that take a
// description's texts and companion records with it. Table objects, key objects and the cascade
// routines are used by one thread; the routines reach the process-wide databases (GlobalDbKat,
// GlobalDbKatalog, the texts databases, GlobalDbTovan).
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "c_AvaInterfaces.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbBeschrLetter = 'E';
inline constexpr std::int32_t kKatDbRecLen = 1028;

// The record interface of a description (its fields in field order, kept by the application's
// record objects): the registry row names it.
inline constexpr GUID kIAvaBeschrRecordGuid = MakeGuid("{BE7EAF79-92B3-4E79-9ED5-8ECB8C144059}");

#define KW_TBESCHR_AMOUNT_ (kFieldAmount | kFieldCurrencyMarker)
// The byte runs ReserveN are not read by the table: zero in a new record, kept as stored.
#define KW_TBESCHR_FIELDS(F)                                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                 \
    F(52, SzKat, 0, 0, le<std::int32_t>)                                      \
    F(56, KzBeschr, 'P', 0, char)                                             \
    F(57, Kurz, "", 0, ShortString<10>)                                       \
    F(68, KatOZ, "", 0, ShortString<30>)                                      \
    F(99, Kurz1, "", 0, ShortString<9>)                                       \
    F(109, Kurz2, "", 0, ShortString<20>)                                     \
    F(130, TextSystem, ' ', 0, char)                                          \
    F(131, Kz1, 0, 0, std::uint8_t)                                           \
    F(132, Kurz3, "", 0, ShortString<16>)                                     \
    F(149, Wert1, 0, 0, le<std::uint16_t>)                                    \
    F(151, IdAusf, DK_L_NULL, 0, le<std::int32_t>)                            \
    F(155, Kurz4, "", 0, ShortString<6>)                                      \
    F(162, IdRef, DK_L_NULL, 0, le<std::int32_t>)                             \
    F(166, Reserve1, 0, 0, ByteArray<10>)                                     \
    F(176, Kurztext, "", 0, ShortString<10>)                                  \
    F(187, EPart, ' ', 0, char)                                               \
    F(188, Wert2, 0, 0, le<std::int32_t>)                                     \
    F(192, Faktor1, -1.0, 0, le<float>)                                       \
    F(196, Faktor2, -1.0, 0, le<float>)                                       \
    F(200, Kz2, 0, 0, std::uint8_t)                                           \
    F(201, Kz3, 0, 0, std::uint8_t)                                           \
    F(202, Kz4, 0, 0, std::uint8_t)                                           \
    F(203, Kz5, 0, 0, std::uint8_t)                                           \
    F(204, Kz6, 0, 0, std::uint8_t)                                           \
    F(205, Kz7, 0, 0, std::uint8_t)                                           \
    F(206, Kz8, 1, 0, std::uint8_t)                                           \
    F(207, Reserve2, 0, 0, ByteArray<31>)                                     \
    F(238, Wert3, 0, 0, le<std::uint16_t>)                                    \
    F(240, IdEinheit, DK_I_NULL, 0, le<std::int16_t>)                         \
    F(242, Reserve3, 0, 0, ByteArray<10>)                                     \
    F(252, Stichwort, "", 0, ShortString<40>)                                 \
    F(293, Reserve4, 0, 0, ByteArray<21>)                                     \
    F(314, Kz9, 0, 0, std::uint8_t)                                           \
    F(315, Reserve5, 0, 0, ByteArray<76>)                                     \
    F(391, Wert4, 0, 0, le<std::int32_t>)                                     \
    F(395, Wert5, 0, 0, le<std::int32_t>)                                     \
    F(399, Text1, "", 0, ShortString<50>)                                     \
    F(450, Text2, "", 0, ShortString<50>)                                     \
    F(501, Text3, "", 0, ShortString<50>)                                     \
    F(552, Text4, "", 0, ShortString<50>)                                     \
    F(603, Langname, "", 0, ShortString<50>)                                  \
    F(654, Reserve6, 0, 0, ByteArray<300>)                                    \
    F(954, Betraege, 0.0, KW_TBESCHR_AMOUNT_, std::array<t_WaeBetrag, 7>)
KW_RECORD(TBeschrRecord, 1024, KW_TBESCHR_FIELDS);

// Indexes '2' and '4' take their texts through the module's key text rule (KeyString); '5' is
// composed and parsed by TTbBeschr_Index_5 (SzKat, Id, kind, catalogue number).
inline constexpr auto kBeschrKeys = MakeRecordKeys<TBeschrRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyText("KatOZ", 30)),
    KeyIndex('3', KeyNumber("SzKat", 11)),
    KeyIndex('4', KeyText("Stichwort", 20)),
    KeyIndex('5', KeyNumber("SzKat", 11), KeyNumber("Id", 11), KeyChar("KzBeschr"), KeyText("KatOZ", 30)));
inline constexpr std::int32_t kBeschrIndex5Length = 53;
inline constexpr std::int32_t kBeschrKatOZWidth = 30;
inline constexpr std::int32_t kBeschrStichwortKeyWidth = 20;
static_assert(kBeschrKeys.LenIndex('5') == kBeschrIndex5Length && kBeschrKeys.MaxIndex() == '5');

// The oldest stored version converted: the older steps give lengths the current layout cannot be
// placed in, so their records are refused and the conversion keeps the source.
inline constexpr std::int32_t kBeschrOldestVersion = 806;

// Assertion texts of the key object (the system's own wording and spelling).
inline constexpr char kTbBeschrIndex5GetInvalidLength[] =
    "TbBeschr_Index_5 GetRawRecord returns RawRecord with invalid length";
inline constexpr char kTbBeschrSetInvalidLength[] = "TbBeschr - RawRecord mit ungültiger Länge";
inline constexpr char kTbBeschrKatOZTooLong[] = "Zeichenkette KatOZ überschreitet Mamimallänge";

// The code lists the integrity check offers (quoted as stored).
inline constexpr char kKzBeschrCodes[] =
    "B=Bereichsgruppe,H=Hinweistext,P=Normalposition,L=Leitbeschreibung,U=Unterbeschreibung,"
    "A=Ausführungsbeschreibung,E=Element einer Ausführungsbeschreibung,K=Bauteilbeschreibung,"
    "T=Vor-/Nachtext, O=Lokalität";
inline constexpr char kTextSystemCodes[] =
    "D=STLB-Bau, B=DBDBauteile, blank,+,-,Z=ÖNorm, F=Frei, R=Tovan16, S=StLB-alt, K=StLK, "
    "H=HBO-Texte mit Leistungscode, W-STLB-BauZ";

// A key of index '5': catalogue, Id, kind of description, catalogue number (its Windows-1252
// bytes, at most kBeschrKatOZWidth). Methods in their slot order (ITbIndex holds 0-7).
struct ITbBeschr_Index_5 : ITbIndex {
    static constexpr GUID iid = MakeGuid("{538FCD88-9512-49A6-A462-102B4A3822AE}");
    virtual std::int32_t GetSzKat() = 0;                      // 8
    virtual void SetSzKat(std::int32_t Value) = 0;            // 9
    virtual std::int32_t GetID() = 0;                         // 10
    virtual void SetID(std::int32_t Value) = 0;               // 11
    virtual char GetKzBeschr() = 0;                           // 12
    virtual void SetKzBeschr(char Value) = 0;                 // 13
    virtual string255 GetKatOZ() = 0;                         // 14
    virtual void SetKatOZ(const string255& Value) = 0;        // 15

protected:
    ~ITbBeschr_Index_5() = default;
};

// Catalogue descriptions (letter kTbBeschrLetter).
class TTbBeschr : public TLayoutTable<TBeschrRecord, kBeschrKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbBeschr"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbBeschr(aDb, aTyp, aDbLen, aTbLen);
    }

    // The key of the record buffer: '2' and '4' through the module's key text rule (30 and 20
    // characters), '5' through its key object; "" for another index or without a buffer.
    string255 KeyString(char aIndex) override;
    // Decodes aKey into the record buffer; '5' through its key object (a key of another length
    // than kBeschrIndex5Length is reported by it). False for an unknown index or without a buffer.
    bool SetKeyFields(char aIndex, const string255& aKey) override;
    using TLayoutTable::SetKeyFields;

    // Every amount whose currency is -1 takes the currency of the database's folder; then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // A record read with a short text of the old form and no long name takes the short text as
    // its long name. Always true.
    bool ValidateRecordAfterRead(const void* aDaten) override;

    // The description with what belongs to it, in this order: its text headers and supplement
    // headers of kinds 'K' and 'L' (each with its lines), its one-line texts 'K' and its text
    // lines 'L', then the record through the base delete, whose result is returned. The results
    // of the dependants' steps do not stop it; engine exceptions propagate. aFilterKey is the
    // description's Id key: an empty or fill-led key deletes nothing (true), and a key that is no
    // whole Id key of index '1' reaches no dependant (it would select them by its own digits).
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // The same for a description of the catalogue folder, with the catalogue's texts.
    bool DeleteKatRec(char aIndex, const string255& aFilterKey, bool ADeleteDeep);

    // kCurrencyConvertVersion: the seven amounts through the database's AssignCurrency, one after
    // the other; an amount whose conversion raises becomes 0 in the folder's currency and the
    // amounts after it stay as they are. Records stored before kBeschrOldestVersion are refused
    // (RefuseRecordVersion raises). Otherwise true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id against the predecessor's, the kind, the text system, the execution description,
    // the unit-price part and the unit of measure; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

    // A new key object holding null parts.
    static ComPtr<ITbBeschr_Index_5> Create_Index_5();

protected:
    ~TTbBeschr() override = default;
};

class TTbBeschr_Index_5 : public TInterfacedImpl<ITbBeschr_Index_5> {
public:
    TTbBeschr_Index_5();
    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    // SzKat and Id in 11 digits each, the kind, the catalogue number through the module's key
    // text rule (30 characters); another length than kBeschrIndex5Length is reported
    // (kTbBeschrIndex5GetInvalidLength).
    string255 GetRawRecord() override;
    // Splits Value after checking its length (kTbBeschrSetInvalidLength); the parts of a shorter
    // key read as null.
    void SetRawRecord(const string255& Value) override;
    std::int32_t GetRawLength() override { return kBeschrIndex5Length; }
    char GetToken() override { return '5'; }
    ComPtr<ITbIndex> Clone() override;
    std::int32_t GetSzKat() override { return FSzKat; }
    void SetSzKat(std::int32_t Value) override { FSzKat = Value; }
    std::int32_t GetID() override { return FId; }
    void SetID(std::int32_t Value) override { FId = Value; }
    char GetKzBeschr() override { return FKzBeschr; }
    void SetKzBeschr(char Value) override { FKzBeschr = Value; }
    string255 GetKatOZ() override { return FKatOZ; }
    // A value longer than kBeschrKatOZWidth is reported (kTbBeschrKatOZTooLong) and kept; the
    // key cuts it.
    void SetKatOZ(const string255& Value) override;

private:
    std::int32_t FSzKat = DK_L_NULL;
    std::int32_t FId = DK_L_NULL;
    char FKzBeschr = DK_FILL_CHAR;
    string255 FKatOZ;
};

extern const TStdTBClassInfo kTTbBeschrClass;

// Deletes every description aFilterKey selects on aIndex in the working catalogue database
// (GlobalDbKat), each through its cascade. True when all went; an empty or fill-led key deletes
// nothing (true); false when a delete failed or the database is not open.
bool DeleteAllBeschr(char aIndex, const string255& aFilterKey);
// The same in the catalogue folder's database (GlobalDbKatalog) through DeleteKatRec.
bool DeleteAllKatBeschr(char aIndex, const string255& aFilterKey, bool ADeleteDeep);
// Deletes description IdBeschr (DeleteAllBeschr on its Id key) when no component of the working
// quantity database but IdBauteil refers to it. False, deleting nothing, for the null Id, when
// another component refers to it or when that database is not open; else DeleteAllBeschr's result.
bool DeleteBeschrOfBauteil(std::int32_t IdBeschr, std::int32_t IdBauteil);

}  // namespace kw

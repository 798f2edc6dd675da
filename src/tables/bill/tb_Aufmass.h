// The measurement tables of a bill's quantities-and-billing database: measurement sheets,
// measurements (one quantity of one position on one sheet), the relation of a measurement to a
// partial quantity and the deductions of a contract or an invoice; their keys, defaults,
// currency fill, upgrades of old records, integrity checks and the delete cascades the other
// tables call. Table objects and the cascade routines are used by one thread; they reach the
// process-wide databases (GlobalDbLvEx, GlobalDbTexte).
#pragma once

#include <cstdint>
#include <vector>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

// The record interface of a measurement sheet.
inline constexpr GUID kIAvaAufmassHeaderRecordGuid = MakeGuid("{17902B0E-8833-411F-8FC3-1FE7DB631142}");
// The record interface of a deduction.
inline constexpr GUID kIAvaAbzugRecordGuid = MakeGuid("{65C5A364-7F3E-4C1A-B20D-E1993DDD7AC5}");

// Table letters and the database record length of the kind.
inline constexpr char kTbAufmassHeaderLetter = 'D';
inline constexpr char kTbAufmassLetter = 'A';
inline constexpr char kTbATBeziehungLetter = 'C';
inline constexpr char kTbAbzugLetter = 'G';
inline constexpr std::int32_t kLvExDbRecLen = 1264;

#define KW_TAUFMASSHEADER_FIELDS(F)                                           \
    F(0, Header, 0, 0, TDbRecordHeader)                                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                 \
    F(52, IdLv, DK_L_NULL, 0, le<std::int32_t>)                               \
    F(56, BlattNr, 0, 0, le<std::int16_t>)                                    \
    F(58, IdRechnung, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(62, Datum, 0, 0, le<std::int32_t>)                                      \
    F(66, Text1, "", 0, ShortString<30>)                                      \
    F(97, Text2, "", 0, ShortString<30>)                                      \
    F(128, Text3, "", 0, ShortString<40>)                                     \
    F(169, Text4, "", 0, ShortString<40>)                                     \
    F(210, Text5, "", 0, ShortString<8>)                                      \
    F(219, Text6, "", 0, ShortString<8>)                                      \
    F(228, Betrag, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)     \
    F(238, Flag, 1, 0, std::uint8_t)
KW_RECORD(TAufmassHeaderRecord, 239, KW_TAUFMASSHEADER_FIELDS);

#define KW_TAUFMASS_FIELDS(F)                                                 \
    F(0, Header, 0, 0, TDbRecordHeader)                                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                 \
    F(52, IDLvBeschr, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(56, IdVertrag, DK_L_NULL, 0, le<std::int32_t>)                          \
    F(60, IdRechnung, DK_L_NULL, 0, le<std::int32_t>)                         \
    F(64, Werte1, 0, 0, ByteArray<16>)                                        \
    F(80, Wert, 0.0, 0, le<double>)                                           \
    F(88, Werte2, 0, 0, ByteArray<12>)                                        \
    F(100, Betrag1, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(110, IDRechnungAbgerechnet, DK_L_NULL, 0, le<std::int32_t>)             \
    F(114, Wert2, 0, 0, le<std::int32_t>)                                     \
    F(118, Wert3, 0, 0, le<std::int16_t>)                                     \
    F(120, Wert4, 0, 0, std::uint8_t)                                         \
    F(121, IdAufmassHeader, DK_L_NULL, 0, le<std::int32_t>)                   \
    F(125, Wert5, 0.0, 0, le<double>)                                         \
    F(133, Flag, 1, 0, std::uint8_t)                                          \
    F(134, Text, "", 0, ShortString<8>)                                       \
    F(143, Betrag2, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)    \
    F(153, Reserve, 0, 0, ByteArray<7>)
KW_RECORD(TAufmassRecord, 160, KW_TAUFMASS_FIELDS);

#define KW_TATBEZIEHUNG_FIELDS(F)                                             \
    F(0, Header, 0, 0, TDbRecordHeader)                                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                 \
    F(52, IDAufmass, DK_L_NULL, 0, le<std::int32_t>)                          \
    F(56, IDLvTeilmenge, DK_L_NULL, 0, le<std::int32_t>)
KW_RECORD(TATBeziehungRecord, 60, KW_TATBEZIEHUNG_FIELDS);

#define KW_TABZUG_FIELDS(F)                                                   \
    F(0, Header, 0, 0, TDbRecordHeader)                                       \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                                 \
    F(52, IdBezug, DK_L_NULL, 0, le<std::int32_t>)                            \
    F(56, KzBezug, DK_FILL_CHAR, 0, char)                                     \
    F(57, Bezeichnung, "", 0, ShortString<10>)                                \
    F(68, LfdNr, DK_W_NULL, 0, le<std::uint16_t>)                             \
    F(70, Betrag, 0.0, kFieldAmount | kFieldCurrencyMarker, t_WaeBetrag)      \
    F(80, KzBruttoNetto, ' ', 0, char)                                        \
    F(81, Typ, ' ', 0, char)                                                  \
    F(82, SubTyp, ' ', 0, char)
KW_RECORD(TAbzugRecord, 83, KW_TABZUG_FIELDS);

inline constexpr auto kAufmassHeaderKeys = MakeRecordKeys<TAufmassHeaderRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdLv", 11), KeyNumber("BlattNr", 6)),
    KeyIndex('3', KeyNumber("IdRechnung", 11)));
static_assert(kAufmassHeaderKeys.LenIndex('2') == 17);

inline constexpr auto kAufmassKeys = MakeRecordKeys<TAufmassRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IDLvBeschr", 11), KeyNumber("Id", 11)),
    KeyIndex('3', KeyNumber("IdVertrag", 11), KeyNumber("Id", 11)),
    KeyIndex('4', KeyNumber("IdRechnung", 11), KeyNumber("Id", 11)),
    KeyIndex('5', KeyNumber("IDRechnungAbgerechnet", 11), KeyNumber("Id", 11)),
    KeyIndex('6', KeyNumber("IdAufmassHeader", 11), KeyNumber("Id", 11)));
static_assert(kAufmassKeys.LenIndex('6') == 22);

inline constexpr auto kATBeziehungKeys = MakeRecordKeys<TATBeziehungRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IDAufmass", 11), KeyNumber("IDLvTeilmenge", 11), KeyNumber("Id", 11)),
    KeyIndex('3', KeyNumber("IDLvTeilmenge", 11), KeyNumber("IDAufmass", 11), KeyNumber("Id", 11)));
static_assert(kATBeziehungKeys.LenIndex('3') == 33);

inline constexpr auto kAbzugKeys = MakeRecordKeys<TAbzugRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyChar("KzBezug"), KeyNumber("IdBezug", 11), KeyChar("SubTyp"), KeyNumber("LfdNr", 6)));
static_assert(kAbzugKeys.LenIndex('2') == 19);

// The message of a second measurement of the same position on the same sheet.
inline constexpr char kAufmassDuplicateText[] =
    "Ein Aufmass-Record mit der selben Zuordnungen (LvBeschreibung, Aufmassheader) soll nochmals eingefügt werden";

// Measurement sheets (letter 'D').
class TTbAufmassHeader : public TLayoutTable<TAufmassHeaderRecord, kAufmassHeaderKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbAufmassHeader"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbAufmassHeader(aDb, aTyp, aDbLen, aTbLen);
    }

    // The field list's initial values and Datum today.
    void InitRecord(void* aDaten) override { InitRecordOf(aDaten, TbRecLen()); }
    static void InitRecordOf(void* aDaten, std::int32_t aSize);
    // An amount without a currency takes the currency of the database's folder; then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // Deletes the sheet's measurements (index '6'), then the sheet through the base delete,
    // whose result is returned.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // The currency pass, or the upgrade of the legacy record (below 766: 190 -> 195 bytes with the
    // text at 176 widened to 8 characters; below 768: 196 bytes with byte 195 := 1). Always true.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id against the predecessor's, the references and codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbAufmassHeader() override = default;
};

// Measurements (letter 'A').
class TTbAufmass : public TLayoutTable<TAufmassRecord, kAufmassKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbAufmass"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbAufmass(aDb, aTyp, aDbLen, aTbLen);
    }

    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // '9': the base delete on '1' without a cascade. '0' (by Id): a measurement without a
    // position is deleted at once; one with a position stays (true) when partial quantities of
    // the position pointed to it (they lose it, UnlinkLvTeilmenge), else loses its texts and
    // relations, then goes. Any other index: texts and relations of aFilterKey, the partial
    // quantities of its position lose it (those with no quantity left are deleted), then the
    // base delete with aIndex.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // An insert of a measurement whose position and sheet another measurement already has raises
    // Exception kAufmassDuplicateText and writes nothing (checked while ShowExceptionsFlag is set,
    // under the database's write lock together with the write). Then the base write.
    string255 UpDateRec(void* aDaten, char aIndex, const string255& aKey) override;
    // All measurements of position AId into AList (raw records, each owning its bytes), sorted by
    // Id; of several records with one Id only the one with the smallest Wert stays, the others
    // are deleted from the database at their own positions. False for a nil AList or a failed
    // read.
    bool GetBatchForIdLvBeschr(std::int32_t AId, std::vector<std::vector<std::uint8_t>>* AList);
    // The currency pass, or the upgrade chain of the legacy record (739, 740, 768, 783, 802).
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id against the predecessor's, the references and codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbAufmass() override = default;

private:
    bool IsDuplicateInsert(const TAufmassRecord& r, char aIndex, const string255& aKey);
};

// Measurement to partial-quantity relations (letter 'C').
class TTbATBeziehung : public TLayoutTable<TATBeziehungRecord, kATBeziehungKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbATBeziehung"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbATBeziehung(aDb, aTyp, aDbLen, aTbLen);
    }
    bool ValidateRecordBeforeUpdate(void*) override { return true; }

    // The Id against the predecessor's, the references and codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbATBeziehung() override = default;
};

// Deductions (letter 'G').
class TTbAbzug : public TLayoutTable<TAbzugRecord, kAbzugKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbAbzug"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbAbzug(aDb, aTyp, aDbLen, aTbLen);
    }
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // An empty key or one starting with the fill character deletes nothing (false); otherwise
    // the texts 'A' and 'X' and the formula texts 'Z' of the deduction, then the base delete.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

    // The Id against the predecessor's, the references and codes; results stored back.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbAbzug() override = default;
};

extern const TStdTBClassInfo kTTbAufmassHeaderClass;
extern const TStdTBClassInfo kTTbAufmassClass;
extern const TStdTBClassInfo kTTbATBeziehungClass;
extern const TStdTBClassInfo kTTbAbzugClass;

// The cascade routines (each true unless a delete failed; an empty key or one starting with the
// fill character deletes nothing and gives true). They work on GlobalDbLvEx.
// Every sheet aFilterKey selects on aIndex, each with its documents ('R') and its measurements.
bool DeleteAllAufmassHeader(char aIndex, const string255& aFilterKey);
// Every sheet of invoice aKey (index '3') loses its invoice. False when a written-back sheet
// still matches (the write was refused).
bool ClearAufmassHeaderRechnung(const string255& aKey);
// '1': the measurements one by one through their cascade; another index: one batch, each
// deleted by its Id (the write lock held once above 100 records). Each measurement's documents
// ('J') go before it.
bool DeleteAllAufmass(char aIndex, const string255& aFilterKey);
// aKind 'R': every measurement of invoice aKey loses IdRechnung; 'V': of contract aKey loses
// IdVertrag; another kind does nothing (true).
bool ClearAufmassBezug(const string255& aKey, char aKind);
bool DeleteAllATBeziehung(char aIndex, const string255& aFilterKey);
bool DeleteAllAbzug(char aIndex, const string255& aFilterKey);

}  // namespace kw

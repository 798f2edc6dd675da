// The text tables of the texts database: text headers naming the object a text belongs to,
// supplement-text headers of catalogue descriptions, the text lines of both (records of
// variable length) and one-line texts of many object kinds; their keys, defaults, upgrades and
// the delete cascades the other tables call. Table objects and cascade routines are used by one
// thread; the routines reach the process-wide texts databases (GlobalDbTexte, ...Kat, ...Stamm,
// ...Vorlage) and the database provider.
#pragma once

#include <cstdint>
#include <string>

#include "QUtils.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"
#include "core/TextSlotTable.h"

namespace kw {

inline constexpr char kTbTextHeaderLetter = 'H';
inline constexpr char kTbTextErgHeaderLetter = 'J';
inline constexpr char kTbTextzeileLetter = 'K';
inline constexpr char kTbTexteLetter = 'I';
inline constexpr std::int32_t kTexteDbRecLen = 311;

// The record interfaces of the four tables (their fields in field order, kept by the
// application's record objects): the registry rows name them.
inline constexpr GUID kIAvaTextHeaderRecordGuid = MakeGuid("{922A1F94-0283-4BFD-AC0A-7C3FEEBBA8DB}");
inline constexpr GUID kIAvaTextErgHeaderRecordGuid = MakeGuid("{A907A3D3-EBF5-427F-84AA-4B18148090CC}");
inline constexpr GUID kIAvaTextzeileRecordGuid = MakeGuid("{25E819E6-937E-468E-AA74-09D13B002C0A}");
inline constexpr GUID kIAvaTexteRecordGuid = MakeGuid("{B35BFF2D-E2E7-494E-90CF-995662AEE256}");

#define KW_TTEXTHEADER_FIELDS(F)                             \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                \
    F(52, IdBezug, DK_L_NULL, 0, le<std::int32_t>)           \
    F(56, Sprache, -1, 0, le<std::int16_t>)                  \
    F(58, KzBezug, DK_FILL_CHAR, 0, char)                    \
    F(59, RandUnit, 0, 0, char)                              \
    F(60, RandBreite, 0, 0, le<std::int16_t>)                \
    F(62, Reserve, 0, 0, le<std::int32_t>)
KW_RECORD(TTextHeaderRecord, 66, KW_TTEXTHEADER_FIELDS);

#define KW_TTEXTERGHEADER_FIELDS(F)                          \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)                \
    F(52, IdBezug, DK_L_NULL, 0, le<std::int32_t>)           \
    F(56, IdErgTeil, DK_L_NULL, 0, le<std::int32_t>)         \
    F(60, Sprache, -1, 0, le<std::int16_t>)                  \
    F(62, KzBezug, DK_FILL_CHAR, 0, char)                    \
    F(63, IdBieter, 0, 0, le<std::int32_t>)                  \
    F(67, Reserve1, 0, 0, le<std::int32_t>)                  \
    F(71, KnrArt, ' ', 0, char)                              \
    F(72, Reserve2, 0, 0, std::uint8_t)                      \
    F(73, Reserve3, 0, 0, std::uint8_t)                      \
    F(74, Reserve4, 0, 0, le<std::uint16_t>)                 \
    F(76, Guid, 0, 0, LeGuid)                                \
    F(92, Reserve5, 32767, 0, le<std::int32_t>)              \
    F(96, Reserve6, 32767, 0, le<std::int32_t>)              \
    F(100, Reserve7, 32767, 0, le<std::int32_t>)
KW_RECORD(TTextErgHeaderRecord, 104, KW_TTEXTERGHEADER_FIELDS);

// A text line in memory: the 60 stored bytes, then the address of the line's own text buffer
// (Laenge + 1 bytes, zero-terminated) in 8 bytes. Stored, the Laenge text bytes follow the 60.
#define KW_TTEXTZEILE_FIELDS(F)                              \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, IdHeader, DK_L_NULL, 0, le<std::int32_t>)          \
    F(52, KzHeader, DK_FILL_CHAR, 0, char)                   \
    F(53, KzTyp, DK_FILL_CHAR, 0, char)                      \
    F(54, ZeilenNr, DK_I_NULL, 0, le<std::int16_t>)          \
    F(56, Laenge, 0, 0, le<std::int32_t>)                    \
    F(60, TextSlot, 0, 0, ByteArray<8>)
KW_RECORD(TTextzeileRecord, 68, KW_TTEXTZEILE_FIELDS);
inline constexpr std::int32_t kTextzeileFixedLen = 60;

#define KW_TTEXTE_FIELDS(F)                                  \
    F(0, Header, 0, 0, TDbRecordHeader)                      \
    F(48, IdBezug, DK_L_NULL, 0, le<std::int32_t>)           \
    F(52, KzBezug, ' ', 0, char)                             \
    F(53, Sprache, -1, 0, le<std::int16_t>)                  \
    F(55, LfdNr, 0, 0, le<std::int16_t>)                     \
    F(57, Text, "", 0, ShortString<70>)
KW_RECORD(TTexteRecord, 128, KW_TTEXTE_FIELDS);

inline constexpr auto kTextHeaderKeys = MakeRecordKeys<TTextHeaderRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("Sprache", 6)));
inline constexpr auto kTextErgHeaderKeys = MakeRecordKeys<TTextErgHeaderRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("IdBieter", 11), KeyNumber("Sprache", 6),
             KeyNumber("IdErgTeil", 11)),
    KeyIndex('3', KeyChar("KzBezug"), KeyNumber("IdBieter", 11), KeyNumber("IdBezug", 11), KeyNumber("Sprache", 6),
             KeyNumber("IdErgTeil", 11)));
inline constexpr auto kTextzeileKeys = MakeRecordKeys<TTextzeileRecord>(KeyIndex(
    '1', KeyNumber("IdHeader", 11), KeyChar("KzHeader"), KeyChar("KzTyp"), KeyNumber("ZeilenNr", 6)));
inline constexpr auto kTexteKeys = MakeRecordKeys<TTexteRecord>(KeyIndex(
    '1', KeyNumber("IdBezug", 11), KeyChar("KzBezug"), KeyNumber("Sprache", 6), KeyNumber("LfdNr", 6)));
static_assert(kTextHeaderKeys.LenIndex('2') == 18 && kTextErgHeaderKeys.LenIndex('3') == 40 &&
              kTextzeileKeys.LenIndex('1') == 19 && kTexteKeys.LenIndex('1') == 24);

// The oldest stored version of a supplement header this system converts: below it the records
// have a layout the upgrade cannot place.
inline constexpr std::int32_t kTextErgHeaderOldestVersion = 803;

// Text headers (letter 'H').
class TTbTextHeader : public TLayoutTable<TTextHeaderRecord, kTextHeaderKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbTextHeader"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbTextHeader(aDb, aTyp, aDbLen, aTbLen);
    }
    // Index '2' keeps the key given; other indexes number through the base.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // With an active project: language -1 takes the project's; a width not yet set (unit and
    // width 0) becomes 55 characters (1990 exchange rules), 43 characters (national rules) or
    // 100 mm. Then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // The header's lines (kind 'T') in the working texts, then the header through the base.
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // The same with the lines of the catalogue's texts.
    bool DeleteKatRec(char aIndex, const string255& aFilterKey);
    // The same with the lines of the texts database in folder aPfad.
    bool DeleteRecExt(char aIndex, const string255& aFilterKey, const std::string& aPfad);
    // The same with the lines of the master data's texts.
    bool DeleteStammRec(char aIndex, const string255& aFilterKey);
    // The kind code; unless it is empty, IdBezug against the table the kind names (a kind
    // without a table clears it; a description kind's id from kLktTextRefOffset on is checked as
    // the locality it names); with an owner, the unit of the line width.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbTextHeader() override = default;

private:
    bool DeleteWithLines(char aIndex, const string255& aFilterKey, bool (*aLines)(char, const string255&));
};

// Supplement-text headers (letter 'J').
class TTbTextErgHeader : public TLayoutTable<TTextErgHeaderRecord, kTextErgHeaderKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbTextErgHeader"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbTextErgHeader(aDb, aTyp, aDbLen, aTbLen);
    }
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    // Language -1: the active project's language, and an empty Guid a new one. Then the base.
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    bool DeleteKatRec(char aIndex, const string255& aFilterKey);
    bool DeleteRecExt(char aIndex, const string255& aFilterKey, const std::string& aPfad);
    // Id against the predecessor's, the required description (or, from kLktTextRefOffset on,
    // locality), the kind code, the bidder and the kind of number. Needs the predecessor too.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;
    // Records stored before kTextErgHeaderOldestVersion are refused (RefuseRecordVersion).
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;

protected:
    ~TTbTextErgHeader() override = default;
};

// Text lines (letter 'K'): records of variable length (see TextSlotTable.h), the text behind
// the 60 fixed bytes.
class TTbTextzeile
    : public TTextSlotTable<TTextzeileRecord, kTextzeileKeys, kTextzeileFixedLen, offsetof(TTextzeileRecord, Laenge)> {
public:
    using TTextSlotTable::TTextSlotTable;
    using TStdTbCore::SetKeyFields;
    const char* ClassName() override { return "TTbTextzeile"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbTextzeile(aDb, aTyp, aDbLen, aTbLen);
    }
    std::int32_t GetBlockSize() override { return 16384; }
    // Lines are never numbered by the table: the key given.
    string255 GetNewKey(void*, char, const string255& aKey) override { return aKey; }
    // Copies every line of aTbQuelle that aFilterKey selects on aIndex to aTbZiel under the key
    // aNewKey + the rest of its old key; the key of the last copied line, or one fill character
    // when nothing was copied.
    static string255 CopyR(TStdTB* aTbQuelle, TStdTB* aTbZiel, char aIndex, const string255& aFilterKey,
                           const string255& aNewKey);

    // The text of a line record and its replacement (the buffer reallocated, Laenge set).
    static std::string LineText(const void* aRecord) { return Text(aRecord); }
    static void SetLineText(void* aRecord, const std::string& aText) { SetText(aRecord, aText); }
    // IdHeader against the header table its kind names (supplement lines: the supplement
    // headers, every other kind: the text headers), then both code fields.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbTextzeile() override = default;
};

// One-line texts (letter 'I').
class TTbTexte : public TLayoutTable<TTexteRecord, kTexteKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbTexte"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbTexte(aDb, aTyp, aDbLen, aTbLen);
    }
    // The key of the next text of the object aKey selects: the last one's running number + 1,
    // or (none yet) the key with missing parts completed (IdBezug 1, kind 'L', the project's
    // language, number 1). Written into the record's key fields.
    string255 GetNewKey(void* aDaten, char aIndex, const string255& aKey) override;
    bool ValidateRecordBeforeUpdate(void* aDaten) override;
    // A key shorter than IdBezug + KzBezug (12 characters) deletes nothing (false).
    bool DeleteRec(char aIndex, const string255& aFilterKey) override;
    // Below 706: the record becomes 85 bytes and its text is converted from the OEM code page.
    bool Convert(std::int32_t aVersion) override;
    using TStdTbCore::Convert;
    // The index-'1' prefix of the texts of section IdLvBg in the project's language.
    static string255 FillLvKey(std::int32_t IdLvBg);
    // The kind code; unless it is empty, IdBezug against the table the kind names (a kind
    // without a table clears it). A hierarchy text's owner is looked for in both hierarchy
    // tables: found in both, the record is flagged; found only in the bill's, that one is kept.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbTexte() override = default;
};

extern const TStdTBClassInfo kTTbTextHeaderClass;
extern const TStdTBClassInfo kTTbTextErgHeaderClass;
extern const TStdTBClassInfo kTTbTextzeileClass;
extern const TStdTBClassInfo kTTbTexteClass;

// The cascade routines: true unless a delete failed; an empty key or one starting with the
// fill character deletes nothing and gives true.
bool DeleteAllTextzeile(char aIndex, const string255& aFilterKey);
bool DeleteAllKatTextzeile(char aIndex, const string255& aFilterKey);
bool DeleteAllStammTextzeile(char aIndex, const string255& aFilterKey);
// The lines in the texts database of folder aPfad (found or opened through the database
// provider with GlobalDbTexteVorlage as template); no database: nothing deleted, true.
bool DeleteAllExtTextzeile(char aIndex, const string255& aFilterKey, const std::string& aPfad);
bool DeleteAllTextHeader(char aIndex, const string255& aFilterKey);
bool DeleteAllKatTextHeader(char aIndex, const string255& aFilterKey);
bool DeleteAllTextErgHeader(char aIndex, const string255& aFilterKey);
bool DeleteAllKatTextErgHeader(char aIndex, const string255& aFilterKey);
bool DeleteAllTexte(char aIndex, const string255& aFilterKey);
bool DeleteAllKatTexte(char aIndex, const string255& aFilterKey);

}  // namespace kw

// The print forms of the payment and contract sheets in the invoicing database (kind dfRv): one
// record per form file of the machine's form folder, keyed by id and by group, kind and number.
// The table fills itself from the form folder the first time it is found empty. Table objects are
// used by one thread; the fill reads the form folder, which is outside input.
#pragma once

#include <cstdint>

#include "QTypen.h"
#include "RecordKeys.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

inline constexpr char kTbFormularLetter = 'F';
// The record interface IAvaFormularRecord.
inline constexpr GUID kIAvaFormularRecordGuid = MakeGuid("{6BF9D66C-0195-43DD-B5CC-E08D6BDC7CD2}");
// The form group and the form kind and their code lists.
inline constexpr char kFormularTypCodes[] = "Z= Zahlungen";
inline constexpr char kFormularArtCodes[] =
    "A=Abschlagszahlung,O=Vorauszahlung,S=Schlusszahlung,T=Teilschlusszahlung,G=Freigabe Gewährleistung,"
    "E=Freigabe Sicherheitseinbehalt,R=Abzugsrückzahlung,V=Vertragsblatt";
// How much of a form file is read for its title, and the other length that carries one.
inline constexpr std::size_t kFormularHeadBytes = 158;
inline constexpr std::size_t kFormularShortHeadBytes = 154;

#define KW_TFORMULAR_FIELDS(F)                              \
    F(0, Header, 0, 0, TDbRecordHeader)                     \
    F(48, Id, DK_L_NULL, 0, le<std::int32_t>)               \
    F(52, TYP, DK_FILL_CHAR, 0, char)                       \
    F(53, ART, DK_FILL_CHAR, 0, char)                       \
    F(54, Nr, DK_W_NULL - 1, 0, le<std::uint16_t>)          \
    F(56, Datei, "", 0, ShortString<8>)                     \
    F(65, Bezeichnung, "", 0, ShortString<70>)
KW_RECORD(TFormularRecord, 136, KW_TFORMULAR_FIELDS);

inline constexpr auto kFormularKeys = MakeRecordKeys<TFormularRecord>(
    KeyIndex('1', KeyNumber("Id", 11)),
    KeyIndex('2', KeyChar("TYP"), KeyChar("ART"), KeyNumber("Nr", 6)));
static_assert(kFormularKeys.LenIndex('1') == 11 && kFormularKeys.LenIndex('2') == 8);

// The form sets (letter kTbFormularLetter in dfRv).
class TTbFormular : public TLayoutTable<TFormularRecord, kFormularKeys> {
public:
    using TLayoutTable::TLayoutTable;
    const char* ClassName() override { return "TTbFormular"; }
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTyp, std::int32_t aDbLen, std::int32_t aTbLen) override
    {
        return new TTbFormular(aDb, aTyp, aDbLen, aTbLen);
    }

    // Fills an empty table from the form folder (FormularDirectory of the machine settings):
    // every regular file whose name holds ".Q" in either case and whose extension (from the last
    // dot) has more than two characters becomes one record under a new id: TYP and ART the
    // extension's third and fourth characters (ART stays unset without a fourth), Datei the name
    // up to the first dot, Bezeichnung the file's title, each in Windows-1252 and cut to its
    // field. The title: of at most kFormularHeadBytes read from the file's start (opened for
    // shared reading), when exactly that many or kFormularShortHeadBytes came back, the UTF-16LE
    // text up to its first zero unit, at offset 4 when the first two 16-bit words are both 2, else
    // at offset 0 ('?' for characters Windows-1252 lacks); empty otherwise or when the file does
    // not open. The emptiness test and the fill hold the database's write lock, so a
    // second process waits and then finds the table filled; a lock the database refuses fills
    // nothing. Nothing for a table that holds a record, without a database or settings, or
    // without the folder. Other entries (folders, pipes, devices) are passed over unopened.
    void InitTable();
    // The Id against the predecessor's; the form group and kind against their code lists
    // (default DK_FILL_CHAR).
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* AAvaRecord, IAvaRecord* AAvaRecordPred) override;

protected:
    ~TTbFormular() override = default;
};

extern const TStdTBClassInfo kTTbFormularClass;

}  // namespace kw

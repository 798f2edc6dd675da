// Golden bytes of the measurement, text, component, currency and exchange-data tables: a new
// record of every table (null, fill, blank and flag values, amounts without a currency) and key
// texts with null parts, fill characters, an umlaut, a null drawing and a cut number.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Gaeb.h"
#include "components/tb_Bauteil.h"
#include "components/tb_CadKey.h"
#include "masterdata/tb_PrjWaeFaktor.h"
#include "masterdata/tb_Waehrung.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::kNullSmall;
using kwtest::tablebytes::kNoCurrency;
using kwtest::tablebytes::kNotNumberedBytes;
using kwtest::tablebytes::BytesOf;

using kwtest::Hex;
// A zero record of Size bytes with the given bytes written at their offsets.
struct TPatch {
    // At counts from the start of the whole record, so the first byte behind the 48-byte header is
    // 48.
    std::size_t At;
    std::string Bytes;
};
std::string PatchedRecord(std::size_t Size, const std::vector<TPatch>& Patches)
{
    // Bytes without a patch are expected to be zero. A patch replaces as many bytes as it holds,
    // so the length stays Size; one that ran past the end would lengthen the string and fail the
    // comparison.
    std::string r(Size, '\0');
    for (const TPatch& p : Patches) r.replace(p.At, p.Bytes.size(), p.Bytes);
    return r;
}

// 32767 as a four-byte little-endian number. The length 4 has to be given, because the constructor
// without it would stop at the first zero byte and leave two bytes.
const std::string kSmall32767("\xFF\x7F\x00\x00", 4);

// One world: the tables' keys are built by table objects on its databases (the Tovan tables
// format two indexes their own way), and the date of a new sheet comes through the module hook.
class TableRecordsTest : public ::testing::Test {
protected:
    // Builds the table through its class info, hands it the record bytes and returns the key text
    // of one index. The slot decides the database and, through its kind, the database record
    // length passed to Create.
    template <class TTable>
    std::string KeyOf(const TStdTBClassInfo& aClass, TGlobalDbSlot aSlot, char aLetter, const std::string& aRecord,
                      char aIndex)
    {
        TOwnedTable t(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                    static_cast<std::int32_t>(aRecord.size())));
        // Create returns a base object, and the cast proves that the class info built the expected
        // class. ASSERT cannot be used in a function that returns a string, hence EXPECT and the
        // early return that avoids a null pointer.
        auto* table = dynamic_cast<TTable*>(t.get());
        EXPECT_NE(table, nullptr);
        if (!table) return {};
        // The record must be set before KeyString, which forms the key from the table's current
        // record.
        table->SetTbRecord(aRecord.data());
        return std::string(table->KeyString(aIndex).bytes());
    }

    kwtest::TTableWorld world_;
};

// Init points to a static function that works on raw memory and a length, so new records can be
// tested without creating a table. Size includes the 48 header bytes.
struct TInitCase {
    const char* Table;
    void (*Init)(void*, std::int32_t);
    std::size_t Size;
    std::vector<TPatch> Expected;
};

TEST_F(TableRecordsTest, NewRecordsHoldTheirInitialBytes)
{
    // The date is kept as its four stored bytes, converted to little-endian first, so that it can
    // be used as a patch like the constants.
    std::string today(4, '\0');
    const le<std::int32_t> t(TodayAsInt());
    std::memcpy(today.data(), &t, 4);
    // The list names only the bytes that differ from zero. Texts begin with their length:
    // "\x08Standard" is the length 8 and eight characters. A new field with a value other than
    // zero needs its own patch here, and a changed record length a new Size.
    const std::vector<TInitCase> cases = {
        {"TTbAufmassHeader", TTbAufmassHeader::InitRecordOf, 239,
         {{48, kNullInt}, {52, kNullInt}, {58, kNullInt}, {62, today}, {236, kNoCurrency}, {238, "\x01"}}},
        {"TTbAufmass", TTbAufmass::InitRecordOf, 160,
         {{48, kNullInt}, {52, kNullInt}, {56, kNullInt}, {60, kNullInt}, {108, kNoCurrency}, {110, kNullInt},
          {121, kNullInt}, {133, "\x01"}, {151, kNoCurrency}}},
        {"TTbATBeziehung", TTbATBeziehung::InitRecordOf, 60, {{48, kNullInt}, {52, kNullInt}, {56, kNullInt}}},
        {"TTbAbzug", TTbAbzug::InitRecordOf, 83,
         {{48, kNullInt}, {52, kNullInt}, {56, "\x04"}, {68, kNoCurrency}, {78, kNoCurrency}, {80, "   "}}},
        {"TTbTextHeader", TTbTextHeader::InitRecordOf, 66, {{48, kNullInt}, {52, kNullInt}, {56, "\xFF\xFF"}, {58, "\x04"}}},
        {"TTbTextErgHeader", TTbTextErgHeader::InitRecordOf, 104,
         {{48, kNullInt}, {52, kNullInt}, {56, kNullInt}, {60, "\xFF\xFF"}, {62, "\x04"}, {71, " "},
          {92, kSmall32767}, {96, kSmall32767}, {100, kSmall32767}}},
        {"TTbTextzeile", TTbTextzeile::InitRecordOf, 68, {{48, kNullInt}, {52, "\x04\x04"}, {54, kNullSmall}}},
        {"TTbTexte", TTbTexte::InitRecordOf, 128, {{48, kNullInt}, {52, " "}, {53, "\xFF\xFF"}}},
        {"TTbBauteil", TTbBauteil::InitRecordOf, 736,
         {{48, kNullInt}, {52, kNotNumberedBytes}, {54, kNullInt}, {58, kNotNumberedBytes}, {60, kNullInt}, {121, kNoCurrency},
          {131, kNoCurrency}, {133, " "}, {134, kNullInt}, {143, "\x03 BG9"}, {187, kNoCurrency}, {197, kNoCurrency}}},
        {"TTbTeilmenge", TTbTeilmenge::InitRecordOf, 696,
         {{48, kNullInt}, {52, kNullInt}, {56, kNotNumberedBytes}, {58, kNullInt}, {62, kNotNumberedBytes}, {64, kNullInt},
          {68, kNotNumberedBytes}, {70, kNullSmall}, {72, kNullInt}, {76, kNotNumberedBytes}, {140, " "}, {151, kNoCurrency}}},
        {"TTbTLanTM", TTbTLanTM::InitRecordOf, 632, {{48, kNullInt}, {52, kNullInt}, {64, " "}}},
        {"TTbCadKey", TTbCadKey::InitRecordOf, 64, {{48, kNullInt}}},
        {"TTbCadLink", TTbCadLink::InitRecordOf, 62, {{48, kNullInt}, {52, kNullInt}, {56, kNullSmall}, {58, kNullInt}}},
        {"TTbWaehrung", TTbWaehrung::InitRecordOf, 191, {{48, kNullInt}, {187, kNullInt}}},
        {"TTbPrjWaeFaktor", TTbPrjWaeFaktor::InitRecordOf, 86, {{69, kNullInt}, {81, "\x02"}, {82, today}}},
        {"TTbGaeb", TTbGaeb::InitRecordOf, 944, {{48, kNullInt}, {265, "\x08Standard"}, {731, "\x01"}}},
    };
    for (const TInitCase& c : cases) {
        // Every byte behind the header is written; the header is the base's (left alone here).
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        // The bytes behind the header start as 0x55, so one that Init leaves out shows up as 55 in
        // the hex text instead of the expected 00.
        c.Init(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(PatchedRecord(c.Size, c.Expected))) << c.Table;
    }
}

// A 32-bit number takes 11 places in a key and a 16-bit number 6, padded with zeros. A null part
// normally becomes fill characters of the same width, so the parts behind it keep their positions.
TEST_F(TableRecordsTest, KeysWithNullFillUmlautAndDrawingParts)
{
    const std::string fill11(11, '\x04');

    auto aufmass = InitialRecord<TAufmassRecord>();
    aufmass.IDLvBeschr = 17;
    EXPECT_EQ(KeyOf<TTbAufmass>(kTTbAufmassClass, TGlobalDbSlot::GlobalDbLvEx, 'A', BytesOf(aufmass), '2'),
              "00000000017" + fill11);

    // The key is one character for the kind, 11 digits for the owner, one for SubTyp and 6 for
    // LfdNr, 19 in all. The null LfdNr gives six fill characters, and with 3 the same places read
    // 000003.
    auto abzug = InitialRecord<TAbzugRecord>();
    abzug.KzBezug = 'R';
    abzug.IdBezug = 5;
    abzug.SubTyp = 'L';
    EXPECT_EQ(KeyOf<TTbAbzug>(kTTbAbzugClass, TGlobalDbSlot::GlobalDbLvEx, 'G', BytesOf(abzug), '2'),
              "R00000000005L" + std::string(6, '\x04'));
    abzug.LfdNr = 3;
    EXPECT_EQ(KeyOf<TTbAbzug>(kTTbAbzugClass, TGlobalDbSlot::GlobalDbLvEx, 'G', BytesOf(abzug), '2'),
              "R00000000005L000003");

    // A negative number keeps its width: -1 becomes "-00001", with the sign in the first of the
    // six places.
    auto erg = InitialRecord<TTextErgHeaderRecord>();
    erg.KzBezug = 'K';
    erg.IdBezug = 9;
    EXPECT_EQ(KeyOf<TTbTextErgHeader>(kTTbTextErgHeaderClass, TGlobalDbSlot::GlobalDbTexte, 'J', BytesOf(erg), '3'),
              "K00000000000" "00000000009" "-00001" + fill11);

    auto line = InitialRecord<TTextzeileRecord>();
    line.IdHeader = 7;
    line.KzHeader = 'T';
    line.KzTyp = 'T';
    line.ZeilenNr = 3;
    EXPECT_EQ(KeyOf<TTbTextzeile>(kTTbTextzeileClass, TGlobalDbSlot::GlobalDbTexte, 'K', BytesOf(line), '1'),
              "00000000007TT000003");

    // The last six digits come from a number the test leaves at its new-record value. 65534 is
    // written out as digits and not as fill, so it counts as a value and not as null.
    auto bauteil = InitialRecord<TBauteilRecord>();
    bauteil.KzListe = 'T';
    bauteil.ZuBT = 42;
    // The literal is split because a \x escape takes in all hex digits that follow, and the e
    // would become part of \xDF. The key text is upper case: F6 turns into D6, DF stays, and 25
    // blanks fill the five characters up to 30.
    bauteil.Bezeichnung = AnsiString::FromBytes("Gr\xF6\xDF" "e");
    EXPECT_EQ(KeyOf<TTbBauteil>(kTTbBauteilClass, TGlobalDbSlot::GlobalDbTovan, 'D', BytesOf(bauteil), '3'),
              "T00000000042065534");
    EXPECT_EQ(KeyOf<TTbBauteil>(kTTbBauteilClass, TGlobalDbSlot::GlobalDbTovan, 'D', BytesOf(bauteil), '5'),
              "GR\xD6\xDF" "E" + std::string(25, ' '));

    auto tm = InitialRecord<TTeilmengeRecord>();
    tm.IdEntity = 5;
    tm.NrCAD = 1;
    const std::string key5 =
        KeyOf<TTbTeilmenge>(kTTbTeilmengeClass, TGlobalDbSlot::GlobalDbTovan, 'G', BytesOf(tm), '5');
    // The middle part is a null 16-bit number that this index writes as the digits 032767, unlike
    // the CAD link's index below.
    EXPECT_EQ(key5, "00000000005" "032767" "000001");

    auto tl = InitialRecord<TTLanTMRecord>();
    tl.IdTM = 3;
    EXPECT_EQ(KeyOf<TTbTLanTM>(kTTbTLanTMClass, TGlobalDbSlot::GlobalDbTovan, 'J', BytesOf(tl), '1'), "00000000003" + fill11);

    // The CAD link's drawing as a SmallInt: null is six fill characters, not "032767".
    auto link = InitialRecord<TCadLinkRecord>();
    link.IdEntity = 5;
    EXPECT_EQ(KeyOf<TTbCadLink>(kTTbCadLinkClass, TGlobalDbSlot::GlobalDbTovan, 'O', BytesOf(link), '2'),
              "00000000005" + std::string(6, '\x04'));
    link.IdDrawing = 3;
    EXPECT_EQ(KeyOf<TTbCadLink>(kTTbCadLinkClass, TGlobalDbSlot::GlobalDbTovan, 'O', BytesOf(link), '2'),
              "00000000005000003");

    auto wae = InitialRecord<TWaehrungRecord>();
    wae.Id = 7;
    EXPECT_EQ(KeyOf<TTbWaehrung>(kTTbWaehrungClass, TGlobalDbSlot::GlobalDbStamm, 'W', BytesOf(wae), '1'),
              "00000000007");
    // IdLand is still null here, so the second index consists of fill characters only, although
    // the Id is set.
    EXPECT_EQ(KeyOf<TTbWaehrung>(kTTbWaehrungClass, TGlobalDbSlot::GlobalDbStamm, 'W', BytesOf(wae), '2'), fill11);
    wae.IdLand = 32766;
    EXPECT_EQ(KeyOf<TTbWaehrung>(kTTbWaehrungClass, TGlobalDbSlot::GlobalDbStamm, 'W', BytesOf(wae), '2'), "00000032766");

    auto gaeb = InitialRecord<TGaebRecord>();
    EXPECT_EQ(KeyOf<TTbGaeb>(kTTbGaebClass, TGlobalDbSlot::GlobalDbLV, 'F', BytesOf(gaeb), '1'), fill11);
    // One below null is still an ordinary number and must appear as digits, with one leading zero
    // to make 11 places.
    gaeb.IdLv = 2147483646;
    EXPECT_EQ(KeyOf<TTbGaeb>(kTTbGaebClass, TGlobalDbSlot::GlobalDbLV, 'F', BytesOf(gaeb), '1'), "02147483646");

    // The project part through the key formatter (upper case, CP1252, blank-padded to 20).
    auto faktor = InitialRecord<TPrjWaeFaktorRecord>();
    faktor.IdLand = 49;
    faktor.Projekt = AnsiString::FromBytes("\xF6lwerk 12");
    EXPECT_EQ(KeyOf<TTbPrjWaeFaktor>(kTTbPrjWaeFaktorClass, TGlobalDbSlot::GlobalDbStamm, 'P', BytesOf(faktor), '1'),
              "00000000049" "\xD6LWERK 12" + std::string(11, ' '));
    // A text longer than 20 characters is cut, not rejected: "PROJEKT-NUMMER-UEBER" is exactly the
    // first 20 in upper case.
    faktor.IdLand = DK_L_NULL;
    faktor.Projekt = AnsiString::FromBytes("Projekt-Nummer-ueber-zwanzig");
    EXPECT_EQ(KeyOf<TTbPrjWaeFaktor>(kTTbPrjWaeFaktorClass, TGlobalDbSlot::GlobalDbStamm, 'P', BytesOf(faktor), '1'),
              fill11 + "PROJEKT-NUMMER-UEBER");
}

// SetKeyFields goes the opposite way to KeyString and splits the key text into 11 characters for
// IdLand and 20 for Projekt. The project comes back with its padding, so it equals the key form
// and not the text first entered.
TEST_F(TableRecordsTest, TheRateKeyIsWrittenBackInItsKeyForm)
{
    TOwnedTable t(new TTbPrjWaeFaktor(world_.Db(TGlobalDbSlot::GlobalDbStamm)));
    auto* table = static_cast<TTbPrjWaeFaktor*>(t.get());
    auto r = InitialRecord<TPrjWaeFaktorRecord>();
    table->SetTbRecord(&r);
    ASSERT_TRUE(table->SetKeyFields('1', string255::FromBytes("00000000043P-7" + std::string(17, ' '))));
    EXPECT_EQ(table->Record().IdLand.get(), 43);
    EXPECT_EQ(table->Record().Projekt.str(), "P-7" + std::string(17, ' '));
    // A fill-led key: the null id and 20 fill characters.
    ASSERT_TRUE(table->SetKeyFields('1', string255::FromBytes(std::string(11, '\x04') + "P-7")));
    EXPECT_EQ(table->Record().IdLand.get(), DK_L_NULL);
    // The "P-7" in the key is dropped: after a null id the project is not taken from the text but
    // set to fill characters.
    EXPECT_EQ(table->Record().Projekt.str(), std::string(20, '\x04'));
}

// An empty Vorgabe is replaced by "Standard" on both paths, and both report success. The read path
// changes the table's current record, the write path the record that is passed in.
TEST_F(TableRecordsTest, AnExchangeRecordWithoutDefaultTextGetsItOnReadAndWrite)
{
    TOwnedTable t(
        kTTbGaebClass.Create(world_.Db(TGlobalDbSlot::GlobalDbLV), kTbGaebLetter, kLvDbRecLen, kTbGaebRecLen));
    auto* table = static_cast<TTbGaeb*>(t.get());
    auto r = InitialRecord<TGaebRecord>();
    r.IdLv = 3;
    r.Vorgabe = AnsiString::FromBytes("");
    table->SetTbRecord(&r);
    // GetDbRecord hands the check the table's own record, so the result is read through Record()
    // and not from r.
    EXPECT_TRUE(table->ValidateRecordAfterRead(table->GetDbRecord()));
    EXPECT_EQ(table->Record().Vorgabe.str(), "Standard");
    // A text of the record's own stays.
    r.Vorgabe = AnsiString::FromBytes("Eigen");
    EXPECT_TRUE(table->ValidateRecordBeforeUpdate(&r));
    EXPECT_EQ(r.Vorgabe.str(), "Eigen");
    r.Vorgabe = AnsiString::FromBytes("");
    EXPECT_TRUE(table->ValidateRecordBeforeUpdate(&r));
    EXPECT_EQ(r.Vorgabe.str(), "Standard");
}

TEST_F(TableRecordsTest, TheExchangeFileExtension)
{
    const std::string dir = world_.Folder(kwtest::TWorldPlace::Working);
    // Only Plan.x81 and Plan exist. The temporary streams close at the end of each statement, so
    // the files are there before the functions look for them.
    for (const char* name : {"Plan.x81", "Plan"}) std::ofstream(dir + name) << "x";
    struct TCase {
        std::string In;
        std::string Removed;
        std::string Added;
    };
    // Removing takes off .s12 in either case but leaves .x81 alone. Adding appends .S12 unless the
    // file exists and has an extension, so the absent Plan.s12 becomes Plan.s12.S12.
    const TCase cases[] = {
        {"", "", ""},
        {dir + "Plan.s12", dir + "Plan", dir + "Plan.s12.S12"},  // no such file
        {dir + "Plan.x81", dir + "Plan.x81", dir + "Plan.x81"},  // an existing file keeps its name
        {dir + "Gone.x81", dir + "Gone.x81", dir + "Gone.x81.S12"},
        {dir + "Plan", dir + "Plan", dir + "Plan.S12"},  // exists, but without an extension
        {"a.S12/Plan", "a.S12/Plan", "a.S12/Plan.S12"},  // a dot in the folder is no extension
    };
    for (const TCase& c : cases) {
        // Both functions get the same input; the added form is not built from the removed one.
        EXPECT_EQ(RemoveS12Extension(c.In), c.Removed) << c.In;
        EXPECT_EQ(AddS12Extension(c.In), c.Added) << c.In;
    }
}

TEST_F(TableRecordsTest, TheSectionTextPrefixWritesDigitsAndNullAsFill)
{
    // Without an active project the language is 0.
    EXPECT_EQ(std::string(TTbTexte::FillLvKey(42).bytes()), "00000000042L000000000000");
    // A null section number gives 11 fill characters in place of the digits. Only these are
    // compared, since the rest of the prefix is covered by the line above.
    EXPECT_EQ(std::string(TTbTexte::FillLvKey(DK_L_NULL).bytes()).substr(0, 11), std::string(11, '\x04'));
}

}  // namespace
}  // namespace kw

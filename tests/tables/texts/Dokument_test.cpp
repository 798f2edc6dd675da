// The document table: a new record's bytes, its keys (the composed indexes through their key
// objects, marked documents with 'X'), the upgrade to the layout with IdOriginal, the integrity
// check that corrects owner kind and owner reference against each other, and the deletes of
// documents in the table world, alone (with their catalogue documents) and from the cascades of
// their owners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "QUtils.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "bill/tb_Aufmass.h"
#include "c_AvaDBType.h"
#include "catalogue/tb_KatDokument.h"
#include "components/tb_Bauteil.h"
#include "std_tb.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::IdOf;
using kwtest::tablebytes::kFill11;

using kwtest::TBytesRecord;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

TDokumentRecord Document(std::int32_t id, std::int32_t owner, char kind, std::int16_t nr, std::uint8_t marked)
{
    auto r = InitialRecord<TDokumentRecord>();
    r.Id = id;
    r.IdBezug = owner;
    r.KzBezug = kind;
    r.SzBezug = nr;
    r.markiert = marked;
    return r;
}

class DokumentTest : public ::testing::Test {
protected:
    TOwnedTable Table(Slot aSlot, const TStdTBClassInfo& aClass, char aLetter, std::int32_t aTbRecLen)
    {
        return TOwnedTable(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                         aTbRecLen));
    }
    TOwnedTable Documents()
    {
        return Table(Slot::GlobalDbLV, kTTbDokumentClass, kTbDokumentLetter, TTbDokument::kRecLen);
    }
    TTbDokument* AsDokument(const TOwnedTable& t) { return static_cast<TTbDokument*>(StdTbCoreOf(t.get())); }

    // Inserts r numbered by Id (or under its own key when numbered is false); the index-'1' key.
    template <class TRecord>
    std::string Insert(Slot aSlot, const TStdTBClassInfo& aClass, char aLetter, TRecord r, bool numbered = true)
    {
        TOwnedTable t = Table(aSlot, aClass, aLetter, static_cast<std::int32_t>(sizeof r));
        std::vector<std::uint8_t> fresh(sizeof r);
        StdTbCoreOf(t.get())->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        const string255 key = t->UpDateRec(&r, numbered ? '1' : static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0) << aClass.ClassName;
        return std::string(key.bytes());
    }
    // A document of the owner; Typ 'Z' is an added text.
    TWorldKey Doc(std::int32_t owner, char kind, std::int16_t nr, char typ = 'F', std::uint8_t katDokument = 0)
    {
        auto r = Document(DK_L_NULL, owner, kind, nr, 0);
        r.Typ = typ;
        r.KzKatDokument = katDokument;
        r.IdKatDokument = 40 + nr;
        return {Slot::GlobalDbLV, kTbDokumentLetter, Insert(Slot::GlobalDbLV, kTTbDokumentClass, kTbDokumentLetter, r)};
    }
    TWorldKey TextHeader(std::int32_t owner, char kind)
    {
        auto r = InitialRecord<TTextHeaderRecord>();
        r.IdBezug = owner;
        r.KzBezug = kind;
        r.Sprache = 1;
        return {Slot::GlobalDbTexte, kTbTextHeaderLetter,
                Insert(Slot::GlobalDbTexte, kTTbTextHeaderClass, kTbTextHeaderLetter, r)};
    }

    // Runs aDelete and checks that exactly aGone went, in that order, and nothing else.
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone)
    {
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_TRUE(aDelete());
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    kwtest::TTableWorld world_;
};

// --- records and keys -----------------------------------------------------------------------

TEST_F(DokumentTest, ANewDocumentHoldsItsInitialBytes)
{
    std::string r = std::string(48, '\0') + std::string(32, '\x55');
    TTbDokument::InitRecordOf(r.data(), 80);
    std::string want(80, '\0');
    const std::string nullInt = kwtest::Le<std::int32_t>(DK_L_NULL);
    for (const std::size_t at : {48u, 52u, 59u, 63u}) want.replace(at, 4, nullInt);
    want[56] = ' ';
    want.replace(57, 2, std::string("\xFE\x7F", 2));  // 32766: not yet numbered within its owner
    want[67] = 'F';
    EXPECT_EQ(r, want);
}

TEST_F(DokumentTest, KeysOfEveryIndexAndTheirDecoding)
{
    TOwnedTable t = Documents();
    TTbDokument* table = AsDokument(t);
    EXPECT_EQ(table->GetMaxIndex(), '4');
    struct TLen {
        char Index;
        std::int32_t Length;
    };
    for (const TLen l : {TLen{'1', 11}, TLen{'2', 18}, TLen{'3', 30}, TLen{'4', 12}, TLen{'5', 0}, TLen{'0', 0}})
        EXPECT_EQ(table->GetLenIndex(l.Index), l.Length) << l.Index;

    struct TCase {
        char Index;
        TDokumentRecord Record;
        std::string Key;
    };
    const TCase cases[] = {
        {'1', Document(5, 7, 'L', 3, 1), "00000000005"},
        {'1', Document(DK_L_NULL, 7, 'L', 3, 1), kFill11},
        {'2', Document(5, 7, 'L', 3, 1), "00000000007L000003"},
        {'2', Document(5, DK_L_NULL, ' ', 32766, 0), kFill11 + " 032766"},
        {'3', Document(5, 7, 'J', 2, 1), "00000000007J00000200000000005X"},
        {'3', Document(5, 7, 'J', -2, 0), "00000000007J-0000200000000005 "},
        {'3', Document(DK_L_NULL, DK_L_NULL, DK_FILL_CHAR, DK_I_NULL, DK_B_NULL), std::string(30, DK_FILL_CHAR)},
        {'4', Document(5, 7, 'J', 2, 1), "00000000005X"},
        {'4', Document(5, 7, 'J', 2, 0), "00000000005 "},
        {'4', Document(5, 7, 'J', 2, DK_B_NULL), std::string("00000000005") + DK_FILL_CHAR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        table->SetTbRecord(&c.Record);
        EXPECT_EQ(std::string(table->KeyString(c.Index).bytes()), c.Key);
        EXPECT_EQ(std::string(table->KeyString(static_cast<char>(c.Index | kStdTbFromRecord)).bytes()), c.Key)
            << "the flag of a key from the record is ignored";
        // Decoded into a record whose key fields differ, the key comes back.
        TDokumentRecord other = Document(99, 98, 'Q', 97, 1);
        table->SetTbRecord(&other);
        ASSERT_TRUE(table->SetKeyFields(c.Index, Key(c.Key)));
        EXPECT_EQ(std::string(table->KeyString(c.Index).bytes()), c.Key);
        if (c.Index == '3' || c.Index == '4') {
            EXPECT_EQ(table->Record().markiert, c.Record.markiert);
        }
    }
    // The other fields are left alone by a decode.
    const TDokumentRecord after = table->Record();
    EXPECT_EQ(after.IdBezug.get(), 98);
    EXPECT_EQ(after.KzBezug, 'Q');

    for (const char refused : {'5', '9', 'A', '/'})
        EXPECT_FALSE(table->SetKeyFields(refused, Key("00000000005"))) << refused;
    EXPECT_EQ(std::string(table->KeyString('5').bytes()), "");
}

TEST_F(DokumentTest, KeyObjectsComposeParseCloneAndReportWrongLengths)
{
    ComPtr<ITbDokument_Index_3> three = TTbDokument::Create_Index_3();
    ComPtr<ITbDokument_Index_4> four = TTbDokument::Create_Index_4();
    EXPECT_EQ(std::string(three->GetRawRecord().bytes()), std::string(30, DK_FILL_CHAR)) << "new: every part null";
    EXPECT_EQ(std::string(four->GetRawRecord().bytes()), std::string(12, DK_FILL_CHAR));
    EXPECT_EQ(three->GetToken(), '3');
    EXPECT_EQ(four->GetToken(), '4');
    EXPECT_EQ(three->GetRawLength(), 30);
    EXPECT_EQ(four->GetRawLength(), 12);
    EXPECT_TRUE(three.As<ITbIndex>());
    EXPECT_TRUE(four.As<ITbIndex>());

    three->SetRawRecord(Key("00000000007R00001200000000005X"));
    EXPECT_EQ(three->GetIdBezug(), 7);
    EXPECT_EQ(three->GetKzBezug(), 'R');
    EXPECT_EQ(three->GetSzBezug(), 12);
    EXPECT_EQ(three->GetID(), 5);
    EXPECT_EQ(three->Getmarkiert(), TBooleanState::bsTRUE);
    four->SetRawRecord(Key("00000000005 "));
    EXPECT_EQ(four->GetID(), 5);
    EXPECT_EQ(four->Getmarkiert(), TBooleanState::bsFALSE);

    // A clone has the same values and is a separate object.
    ComPtr<ITbDokument_Index_3> clone = three->Clone().As<ITbDokument_Index_3>();
    ASSERT_TRUE(clone);
    three->SetID(6);
    EXPECT_EQ(std::string(clone->GetRawRecord().bytes()), "00000000007R00001200000000005X");
    ComPtr<ITbDokument_Index_4> clone4 = four->Clone().As<ITbDokument_Index_4>();
    ASSERT_TRUE(clone4);
    EXPECT_EQ(std::string(clone4->GetRawRecord().bytes()), "00000000005 ");

    // A key of the wrong length is reported; its missing parts read as null.
    const auto reported = [&] {
        const std::vector<std::string> texts = world_.Ui().Texts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find(kTbDokumentSetInvalidLength) != std::string::npos;
        });
    };
    four->SetRawRecord(Key("00000000008"));
    EXPECT_EQ(four->GetID(), 8);
    EXPECT_EQ(four->Getmarkiert(), TBooleanState::bsUnknown);
    three->SetRawRecord(Key("00000000007R000012000000000051X"));
    EXPECT_EQ(reported(), 2);
}

// --- upgrade --------------------------------------------------------------------------------

TEST_F(DokumentTest, OldRecordsTakeTheirIdAsIdOriginalBelow805)
{
    // Legacy form: length, letter, then the fields 43 bytes before their current places.
    const auto legacy = [](std::int32_t length, const std::string& body) {
        std::string r(static_cast<std::size_t>(length), '\0');
        r.replace(0, 4, kwtest::Le<std::int32_t>(length));
        r[4] = kTbDokumentLetter;
        r.replace(5, body.size(), body);
        return r;
    };
    // Id 9, owner 7 'L', number 1, two catalogue references, Typ 'Z', flags.
    const std::string body = kwtest::Le<std::int32_t>(9) + kwtest::Le<std::int32_t>(7) + "L" + std::string("\x01\x00", 2) + kwtest::Le<std::int32_t>(3) + kwtest::Le<std::int32_t>(4) + "Z" +
                             std::string("\x01\x00\x01", 3);
    ASSERT_EQ(body.size(), 23u);
    const std::string upgraded = legacy(37, body + kwtest::Le<std::int32_t>(9));
    struct TCase {
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    const TCase cases[] = {
        // Without the new fields: they are added, the Id copied, the rest zero.
        {804, legacy(28, body), upgraded},
        {801, legacy(28, body), upgraded},
        // Already 37 bytes with stray bytes behind the flags: overwritten.
        {804, legacy(37, body + "abcdefghi"), upgraded},
        // From 805 on and for the currency pass: as stored.
        {805, legacy(37, body + "abcdefghi"), legacy(37, body + "abcdefghi")},
        {kCurrencyConvertVersion, legacy(28, body), legacy(28, body)},
    };
    for (const TCase& c : cases) {
        TOwnedTable t = Documents();
        TStdTbCore* core = StdTbCoreOf(t.get());
        core->SetTbVarRecLen(static_cast<std::int32_t>(c.Old.size()));
        std::memcpy(core->GetDbRecord(), c.Old.data(), c.Old.size());
        EXPECT_TRUE(core->Convert(c.Version));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                              static_cast<std::size_t>(core->GetTbVarRecLen())),
                  c.Want)
            << c.Version << " from " << c.Old.size();
    }
}

// --- integrity ------------------------------------------------------------------------------

std::string KindLetter(TAvaDBFileTyp aKind) { return std::string(1, AvaDBFileTypInfo(aKind).Key); }

TEST_F(DokumentTest, TheIntegrityCheckMakesOwnerKindAndOwnerAgree)
{
    const std::string null = std::to_string(DK_L_NULL);
    const std::string codes =
        "L=LV, O=Lkt, B=Bauteil, P=Projekt, *=Gemeinsam, A=Adresse, G=Adresse Geschäftstelle, C=Adresse Person, "
        "H=LV Pos, I=Angebots Pos, J=Aufmass Pos, K=LV Teilmenge M=REB Ansatz, N=Vertrag, Q=Zahlungsfreigabe, "
        "R=Aufmass";
    struct TCase {
        const char* Name;
        char Kind;
        std::int32_t Owner;
        char KindAnswer;           // what the checker answers for KzBezug (0: as given)
        std::int32_t OwnerAnswer;  // what it answers for IdBezug (0: as given)
        std::vector<std::string> OwnerCalls;  // the calls between the kind's check and the catalogue checks
        char WantKind;
        std::int32_t WantOwner;
    };
    const TCase cases[] = {
        {"an address keeps no owner Id", 'A', 9, 0, 0,
         {"SetInfo(ForeignKey: IdBezug=9 ist nicht DefaultValue. Hat aber keinen Bezug.)", "SetCorrected(1)"}, 'A',
         DK_L_NULL},
        {"a measurement not found becomes ownerless", 'J', 9, 0, DK_L_NULL,
         {"CheckForeignKey(IdBezug,9," + null + "," + KindLetter(TAvaDBFileTyp::dfLvEx) + ",TTbAufmass)",
          "SetInfo(ForeignKey: IdBezug=" + null + " ist DefaultValue. Hat aber einen Bezug(TTbAufmass).)",
          "SetCorrected(1)"},
         ' ', DK_L_NULL},
        {"a bill found stays", 'L', 4, 0, 0,
         {"CheckForeignKey(IdBezug,4," + null + "," + KindLetter(TAvaDBFileTyp::dfLV) + ",TTbLV)"}, 'L', 4},
        {"a common document without an owner stays", '*', DK_L_NULL, 0, 0, {}, '*', DK_L_NULL},
        {"the corrected kind decides the owner's table", 'x', 3, 'R', 0,
         {"CheckForeignKey(IdBezug,3," + null + "," + KindLetter(TAvaDBFileTyp::dfLvEx) + ",TTbAufmassHeader)"}, 'R',
         3},
        {"a kind corrected to blank drops the owner", 'x', 3, ' ', 0,
         {"SetInfo(ForeignKey: IdBezug=3 ist nicht DefaultValue. Hat aber keinen Bezug.)", "SetCorrected(1)"}, ' ',
         DK_L_NULL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDokumentRecord r = Document(6, c.Owner, c.Kind, 1, 0);
        r.IdKatProjekt = 11;
        TDokumentRecord pred = Document(5, 1, 'L', 1, 0);
        kwtest::TRecordingDataCheck check;
        if (c.KindAnswer) check.CodeResults["KzBezug"] = c.KindAnswer;
        if (c.OwnerAnswer) check.ForeignKeyResults["IdBezug"] = c.OwnerAnswer;
        check.CodeResults["Typ"] = 'V';
        ComPtr<TBytesRecord> record(new TBytesRecord(r));
        ComPtr<TBytesRecord> before(new TBytesRecord(pred));
        TOwnedTable t = Documents();
        AsDokument(t)->DoValidateRecord(&check, record.get(), before.get());

        std::vector<std::string> want = {"SetRecordId(6)", "CheckId(Id,6,5)",
                                         std::string("CheckCode(KzBezug,") + c.Kind + ", ," + codes + ",)"};
        want.insert(want.end(), c.OwnerCalls.begin(), c.OwnerCalls.end());
        want.push_back("CheckForeignKey(IdKatProjekt,11," + null + "," + KindLetter(TAvaDBFileTyp::dfQProjekt) +
                       ",TTbQProjekt)");
        want.push_back("CheckForeignKey(IdKatDokument," + null + "," + null + "," + KindLetter(TAvaDBFileTyp::dfKat) +
                       ",TTbKatDokument)");
        want.push_back("CheckCode(Typ,F,F,V=Vortext, N=Nachtext, F=Freies Dokument, D=Deckblatt, Z=AddText,)");
        EXPECT_EQ(check.Calls, want);
        const TDokumentRecord after = record->As<TDokumentRecord>();
        EXPECT_EQ(after.KzBezug, c.WantKind);
        EXPECT_EQ(after.IdBezug.get(), c.WantOwner);
        EXPECT_EQ(after.Typ, 'V') << "the checker's answers are stored";
    }
}

// --- deletes in the table world ---------------------------------------------------------------

TEST_F(DokumentTest, ADocumentTakesItsCatalogueDocumentUnlessItKeepsIt)
{
    // Flag 0: the catalogue document (Id 41, in the working catalogue database) goes first; flag
    // 1 keeps it. Nothing else of the world goes.
    for (const std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(static_cast<int>(flag));
        auto kat = InitialRecord<TKatDokumentRecord>();
        kat.Id = 41;
        const TWorldKey katDoc{Slot::GlobalDbKat, kTbKatDokumentLetter,
                               Insert(Slot::GlobalDbKat, kTTbKatDokumentClass, kTbKatDokumentLetter, kat, false)};
        ASSERT_EQ(katDoc.Key, IdText(41));
        const TWorldKey doc = Doc(20 + flag, 'L', 1, 'Z', flag);
        Doc(20 + flag, 'L', 2);
        TextHeader(IdOf(doc.Key), 'W');  // an added text's headers go only with DeleteAllDokument
        TOwnedTable t = Documents();
        std::vector<TWorldKey> gone = {doc};
        if (flag == 0) gone.insert(gone.begin(), katDoc);
        ExpectDeletes([&] { return AsDokument(t)->DeleteRec('1', Key(doc.Key)); }, gone);
    }
}

TEST_F(DokumentTest, DeleteAllTakesTheOwnersDocumentsAndTheTextHeadersOfItsAddedTexts)
{
    const TWorldKey plain = Doc(5, 'N', 1);
    const TWorldKey added = Doc(5, 'N', 2, 'Z');
    const TWorldKey w = TextHeader(IdOf(added.Key), 'W');
    const TWorldKey x = TextHeader(IdOf(added.Key), 'X');
    TextHeader(IdOf(added.Key), 'Y');   // another kind stays
    TextHeader(IdOf(plain.Key), 'W');   // not an added text: its headers stay
    Doc(5, 'J', 1);                     // the same owner Id of another kind stays
    Doc(6, 'N', 1);                     // another contract's document stays
    // The last document first; an added text's headers before it.
    ExpectDeletes([&] { return DeleteAllDokument('2', Key(IdText(5) + "N"), u'W', u'X'); }, {w, x, added, plain});

    // The kinds arrive as characters and are matched as their Windows-1252 bytes.
    const TWorldKey euro = Doc(7, 'N', 1, 'Z');
    const TWorldKey umlaut = TextHeader(IdOf(euro.Key), '\xE4');
    const TWorldKey euroHeader = TextHeader(IdOf(euro.Key), '\x80');
    TextHeader(IdOf(euro.Key), '\xAC');  // the low byte of the euro sign's code unit stays
    ExpectDeletes([&] { return DeleteAllDokument('2', Key(IdText(7) + "N"), u'\u00E4', u'\u20AC'); },
                  {umlaut, euroHeader, euro});

    // A key that selects everything deletes nothing.
    ExpectDeletes([&] { return DeleteAllDokument('2', string255{}, u'W', u'X'); }, {});
    ExpectDeletes([&] { return DeleteAllDokument('2', Key(kFill11 + "N"), u'W', u'X'); }, {});
}

TEST_F(DokumentTest, SheetsMeasurementsAndComponentsTakeTheirDocuments)
{
    // A sheet with a document 'R' (an added text with headers 'c' and 'd') and a measurement
    // with a document 'J' (headers 'a' and 'b'); the sheet's sibling keeps its own.
    const auto newSheet = [&] {
        return Insert(Slot::GlobalDbLvEx, kTTbAufmassHeaderClass, kTbAufmassHeaderLetter,
                      InitialRecord<TAufmassHeaderRecord>());
    };
    const std::string sheet = newSheet();
    const std::string sibling = newSheet();
    auto m = InitialRecord<TAufmassRecord>();
    m.IdAufmassHeader = IdOf(sheet);
    const std::string measurement = Insert(Slot::GlobalDbLvEx, kTTbAufmassClass, kTbAufmassLetter, m);
    const TWorldKey sheetDoc = Doc(IdOf(sheet), 'R', 1, 'Z');
    const TWorldKey c = TextHeader(IdOf(sheetDoc.Key), 'c');
    const TWorldKey d = TextHeader(IdOf(sheetDoc.Key), 'd');
    const TWorldKey measurementDoc = Doc(IdOf(measurement), 'J', 1, 'Z');
    const TWorldKey a = TextHeader(IdOf(measurementDoc.Key), 'a');
    const TWorldKey b = TextHeader(IdOf(measurementDoc.Key), 'b');
    Doc(IdOf(sibling), 'R', 1);
    ExpectDeletes([&] { return DeleteAllAufmassHeader('1', Key(sheet)); },
                  {c, d, sheetDoc, a, b, measurementDoc, {Slot::GlobalDbLvEx, kTbAufmassLetter, measurement},
                   {Slot::GlobalDbLvEx, kTbAufmassHeaderLetter, sheet}});

    // Measurements deleted by another index (one batch) take theirs too.
    m.IdAufmassHeader = IdOf(sibling);
    m.Id = DK_L_NULL;
    const std::string second = Insert(Slot::GlobalDbLvEx, kTTbAufmassClass, kTbAufmassLetter, m);
    const TWorldKey secondDoc = Doc(IdOf(second), 'J', 1);
    ExpectDeletes([&] { return DeleteAllAufmass('6', Key(IdText(IdOf(sibling)))); },
                  {secondDoc, {Slot::GlobalDbLvEx, kTbAufmassLetter, second}});

    // A component's documents go before its partial quantities.
    auto bt = InitialRecord<TBauteilRecord>();
    bt.KzListe = 'B';
    bt.ZuBT = kRootParent;
    bt.NrZuBT = 1;
    const std::string component = Insert(Slot::GlobalDbTovan, kTTbBauteilClass, kTbBauteilLetter, bt);
    bt.Id = DK_L_NULL;
    bt.NrZuBT = 2;
    const std::string other = Insert(Slot::GlobalDbTovan, kTTbBauteilClass, kTbBauteilLetter, bt);
    auto tm = InitialRecord<TTeilmengeRecord>();
    tm.IdBT = IdOf(component);
    tm.NrBT = 1;
    const std::string quantity = Insert(Slot::GlobalDbTovan, kTTbTeilmengeClass, kTbTeilmengeLetter, tm);
    const TWorldKey componentDoc = Doc(IdOf(component), 'B', 1);
    Doc(IdOf(other), 'B', 1);
    TOwnedTable components = Table(Slot::GlobalDbTovan, kTTbBauteilClass, kTbBauteilLetter, TTbBauteil::kRecLen);
    ExpectDeletes([&] { return StdTbCoreOf(components.get())->DeleteRec('1', Key(component)); },
                  {componentDoc, {Slot::GlobalDbTovan, kTbTeilmengeLetter, quantity},
                   {Slot::GlobalDbTovan, kTbBauteilLetter, component}});
}

}  // namespace
}  // namespace kw

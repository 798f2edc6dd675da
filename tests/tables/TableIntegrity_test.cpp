// The integrity checks of the measurement, component and text tables through the recording checker:
// the calls in order with the values they see, and the checker's answers stored back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "RecordingDataCheck.h"
#include "TableWorld.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Gaeb.h"
#include "components/tb_Bauteil.h"
#include "components/tb_CadKey.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::TBytesRecord;

// A table object needs a database; the checks never touch it.
class TableIntegrityTest : public ::testing::Test {
protected:
    // Runs the table's checks of r against pred; the record as the checks left it.
    template <class TTable, class TRecord>
    TRecord Check(kwtest::TRecordingDataCheck& check, const TRecord& r, const TRecord& pred)
    {
        // The table's checks see r only through this wrapper, and their answers are read back from
        // it with As<TRecord>(). The returned record, not r, is therefore the one to compare with
        // the expected values.
        ComPtr<TBytesRecord> record(new TBytesRecord(r));
        ComPtr<TBytesRecord> before(new TBytesRecord(pred));
        // The slot is GlobalDbTovan for each table class, also for those the key tests create
        // elsewhere, such as TTbAbzug on GlobalDbLvEx. The last argument is the size of TRecord,
        // so a caller must name a TTable and a TRecord that belong together.
        TOwnedTable table(new TTable(world_.Db(TGlobalDbSlot::GlobalDbTovan), 'Z', 4153,
                                     static_cast<std::int32_t>(sizeof r)));
        // The static_cast holds because the object was created as a TTable just above.
        // DoValidateRecord is called directly, so nothing has to be read from or written to the
        // table first.
        static_cast<TTable*>(table.get())->DoValidateRecord(&check, record.get(), before.get());
        return record->template As<TRecord>();
    }

    // GoogleTest builds a new fixture object for each test, so no test sees the world of another.
    // It must outlive the tables that Check creates on its database, which it does because they
    // end with the call.
    kwtest::TTableWorld world_;
};

// KzBezug selects the owner's table: 'R' leads to TTbRechnung. An owner that passes IsNullKey
// opens the way to the three code checks; without one the sequence ends at IsNullKey.
TEST_F(TableIntegrityTest, ADeductionChecksItsOwnerByKindAndItsCodesOnlyWithAnOwner)
{
    auto r = InitialRecord<TAbzugRecord>();
    // Id 4 follows the predecessor's Id 3, and both numbers show up in CheckId(Id,4,3). The
    // predecessor is used for nothing else in the expected calls.
    r.Id = 4;
    r.KzBezug = 'R';
    r.IdBezug = 12;
    auto pred = InitialRecord<TAbzugRecord>();
    pred.Id = 3;
    kwtest::TRecordingDataCheck check;
    // The record's own Typ is blank, as the expected call CheckCode(Typ, , ,...) shows, so a 'U'
    // in the result can only come from this answer.
    check.CodeResults["Typ"] = 'U';
    const TAbzugRecord after = Check<TTbAbzug>(check, r, pred);
    // A recorded CheckCode holds the field, its value, its null value and the code list:
    // "KzBezug,R, ," is the value R with a blank as null. The lists are compared character by
    // character, so uneven spaces and mixed spellings such as Rückstellungen and Gewaehr have to
    // stay as they are.
    const std::vector<std::string> want = {
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        "CheckCode(KzBezug,R, ,V=Vertrag, R=Rechnung,)",
        "IsNullCode(KzBezug,R, )",
        "CheckForeignKey(IdBezug,12,2147483647,M,TTbRechnung)",
        "IsNullKey(IdBezug,12,2147483647)",
        "CheckCode(KzBruttoNetto, , ,B=brutto, N=netto,)",
        "CheckCode(Typ, , ,U=Umlagen,R=Rückstellungen,E=Einbehalte, W=Wertminderung, S=Schaden, F=Fremdleistung, "
        "G=Gewaehr, B=Bauleistung, V=Vertrag,)",
        "CheckCode(SubTyp, , ,L=leistungsmindernde Abzüge, S=sonstige Abzüge,)",
    };
    EXPECT_EQ(check.Calls, want);
    EXPECT_EQ(after.Typ, 'U') << "the checker's answer is stored";

    // Another kind: no owner, so neither the owner nor the codes are checked.
    r.KzBezug = 'X';
    // A second recorder keeps the counts apart: the first one already holds nine calls, and the
    // five expected below must be those of this run alone.
    kwtest::TRecordingDataCheck other;
    // The record still carries IdBezug 12 when the check starts. As 'X' names no owner table, the
    // table itself puts null there, without asking the checker for a foreign key.
    EXPECT_EQ(Check<TTbAbzug>(other, r, pred).IdBezug.get(), DK_L_NULL);
    EXPECT_EQ(other.Count("IsNullKey(IdBezug,2147483647,2147483647)"), 1u);
    // The five are SetRecordId, CheckId, CheckCode and IsNullCode for KzBezug, and IsNullKey for
    // IdBezug. The foreign key and the three later code checks are left out.
    EXPECT_EQ(other.Calls.size(), 5u);
}

// A ZuBT of 2147483646, one below the null value 2147483647, marks a root. It must not be looked
// up as an Id, because no parent record stands behind it.
TEST_F(TableIntegrityTest, ARootComponentGetsTheHintInsteadOfAParentCheck)
{
    auto r = InitialRecord<TBauteilRecord>();
    r.Id = 2;
    r.ZuBT = kRootParent;
    kwtest::TRecordingDataCheck check;
    // Info starts with a text so that the expectation below can tell appending from replacing:
    // "BT" has to stay in front, followed by a line break and the hint.
    check.Info = "BT";
    // The test sets no IdBeschr of its own, so 77 in the result proves that the foreign key answer
    // is written to the record.
    check.ForeignKeyResults["IdBeschr"] = 77;
    const TBauteilRecord after = Check<TTbBauteil>(check, r, InitialRecord<TBauteilRecord>());
    EXPECT_EQ(check.Count("CheckForeignKey(ZuBT,2147483646,2147483647,D,TTbBauteil)"), 0u);
    EXPECT_EQ(check.Info, "BT\r\n      Hinweis: ZuBT = DK_L_NULL-1 -> Id ist Root -> kein Fehler!");
    EXPECT_EQ(after.IdBeschr.get(), 77);
    // A new component's Zeilenart is 9, and 9 is passed as the null value too, although the list
    // also names it as Normal. Changing the initial value would change this call.
    EXPECT_EQ(check.Count("CheckCode(Zeilenart,9,9,0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,"
                          "7=GSumme,9=Normal,)"),
              1u);

    // With an ordinary parent number the same record takes the other branch, and ZuBT 5 is looked
    // up in the component table itself.
    r.ZuBT = 5;
    kwtest::TRecordingDataCheck child;
    Check<TTbBauteil>(child, r, InitialRecord<TBauteilRecord>());
    EXPECT_EQ(child.Count("CheckForeignKey(ZuBT,5,2147483647,D,TTbBauteil)"), 1u);
}

// The relation is recorded under IdTM, with IdTL added as info text. The same record serves as
// predecessor, which has no effect here since no CheckId is expected.
TEST_F(TableIntegrityTest, ARelationNamesItsServiceAndChecksBothEnds)
{
    auto r = InitialRecord<TTLanTMRecord>();
    r.IdTM = 8;
    r.IdTL = 9;
    kwtest::TRecordingDataCheck check;
    check.ForeignKeyResults["IdTL"] = DK_L_NULL;
    const TTLanTMRecord after = Check<TTbTLanTM>(check, r, r);
    // SetInfo comes before the foreign key checks, so it shows IdTL=9, the value as stored, even
    // though the check then answers null. No IsNullKey follows for either end.
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(8)", "SetInfo(IdTL=9)",
                                                      "CheckForeignKey(IdTM,8,2147483647,D,TTbTeilmenge)",
                                                      "CheckForeignKey(IdTL,9,2147483647,D,TTbBauteil)"}));
    EXPECT_EQ(after.IdTL.get(), DK_L_NULL);
}

// The exchange record is reported under its IdLv. The answer has to be stored before the null
// test, because IsNullKey is expected with 2147483647 and no longer with the 7 that was asked.
TEST_F(TableIntegrityTest, ExchangeDataChecksItsBillAndKeepsTheAnswer)
{
    auto r = InitialRecord<TGaebRecord>();
    r.IdLv = 7;
    kwtest::TRecordingDataCheck check;
    check.ForeignKeyResults["IdLv"] = DK_L_NULL;
    const TGaebRecord after = Check<TTbGaeb>(check, r, InitialRecord<TGaebRecord>());
    EXPECT_EQ(check.Calls, (std::vector<std::string>{"SetRecordId(7)", "CheckForeignKey(IdLv,7,2147483647,A,TTbLV)",
                                                      "IsNullKey(IdLv,2147483647,2147483647)"}));
    EXPECT_EQ(after.IdLv.get(), DK_L_NULL);
}

// A key record has its Id compared with the predecessor's, while a link record only has its
// IdCadKey looked up. Both report their own Id through SetRecordId.
TEST_F(TableIntegrityTest, CadKeysCheckTheirIdAndLinksTheirKey)
{
    auto key = InitialRecord<TCadKeyRecord>();
    key.Id = 6;
    auto keyPred = InitialRecord<TCadKeyRecord>();
    // Key and predecessor share the Id 6, so the checker is asked about a duplicate. Its answer 7
    // must replace the Id in the record.
    keyPred.Id = 6;
    kwtest::TRecordingDataCheck keys;
    keys.IdResults["Id"] = 7;
    EXPECT_EQ(Check<TTbCadKey>(keys, key, keyPred).Id.get(), 7);
    EXPECT_EQ(keys.Calls, (std::vector<std::string>{"SetRecordId(6)", "CheckId(Id,6,6)"}));

    auto link = InitialRecord<TCadLinkRecord>();
    link.Id = 3;
    link.IdCadKey = 12;
    kwtest::TRecordingDataCheck links;
    links.ForeignKeyResults["IdCadKey"] = DK_L_NULL;
    EXPECT_EQ(Check<TTbCadLink>(links, link, link).IdCadKey.get(), DK_L_NULL);
    EXPECT_EQ(links.Calls, (std::vector<std::string>{"SetRecordId(3)",
                                                      "CheckForeignKey(IdCadKey,12,2147483647,D,TTbCadKey)"}));
}

// --- text tables ------------------------------------------------------------------------------

// A text's owner as the checker records it: the value asked, the null value, "kind,class".
std::string OwnerCall(const char* aField, std::int32_t aValue, const std::string& aKindAndClass)
{
    // OwnerCall("IdBezug", 12, "A,TTbLV") gives "CheckForeignKey(IdBezug,12,2147483647,A,TTbLV)".
    // Kind and class travel as one string because the recorder writes them side by side.
    return std::string("CheckForeignKey(") + aField + "," + std::to_string(aValue) + ",2147483647," + aKindAndClass +
           ")";
}
// The value to pass is the one left after the owner check. If that check answered null, the call
// reads IsNullKey(IdBezug,2147483647,2147483647).
std::string NullKeyCall(std::int32_t aValue) { return "IsNullKey(IdBezug," + std::to_string(aValue) + ",2147483647)"; }

// The calls that start a one-line text's check: its IdBezug, its kind and the kind's code list.
std::vector<std::string> TexteStart(std::int32_t aIdBezug, char aKind)
{
    // The kind goes into three of the four calls as text. A blank kind gives a single blank, which
    // equals the null value shown in CheckCode and IsNullCode.
    const std::string kind(1, aKind);
    const std::string codes =
        "L=Lv-Bez.,K=Kurztext auch für BGs!, O=Lokalität, V=Variable, P=Prüfbemerkung, A=Abzugsbezeichnung,"
        "R=Rechnung, I=Info Lkt, F=Info KE, B=Angebotsprüfungskommentar, D=Dokumentenbezeichnung,M=Aufmass "
        "Bemerkung, Y=Buchung, T=LvTeilmenge, J=Vertrag, X=Abzug Kommentar, Z=Kontoauszug,H=Hierarchiebezeichnung, "
        "U=Entity-Typ,1=EP-Anteilbez.1,2=EP-Anteilbez.2,3=EP-Anteilbez.3,4=EP-Anteilbez.4,5=EP-Anteilbez.5,"
        "6=EP-Anteilbez.6";
    // A one-line text is reported under its IdBezug. The closing comma after the code list is
    // added here, so the list above must end without one.
    return {"SetRecordId(" + std::to_string(aIdBezug) + ")", "SetInfo(KzBezug='" + kind + "')",
            "CheckCode(KzBezug," + kind + ", ," + codes + ",)", "IsNullCode(KzBezug," + kind + ", )"};
}

// A locality's texts name it shifted by this much.
constexpr std::int32_t kLocalityShift = 1073741823;

// The expected order is kind, owner, null test, width unit. The unit is checked only while IdBezug
// is not null, so a kind without a table and an owner that is not found both end the sequence
// early.
TEST_F(TableIntegrityTest, ATextHeaderChecksTheOwnerItsKindNamesAndTheWidthOnlyWithAnOwner)
{
    const std::string codes =
        "K=Kurztext zu Beschr, L=Langtext zu Beschr, V=Vertrag, D=Notiz an der Adresse,H=Hinweis1 zu KE, "
        "I=Hinweis2 zu KE, J=Bemerkung am Vertrag, Z=Zusatztext Lkt,N=Nachtragsbegründung, B=zusätzl. Text zum "
        "Bieter, U=Unterpositionslangtext ,O=Langtext an der Lokalität,G=GEAB Projekt Beschreibung am importierten "
        "LV,C=Kommentar am LV";
    // Checked serves twice: it is the value IsNullKey must see and the value that must remain in
    // the record. Owner carries its own number because a shifted locality is asked under a
    // different one than IdBezug holds.
    struct Case {
        char Kind;
        std::int32_t IdBezug;
        const char* Owner;  // "value asked;kind,class" or nil: no owner check
        bool Missing;       // the checker answers null
        std::int32_t Checked;
    };
    // For a locality, 7 + 1073741823 = 1073741830 is stored and 7 is asked. If the locality is
    // found, the shifted number stays; if not, plain null is stored, since null plus the shift
    // would not fit into 32 bits.
    const Case cases[] = {
        {'B', 12, "12;A,TTbBieter", false, 12},
        {'C', 12, "12;A,TTbLV", false, 12},
        {'D', 12, "12;U,TTbQAnschrift", false, 12},
        {'J', 12, "12;M,TTbVertrag", false, 12},
        {'V', 12, "12;M,TTbVertrag", false, 12},
        {'K', 12, "12;B,TTbBeschr", false, 12},
        {'L', 12, "12;B,TTbBeschr", false, 12},
        {'O', 12, "12;D,TTbLkt", false, 12},
        {'Z', 12, "12;D,TTbLkt", false, 12},
        {'C', 12, "12;A,TTbLV", true, DK_L_NULL},
        // A locality's short and long texts: the locality is asked, the reference stays shifted.
        {'K', 7 + kLocalityShift, "7;D,TTbLkt", false, 7 + kLocalityShift},
        {'L', 7 + kLocalityShift, "7;D,TTbLkt", true, DK_L_NULL},
        // A kind without a table loses its reference; no kind keeps it unchecked.
        {'H', 12, nullptr, false, DK_L_NULL},
        {DK_FILL_CHAR, 12, nullptr, false, 12},
    };
    for (const Case& c : cases) {
        auto r = InitialRecord<TTextHeaderRecord>();
        r.Id = 5;
        r.KzBezug = c.Kind;
        r.IdBezug = c.IdBezug;
        kwtest::TRecordingDataCheck check;
        if (c.Missing) check.ForeignKeyResults["IdBezug"] = DK_L_NULL;
        const TTextHeaderRecord after = Check<TTbTextHeader>(check, r, r);
        // The recorder writes the fill character as #4, so the raw character cannot be put into
        // the expected text. This is also how the null value of KzBezug appears in these calls.
        const std::string kind = c.Kind == DK_FILL_CHAR ? "#4" : std::string(1, c.Kind);
        std::vector<std::string> want = {"SetRecordId(5)", "CheckCode(KzBezug," + kind + ",#4," + codes + ",)",
                                          "IsNullCode(KzBezug," + kind + ",#4)"};
        if (c.Owner) {
            // "7;D,TTbLkt" is split at the semicolon into the number 7 and the pair "D,TTbLkt",
            // which OwnerCall puts back together around the null value.
            const std::string owner = c.Owner;
            const auto split = owner.find(';');
            want.push_back(OwnerCall("IdBezug", std::stoi(owner.substr(0, split)), owner.substr(split + 1)));
        }
        want.push_back(NullKeyCall(c.Checked));
        // RandUnit is still a zero byte in a new record, written as #0, and zero is its null value
        // as well.
        if (c.Checked != DK_L_NULL) want.push_back("CheckCode(RandUnit,#0,#0,M=mm*100, Z=Zeichen,)");
        EXPECT_EQ(check.Calls, want) << "kind " << c.Kind << " IdBezug " << c.IdBezug;
        EXPECT_EQ(after.IdBezug.get(), c.Checked) << "kind " << c.Kind;
    }
}

// Here the owner is checked and tested for null before KzBezug is compared with its list, the
// reverse of the text header. IdBieter gets no IsNullKey call, so a null bidder is accepted
// without one.
TEST_F(TableIntegrityTest, ASupplementHeaderRequiresItsDescriptionOrLocalityAndChecksItsBidder)
{
    auto r = InitialRecord<TTextErgHeaderRecord>();
    r.Id = 4;
    r.IdBezug = 12;
    r.KzBezug = 'K';
    r.IdBieter = 6;
    auto pred = InitialRecord<TTextErgHeaderRecord>();
    pred.Id = 3;
    kwtest::TRecordingDataCheck check;
    check.ForeignKeyResults["IdBieter"] = DK_L_NULL;
    check.CodeResults["KnrArt"] = 'B';
    const TTextErgHeaderRecord after = Check<TTbTextErgHeader>(check, r, pred);
    const std::vector<std::string> want = {
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        OwnerCall("IdBezug", 12, "B,TTbBeschr"),
        NullKeyCall(12),
        "CheckCode(KzBezug,K,#4,K=Kurztext zu Beschr, L=Langtext zu Beschr,)",
        OwnerCall("IdBieter", 6, "A,TTbBieter"),
        "CheckCode(KnrArt, , ,A=Auslober, B=Bieter,)",
    };
    EXPECT_EQ(check.Calls, want);
    EXPECT_EQ(after.IdBieter.get(), DK_L_NULL);
    EXPECT_EQ(after.KnrArt, 'B') << "the checker's answer is stored";

    // A locality's supplement: the locality is asked and the answer stored shifted again.
    r.IdBezug = 7 + kLocalityShift;
    kwtest::TRecordingDataCheck locality;
    // The answer is given for field and kind together, so it applies only if the locality is asked
    // with kind D. It is an unshifted Id: 8 comes back and 8 + 1073741823 = 1073741831 is stored.
    locality.ForeignKeyResultsByKind["IdBezug,D"] = 8;
    EXPECT_EQ(Check<TTbTextErgHeader>(locality, r, pred).IdBezug.get(), 8 + kLocalityShift);
    EXPECT_EQ(locality.Count(OwnerCall("IdBezug", 7, "D,TTbLkt")), 1u);
    // The null test sees the value after it has been shifted back, not the bare 8.
    EXPECT_EQ(locality.Count(NullKeyCall(8 + kLocalityShift)), 1u);
}

// The kinds T and L share TTbTextHeader and only E leads to TTbTextErgHeader. Unlike in a text
// header, a null answer for the owner does not stop the code checks that follow.
TEST_F(TableIntegrityTest, ATextLineChecksTheHeaderTableItsKindNames)
{
    struct Case {
        char KzHeader;
        const char* Header;
    };
    const Case cases[] = {{'T', "C,TTbTextHeader"}, {'E', "C,TTbTextErgHeader"}, {'L', "C,TTbTextHeader"}};
    for (const Case& c : cases) {
        auto r = InitialRecord<TTextzeileRecord>();
        r.IdHeader = 3;
        r.KzHeader = c.KzHeader;
        r.KzTyp = 'X';
        kwtest::TRecordingDataCheck check;
        check.ForeignKeyResults["IdHeader"] = DK_L_NULL;
        // 'X' is not in the list of KzTyp; the answer, the fill character, is also the null value
        // of this field.
        check.CodeResults["KzTyp"] = DK_FILL_CHAR;
        const TTextzeileRecord after = Check<TTbTextzeile>(check, r, r);
        const std::vector<std::string> want = {
            "SetRecordId(3)",
            OwnerCall("IdHeader", 3, c.Header),
            std::string("CheckCode(KzHeader,") + c.KzHeader + ",#4,T=Text, E=Ergänzungstext, L=Leistungscode,)",
            "CheckCode(KzTyp,X,#4,T=Text, F=Format, R=RichText,)",
        };
        EXPECT_EQ(check.Calls, want) << "kind " << c.KzHeader;
        EXPECT_EQ(after.IdHeader.get(), DK_L_NULL);
        EXPECT_EQ(after.KzTyp, DK_FILL_CHAR);
    }
}

// F stands in the code list but has no owner table, so its reference becomes null without a
// lookup. A blank kind keeps the 12 unchecked. H is left to the next test because it asks two
// tables.
TEST_F(TableIntegrityTest, AOneLineTextChecksTheOwnerItsKindNames)
{
    struct Case {
        char Kind;
        const char* Owner;  // "kind,class" or nil: no owner check
        std::int32_t Checked;
    };
    const Case cases[] = {
        {'1', "A,TTbAngebot", 12},   {'6', "A,TTbAngebot", 12},  {'B', "A,TTbAngebot", 12},
        {'A', "M,TTbAbzug", 12},     {'X', "M,TTbAbzug", 12},    {'D', "A,TTbDokument", 12},
        {'I', "D,TTbLkt", 12},       {'O', "D,TTbLkt", 12},      {'J', "M,TTbVertrag", 12},
        {'K', "B,TTbBeschr", 12},    {'L', "A,TTbLV", 12},       {'M', "M,TTbAufmass", 12},
        {'P', "M,TTbAufmass", 12},   {'R', "M,TTbRechnung", 12}, {'T', "M,TTbLvTeilmenge", 12},
        {'V', "D,TTbVariable", 12},  {'Y', "N,TTbBuchung", 12},  {'Z', "N,TTbRechZahlung", 12},
        {'F', nullptr, DK_L_NULL},   {' ', nullptr, 12},
    };
    for (const Case& c : cases) {
        auto r = InitialRecord<TTexteRecord>();
        r.IdBezug = 12;
        r.KzBezug = c.Kind;
        kwtest::TRecordingDataCheck check;
        const TTexteRecord after = Check<TTbTexte>(check, r, r);
        // The start is the same for each kind; only the owner call and the value in IsNullKey
        // depend on the row.
        std::vector<std::string> want = TexteStart(12, c.Kind);
        if (c.Owner) want.push_back(OwnerCall("IdBezug", 12, c.Owner));
        want.push_back(NullKeyCall(c.Checked));
        EXPECT_EQ(check.Calls, want) << "kind " << c.Kind;
        EXPECT_EQ(after.IdBezug.get(), c.Checked) << "kind " << c.Kind;
    }
}

// Both tables are asked with the stored 9, also when the first has answered null. The first
// table's answer wins if there is one; otherwise the second's is taken, which is why that row
// answers 10 rather than 9.
TEST_F(TableIntegrityTest, AHierarchyTextLooksForItsOwnerInBothHierarchyTables)
{
    struct Case {
        const char* Name;
        std::int32_t InTovan;  // the checker's answers in the two databases
        std::int32_t InBill;
        std::vector<std::string> Verdict;  // the calls between the two checks and IsNullKey
        std::int32_t Checked;
    };
    const Case cases[] = {
        {"in both", 9, 9,
         {"SetInfo(KzBezug='H'- DS in beiden Hierarchietabellen enthalten -)", "SetCorrected(1)"}, 9},
        {"only in the bill's", DK_L_NULL, 10, {"SetCorrected(0)"}, 10},
        {"only in the project's", 9, DK_L_NULL, {}, 9},
        {"in neither", DK_L_NULL, DK_L_NULL, {}, DK_L_NULL},
    };
    for (const Case& c : cases) {
        auto r = InitialRecord<TTexteRecord>();
        r.IdBezug = 9;
        r.KzBezug = 'H';
        kwtest::TRecordingDataCheck check;
        // Both lookups concern IdBezug, so an answer by field name alone could not differ between
        // them. Kind D stands for the project's table and kind A for the bill's.
        check.ForeignKeyResultsByKind["IdBezug,D"] = c.InTovan;
        check.ForeignKeyResultsByKind["IdBezug,A"] = c.InBill;
        const TTexteRecord after = Check<TTbTexte>(check, r, r);
        // The start already sets the info text to KzBezug='H'; when both tables hold the record, a
        // second SetInfo with the longer text follows.
        std::vector<std::string> want = TexteStart(9, 'H');
        want.push_back(OwnerCall("IdBezug", 9, "D,TTbLvHierarchie"));
        want.push_back(OwnerCall("IdBezug", 9, "A,TTbLvHierarchie"));
        want.insert(want.end(), c.Verdict.begin(), c.Verdict.end());
        want.push_back(NullKeyCall(c.Checked));
        EXPECT_EQ(check.Calls, want) << c.Name;
        EXPECT_EQ(after.IdBezug.get(), c.Checked) << c.Name;
    }
}

}  // namespace
}  // namespace kw

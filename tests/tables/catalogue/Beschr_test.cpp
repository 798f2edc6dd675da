// The catalogue descriptions: a new record's bytes, one key per index (null parts, umlauts,
// Windows-1252 cuts), the key object of index '5' and its reports, the currency fill and the
// currency pass with an amount that cannot be converted, the long name taken from the old short
// text, refused old versions, the integrity check, and the cascades in the table world: a
// description in the working data and in the catalogue (deep and shallow), and a description
// deleted with its component only when no other component uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "Exception.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "ReferenceModulFunctions.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "catalogue/tb_Beschr.h"
#include "components/tb_Bauteil.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;
using kwtest::tablebytes::IdOf;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::Amount;
using kwtest::tablebytes::BytesOf;

using kwtest::Hex;
using kwtest::Le;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

t_WaeBetrag WaeAmount(double betrag, std::int16_t currency)
{
    // The currency travels with the amount, so a test can give each amount its own currency and
    // later tell from that number what happened to it.
    t_WaeBetrag a;
    a.Betrag = betrag;
    a.IdWaehrung = currency;
    return a;
}

// Converts into currency 9 at twice the amount; an amount of 13 cannot be converted.
class TFailingConverter : public TInterfacedImpl<IAvaUiValueConverter> {
public:
    // The check for 13 comes before either write to Dst, so a refused amount throws with Dst
    // untouched by the converter; whatever the record holds afterwards was put there by the
    // caller. An amount of 2 comes back as 4 in currency 9.
    void ConvertToProjectCurrency(const t_WaeBetrag& Src, bool, t_WaeBetrag& Dst) override
    {
        if (Src.Betrag.get() == 13.0) throw Exception("no rate");
        Dst.Betrag = Src.Betrag.get() * 2;
        Dst.IdWaehrung = 9;
    }
};

// Formats key texts one character short: the key object must report its own wrong length.
class TShortKeyText : public TReferenceModulFunctions {
public:
    // The reference formatting runs first and only its last character is cut, so the rest of the
    // key stays right and only the width is wrong. For an empty text the length minus one wraps
    // round to the largest size, and substr then returns the empty text unchanged.
    string255 FormatKeyText(uint16_t ALength, const string255& ASource, uint8_t AFlag) override
    {
        const std::string full(TReferenceModulFunctions::FormatKeyText(ALength, ASource, AFlag).bytes());
        return string255::FromBytes(full.substr(0, full.size() - 1));
    }
};

class BeschrTest : public ::testing::Test {
protected:
    TOwnedTable Descriptions(Slot aSlot = Slot::GlobalDbKat)
    {
        return TOwnedTable(kTTbBeschrClass.Create(world_.Db(aSlot), kTbBeschrLetter,
                                                  kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                                  TTbBeschr::kRecLen));
    }
    // The cast is unchecked, so it holds only for tables that kTTbBeschrClass created.
    static TTbBeschr* AsBeschr(const TOwnedTable& t) { return static_cast<TTbBeschr*>(t.get()); }

    // Each call opens a new table object, so no record or key state left by an earlier call can
    // show up in the result. The key is built from the record handed over here; nothing has to be
    // stored first.
    std::string KeyOf(const TBeschrRecord& r, char aIndex)
    {
        TOwnedTable t = Descriptions();
        AsBeschr(t)->SetTbRecord(&r);
        return std::string(AsBeschr(t)->KeyString(aIndex).bytes());
    }
    // A component of the quantity database of aSlot using description aBeschr; its key.
    std::string Component(std::int32_t aBeschr, Slot aSlot = Slot::GlobalDbTovan)
    {
        TOwnedTable t(kTTbBauteilClass.Create(world_.Db(aSlot), kTbBauteilLetter,
                                              kwtest::WorldKindRecordLength(world_.Kind(aSlot)), TTbBauteil::kRecLen));
        // InitRec has to run before the fields are set, since it would overwrite them. The counter
        // gives each component of a test its own NrZuBT, beginning with 1, so two components that
        // share a description still differ.
        auto r = InitialRecord<TBauteilRecord>();
        StdTbCoreOf(t.get())->InitRec(&r);
        r.IdBeschr = aBeschr;
        r.ZuBT = kRootParent;
        r.NrZuBT = static_cast<std::uint16_t>(++components_);
        const string255 key = StdTbCoreOf(t.get())->UpDateRec(&r, '1', {});
        // A non-fatal check is needed here, because the ASSERT macros return without a value and
        // cannot be used in a function that returns a string. On failure the test goes on with the
        // key as it is.
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0);
        return std::string(key.bytes());
    }
    // What a description family's delete takes: its children in row order, then the description.
    static std::vector<TWorldKey> Gone(const std::vector<TWorldKey>& aFamily)
    {
        // The first entry of a family is the description itself and the others are its children.
        // The family must not be empty: begin() + 1 and the access to entry 0 both rely on that
        // entry.
        std::vector<TWorldKey> gone(aFamily.begin() + 1, aFamily.end());
        gone.push_back(aFamily[0]);
        return gone;
    }
    // Runs aDelete once and checks three things: its answer, the deleted keys in their exact
    // order, and the whole world, which must equal the earlier snapshot without aGone. The last
    // comparison also catches rows that were changed or lost without being recorded as deletes.
    // With an empty aGone the world must stay as it was.
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        // Cleared after the snapshot and before the call, so seeding and earlier deletes of the
        // same test do not count.
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }
    // Counts the messages that contain aText, not how often it occurs in one message. The tests do
    // not clear the messages in between, so the count grows over a test: an expected 1 after
    // several steps means one report up to that point.
    std::size_t Reported(const char* aText)
    {
        const std::vector<std::string> texts = world_.Ui().Texts();
        return static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.find(aText) != std::string::npos;
        }));
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // world and with the component counter at 0.
    kwtest::TTableWorld world_;
    int components_ = 0;
};

// --- record and keys ------------------------------------------------------------------------

TEST_F(BeschrTest, ANewRecordHoldsItsInitialBytesAndZeroGaps)
{
    std::string want(1024, '\0');
    // The replaced range is as long as the new bytes, so the text keeps its 1024 bytes and the
    // offsets below stay valid.
    const auto put = [&](std::size_t at, const std::string& bytes) { want.replace(at, bytes.size(), bytes); };
    put(48, Le<std::int32_t>(DK_L_NULL));
    put(56, "P");
    put(130, " ");
    put(151, Le<std::int32_t>(DK_L_NULL));
    put(162, Le<std::int32_t>(DK_L_NULL));
    put(187, " ");
    put(192, Le<float>(-1.0f) + Le<float>(-1.0f));
    put(206, "\x01");
    put(240, Le<std::int16_t>(DK_I_NULL));
    // The seven amounts lie at the end of the record, 10 bytes each: 8 for the value, then 2 for
    // the currency. The first currency is at 954 + 8 = 962, the last at 954 + 60 + 8 = 1022, and
    // it ends exactly at 1024. The values stay zero; only the currencies start as -1.
    for (std::size_t i = 0; i < 7; ++i) put(954 + 10 * i + 8, Le<std::int16_t>(-1));
    // Every byte behind the header is written, the unread ranges with zero.
    std::string r = std::string(48, '\0') + std::string(1024 - 48, '\x55');
    // The buffer was filled with 0x55 behind its 48 header bytes, so a byte that the
    // initialisation skips shows up as 55 in the hex comparison instead of passing as an
    // accidental zero.
    TTbBeschr::InitRecordOf(r.data(), 1024);
    EXPECT_EQ(Hex(r), Hex(want));
    // The registry's row and the kind's record length are the compiled ones.
    ComPtr<IRegisterTableProviderItem> row = world_.Embedding().Tables().ItemByKey('B', kTbBeschrLetter);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->RecordLength(), static_cast<std::int32_t>(sizeof(TBeschrRecord)));
    EXPECT_EQ(row->TableClass(), &kTTbBeschrClass);
    EXPECT_EQ(kwtest::WorldKindRecordLength('B'), kKatDbRecLen);
}

TEST_F(BeschrTest, OneKeyPerIndex)
{
    auto r = InitialRecord<TBeschrRecord>();
    // A new record has a null Id, which gives the fill text, but a SzKat of 0, which is a real
    // number and gives the text of 0. Both cases meet in index '5', followed by the initial 'P'
    // and 30 spaces for the empty KatOZ.
    EXPECT_EQ(KeyOf(r, '1'), kFill11);
    EXPECT_EQ(KeyOf(r, '3'), IdText(0));
    EXPECT_EQ(KeyOf(r, '5'), IdText(0) + kFill11 + "P" + std::string(30, ' '));
    r.Id = 42;
    r.SzKat = 7;
    r.KzBeschr = 'A';
    // Windows-1252 bytes: the umlauts take one byte each, the keyword's key its first 20 bytes.
    r.KatOZ = ShortString<30>::FromBytes("01.02.\xE4" "0010");
    // The literal is split after the hex escape because the next letter, e, is itself a hex digit
    // and would be read as part of the escape. The digits after the umlaut in KatOZ need the same
    // split.
    r.Stichwort = ShortString<40>::FromBytes("Au\xDF" "enw\xE4nde aus Ziegelmauerwerk, 36,5 cm");
    // The key is in upper case and padded to the field's 30 characters: 11 characters of text and
    // 19 spaces. The umlaut changes from E4 to C4, its capital in Windows-1252.
    const std::string katOZ = "01.02.\xC4" "0010" + std::string(19, ' ');
    EXPECT_EQ(KeyOf(r, '1'), IdText(42));
    EXPECT_EQ(KeyOf(r, '2'), katOZ);
    EXPECT_EQ(KeyOf(r, '3'), IdText(7));
    // Twenty bytes end in the middle of the word, after ZIEGE. DF stays as it is, as Windows-1252
    // has no capital for it, so the cut does not move.
    EXPECT_EQ(KeyOf(r, '4'), "AU\xDF" "ENW\xC4NDE AUS ZIEGE");
    // The flag is or-ed into the index character. The parts keep the order of index '5': SzKat,
    // Id, KzBeschr, then the padded KatOZ, 11 + 11 + 1 + 30 = 53 characters.
    EXPECT_EQ(KeyOf(r, static_cast<char>('5' | kStdTbFromRecord)), IdText(7) + IdText(42) + "A" + katOZ);
    // There is no index '6': building a key answers an empty text, and setting key fields, at the
    // end of this test, answers false.
    EXPECT_EQ(KeyOf(r, '6'), "");

    // Keys read back into the record: '5' through its key object, the texts without padding.
    TOwnedTable t = Descriptions();
    TTbBeschr* table = AsBeschr(t);
    struct TCase {
        char Index;
        std::string Key;
    };
    // Each key has the full width of its index: "A.B" and 27 spaces make the 30 of KatOZ,
    // "KEYWORD" and 13 spaces the 20 of the keyword. The padding must be gone once the text is in
    // the record.
    for (const TCase& c : {TCase{'5', IdText(3) + IdText(9) + "L" + "A.B" + std::string(27, ' ')},
                           TCase{'2', "A.B" + std::string(27, ' ')},
                           TCase{'4', "KEYWORD" + std::string(13, ' ')}}) {
        auto back = InitialRecord<TBeschrRecord>();
        // The keyword starts full with 40 characters, so a key that overwrote only the first bytes
        // would leave a tail of x behind and fail the comparison for index '4'.
        back.Stichwort = ShortString<40>::FromBytes(std::string(40, 'x'));
        table->SetTbRecord(&back);
        ASSERT_TRUE(table->SetKeyFields(c.Index, Key(c.Key))) << c.Index;
        const TBeschrRecord got = table->Record();
        if (c.Index == '5') {
            EXPECT_EQ(got.SzKat.get(), 3);
            EXPECT_EQ(got.Id.get(), 9);
            EXPECT_EQ(got.KzBeschr, 'L');
        }
        if (c.Index == '4')
            EXPECT_EQ(std::string(got.Stichwort.bytes()), "KEYWORD");
        else
            EXPECT_EQ(std::string(got.KatOZ.bytes()), "A.B") << c.Index;
    }
    EXPECT_FALSE(table->SetKeyFields('6', Key(IdText(1))));
}

TEST_F(BeschrTest, TheIndexFiveKeyObject)
{
    ComPtr<ITbBeschr_Index_5> key = TTbBeschr::Create_Index_5();
    // This differs from the index '5' key of a new record, where SzKat is 0, KzBeschr is 'P' and
    // KatOZ is blank: the key object starts with no values at all.
    EXPECT_EQ(std::string(key->GetRawRecord().bytes()), std::string(53, DK_FILL_CHAR)) << "new: every part null";
    EXPECT_EQ(key->GetToken(), '5');
    EXPECT_EQ(key->GetRawLength(), 53);
    EXPECT_TRUE(key.As<ITbIndex>());

    const std::string raw = IdText(12) + IdText(345) + "E" + "1.2.3" + std::string(25, ' ');
    key->SetRawRecord(Key(raw));
    EXPECT_EQ(std::string(key->GetRawRecord().bytes()), raw) << "read back identically";
    EXPECT_EQ(key->GetSzKat(), 12);
    EXPECT_EQ(key->GetID(), 345);
    EXPECT_EQ(key->GetKzBeschr(), 'E');
    // The getter hands out KatOZ with its padding, 30 characters, whereas SetKeyFields stores the
    // trimmed text in the record.
    EXPECT_EQ(std::string(key->GetKatOZ().bytes()), "1.2.3" + std::string(25, ' '));

    ComPtr<ITbBeschr_Index_5> clone = key->Clone().As<ITbBeschr_Index_5>();
    ASSERT_TRUE(clone);
    // Two parts of the original are changed after cloning. If both objects shared their parts, the
    // clone's raw key would change as well.
    key->SetID(1);
    key->SetKatOZ(Key("X"));
    EXPECT_EQ(std::string(clone->GetRawRecord().bytes()), raw) << "a clone is a separate object";

    // The three reports: a key of 52 characters, a catalogue number of 31, a key text of the
    // wrong width from the module.
    EXPECT_EQ(Reported(kTbBeschrSetInvalidLength), 0u);
    key->SetRawRecord(Key(raw.substr(0, 52)));
    EXPECT_EQ(Reported(kTbBeschrSetInvalidLength), 1u);
    // Exactly 30 characters is the longest KatOZ accepted without a report; the next call goes one
    // over the limit.
    key->SetKatOZ(Key(std::string(30, 'A')));
    EXPECT_EQ(Reported(kTbBeschrKatOZTooLong), 0u);
    key->SetKatOZ(Key(std::string(31, 'A')));
    EXPECT_EQ(Reported(kTbBeschrKatOZTooLong), 1u);
    // ModulDependentFunctions is global, so the installed object is kept and put back below. Only
    // a non-fatal check stands between the two assignments, so a failed comparison cannot skip the
    // restoring.
    const ComPtr<IModulDependentFunctions> installed = ModulDependentFunctions;
    ModulDependentFunctions = ComPtr<IModulDependentFunctions>(new TShortKeyText);
    // The short text is reported but still returned: 53 - 1 = 52 characters.
    EXPECT_EQ(key->GetRawRecord().size(), 52u);
    ModulDependentFunctions = installed;
    EXPECT_EQ(Reported(kTbBeschrIndex5GetInvalidLength), 1u);
}

// --- currencies, reading, versions, integrity -----------------------------------------------

TEST_F(BeschrTest, WritingFillsMissingCurrenciesAndReadingTakesTheOldShortText)
{
    kwtest::TFakeConfigValues config;
    // 5 is the currency that amounts without one should receive. Amount 3 is written with currency
    // 7 and must keep it, so the fill may touch only the other six.
    config.idBasisWae = 5;
    TOwnedTable t = Descriptions();
    TTbBeschr* table = AsBeschr(t);
    struct TCase {
        std::int32_t Id;
        const char* Kurztext;
        const char* Langname;
        const char* Want;
    };
    // The short text steps in only for an empty long name: "ABC" with no long name reads back as
    // "ABC", with "Lang" it stays "Lang", and two empty texts stay empty. Kurztext itself is
    // unchanged in each case.
    for (const TCase& c : {TCase{1, "ABC", "", "ABC"}, TCase{2, "ABC", "Lang", "Lang"}, TCase{3, "", "", ""}}) {
        auto r = InitialRecord<TBeschrRecord>();
        table->InitRec(&r);
        r.Id = c.Id;
        r.Kurztext = ShortString<10>::FromBytes(c.Kurztext);
        r.Langname = ShortString<50>::FromBytes(c.Langname);
        r.Betraege[3] = WaeAmount(1.5, 7);
        // An empty key or a failed read ends the test at once, since the comparisons below would
        // otherwise look at a record that was not read.
        ASSERT_FALSE(table->UpDateRec(&r, '1', Key(IdText(c.Id))).empty());
        TBeschrRecord back{};
        ASSERT_EQ(table->GetRec(&back, '1', Key(IdText(c.Id))), 0);
        EXPECT_EQ(std::string(back.Langname.bytes()), c.Want) << c.Id;
        EXPECT_EQ(std::string(back.Kurztext.bytes()), c.Kurztext) << c.Id;
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(back.Betraege[i].IdWaehrung.get(), i == 3 ? 7 : 5) << "amount " << i;
    }
}

TEST_F(BeschrTest, TheCurrencyPassStopsAtAnAmountThatCannotBeConverted)
{
    kwtest::TFakeConfigValues config;
    // Three currencies are kept apart so that the result shows which way an amount went: 3 is the
    // one it starts in, 9 the one the converter writes, 5 the one a lost amount gets.
    config.idBasisWae = 5;
    kwtest::TFakeProjectManager projects;
    kwtest::TFakeProject& project = projects.Open(world_.Db(Slot::GlobalDbKat)->GetDbPath(), 9);
    project.converter = ComPtr<IAvaUiValueConverter>(new TFailingConverter);
    TOwnedTable t = Descriptions();
    TTbBeschr* table = AsBeschr(t);
    // The amount whose conversion fails: the third, the first, none (7).
    for (const std::size_t failing : {std::size_t{2}, std::size_t{0}, std::size_t{7}}) {
        SCOPED_TRACE(failing);
        auto r = InitialRecord<TBeschrRecord>();
        // The amounts are 1 to 7, so the only 13 in a record is the one placed on purpose. With
        // the third failing, the first two become 2 and 4 in currency 9, the third becomes 0 in
        // currency 5, and 4 to 7 stay in currency 3.
        for (std::size_t i = 0; i < 7; ++i) r.Betraege[i] = WaeAmount(static_cast<double>(i + 1), 3);
        if (failing < 7) r.Betraege[failing] = WaeAmount(13.0, 3);
        r.Text1 = ShortString<50>::FromBytes("kept");
        table->SetTbRecord(&r);
        // The pass answers true even when an amount could not be converted, so the answer does not
        // tell a caller that the pass stopped early.
        EXPECT_TRUE(table->Convert(kCurrencyConvertVersion));
        const TBeschrRecord got = table->Record();
        for (std::size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            if (i < failing) {
                EXPECT_EQ(got.Betraege[i].Betrag.get(), 2.0 * static_cast<double>(i + 1));
                EXPECT_EQ(got.Betraege[i].IdWaehrung.get(), 9);
            } else if (i == failing) {
                EXPECT_EQ(got.Betraege[i].Betrag.get(), 0.0) << "lost, in the folder's currency";
                EXPECT_EQ(got.Betraege[i].IdWaehrung.get(), 5);
            } else {
                EXPECT_EQ(got.Betraege[i].Betrag.get(), static_cast<double>(i + 1)) << "after it: unconverted";
                EXPECT_EQ(got.Betraege[i].IdWaehrung.get(), 3);
            }
        }
        // Nothing but the amounts changes (the bytes before them).
        EXPECT_EQ(BytesOf(got).substr(0, 954), BytesOf(r).substr(0, 954));
    }
}

TEST_F(BeschrTest, VersionsBelow806AreRefusedAndLeaveTheRecord)
{
    TOwnedTable t = Descriptions();
    TTbBeschr* table = AsBeschr(t);
    auto r = InitialRecord<TBeschrRecord>();
    r.Id = 4;
    r.Text1 = ShortString<50>::FromBytes("stored");
    struct TCase {
        std::int32_t Version;
        std::int32_t Length;
        bool Refused;
    };
    // The limit is tested on both sides: 805 is refused, 806 is accepted.
    for (const TCase& c : {TCase{700, 199, true}, TCase{776, 262, true}, TCase{804, 941, true}, TCase{805, 981, true},
                           TCase{806, 1024, false}, TCase{900, 1024, false}}) {
        SCOPED_TRACE(c.Version);
        // A current record cut to the old length serves as the stored one, with that length
        // written into its first four bytes. The content need not be a real old record, because
        // only the refusal and the untouched bytes matter.
        std::string stored = BytesOf(r).substr(0, static_cast<std::size_t>(c.Length));
        stored.replace(0, 4, Le<std::int32_t>(c.Length));
        table->SetTbVarRecLen(c.Length);
        std::memcpy(table->GetDbRecord(), stored.data(), stored.size());
        if (c.Refused)
            EXPECT_THROW(table->Convert(c.Version), ERecordVersionRefused);
        else
            EXPECT_TRUE(table->Convert(c.Version));
        // Length and bytes are compared after the refusals and the accepted versions alike:
        // neither may alter the record.
        EXPECT_EQ(table->GetTbVarRecLen(), c.Length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table->GetDbRecord()), stored.size()), stored);
    }
}

TEST_F(BeschrTest, TheIntegrityCheck)
{
    TOwnedTable t = Descriptions();
    auto r = InitialRecord<TBeschrRecord>();
    // Copied before the other fields are set, so the preceding record differs from a new one only
    // in its Id. That Id appears as the 3 in the expected CheckId call.
    auto pred = r;
    pred.Id = 3;
    r.Id = 4;
    r.KzBeschr = 'Q';
    r.IdAusf = 8;
    r.EPart = 'M';
    r.IdEinheit = 12;
    kwtest::TRecordingDataCheck check;
    // Two answers are scripted to differ from the values passed in: 'P' for the 'Q' in KzBeschr,
    // and null for the 12 in IdEinheit. IdAusf has no scripted answer and must keep its 8.
    check.CodeResults["KzBeschr"] = 'P';
    check.ForeignKeyResults["IdEinheit"] = DK_I_NULL;
    ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(r));
    ComPtr<kwtest::TBytesRecord> before(new kwtest::TBytesRecord(pred));
    AsBeschr(t)->DoValidateRecord(&check, record.get(), before.get());
    // The calls are compared as a list, so their order counts as well as their arguments. The two
    // foreign keys carry the largest 32-bit and 16-bit numbers, in line with the widths of the
    // fields.
    const std::vector<std::string> want = {
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        std::string("CheckCode(KzBeschr,Q,P,") + kKzBeschrCodes + ",KzBeschr)",
        std::string("CheckCode(TextSystem, , ,") + kTextSystemCodes + ",)",
        "CheckForeignKey(IdAusf,8,2147483647,B,TTbBeschr)",
        "CheckCode(EPart,M, ,,)",
        "CheckForeignKey(IdEinheit,12,32767,E,TTbEinheit)",
    };
    EXPECT_EQ(check.Calls, want);
    TBeschrRecord checked;
    // The result is read from the record object and not from r, which was only its source. The
    // bytes are copied into a real TBeschrRecord so that the fields can be read by name.
    std::memcpy(static_cast<void*>(&checked), record->Data(), sizeof checked);
    EXPECT_EQ(checked.KzBeschr, 'P') << "the checker's answers are stored back";
    EXPECT_EQ(checked.IdEinheit.get(), DK_I_NULL);
    EXPECT_EQ(checked.IdAusf.get(), 8);
}

// --- cascades -------------------------------------------------------------------------------

TEST_F(BeschrTest, ADescriptionGoesWithItsTextsAndCompanionsInTheWorkingDataAndInTheCatalogue)
{
    // Companion rows: header data, component class, identifiers (taken before the texts), then
    // cost line, price, table 'T'; After names those of the last three the delete takes.
    enum : std::size_t { kCostLine = 3, kPrice = 4, kTableT = 5 };
    struct TCase {
        const char* Name;
        const kwtest::TWorldFamily& (*Family)();
        Slot Companions;
        std::vector<std::size_t> After;
        // A plain function pointer accepts only lambdas without captures, so the entries reach
        // their database through GlobalDb and not through the fixture.
        bool (*Delete)(const string255& aKey);
    };
    const std::vector<std::size_t> all = {kCostLine, kPrice, kTableT};
    // The cost line is left out for the deep catalogue deletes: it is seeded with the other
    // companions and must still be there afterwards.
    const std::vector<std::size_t> deep = {kPrice, kTableT};
    const TCase cases[] = {
        {"DeleteRec", kwtest::DescriptionFamily, Slot::GlobalDbKat, all,
         [](const string255& k) {
             TOwnedTable t(kTTbBeschrClass.Create(GlobalDb(Slot::GlobalDbKat), kTbBeschrLetter, kKatDbRecLen,
                                                  TTbBeschr::kRecLen));
             return static_cast<TTbBeschr*>(t.get())->DeleteRec('1', k);
         }},
        {"DeleteAllBeschr", kwtest::DescriptionFamily, Slot::GlobalDbKat, all,
         [](const string255& k) { return DeleteAllBeschr('1', k); }},
        {"DeleteKatRec deep", kwtest::CatalogueDescriptionFamily, Slot::GlobalDbKatalog, deep,
         [](const string255& k) {
             TOwnedTable t(kTTbBeschrClass.Create(GlobalDb(Slot::GlobalDbKatalog), kTbBeschrLetter, kKatDbRecLen,
                                                  TTbBeschr::kRecLen));
             return static_cast<TTbBeschr*>(t.get())->DeleteKatRec('1', k, true);
         }},
        {"DeleteAllKatBeschr deep", kwtest::CatalogueDescriptionFamily, Slot::GlobalDbKatalog, deep,
         [](const string255& k) { return DeleteAllKatBeschr('1', k, true); }},
        {"DeleteAllKatBeschr shallow", kwtest::CatalogueDescriptionFamily, Slot::GlobalDbKatalog, {},
         [](const string255& k) { return DeleteAllKatBeschr('1', k, false); }},
    };
    // Each case uses two new ids, 5 and 6, then 7 and 8, and so on, so rows that an earlier case
    // left behind cannot be mistaken for its own.
    std::int32_t id = 5;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TWorldKey> mine = world_.Seed(c.Family(), id);
        const std::vector<TWorldKey> companions = world_.Seed(kwtest::KatCompanionFamily(c.Companions), id);
        // The neighbour with the next id gets the same rows. It is not in the expected list, so
        // the snapshot comparison fails if a delete reaches beyond its own id.
        world_.Seed(c.Family(), id + 1);
        world_.Seed(kwtest::KatCompanionFamily(c.Companions), id + 1);
        // kCostLine also marks the end of the first three companions, which go in every case, the
        // shallow one included. Next come the texts, then the companions named in After, and the
        // description itself last.
        std::vector<TWorldKey> gone(companions.begin(), companions.begin() + kCostLine);
        gone.insert(gone.end(), mine.begin() + 1, mine.end());
        for (const std::size_t i : c.After) gone.push_back(companions[i]);
        gone.push_back(mine[0]);
        ExpectDeletes([&] { return c.Delete(Key(mine[0].Key)); }, gone);
        id += 2;
    }
}

TEST_F(BeschrTest, KeysThatAreNoDescriptionsIdReachNoTextNorCompanion)
{
    std::vector<TWorldKey> mine = world_.Seed(kwtest::DescriptionFamily(), 5);
    const std::vector<TWorldKey> companions = world_.Seed(kwtest::KatCompanionFamily(Slot::GlobalDbKat), 5);
    mine.insert(mine.end(), companions.begin(), companions.end());
    TOwnedTable t = Descriptions();
    TTbBeschr* table = AsBeschr(t);
    // Empty and fill-led keys delete nothing and answer true.
    ExpectDeletes([&] { return table->DeleteRec('1', string255{}); }, {});
    ExpectDeletes([&] { return table->DeleteRec('1', Key(kFill11)); }, {});
    ExpectDeletes([&] { return DeleteAllBeschr('1', Key(kFill11)); }, {});
    ExpectDeletes([&] { return DeleteAllKatBeschr('1', Key(kFill11), true); }, {});
    // A catalogue's key with the digits of description 5's Id reaches none of its texts nor
    // companions, whatever the base delete makes of it.
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    world_.ClearDeletes();
    // Under index '3' the 5 means a SzKat, not an Id. The answer is not checked, as the test only
    // sets bounds on what may be deleted.
    table->DeleteRec('3', Key(IdText(5)));
    for (const TWorldKey& gone : world_.DeletedKeys()) EXPECT_EQ(gone.Slot, Slot::GlobalDbKat);
    kwtest::TWorldSnapshot after = world_.Snapshot();
    // Starts at 1 to leave out the description's own row, which the base delete may or may not
    // take. The tables of its texts and companions must be the same as before.
    for (std::size_t i = 1; i < mine.size(); ++i) {
        const std::pair<Slot, char> table_of{mine[i].Slot, mine[i].Letter};
        // The operator [] adds an empty entry if a table is gone from the later snapshot, which
        // then shows up as a difference; at() insists that the table was there before.
        EXPECT_EQ(after[table_of], before.at(table_of)) << i;
    }
}

TEST_F(BeschrTest, AComponentsDescriptionGoesOnlyWhenNoOtherComponentUsesIt)
{
    // Used by no component, by the one deleting it, by two: deleted, deleted, kept.
    std::vector<TWorldKey> unused = world_.Seed(kwtest::DescriptionFamily(), 5);
    std::vector<TWorldKey> own = world_.Seed(kwtest::DescriptionFamily(), 6);
    std::vector<TWorldKey> shared = world_.Seed(kwtest::DescriptionFamily(), 7);
    const std::string mine = Component(6);
    const std::string first = Component(7);
    const std::string second = Component(7);
    // A null description answers false and deletes nothing. False is also the answer when another
    // component still uses the description, as with 7 below, while true comes with a delete.
    ExpectDeletes([] { return DeleteBeschrOfBauteil(DK_L_NULL, 1); }, {}, false);
    ExpectDeletes([&] { return DeleteBeschrOfBauteil(5, 999); }, Gone(unused));
    ExpectDeletes([&] { return DeleteBeschrOfBauteil(7, IdOf(first)); }, {}, false);
    // Only the description's family goes; the component's row stays, which is why it can be
    // deleted through its own table further down.
    ExpectDeletes([&] { return DeleteBeschrOfBauteil(6, IdOf(mine)); }, Gone(own));

    // Through the component's own delete: the shared description stays with the second user,
    // and goes with the last one.
    own = world_.Seed(kwtest::DescriptionFamily(), 6);
    TOwnedTable t(kTTbBauteilClass.Create(world_.Db(Slot::GlobalDbTovan), kTbBauteilLetter,
                                          kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTovan)),
                                          TTbBauteil::kRecLen));
    TStdTbCore* bauteil = StdTbCoreOf(t.get());
    ExpectDeletes([&] { return bauteil->DeleteRec('1', Key(first)); }, {{Slot::GlobalDbTovan, kTbBauteilLetter, first}});
    // The order is part of the check: children, description, then the component's own row at the
    // end.
    std::vector<TWorldKey> gone = Gone(shared);
    gone.push_back({Slot::GlobalDbTovan, kTbBauteilLetter, second});
    ExpectDeletes([&] { return bauteil->DeleteRec('1', Key(second)); }, gone);
    gone = Gone(own);
    gone.push_back({Slot::GlobalDbTovan, kTbBauteilLetter, mine});
    ExpectDeletes([&] { return bauteil->DeleteRec('1', Key(mine)); }, gone);
}

TEST_F(BeschrTest, ACatalogueComponentTakesItsCatalogueDescription)
{
    const std::vector<TWorldKey> mine = world_.Seed(kwtest::CatalogueDescriptionFamily(), 5);
    // A second description with its own component stands beside the first, and both must survive
    // the delete.
    world_.Seed(kwtest::CatalogueDescriptionFamily(), 6);
    const std::string component = Component(5, Slot::GlobalDbTovanKat);
    Component(6, Slot::GlobalDbTovanKat);
    TOwnedTable t(kTTbBauteilClass.Create(world_.Db(Slot::GlobalDbTovanKat), kTbBauteilLetter,
                                          kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbTovanKat)),
                                          TTbBauteil::kRecLen));
    std::vector<TWorldKey> gone = Gone(mine);
    gone.push_back({Slot::GlobalDbTovanKat, kTbBauteilLetter, component});
    // The component lives in one catalogue database and its description family in another, so the
    // expected list spans both, again with the component's row last.
    ExpectDeletes([&] { return static_cast<TTbBauteil*>(t.get())->DeleteKatBTRec('1', Key(component)); }, gone);
}

}  // namespace
}  // namespace kw

// The formula lines and formula texts of the formula database in the table world: their new
// records and keys, the upgrades of old records and the versions refused, the number format of
// the formula texts (also through an overwrite retry and a write the user refuses), the stored
// length of a formula text, the sheet-numbering owner and line code of a new line, the numbers
// within an owner, the invoice reference cleared, and the cascades of the older tables that
// reach both tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "Clock.h"
#include "CommandLine.h"
#include "DiskFull.h"
#include "Locale.h"
#include "QUtils.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "ReferenceEmbedding.h"
#include "ReferenceTransferRecords.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "TestScopes.h"
#include "UiHook.h"
#include "accounting/Tb_Rechnung.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_LvTeilmenge.h"
#include "c_SystemInfo.h"
#include "components/tb_Ansatz.h"
#include "components/tb_Bauteil.h"
#include "components/tb_RebAnsatz.h"
#include "kernel/DbKernelRecords.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdOf;
using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::TTableOf;

using kwtest::Hex;
using kwtest::TBytesRecord;
using kwtest::Le;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

// The Id as the 11-character number used inside keys: 42 becomes "00000000042".
std::string IdKey11(std::int32_t id) { return std::string(IntToKey(11, id).bytes()); }

// Restores the process's locale, command line and open bill when a test ends.
struct TProcessStateGuard {
    // Both settings are process-wide and would reach the next test. The destructor also runs when
    // an ASSERT leaves the test body early. It sets fixed values, 0 and an empty list, and does
    // not bring back values saved earlier.
    ~TProcessStateGuard()
    {
        SetUserDefaultLCID(0);
        SetCommandLine({});
    }
};

// The helpers insert records through table objects and return the index-'1' key, which the tests
// use to read, delete or compare. Line and Text write the two formula tables, Numbered and
// Component the tables that own them. ExpectDeletes compares the world before and after a delete,
// so a helper that prepares rows has to run before it.
class FormulaTablesTest : public ::testing::Test {
protected:
    // Each call builds a new table object, owned by the result, on the world's database for aSlot.
    // A read through a second object therefore shows what was stored and not what the writing
    // object still holds in its buffer.
    template <class TTable>
    TTableOf<TTable> Table(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter)
    {
        return {TOwnedTable(aClass.Create(world_.Db(aSlot), aLetter,
                                          kwtest::WorldKindRecordLength(world_.Kind(aSlot)), TTable::kRecLen))};
    }
    TTableOf<TTbRebAnsatz> Lines() { return Table<TTbRebAnsatz>(kTTbRebAnsatzClass, Slot::GlobalDbAnsatz, 'A'); }
    TTableOf<TTbAnsatz> Texts(Slot aSlot = Slot::GlobalDbAnsatz)
    {
        return Table<TTbAnsatz>(kTTbAnsatzClass, aSlot, 'B');
    }

    // Inserts r through aTable (numbered by Id, or keyed by the record); the index-'1' key.
    template <class TTable, class TRecord>
    std::string Insert(TTable* aTable, TRecord r, bool aNumbered)
    {
        // InitRec would overwrite the fields the caller has set, so it fills a scratch buffer and
        // only the record header is copied from there. r is a copy, so the caller can change its
        // record and insert it again.
        std::vector<std::uint8_t> fresh(sizeof r);
        aTable->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        // Plain '1' lets the table number the new row. With kStdTbFromRecord set in the index
        // character the key is formed from the record's own fields, as for formula texts, which
        // have no Id of their own.
        const string255 key = aTable->UpDateRec(&r, aNumbered ? '1' : static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(aTable->LastError(), 0);
        return std::string(key.bytes());
    }
    std::string Line(std::int32_t aOwner, char aKind, std::uint16_t aNr, std::int32_t aRechnung = DK_L_NULL)
    {
        auto r = InitialRecord<TRebAnsatzRecord>();
        r.IdBezug = aOwner;
        r.KzBezug = aKind;
        r.SzBezug = aNr;
        r.IdRechnung = aRechnung;
        return Insert(Lines().get(), r, true);
    }
    // Owner, kind and partial quantity together form the key, so a test must vary at least one of
    // them for each text. aText may fill the 4092 bytes of the field completely; then no NUL is
    // left behind it.
    std::string Text(std::int32_t aOwner, char aKind, std::int32_t aTeilmenge, Slot aSlot = Slot::GlobalDbAnsatz,
                     const std::string& aText = "1,5*2")
    {
        auto r = InitialRecord<TAnsatzRecord>();
        r.IdBezug = aOwner;
        r.KzBezug = aKind;
        r.IdTeilmenge = aTeilmenge;
        std::memcpy(&r.Ansatz, aText.data(), aText.size());
        return Insert(Texts(aSlot).get(), r, false);
    }
    template <class TRecord>
    std::string Numbered(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter, const TRecord& r)
    {
        // The table's record length is taken from sizeof r, so TRecord must be the full record of
        // the table that aClass creates.
        TOwnedTable t(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                    static_cast<std::int32_t>(sizeof r)));
        return Insert(StdTbCoreOf(t.get()), r, true);
    }
    std::string Component(char aList, std::int32_t aParent, std::uint16_t aNr, Slot aSlot = Slot::GlobalDbTovan)
    {
        auto r = InitialRecord<TBauteilRecord>();
        r.KzListe = aList;
        r.ZuBT = aParent;
        r.NrZuBT = aNr;
        return Numbered(kTTbBauteilClass, aSlot, kTbBauteilLetter, r);
    }
    // The read goes through the table's read hook, so the formula comes back with the separators
    // of the current locale. A key that is not found fails the test but still returns a record.
    TRebAnsatzRecord ReadLine(const std::string& aKey)
    {
        TRebAnsatzRecord r{};
        EXPECT_EQ(Lines()->GetRec(&r, '1', Key(aKey)), 0) << aKey;
        return r;
    }

    // Runs aDelete and checks that exactly aGone went, in that order (the delete notices name
    // a key without its trailing fill characters).
    template <class F>
    void ExpectDeletes(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        // The delete is checked in two ways: the notices must match in order, and the snapshot
        // must equal the old one without exactly these keys. With an empty aGone and aResult false
        // it proves that a refused delete changed nothing.
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        std::vector<TWorldKey> noticed = aGone;
        // For a text key such as "00000000042B" followed by 11 fill characters the notice holds
        // just "00000000042B". Only this copy is trimmed, since the snapshot comparison needs the
        // full keys.
        for (TWorldKey& k : noticed) k.Key.erase(k.Key.find_last_not_of(static_cast<char>(DK_FILL_CHAR)) + 1);
        EXPECT_EQ(world_.DeletedKeys(), noticed);
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }

    // The number of dialogs shown so far.
    std::size_t Dialogs()
    {
        // The count runs over the whole test, so callers take it before an action and compare the
        // difference.
        const std::vector<kwtest::UiCall> calls = world_.Ui().Calls();
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const kwtest::UiCall& c) {
            return c.kind == kwtest::UiCall::kMessageDlg;
        }));
    }

    // Declared before world_ and so destroyed after it: the world is torn down first, and then
    // locale and command line are reset.
    TProcessStateGuard restore_;
    kwtest::TTableWorld world_;
};

TWorldKey LineKey(const std::string& k) { return {Slot::GlobalDbAnsatz, 'A', k}; }
TWorldKey TextKey(const std::string& k, Slot aSlot = Slot::GlobalDbAnsatz) { return {aSlot, 'B', k}; }

// --- records and keys -----------------------------------------------------------------------

TEST_F(FormulaTablesTest, NewRecordsKeysAndRegistryRows)
{
    // The expected bytes are built by offset, independent of the record type, so a field that
    // moves or changes its initial value is noticed.
    std::string line(sizeof(TRebAnsatzRecord), '\0');
    TTbRebAnsatz::InitRecordOf(line.data(), static_cast<std::int32_t>(line.size()));
    std::string want(sizeof(TRebAnsatzRecord), '\0');
    const auto put = [&](std::size_t at, const std::string& b) { want.replace(at, b.size(), b); };
    // From byte 48 on stand the Id and the owner, both null, the unset kind (byte value 4), the
    // unset number 65534 and a blank. Kind and number turn up again in the index-'2' key of the
    // new record below.
    put(48, Le<std::int32_t>(DK_L_NULL) + Le<std::int32_t>(DK_L_NULL) + "\x04" + Le<std::uint16_t>(65534) + " ");
    put(73, " ");
    // These fields start at 193 and take 2 + 4 + 4 + 2 + 4 + 4 + 1 bytes, up to 213. The last two
    // bytes of the 216 stay zero.
    put(193, Le<std::int16_t>(DK_I_NULL) + Le<std::int32_t>(DK_L_NULL) + Le<std::int32_t>(DK_L_NULL) +
                 Le<std::uint16_t>(65534) + Le<std::int32_t>(DK_L_NULL) + Le<std::int32_t>(2147483646) + " ");
    EXPECT_EQ(Hex(line), Hex(want));

    // Every byte behind the header is written, the text all zero.
    std::string text(sizeof(TAnsatzRecord), '\x55');
    // The buffer was filled with 0x55, so a byte that InitRecordOf skips would remain visible. The
    // comparison starts at 48 because the header is not part of the promise.
    TTbAnsatz::InitRecordOf(text.data(), static_cast<std::int32_t>(text.size()));
    std::string wantText(sizeof(TAnsatzRecord) - 48, '\0');
    // Four bytes of owner, one of kind and four of partial quantity make 9, which puts the text at
    // offset 48 + 9 = 57.
    wantText.replace(0, 9, Le<std::int32_t>(DK_L_NULL) + "\x04" + Le<std::int32_t>(DK_L_NULL));
    EXPECT_EQ(Hex(text.substr(48)), Hex(wantText));

    // Keys: a negative owner, a sheet number with an umlaut cut to 7 bytes (and upper-cased by
    // the module hook), null and unset references; and a new line's keys.
    auto r = InitialRecord<TRebAnsatzRecord>();
    r.Id = 7;
    r.IdBezug = -5;
    r.KzBezug = 'T';
    r.SzBezug = 12;
    r.BlattNr.Assign(AnsiString::FromUtf8("blä1234567"));
    const TRebAnsatzRecord fresh = InitialRecord<TRebAnsatzRecord>();
    struct TKeyCase {
        const TRebAnsatzRecord* Record;
        char Index;
        std::string Key;
    };
    // In index '2', -5 keeps the width of 11 as a sign and ten digits, and 12 becomes six digits.
    // A null reference turns into fill characters, but the unset sheet owner 2147483646 is written
    // as an ordinary number. The literal is split after \xC4 because the digits behind it would
    // otherwise be read as part of the hex escape.
    const std::vector<TKeyCase> cases = {
        {&r, '1', "00000000007"},
        {&r, '2', "-0000000005T000012"},
        {&r, '3', "BL\xC4" "1234"},
        {&r, '4', kFill11},
        {&r, '5', "02147483646TBL\xC4" "1234"},
        {&fresh, '2', kFill11 + "\x04" "065534"},
        {&fresh, '3', "       "},
    };
    auto lines = Lines();
    for (const TKeyCase& c : cases) {
        lines->SetTbRecord(c.Record);
        EXPECT_EQ(Hex(std::string(lines->KeyString(c.Index).bytes())), Hex(c.Key)) << c.Index;
        // The declared index length must equal the length of the key built, even for an empty
        // sheet number, which is padded to seven blanks.
        EXPECT_EQ(lines->GetLenIndex(c.Index), static_cast<std::int32_t>(c.Key.size()));
    }
    EXPECT_EQ(lines->GetMaxIndex(), '5');

    auto t = InitialRecord<TAnsatzRecord>();
    t.IdBezug = 42;
    t.KzBezug = 'B';
    auto texts = Texts();
    texts->SetTbRecord(&t);
    // The owner's number, the kind and an unset partial quantity: 11 + 1 + 11 characters, the last
    // part all fill.
    EXPECT_EQ(Hex(std::string(texts->KeyString('1').bytes())), Hex("00000000042B" + kFill11));
    EXPECT_EQ(texts->GetMaxIndex(), '1');

    // The registry rows of the formula database: the compiled lengths and the record interfaces.
    struct TRowCase {
        char Letter;
        std::int32_t Length;
        GUID Interface;
    };
    for (const TRowCase c : {TRowCase{'A', 216, kIAvaRebAnsatzRecordGuid}, TRowCase{'B', 4149, kIAvaAnsatzRecordGuid}}) {
        // The rows are kept in a local because the iterator row points into them.
        const auto rows = ReferenceTableRows();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TReferenceTableEntry& e) {
            return e.DbKind == 'H' && e.TableLetter == c.Letter;
        });
        ASSERT_NE(row, rows.end()) << c.Letter;
        EXPECT_EQ(row->RecordLength, c.Length);
        EXPECT_TRUE(SameGuid(row->RecordGUID, c.Interface));
    }
    EXPECT_EQ(kwtest::WorldKindRecordLength('H'), kAnsatzDbRecLen);
}

// --- upgrades -------------------------------------------------------------------------------

class FormulaUpgradesTest : public FormulaTablesTest {
protected:
    // Converts aOld from aVersion through a table of class aClass; the record's bytes after.
    std::string Upgrade(const TStdTBClassInfo& aClass, char aLetter, std::int32_t aTbRecLen, const std::string& aOld,
                        std::int32_t aVersion, TStdTbCore** aCore = nullptr)
    {
        // The old bytes go straight into the table's buffer and Convert runs on them without any
        // database row. owned_ keeps the table alive after the return, so the caller can still use
        // aCore or ask the table itself; the next call replaces it.
        owned_ = TOwnedTable(aClass.Create(world_.Db(Slot::GlobalDbAnsatz), aLetter, kAnsatzDbRecLen, aTbRecLen));
        TStdTbCore* core = StdTbCoreOf(owned_.get());
        core->SetTbVarRecLen(static_cast<std::int32_t>(aOld.size()));
        std::memcpy(core->GetDbRecord(), aOld.data(), aOld.size());
        if (aCore) *aCore = core;
        EXPECT_TRUE(core->Convert(aVersion));
        return Stored(core);
    }
    static std::string Stored(TStdTbCore* aCore)
    {
        // The length is read after the conversion, so bytes that an upgrade added are part of the
        // result.
        return std::string(reinterpret_cast<const char*>(aCore->GetDbRecord()),
                           static_cast<std::size_t>(aCore->GetTbVarRecLen()));
    }
    // The legacy record: its length and letter, then aBody.
    static std::string Legacy(char aLetter, const std::string& aBody)
    {
        // The length counts its own four bytes and the letter: a body of 116 bytes gets 121.
        return Le<std::int32_t>(static_cast<std::int32_t>(aBody.size() + 5)) + aLetter + aBody;
    }

    // A member of the derived fixture, so it is destroyed before the world_ of the base class.
    TOwnedTable owned_;
};

// A field a formula line gained: present from version From on, with a stored value of a test
// and the value an upgrade gives it.
struct TLineField {
    const char* Name;
    std::int32_t From;
    // Value and Initial hold the field's stored bytes and must be equally long, since either may
    // stand at the same place in the expected record.
    std::string Value;
    std::string Initial;
};

TEST_F(FormulaUpgradesTest, AFormulaLineGainsEachFieldWhereTheLayoutPutsIt)
{
    // The legacy fields after the first 116 bytes (Id..Ansatz), in their final order.
    const std::vector<TLineField> fields = {
        {"BlattNr", 761, std::string("\x03" "B12\0\0\0\0", 8), std::string(8, '\0')},
        {"Text1", 769, std::string("\x02T1") + std::string(18, '\0'), std::string(21, '\0')},
        {"IdDrawing", 775, Le<std::int16_t>(5), Le<std::int16_t>(DK_I_NULL)},
        {"IdEntity", 769, Le<std::int32_t>(77), Le<std::int32_t>(DK_L_NULL)},
        {"IdAufmass", 782, Le<std::int32_t>(88), Le<std::int32_t>(DK_L_NULL)},
        {"NrAufmass", 786, Le<std::uint16_t>(3), Le<std::uint16_t>(65534)},
        {"IdRechnung", 787, Le<std::int32_t>(99), Le<std::int32_t>(DK_L_NULL)},
        {"IdBlattNrBezug", 799, Le<std::int32_t>(11), Le<std::int32_t>(2147483646)},
        {"Kz2 Reserve1", 802, "K\x01\x02", std::string(" \0\0", 3)},
    };
    // Neighbouring bytes differ, so a copy that is shifted by one byte cannot look right.
    std::string body(116, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(0x21 + i % 90);
    // The versions lie on both sides of each change. The field order is not the order of
    // introduction: IdEntity came with 769 but stands behind IdDrawing of 775. A record of version
    // 769 to 774 therefore needs two bytes inserted in front of its stored IdEntity, not just an
    // extension at the end.
    for (const std::int32_t version : {700, 760, 761, 768, 769, 774, 775, 781, 782, 785, 786, 787, 798, 799, 801, 803}) {
        SCOPED_TRACE(version);
        std::string old = body;
        std::string want = body;
        for (const TLineField& f : fields) {
            if (version >= f.From) old += f.Value;
            // A field the old version already had must keep its stored value; one it lacked gets
            // the initial value at its place in the final layout.
            want += version >= f.From ? f.Value : f.Initial;
        }
        // The nine fields take 52 bytes, so the final form is 5 + 116 + 52 = 173 for every
        // starting version.
        ASSERT_EQ(want.size() + 5, 173u);
        EXPECT_EQ(Hex(Upgrade(kTTbRebAnsatzClass, 'A', 216, Legacy('A', old), version)), Hex(Legacy('A', want)));

        // One byte more or less than the version had: refused, the record as it was.
        for (const int delta : {-1, 1}) {
            if (version >= 802 && delta > 0) continue;  // longer than the final form: see below
            std::string odd = old;
            odd.resize(odd.size() + delta, '\x7E');
            TStdTbCore* core = nullptr;
            // The table is set up by hand because Upgrade expects Convert to succeed, and here it
            // must throw.
            owned_ = TOwnedTable(
                kTTbRebAnsatzClass.Create(world_.Db(Slot::GlobalDbAnsatz), 'A', kAnsatzDbRecLen, 216));
            core = StdTbCoreOf(owned_.get());
            const std::string source = Legacy('A', odd);
            core->SetTbVarRecLen(static_cast<std::int32_t>(source.size()));
            std::memcpy(core->GetDbRecord(), source.data(), source.size());
            EXPECT_THROW(core->Convert(version), ERecordVersionRefused) << delta;
            // A refusal must not leave a half-converted buffer: both the bytes and the stored
            // length have to be unchanged.
            EXPECT_EQ(Stored(core), source);
        }
    }
    // Longer than the final legacy form: the assertion, and no upgrade.
    owned_ = TOwnedTable(kTTbRebAnsatzClass.Create(world_.Db(Slot::GlobalDbAnsatz), 'A', kAnsatzDbRecLen, 216));
    TStdTbCore* core = StdTbCoreOf(owned_.get());
    // The final body has 116 + 52 = 168 bytes, so 169 is one too many.
    const std::string tooLong = Legacy('A', std::string(169, 'x'));
    core->SetTbVarRecLen(static_cast<std::int32_t>(tooLong.size()));
    std::memcpy(core->GetDbRecord(), tooLong.data(), tooLong.size());
    EXPECT_ANY_THROW(core->Convert(790));
    EXPECT_EQ(Stored(core), tooLong);
    // A record of the database's own version is left alone.
    const std::string current = Legacy('A', std::string(100, 'y'));
    // A body of 100 bytes fits no layout of a line. That it passes unchanged shows that no length
    // is checked when the version is already the current one.
    EXPECT_EQ(Upgrade(kTTbRebAnsatzClass, 'A', 216, current, world_.Db(Slot::GlobalDbAnsatz)->GetDBVersion()),
              current);
}

TEST_F(FormulaUpgradesTest, AFormulaTextGainsItsPartialQuantityAndThePlainTextSwitch)
{
    const std::string owner = Le<std::int32_t>(42) + "T";
    // The text holds the characters the switch replaces, the percent sign and the six umlauts in
    // CP1252, and ends with its NUL.
    const std::string text = std::string("a%b\xC4\xD6\xDC\xE4\xF6\xFC%") + '\0';
    struct TCase {
        std::int32_t Version;
        const char* Param;
        std::string Old;
        std::string Want;
        bool Reattach;
    };
    const std::string withTm = owner + Le<std::int32_t>(DK_L_NULL) + text;
    // The same length as the original: each % becomes $ and each umlaut its base letter, so
    // nothing behind them moves.
    const std::string plain = owner + Le<std::int32_t>(DK_L_NULL) + std::string("a$bAOUaou$") + '\0';
    // Versions 700 and 718 have no partial quantity yet and gain a null one between kind and text.
    // The parameter counts only when it matches exactly: lower case or an extra letter leaves the
    // text alone. Up to 726 the conversion also asks for reattaching, from 727 on it does not.
    // Bytes behind the NUL are kept.
    const std::vector<TCase> cases = {
        {700, "", owner + text, withTm, true},
        {718, "ZXQWBSP", owner + text, plain, true},
        {720, "zxqwbsp", withTm, withTm, true},
        {726, "ZXQWBSP", withTm, plain, true},
        {727, "ZXQWBSPX", withTm, withTm, false},
        {800, "ZXQWBSP", withTm + "tail", plain + "tail", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Version);
        // The program name takes the first place, so the parameter stands where a real command
        // line has it.
        SetCommandLine({"program", c.Param});
        TStdTbCore* core = nullptr;
        EXPECT_EQ(Hex(Upgrade(kTTbAnsatzClass, 'B', 4149, Legacy('B', c.Old), c.Version, &core)),
                  Hex(Legacy('B', c.Want)));
        // The answer belongs to the table object that did the conversion, so it is asked of owned_
        // before the next case replaces it.
        EXPECT_EQ(static_cast<TTbAnsatz*>(owned_.get())->AnsaetzeUmhaengen(), c.Reattach);
    }
    // Stored lengths a legacy text cannot have: no room for the NUL, more text than its room.
    struct TRefused {
        std::int32_t Version;
        std::size_t BodyLength;
    };
    // The fixed part is 5 bytes before the partial quantity was added and 9 after. A body of just
    // that size has no byte for the NUL, and 4093 bytes of text are one more than the field holds.
    for (const TRefused r : {TRefused{700, 5}, TRefused{700, 5 + 4093}, TRefused{720, 9}, TRefused{720, 9 + 4093}}) {
        SCOPED_TRACE(r.BodyLength);
        owned_ = TOwnedTable(kTTbAnsatzClass.Create(world_.Db(Slot::GlobalDbAnsatz), 'B', kAnsatzDbRecLen, 4149));
        TStdTbCore* core = StdTbCoreOf(owned_.get());
        const std::string source = Legacy('B', std::string(r.BodyLength, 'z'));
        core->SetTbVarRecLen(static_cast<std::int32_t>(source.size()));
        std::memcpy(core->GetDbRecord(), source.data(), source.size());
        EXPECT_THROW(core->Convert(r.Version), ERecordVersionRefused);
        EXPECT_EQ(Stored(core), source);
    }
}

// --- number format --------------------------------------------------------------------------

// The stored form of a formula line's text: read under the German locale, whose separators
// are the stored ones.
std::string AnsatzOf(const TRebAnsatzRecord& r)
{
    const char* text = reinterpret_cast<const char*>(&r.Ansatz);
    // A text that fills the field has no NUL, so the length is limited to the size of the field.
    return std::string(text, strnlen(text, sizeof r.Ansatz));
}

TEST_F(FormulaTablesTest, FormulaTextsAreStoredGermanOncePerWriteWhateverTheWriteEndsWith)
{
    // Lines written by another user after the databases were opened.
    kw::ManualClock clock({2100, 1, 1, 0, 0, 0, 0});
    const kwtest::ScopedClock later(clock);
    // The loop writes as several users; the current one is kept here and set again after it.
    const std::int32_t user = SystemInfo()->IdTivonCurrentUser();
    const std::string german = "1.250,5*2,5";
    struct TCase {
        LCID Locale;
        std::string Shown;
    };
    std::int32_t owner = 1;
    // Under 1033 the caller sees "1,250.5*2.5" and the database must hold "1.250,5*2,5". Under
    // 1031 both forms are equal, so the text must pass through unchanged.
    for (const TCase& c : {TCase{1033, "1,250.5*2.5"}, TCase{1031, german}}) {
        SCOPED_TRACE(c.Locale);
        // Reading under 1031 shows the text exactly as stored. The locale of the case is set again
        // before the return, because the checks that follow depend on it.
        const auto stored = [&](const std::string& key) {
            SetUserDefaultLCID(1031);
            const std::string s = AnsatzOf(ReadLine(key));
            SetUserDefaultLCID(c.Locale);
            return s;
        };
        SetUserDefaultLCID(c.Locale);
        auto r = InitialRecord<TRebAnsatzRecord>();
        r.IdBezug = owner++;
        r.KzBezug = 'L';
        std::memcpy(&r.Ansatz, c.Shown.data(), c.Shown.size());
        auto lines = Lines();
        // A read that finds nothing resets the caller's record through the write hook; the
        // next write still converts.
        std::vector<std::uint8_t> missed(sizeof r);
        // The miss happens on the same table object that writes next, so a conversion state left
        // behind by the failed read would spoil that write.
        EXPECT_NE(lines->GetRec(missed.data(), '1', IdKey(123456)), 0);
        std::vector<std::uint8_t> fresh(sizeof r);
        lines->InitRec(fresh.data());
        std::memcpy(static_cast<void*>(&r), fresh.data(), kDbRecordHeaderSize);
        SystemInfo()->SetIdTivonCurrentUser(1);
        const std::string key(lines->UpDateRec(&r, '1', {}).bytes());
        // The write converts the caller's record for storing and must turn it back, or the caller
        // would go on with German separators.
        EXPECT_EQ(AnsatzOf(r), c.Shown);
        EXPECT_EQ(stored(key), german);
        TRebAnsatzRecord read = ReadLine(key);
        EXPECT_EQ(AnsatzOf(read), c.Shown);

        // Another user changed the line since it was read: the overwrite question. Yes writes
        // through the retry, no writes nothing; the caller's text is the shown one after both.
        for (const int answer : {mrYes, mrNo}) {
            SCOPED_TRACE(answer);
            read = ReadLine(key);
            // The line text shows which write got through. After the answer yes it reads "yes",
            // and it must still read so after the no.
            read.Zeile.AssignBytes(answer == mrYes ? "yes" : "no");
            const le<double> past(1.0);
            // An old time of last change in the caller's record makes the stored line look changed
            // since it was read.
            std::memcpy(reinterpret_cast<std::uint8_t*>(&read) + DK_REC_LAST_CHANGE, &past, sizeof past);
            // The answer doubles as a user Id, so each write comes from another user than the one
            // who wrote the line last.
            SystemInfo()->SetIdTivonCurrentUser(answer);
            clock.Advance(1000);
            const std::size_t asked = Dialogs();
            world_.Ui().Script({answer});
            lines->UpDateRec(&read, '1', Key(key));
            // Exactly one question: the retry after yes must not ask again.
            EXPECT_EQ(Dialogs(), asked + 1);
            EXPECT_EQ(AnsatzOf(read), c.Shown);
            // The retry runs through the write hook a second time. If it swapped the separators
            // again, "1.250,5*2,5" would end up stored as "1,250.5*2.5".
            EXPECT_EQ(stored(key), german);
            EXPECT_EQ(ReadLine(key).Zeile.str(), "yes");
        }
    }

    SystemInfo()->SetIdTivonCurrentUser(user);

    // Formula texts: up to the NUL, the same both ways.
    SetUserDefaultLCID(1033);
    // This one table object reads the text under both locales below, so the format has to be
    // chosen at each read and not when the table is created.
    auto texts = Texts();
    const std::string key = Text(3, 'V', DK_L_NULL, Slot::GlobalDbAnsatz, "0.5*1,000.25");
    TAnsatzRecord t{};
    SetUserDefaultLCID(1031);
    ASSERT_EQ(texts->GetRec(&t, '1', Key(key)), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&t.Ansatz), "0,5*1.000,25");
    SetUserDefaultLCID(1033);
    ASSERT_EQ(texts->GetRec(&t, '1', Key(key)), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&t.Ansatz), "0.5*1,000.25");
}

// --- formula texts of variable length -------------------------------------------------------

TEST_F(FormulaTablesTest, AFormulaTextIsStoredUpToItsNulOrCutAt4091)
{
    struct TCase {
        const char* Name;
        std::string Text;
        std::int32_t Stored;
    };
    // The stored length is 57 + text + 1 for the NUL: "2*3" gives 61. The full record of 4149
    // bytes leaves room for 4091 characters, so the 4092nd gives way to the NUL.
    const std::vector<TCase> cases = {
        {"empty", "", 58},
        {"short", "2*3", 61},
        {"4091 characters", std::string(4091, 'x'), 4149},
        {"4092 without NUL", std::string(4092, 'y'), 4149},
    };
    std::int32_t owner = 1;
    auto texts = Texts();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string key = Text(owner++, 'T', 5, Slot::GlobalDbAnsatz, c.Text);
        // The pattern 0xEE shows later which bytes of the buffer the read has touched.
        std::vector<std::uint8_t> read(sizeof(TAnsatzRecord), 0xEE);
        ASSERT_EQ(texts->GetRec(read.data(), '1', Key(key)), 0);
        EXPECT_EQ(texts->GetTbVarRecLen(), c.Stored);
        EXPECT_EQ(texts->TbRecLen(), c.Stored);
        const std::string want = c.Text.substr(0, 4091);
        // The string is built up to the NUL, so this also proves that the cut text of 4092
        // characters comes back with one.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()) + 57), want);
        // Nothing of the caller's record beyond the text's NUL is written.
        if (c.Stored < 4149) {
            // With the text from 57 on, c.Stored is the index of the first byte behind the NUL. A
            // full record has no such byte.
            EXPECT_EQ(read[static_cast<std::size_t>(c.Stored)], 0xEE);
        }
    }
    // The text ends at the NUL within the bytes given, or with them.
    struct TLengthCase {
        std::int32_t Size;
        // 0 can stand for no NUL because that offset lies in the header and not in the text.
        std::size_t NulAt;  // 0: none
        std::int32_t Length;
    };
    // A size of 57 ends where the text starts, which gives 0. Without a NUL, 60 bytes hold 3
    // characters. A NUL at 100 gives 100 - 57 = 43. A full record without one gives 4091, since
    // its last byte is kept for the NUL.
    for (const TLengthCase c : {TLengthCase{57, 0, 0}, TLengthCase{58, 57, 0}, TLengthCase{60, 0, 3},
                                TLengthCase{4149, 100, 43}, TLengthCase{4149, 0, 4091}}) {
        std::vector<std::uint8_t> r(sizeof(TAnsatzRecord), 'z');
        if (c.NulAt) r[c.NulAt] = 0;
        EXPECT_EQ(TTbAnsatz::TextLength(r.data(), c.Size), c.Length) << c.Size << ' ' << c.NulAt;
    }

    // Only a key beyond the owner's Id deletes.
    const std::string key = Text(40, 'B', DK_L_NULL);
    // Refused are the owner's Id alone, which names no single text, and a key whose owner is only
    // fill characters. Both answer false and delete nothing.
    ExpectDeletes([&] { return texts->DeleteRec('1', Key(IdKey11(40))); }, {}, false);
    ExpectDeletes([&] { return texts->DeleteRec('1', Key(kFill11 + "B")); }, {}, false);
    ExpectDeletes([&] { return texts->DeleteRec('1', Key(key)); }, {TextKey(key)});
}

// --- a new line -----------------------------------------------------------------------------

TEST_F(FormulaTablesTest, ANewLineTakesTheOpenBillsIdForItsSheetsAndDropsUnknownLineCodes)
{
    // The open bill is handed to the tables through the embedding, and its Id 4 is the value that
    // new lines should take over.
    const ComPtr<TReferenceActiveLv> bill = TReferenceActiveLv::Create();
    bill->LvRecord()->SetId(4);
    struct TCase {
        char Kind;
        bool BillOpen;
        std::int32_t Preset;
        std::int32_t Want;
    };
    // Kinds 'A' and 'T' take the bill's Id, 'X' and '0' do not. A value already set, here 9, wins
    // over the bill, and without an open bill the field stays unset.
    const std::vector<TCase> cases = {
        {'A', true, kBlattNrBezugNotSet, 4},  {'T', true, kBlattNrBezugNotSet, 4},
        {'X', true, kBlattNrBezugNotSet, kBlattNrBezugNotSet}, {'0', true, kBlattNrBezugNotSet, kBlattNrBezugNotSet},
        {'L', true, 9, 9},                    {'S', false, kBlattNrBezugNotSet, kBlattNrBezugNotSet},
    };
    std::int32_t owner = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        world_.Embedding().TransferRecords().SetActiveLv(c.BillOpen ? bill.As<IAvaActiveLv>() : nullptr);
        // The lookup knows only the kind and not the record. For the 'L' case it therefore answers
        // 4, although the line keeps its preset 9.
        EXPECT_EQ(TTbRebAnsatz::GetIdBlattNrBezug(c.Kind), c.Preset == kBlattNrBezugNotSet ? c.Want : 4);
        auto r = InitialRecord<TRebAnsatzRecord>();
        r.IdBezug = owner++;
        r.KzBezug = c.Kind;
        r.IdBlattNrBezug = c.Preset;
        EXPECT_EQ(ReadLine(Insert(Lines().get(), r, true)).IdBlattNrBezug.get(), c.Want);
    }
    // A bill without an Id is none.
    bill->LvRecord()->SetId(DK_L_NULL);
    world_.Embedding().TransferRecords().SetActiveLv(bill.As<IAvaActiveLv>());
    EXPECT_EQ(TTbRebAnsatz::GetIdBlattNrBezug('A'), kBlattNrBezugNotSet);
    // With no bill open, the lines of the next loop differ only in their owner and code.
    world_.Embedding().TransferRecords().SetActiveLv(nullptr);

    // The last three characters are not valid codes; 'h' is among them to show that case counts,
    // since 'H' is valid.
    for (const char code : std::string(" *12345HLPVZEXh")) {
        auto r = InitialRecord<TRebAnsatzRecord>();
        r.IdBezug = owner++;
        r.KzBezug = 'L';
        r.KZ = code;
        // A known code is stored as it is, any other becomes a blank: 'Z' stays 'Z', 'E' turns
        // into ' '.
        const char want = std::string(" *12345HLPVZ").find(code) != std::string::npos ? code : ' ';
        EXPECT_EQ(ReadLine(Insert(Lines().get(), r, true)).KZ, want) << code;
    }
}

TEST_F(FormulaTablesTest, TheGreatestNumberOfAnOwnersLines)
{
    // The numbers are out of order, so the line inserted last (2) is not the greatest (3).
    for (const std::uint16_t nr : {1, 3, 2}) Line(5, 'L', nr);
    Line(5, 'V', 9);
    // Owner 50 begins with the same digit as owner 5, and 6 follows 5 directly. Neither may count
    // for owner 5, just as its own line of kind 'V' may not count for 'L'.
    Line(50, 'L', 8);
    Line(6, 'L', 7);
    auto lines = Lines();
    struct TCase {
        std::int32_t Owner;
        char Kind;
        std::uint16_t Want;
    };
    // An owner or kind without lines gives 0, and so does the null owner.
    for (const TCase c : {TCase{5, 'L', 3}, TCase{5, 'V', 9}, TCase{5, 'T', 0}, TCase{50, 'L', 8}, TCase{7, 'L', 0},
                          TCase{DK_L_NULL, 'L', 0}})
        EXPECT_EQ(lines->GetGreatestSzBezug(c.Owner, c.Kind), c.Want) << c.Owner << c.Kind;
}

// --- invoices -------------------------------------------------------------------------------

TEST_F(FormulaTablesTest, AnInvoicesLinesLoseItAndNoOtherLineChanges)
{
    // The family of rows around invoice 7 is seeded as a whole; its first key is the invoice
    // itself, which is deleted further down.
    const std::vector<TWorldKey> invoice = world_.Seed(kwtest::InvoiceFamily(), 7);
    world_.Seed(kwtest::InvoiceFamily(), 8);
    const std::vector<std::string> mine = {Line(1, 'L', 1, 7), Line(2, 'T', 1, 7)};
    const std::string other = Line(3, 'L', 1, 8);
    const std::string none = Line(4, 'L', 1);
    // 70 starts with the digit 7, so a comparison of digits without the fixed width would clear
    // this line too.
    const std::string seventy = Line(5, 'L', 1, 70);
    // Reads each line anew on every call, in a fixed order: the two of invoice 7, then those with
    // 8, with none and with 70.
    const auto invoices = [&] {
        std::vector<std::int32_t> v;
        for (const std::string& k : {mine[0], mine[1], other, none, seventy}) v.push_back(ReadLine(k).IdRechnung.get());
        return v;
    };
    const std::vector<std::int32_t> all = {7, 7, 8, DK_L_NULL, 70};
    // Keys that select every line, or every line without invoice: nothing changes.
    for (const std::string& key : {std::string(), kFill11, std::string(1, static_cast<char>(DK_FILL_CHAR))}) {
        // The answer is true although nothing is cleared: such a key counts as nothing to do and
        // not as a failure.
        EXPECT_TRUE(ClearRebAnsatzRechnung(Key(key)));
        EXPECT_EQ(invoices(), all);
    }
    // The invoice's delete clears its lines; the other invoice's and a longer Id's stay.
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    TOwnedTable owner(kTTbRechnungClass.Create(world_.Db(Slot::GlobalDbLvEx), kTbRechnungLetter,
                                               kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbLvEx)),
                                               TTbRechnung::kRecLen));
    EXPECT_TRUE(StdTbCoreOf(owner.get())->DeleteRec('1', Key(invoice[0].Key)));
    EXPECT_EQ(invoices(), (std::vector<std::int32_t>{DK_L_NULL, DK_L_NULL, 8, DK_L_NULL, 70}));
    // The snapshot of the line table is unchanged although two invoice fields are not, so it
    // compares which rows exist. The lines were updated and not deleted.
    EXPECT_EQ((world_.Snapshot()[{Slot::GlobalDbAnsatz, 'A'}]), (before.at({Slot::GlobalDbAnsatz, 'A'})));
    // A write that does not go through leaves the line matching: the walk ends with false.
    {
        // The disk counts as full only inside this block. The same call afterwards succeeds, so
        // the failed attempt has left nothing behind that blocks the next one.
        const kwtest::DiskFull full;
        EXPECT_FALSE(ClearRebAnsatzRechnung(Key(IdKey11(8))));
    }
    EXPECT_EQ(invoices(), (std::vector<std::int32_t>{DK_L_NULL, DK_L_NULL, 8, DK_L_NULL, 70}));
    EXPECT_TRUE(ClearRebAnsatzRechnung(Key(IdKey11(8))));
    EXPECT_EQ(invoices(), (std::vector<std::int32_t>{DK_L_NULL, DK_L_NULL, DK_L_NULL, DK_L_NULL, 70}));
}

// --- integrity ------------------------------------------------------------------------------

template <class TTable, class TRecord>
TRecord Checked(TTable* aTable, const TRecord& r, const TRecord& pred, kwtest::TRecordingDataCheck& dc)
{
    // The check may replace field values, so it works on wrapped copies and the changed record is
    // returned. The caller's r can be used again for the next case.
    ComPtr<TBytesRecord> record(new TBytesRecord(r));
    ComPtr<TBytesRecord> before(new TBytesRecord(pred));
    aTable->DoValidateRecord(&dc, record.get(), before.get());
    return record->template As<TRecord>();
}

TEST_F(FormulaTablesTest, IntegrityChecksOfBothTablesFollowTheOwnerKind)
{
    auto r = InitialRecord<TRebAnsatzRecord>();
    r.Id = 4;
    r.IdBezug = 12;
    r.KzBezug = 'L';
    r.KZ = 'E';
    r.Vorzeichen = '+';
    r.IdDrawing = 5;
    r.IdEntity = 6;
    r.IdAufmass = 7;
    r.IdRechnung = 8;
    auto pred = InitialRecord<TRebAnsatzRecord>();
    pred.Id = 3;
    kwtest::TRecordingDataCheck dc;
    // The recorder answers these two checks with another value than the record has. The record
    // must take both over, which shows that the answers are used and not just asked for.
    dc.CodeResults["KZ"] = ' ';
    dc.ForeignKeyResults["IdRechnung"] = DK_L_NULL;
    auto lines = Lines();
    const TRebAnsatzRecord after = Checked(lines.get(), r, pred, dc);
    // The calls are compared in order. A foreign key check lists field, value, the field's null
    // value, database letter and table class. The null value is 2147483647 for the long fields and
    // 32767 for the short IdDrawing. "#4" is the unset kind with byte value 4.
    const std::vector<std::string> want = {
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        std::string("CheckCode(KzBezug,L,#4,") + kRebAnsatzKzBezugCodes + ",)",
        "IsNullCode(KzBezug,L,#4)",
        "CheckForeignKey(IdBezug,12,2147483647,A,TTbLvBg)",
        "IsNullKey(IdBezug,12,2147483647)",
        std::string("CheckCode(KZ,E, ,") + kRebAnsatzKzCodes + ",)",
        "CheckCode(Vorzeichen,+, ,+=Plus,-=Minus,)",
        "CheckForeignKey(IdCAD.IdDrawing,5,32767,R,TTbMatR)",
        "CheckForeignKey(IdCAD.IdEntity,6,2147483647,R,TTbMatR)",
        "CheckForeignKey(IdAufmass,7,2147483647,M,TTbAufmass)",
        "CheckForeignKey(IdRechnung,8,2147483647,M,TTbRechnung)",
    };
    EXPECT_EQ(dc.Calls, want);
    EXPECT_EQ(after.KZ, ' ');
    EXPECT_EQ(after.IdRechnung.get(), DK_L_NULL);

    // The owner table by kind; a kind without one loses its owner and the check stops there.
    struct TOwnerCase {
        char Kind;
        const char* Owner;  // nullptr: none
    };
    for (const TOwnerCase c : {TOwnerCase{'A', "A,TTbLvBg"}, TOwnerCase{'V', "A,TTbLvBg"}, TOwnerCase{'S', "M,TTbAufmass"},
                               TOwnerCase{'T', "M,TTbLvTeilmenge"}, TOwnerCase{'3', "D,TTbVariable"},
                               TOwnerCase{'6', "D,TTbBauteil"}, TOwnerCase{'X', nullptr}}) {
        SCOPED_TRACE(c.Kind);
        r.KzBezug = c.Kind;
        // A recorder without prepared answers, so that a change in the record comes from the
        // table's own rules.
        kwtest::TRecordingDataCheck owner;
        const TRebAnsatzRecord checked = Checked(lines.get(), r, pred, owner);
        if (c.Owner) {
            EXPECT_EQ(owner.Count(std::string("CheckForeignKey(IdBezug,12,2147483647,") + c.Owner + ")"), 1u);
            // The invoice is the last field checked, so this call at the end proves that the check
            // ran through.
            EXPECT_EQ(owner.Calls.back(), "CheckForeignKey(IdRechnung,8,2147483647,M,TTbRechnung)");
        } else {
            // Kind 'X' has no owner table: IdBezug becomes null, the null test sees that, and no
            // later field is checked.
            EXPECT_EQ(checked.IdBezug.get(), DK_L_NULL);
            EXPECT_EQ(owner.Calls.back(), "IsNullKey(IdBezug,2147483647,2147483647)");
        }
    }

    auto t = InitialRecord<TAnsatzRecord>();
    t.IdBezug = 12;
    t.KzBezug = 'V';
    t.IdTeilmenge = 9;
    kwtest::TRecordingDataCheck tc;
    tc.ForeignKeyResults["IdTeilmenge"] = DK_L_NULL;
    auto texts = Texts();
    // The record serves as its own predecessor. A formula text has no Id, so the expected calls
    // hold no CheckId, and the record is announced under its owner's Id 12.
    const TAnsatzRecord tafter = Checked(texts.get(), t, t, tc);
    const std::vector<std::string> twant = {
        "SetRecordId(12)",
        "SetInfo(KzBezug=V)",
        std::string("CheckCode(KzBezug,V, ,") + kAnsatzKzBezugCodes + ",)",
        "IsNullCode(KzBezug,V, )",
        "CheckForeignKey(IdBezug,12,2147483647,D,TTbVariable)",
        "IsNullKey(IdBezug,12,2147483647)",
        "CheckForeignKey(IdTeilmenge,9,2147483647,D,TTbTeilmenge)",
    };
    EXPECT_EQ(tc.Calls, twant);
    EXPECT_EQ(tafter.IdTeilmenge.get(), DK_L_NULL);
    // The remaining kinds of a formula text; together with 'V' above they cover three different
    // owner tables.
    for (const auto& [kind, owner] : {std::pair{'A', "M,TTbAbzug"}, std::pair{'B', "D,TTbBauteil"},
                                      std::pair{'T', "D,TTbBauteil"}}) {
        t.KzBezug = kind;
        kwtest::TRecordingDataCheck oc;
        Checked(texts.get(), t, t, oc);
        EXPECT_EQ(oc.Count(std::string("CheckForeignKey(IdBezug,12,2147483647,") + owner + ")"), 1u) << kind;
    }
}

// --- cascades of the older tables -----------------------------------------------------------

TEST_F(FormulaTablesTest, AComponentAndItsPartialQuantitiesTakeTheirFormulaTexts)
{
    // The tree: component b with the partial service t1 below it, the partial quantity tm of b,
    // and a link between tm and t1. The sibling stands beside b and must not be touched.
    const std::string b = Component('B', kRootParent, 1);
    const std::string sibling = Component('B', kRootParent, 2);
    const std::string t1 = Component('T', IdOf(b), 1);
    auto tmRecord = InitialRecord<TTeilmengeRecord>();
    tmRecord.IdBT = IdOf(b);
    tmRecord.NrBT = 1;
    const std::string tm = Numbered(kTTbTeilmengeClass, Slot::GlobalDbTovan, kTbTeilmengeLetter, tmRecord);
    auto link = InitialRecord<TTLanTMRecord>();
    link.IdTM = IdOf(tm);
    link.IdTL = IdOf(t1);
    TOwnedTable links(kTTbTLanTMClass.Create(world_.Db(Slot::GlobalDbTovan), kTbTLanTMLetter, kTovanDbRecLen,
                                             TTbTLanTM::kRecLen));
    // A link has no number of its own, so its key is formed from the two Ids in the record.
    const std::string linkKey = Insert(StdTbCoreOf(links.get()), link, false);

    // One text for each way to be reached: through b itself, through the pair of t1 and tm, and
    // through t1 alone.
    const std::string ownText = Text(IdOf(b), 'B', DK_L_NULL);
    const std::string serviceOfTm = Text(IdOf(t1), 'B', IdOf(tm));
    const std::string serviceText = Text(IdOf(t1), 'B', DK_L_NULL);
    Text(IdOf(sibling), 'B', DK_L_NULL);
    Text(IdOf(b), 'V', DK_L_NULL);  // a variable's text of the same Id stays
    auto components = Table<TTbBauteil>(kTTbBauteilClass, Slot::GlobalDbTovan, kTbBauteilLetter);
    // What depends on a row goes before the row. First the partial quantity goes, after its link
    // and the text of t1 that names it; then the own text of b; then t1 after its remaining text;
    // and b last.
    ExpectDeletes([&] { return components->DeleteRec('1', Key(b)); },
                  {{Slot::GlobalDbTovan, kTbTLanTMLetter, linkKey},
                   TextKey(serviceOfTm),
                   {Slot::GlobalDbTovan, kTbTeilmengeLetter, tm},
                   TextKey(ownText),
                   TextKey(serviceText),
                   {Slot::GlobalDbTovan, kTbBauteilLetter, t1},
                   {Slot::GlobalDbTovan, kTbBauteilLetter, b}});

    // In the catalogue a partial service takes its texts of the catalogue's formula database.
    const std::string katB = Component('B', kRootParent, 1, Slot::GlobalDbTovanKat);
    const std::string katT = Component('T', IdOf(katB), 1, Slot::GlobalDbTovanKat);
    // The catalogue keeps its texts in a formula database of its own, so the slot must be given
    // here; the default would write to the working database.
    const std::string katText = Text(IdOf(katT), 'B', DK_L_NULL, Slot::GlobalDbAnsatzKat);
    Text(IdOf(katT), 'B', DK_L_NULL);  // the working database's text of the same Id stays
    Text(IdOf(katB), 'B', DK_L_NULL, Slot::GlobalDbAnsatzKat);
    // The key asks index '3' for the rows of list 'T' below katB, so the component katB and its
    // text stay.
    ExpectDeletes([&] { return DeleteAllKatBauteil('3', Key("T" + IdKey11(IdOf(katB)))); },
                  {TextKey(katText, Slot::GlobalDbAnsatzKat), {Slot::GlobalDbTovanKat, kTbBauteilLetter, katT}});
}

TEST_F(FormulaTablesTest, CopyTLDatenCopiesTheFormulaTextsOfTheSourceToTheTarget)
{
    const std::string b = Component('B', kRootParent, 1);
    const std::string t1 = Component('T', IdOf(b), 1);
    auto tmRecord = InitialRecord<TTeilmengeRecord>();
    tmRecord.IdBT = IdOf(b);
    // Source and target come from the same record; the numbering on insert gives them different
    // Ids.
    const std::string source = Numbered(kTTbTeilmengeClass, Slot::GlobalDbTovan, kTbTeilmengeLetter, tmRecord);
    const std::string target = Numbered(kTTbTeilmengeClass, Slot::GlobalDbTovan, kTbTeilmengeLetter, tmRecord);
    Text(IdOf(t1), 'B', IdOf(source), Slot::GlobalDbAnsatz, "7*8");
    auto tms = Table<TTbTeilmenge>(kTTbTeilmengeClass, Slot::GlobalDbTovan, kTbTeilmengeLetter);
    ASSERT_TRUE(tms->CopyTLDaten('1', Key(source), Key(target)));
    TAnsatzRecord copy{};
    // The copy keeps the owner t1 and the kind, and only the last key part changes from the
    // source's Id to the target's.
    ASSERT_EQ(Texts()->GetRec(&copy, '1', Key(IdKey11(IdOf(t1)) + "B" + IdKey11(IdOf(target)))), 0);
    EXPECT_EQ(copy.IdTeilmenge.get(), IdOf(target));
    EXPECT_STREQ(reinterpret_cast<const char*>(&copy.Ansatz), "7*8");
    // Two texts in all: the source has kept its own, and no further copy was made.
    EXPECT_EQ((world_.Snapshot()[{Slot::GlobalDbAnsatz, 'B'}].size()), 2u);
}

TEST_F(FormulaTablesTest, PartialQuantitiesAndDeductionsOfABillTakeTheirFormulaLinesAndTexts)
{
    // Two partial quantities of a position, each with its own measurement, and their lines.
    auto tm = InitialRecord<TLvTeilmengeRecord>();
    tm.IdLVBeschr = 300;
    tm.IdAufmass = 400;
    // A quantity other than zero, which the partial quantity still holds after the measurement is
    // unlinked.
    tm.Menge = 1.0;
    const std::string mine = Numbered(kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, kTbLvTeilmengeLetter, tm);
    tm.IdAufmass = 401;
    const std::string sibling = Numbered(kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, kTbLvTeilmengeLetter, tm);
    std::vector<TWorldKey> lines;  // per kind 'O', 'P', 'T': the second line, then the first
    for (const char kind : {'O', 'P', 'T'}) {
        Line(IdOf(sibling), kind, 1);
        const std::string first = Line(IdOf(mine), kind, 1);
        // The second line goes into the list before the first because the deletes run from the
        // highest number down. 'O' thus takes places 0 and 1, 'P' 2 and 3, 'T' 4 and 5.
        lines.push_back(LineKey(Line(IdOf(mine), kind, 2)));
        lines.push_back(LineKey(first));
    }
    Line(IdOf(mine), 'L', 1);  // a position's line of the same Id
    // Unlinking the measurement from the position takes the partial quantity's lines 'T'; the
    // partial quantity keeps its quantity and stays.
    ExpectDeletes([&] { return UnlinkLvTeilmenge('6', Key(IdKey11(300)), 400, false); }, {lines[4], lines[5]});
    auto tms = Table<TTbLvTeilmenge>(kTTbLvTeilmengeClass, Slot::GlobalDbLvEx, kTbLvTeilmengeLetter);
    // The lines of kind 'T' are already gone, so the delete finds only 'O' and 'P' and then
    // removes the row itself. The line of kind 'L' stays despite the same Id.
    ExpectDeletes([&] { return tms->DeleteRec('1', Key(mine)); },
                  {lines[0], lines[1], lines[2], lines[3], {Slot::GlobalDbLvEx, kTbLvTeilmengeLetter, mine}});

    // A deduction takes its formula texts 'Z'.
    auto deduction = InitialRecord<TAbzugRecord>();
    deduction.KzBezug = 'M';
    deduction.IdBezug = 1;
    deduction.SubTyp = 'L';
    deduction.LfdNr = 1;
    const std::string d = Numbered(kTTbAbzugClass, Slot::GlobalDbLvEx, kTbAbzugLetter, deduction);
    deduction.LfdNr = 2;
    // A second deduction of the same owner that differs only in its number; it and its text must
    // survive.
    const std::string other = Numbered(kTTbAbzugClass, Slot::GlobalDbLvEx, kTbAbzugLetter, deduction);
    const std::string text = Text(IdOf(d), 'Z', DK_L_NULL);
    Text(IdOf(other), 'Z', DK_L_NULL);
    Text(IdOf(d), 'A', DK_L_NULL);
    // The key names one deduction. Its text 'Z' goes first, then the row; the text of kind 'A'
    // with the same Id is not touched.
    ExpectDeletes([&] { return DeleteAllAbzug('1', Key(d)); },
                  {TextKey(text), {Slot::GlobalDbLvEx, kTbAbzugLetter, d}});
}

}  // namespace
}  // namespace kw

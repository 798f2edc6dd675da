// The variable, relation, owner-slot, area, value-sum and stream-data tables of the quantity
// database: golden bytes of new records and keys, old stored records upgraded or refused, the
// slots a read normalises, the stream data's block through short, long and damaged reads and
// its streams, and the integrity checks of a variable and a relation.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "CommandLine.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "c_RcrdHeader.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Beziehung.h"
#include "components/tb_CtryRel.h"
#include "components/tb_Flri.h"
#include "components/tb_FlriSum.h"
#include "components/tb_PB.h"
#include "components/tb_Variable.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::kFill11;
using kwtest::tablebytes::kNullInt;
using kwtest::tablebytes::BytesOf;

using kwtest::LegacyRecord;
using kwtest::Patched;
using kwtest::Hex;
using Slot = TGlobalDbSlot;

// The fixture gives a test its own table world, and Make opens tables on the working quantities
// database in it. KeyOf and Upgrade work on a table's buffers alone, so those tests need no stored
// record; the owner-slot and stream-data tests write and read real ones.
class VariableTablesTest : public ::testing::Test {
protected:
    // The command line outlives a test, and the name-cleaning test changes it; without this reset
    // its last case would still be set when the next test runs.
    void TearDown() override { SetCommandLine({}); }

    // aTbRecLen is the length of the record struct in memory, while the database's own record
    // length stays at kTovanDbRecLen. The caller owns the table returned.
    TOwnedTable Make(const TStdTBClassInfo& aClass, char aLetter, std::int32_t aTbRecLen)
    {
        return TOwnedTable(aClass.Create(world_.Db(Slot::GlobalDbTovan), aLetter, kTovanDbRecLen, aTbRecLen));
    }
    // Builds the key of index aIndex from raw record bytes without storing anything: the record
    // becomes the table's current one and KeyString formats it. The size of aRecord doubles as the
    // table's record length, so it has to be the whole struct.
    std::string KeyOf(const TStdTBClassInfo& aClass, char aLetter, const std::string& aRecord, char aIndex)
    {
        TOwnedTable t = Make(aClass, aLetter, static_cast<std::int32_t>(aRecord.size()));
        TStdTbCore* core = StdTbCoreOf(t.get());
        core->SetTbRecord(aRecord.data());
        return std::string(core->KeyString(aIndex).bytes());
    }
    // The table's upgrade of aOld from aVersion; the stored bytes afterwards.
    std::string Upgrade(const TStdTBClassInfo& aClass, char aLetter, std::int32_t aTbRecLen, const std::string& aOld,
                        std::int32_t aVersion)
    {
        TOwnedTable t = Make(aClass, aLetter, aTbRecLen);
        TStdTbCore* core = StdTbCoreOf(t.get());
        // Convert judges a record by its version and its length, so the old length has to be set
        // along with the bytes. The length is read again after the call because an upgrade may
        // grow the record, as area data does from 19 to 28 bytes.
        core->SetTbVarRecLen(static_cast<std::int32_t>(aOld.size()));
        std::memcpy(core->GetDbRecord(), aOld.data(), aOld.size());
        EXPECT_TRUE(core->Convert(aVersion));
        return std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                           static_cast<std::size_t>(core->GetTbVarRecLen()));
    }

    kwtest::TTableWorld world_;
};

// Compares the byte image of a new record per table. Expected lists offsets and the bytes there,
// counted from the start of the record including its 48-byte header.
TEST_F(VariableTablesTest, NewRecordsHoldTheirInitialBytes)
{
    struct TCase {
        const char* Table;
        void (*Init)(void*, std::int32_t);
        std::size_t Size;
        std::vector<std::pair<std::size_t, std::string>> Expected;
    };
    // The owner slots start as 31 'X' behind the owner's number and its fill character: 48 + 4 + 1
    // + 31 gives the record's 84 bytes.
    const std::string x31(31, 'X');
    const std::vector<TCase> cases = {
        {"TTbVariable", TTbVariable::InitRecordOf, 110,
         {{48, kNullInt}, {52, kNullInt}, {56, "\x04 "}, {96, "\xFF\x7F"}, {98, kNullInt}, {102, "\xFE\x7F\xFF\x7F"},
          {106, kNullInt}}},
        {"TTbBeziehung", TTbBeziehung::InitRecordOf, 58, {{48, kNullInt + " " + kNullInt + " "}}},
        {"TTbCtryRel", TTbCtryRel::InitRecordOf, 84, {{48, kNullInt + "\x04" + x31}}},
        {"TTbFlri", TTbFlri::InitRecordOf, 71, {{48, kNullInt}, {60, "\x01R"}}},
        {"TTbFlriSum", TTbFlriSum::InitRecordOf, 604, {{48, kNullInt}}},
        // No block: the 8-byte slot behind the stored 75 bytes is empty.
        {"TTbPB", TTbPB::InitRecordOf, 83, {{48, kNullInt}, {52, "\xFE\xFF\xFF\x7F\xFE\x7F"}}},
    };
    for (const TCase& c : cases) {
        // Everything behind the header starts as 0x55, so a byte the initialiser forgets shows up
        // as 55 in the hex text instead of passing as a zero that happened to be there.
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Init(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(Patched(c.Size, c.Expected))) << c.Table;
    }
}

// Keys are fixed-width text, so a change of width, order or fill here would no longer find records
// already stored. Numbers take 11 or 6 characters, kinds one, and null numbers become fill
// characters.
TEST_F(VariableTablesTest, OneKeyPerIndex)
{
    auto v = InitialRecord<TVariableRecord>();
    v.Id = 12;
    v.IdBezug = 7;
    v.KzBezug = 'B';
    v.Typ = 'C';
    v.Name = AnsiString::FromBytes("L\xE4nge % der Wand 12345");  // CP1252, longer than the key's 20
    v.Nr = -3;
    // The expected name part comes from the same formatting function the key is meant to use, so
    // the two asserts below pin it independently: cut to 20 characters and in upper case, with the
    // CP1252 byte E4 turned into C4.
    const std::string name = std::string(ModulFormatKeyText(20, string255::FromBytes(v.Name.bytes()), 0).bytes());
    ASSERT_EQ(name.size(), 20u);
    ASSERT_EQ(name.substr(0, 5), "L\xC4NGE");
    const std::string var = BytesOf(v);
    EXPECT_EQ(KeyOf(kTTbVariableClass, 'E', var, '1'), "00000000012");
    // Owner number, owner kind and variable type, in that order: 7, 'B' and 'C'.
    EXPECT_EQ(KeyOf(kTTbVariableClass, 'E', var, '2'), "00000000007BC");
    // A null entity and a null drawing are fill.
    EXPECT_EQ(KeyOf(kTTbVariableClass, 'E', var, '3'), "00000000007B" + name + kFill11 + std::string(6, '\x04'));
    // Nr takes six characters and the sign uses up the first of them, so -3 becomes -00003.
    EXPECT_EQ(KeyOf(kTTbVariableClass, 'E', var, '4'), "00000000007B-00003");
    v.IdDrawing = -2;
    v.IdEntity = 44;
    // With both set, the entity comes first in 11 characters and the drawing follows in six. The
    // literal is split only to show that border.
    EXPECT_EQ(KeyOf(kTTbVariableClass, 'E', BytesOf(v), '3'), "00000000007B" + name + "00000000044" "-00002");

    auto rel = InitialRecord<TBeziehungRecord>();
    rel.IdQuelle = 3;
    rel.KzQuelle = 'B';
    rel.KzZiel = 'T';
    // The target number was left null, so its 11 places are fill between the source's kind and the
    // target's kind.
    EXPECT_EQ(KeyOf(kTTbBeziehungClass, 'H', BytesOf(rel), '1'), "00000000003B" + kFill11 + "T");
    // Index '2' holds the target end alone, which lets relations be found from their target
    // without knowing the source.
    EXPECT_EQ(KeyOf(kTTbBeziehungClass, 'H', BytesOf(rel), '2'), kFill11 + "T");

    auto slots = InitialRecord<TCtryRelRecord>();
    slots.IdBezug = 5;
    slots.KzBezug = 'O';
    EXPECT_EQ(KeyOf(kTTbCtryRelClass, 'T', BytesOf(slots), '1'), "00000000005O");

    // The area and sum keys write the digits of the magnitude: no sign for a negative Id.
    auto flri = InitialRecord<TFlriRecord>();
    // A null IdVar gives fill characters, not the digits of the null value.
    EXPECT_EQ(KeyOf(kTTbFlriClass, 'C', BytesOf(flri), '1'), kFill11);
    flri.IdVar = -42;
    EXPECT_EQ(KeyOf(kTTbFlriClass, 'C', BytesOf(flri), '1'), "00000000042");
    auto sum = InitialRecord<TFlriSumRecord>();
    sum.IdLkt = -7;
    EXPECT_EQ(KeyOf(kTTbFlriSumClass, 'K', BytesOf(sum), '1'), "00000000007");

    auto pb = InitialRecord<TPBRecord>();
    pb.Id = 9;
    EXPECT_EQ(KeyOf(kTTbPBClass, 'L', BytesOf(pb), '1'), "00000000009");
    // The two numbers come from the initial bytes checked above: FE FF FF 7F is 2147483646,
    // written in 11 digits, and FE 7F is 32766, written in six. Id is not part of this key.
    EXPECT_EQ(KeyOf(kTTbPBClass, 'L', BytesOf(pb), '2'), "02147483646032766");
}

TEST_F(VariableTablesTest, AreaDataUpgrades)
{
    // Legacy area record: IdVar at 5, Kz1 at 9, Kz2 at 14, Kz3 at 16, Art at 17, the values at 19
    // and 23, Kz4 at 27 (28 bytes); before 765 the record ends at 19.
    const std::string head = kwtest::Le<std::int32_t>(8) + std::string("\x02xy\0\0", 5) + std::string("\x01q", 2) + "\x05" + "\x01R";
    // The literal is split because a hex escape swallows the hex digits that follow it: "\x01a"
    // would be the single byte 1A, not a length byte and an 'a'.
    const std::string aLower("\x01" "a", 2);
    struct TCase {
        const char* Name;
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    // Below version 803 a value near zero turns Art into 'a' and clears Kz4 and the second value;
    // the first value survives only if it is itself away from zero, as -2.5 does. A magnitude of
    // 0.0001 still counts as near zero, 0.0002 does not. In the first case the record grows from
    // 19 to 28 bytes, and the zeros it gains then trigger the same rule.
    const TCase cases[] = {
        {"grows, then both values zero", 764, LegacyRecord('C', 19, {{5, head}}), LegacyRecord('C', 28, {{5, head}, {17, aLower}})},
        {"first value near zero clears the second", 800,
         LegacyRecord('C', 28, {{5, head}, {19, kwtest::Le<float>(0.00009f) + kwtest::Le<float>(5.0f)}, {27, "\x07"}}),
         LegacyRecord('C', 28, {{5, head}, {17, aLower}})},
        {"second value near zero", 800,
         LegacyRecord('C', 28, {{5, head}, {19, kwtest::Le<float>(-2.5f) + kwtest::Le<float>(-0.0001f)}, {27, "\x07"}}),
         LegacyRecord('C', 28, {{5, head}, {17, aLower}, {19, kwtest::Le<float>(-2.5f)}})},
        {"both away from zero stay", 802,
         LegacyRecord('C', 28, {{5, head}, {19, kwtest::Le<float>(0.0002f) + kwtest::Le<float>(3.0f)}, {27, "\x07"}}),
         LegacyRecord('C', 28, {{5, head}, {19, kwtest::Le<float>(0.0002f) + kwtest::Le<float>(3.0f)}, {27, "\x07"}})},
        {"from 803 as stored", 803, LegacyRecord('C', 28, {{5, head}, {27, "\x07"}}), LegacyRecord('C', 28, {{5, head}, {27, "\x07"}})},
    };
    // The table is made with the current record length of 71, yet the results are 28 bytes long:
    // this step stays within the legacy layout.
    for (const TCase& c : cases)
        EXPECT_EQ(Hex(Upgrade(kTTbFlriClass, 'C', 71, c.Old, c.Version)), Hex(c.Want)) << c.Name;
}

TEST_F(VariableTablesTest, VariableNamesAreCleanedOnlyUnderTheParameter)
{
    // Legacy variable of 775..805: 63 bytes, the name at 15.
    const std::string raw("\x09" "A%\xC4\xD6\xDC\xE4\xF6\xFC\xDF", 10);
    const std::string old = LegacyRecord('E', 63, {{5, kwtest::Le<std::int32_t>(3)}, {15, raw}});
    struct TCase {
        std::vector<std::string> CommandLine;
        std::string Name;
    };
    // Cleaning turns the percent sign into a dollar sign and strips the dots from the umlauts,
    // leaving the sharp s and the length as they are. The parameter counts only as the first
    // argument after the program name, in exact case and without a trailing blank; otherwise the
    // name stays as stored.
    const TCase cases[] = {
        {{"prog", "ZXQWBSP"}, std::string("\x09" "A$AOUaou\xDF", 10)},
        {{"prog"}, raw},
        {{"prog", "zxqwbsp"}, raw},
        {{"prog", "ZXQWBSP "}, raw},
        {{"prog", "other", "ZXQWBSP"}, raw},
    };
    for (const TCase& c : cases) {
        SetCommandLine(c.CommandLine);
        EXPECT_EQ(Hex(Upgrade(kTTbVariableClass, 'E', 110, old, 790)), Hex(LegacyRecord('E', 63, {{5, kwtest::Le<std::int32_t>(3)}, {15, c.Name}})))
            << c.CommandLine.size() << " " << c.CommandLine.back();
    }
}

TEST_F(VariableTablesTest, TheHeaderConversionNullsIdInternBelow807)
{
    TOwnedTable t = Make(kTTbVariableClass, 'E', TTbVariable::kRecLen);
    auto* table = static_cast<TTbVariable*>(t.get());
    // 806 is the last version whose IdIntern is nulled and 807 the first that keeps it, so both
    // sides of the border are run.
    for (const std::int32_t version : {790, 806, 807}) {
        // The two records are filled with different bytes, so anything copied over from the old
        // record would be visible in the new one.
        std::vector<std::uint8_t> oldRecord(110, 0x11);
        std::vector<std::uint8_t> newRecord(110, 0x55);
        const ComPtr<IRcrdHeader> oldHeader = CoCreateRcrdHeader::create(oldRecord.data(), kStdTbNewHeaderVersion);
        const ComPtr<IRcrdHeader> newHeader = CoCreateRcrdHeader::create(newRecord.data(), kStdTbNewHeaderVersion);
        // The expectation is taken from the new record before the call, so any other changed byte
        // behind the header fails the test. The header itself is left out of the comparison.
        std::string want(newRecord.begin() + 48, newRecord.end());
        // IdIntern sits at offset 106 of the record, which is 58 in this string because it starts
        // behind the 48-byte header.
        if (version < 807) want.replace(106 - 48, 4, kNullInt);
        EXPECT_TRUE(table->ConvertRecord(version, oldHeader.get(), newHeader.get()));
        EXPECT_EQ(Hex(std::string(newRecord.begin() + 48, newRecord.end())), Hex(want)) << version;
    }
}

TEST_F(VariableTablesTest, OldLayoutsWithoutAStepAreRefusedAndLeftAsStored)
{
    struct TCase {
        const TStdTBClassInfo* Class;
        char Letter;
        std::int32_t TbRecLen;
        std::int32_t Version;
        std::int32_t Length;
    };
    // A step applies only when version and length fit together. Area data is 19 bytes long at 764
    // and 28 at 780, so the swapped lengths are refused; a variable at 800 must have 63 bytes, not
    // 60; value sums of 770 are refused even at their proper 561.
    const TCase cases[] = {
        {&kTTbVariableClass, 'E', 110, 774, 63},   {&kTTbVariableClass, 'E', 110, 800, 60},
        {&kTTbFlriSumClass, 'K', 604, 770, 561},   {&kTTbFlriSumClass, 'K', 604, 700, 400},
        {&kTTbFlriSumClass, 'K', 604, 790, 560},   {&kTTbFlriClass, 'C', 71, 764, 28},
        {&kTTbFlriClass, 'C', 71, 780, 19},
    };
    for (const TCase& c : cases) {
        TOwnedTable t = Make(*c.Class, c.Letter, c.TbRecLen);
        TStdTbCore* core = StdTbCoreOf(t.get());
        const std::string old = LegacyRecord(c.Letter, c.Length, {{5, "\x11\x22\x33"}});
        core->SetTbVarRecLen(c.Length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        // The refusal is an exception rather than a false result, and it has to come before any
        // byte is changed, which the next comparison proves.
        EXPECT_THROW(core->Convert(c.Version), ERecordVersionRefused) << c.Class->ClassName << " " << c.Version;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), old.size()), old);
        // The same bytes and length pass at version 806, so the refusal depends on the version and
        // leaves the table object usable.
        EXPECT_TRUE(core->Convert(806)) << c.Class->ClassName;
    }
    // The value sums of 771 and later in their legacy length go on to the header conversion.
    const std::string sums = LegacyRecord('K', 561, {{5, kwtest::Le<std::int32_t>(4)}});
    EXPECT_EQ(Upgrade(kTTbFlriSumClass, 'K', 604, sums, 771), sums);
}

TEST_F(VariableTablesTest, OwnerSlotsAreNormalisedOnEveryRead)
{
    TOwnedTable t = Make(kTTbCtryRelClass, 'T', TTbCtryRel::kRecLen);
    auto* table = static_cast<TTbCtryRel*>(t.get());
    struct TCase {
        char Stored;
        char ForT;
        char ForB;
    };
    // The characters 0, N, X, n and x are kept, and a stored byte 1 becomes 'X'. A zero byte is
    // the one case that depends on the owner: '0' for kind 'T' but 'N' for 'B'. The other
    // characters tried here become 'N'.
    const TCase cases[] = {
        {'0', '0', '0'}, {'N', 'N', 'N'}, {'X', 'X', 'X'}, {'n', 'n', 'n'}, {'x', 'x', 'x'}, {'Q', 'N', 'N'},
        {'!', 'N', 'N'}, {'\xE4', 'N', 'N'}, {'\x01', 'X', 'X'}, {'\0', '0', 'N'}, {' ', 'N', 'N'}, {'\x1F', 'N', 'N'},
    };
    for (const char kz : {'T', 'B'}) {
        TCtryRelRecord r{};
        table->InitRec(&r);
        r.IdBezug = 3;
        r.KzBezug = kz;
        // InitRec has already filled the 31 slots, and this overwrites just the first twelve; slot
        // 30 is checked below as one that was left alone.
        for (std::size_t i = 0; i < std::size(cases); ++i) r.KzCtry[i] = cases[i].Stored;
        const string255 key = table->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        ASSERT_EQ(table->LastError(), 0);
        TCtryRelRecord read{};
        ASSERT_EQ(table->GetRec(&read, '1', key), 0);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(read.KzCtry[i], kz == 'T' ? cases[i].ForT : cases[i].ForB) << kz << " slot " << i;
        // The slots the record did not set keep their initial 'X'.
        EXPECT_EQ(read.KzCtry[30], 'X');
    }
    // A read that finds nothing hands back a normalised record too.
    TCtryRelRecord missing{};
    EXPECT_NE(table->GetRec(&missing, '1', string255::FromBytes("00000000099B")), 0);
    // The record started zeroed, and a zero byte is not in the accepted set, so slots left
    // untouched by the failed read would be found here.
    EXPECT_EQ(std::string(missing.KzCtry.data(), 31).find_first_not_of("0NXnx"), std::string::npos);
}

// A caller's stream-data record freed when the test ends.
struct TPBHolder {
    TPBRecord R = InitialRecord<TPBRecord>();
    // The block hangs on the record through a pointer slot and is freed here, also when a test
    // stops early at a failed ASSERT. FreeData has to cope with a record without a block, since
    // some tests end with one.
    ~TPBHolder() { TTbPB::FreeData(&R); }
    std::string Data() const
    {
        // A record without data has no block, so the null check comes before DataLen is used. The
        // length is passed explicitly because the data may contain zero bytes.
        const std::uint8_t* d = TTbPB::Data(&R);
        return d ? std::string(reinterpret_cast<const char*>(d), static_cast<std::size_t>(R.DataLen.get())) : "";
    }
};

// One caller's record is read into repeatedly, with 5000, 10, 5000 and 0 bytes in turn, to follow
// what happens to its block between reads.
TEST_F(VariableTablesTest, StreamDataReadsKeepGrowOrFreeTheCallersBlock)
{
    TOwnedTable t = Make(kTTbPBClass, 'L', TTbPB::kRecLen);
    auto* table = static_cast<TTbPB*>(t.get());
    const auto write = [&](std::int32_t id, const std::string& data) {
        TPBHolder h;
        // InitRec has to come before SetData: a new record starts with an empty block slot, so
        // initialising afterwards would lose the block just attached.
        table->InitRec(&h.R);
        h.R.Id = id;
        TTbPB::SetData(&h.R, data.data(), static_cast<std::int32_t>(data.size()));
        table->UpDateRec(&h.R, static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(table->LastError(), 0);
        // Returns the index '1' key, which is the Id in 11 characters, so the reads below can use
        // it directly.
        return string255::From(IntToKey(11, id));
    };
    const std::string big(5000, 'b');
    const string255 small = write(1, "0123456789");
    const string255 large = write(2, big);
    const string255 none = write(3, "");

    TPBHolder h;
    ASSERT_EQ(table->GetRec(&h.R, '1', large), 0);
    EXPECT_EQ(h.Data(), big);
    // The stored record is 5075 bytes: the 75 fixed bytes and the data. The 8-byte pointer slot of
    // the record in memory is not stored.
    EXPECT_EQ(table->GetTbVarRecLen(), 75 + 5000) << "stored as the fixed part and the data";
    // The address is remembered before the shorter read, so the next check can tell a block that
    // was kept from one that was freed and allocated again.
    const std::uint8_t* block = TTbPB::Data(&h.R);
    ASSERT_EQ(table->GetRec(&h.R, '1', small), 0);
    EXPECT_EQ(TTbPB::Data(&h.R), block) << "a shorter read keeps the block";
    // The capacity stays at 5000 although DataLen drops to 10; the two must not be confused when
    // the block is reused.
    EXPECT_EQ(TTbPB::Capacity(&h.R), 5000);
    EXPECT_EQ(h.Data(), "0123456789");
    ASSERT_EQ(table->GetRec(&h.R, '1', large), 0);
    EXPECT_EQ(h.Data(), big);
    ASSERT_EQ(table->GetRec(&h.R, '1', none), 0);
    EXPECT_EQ(TTbPB::Data(&h.R), nullptr) << "no data frees the block";
    EXPECT_EQ(h.R.DataLen.get(), 0);
    EXPECT_EQ(table->GetTbVarRecLen(), 75);

    // A caller's DataLen beyond its block stores only what the block holds.
    TPBHolder lying;
    table->InitRec(&lying.R);
    lying.R.Id = 4;
    TTbPB::SetData(&lying.R, "abcd", 4);
    // DataLen is set past SetData on purpose: it claims 100000 bytes for a block of four. A write
    // that believed it would read far beyond the block.
    lying.R.DataLen = 100000;
    table->UpDateRec(&lying.R, static_cast<char>('1' | kStdTbFromRecord), {});
    // The previous read left h without a block, so this one has to allocate again.
    ASSERT_EQ(table->GetRec(&h.R, '1', string255::From(IntToKey(11, 4))), 0);
    EXPECT_EQ(h.Data(), "abcd");
}

// The usable data length is the stored DataLen limited to the range from 0 to the stored length
// minus the 75 fixed bytes.
TEST_F(VariableTablesTest, AStoredDataLenCountsOnlyWithinTheStoredLength)
{
    TOwnedTable t = Make(kTTbPBClass, 'L', TTbPB::kRecLen);
    auto* table = static_cast<TTbPB*>(t.get());
    struct TCase {
        std::int32_t StoredDataLen;
        std::int32_t StoredLength;
        std::string Want;
    };
    // 1000000 in 80 bytes leaves 80 - 75 = 5; -5 counts as 0; 3 fits and stays; 5 in 75 bytes
    // leaves nothing; the largest integer in 79 bytes gives 4, so adding 75 to it before limiting
    // it would overflow.
    const TCase cases[] = {
        {1000000, 80, "vwxyz"}, {-5, 80, ""}, {3, 80, "vwx"}, {5, 75, ""}, {2147483647, 79, "vwxy"},
    };
    for (const TCase& c : cases) {
        table->SetTbVarRecLen(c.StoredLength);
        std::uint8_t* db = table->GetDbRecord();
        // DataLen occupies the last four of the 75 fixed bytes, at 71, and the data follows
        // directly. Writing both into the table's buffer creates combinations that a normal update
        // would not store.
        std::memcpy(db + 71, kwtest::Le<std::int32_t>(c.StoredDataLen).data(), 4);
        std::memcpy(db + 75, "vwxyz", static_cast<std::size_t>(c.StoredLength - 75));
        EXPECT_EQ(table->TbRecLen(), 75 + static_cast<std::int32_t>(c.Want.size())) << c.StoredDataLen;
        TPBHolder h;
        // Moves the buffer into the caller's record without a database read; the block and DataLen
        // must both follow the limited length, not the stored one.
        table->DataMove(db, &h.R, true, '1');
        EXPECT_EQ(h.R.DataLen.get(), static_cast<std::int32_t>(c.Want.size())) << c.StoredDataLen;
        EXPECT_EQ(h.Data(), c.Want);
    }
}

TEST_F(VariableTablesTest, StreamDataThroughStreams)
{
    TPBHolder h;
    // The length of 11 is given explicitly because the text contains a zero byte, at which a plain
    // literal would end.
    std::stringstream in(std::string("stream\0data", 11));
    // Moving the read position away from the start shows that SetStreamAsVarData rewinds before it
    // reads; it leaves the stream at 0 again as well.
    in.seekg(3);
    TTbPB::SetStreamAsVarData(&h.R, &in);
    EXPECT_EQ(h.Data(), std::string("stream\0data", 11)) << "the whole stream, from its start";
    EXPECT_EQ(in.tellg(), 0);

    // The old contents are longer than the data, so a write that merely overwrote the beginning
    // would leave a tail behind.
    std::stringstream out("old contents that are longer");
    TTbPB::GetVarDataAsStream(&h.R, &out);
    EXPECT_EQ(out.str(), std::string("stream\0data", 11));
    EXPECT_EQ(out.tellg(), 0);

    // Without a stream nothing happens; an empty stream leaves no data.
    TTbPB::SetStreamAsVarData(&h.R, nullptr);
    TTbPB::GetVarDataAsStream(&h.R, nullptr);
    EXPECT_EQ(h.R.DataLen.get(), 11);
    std::stringstream empty;
    // Unlike a null stream, which changes nothing, an empty one replaces the data with none and
    // frees the block.
    TTbPB::SetStreamAsVarData(&h.R, &empty);
    EXPECT_EQ(h.R.DataLen.get(), 0);
    EXPECT_EQ(TTbPB::Data(&h.R), nullptr);
}

TEST_F(VariableTablesTest, AVariablesOwnerIsCheckedByItsKind)
{
    // Runs the variable's validation on a copy of r against a predecessor with Id 1 and returns
    // the record afterwards, since corrections are written into the record itself.
    const auto check = [&](kwtest::TRecordingDataCheck& aCheck, TVariableRecord r) {
        ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(r));
        auto pred = InitialRecord<TVariableRecord>();
        pred.Id = 1;
        ComPtr<kwtest::TBytesRecord> before(new kwtest::TBytesRecord(pred));
        TOwnedTable t = Make(kTTbVariableClass, 'E', TTbVariable::kRecLen);
        static_cast<TTbVariable*>(t.get())->DoValidateRecord(&aCheck, record.get(), before.get());
        return record->As<TVariableRecord>();
    };
    auto r = InitialRecord<TVariableRecord>();
    r.Id = 2;
    r.IdBezug = 7;
    r.KzBezug = 'M';
    kwtest::TRecordingDataCheck ok;
    check(ok, r);
    // The kind is checked before the reference because it selects the owner's table: 'M' leads to
    // TTbLvTeilmenge. The comparison is exact, so the order of the calls counts too.
    const std::vector<std::string> want = {
        "SetRecordId(2)",
        "CheckId(Id,2,1)",
        "CheckCode(KzBezug,M,#4,O=Lkt., B=Bauteil, T=Teilmenge, L=Teilleistung,LV-Position, M=LV-Teilmenge,)",
        "CheckForeignKey(IdBezug,7,2147483647,M,TTbLvTeilmenge)",
        "CheckCode(Typ, , ,B=Bauteilmenge, A=Äußere Variable, P=Ausgabeparameter, E=Eingabevariable, D=DIN277, "
        "C=CadVariable, T=Teilleistungsmenge,)",
        "CheckForeignKey(IdCAD.IdDrawing,32767,32767,R,TTbMatR)",
        "CheckForeignKey(IdCAD.IdEntity,2147483647,2147483647,R,TTbMatR)",
    };
    EXPECT_EQ(ok.Calls, want);

    // An owner the check does not find: the kind is cleared with the note naming the class.
    r.KzBezug = 'O';
    kwtest::TRecordingDataCheck lost;
    // Makes the recording check answer the lookup of IdBezug with null, as if owner 7 did not
    // exist.
    lost.ForeignKeyResults["IdBezug"] = DK_L_NULL;
    const TVariableRecord afterLost = check(lost, r);
    // A kind without a number would be half a reference, so the kind is reset to the fill
    // character.
    EXPECT_EQ(afterLost.KzBezug, DK_FILL_CHAR);
    EXPECT_EQ(lost.Count("SetInfo(ForeignKey: IdBezug=7 ist DefaultValue. Hat aber einen Bezug(TTbLkt).)"), 1u);
    EXPECT_EQ(lost.Count("SetCorrected(1)"), 1u);

    // A kind without an owner table ('L' too) loses its reference.
    r.KzBezug = 'L';
    // 'L' is an accepted code but selects no table, so here the number is cleared instead of the
    // kind, and no lookup in another owner table may be tried.
    kwtest::TRecordingDataCheck none;
    EXPECT_EQ(check(none, r).IdBezug.get(), DK_L_NULL);
    EXPECT_EQ(none.Count("SetInfo(ForeignKey: IdBezug=7 ist nicht DefaultValue. Hat aber keinen Bezug.)"), 1u);
    EXPECT_EQ(none.Count("CheckForeignKey(IdBezug,7,2147483647,D,TTbBauteil)"), 0u);
}

TEST_F(VariableTablesTest, ARelationsEndsAreCheckedUntilOneIsEmpty)
{
    struct TCase {
        char KzQuelle;
        std::int32_t IdQuelle;
        std::vector<std::string> Calls;
        std::int32_t IdQuelleAfter;
    };
    const std::string codes = "B=Bauteil, T=Teilmenge,L=LV, O=Lkt, A=Adresse, D=Dokument";
    // A blank source kind ends the check at once and leaves the number 5 alone. 'Z' is not blank
    // but has no table, so its number is nulled, and the empty key ends the check before the
    // target. 'A' passes both tests, and the target is then checked in the same four steps.
    const TCase cases[] = {
        {' ', 5, {"CheckCode(KzQuelle, , ," + codes + ",)", "IsNullCode(KzQuelle, , )"}, 5},
        {'Z', 5, {"CheckCode(KzQuelle,Z, ," + codes + ",)", "IsNullCode(KzQuelle,Z, )", "IsNullKey(IdQuelle,2147483647,2147483647)"},
         DK_L_NULL},
        {'A', 5,
         {"CheckCode(KzQuelle,A, ," + codes + ",)", "IsNullCode(KzQuelle,A, )",
          "CheckForeignKey(IdQuelle,5,2147483647,U,TTbBriselBez)", "IsNullKey(IdQuelle,5,2147483647)",
          "CheckCode(KzZiel,D, ," + codes + ",)", "IsNullCode(KzZiel,D, )",
          "CheckForeignKey(IdZiel,6,2147483647,A,TTbDokument)", "IsNullKey(IdZiel,6,2147483647)"},
         5},
    };
    for (const TCase& c : cases) {
        // The target is valid in all three cases, so missing KzZiel calls can only mean that the
        // check stopped at the source.
        auto r = InitialRecord<TBeziehungRecord>();
        r.KzQuelle = c.KzQuelle;
        r.IdQuelle = c.IdQuelle;
        r.KzZiel = 'D';
        r.IdZiel = 6;
        ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(r));
        TOwnedTable t = Make(kTTbBeziehungClass, 'H', TTbBeziehung::kRecLen);
        kwtest::TRecordingDataCheck check;
        // No predecessor is passed; the relation's validation has to manage without one.
        static_cast<TTbBeziehung*>(t.get())->DoValidateRecord(&check, record.get(), nullptr);
        EXPECT_EQ(check.Calls, c.Calls) << c.KzQuelle;
        EXPECT_EQ(record->As<TBeziehungRecord>().IdQuelle.get(), c.IdQuelleAfter) << c.KzQuelle;
    }
}

}  // namespace
}  // namespace kw

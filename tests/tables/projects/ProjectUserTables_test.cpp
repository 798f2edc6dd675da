// The project-list tables, the users and groups and the database info record inside the table
// world: initial records and keys as golden bytes, the project cascade across the world, the
// users' password, name and list operations with the concurrency question's user name, the
// upgrades of old project and user records byte by byte, and the integrity checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "DateTime.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "TextCodec.h"
#include "c_MachineConfig.h"
#include "c_ObjectData.h"
#include "c_SystemInfo.h"
#include "projects/Tb_GruppenRechte.h"
#include "projects/Tb_Mitarbeiter.h"
#include "projects/tb_QProjekt.h"
#include "projects/tb_QProjektSpezial.h"
#include "projects/tb_QProjektSummary.h"
#include "projects/tb_ZugriffsRecht.h"
#include "tb_Info.h"

namespace kw {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kwtest::TBytesRecord;
using kwtest::TWorldKey;

// Bytes from `from` up to but not including `to`, as two-digit upper-case hex with single spaces
// between them, so 27 03 is two bytes. The record must hold at least `to` bytes, as no bound is
// checked here.
std::string Hex(const Bytes& r, std::size_t from, std::size_t to)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = from; i < to; ++i) {
        if (i != from) s += ' ';
        s += digits[r[i] >> 4];
        s += digits[r[i] & 15];
    }
    return s;
}
// Puts a space between the copies but none at either end, so an expected string built around it
// has to add its own spaces.
std::string Repeat(const std::string& hex, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + hex;
    return s;
}
// The text form of an id in a key: 11 characters, padded with zeros, so 7 becomes 00000000007.
// Key255 wraps such text for the table calls.
std::string Key(std::int32_t id) { return std::string(IntToKey(11, id).bytes()); }
string255 Key255(const std::string& key) { return string255::FromBytes(key); }

// What is needed to create one of the tables under test. RecLen is the length of the record in
// memory, 48 header bytes included; Letter is the record letter expected at byte 4.
struct TTableCase {
    const char* Name;
    TGlobalDbSlot Slot;
    const TStdTBClassInfo* Class;
    char Letter;
    std::int32_t RecLen;
};
const TTableCase kRight{"access right", TGlobalDbSlot::GlobalDbQProjekt, &kTTbZugriffsRechtClass, 'Z', 68};
const TTableCase kSpecial{"special data", TGlobalDbSlot::GlobalDbQProjekt, &kTTbQProjektSpezialClass, 'F', 71};
const TTableCase kProject{"project", TGlobalDbSlot::GlobalDbQProjekt, &kTTbQProjektClass, 'A', 752};
const TTableCase kSummary{"summary", TGlobalDbSlot::GlobalDbQProjekt, &kTTbQProjektSummaryClass, 'D', 190};
const TTableCase kUser{"user", TGlobalDbSlot::GlobalDbContro, &kTTbMitarbeiterClass, 'A', 768};
const TTableCase kGroup{"group", TGlobalDbSlot::GlobalDbContro, &kTTbGruppenRechteClass, 'G', 2575};

class ProjectUserTablesTest : public ::testing::Test {
protected:
    // A table of the case on its world database; freed with the fixture.
    TStdTbCore* Table(const TTableCase& c)
    {
        tables_.emplace_back(c.Class->Create(world_.Db(c.Slot), c.Letter, kwtest::WorldKindRecordLength(world_.Kind(c.Slot)), c.RecLen));
        return StdTbCoreOf(tables_.back().get());
    }
    template <class T>
    T* TableAs(const TTableCase& c)
    {
        return dynamic_cast<T*>(Table(c));
    }
    Bytes NewRecord(const TTableCase& c)
    {
        // The filler 0xA5 makes a byte that InitRec leaves unwritten show up in the golden
        // comparisons instead of passing as a zero.
        Bytes r(static_cast<std::size_t>(c.RecLen), 0xA5);
        Table(c)->InitRec(r.data());
        return r;
    }
    template <class TRecord>
    static TRecord As(const Bytes& b)
    {
        TRecord r;
        std::memcpy(static_cast<void*>(&r), b.data(), sizeof r);
        return r;
    }
    template <class TRecord>
    static Bytes BytesOf(const TRecord& r)
    {
        Bytes b(sizeof r);
        std::memcpy(b.data(), &r, sizeof r);
        return b;
    }
    // The key of aIndex of a record.
    std::string KeyOf(const TTableCase& c, const Bytes& record, char aIndex)
    {
        TStdTbCore* t = Table(c);
        t->SetTbRecord(record.data());
        return std::string(t->KeyString(aIndex).bytes());
    }
    // Starts from an initial record, so fields not named here keep their defaults. The key is
    // taken from the record itself, which keeps the given Id. A failed ASSERT leaves this helper
    // but not the calling test.
    void WriteUser(std::int32_t id, std::int32_t nummer, const std::string& name, const std::string& kurz)
    {
        auto r = As<TMitarbeiterRecord>(NewRecord(kUser));
        r.Id = id;
        r.Nummer = nummer;
        // The tests write names in UTF-8 while the record holds Windows-1252 bytes, one per
        // character.
        r.Name.AssignBytes(Utf8ToCp1252(name));
        r.Kurzzeichen.AssignBytes(kurz);
        r.Kennung.AssignBytes("k" + kurz);
        ASSERT_FALSE(Table(kUser)->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {}).empty());
    }

    // Declared before tables_, so it is destroyed after them: the tables are created on this
    // world's databases and must go first.
    kwtest::TTableWorld world_;
    std::vector<TOwnedTable> tables_;
};

TEST_F(ProjectUserTablesTest, InitialRecordsAreTheFieldListsValues)
{
    struct TCase {
        const TTableCase* Table;
        std::size_t From, To;
        std::string Hex;
    };
    // Offsets count from the start of the record in memory, and integers are little-endian: FF FF
    // FF 7F is 2147483647, an unset id. In the project, 00 FA at 52 is 64000, the number that
    // returns as 064000 in its keys. The summary holds 13 entries of 10 bytes from byte 52, so the
    // last one starts at 52 + 12 * 10 = 172.
    const std::vector<TCase> cases = {
        {&kRight, 48, 68, "FF FF FF 7F " + Repeat("00", 10) + " 20 FF FF FF 7F 20"},
        {&kSpecial, 48, 71, "FF FF FF 7F 02 45 58 04 30 30 30 30 00 00 00 00 00 00 00 FF FF FF FF"},
        {&kSummary, 48, 72, "FF FF FF 7F " + Repeat("FF FF 00 00 00 00 00 00 00 00", 2)},
        {&kSummary, 172, 190, "FF FF " + Repeat("00", 16)},
        {&kProject, 48, 56, "FF FF FF 7F 00 FA 00 00"},
        {&kProject, 155, 165, "00 FF FF FF 7F 01 FF FF FF 7F"},
        {&kProject, 169, 174, "00 00 00 00 00"},
        {&kProject, 685, 688, "39 50 00"},
        {&kProject, 748, 752, "00 00 00 00"},
        {&kUser, 48, 57, "FF FF FF 7F FE FF FF 7F 00"},
        {&kUser, 137, 193, Repeat("00", 10) + " " + Repeat("FF FF FF 7F", 10) + " 4E 00 00 00 00 00"},
        {&kUser, 213, 214, "00"},
        {&kUser, 255, 257, "01 00"},
        {&kGroup, 48, 85, "FF FF FF 7F 46 " + Repeat("00", 21) + " 00 FF FF FF FF 64 FF FF FF FF 64"},
        {&kGroup, 2570, 2575, "FF FF FF FF 64"},
    };
    for (const TCase& c : cases) {
        const Bytes r = NewRecord(*c.Table);
        EXPECT_EQ(Hex(r, c.From, c.To), c.Hex) << c.Table->Name << " bytes " << c.From << ".." << c.To;
        EXPECT_EQ(r[4], static_cast<std::uint8_t>(c.Table->Letter)) << c.Table->Name;
    }
    // The creation date changes with the day, so it is compared with today and not listed among
    // the golden bytes.
    EXPECT_EQ(As<t_QProjekt>(NewRecord(kProject)).AnlageDatum, TodayAsInt());

    // The info record of every database: this version, created now.
    TOwnedTable info(new TTbInfo(world_.Db(TGlobalDbSlot::GlobalDbStamm)));
    Bytes r(kTbInfoRecLen, 0xA5);
    StdTbCoreOf(info.get())->InitRec(r.data());
    // Little-endian 0x0327, which is 807.
    EXPECT_EQ(Hex(r, 48, 52), "27 03 00 00");
    EXPECT_EQ(As<t_DbInfo>(r).CreateDate, Now());
}

TEST_F(ProjectUserTablesTest, KeysAreWrittenAndDecodedInTheirKeyForm)
{
    auto right = As<TZugriffsRechtRecord>(NewRecord(kRight));
    // Both ids are unset and fill their 11 places with DK_FILL_CHAR; the kind between them is
    // still the initial blank.
    EXPECT_EQ(KeyOf(kRight, BytesOf(right), '1'), std::string(11, DK_FILL_CHAR) + " " + std::string(11, DK_FILL_CHAR));
    right.IdBezug = 5;
    right.KzBezug = 'P';
    right.IdUser = 1;
    // Owner id in 11 digits, the owner kind, then the user id in 11 digits: 5, P and 1.
    EXPECT_EQ(KeyOf(kRight, BytesOf(right), '1'), "00000000005P00000000001");

    auto special = As<TQProjektSpezialRecord>(NewRecord(kSpecial));
    EXPECT_EQ(KeyOf(kSpecial, BytesOf(special), '1'), std::string(11, DK_FILL_CHAR));
    special.IdPrj = 42;
    EXPECT_EQ(KeyOf(kSpecial, BytesOf(special), '1'), "00000000042");

    auto project = As<t_QProjekt>(NewRecord(kProject));
    project.Id = 7;
    project.ProjektNr.AssignBytes(Utf8ToCp1252("Übergröße-Projekt-123"));
    const Bytes p = BytesOf(project);
    EXPECT_EQ(KeyOf(kProject, p, '1'), "00000000007");
    // The project type P followed by the default number 64000 in six digits; index '4' carries the
    // same number without the type.
    EXPECT_EQ(KeyOf(kProject, p, '2'), "P064000");
    EXPECT_EQ(KeyOf(kProject, p, '4'), "064000");
    // The number has 21 characters and the key part holds 20, so the final 3 is lost. The ß stays
    // as it is, having no upper-case form in Windows-1252.
    EXPECT_EQ(KeyOf(kProject, p, '3'), Utf8ToCp1252("ÜBERGRÖßE-PROJEKT-12")) << "converted, upper case, then cut";

    // The number decoded from a key keeps the key form.
    struct TDecode {
        std::string Key;
        std::string Number;
    };
    // One number made of fill characters and one padded with blanks to 20 places. Decoding must
    // neither turn the fill into an empty text nor trim the blanks.
    for (const TDecode& d : {TDecode{std::string(20, DK_FILL_CHAR), std::string(20, DK_FILL_CHAR)},
                             TDecode{"AB-1" + std::string(16, ' '), "AB-1" + std::string(16, ' ')}}) {
        TStdTbCore* t = Table(kProject);
        // Loads a record with another number first, so the decoded value is known to come from the
        // key.
        t->SetTbRecord(p.data());
        ASSERT_TRUE(t->SetKeyFields('3', Key255(d.Key)));
        EXPECT_EQ(std::string(dynamic_cast<TTbQProjekt*>(t)->Record().ProjektNr.bytes()), d.Number);
    }

    // Without a record buffer: no key and no key fields.
    for (const TTableCase* c : {&kSpecial, &kSummary}) {
        TStdTbCore* t = Table(*c);
        t->SetDbRecordPtr(nullptr);
        EXPECT_TRUE(t->KeyString('1').empty()) << c->Name;
        EXPECT_FALSE(t->SetKeyFields('1', Key255(Key(1)))) << c->Name;
    }
}

TEST_F(ProjectUserTablesTest, DeletingAProjectTakesItsRolesRightsSummaryAndSpecialDataFirst)
{
    // Seed returns the keys in the order of the family's rows: the project is at 0 and its
    // dependents follow from 1. The expected delete order below is built on these positions.
    const std::vector<TWorldKey> mine = world_.Seed(kwtest::ProjectFamily(), 5);
    world_.Seed(kwtest::ProjectFamily(), 6);
    // Rights that are not the project's: a bill right on the same id, a 'P' right in the bill database.
    kwtest::TWorldRow billRight = kwtest::ProjectFamily().Rows[2];
    // Fill works on the raw record bytes, so the record is copied out, changed and copied back.
    // Kind L instead of P is what must keep this right out of the cascade.
    billRight.Fill = [](std::uint8_t* r, std::int32_t owner) {
        auto rec = As<TZugriffsRechtRecord>(Bytes(r, r + sizeof(TZugriffsRechtRecord)));
        rec.IdBezug = owner;
        rec.KzBezug = 'L';
        rec.IdUser = 1;
        std::memcpy(r, &rec, sizeof rec);
    };
    ASSERT_FALSE(world_.Write(billRight, 5).empty());
    kwtest::TWorldRow lvRight = kwtest::ProjectFamily().Rows[2];
    lvRight.Slot = TGlobalDbSlot::GlobalDbLV;
    ASSERT_FALSE(world_.Write(lvRight, 5).empty());
    const kwtest::TWorldSnapshot before = world_.Snapshot();
    // Empties the delete log, so that the comparison below sees nothing but the deletes of the
    // call under test.
    world_.ClearDeletes();

    auto* projects = TableAs<TTbQProjekt>(kProject);
    ASSERT_NE(projects, nullptr);
    EXPECT_TRUE(projects->DeleteRec('1', Key255(Key(5))));

    // Dependents come first and the project last. The order is part of the check, since the keys
    // are compared as a sequence.
    const std::vector<TWorldKey> expected = {mine[1], mine[2], mine[3], mine[4], mine[5], mine[0]};
    EXPECT_EQ(world_.DeletedKeys(), expected)
        << "address roles, rights, summary, special data, documents, then the project";
    EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, mine)) << "the sibling and other rights stay";

    // A missing project and keys that select everything delete nothing.
    world_.ClearDeletes();
    // Rows from the second on, so owner 9 has dependents but no project record. Deleting project 9
    // must report false and leave those dependents in place.
    world_.Seed({"orphans", std::vector<kwtest::TWorldRow>(kwtest::ProjectFamily().Rows.begin() + 1,
                                                           kwtest::ProjectFamily().Rows.end())},
                9);
    const kwtest::TWorldSnapshot orphans = world_.Snapshot();
    EXPECT_FALSE(projects->DeleteRec('1', Key255(Key(9))));
    // A key of fill characters, one or eleven, or an empty one selects the whole table. DeleteRec
    // answers true for it and yet deletes nothing, unlike the missing project above, which gives
    // false.
    EXPECT_TRUE(projects->DeleteRec('1', Key255(std::string(1, DK_FILL_CHAR))));
    EXPECT_TRUE(projects->DeleteRec('1', Key255(std::string(11, DK_FILL_CHAR))));
    EXPECT_TRUE(projects->DeleteRec('3', string255{}));
    EXPECT_TRUE(world_.Deletes().empty());
    EXPECT_EQ(world_.Snapshot(), orphans);

    // The project manager finds a project by its number in the world's project list.
    std::int32_t id = 0;
    // The number is found although it is written in lower case. P-5 was deleted above, so the next
    // search fails and must also reset id, which still holds 6.
    EXPECT_TRUE(TProjectInfoImpl::FindProjectRecordByNumber(id, "p-6"));
    EXPECT_EQ(id, 6);
    EXPECT_FALSE(TProjectInfoImpl::FindProjectRecordByNumber(id, "P-5"));
    EXPECT_EQ(id, DK_L_NULL);
}

TEST_F(ProjectUserTablesTest, CompanionsTakeTheirDefaultsBeforeAWrite)
{
    auto* special = TableAs<TTbQProjektSpezial>(kSpecial);
    // The land and system defaults are longer than their fields and are cut on the way in: DEU is
    // stored as DE and SAPX as SAP.
    special->SetDefaults("DEU", "SAPX", 300);
    struct TCase {
        std::string KzLand, SAP;
        std::int32_t Mandant;
        std::string WantLand, WantSAP;
        std::int32_t WantMandant;
    };
    // An empty text or a client of -1 counts as unset and takes the default; values already set
    // are kept.
    for (const TCase& c : {TCase{"", "", -1, "DE", "SAP", 300}, TCase{"AT", "P01", 7, "AT", "P01", 7}}) {
        auto r = As<TQProjektSpezialRecord>(NewRecord(kSpecial));
        r.KzLand.AssignBytes(c.KzLand);
        r.SAPSystem.AssignBytes(c.SAP);
        r.Mandant = c.Mandant;
        EXPECT_TRUE(special->ValidateRecordBeforeUpdate(&r));
        EXPECT_EQ(std::string(r.KzLand.bytes()), c.WantLand);
        EXPECT_EQ(std::string(r.SAPSystem.bytes()), c.WantSAP);
        EXPECT_EQ(r.Mandant, c.WantMandant);
    }

    auto* summary = TableAs<TTbQProjektSummary>(kSummary);
    auto s = As<TQProjektSummaryRecord>(NewRecord(kSummary));
    s.IdPrj = 3;
    // Entries 0 and 4 are set, the other eleven keep their initial -1. The write gives those
    // eleven the number of entry 0, so 5 appears everywhere but at entry 4.
    s.Eintrag[0].Nr = 5;
    s.Eintrag[4].Nr = 9;
    ASSERT_FALSE(summary->UpDateRec(&s, static_cast<char>('1' | kStdTbFromRecord), {}).empty());
    TQProjektSummaryRecord back;
    summary->GetRec(&back, '1', Key255(Key(3)));
    std::vector<std::int16_t> numbers;
    for (const auto& e : back.Eintrag) numbers.push_back(e.Nr);
    EXPECT_EQ(numbers, (std::vector<std::int16_t>{5, 5, 5, 5, 9, 5, 5, 5, 5, 5, 5, 5, 5}));
    auto unset = As<TQProjektSummaryRecord>(NewRecord(kSummary));
    EXPECT_TRUE(summary->ValidateRecordBeforeUpdate(&unset));
    // With entry 0 unset as well there is no number to pass on, and the entries stay at -1.
    EXPECT_EQ(unset.Eintrag[3].Nr, -1);
}

TEST_F(ProjectUserTablesTest, UsersPasswordsNamesAndTheListAndTheDefaultGroup)
{
    auto* users = TableAs<TTbMitarbeiter>(kUser);
    // The leftover line shows that the list is cleared even when there are no users and the call
    // returns false.
    std::vector<std::string> list{"old line"};
    EXPECT_FALSE(users->GetMitarbeiterList(&list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(users->GetMitarbeiterList(nullptr));

    // User 1 gets the higher Nummer, so the list, which follows index '2', runs against the order
    // of the ids. A line is made of Kurzzeichen, Name, Kennung and Id.
    WriteUser(1, 20, "Jürgen Groß", "JG");
    WriteUser(2, 10, "Anna", "AN");
    EXPECT_TRUE(users->GetMitarbeiterList(&list));
    EXPECT_EQ(list, (std::vector<std::string>{"AN|Anna|kAN|2", "JG|Jürgen Groß|kJG|1"})) << "in index-'2' order";
    EXPECT_EQ(users->GetName(1), "Jürgen Groß");
    EXPECT_EQ(users->GetName(3), "");
    EXPECT_EQ(users->GetName(DK_L_NULL), "");

    const TAvaPassword secret{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(users->SetPassword(1, secret));
    EXPECT_FALSE(users->SetPassword(1, secret)) << "the stored value: nothing written";
    EXPECT_FALSE(users->SetPassword(3, secret)) << "no such user";
    TMitarbeiterRecord u;
    users->GetRec(&u, '1', Key255(Key(1)));
    EXPECT_EQ(std::memcmp(u.Passwort, secret.data(), 10), 0);
    EXPECT_EQ(u.Zeilenart, 'N');
    TAvaPassword other = secret;
    // Differs in the last of the ten bytes, so a comparison that stopped early would fail here.
    other[9] = 11;
    EXPECT_FALSE(TTbMitarbeiter::IsPasswordEqual(secret, other));
    EXPECT_TRUE(TTbMitarbeiter::IsPasswordEqual(secret, secret));

    // The concurrency question names the user once the start-up step installed the lookup.
    MitarbeiterInitialization();
    EXPECT_EQ(OverwriteUserName("00000001"), "Jürgen Groß");
    EXPECT_EQ(OverwriteUserName("00000009"), "00000009");
    MitarbeiterFinalization();
    EXPECT_EQ(GetOverwriteUserNameLookup(), nullptr);

    auto* groups = TableAs<TTbGruppenRechte>(kGroup);
    TGruppeRecord g;
    EXPECT_FALSE(groups->FindDefaultGroup(g));
    // Group 4 is written first and is not a default; 2 and 3 both are, and the search must settle
    // on 2.
    for (std::int32_t id : {4, 2, 3}) {
        auto r = As<TGruppeRecord>(NewRecord(kGroup));
        r.ID = id;
        r.isDef = id != 4;
        ASSERT_FALSE(groups->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {}).empty());
    }
    ASSERT_TRUE(groups->FindDefaultGroup(g));
    EXPECT_EQ(g.ID, 2) << "the lower id of two default groups";
}

// Old records in their stored form (5-byte header) as the engine hands them to Convert.
Bytes Upgrade(TStdTbCore* t, const Bytes& stored, std::int32_t version)
{
    t->SetTbVarRecLen(std::max<std::int32_t>(static_cast<std::int32_t>(stored.size()), t->TbRecLen()));
    std::memset(t->GetDbRecord(), 0x5A, static_cast<std::size_t>(t->GetTbVarRecLen()));
    std::memcpy(t->GetDbRecord(), stored.data(), stored.size());
    t->SetTbPhysRecLen(static_cast<std::int32_t>(stored.size()));
    EXPECT_TRUE(t->Convert(version));
    return Bytes(t->GetDbRecord(), t->GetDbRecord() + t->GetTbVarRecLen());
}
void Put32(Bytes& b, std::size_t at, std::int32_t v) { PutAt<std::int32_t>(b.data(), at, v); }
// A length byte followed by the characters; bytes behind the text are left as they were.
void PutStr(Bytes& b, std::size_t at, const std::string& s)
{
    b[at] = static_cast<std::uint8_t>(s.size());
    std::memcpy(&b[at + 1], s.data(), s.size());
}

TEST_F(ProjectUserTablesTest, OldProjectAndUserRecordsAreUpgradedByteByByte)
{
    // A project of version 700: 300 bytes stored of the 644-byte form.
    Bytes old(300, 0);
    // A stored record starts with its own length in four bytes and its letter; the fields follow
    // from byte 5. They lie 43 bytes before their places in memory, so the Id at 48 is at 5 here.
    Put32(old, 0, 300);
    old[4] = 'A';
    Put32(old, 5, 12);
    PutAt<std::uint16_t>(old.data(), 9, 17);
    PutStr(old, 11, "NR-12");
    PutStr(old, 32, "Name of twelve");
    // A stray value between the old name and the next field, there to prove that this byte is
    // cleared too.
    old[112] = 0x77;
    Put32(old, 113, 3);
    old[117] = 2;
    Put32(old, 118, 4);
    Put32(old, 122, 36000);
    const Bytes p = Upgrade(Table(kProject), old, 700);
    // The current project has 752 bytes in memory, and 752 - 43 = 709 in stored form; the header
    // below repeats it as C5 02.
    ASSERT_EQ(p.size(), 709u);
    EXPECT_EQ(Hex(p, 0, 11), "C5 02 00 00 41 0C 00 00 00 11 00");
    EXPECT_EQ(Hex(p, 11, 27), "0E 4E 61 6D 65 20 6F 66 20 74 77 65 6C 76 65 00") << "the name moved to the 100-character field";
    EXPECT_EQ(Hex(p, 100, 113), Repeat("00", 13)) << "old name bytes zeroed, byte 112 too";
    EXPECT_EQ(Hex(p, 113, 126), "03 00 00 00 02 04 00 00 00 A0 8C 00 00");
    EXPECT_EQ(Hex(p, 300, 303), "00 00 00") << "bytes behind the stored length are zero";
    // The project number moved from byte 11 to 644, behind the two defaults 9 and P: length 5,
    // then NR-12.
    EXPECT_EQ(Hex(p, 642, 651), "39 50 05 4E 52 2D 31 32 00") << "defaults of the 644 form, the number behind them";
    EXPECT_EQ(Hex(p, 705, 709), "00 00 00 00");

    // Version 801: only the growth step and the checks; a master project takes the folder.
    Bytes v801(644, 0);
    Put32(v801, 0, 644);
    v801[4] = 'A';
    PutStr(v801, 11, "N1");
    PutStr(v801, 32, "Master");
    // X is no known project type, and the upgrade replaces it with P.
    v801[643] = 'X';
    EXPECT_EQ(Upgrade(Table(kProject), v801, 801)[643], 'P');
    v801[643] = 'S';
    // Has to be set before the next upgrade, which copies it into the text field at 386 because
    // the type is S.
    SystemInfo()->FSyskonMachine()->SetStammprojektDirectory("/data/Stammprojekt/");
    const Bytes master = Upgrade(Table(kProject), v801, 801);
    EXPECT_EQ(master[643], 'S');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&master[387]), master[386]), "/data/Stammprojekt/");

    // Longer than the 644 form below 801: refused, never dropped.
    Bytes tooLong(650, 0);
    Put32(tooLong, 0, 650);
    tooLong[4] = 'A';
    // Set up by hand because Upgrade expects Convert to succeed. The buffer is long enough for a
    // current record, so the refusal rests on the 650 stored bytes exceeding 644.
    TStdTbCore* t = Table(kProject);
    t->SetTbVarRecLen(752);
    std::memcpy(t->GetDbRecord(), tooLong.data(), tooLong.size());
    t->SetTbPhysRecLen(650);
    EXPECT_THROW(t->Convert(800), ERecordVersionRefused);

    // A user of version 780 (726 bytes): the old texts at 214 and 470 are cleared, byte 213 stays.
    Bytes user(726, 0x33);
    Put32(user, 0, 726);
    user[4] = 'A';
    user[213] = 0x02;
    const Bytes u = Upgrade(Table(kUser), user, 780);
    ASSERT_EQ(u.size(), 726u);
    EXPECT_EQ(Hex(u, 0, 5), "D6 02 00 00 41");
    EXPECT_EQ(Hex(u, 210, 215), "33 33 33 02 00");
    EXPECT_EQ(u[725], 0);
    // Two cleared texts of 256 bytes each: 214 to 469 and 470 to 725.
    EXPECT_EQ(std::count(u.begin() + 214, u.end(), 0), 512);
    const Bytes current = Upgrade(Table(kUser), user, 781);
    // Compares the first 726 bytes because Upgrade returns the whole buffer, which can be longer
    // than the stored record.
    EXPECT_EQ(Bytes(current.begin(), current.begin() + 726), user) << "current records are left alone";

    // An access right of version 700 in the bill database: a project right's object id is replaced.
    Bytes right(25, 0);
    Put32(right, 0, 25);
    right[4] = 'Z';
    Put32(right, 20, 5);
    right[24] = 'P';
    // kRight names the project database, so a rights table on the bill database is created
    // directly. There the id 5 of a P right becomes 2147483646, while the same bytes in the
    // project database keep it.
    TOwnedTable lvRights(kTTbZugriffsRechtClass.Create(world_.Db(TGlobalDbSlot::GlobalDbLV), 'Z', 1796, 68));
    EXPECT_EQ(Hex(Upgrade(StdTbCoreOf(lvRights.get()), right, 700), 20, 25), "FE FF FF 7F 50");
    EXPECT_EQ(Hex(Upgrade(Table(kRight), right, 700), 20, 25), "05 00 00 00 50") << "not in the project list";
}

TEST_F(ProjectUserTablesTest, IntegrityChecksNameTheirReferencesAndCodes)
{
    struct TCase {
        const TTableCase* Table;
        std::function<void(Bytes&)> Fill;
        std::vector<std::string> Calls;
    };
    // The calls are compared as text and in order. Fill uses offsets in memory, so 48 is the first
    // field and 686 the project type. CheckId prints the record's id and then its predecessor's,
    // which is unset here and therefore 2147483647.
    const std::vector<TCase> cases = {
        {&kProject,
         [](Bytes& b) {
             Put32(b, 48, 4);
             b[686] = 'S';
         },
         {"SetRecordId(4)", "CheckId(Id,4,2147483647)", "CheckForeignKey(ID_PjHaupt,2147483647,2147483647,W,TTbQProjekt)",
          "CheckForeignKey(ID_PjLeiter,2147483647,2147483647,U,TTbQPerson)",
          "CheckCode(ZArt,9,9,0=Leer,1=Einfach,2=Doppelt,3=PA,4=Kommentar,5=ZSumme,6=HSumme,7=GSumme,9=Normal,)",
          "CheckCode(PjTyp,S,P,P=Projekt, V=Projektvorlage, S=Stammprojekt, K=Katalog,PjTyp)"}},
        {&kRight, [](Bytes& b) { Put32(b, 48, 8); },
         {"SetRecordId(8)", "CheckForeignKey(IdUser,8,2147483647,I,TTbMitarbeiter)",
          "CheckCode(Recht, , ,S=Schreiben, L=Lesen,)", "CheckCode(KzBezug, , ,P=Projekt, L=LV, M=Menubefehl,)"}},
        {&kSummary, [](Bytes& b) { Put32(b, 48, 6); },
         {"SetRecordId(6)", "CheckForeignKey(IdPrj,6,2147483647,W,TTbQProjekt)", "IsNullKey(IdPrj,6,2147483647)"}},
        {&kGroup, [](Bytes& b) { Put32(b, 48, 3); }, {"SetRecordId(3)", "CheckId(Id,3,2147483647)"}},
    };
    for (const TCase& c : cases) {
        Bytes b = NewRecord(*c.Table);
        c.Fill(b);
        ComPtr<TBytesRecord> record(new TBytesRecord(b));
        ComPtr<TBytesRecord> pred(new TBytesRecord(NewRecord(*c.Table)));
        // A new recorder for each table, as the calls collect in it.
        ComPtr<kwtest::TRecordingDataCheck> check(new kwtest::TRecordingDataCheck);
        Table(*c.Table)->DoValidateRecord(check.get(), record.get(), pred.get());
        EXPECT_EQ(check->Calls, c.Calls) << c.Table->Name;
    }

    // The user: ten groups, the code and the address; a corrected group is stored back.
    Bytes b = NewRecord(kUser);
    Put32(b, 48, 2);
    ComPtr<TBytesRecord> record(new TBytesRecord(b));
    ComPtr<TBytesRecord> pred(new TBytesRecord(NewRecord(kUser)));
    ComPtr<kwtest::TRecordingDataCheck> check(new kwtest::TRecordingDataCheck);
    // The answer the checker gives for this one field. It must replace the unset group in the
    // record, which the last expectation reads back as 77.
    check->ForeignKeyResults["UGruppe[3]"] = 77;
    Table(kUser)->DoValidateRecord(check.get(), record.get(), pred.get());
    // Index 9 is the last of the ten groups. The user's calls are counted one by one here instead
    // of being listed in full.
    EXPECT_EQ(check->Count("CheckForeignKey(UGruppe[9],2147483647,2147483647,I,TTbGruppenRechte)"), 1u);
    EXPECT_EQ(check->Count("CheckCode(Zeilenart,N,N,N=N,)"), 1u);
    EXPECT_EQ(check->Count("CheckForeignKey(IdAdresse,0,2147483647,U,TTbBriselBez)"), 1u);
    EXPECT_EQ(record->As<TMitarbeiterRecord>().UGruppe[3], 77);
}

}  // namespace
}  // namespace kw

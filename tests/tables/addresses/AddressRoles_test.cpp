// The address roles: a new record, its keys (codes and the project text through the module's
// key text rule, CP1252 cuts, blanks kept when a key is read back), the registry row, the
// upgrade and its refusals, the integrity checks, the two delete routines, and the deletes of
// bills, contracts, bidders, documents and projects taking their roles in the table world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "FakeProjectData.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "RecordingDataCheck.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TableWorldFamilies.h"
#include "addresses/tb_BriselBez.h"
#include "projects/tb_QProjekt.h"
#include "std_tb.h"
#include "texts/tb_Dokument.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;
using kwtest::tablebytes::IdText;

using kwtest::Hex;
using kwtest::Le;
using kwtest::TWorldKey;
using Slot = TGlobalDbSlot;

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

struct TRole {
    char Kind;
    std::int32_t Object;
    std::string Project;  // CP1252
    std::int32_t Address = 1;
    char AddressKind = 'G';
};

class AddressRolesTest : public ::testing::Test {
protected:
    TOwnedTable Roles()
    {
        return TOwnedTable(kTTbBriselBezClass.Create(world_.Db(Slot::GlobalDbQOffice), kTbBriselBezLetter,
                                                     kwtest::WorldKindRecordLength(world_.Kind(Slot::GlobalDbQOffice)),
                                                     TTbBriselBez::kRecLen));
    }
    static TBriselBezRecord Record(const TRole& aRole)
    {
        auto r = InitialRecord<TBriselBezRecord>();
        r.Bezug_Kz = aRole.Kind;
        r.Bezug_ID = aRole.Object;
        r.ProjektKey.AssignBytes(aRole.Project);
        r.Adr_ID = aRole.Address;
        r.Adr_Kz = aRole.AddressKind;
        r.BezugTyp = aRole.Kind;
        return r;
    }
    std::string KeyOf(const TBriselBezRecord& r, char aIndex)
    {
        TOwnedTable t = Roles();
        StdTbCoreOf(t.get())->SetTbRecord(&r);
        return std::string(StdTbCoreOf(t.get())->KeyString(aIndex).bytes());
    }
    // Writes the role under the key its record makes.
    TWorldKey Write(const TRole& aRole)
    {
        TOwnedTable t = Roles();
        TBriselBezRecord r = Record(aRole);
        auto fresh = InitialRecord<TBriselBezRecord>();
        StdTbCoreOf(t.get())->InitRec(&fresh);
        std::memcpy(static_cast<void*>(&r), &fresh, kDbRecordHeaderSize);
        const string255 key = StdTbCoreOf(t.get())->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {});
        EXPECT_EQ(StdTbCoreOf(t.get())->LastError(), 0) << aRole.Kind << aRole.Object;
        return {Slot::GlobalDbQOffice, kTbBriselBezLetter, std::string(key.bytes())};
    }
    // The roles the delete notices since the last clear name.
    std::vector<TWorldKey> DeletedRoles() const
    {
        std::vector<TWorldKey> roles;
        for (const TWorldKey& k : world_.DeletedKeys())
            if (k.Slot == Slot::GlobalDbQOffice && k.Letter == kTbBriselBezLetter) roles.push_back(k);
        return roles;
    }
    template <class F>
    void ExpectRolesGone(F aDelete, const std::vector<TWorldKey>& aGone, bool aResult = true)
    {
        const kwtest::TWorldSnapshot before = world_.Snapshot();
        world_.ClearDeletes();
        EXPECT_EQ(aDelete(), aResult);
        EXPECT_EQ(world_.DeletedKeys(), aGone);
        EXPECT_EQ(world_.Snapshot(), kwtest::TTableWorld::Without(before, aGone));
    }
    kwtest::TFakeProject& ActiveProject(const std::string& aIdentifier)
    {
        kwtest::TFakeProject& p = projects_.Open(world_.Folder(kwtest::TWorldPlace::Working), 1);
        p.identifier = aIdentifier;
        projects_.SetActive(&p);
        return p;
    }

    kwtest::TTableWorld world_;
    kwtest::TFakeProjectManager projects_;
};

TEST_F(AddressRolesTest, NewRecordKeysAndRegistryRow)
{
    std::string r = std::string(48, '\0') + std::string(48, '\x55');
    kTTbBriselBezClass.InitRecord(r.data(), 96);
    std::string want(96, '\0');
    want.replace(48, 4, Le<std::int32_t>(DK_L_NULL));
    want[52] = 'G';
    want.replace(53, 4, Le<std::int32_t>(DK_L_NULL));
    want[57] = DK_FILL_CHAR;
    want[79] = DK_FILL_CHAR;
    EXPECT_EQ(Hex(r), Hex(want));
    const ComPtr<IRegisterTableProviderItem> item =
        world_.Embedding().Tables().ItemByKey(world_.Kind(Slot::GlobalDbQOffice), kTbBriselBezLetter);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->RecordLength(), 96);
    EXPECT_TRUE(GlobalTbBriselBez());

    // Lower-case codes and project text come out upper-cased by the module hook; a null object
    // is fill characters.
    auto role = Record({'l', 12, "b\xFCro ab", 7, 'p'});
    const std::string project = "B\xDCRO AB" + Blanks(13);
    EXPECT_EQ(Hex(KeyOf(role, '1')), Hex("L" + project + IdText(12) + IdText(7) + "P"));
    EXPECT_EQ(Hex(KeyOf(role, '2')), Hex(IdText(7) + "P"));
    EXPECT_EQ(Hex(KeyOf(role, '3')), Hex(project + "L" + IdText(12) + IdText(7) + "P"));
    role.Bezug_ID = DK_L_NULL;
    EXPECT_EQ(Hex(KeyOf(role, '1')), Hex("L" + project + std::string(11, DK_FILL_CHAR) + IdText(7) + "P"));

    // The callers' prefix (flag 0) meets the record's key (flag 1): the hook ignores the flag.
    // The identifier is cut to 20 CP1252 characters after conversion (the umlauts are two
    // UTF-8 bytes each).
    ActiveProject("b\xC3\xBC" "ro ab");
    EXPECT_EQ(Hex(std::string(BriselBezObjectKey('L', Key(IdText(12))).bytes())), Hex("L" + project + IdText(12)));
    ActiveProject("\xC3\xA4\xC3\xB6\xC3\xBC" "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Hex(std::string(BriselBezObjectKey('D', Key(IdText(3))).bytes())),
              Hex("D\xC4\xD6\xDC" "ABCDEFGHIJKLMNOPQ" + IdText(3)));
}

TEST_F(AddressRolesTest, AKeyReadBackKeepsTheBlankProjectTextOfItsPart)
{
    // Written by a plain index-'1' key, the record takes the project text from the key with its
    // blanks; a filter with an all-blank project part then selects the roles outside any
    // project only, not every role of the kind.
    TOwnedTable t = Roles();
    TStdTbCore* core = StdTbCoreOf(t.get());
    auto r = InitialRecord<TBriselBezRecord>();
    core->InitRec(&r);
    const std::string inProject = "L" + std::string("AB") + Blanks(18) + IdText(5) + IdText(1) + "G";
    ASSERT_EQ(std::string(core->UpDateRec(&r, '1', Key(inProject)).bytes()), inProject);
    auto back = InitialRecord<TBriselBezRecord>();
    ASSERT_EQ(core->GetRec(&back, '1', Key(inProject)), 0);
    EXPECT_EQ(Hex(std::string(back.ProjektKey.bytes())), Hex("AB" + Blanks(18)));
    const TWorldKey outside = Write({'L', 5, ""});
    Write({'L', 6, ""});
    ExpectRolesGone([&] { return DeleteAllBriselBez('1', Key("L" + Blanks(20) + IdText(5))); }, {outside});
}

TEST_F(AddressRolesTest, OnlyRecordsOfTheFormerLengthGainTheirGuid)
{
    TOwnedTable t = Roles();
    TStdTbCore* core = StdTbCoreOf(t.get());
    const auto legacy = [](std::int32_t aLength) {
        std::string r(static_cast<std::size_t>(aLength), '\0');
        for (std::size_t i = 5; i < r.size(); ++i) r[i] = static_cast<char>(0x20 + i);
        r.replace(0, 4, Le<std::int32_t>(aLength));
        r[4] = kTbBriselBezLetter;
        return r;
    };
    const auto load = [&](const std::string& aBytes) {
        core->SetTbVarRecLen(static_cast<std::int32_t>(aBytes.size()));
        std::memcpy(core->GetDbRecord(), aBytes.data(), aBytes.size());
    };
    const auto stored = [&] {
        return std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                           static_cast<std::size_t>(core->GetTbVarRecLen()));
    };
    for (const std::int32_t version : {757, 805}) {
        SCOPED_TRACE(version);
        load(legacy(37));
        EXPECT_TRUE(core->Convert(version));
        std::string want = legacy(37) + std::string(16, '\0');
        want.replace(0, 4, Le<std::int32_t>(53));
        EXPECT_EQ(Hex(stored()), Hex(want));
    }
    // Older records (which project they belonged to is not known) and other lengths: refused, the
    // record as it was; a longer one fails the assertion first.
    struct TRefused {
        std::int32_t Version;
        std::int32_t Length;
    };
    for (const TRefused c : {TRefused{756, 37}, TRefused{700, 30}, TRefused{805, 36}, TRefused{805, 40}}) {
        SCOPED_TRACE(c.Version * 1000 + c.Length);
        load(legacy(c.Length));
        world_.Ui().Clear();
        EXPECT_ANY_THROW(core->Convert(c.Version));
        EXPECT_EQ(Hex(stored()), Hex(legacy(c.Length)));
        const std::vector<kwtest::UiCall> calls = world_.Ui().Calls();
        EXPECT_EQ(std::any_of(calls.begin(), calls.end(),
                              [](const kwtest::UiCall& u) { return u.text.find("invalid record length") != std::string::npos; }),
                  c.Length > 37);
    }
    load(legacy(37));
    EXPECT_TRUE(core->Convert(806));
    EXPECT_EQ(stored(), legacy(37));
}

TEST_F(AddressRolesTest, TheObjectIsCheckedByTheTableOfItsKind)
{
    const std::string kinds =
        "L=LV,P=Projektabsender,H=Auftraggeber am Projekt,B=Bieter,A=Auftraggeber in Vertrag,D=Dokument,"
        "K=Katdokument,V=Vertrag-Auftragnehmer,M=Material,G=Materialgruppen,R=Projektadressen,S=Systemabsender,"
        "T=Baustelle,O=Projektleiter";
    const std::string start = "SetRecordId(7)";
    struct TCase {
        char Kind;
        std::string Object;  // the foreign-key line, "" for none
        std::string Roles;
    };
    const TCase cases[] = {
        {'L', "CheckForeignKey(Bezug_ID,5,2147483647,A,TTbLV)",
         "I=Interessent,B=Bieter,A=Auftraggeber, V=Auftragnehmer, F=ext.Planer,E=Vergabepruefstelle,T=Baustelle"},
        {'A', "CheckForeignKey(Bezug_ID,5,2147483647,M,TTbVertrag)", "A=Auftraggeber am Vertrag"},
        {'K', "CheckForeignKey(Bezug_ID,5,2147483647,B,TTbKatDokument)", "K=K"},
        {'M', "CheckForeignKey(Bezug_ID,5,2147483647,R,TTbMatR)", "M=M"},
        {'G', "CheckForeignKey(Bezug_ID,5,2147483647,R,TTbPg)", "G=G"},
        {'O', "CheckForeignKey(Bezug_ID,5,2147483647,W,TTbQProjekt)", "O=O"},
        {'Z', "", ""},
    };
    TOwnedTable t = Roles();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        ComPtr<kwtest::TBytesRecord> record(new kwtest::TBytesRecord(Record({c.Kind, 5, "AB", 7, 'P'})));
        kwtest::TRecordingDataCheck check;
        static_cast<TTbBriselBez*>(t.get())->DoValidateRecord(&check, record.get(), nullptr);
        std::vector<std::string> want = {start, std::string("SetInfo(Bezug_Kz='") + c.Kind + "')",
                                         "CheckCode(Adr_Kz,P,G,G=Geschäftsstelle,P=Person,)",
                                         std::string("CheckCode(Bezug_Kz,") + c.Kind + ",#4," + kinds + ",)",
                                         std::string("IsNullCode(Bezug_Kz,") + c.Kind + ",#4)"};
        if (!c.Object.empty()) want.push_back(c.Object);
        const std::int32_t object = c.Object.empty() ? DK_L_NULL : 5;
        want.push_back("IsNullKey(Bezug_ID," + std::to_string(object) + ",2147483647)");
        if (!c.Object.empty())
            want.push_back(std::string("CheckCode(BezugTyp,") + c.Kind + ",#4," + c.Roles + ",)");
        EXPECT_EQ(check.Calls, want);
        EXPECT_EQ(record->As<TBriselBezRecord>().Bezug_ID.get(), object);
    }
}

TEST_F(AddressRolesTest, DeleteAllActsOnTheFirstTwoIndexesOnly)
{
    const TWorldKey a = Write({'L', 5, "", 7, 'G'});
    const TWorldKey b = Write({'D', 9, "X", 7, 'G'});
    Write({'L', 5, "", 7, 'P'});
    Write({'L', 5, "", 8, 'G'});
    ExpectRolesGone([&] { return DeleteAllBriselBez('3', Key("X")); }, {});
    ExpectRolesGone([&] { return DeleteAllBriselBez('2', Key(std::string(12, DK_FILL_CHAR))); }, {});
    ExpectRolesGone([&] { return DeleteAllBriselBez('2', Key(IdText(7) + "G")); }, {b, a});
}

// The owners whose delete takes their roles in the active project, by the kinds they name.
struct TCallerCase {
    const char* Name;
    kwtest::TWorldRow Owner;
    std::vector<char> Kinds;
};

void FillDocument(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    auto r = InitialRecord<TDokumentRecord>();
    std::memcpy(static_cast<void*>(&r), aRecord, sizeof r);
    r.Id = aOwnerId;
    r.IdBezug = 1;
    r.KzBezug = 'L';
    r.SzBezug = 1;
    std::memcpy(aRecord, &r, sizeof r);
}

TEST_F(AddressRolesTest, EachOwnersDeleteTakesItsRolesInTheActiveProjectOnly)
{
    // The project's identifier in lower case reaches the roles stored in lower case through the
    // hook; the same object's roles in project "bureau abc" and another object's stay.
    ActiveProject("bureau ab");
    const TCallerCase cases[] = {
        {"bill", kwtest::BillFamily().Rows[0], {'L'}},
        {"contract", kwtest::ContractFamily().Rows[0], {'A', 'V'}},
        {"bidder", kwtest::BidderFamily().Rows[0], {'B'}},
        {"document",
         {"document", Slot::GlobalDbLV, &kTTbDokumentClass, kTbDokumentLetter, TTbDokument::kRecLen, FillDocument},
         {'D'}},
    };
    std::int32_t owner = 40;
    for (const TCallerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(world_.Write(c.Owner, owner).empty());
        std::vector<TWorldKey> gone;
        for (const char kind : c.Kinds) {
            gone.push_back(Write({kind, owner, "bureau ab"}));
            Write({kind, owner, "bureau abc"});
            Write({kind, owner + 1, "bureau ab"});
        }
        world_.ClearDeletes();
        TOwnedTable table(c.Owner.Class->Create(world_.Db(c.Owner.Slot), c.Owner.Letter,
                                                kwtest::WorldKindRecordLength(world_.Kind(c.Owner.Slot)),
                                                c.Owner.TbRecLen));
        StdTbCoreOf(table.get())->DeleteRec('1', Key(IdText(owner)));
        EXPECT_EQ(DeletedRoles(), gone);
        owner += 2;
    }
}

TEST_F(AddressRolesTest, AProjectTakesTheRolesOfItsOwnTextOfTheListedKinds)
{
    // "ab" against "abc" and "AB": the walk covers the keys of all three, the stored text decides.
    const TWorldKey l = Write({'L', 1, "ab"});
    const TWorldKey p = Write({'P', 2, "ab "});
    const TWorldKey s = Write({'S', 3, "ab"});
    Write({'T', 4, "ab"});
    Write({'L', 5, "abc"});
    Write({'L', 6, "AB"});
    Write({'L', 7, ""});
    kwtest::TWorldRow row = kwtest::ProjectFamily().Rows[0];
    row.Fill = [](std::uint8_t* aRecord, std::int32_t aOwnerId) {
        kwtest::ProjectFamily().Rows[0].Fill(aRecord, aOwnerId);
        auto r = InitialRecord<t_QProjekt>();
        std::memcpy(static_cast<void*>(&r), aRecord, sizeof r);
        r.ProjektNr.AssignBytes("ab");
        std::memcpy(aRecord, &r, sizeof r);
    };
    ASSERT_FALSE(world_.Write(row, 70).empty());
    TOwnedTable projects(row.Class->Create(world_.Db(row.Slot), row.Letter,
                                           kwtest::WorldKindRecordLength(world_.Kind(row.Slot)), row.TbRecLen));
    world_.ClearDeletes();
    EXPECT_TRUE(StdTbCoreOf(projects.get())->DeleteRec('1', Key(IdText(70))));
    EXPECT_EQ(DeletedRoles(), (std::vector<TWorldKey>{l, p, s}));

    // A blank project text walks every role of a kind and takes those outside any project.
    const TWorldKey b = Write({'B', 8, ""});
    const TWorldKey outside = {Slot::GlobalDbQOffice, kTbBriselBezLetter, "L" + Blanks(20) + IdText(7) + IdText(1) + "G"};
    ExpectRolesGone([] { return DeleteBriselBezOfProjekt(" "); }, {outside, b});
    // Nothing of the project: true.
    ExpectRolesGone([] { return DeleteBriselBezOfProjekt("zz"); }, {});
    // A project number longer than the role's field names the roles that hold its first 20 bytes.
    const TWorldKey longNumber = Write({'D', 9, "PROJEKT-2026-0000001"});
    ExpectRolesGone([] { return DeleteBriselBezOfProjekt("PROJEKT-2026-000000123 "); }, {longNumber});
}

}  // namespace
}  // namespace kw

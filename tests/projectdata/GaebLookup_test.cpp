// The catalogue-definition lookup over the reference embedding's tables, and the value mapper:
// its entry lookups (empty and with entries), the label table, the life of its table wrappers
// and entry lists, the catalogue definition of a column, the guard of an empty folder and the
// project's factory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GaebDbFixture.h"
#include "SamePath.h"
#include "c_ObjectData.h"
#include "gaeb/c_AvaDBBroker.h"
#include "c_ValueMapper.h"

namespace kw {
namespace {

using kwtest::GaebDbTest;

// AData filled with a pattern and a text, so that any change shows.
TCtlgDefinitionData Prefilled()
{
    TCtlgDefinitionData d;
    // The pattern has to go in before the text, since the memset would wipe out a text set
    // earlier. 0xAB differs from zero, so a lookup that merely clears a field shows as a change
    // too.
    std::memset(static_cast<void*>(&d), 0xAB, sizeof d);
    d.Texte.Text.AssignBytes("pre");
    return d;
}

// Compares raw bytes rather than fields, so fields that no test names are covered as well. It
// suits pairs where one side began as a copy of the other.
bool SameBytes(const TCtlgDefinitionData& a, const TCtlgDefinitionData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class CtlgDefinitionLookup : public GaebDbTest {
protected:
    CtlgDefinitionLookup()
    {
        // The base class has already opened the databases when this body runs, so the tables exist
        // to be written. The ids leave gaps on purpose: 15 falls between two records, 9 before the
        // first and 31 after the last.
        PutDefinition(10, "DIN-A");
        PutDefinition(20, "DIN-B", 123);  // named by a resource text
        PutDefinition(30, "DIN-C");
        PutShortText(10, 1, "Kosten");
        PutShortText(10, 2, "Costs");
        // Definition 20 has both a name id and a stored short text. The lookup is expected to
        // answer "#123" for it, so this row would surface if the order of preference were
        // reversed.
        PutShortText(20, 1, "not this one");
    }
};

TEST_F(CtlgDefinitionLookup, FindsTheDefinitionAndItsNameInTheCurrentLanguage)
{
    struct Case {
        std::int32_t id;
        std::int32_t language;
        bool found;
        std::string ctlgId;
        std::string text;  // "pre": Texte as it was
        bool wholeText;    // the short-text record copied (else only Text, or nothing)
    };
    // The third row uses 0x10001, which is 65537. Cut to 16 bits it is 1, so the German text is
    // found just as in the first row.
    const Case cases[] = {
        {10, 1, true, "DIN-A", "Kosten", true},
        {10, 2, true, "DIN-A", "Costs", true},
        {10, 0x10001, true, "DIN-A", "Kosten", true},  // the low 16 bits count
        {10, 3, true, "DIN-A", "pre", false},           // no text in this language
        {30, 1, true, "DIN-C", "pre", false},
        {20, 1, true, "DIN-B", "#123", false},          // the resource text wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.language));
        SetLanguage(c.language);
        // The untouched copy is kept beside the working one so that the parts the lookup must
        // leave alone can be compared after the call.
        const TCtlgDefinitionData before = Prefilled();
        TCtlgDefinitionData d = before;
        // This is an assertion rather than an expectation because after a miss the fields below
        // would still hold the fill pattern and produce misleading failures.
        ASSERT_EQ(GetCtlgDefinitionData(c.id, d), c.found);
        EXPECT_EQ(d.CtlgDefinition.ID.get(), c.id);
        EXPECT_EQ(d.CtlgDefinition.Sort.get(), c.id * 10);
        EXPECT_EQ(d.CtlgDefinition.CtlgID.str(), c.ctlgId);
        EXPECT_EQ(d.CtlgDefinition.CtlgType, TExtCtlgType::ectLocality);
        EXPECT_EQ(d.Texte.Text.str(), c.text);
        if (c.wholeText) {
            EXPECT_EQ(d.Texte.IdRef.get(), c.id);
            EXPECT_EQ(d.Texte.RefType, TShortTextType::sttCtlgDefinition);
            EXPECT_EQ(d.Texte.IdLang.get(), static_cast<std::int16_t>(c.language & 0xFFFF));
        } else {
            // Only Text may have changed.
            TShortText rest = d.Texte;
            // Putting the old text back lets the remaining fields be compared in one go. For id 20
            // the text has become "#123", for language 3 it is still "pre"; in both cases IdRef,
            // RefType and IdLang must still carry the pattern.
            rest.Text = before.Texte.Text;
            EXPECT_EQ(std::memcmp(&rest, &before.Texte, sizeof rest), 0);
        }
    }
}

TEST_F(CtlgDefinitionLookup, AMissingIdIsNotFoundAndLeavesTheDataAlone)
{
    SetLanguage(1);
    // None of these ids was stored. 15, 9 and 31 lie next to existing records, so a search that
    // stops at a neighbour must not be taken for a hit.
    for (std::int32_t id : {15, 9, 31, 0, DK_L_NULL}) {
        SCOPED_TRACE(id);
        const TCtlgDefinitionData before = Prefilled();
        TCtlgDefinitionData d = before;
        EXPECT_FALSE(GetCtlgDefinitionData(id, d));
        EXPECT_TRUE(SameBytes(d, before));
    }
}

TEST_F(CtlgDefinitionLookup, UnassignedTables)
{
    SetLanguage(1);
    // The two tables are taken away one after the other, so that the effect of each is seen alone.
    // Without short texts the definition still counts as found and the text keeps its old value.
    SetShortTextTable(nullptr);
    TCtlgDefinitionData d = Prefilled();
    EXPECT_TRUE(GetCtlgDefinitionData(10, d)) << "no short texts: a missing name";
    EXPECT_EQ(d.CtlgDefinition.CtlgID.str(), "DIN-A");
    EXPECT_EQ(d.Texte.Text.str(), "pre");

    SetCtlgDefinitionTable(nullptr);
    const TCtlgDefinitionData before = Prefilled();
    // The first lookup has already written to d, so it is filled afresh. Without the definition
    // table the lookup must fail before it writes a single byte.
    d = before;
    EXPECT_FALSE(GetCtlgDefinitionData(10, d));
    EXPECT_TRUE(SameBytes(d, before));
}

// The reference embedding's stand-in tables: one registry row per kind and letter, made on the
// databases of their slots and assigned, and gone (slots empty) with the embedding.
TEST_F(CtlgDefinitionLookup, TheEmbeddingsStandInTables)
{
    // The insert reports false for a pair that is already in the set. Kind and letter together
    // must be unique because ItemByKey, used below, finds a row by exactly these two.
    std::set<std::pair<char, char>> seen;
    for (const TReferenceTableEntry& row : ReferenceTableRows())
        EXPECT_TRUE(seen.insert({row.DbKind, row.TableLetter}).second) << row.DbKind << row.TableLetter;
    struct Want {
        char kind, letter;
        std::int32_t length;
        TStdTBClass cls;
    };
    for (const Want& w : {Want{'B', 'D', 424, &kTTbCtlgDefinitionClass}, Want{'C', 'S', 311, &kTTbShortTextClass},
                          Want{'L', 'I', 64, &kTTbCtlgMappingClass}, Want{'A', 'K', 128, &kTTbUpCompLabelClass}}) {
        const ComPtr<IRegisterTableProviderItem> item = install_.Embedding().Tables().ItemByKey(w.kind, w.letter);
        ASSERT_TRUE(item) << w.kind << w.letter;
        EXPECT_EQ(item->RecordLength(), w.length);
        EXPECT_EQ(item->TableClass(), w.cls);
    }
    const std::pair<ComPtr<IStdTB>, char> assigned[] = {
        {CtlgDefinitionTable(), 'B'}, {ShortTextTable(), 'C'}, {UpCompLabelTable(), 'A'}};
    for (const auto& [table, kind] : assigned) {
        ASSERT_TRUE(table) << kind;
        EXPECT_EQ(table->Db()->GetDbTyp(), kind);
    }
    // The short text's key: IdRef, RefType, IdLang as SmallIntToKey writes it.
    TShortText text = InitialRecord<TShortText>();
    // The expected key reads from the left: 12 padded with zeros, the digit 1 for the reference
    // type, then -3 as a sign and five digits.
    text.IdRef = 12;
    text.RefType = TShortTextType::sttCtlgDefinition;
    text.IdLang = -3;
    std::vector<std::uint8_t> buffer(sizeof text);
    std::memcpy(buffer.data(), &text, sizeof text);
    // The index argument is the character '1' with its high bit set, the same value the fixture
    // passes when it stores a record.
    EXPECT_EQ(ShortTextTable()->GetKey(buffer.data(), static_cast<char>('1' | 0x80), false).str(), "000000000121-00003");
    {
        // A second embedding takes over the catalogue slot while the fixture's own is still alive.
        // The block sets the end of its life: leaving it empties the slot and does not bring the
        // fixture's table back.
        TReferenceEmbedding other;
        const std::string folder = root_ + "/other/";
        std::filesystem::create_directories(folder);
        TStdDb* db = other.OpenGlobalDb(TGlobalDbSlot::GlobalDbKat, folder, "KAT");
        ASSERT_NE(db, nullptr);
        // Comparing the database objects proves that the table in the slot was made anew on the
        // second embedding's database and is not the fixture's earlier one.
        EXPECT_EQ(CtlgDefinitionTable()->Db()->GetAsObject(), db);
    }
    EXPECT_FALSE(CtlgDefinitionTable()) << "emptied with the embedding that made it";
}

// --- value mapper ---------------------------------------------------------------------------------

class TCtlgEntry : public TInterfacedImpl<ICtlgMapItem> {
public:
    TCtlgEntry(std::string ACaption, TExtCtlgType AExt, TIntCtlgColumnType AInt)
        : FCaption(std::move(ACaption)), FExt(AExt), FInt(AInt)
    {
    }
    std::string Caption() override { return FCaption; }
    std::string Description() override { return {}; }
    TExtCtlgType ExtType() override { return FExt; }
    TIntCtlgColumnType IntType() override { return FInt; }

private:
    std::string FCaption;
    TExtCtlgType FExt;
    TIntCtlgColumnType FInt;
};

class TUpCompEntry : public TInterfacedImpl<IUpCompMapItem> {
public:
    // The external index comes before the internal one, so Entry<TUpCompEntry>("Lohn", 10, 1) maps
    // external 10 to internal 1.
    TUpCompEntry(std::string ACaption, std::int32_t AExt, std::int32_t AInt)
        : FCaption(std::move(ACaption)), FExt(AExt), FInt(AInt)
    {
    }
    std::string Caption() override { return FCaption; }
    std::int32_t ExtIndex() override { return FExt; }
    std::int32_t IntIndex() override { return FInt; }

private:
    std::string FCaption;
    std::int32_t FExt, FInt;
};

// Mappings whose loader delivers a fixed list: an entry of the other kind first, so that each
// lookup has to skip it, then the entries; the loads are counted.
template <class M>
class TLoadedMapping : public M {
public:
    using M::M;
    // The list is cleared first so that a second load replaces the entries instead of doubling
    // them. The null entry at the front checks that lookups pass over empty slots. The base is a
    // template parameter, hence the this-> before its members.
    bool LoadMaps() override
    {
        ++Loads;
        this->Entries().clear();
        this->Entries().push_back(nullptr);
        for (const ComPtr<IInterface>& e : Fixed) this->Entries().push_back(e);
        return true;
    }
    // Has to be filled before the first lookup, because that lookup triggers the load. The list is
    // copied out, not moved, so a later load can deliver the same objects again.
    std::vector<ComPtr<IInterface>> Fixed;
    int Loads = 0;
};

// Hands the new object straight to a ComPtr, which then owns it. The cast fixes the base through
// which the object becomes an IInterface.
template <class T, class... A>
ComPtr<IInterface> Entry(A... Args)
{
    return ComPtr<IInterface>(static_cast<TInterfacedObject*>(new T(Args...)));
}

TEST(ValueMapperLookups, WithoutEntriesEveryLookupGivesItsNoMatchAnswer)
{
    TValueMapper mapper(nullptr);
    TCtlgMapping& ctlg = mapper.CtlgMapper();
    TUpCompMapping& up = mapper.UpCompMapper();
    EXPECT_EQ(ctlg.GetExtCtlgForIntCtlg(TIntCtlgColumnType::ictCtlg3), TExtCtlgType::ectUnused);
    EXPECT_EQ(ctlg.GetIntCtlgForExtCtlg(TExtCtlgType::ectLocality, ""), TIntCtlgColumnType::ictUnused);
    EXPECT_EQ(ctlg.GetMappedIntCtlgType(5), 0);
    EXPECT_EQ(ctlg.GetCtlgCaption(TIntCtlgColumnType::ictCtlg1), "");
    EXPECT_EQ(up.GetCaptionForIntIndex(7), "");
    // An index without an entry comes back unchanged, 7 for 7, in both directions. The two label
    // lookups further down have no index to hand back and answer -1 instead.
    EXPECT_EQ(up.GetExtIndexForIntIndex(7), 7);
    EXPECT_EQ(up.GetIntIndexForExtIndex(7), 7);
    EXPECT_EQ(up.GetIntIndexForLblUpCompCaption("Löhne"), -1);
    EXPECT_EQ(up.GetIntIndexForLblUpCompType(2), -1);
    EXPECT_TRUE(ctlg.HasMaps() && up.HasMaps()) << "loaded (empty) on the first lookup";
    EXPECT_EQ(ctlg.GetMaps().size(), 0u);
}

TEST(ValueMapperLookups, EntriesOfTheMappingsKindAnswerTheFirstMatch)
{
    TLoadedMapping<TCtlgMapping> ctlg(nullptr);
    // Order matters here: two entries share ectLocality and two share ictCtlg3, so the expected
    // answers hold for the first match alone. The leading entry has internal index 3 as well, and
    // would be mistaken for ictCtlg3 if its kind were not checked.
    ctlg.Fixed = {
        Entry<TUpCompEntry>("other kind", 1, 3),
        Entry<TCtlgEntry>("Orte", TExtCtlgType::ectLocality, TIntCtlgColumnType::ictCtlg3),
        Entry<TCtlgEntry>("Gewerke", TExtCtlgType::ectLocality, TIntCtlgColumnType::ictCtlg4),
        Entry<TCtlgEntry>("DIN", TExtCtlgType::ectDIN276_06, TIntCtlgColumnType::ictCtlg3),
    };
    EXPECT_EQ(ctlg.GetExtCtlgForIntCtlg(TIntCtlgColumnType::ictCtlg3), TExtCtlgType::ectLocality);
    EXPECT_EQ(ctlg.GetExtCtlgForIntCtlg(TIntCtlgColumnType::ictCtlg9), TExtCtlgType::ectUnused);
    EXPECT_EQ(ctlg.GetIntCtlgForExtCtlg(TExtCtlgType::ectLocality, ""), TIntCtlgColumnType::ictCtlg3);
    // A caption that is not empty must match too, and exactly: "Gewerke" picks the second locality
    // entry, while "gewerke" finds nothing. With an empty caption the type alone decides.
    EXPECT_EQ(ctlg.GetIntCtlgForExtCtlg(TExtCtlgType::ectLocality, "Gewerke"), TIntCtlgColumnType::ictCtlg4);
    EXPECT_EQ(ctlg.GetIntCtlgForExtCtlg(TExtCtlgType::ectLocality, "gewerke"), TIntCtlgColumnType::ictUnused);
    // Only the low byte of the kind is compared.
    EXPECT_EQ(ctlg.GetMappedIntCtlgType(0x300 + static_cast<int>(TExtCtlgType::ectDIN276_06)), 3);
    EXPECT_EQ(ctlg.GetCtlgCaption(TIntCtlgColumnType::ictCtlg4), "Gewerke");
    EXPECT_EQ(ctlg.Loads, 1) << "loaded once";

    TLoadedMapping<TUpCompMapping> up(nullptr);
    up.Fixed = {
        Entry<TCtlgEntry>("other kind", TExtCtlgType::ectLocality, TIntCtlgColumnType::ictCtlg1),
        Entry<TUpCompEntry>("Lohn", 10, 1),
        Entry<TUpCompEntry>("Stoff", 20, 2),
        Entry<TUpCompEntry>("Stoff 2", 30, 2),
    };
    // Internal index 2 stands twice, so forward lookups give the first entry, "Stoff" with 20. In
    // the other direction external 30 is unique and leads to 2 through the second entry.
    EXPECT_EQ(up.GetCaptionForIntIndex(2), "Stoff");
    EXPECT_EQ(up.GetExtIndexForIntIndex(2), 20);
    EXPECT_EQ(up.GetIntIndexForExtIndex(30), 2);
    EXPECT_EQ(up.GetIntIndexForExtIndex(3), 3);
    EXPECT_EQ(up.Loads, 1);
    // A new bill or language drops the entries: the next lookup loads again.
    up.SetLvId(up.LvId());
    // -1 is the language a mapping starts with, so this call, like the one before it, sets the
    // value already present. Neither may drop the loaded entries.
    up.SetLanguage(-1);
    EXPECT_TRUE(up.HasMaps());
    up.SetLvId(4);
    EXPECT_FALSE(up.HasMaps());
    EXPECT_EQ(up.GetExtIndexForIntIndex(1), 10);
    up.SetLanguage(2);
    EXPECT_EQ(up.GetCaptionForIntIndex(1), "Lohn");
    // One load came from the lookups at the start, one after the new bill and one after the new
    // language. The setters themselves load nothing.
    EXPECT_EQ(up.Loads, 3);
}

TEST(ValueMapperLookups, LabelTypesByText)
{
    // The whole word must match, without trimming: "Gerät" and "Löhne " both fall to 6, the value
    // for unknown texts. Case is ignored for ASCII letters alone, so "GERäTE" gives 4 but "GERÄTE"
    // gives 6.
    const std::pair<std::string, TLblUpCompType> cases[] = {
        {"Löhne", 2}, {"stoffe", 3}, {"NACHUNTERNEHMER", 5}, {"Sonstige", 5}, {"Geräte", 4},
        {"", 6}, {"Gerät", 6}, {"GERÄTE", 6}, {"GERäTE", 4}, {"Löhne ", 6},
    };
    for (const auto& [text, type] : cases) EXPECT_EQ(TUpCompMapping::GetLblUpCompTypeForDBD(text), type) << text;
}

class ValueMapperTables : public GaebDbTest {
protected:
    // A mapping record of the column pointing at a definition, written through the mapping's
    // own table.
    static void PutMapping(IStdTbWrapper& ATable, std::int32_t AId, TIntCtlgColumnType AColumn, std::int32_t ADefinition)
    {
        // The wrapper can be given to Put like a table, because Put needs nothing from it but
        // InitRec and UpDateRec.
        TCtlgMappingRecord r = InitialRecord<TCtlgMappingRecord>();
        r.Id = AId;
        r.Column = AColumn;
        r.IdCtlgDefinition = ADefinition;
        Put(ATable, r);
    }
};

TEST_F(ValueMapperTables, TheCatalogueDefinitionOfAColumn)
{
    SetLanguage(1);
    PutDefinition(10, "DIN-A");
    PutShortText(10, 1, "Kosten");
    TValueMapper mapper(nullptr);
    // The folder has to be set before the table is asked for; with an empty one GetTable gives
    // nothing.
    mapper.SetPath(project_);
    TCtlgMapping& ctlg = mapper.CtlgMapper();
    const ComPtr<IStdTbWrapper> table = ctlg.GetTable();
    ASSERT_TRUE(table);
    // Column 2 has a mapping whose definition is missing, whereas column 4 has no mapping at all
    // and lies between the mapped 3 and 5. Both ways of failing must return false and leave the
    // data as it was.
    PutMapping(*table, 1, TIntCtlgColumnType::ictCtlg2, 99);  // a definition that does not exist
    PutMapping(*table, 2, TIntCtlgColumnType::ictCtlg3, 10);
    PutMapping(*table, 3, TIntCtlgColumnType::ictCtlg5, 10);

    TCtlgDefinitionData d = Prefilled();
    ASSERT_TRUE(ctlg.GetCtlgDefinitionData(TIntCtlgColumnType::ictCtlg3, d));
    EXPECT_EQ(d.CtlgDefinition.CtlgID.str(), "DIN-A");
    EXPECT_EQ(d.Texte.Text.str(), "Kosten");
    for (TIntCtlgColumnType column : {TIntCtlgColumnType::ictCtlg2, TIntCtlgColumnType::ictCtlg4,
                                      TIntCtlgColumnType::ictUnused, TIntCtlgColumnType::ictCtlg10}) {
        SCOPED_TRACE(static_cast<int>(column));
        const TCtlgDefinitionData before = Prefilled();
        d = before;
        EXPECT_FALSE(ctlg.GetCtlgDefinitionData(column, d));
        EXPECT_TRUE(SameBytes(d, before));
    }
}

TEST_F(ValueMapperTables, TheSameFolderKeepsTheWrappersAnotherReleasesThem)
{
    TValueMapper mapper(nullptr);
    mapper.SetLvID(7);
    mapper.SetPath(project_);
    TCtlgMapping& ctlg = mapper.CtlgMapper();
    TUpCompMapping& up = mapper.UpCompMapper();
    EXPECT_EQ(up.LvId(), 7) << "made with the mapper's bill";
    EXPECT_EQ(up.Language(), -1);
    // Holding this reference keeps the first wrapper alive to the end of the test. Its address
    // therefore cannot be reused, which makes the later comparison with the new wrapper
    // meaningful.
    const ComPtr<IStdTbWrapper> first = ctlg.GetTable();
    ASSERT_TRUE(first && up.GetTable());
    // The result does not matter; the lookup is made to load the entries, so that the checks below
    // can see whether they survive.
    up.GetExtIndexForIntIndex(1);

    mapper.SetPath(project_);
    mapper.SetPath(project_.substr(0, project_.size() - 1));  // the same folder without its delimiter
    EXPECT_TRUE(ctlg.HasTable() && up.HasTable() && up.HasMaps());
    EXPECT_EQ(ctlg.GetTable().get(), first.get());
    mapper.SetLvID(8);
    EXPECT_EQ(up.LvId(), 8);
    EXPECT_TRUE(up.HasTable()) << "a new bill keeps the wrapper";
    EXPECT_FALSE(up.HasMaps());

    mapper.SetPath(working_);
    EXPECT_EQ(ctlg.Path(), working_);
    EXPECT_EQ(up.Path(), working_);
    EXPECT_FALSE(ctlg.HasTable() || up.HasTable());
    const ComPtr<IStdTbWrapper> next = ctlg.GetTable();
    ASSERT_TRUE(next);
    EXPECT_NE(next.get(), first.get());
    EXPECT_EQ(SamePath(next->Db()->GetDbPath(), working_), true) << next->Db()->GetDbPath();
}

// Directory iteration has no fixed order, so the names go into a sorted set that can be compared
// directly. Subfolders are listed by name but not entered.
std::set<std::string> FolderNames(const std::filesystem::path& AFolder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(AFolder)) names.insert(e.path().filename().string());
    return names;
}

TEST_F(ValueMapperTables, AnEmptyFolderFailsTheAssertionAndOpensNothing)
{
    // An empty path would resolve against the current folder, so that is where a wrongly opened
    // table would leave files behind.
    const std::set<std::string> before = FolderNames(std::filesystem::current_path());
    TValueMapper mapper(nullptr);
    TCtlgDefinitionData d = Prefilled();
    EXPECT_FALSE(mapper.CtlgMapper().GetCtlgDefinitionData(TIntCtlgColumnType::ictCtlg1, d));
    EXPECT_FALSE(mapper.UpCompMapper().GetTable());
    const std::vector<std::string> texts = ui_.Texts();
    // Two calls, two messages: each attempt without a folder reports for itself. The assertion
    // also guards the access to the first text.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("path not assigned"), std::string::npos) << texts[0];
    EXPECT_EQ(FolderNames(std::filesystem::current_path()), before);
}

TEST_F(ValueMapperTables, AMissingTemplateRaisesFromTheWrapper)
{
    // The fixture has put a template into this slot, so it must be emptied first. With the path
    // set, the folder guard is passed and the failure comes from the wrapper, as an exception and
    // not as a false result.
    SetGlobalDb(TGlobalDbSlot::GlobalDbCtlgMapping, nullptr);
    TValueMapper mapper(nullptr);
    mapper.SetPath(project_);
    TCtlgDefinitionData d = Prefilled();
    EXPECT_THROW(mapper.CtlgMapper().GetCtlgDefinitionData(TIntCtlgColumnType::ictCtlg1, d), EStdTbWrapper);
}

TEST_F(ValueMapperTables, TheProjectMakesItsMapperOnTheFirstRead)
{
    // Must run before the mapper is first read: without it the project has no factory and gives
    // null, as the last check shows.
    ValueMapperInitialization();
    auto settings = TBaseObjectData::New<TProjectDataImpl>(false);
    settings->SetPath(project_);
    auto* mapper = dynamic_cast<TValueMapper*>(settings->ValueMapper());
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(settings->ValueMapper(), mapper);
    EXPECT_EQ(mapper->Owner(), settings.get());
    EXPECT_EQ(mapper->Path(), settings->Path());
    EXPECT_EQ(mapper->LvID(), DK_L_NULL);
    EXPECT_FALSE(mapper->HasCtlgMapper() || mapper->HasUpCompMapper());
    ValueMapperFinalization();
    // A fresh project is needed here because the first one already holds its mapper and would not
    // show that the factory is gone.
    EXPECT_EQ(TBaseObjectData::New<TProjectDataImpl>(false)->ValueMapper(), nullptr);
}

}  // namespace
}  // namespace kw

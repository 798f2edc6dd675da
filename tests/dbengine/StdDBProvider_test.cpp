// The database provider: finding and making databases by folder and kind, tables through the
// table registry, record objects over table records, the update bracket and closing the listed
// databases.
#include "c_StdDBProvider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DateTime.h"
#include "FakeProjectData.h"
#include "FolderDb.h"
#include "KwTextConvert.h"
#include "ProbeTable.h"
#include "TempInstallation.h"
#include "io_Q32.h"
#include "std_db.h"
#include "tb_Info.h"

namespace kw {
namespace {

using kwtest::TFolderDb;
using kwtest::TTbProbe;

// Records the folders the project manager is asked to close.
class TClosingProjects : public kwtest::TFakeProjectManager {
public:
    void CloseProject(const std::string& APath) override { closed.push_back(APath); }
    std::vector<std::string> closed;
};

class StdDBProviderTest : public ::testing::Test {
protected:
    // The members, including install_ and the registry reached through it, exist before this body
    // runs. The provider must be initialized before StdDbProvider() is asked for it, and the probe
    // table is registered last so that every test finds its letter.
    StdDBProviderTest()
    {
        StdDBProviderInitialization();
        provider_ = StdDbProvider();
        kwtest::RegisterProbeTable(install_.Embedding());
    }
    // Teardown runs in dependency order: list, databases, the fixture's provider reference, then
    // the two finalizations.
    ~StdDBProviderTest() override
    {
        // Emptied first, because the list may still name databases that the next line releases,
        // and in one test the address of a local int that is already gone.
        provider_->QDataBases().clear();
        for (TStdDb* db : dbs_) db->ReleaseObject();
        provider_ = nullptr;
        StdDBProviderFinalization();
        StdDbFinalization();
    }

    // A database of the kind in the folder, owned by the fixture; listed when asked.
    TFolderDb* MakeDb(const std::string& folder, char kind = 'A', bool listed = true)
    {
        // The '3' is the index count; the template test reads it back through GetIndexCount.
        auto* db = new TFolderDb("PROJ", nullptr, kind, '3', 89);
        db->SetFolder(folder);
        dbs_.push_back(db);
        // Tests that call DbOpen pass false here, since opening lists the database by itself.
        if (listed) provider_->QDataBases().push_back(db);
        return db;
    }
    // Hands a database made by the provider to the fixture. Enter each object once only, as the
    // destructor releases every entry of dbs_.
    void Own(TStdDb* db) { dbs_.push_back(db); }

    // Must stay declared before root_, which is initialized from it. Members are destroyed in
    // reverse, so the temporary folder also outlives provider_.
    kwtest::TempInstallation install_;
    std::string root_ = install_.Root().path().string();
    ComPtr<IStdDBProvider> provider_;
    std::vector<TStdDb*> dbs_;
};

TEST_F(StdDBProviderTest, FindDataBaseMatchesFolderAndKindAndCountsEveryCall)
{
    TFolderDb* a = MakeDb(root_ + "/Proj/");
    TFolderDb* later = MakeDb(root_ + "/Proj/");  // the search runs from the last entry
    // Listed last on purpose: a search from the end that ignored the kind would return this one
    // instead of `later`.
    MakeDb(root_ + "/Proj/", 'G');
    struct Case {
        std::string folder;
        char kind;
        bool found;
    };
    // The near misses cover both prefix directions: "/Proj/Sub/" begins with a listed folder, and
    // "/Pro/" is cut short of one. The last row has the right folder but a kind that nobody
    // listed.
    const Case cases[] = {
        {root_ + "/Proj/", 'A', true},
        {root_ + "/Proj", 'A', true},           // the trailing delimiter does not matter
        {root_ + "\\Proj\\", 'A', true},        // nor does the kind of delimiter
        {root_ + "/proj/", 'A', false},         // folders differing in case are two projects
        {root_ + "/Proj/Sub/", 'A', false},
        {root_ + "/Pro/", 'A', false},
        {root_ + "/Proj/", 'B', false},
    };
    // The count is read, not assumed. Each hit must add exactly one reference, so the three hits
    // below raise it by three.
    std::int32_t expected = later->GetReferenceCount();
    for (const Case& c : cases) {
        TStdDb* found = provider_->FindDataBase(c.folder, c.kind, nullptr);
        if (c.found) {
            EXPECT_EQ(found, later) << c.folder;
            EXPECT_EQ(later->GetReferenceCount(), ++expected) << c.folder;
        } else {
            EXPECT_EQ(found, nullptr) << c.folder << ' ' << c.kind;
        }
    }
    // This database matches the same folder and kind but is never handed out, so it keeps only the
    // reference it was created with.
    EXPECT_EQ(a->GetReferenceCount(), 1);
    // The same folder with the other kind finds the database of that kind.
    TStdDb* g = provider_->FindDataBase(root_ + "/Proj", 'G', nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetDbTyp(), 'G');
}

// Both odd entries go behind the real database. As the search starts at the end, it has to pass
// the null and the foreign address before it can reach db.
TEST_F(StdDBProviderTest, FindDataBaseSkipsEntriesThatAreNoLiveDatabase)
{
    TFolderDb* db = MakeDb(root_ + "/Proj/");
    // Its address is not null, yet no TStdDb lives there, so calling a method through it would be
    // undefined. The entry has to be recognised without treating it as an object.
    int notADatabase = 0;
    provider_->QDataBases().push_back(reinterpret_cast<TStdDb*>(&notADatabase));
    provider_->QDataBases().push_back(nullptr);
    EXPECT_EQ(provider_->FindDataBase(root_ + "/Proj/", 'A', nullptr), db);
    EXPECT_TRUE(provider_->DatabaseAlive(db));
}

TEST_F(StdDBProviderTest, AMissingDatabaseIsMadeFromTheTemplateUnopenedAndUnlisted)
{
    // Left unlisted so that the list stays empty for the whole test and no search can hit the
    // template itself.
    TFolderDb* templ = MakeDb(root_ + "/Template/", 'A', false);
    EXPECT_EQ(provider_->FindDataBase(root_ + "/Other/", 'A', nullptr), nullptr);
    EXPECT_EQ(provider_->CreateDataBase(root_ + "/Other/", nullptr), nullptr);

    TStdDb* made = provider_->FindDataBase(root_ + "/Other/", 'A', templ);
    ASSERT_NE(made, nullptr);
    // The single reference checked below belongs to the caller, so the fixture takes over
    // releasing it.
    Own(made);
    EXPECT_NE(made, templ);
    EXPECT_NE(dynamic_cast<TFolderDb*>(made), nullptr);  // the template's class
    EXPECT_EQ(made->GetReferenceCount(), 1);
    EXPECT_EQ(made->GetDbTyp(), 'A');
    EXPECT_EQ(made->GetIndexCount(), '3');
    EXPECT_FALSE(made->GetDbOffen());
    EXPECT_FALSE(provider_->DatabaseAlive(made));
    EXPECT_TRUE(provider_->QDataBases().empty());

    const ComPtr<IStdDB> viaInterface = provider_->FindCreateDataBase(root_ + "/Third/", 'A', templ);
    ASSERT_TRUE(viaInterface);
    // The fixture needs the object behind the interface. The local interface pointer goes at the
    // end of the test body, before the destructor releases that object.
    Own(viaInterface->GetAsObject());
    // The database made for this folder is still alive, but it was never listed, so without a
    // template there is nothing to find or to copy.
    EXPECT_FALSE(provider_->FindCreateDataBase(root_ + "/Third/", 'A', nullptr));
}

TEST_F(StdDBProviderTest, UpdateBracketsSwitchTableChangeDetection)
{
    // Off from the provider's creation until the end of the first bracket.
    EXPECT_FALSE(provider_->GetDoTableStampList());
    struct Step {
        bool begin;
        bool stampListAfter;
    };
    // Brackets nest: after two begins the first end leaves detection off and the second turns it
    // on. The surplus end leaves no debt behind, because the single begin after it switches
    // detection off at once.
    const Step steps[] = {
        {true, false}, {true, false}, {false, false}, {false, true},
        {false, true},  // one end too many changes nothing
        {true, false}, {false, true},
    };
    for (const Step& s : steps) {
        if (s.begin)
            provider_->BeginUpdate();
        else
            provider_->EndUpdate();
        EXPECT_EQ(provider_->GetDoTableStampList(), s.stampListAfter);
    }
}

TEST_F(StdDBProviderTest, CloseQDataBasesOfAFolderKeepsThemListed)
{
    // Nothing passes this object to the provider, yet the test reads its list afterwards, so it
    // has to be alive before the closing run starts.
    TClosingProjects projects;
    TFolderDb* inFolder = MakeDb(root_ + "/Proj/");
    TFolderDb* other = MakeDb(root_ + "/Other/");
    provider_->CloseQDataBases(root_ + "/Proj", true);
    ASSERT_EQ(provider_->QDataBases().size(), 2u);
    EXPECT_TRUE(provider_->DatabaseAlive(inFolder));
    EXPECT_TRUE(provider_->DatabaseAlive(other));
    EXPECT_EQ(inFolder->GetDbPath(), root_ + "/Proj/");  // only the full run resets folders
    // One request for the whole folder, with the path as the caller wrote it, without a trailing
    // delimiter.
    EXPECT_EQ(projects.closed, std::vector<std::string>{root_ + "/Proj"});
}

TEST_F(StdDBProviderTest, CloseQDataBasesWithoutFolderEmptiesTheListAndFreesNothing)
{
    TClosingProjects projects;
    // Each pass makes two new databases, because the pass before has emptied the list. The fixture
    // releases all four at the end.
    for (const bool resetPath : {false, true}) {
        TFolderDb* a = MakeDb(root_ + "/Proj/");
        TFolderDb* b = MakeDb(root_ + "/Other/");
        provider_->CloseQDataBases("", resetPath);
        EXPECT_TRUE(provider_->QDataBases().empty());
        for (TFolderDb* db : {a, b}) {
            // The list only points at its databases. Dropping the entries must leave the objects
            // valid, or the fixture would release them a second time.
            EXPECT_TRUE(IsValidObjectOf(db, TValidObjectKind::Database));
            EXPECT_FALSE(db->GetForceRegistry());
        }
        // Setting an empty folder changes nothing, so the reset keeps it too.
        EXPECT_EQ(a->GetDbPath(), root_ + "/Proj/");
    }
    // The project manager is asked only when a folder is named.
    EXPECT_TRUE(projects.closed.empty());
}

TEST_F(StdDBProviderTest, CloseQDataBasesClosesOpenDatabasesWithForce)
{
    TClosingProjects projects;
    // These databases are really opened, so their folders are made on disk first; the tests above
    // only compare paths.
    std::filesystem::create_directories(root_ + "/Proj");
    std::filesystem::create_directories(root_ + "/Other");
    // Two databases share one folder, which shows that a run by folder goes on after its first
    // match.
    TFolderDb* inFolder = MakeDb(root_ + "/Proj/", 'A', false);
    TFolderDb* second = MakeDb(root_ + "/Proj/", 'A', false);
    TFolderDb* other = MakeDb(root_ + "/Other/", 'A', false);
    for (TFolderDb* db : {inFolder, second, other}) ASSERT_TRUE(db->DbOpen(db->InfoTable()));
    ASSERT_EQ(provider_->QDataBases().size(), 3u);  // the opening listed them

    provider_->CloseQDataBases(root_ + "/Proj/", false);
    EXPECT_FALSE(inFolder->GetDbOffen());
    EXPECT_FALSE(second->GetDbOffen());
    EXPECT_TRUE(other->GetDbOffen());
    EXPECT_EQ(provider_->QDataBases().size(), 3u);

    // An empty folder means every listed database, so this run reaches the one that the run by
    // folder left open.
    provider_->CloseQDataBases("", false);
    EXPECT_FALSE(other->GetDbOffen());
    EXPECT_TRUE(provider_->QDataBases().empty());
}

TEST_F(StdDBProviderTest, ClosingRunsAreLoggedOnlyBehindTheDiagnosticsSwitch)
{
    kwtest::TFakeConfigValues config;
    config.objekt = root_ + "/Obj/";
    std::filesystem::create_directories(config.objekt);
    const std::string logFile = config.objekt + kDbCloseLogFileName;
    std::filesystem::create_directories(root_ + "/Proj");
    TFolderDb* db = MakeDb(root_ + "/Proj/", 'A', false);
    ASSERT_TRUE(db->DbOpen(db->InfoTable()));
    // Taken while the database is open; the log line expected for it is built from this text
    // further down.
    const std::string text = db->DbDataObject()->GetText();

    provider_->CloseQDataBases(root_ + "/Proj/", false);
    EXPECT_FALSE(std::filesystem::exists(logFile));

    // Existing content shows that the log is appended to: this line must still come first
    // afterwards.
    kwtest::WriteFileBytes(logFile, "earlier run\r\n");
    // A program-wide variable, so it is switched off again right after the two logged runs to keep
    // other tests unaffected.
    DbDiagnosticsEnabled = true;
    ASSERT_TRUE(db->DbOpen(db->InfoTable()));
    provider_->CloseQDataBases(root_ + "/Proj/", false);
    provider_->CloseQDataBases(root_ + "/Nothing/", false);
    DbDiagnosticsEnabled = false;

    std::vector<std::string> lines;
    const std::string bytes = kwtest::ReadFileBytes(logFile);
    // Splits at each CR LF and drops any rest without one. For "earlier run" the break is found at
    // 11, so the next search starts at 13.
    for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    // One line from before, three from the run that closed a database (start, database, end) and
    // two from the run that met none.
    ASSERT_EQ(lines.size(), 6u) << bytes;
    EXPECT_EQ(lines[0], "earlier run");
    const std::string stamp = "[" + DateTimeToStr(Now(), CurrentTextFormat()) + "] - ";  // the clock stands
    EXPECT_EQ(lines[1], stamp + "Start CloseQDataBases");
    EXPECT_EQ(lines[2], stamp + text + " - [0 ms]");
    EXPECT_EQ(lines[3], stamp + "Ende CloseQDataBases [0 ms]");
    EXPECT_EQ(lines[4], stamp + "Start CloseQDataBases");  // a run that handled no database
    EXPECT_EQ(lines[5], stamp + "Ende CloseQDataBases [0 ms]");
}

TEST_F(StdDBProviderTest, FindTableCreatesThroughTheRegistryOnce)
{
    TFolderDb* db = MakeDb(root_ + "/Proj/");
    // Starts as true so that the checks below prove the call writes false even when it returns no
    // table.
    bool isNew = true;
    EXPECT_EQ(provider_->FindTable(db, 'Q', isNew), nullptr);  // no table, no entry
    EXPECT_FALSE(isNew);
    EXPECT_EQ(provider_->FindTable(nullptr, kwtest::kProbeLetter, isNew), nullptr);
    EXPECT_FALSE(isNew);

    TStdTB* made = provider_->FindTable(db, kwtest::kProbeLetter, isNew);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_NE(dynamic_cast<TTbProbe*>(made), nullptr);
    EXPECT_EQ(db->GetTable(kwtest::kProbeLetter), made);  // it registered itself
    EXPECT_EQ(made->TbRecLen(), kwtest::kProbeRecLen);

    EXPECT_EQ(provider_->FindTable(db, kwtest::kProbeLetter, isNew), made);
    EXPECT_FALSE(isNew);
    bool interfaceNew = true;
    ComPtr<IStdTB> asInterface = provider_->FindCreateTable(db, kwtest::kProbeLetter, interfaceNew);
    ASSERT_TRUE(asInterface);
    EXPECT_EQ(asInterface->TableObject(), made);
    EXPECT_FALSE(interfaceNew);
    // The interface reference is given up before the object is released, and the table goes before
    // the fixture releases its database.
    asInterface.reset();
    made->ReleaseObject();
}

TEST_F(StdDBProviderTest, FindCreateTableOverTheDatabaseInterface)
{
    TFolderDb* db = MakeDb(root_ + "/Proj/");
    bool isNew = true;
    // The cast selects the overload taking the interface; the test above uses the one taking the
    // database object.
    EXPECT_FALSE(provider_->FindCreateTable(static_cast<IStdDB*>(nullptr), 'P', isNew));
    EXPECT_FALSE(isNew);
    EXPECT_FALSE(provider_->FindCreateTable(static_cast<IStdDB*>(db), 'Q', isNew));
    EXPECT_FALSE(isNew);

    ComPtr<IStdTB> made = provider_->FindCreateTable(static_cast<IStdDB*>(db), 'P', isNew);
    ASSERT_TRUE(made);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(made->TbTyp(), 'P');
    ComPtr<IStdTB> again = provider_->FindCreateTable(static_cast<IStdDB*>(db), 'P', isNew);
    EXPECT_EQ(again->TableObject(), made->TableObject());
    EXPECT_FALSE(isNew);
    // Fetched while an interface is still held, because after the two resets there is no other way
    // to reach the table for its release.
    TStdTB* table = made->TableObject();
    made.reset();
    again.reset();
    table->ReleaseObject();
}

// --- record objects over table records ------------------------------------------------

struct IProbeRecord : IAvaRecord {
    // This id links the two registries: a table registry entry names it, and the record-class
    // registry is searched by it.
    static constexpr GUID iid = MakeGuid("{0B1D5E0C-3F1A-4C52-9E0B-6A7C1D2E3F40}");
};

// A record object viewing the caller's buffer.
class TProbeRecordView : public TInterfacedImpl<IProbeRecord> {
public:
    // Keeps the address without copying, so the buffer has to outlive the view.
    TProbeRecordView(void* p, std::int32_t size) : p_(p), size_(size) {}
    // A record object answers its own record interface and the one it derives from.
    HRESULT QueryInterface(const GUID& riid, void** obj) override
    {
        // A null obj skips this branch and is left to the base class, like every other id.
        if (obj && SameGuid(riid, IAvaRecord::iid)) {
            *obj = static_cast<IAvaRecord*>(this);
            // The pointer handed out carries a reference of its own, which the receiver releases.
            AddRef();
            return S_OK;
        }
        return TInterfacedImpl<IProbeRecord>::QueryInterface(riid, obj);
    }
    void* RecordPointer() override { return p_; }
    std::int32_t RecordSize() override { return size_; }
    // The comparisons, Initialize and Assign are plain stubs; the tests look only at the pointer
    // and the size.
    bool IsEqual(const void*) override { return false; }
    bool IsEqual(IAvaRecord*) override { return false; }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord*) override {}

    // Static, so that its address fits the plain function pointer in the class description below.
    static ComPtr<IAvaRecord> OnBuffer(void* p, std::int32_t size)
    {
        return ComPtr<IAvaRecord>(static_cast<IProbeRecord*>(new TProbeRecordView(p, size)));
    }

private:
    void* p_;
    std::int32_t size_;
};

const TAvaRecordClassInfo kProbeRecordClass{"TAvaProbeRecord", &TProbeRecordView::OnBuffer, nullptr};

// A record-class registry with the probe record class under its GUID.
class TProbeRecordClasses : public TInterfacedImpl<IRegisterRecordProvider> {
public:
    class TItem : public TInterfacedImpl<IRegisterRecordProviderItem> {
    public:
        TAvaRecordClass RecordClass() override { return &kProbeRecordClass; }
        GUID RecordGUID() override { return IProbeRecord::iid; }
        ComPtr<IAvaRecord> GetAvaRecord() override { return nullptr; }
    };
    void RegisterRecord(TAvaRecordClass, const GUID&) override {}
    ComPtr<IRegisterRecordProviderItem> FindByClass(TAvaRecordClass) override { return nullptr; }
    ComPtr<IRegisterRecordProviderItem> FindByGUID(const GUID& g) override
    {
        // Counted before the comparison, so a search for an unknown id shows up too. The table
        // test relies on that.
        ++lookups;
        return SameGuid(g, IProbeRecord::iid) ? ComPtr<IRegisterRecordProviderItem>(new TItem) : nullptr;
    }
    int lookups = 0;
};

// Global because kProbeClasses holds plain function pointers, which cannot carry an object. A test
// fills it before installing kProbeClasses and clears it after putting the previous classes back.
ComPtr<TProbeRecordClasses> g_classes;
ComPtr<IRegisterRecordProvider> ProbeRegistry() { return ComPtr<IRegisterRecordProvider>(g_classes.get()); }
ComPtr<IAvaRecord> CreateOverBuffer(TAvaRecordClass c, void* p, std::int32_t size)
{
    // A missing class, or one without a creation function, yields an empty record instead of a
    // call through null.
    return c && c->CreateOnBuffer ? c->CreateOnBuffer(p, size) : nullptr;
}
const TStdDbRecordClasses kProbeClasses{ProbeRegistry, CreateOverBuffer};

TEST_F(StdDBProviderTest, GetAvaRecordByTableViewsTheCallersBuffer)
{
    g_classes = ComPtr<TProbeRecordClasses>(new TProbeRecordClasses);
    TFolderDb* db = MakeDb(root_ + "/Proj/");
    auto* probe = new TTbProbe(db);
    ComPtr<IStdTB> table;
    probe->QueryInterface(IStdTB::iid, reinterpret_cast<void**>(table.put()));
    std::uint8_t buffer[kwtest::kProbeRecLen] = {};

    // Without the table layer's record classes nothing can be made.
    EXPECT_FALSE(provider_->GetAvaRecordByTable(table.get(), buffer, sizeof buffer));

    // The registry entry names no record class the record-class registry knows.
    const TStdDbRecordClasses* previous = SetStdDbRecordClasses(&kProbeClasses);
    EXPECT_FALSE(provider_->GetAvaRecordByTable(table.get(), buffer, sizeof buffer));
    // Exactly one search: the call made before the classes were installed could not reach this
    // registry.
    EXPECT_EQ(g_classes->lookups, 1);

    // Same kind and letter as the fixture's registration, but now with an id that the record-class
    // registry knows. The successful call below shows that the later entry is the one used.
    TReferenceTableEntry entry{'A', kwtest::kProbeLetter, kwtest::kProbeRecLen, &kwtest::kProbeClass,
                               IProbeRecord::iid, nullptr, nullptr};
    install_.Embedding().Tables().Register(entry);
    const ComPtr<IAvaRecord> record = provider_->GetAvaRecordByTable(table.get(), buffer, sizeof buffer);
    ASSERT_TRUE(record);
    // The same address, so whatever is written through the record lands in the caller's buffer.
    EXPECT_EQ(record->RecordPointer(), buffer);
    EXPECT_EQ(record->RecordSize(), kwtest::kProbeRecLen);

    // A table letter the registry has no entry for, and no table at all.
    auto* other = new TTbProbe(db, kwtest::kProbeRecLen, kwtest::kProbeRecLen, 'Q');
    ComPtr<IStdTB> otherTable;
    other->QueryInterface(IStdTB::iid, reinterpret_cast<void**>(otherTable.put()));
    EXPECT_FALSE(provider_->GetAvaRecordByTable(otherTable.get(), buffer, sizeof buffer));
    EXPECT_FALSE(provider_->GetAvaRecordByTable(nullptr, buffer, sizeof buffer));

    // Put back before g_classes is cleared, so that no installed function can hand out an empty
    // registry.
    SetStdDbRecordClasses(previous);
    otherTable = nullptr;
    table = nullptr;
    other->ReleaseObject();
    probe->ReleaseObject();
    g_classes = nullptr;
}

TEST_F(StdDBProviderTest, RecordLookupsGoThroughTheRegistry)
{
    TFolderDb* db = MakeDb(root_ + "/Proj/");
    // Only the table registry is prepared here. No record classes are installed, so these lookups
    // must manage with the record's id alone.
    install_.Embedding().Tables().Register(
        {'A', kwtest::kProbeLetter, kwtest::kProbeRecLen, &kwtest::kProbeClass, IProbeRecord::iid, nullptr, nullptr});
    std::uint8_t buffer[kwtest::kProbeRecLen] = {};
    const ComPtr<IAvaRecord> record = TProbeRecordView::OnBuffer(buffer, sizeof buffer);

    EXPECT_EQ(provider_->FindTableClassByAvaRecordType(record.get()), &kwtest::kProbeClass);
    bool isNew = false;
    // The database has no table of this letter yet, so the lookup has to create one and report it
    // as new.
    TStdTB* table = provider_->FindTableByRecord(db, record.get(), isNew);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(table->TbTyp(), kwtest::kProbeLetter);
    EXPECT_EQ(provider_->FindTableByRecord(nullptr, record.get(), isNew), nullptr);
    EXPECT_FALSE(isNew);
    ComPtr<IStdTB> asInterface;
    table->QueryInterface(IStdTB::iid, reinterpret_cast<void**>(asInterface.put()));
    EXPECT_FALSE(provider_->CheckRecordForTable(record.get(), asInterface.get()));
    EXPECT_FALSE(provider_->CheckRecordForTable(nullptr, nullptr));
    asInterface = nullptr;
    table->ReleaseObject();
}

}  // namespace
}  // namespace kw

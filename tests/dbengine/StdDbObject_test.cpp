/*
 * Checks the database object, its tables, the state that objects of one database name share, and
 * the provider that lists and creates databases. Nothing here calls DbOpen: handles are numbers
 * set by hand, list entries are pushed by hand, and a data file, where one is needed, is a single
 * byte. Lifetimes run on reference counts. The fixture releases the databases in dbs_, while a
 * test releases the tables it makes. A shared state without a reference goes at the next lookup,
 * so tests that look it up twice call AddRefData first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ProbeTable.h"
#include "QUtils.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "KWdebug.h"
#include "PathInfo.h"
#include "c_StdDBProvider.h"
#include "c_StdTbCore.h"
#include "io_Q32.h"
#include "std_db.h"
#include "tb_Info.h"

namespace kw {
namespace {

using kwtest::TTbProbe;

// A database object whose protected state a test may look at.
class TTestDb : public TStdDb {
public:
    using TStdDb::TStdDb;
    // Lets the provider make a copy of the same class as its source: CreateDataBase with a TTestDb
    // yields a TTestDb again, which the test of new objects checks with a dynamic_cast.
    TStdDb* Create(const std::string& aFileName, const ComPtr<IAvaPathType>& aPathTyp, char aDbTyp,
                   char aDbIndexCount, std::int32_t aDbMaxIndexSize) override
    {
        return new TTestDb(aFileName, aPathTyp, aDbTyp, aDbIndexCount, aDbMaxIndexSize);
    }
    // The pointer can be null, so ask this before reading through VersionInfo().
    bool HasVersionInfo() const { return FPVersionInfo != nullptr; }
    const t_DbInfo* VersionInfo() const { return FPVersionInfo.get(); }
    // Puts a new record in place of any earlier one, so nothing but the version carries a set
    // value.
    void SetVersionInfo(std::int32_t version)
    {
        FPVersionInfo = std::make_unique<t_DbInfo>();
        FPVersionInfo->Version = version;
    }
    void SetLog(TStdDbLogList* log) { FLog = log; }
    void SetFolder(const std::string& folder) { StoreDbPath(folder); }
};

// Each test gets its own temporary installation, a freshly initialised provider unit and a list of
// databases to release at the end.
class StdDbObjectTest : public ::testing::Test {
protected:
    StdDbObjectTest() { StdDBProviderInitialization(); }
    ~StdDbObjectTest() override
    {
        // The databases go first, while the provider and the shared states still exist, because a
        // going database leaves the provider's list and closes its state. install_ is destroyed
        // after this body, so the folder outlasts them all.
        for (TStdDb* db : dbs_) db->ReleaseObject();
        StdDBProviderFinalization();
        StdDbFinalization();
    }

    // A database 'A' in the installation's own folder, owned by the fixture.
    TTestDb* MakeDb(const std::string& file = "PROJ", std::int32_t maxIndexSize = 89)
    {
        auto* db = new TTestDb(file, nullptr, 'A', '3', maxIndexSize);
        db->SetFolder(folder_);
        dbs_.push_back(db);
        return db;
    }
    void Free(TStdDb* db)
    {
        // Taken off the list before the release; otherwise the fixture's destructor would release
        // the same object a second time.
        std::erase(dbs_, db);
        db->ReleaseObject();
    }

    // Must stay ahead of folder_, whose initialiser reads the root path from it.
    kwtest::TempInstallation install_;
    std::string folder_ = install_.Root().path().string() + "/data/";
    std::vector<TStdDb*> dbs_;
};

TEST_F(StdDbObjectTest, LettersOutsideTheAlphabetHaveNoTable)
{
    TTestDb* db = MakeDb();
    auto* probe = new TTbProbe(db);
    // '@' and '[' are the direct neighbours of 'A' and 'Z' in ASCII, so they test both ends of the
    // range. The small letters show that case is not folded.
    for (char c : {'\0', '@', '[', 'a', 'z', '1'}) EXPECT_EQ(db->GetTable(c), nullptr) << int(c);
    // No explicit registration was needed: constructing the table with its database entered it
    // under its letter.
    EXPECT_EQ(db->GetTable('P'), probe);
    probe->ReleaseObject();
}

TEST_F(StdDbObjectTest, TheFirstTableOfALetterKeepsItAndTheLargestRecordLengthStays)
{
    // Registration order must not decide the database record length.
    struct Case {
        std::int32_t first, second, expected;
    };
    // The pair 65 and 80 gives 80 in either order, and the later SetDbRecLen(10) does not lower
    // it: the length grows to the largest value and stays there.
    for (const Case c : {Case{65, 80, 80}, Case{80, 65, 80}}) {
        TTestDb* db = MakeDb();
        auto* a = new TTbProbe(db, c.first, kwtest::kProbeRecLen, 'P');
        auto* b = new TTbProbe(db, c.second, kwtest::kProbeRecLen, 'Q');
        EXPECT_EQ(db->GetDbRecLen(), c.expected);
        db->SetDbRecLen(10);
        EXPECT_EQ(db->GetDbRecLen(), c.expected);
        b->ReleaseObject();
        a->ReleaseObject();
        Free(db);
    }

    TTestDb* db = MakeDb();
    // -1 means that no table has set a length yet.
    EXPECT_EQ(db->GetDbRecLen(), -1);
    auto* first = new TTbProbe(db, 100);
    // Same default letter as the first table, so the slot is taken and this one stays
    // unregistered. Its 500 therefore does not count, although it is the larger length.
    auto* second = new TTbProbe(db, 500);
    EXPECT_EQ(db->GetTable('P'), first);
    EXPECT_EQ(db->GetDbRecLen(), 100) << "a table that is not registered does not change the length";
    db->UnregisterTable(second);
    EXPECT_EQ(db->GetTable('P'), first) << "only the registered table clears its slot";
    second->ReleaseObject();
    EXPECT_EQ(db->GetTable('P'), first);
    first->ReleaseObject();
    EXPECT_EQ(db->GetTable('P'), nullptr) << "a table leaves a never-opened database when it goes";
    // A null table is accepted and ignored.
    db->RegisterTable(nullptr);
}

TEST_F(StdDbObjectTest, ATooLongKeyLengthIsReportedAndCut)
{
    // The counter runs on through the whole process, so the test compares against its value at the
    // start.
    const int before = KWdebug_AssertionCount();
    TTestDb* db = MakeDb("PROJ", 95);
    EXPECT_EQ(KWdebug_AssertionCount(), before + 1);
    // 95 is over the limit and is cut to one below it. The 89 of the next database passes
    // unchanged and without a further assertion.
    EXPECT_EQ(db->GetMaxIndexSize(), kStdDbMaxIndexSizeLimit - 1);
    EXPECT_EQ(MakeDb("PROJ2", 89)->GetMaxIndexSize(), 89);
    EXPECT_EQ(KWdebug_AssertionCount(), before + 1);
}

TEST_F(StdDbObjectTest, TheInfoTableIsMadeOnceAndTheNamesFollowFolderFileAndKind)
{
    TTestDb* db = MakeDb();
    EXPECT_EQ(db->InfoTable(), nullptr);
    // More than a check: InfoTable() is null before this call and set after it, so asking for the
    // path is what makes the info table. Moving this line would break the steps around it.
    EXPECT_EQ(db->GetDbPath(), folder_);
    TTbInfo* info = db->InfoTable();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(db->GetTable(kTbInfoLetter), info);
    EXPECT_EQ(db->GetDbRecLen(), kTbInfoDbRecLen);
    EXPECT_EQ(info->TbRecLen(), kTbInfoRecLen);
    EXPECT_EQ(info->GetLenIndex('1'), 4);
    EXPECT_EQ(info->KeyString('1').str(), "INFO");
    // Byte 4 of a record buffer holds the table's letter; GetTableByRecord finds the table of a
    // raw record by it.
    EXPECT_EQ(info->GetDbRecord()[4], kTbInfoLetter);
    info->SetLastRecPos(1234);
    EXPECT_TRUE(info->SetKeyFields('0', {}));
    // Index '0' takes no key text here: the last record position, 1234, ends up in the header's
    // RecLen. Index '2' is refused.
    EXPECT_EQ(info->Record().Header.CoreHeader.RecLen, 1234);
    EXPECT_FALSE(info->SetKeyFields('2', {}));
    db->EnsureInfoTable();
    EXPECT_EQ(db->InfoTable(), info);

    // The three names differ in the last digit alone: folder, file, ".Q", the kind 'A', then 0 for
    // data, 1 for keys and 2 for locks. The control file's name does not contain the database's
    // name.
    EXPECT_EQ(db->DataFileName(), folder_ + "PROJ.QA0");
    EXPECT_EQ(db->KeyFileName(), folder_ + "PROJ.QA1");
    EXPECT_EQ(db->LockFileName(), folder_ + "PROJ.QA2");
    EXPECT_EQ(db->ControlFileName(), folder_ + "DATA.QDC");
    // Given without a closing slash; the name built from it shows that one is added.
    db->SetFolder(install_.Root().path().string() + "/other");
    EXPECT_EQ(db->DbName(), install_.Root().path().string() + "/other/PROJ.QA");
}

TEST_F(StdDbObjectTest, ExistsKeepsATrueAnswerUntilFolderOrFileChange)
{
    TTestDb* db = MakeDb();
    // The folder has to exist before a stream can create the data file in it.
    ASSERT_EQ(CreateFolderTree(folder_), 0u);
    EXPECT_FALSE(db->GetExists());
    std::ofstream(db->DataFileName()) << "x";
    EXPECT_TRUE(db->GetExists()) << "a false answer is not kept";
    std::remove(db->DataFileName().c_str());
    // The file is gone, yet the answer stays true, because a positive answer is remembered and the
    // disk is not asked again.
    EXPECT_TRUE(db->GetExists());
    db->SetDBFile("PROJ");
    db->SetFolder(folder_);
    EXPECT_TRUE(db->GetExists()) << "setting the same values keeps the answer";
    // A really different name drops the remembered answer, so the disk is asked again. The change
    // of folder below does the same.
    db->SetDBFile("OTHER");
    EXPECT_FALSE(db->GetExists());
    std::ofstream(db->DataFileName()) << "x";
    EXPECT_TRUE(db->GetExists());
    std::remove(db->DataFileName().c_str());
    db->SetFolder(install_.Root().path().string() + "/elsewhere/");
    EXPECT_FALSE(db->GetExists());
}

TEST_F(StdDbObjectTest, EqualAsksForAnotherObjectOnTheSameHandle)
{
    TTestDb* a = MakeDb();
    TTestDb* b = MakeDb();
    // An object is not equal to itself: the question is whether a second object works on the same
    // open database.
    EXPECT_FALSE(a->Equal(a));
    EXPECT_FALSE(a->Equal(b)) << "no shared state yet";
    EXPECT_FALSE(a->Equal(nullptr));
    a->GetDbData();
    a->DbDataObject()->AddRefData();  // an unreferenced state goes at the next lookup
    b->GetDbData();
    EXPECT_EQ(a->DbDataObject(), b->DbDataObject());
    // Set through a, seen through b: both hold the one state for their common name, so the handles
    // match. The database named OTHER gets a state of its own with handle 8 and stays unequal.
    a->DbDataObject()->SetnDbHandle(7);
    EXPECT_TRUE(a->Equal(b));
    EXPECT_TRUE(b->Equal(a));
    TTestDb* c = MakeDb("OTHER");
    c->GetDbData();
    c->DbDataObject()->AddRefData();
    c->DbDataObject()->SetnDbHandle(8);
    EXPECT_FALSE(a->Equal(c));
}

TEST_F(StdDbObjectTest, TheSharedStateIsKeyedByTheDatabaseNameAndLeavesItsObservers)
{
    TTestDb* a = MakeDb();
    TTestDb* b = MakeDb();
    IStdDBData* data = a->GetDbData();
    a->DbDataObject()->AddRefData();  // an unreferenced state goes at the next lookup
    EXPECT_EQ(data->GetDBFile(), a->DbName());
    EXPECT_EQ(b->GetDbData(), data);
    EXPECT_EQ(a->GetLocked(), 0);
    EXPECT_FALSE(a->GetDbOffen());
    data->SetnDbHandle(3);
    EXPECT_TRUE(a->GetDbOffen());
    // 3 was an invented number with no open database behind it. It is put back before b goes,
    // because b's forced close works on this same state.
    data->SetnDbHandle(kStdDbNoHandle);

    // A database that goes closes the file for all (its destructor's forced close): the state
    // goes, the going database is not told (it left first), the other one lets go of it.
    Free(b);
    EXPECT_EQ(a->DbDataObject(), nullptr) << "the going state detached its observer";
    EXPECT_EQ(a->GetLocked(), 0);

    // Disconnecting leaves the state alone.
    a->GetDbData();
    // Kept in a local, since a forgets its pointer in the next step and the state must still be
    // examined.
    TStdDbData* again = a->DbDataObject();
    a->DisconnectDBData();
    EXPECT_EQ(a->DbDataObject(), nullptr);
    EXPECT_FALSE(static_cast<TAvaSubject*>(again->Subject())->HasObservers());
    // Resetting is allowed even when no state is attached.
    a->ResetData(nullptr);
}

TEST_F(StdDbObjectTest, TheProviderMakesListedDatabasesForgetAGoingState)
{
    TTestDb* a = MakeDb();
    a->GetDbData();
    TStdDbData* state = a->DbDataObject();
    // Only the provider's notice can reach it now.
    state->Subject()->Detach(static_cast<IObserver*>(a));
    // Listed by hand, as no open does it here. The provider passes the notice on to the databases
    // in this list, and with the direct observer detached that is the one way left to reach a.
    StdDbProvider()->QDataBases().push_back(a);
    GetStdDbDatas()->FreeDBdata(state);
    EXPECT_EQ(a->DbDataObject(), nullptr);
    EXPECT_TRUE(StdDbProvider()->DatabaseAlive(a));
    Free(a);
    EXPECT_TRUE(StdDbProvider()->QDataBases().empty()) << "a going database leaves the list";
}

TEST_F(StdDbObjectTest, AssignCopiesIdentityAndMarksTheCopyConverted)
{
    TTestDb* source = MakeDb("SOURCE", 40);
    source->SetFolder(folder_ + "src/");
    source->SetStandardUserLocking(true);
    source->SetDbRecLen(300);
    source->SetDBPathTyp(CoAvaPathType::Create('O'));
    // Each constructor value differs from the source's, so a value that Assign failed to copy
    // would show. MakeDb cannot be used because it fixes the kind 'A' and the count '3'.
    auto* target = new TTestDb("X", nullptr, 'B', '1', 20);
    dbs_.push_back(target);
    target->Assign(source);
    EXPECT_EQ(target->GetDBFile(), "SOURCE");
    EXPECT_EQ(target->GetDbPath(), folder_ + "src/");
    EXPECT_EQ(target->GetDbTyp(), 'A');
    EXPECT_EQ(target->GetIndexCount(), '3');
    EXPECT_EQ(target->GetMaxIndexSize(), 40);
    EXPECT_EQ(target->GetDbRecLen(), 300);
    EXPECT_TRUE(target->GetStandardUserLocking());
    EXPECT_EQ(target->GetDBPathTyp()->Key(), 'O');
    EXPECT_NE(target->GetDBPathTyp().get(), source->GetDBPathTyp().get()) << "a path kind of its own";
    // The source has no version info, but the target still gets a record, with version 0. Once the
    // source has one, its 806 is copied.
    ASSERT_TRUE(target->HasVersionInfo());
    EXPECT_EQ(target->VersionInfo()->Version, 0);

    source->SetVersionInfo(806);
    target->Assign(source);
    EXPECT_EQ(target->VersionInfo()->Version, 806);
    // Assigning itself or null must leave the object as it was.
    target->Assign(target);
    target->Assign(nullptr);
    EXPECT_EQ(target->GetDBFile(), "SOURCE");
}

TEST_F(StdDbObjectTest, NewMakesAnUnlistedObjectOfTheSameClassAndName)
{
    TTestDb* source = MakeDb("PROJ", 40);
    source->SetStandardUserLocking(true);
    ComPtr<IStdDBProvider> provider = StdDbProvider();
    TStdDb* copy = provider->CreateDataBase(folder_ + "new/", source);
    ASSERT_NE(copy, nullptr);
    // The caller owns the single reference to the new object, so it joins the fixture's list. The
    // null check above comes first because the destructor releases each entry without testing it.
    dbs_.push_back(copy);
    EXPECT_NE(dynamic_cast<TTestDb*>(copy), nullptr) << "made by the class's own constructor";
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->GetDBFile(), "PROJ") << "the numbered name is replaced by the copied one";
    EXPECT_EQ(copy->GetDbTyp(), 'A');
    EXPECT_EQ(copy->GetIndexCount(), '3');
    EXPECT_EQ(copy->GetMaxIndexSize(), 40);
    EXPECT_TRUE(copy->GetStandardUserLocking());
    EXPECT_EQ(copy->GetReferenceCount(), 1);
    EXPECT_FALSE(provider->DatabaseAlive(copy)) << "not listed before it opens";
    EXPECT_EQ(provider->CreateDataBase(folder_, nullptr), nullptr);
}

TEST_F(StdDbObjectTest, LogLinesGoToTheListOnlyWhileOneIsSet)
{
    TTestDb* db = MakeDb();
    // With no list set the line is dropped, not kept for later; the exact comparison at the end
    // would show it.
    db->AddLogLine("lost", false);
    TStdDbLogList log;
    db->SetLog(&log);
    // The fixed time makes the stamp predictable: 14:07:09 appears as "[14:07:09] " in front of a
    // line added with true.
    install_.Clock().Set({2024, 3, 5, 14, 7, 9, 0});
    db->AddLogLine("plain", false);
    db->AddLogLine("timed", true);
    // Detached before the local list goes out of scope.
    db->SetLog(nullptr);
    db->AddLogLine("lost too", true);
    EXPECT_THAT(log, ::testing::ElementsAre("plain", "[14:07:09] timed"));
}

TEST_F(StdDbObjectTest, AssignCurrencyCanStampOnlyTheTargetCurrency)
{
    TTestDb* db = MakeDb();
    db->SetIdZielWae(0x12345);
    db->SetOnlyCurrencyIDAssign(true);
    t_WaeBetrag amount{};
    amount.Betrag = 12.5;
    amount.IdWaehrung = 7;
    const t_WaeBetrag result = db->AssignCurrency(amount);
    EXPECT_EQ(result.Betrag, 12.5);
    // The id is cut to its low 16 bits: 0x12345 becomes 0x2345. The amount stays 12.5, so with
    // this switch on nothing is converted and only the currency id is replaced.
    EXPECT_EQ(result.IdWaehrung, 0x2345);
}

TEST_F(StdDbObjectTest, TheTableOfARecordIsTheObjectOrTheTableOfItsLetter)
{
    TTestDb* db = MakeDb();
    auto* probe = new TTbProbe(db);
    EXPECT_EQ(db->GetTableByRecord(static_cast<TStdTB*>(probe)), probe);
    std::vector<std::uint8_t> record(kwtest::kProbeRecLen);
    // A raw buffer is recognised by its letter at byte 4 alone; the other bytes stay zero.
    record[4] = 'P';
    EXPECT_EQ(db->GetTableByRecord(record.data()), probe);
    record[4] = 'Q';
    EXPECT_EQ(db->GetTableByRecord(record.data()), nullptr);
    EXPECT_EQ(db->GetTableByRecord(nullptr), nullptr);
    EXPECT_EQ(db->GetTableByRecord(static_cast<TStdDb*>(db)), nullptr) << "a live database is no record";
    probe->ReleaseObject();
}

TEST_F(StdDbObjectTest, RebuildLogItemIsHandedOutOnlyWhenSet)
{
    TTestDb* db = MakeDb();
    ComPtr<IInterface> keep(db->GetConnector().get());
    // Preset to a real object, so that an untouched out value can be told apart from one that was
    // set to null.
    ComPtr<IInterface> value = keep;
    db->GetRebuildDbLogItem(value);
    EXPECT_EQ(value.get(), keep.get()) << "unset: the out value stays";
    ComPtr<IInterface> item(static_cast<IStdDB*>(MakeDb("LOG")));
    db->SetRebuildDbLogItem(item);
    db->GetRebuildDbLogItem(value);
    EXPECT_EQ(value.get(), item.get());
}

// The table outlives its database here: it loses its link when the database goes and can still be
// released afterwards.
TEST_F(StdDbObjectTest, AGoingDatabaseDisconnectsItsTables)
{
    TTestDb* db = MakeDb();
    auto* probe = new TTbProbe(db);
    EXPECT_EQ(probe->Db()->GetAsObject(), db);
    Free(db);
    EXPECT_EQ(probe->Db(), nullptr);
    probe->ReleaseObject();
}

// --- table state ---------------------------------------------------------------------------

TEST_F(StdDbObjectTest, ATableStartsUnreadAndItsBuffersGrowInBlocks)
{
    TTestDb* db = MakeDb();
    auto* probe = new TTbProbe(db);
    // A length of -1 and the special position both say that no record has been read yet.
    EXPECT_EQ(probe->GetTbPhysRecLen(), -1);
    EXPECT_EQ(probe->GetLastRecPos(), kStdTbNoRecordPos);
    EXPECT_TRUE(probe->DataNotification());
    EXPECT_FALSE(probe->TbLocked());
    EXPECT_EQ(probe->GetTbVarRecLen(), kwtest::kProbeRecLen);
    EXPECT_EQ(probe->CurrentBufferSize(), 1024u);
    EXPECT_EQ(probe->GetDbRecord()[4], 'P') << "a new buffer carries the letter";

    probe->SetFields(5, 6, "five", 55);
    struct Step {
        std::int32_t length;
        std::uint32_t buffer;
    };
    // Buffers grow in steps of 1024 and do not shrink: 1025 needs two blocks, going back to 1000
    // keeps the 2048, and 3000 rounds up to 3072. The fields set above must survive each move to a
    // larger buffer.
    for (const Step s : {Step{1000, 1024}, Step{1025, 2048}, Step{1000, 2048}, Step{3000, 3072}}) {
        probe->SetTbVarRecLen(s.length);
        EXPECT_EQ(probe->CurrentBufferSize(), s.buffer) << s.length;
    }
    EXPECT_EQ(probe->Id(), 5) << "growing keeps the record";
    EXPECT_EQ(probe->Name(), "five");

    probe->SetTbVarRecLen(kwtest::kProbeRecLen);
    // The physical length differs from the current one, so it takes over the current length too,
    // and the copy of the last record is sized to 120 as well.
    probe->SetTbPhysRecLen(120);
    EXPECT_EQ(probe->GetTbVarRecLen(), 120) << "a different physical length carries the current one";
    EXPECT_EQ(probe->DbLastRecord().size(), 120u);
    probe->ReleaseObject();
}

TEST_F(StdDbObjectTest, AGoingTableLeavesTheSharedStatesTableList)
{
    TTestDb* db = MakeDb();
    db->GetDbData();
    db->DbDataObject()->AddRefData();
    auto* probe = new TTbProbe(db);
    auto* other = new TTbProbe(db, kwtest::kProbeRecLen, kwtest::kProbeRecLen, 'Q');
    TStdDbTables& tables = db->DbDataObject()->GetTables();
    // Entered by hand. The state holds plain links to the tables, so a table has to remove its own
    // entry when it goes, or the list would keep a dangling one.
    tables.emplace_back("P", ControlTableOf(probe));
    tables.emplace_back("Q", ControlTableOf(other));
    EXPECT_EQ(ControlTableOf(probe)->ControlDbKind(), 'A');
    EXPECT_EQ(ControlTableOf(probe)->ControlTableLetter(), 'P');
    ControlTableOf(probe)->ControlRefValueChanged();
    EXPECT_TRUE(probe->RefValueChanged());
    probe->ReleaseObject();
    // Only the entry of the released table is gone; the other waits for its own table's end.
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].first, "Q");
    other->ReleaseObject();
    EXPECT_TRUE(tables.empty());
}

TEST_F(StdDbObjectTest, NewClassCopiesTheStateWithoutTakingTheLetter)
{
    TTestDb* db = MakeDb();
    auto* probe = new TTbProbe(db);
    probe->SetFields(11, 22, "copy", 33);
    probe->SetLastRecPos(480);
    probe->SetFilterIndex('2');
    probe->SetUniqueIndex('1');
    probe->SetCurrentFilterKey(string255::FromBytes("00000000022"));
    // A new table starts with notification on, so false in the copy can only have come from the
    // source.
    probe->SetDataNotification(false);
    probe->VariableLength = true;

    auto* copy = static_cast<TTbProbe*>(probe->NewClass());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Id(), 11);
    EXPECT_EQ(copy->Name(), "copy");
    EXPECT_EQ(copy->GetLastRecPos(), 480);
    EXPECT_EQ(copy->FilterIndex(), '2');
    EXPECT_EQ(copy->UniqueIndex(), '1');
    EXPECT_EQ(copy->CurrentFilterKey().str(), "00000000022");
    EXPECT_FALSE(copy->DataNotification());
    EXPECT_TRUE(copy->IsVarRec());
    EXPECT_EQ(copy->Db()->GetAsObject(), db);
    // The copy belongs to the same database under the same letter, but the slot still names the
    // original.
    EXPECT_EQ(db->GetTable('P'), probe);
    copy->ReleaseObject();
    EXPECT_EQ(db->GetTable('P'), probe) << "the copy's end leaves the letter alone";

    // The clone is made once and kept: a second call returns the same object. The original owns
    // it, so the test must not release it, unlike the copy from NewClass.
    TStdTB* clone = probe->CloneClass();
    EXPECT_EQ(probe->CloneClass(), clone);
    EXPECT_NE(clone, probe);
    probe->ReleaseObject();  // frees the clone too
    EXPECT_EQ(db->GetTable('P'), nullptr);
}

TEST_F(StdDbObjectTest, ProbeKeysAreBuiltFromTheFieldsAndReadBack)
{
    TTestDb* db = MakeDb();
    auto* probe = new TTbProbe(db);
    probe->SetFields(42, 7, "Meyer", 1);
    // Numbers are written as eleven digits with leading zeros, so that comparing keys as text
    // gives the order of the numbers.
    EXPECT_EQ(probe->KeyString('1').str(), "00000000042");
    // A compound key joins its fields: the group as eleven digits, then the name filled up with
    // blanks to a fixed width, so the length equals GetLenIndex('2').
    EXPECT_EQ(probe->KeyString('2').str(), "00000000007Meyer               ");
    EXPECT_EQ(probe->KeyString('2').size(), static_cast<std::size_t>(probe->GetLenIndex('2')));
    EXPECT_EQ(probe->KeyString('3').str(), "");
    probe->SetFields(DK_L_NULL, 7, "", 1);
    EXPECT_EQ(probe->KeyString('1').str(), std::string(11, DK_FILL_CHAR)) << "a null field is a run of fill bytes";

    // The name may come without its trailing blanks; a key shorter than the full index length is
    // accepted.
    ASSERT_TRUE(probe->SetKeyFields('2', string255::FromBytes("00000000009Schmidt")));
    EXPECT_EQ(probe->Grp(), 9);
    EXPECT_EQ(probe->Name(), "Schmidt");
    // Eleven bytes cover just the group, so the "Schmidt" of the previous step must not remain in
    // the record.
    ASSERT_TRUE(probe->SetKeyFields('2', string255::FromBytes("00000000009")));
    EXPECT_EQ(probe->Name(), "") << "fields the key does not cover become null";
    EXPECT_FALSE(probe->SetKeyFields('5', {}));
    probe->ReleaseObject();
}

// --- provider core -------------------------------------------------------------------------

TEST_F(StdDbObjectTest, TheUpdateBracketSwitchesTableStampsOffWhileOpen)
{
    ComPtr<IStdDBProvider> provider = StdDbProvider();
    ASSERT_TRUE(provider);
    EXPECT_EQ(StdDbProvider().get(), provider.get()) << "one provider per process";
    EXPECT_FALSE(provider->GetDoTableStampList()) << "off until the first bracket ends";
    EXPECT_TRUE(provider->GetDoUserLockList());
    EXPECT_TRUE(provider->GetDoCompWhileRebuild());
    struct Step {
        bool begin;
        bool stamps;
    };
    // Brackets nest, so the steps give open counts of 1, 2, 1, 0, 0, 1, 0, and stamps are on only
    // after an end that leaves 0. The surplus end must not take the count below zero, or the next
    // begin would fail to switch the stamps off.
    for (const Step s : {Step{true, false}, Step{true, false}, Step{false, false}, Step{false, true},
                         Step{false, true}, Step{true, false}, Step{false, true}}) {
        if (s.begin)
            provider->BeginUpdate();
        else
            provider->EndUpdate();
        EXPECT_EQ(provider->GetDoTableStampList(), s.stamps);
    }
}

TEST_F(StdDbObjectTest, TheProviderGoesWithTheUnitAndANewLifeMakesANewOne)
{
    EXPECT_EQ(StdDbProviderObject(), nullptr) << "made on the first request";
    // The temporary smart pointer is gone after this statement, yet the provider lives on, because
    // the unit keeps it until the finalisation.
    IStdDBProvider* first = StdDbProvider().get();
    EXPECT_EQ(StdDbProviderObject(), first);
    StdDBProviderFinalization();
    EXPECT_EQ(StdDbProviderObject(), nullptr);
    // After the finalisation a request no longer creates a provider; it takes a new initialisation
    // to allow that.
    EXPECT_FALSE(StdDbProvider());
    StdDBProviderInitialization();
    EXPECT_TRUE(StdDbProvider());
}

TEST_F(StdDbObjectTest, FindDataBaseMatchesFolderAndKindAndCounts)
{
    TTestDb* a = MakeDb();
    ComPtr<IStdDBProvider> provider = StdDbProvider();
    provider->QDataBases().push_back(a);
    const std::int32_t count = a->GetReferenceCount();
    // The folder is passed without its closing slash and still matches, so the comparison does not
    // depend on it.
    EXPECT_EQ(provider->FindDataBase(folder_.substr(0, folder_.size() - 1), 'A', nullptr), a);
    EXPECT_EQ(a->GetReferenceCount(), count + 1);
    EXPECT_EQ(provider->FindDataBase(folder_, 'B', nullptr), nullptr);
    // The successful find added a reference for its caller. Setting the count back drops it, so
    // that the fixture's single release really ends the object.
    a->SetReferenceCount(count);
    // Preset to true, so the false below proves that the call wrote it, even though it found no
    // table.
    bool isNew = true;
    EXPECT_EQ(provider->FindTable(a, 'Q', isNew), nullptr);
    EXPECT_FALSE(isNew);
    EXPECT_FALSE(provider->FindCreateTable(static_cast<IStdDB*>(nullptr), 'P', isNew));
    EXPECT_FALSE(provider->CheckRecordForTable(nullptr, nullptr));
}

TEST_F(StdDbObjectTest, FindTableMakesARegisteredTableOnce)
{
    // FindTable can create a table only for a registered class, so this has to come before the
    // first request for 'P'.
    kwtest::RegisterProbeTable(install_.Embedding());
    TTestDb* db = MakeDb();
    ComPtr<IStdDBProvider> provider = StdDbProvider();
    bool isNew = false;
    TStdTB* table = provider->FindTable(db, 'P', isNew);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_STREQ(table->ClassName(), "TTbProbe");
    EXPECT_EQ(db->GetTable('P'), table);
    // The second request finds the table registered by the first and reports it as not new.
    EXPECT_EQ(provider->FindTable(db, 'P', isNew), table);
    EXPECT_FALSE(isNew);
    ComPtr<IStdTB> viaInterface = provider->FindCreateTable(static_cast<IStdDB*>(db), 'P', isNew);
    EXPECT_EQ(viaInterface->TableObject(), table);
    EXPECT_FALSE(isNew);
    // The interface reference has to go before the table is released below; otherwise the smart
    // pointer would touch a dead object at the end of the test.
    viaInterface = nullptr;
    table->ReleaseObject();
}

}  // namespace
}  // namespace kw

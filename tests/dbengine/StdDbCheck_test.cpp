// Check, rebuild and conversion of whole databases by the database object: damaged data files,
// conversions of older versions, rebuilds with duplicates, tables nobody opened, the version
// questions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ProbeTable.h"
#include "ProcessExit.h"
#include "QUtils.h"
#include "QVars.h"
#include "CommandLine.h"
#include "Files.h"
#include "TempInstallation.h"
#include "TestPoint.h"
#include "TextCodec.h"
#include "c_LogHandler.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbSlots.h"
#include "kernel/OpSys.h"
#include "c_MachineConfig.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "io_Q32.h"
#include "std_db.h"
#include "StdDbStructureReport.h"
#include "c_StdTbCore.h"
#include "tb_Info.h"

namespace kw {
namespace {

using kwtest::kProbeLetter;
using kwtest::TTbProbe;

constexpr char kKind = 'A';
constexpr char kFile[] = "TEST";
constexpr int32_t kKeyLength = 89;

// Every file of a folder with its bytes.
using TFolderImage = std::map<std::string, std::string>;

TFolderImage ImageOf(const std::string& folder)
{
    TFolderImage image;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) image[entry.path().filename().string()] = kwtest::ReadFileBytes(entry.path().string());
    }
    return image;
}

int32_t I32(const std::string& bytes, std::size_t at)
{
    return LoadI32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

void PutI32(std::string& bytes, std::size_t at, int32_t value)
{
    StoreU32(reinterpret_cast<uint8_t*>(bytes.data()) + at, static_cast<uint32_t>(value));
}

// Positions of the records (not free blocks) of a data file image.
std::vector<std::size_t> RecordPositions(const std::string& bytes)
{
    std::vector<std::size_t> positions;
    for (std::size_t at = DK_FIRST_RECORD; at + 4 <= bytes.size();) {
        const int32_t length = I32(bytes, at);
        if (length == 0) break;
        if (length > 0) positions.push_back(at);
        at += static_cast<std::size_t>(length > 0 ? length : -static_cast<int64_t>(length));
    }
    return positions;
}

// One probe record as the listing shows it.
struct TProbeRow {
    int32_t Id;
    int32_t Payload;
    friend bool operator==(const TProbeRow&, const TProbeRow&) = default;
};

// A database object placed in its folder without opening anything.
class TCheckDb : public TStdDb {
public:
    using TStdDb::TStdDb;
    void SetFolder(const std::string& folder) { StoreDbPath(folder); }
    void SetLog(TStdDbLogList* log) { FLog = log; }
};

class StdDbCheckTest : public ::testing::Test {
protected:
    StdDbCheckTest() { StdDBProviderInitialization(); }
    ~StdDbCheckTest() override
    {
        StdDBProviderFinalization();
        StdDbFinalization();
    }

    void SetUp() override
    {
        kwtest::RegisterProbeTable(inst.Embedding(), kKind);
        kwtest::RegisterInfoTable(inst.Embedding(), kKind);
        folder = inst.Root().file("db") + "/";
        std::filesystem::create_directories(folder);
    }

    TCheckDb* NewDb()
    {
        auto* db = new TCheckDb(kFile, nullptr, kKind, '2', kKeyLength);
        db->SetFolder(folder);
        return db;
    }
    std::string DbName() const { return folder + kFile + ".Q" + std::string(1, kKind); }
    std::string DataFile() const { return DbName() + "0"; }
    std::string KeyFile() const { return DbName() + "1"; }

    // A database with the info record (stored version 807) and probe records of the given ids
    // (payload = id * 10), written through record I/O and closed again.
    void MakeDatabase(const std::vector<int32_t>& ids)
    {
        TStdDb* db = NewDb();
        db->EnsureInfoTable();
        int32_t h = -1;
        ASSERT_EQ(0, iDK_DbCreate(kKind, Utf8ToCp1252(DbName()).c_str(), kKeyLength, 0, h));
        TTbInfo* info = db->InfoTable();
        t_DbInfo v{};
        v.Header.CoreHeader.RecLen = kTbInfoRecLen;
        v.Header.CoreHeader.RecTyp = kTbInfoLetter;
        v.Version = kStdDbCurrentVersion;
        info->SetRecord(v);
        Dbt_Key at{};
        ASSERT_EQ(0, iIO_RecordInsert(h, kTbInfoLetter, info, at));
        auto* probe = new TTbProbe(db);
        for (const int32_t id : ids) {
            probe->SetFields(id, 1, "N" + std::to_string(id), id * 10);
            ASSERT_EQ(0, iIO_RecordInsert(h, kProbeLetter, probe, at));
        }
        EXPECT_EQ(0, iDK_DbFlush(h));
        EXPECT_EQ(0, iDK_DbClose(h));
        probe->ReleaseObject();
        db->ReleaseObject();
    }

    // Opens the database through the kernel, runs f(handle) and closes it.
    template <class F>
    void WithKernelHandle(bool write, F f)
    {
        int32_t handle = -1;
        ASSERT_EQ(0, iDK_DbOpen(kKind, Utf8ToCp1252(DbName()).c_str(), handle, write));
        f(handle);
        EXPECT_EQ(0, iDK_DbClose(handle));
    }

    // The probe records of the data file in file order, read by the raw scan.
    std::vector<TProbeRow> ProbeRows(TStdDb& db, int32_t handle)
    {
        std::vector<TProbeRow> rows;
        uint8_t* record = nullptr;
        int32_t size = 0;
        for (int32_t rc = db.GetFirstRecord(handle, record, size); rc == 0; rc = db.GetNextRecord(handle, record, size)) {
            if (record[DK_REC_TYPE] != static_cast<uint8_t>(kProbeLetter)) continue;
            rows.push_back({LoadI32(record + 48), LoadI32(record + 76)});
        }
        FreeRecordBuffer(record);
        return rows;
    }

    // Number of index-'1' keys of a letter.
    static int32_t KeysOf(int32_t handle, char letter)
    {
        DbTachKey key{};
        key[0] = static_cast<uint8_t>(letter);
        key[1] = '1';
        int32_t count = -1;
        EXPECT_EQ(0, iDK_KeyMatchCount(handle, key, 2, count, false));
        return count;
    }

    kwtest::TempInstallation inst;
    std::string folder;
};

// Damage patched into the block of the second probe record of a database whose key file is
// gone: the internal rebuild of an open either rebuilds everything it can read to the end, or
// gives 4325 and leaves every file as it was.
TEST_F(StdDbCheckTest, DamagedDataFilesRebuildToTheEndOrStayAsTheyWere)
{
    struct Case {
        const char* Name;
        void (*Patch)(std::string& bytes, std::size_t at);
        bool Rebuilt;
    };
    const Case cases[] = {
        {"free block", [](std::string& b, std::size_t at) { PutI32(b, at, -I32(b, at)); }, true},
        {"length 0", [](std::string& b, std::size_t at) { PutI32(b, at, 0); }, false},
        {"length 3", [](std::string& b, std::size_t at) { PutI32(b, at, 3); }, false},
        {"letter outside A..Z", [](std::string& b, std::size_t at) { b[at + 4] = '#'; }, false},
        {"length beyond the end",
         [](std::string& b, std::size_t at) { PutI32(b, at, static_cast<int32_t>(b.size() - at + 1)); }, false},
        {"length near 2^31", [](std::string& b, std::size_t at) { PutI32(b, at, 0x7FFFFFF0); }, false},
        {"free length near 2^31", [](std::string& b, std::size_t at) { PutI32(b, at, -0x7FFFFFF0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2, 3}));
        std::string bytes = kwtest::ReadFileBytes(DataFile());
        const std::vector<std::size_t> records = RecordPositions(bytes);
        ASSERT_EQ(4u, records.size()) << "the info record and three probe records";
        c.Patch(bytes, records[2]);
        kwtest::WriteFileBytes(DataFile(), bytes);
        std::filesystem::remove(KeyFile());
        const TFolderImage before = ImageOf(folder);

        TStdDb* db = NewDb();
        uint16_t error = 0;
        int32_t handle = iOS_FileOpen(Utf8ToCp1252(DataFile()).c_str(), error, OS_READWRITE | OS_DENYWRITE);
        ASSERT_GT(handle, 0);
        const int32_t rc = db->InternalDbRebuild(handle, kKind, DbName(), DataFile(), true, 0);
        if (c.Rebuilt) {
            ASSERT_EQ(0, rc);
            ASSERT_TRUE(DK_HandleOpen(handle));
            EXPECT_EQ((std::vector<TProbeRow>{{1, 10}, {3, 30}}), ProbeRows(*db, handle));
            EXPECT_EQ(2, KeysOf(handle, kProbeLetter));
            EXPECT_EQ(0, iDK_DbClose(handle));
            EXPECT_FALSE(std::filesystem::exists(folder + "DB_TEMP.QA0"));
        } else {
            EXPECT_EQ(DKE_FatalRebuildShouldHelp, rc);
            EXPECT_EQ(-1, handle);
            EXPECT_EQ(before, ImageOf(folder)) << "every file byte-identical, no temporary files";
        }
        db->ReleaseObject();
    }
}

bool HasLine(const TStdDbLogList& log, const std::string& text)
{
    for (const std::string& line : log) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// A version-806 database is converted record by record with its log lines; a second check of
// the same object and a check of the converted database leave every byte alone. The records
// belong to a table no object opened.
TEST_F(StdDbCheckTest, CheckDBConvertsAnOlderVersionOnceAndLeavesTheCurrentOneAlone)
{
    ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2, 3}));
    std::string bytes = kwtest::ReadFileBytes(DataFile());
    ASSERT_EQ(807, I32(bytes, 40));
    PutI32(bytes, 40, 806);
    kwtest::WriteFileBytes(DataFile(), bytes);

    // The new database's key cache is sized for its keys while it is filled, and the setting
    // every other database gets is the same again afterwards.
    const TDKKernelSettings settings = DK_GetKernelSettings();
    TDKKernelSettings small = settings;
    small.KeyCacheSize = 1;
    DK_SetKernelSettings(small);
    static int32_t settingInPass;
    settingInPass = 0;
    const TTestPointHook previous = SetTestPointHook([](const char* name) {
        if (std::strcmp(name, "RepairPass.Record") == 0) settingInPass = DK_GetKernelSettings().KeyCacheSize;
    });
    TStdDb* db = NewDb();
    TStdDbLogList log;
    const int32_t checked = db->CheckDBEx(&log);
    SetTestPointHook(previous);
    const int32_t settingAfter = DK_GetKernelSettings().KeyCacheSize;
    DK_SetKernelSettings(settings);
    ASSERT_EQ(0, checked);
    EXPECT_GT(settingInPass, 1);
    EXPECT_EQ(1, settingAfter);
    EXPECT_TRUE(HasLine(log, "CheckDB: " + folder + kFile));
    EXPECT_TRUE(HasLine(log, "Convert by records ..."));
    EXPECT_TRUE(HasLine(log, "ConvertTB: P RecLen alt: 80  neu: 80 Var: 0"));
    EXPECT_TRUE(HasLine(log, "3 items converted for table P"));
    EXPECT_TRUE(HasLine(log, "1 items converted for table V"));
    EXPECT_EQ(807, I32(kwtest::ReadFileBytes(DataFile()), 40));
    WithKernelHandle(false, [&](int32_t h) {
        EXPECT_EQ((std::vector<TProbeRow>{{1, 10}, {2, 20}, {3, 30}}), ProbeRows(*db, h));
        EXPECT_EQ(3, KeysOf(h, kProbeLetter));
        EXPECT_EQ(1, KeysOf(h, kTbInfoLetter));
    });
    EXPECT_FALSE(std::filesystem::exists(folder + "DB_TEMP.QA0"));

    const TFolderImage converted = ImageOf(folder);
    log.clear();
    EXPECT_EQ(0, db->CheckDBEx(&log));
    EXPECT_FALSE(HasLine(log, "Convert by")) << "converted once per object";
    EXPECT_EQ(converted, ImageOf(folder));
    db->ReleaseObject();

    TStdDb* fresh = NewDb();
    EXPECT_EQ(0, fresh->CheckDB());
    EXPECT_EQ(converted, ImageOf(folder)) << "a current database is left byte-identical";
    fresh->ReleaseObject();
}

// Records written raw after the table's own: with RebuildUnique the last record of a key wins,
// the log item counts and names the key; keys and records agree; a second rebuild changes no
// record. A letter no table class knows is left out and named.
TEST_F(StdDbCheckTest, RebuildDBKeepsTheLastOfDuplicatesAndNamesTheirKey)
{
    ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2}));
    WithKernelHandle(true, [&](int32_t h) {
        std::string duplicate = kwtest::ReadFileBytes(DataFile()).substr(RecordPositions(kwtest::ReadFileBytes(DataFile()))[2], 80);
        ASSERT_EQ(2, I32(duplicate, 48));
        PutI32(duplicate, 76, 99);
        std::string stranger = duplicate;
        stranger[4] = 'Q';  // a letter no table of the kind has
        for (std::string* record : {&duplicate, &stranger}) {
            Dbt_Key at{};
            ASSERT_EQ(0, iDK_RecordInsert(h, record->data(), 80, 80, true, at));
        }
        EXPECT_EQ(0, iDK_DbFlush(h));
    });

    TStdDb* db = NewDb();
    db->SetRebuildUnique(true);
    ASSERT_EQ(0, db->RebuildDB());
    WithKernelHandle(false, [&](int32_t h) {
        EXPECT_EQ((std::vector<TProbeRow>{{1, 10}, {2, 99}}), ProbeRows(*db, h));
        EXPECT_EQ(2, KeysOf(h, kProbeLetter));
        EXPECT_EQ(0, iDK_RecordCount(h, 'Q'));
    });
    ComPtr<IInterface> raw;
    db->GetRebuildDbLogItem(raw);
    ComPtr<IRebuildDbLogItem> item = raw.As<IRebuildDbLogItem>();
    ASSERT_TRUE(item);
    ComPtr<IRebuildTbLogItem> probe = item->GetRebuildTbLogItem("P(TTbProbe)");
    EXPECT_EQ(2, probe->InsertCount());
    EXPECT_EQ(1, probe->UpdateCount());
    ASSERT_EQ(1u, probe->Updates().size());
    EXPECT_EQ(std::string("P1") + Cp1252ToUtf8(std::string(IntToKey(kwtest::kProbeIdWidth, 2).bytes())), probe->Updates()[0].first);
    EXPECT_EQ(1, probe->Updates()[0].second);
    bool strangerNamed = false;
    for (const auto& entry : item->Tables()) {
        if (auto tb = entry.As<IRebuildTbLogItem>(); tb && tb->Name().find("table Q") != std::string::npos) strangerNamed = true;
    }
    EXPECT_TRUE(strangerNamed);

    ASSERT_EQ(0, db->RebuildDB());
    WithKernelHandle(false, [&](int32_t h) {
        EXPECT_EQ((std::vector<TProbeRow>{{1, 10}, {2, 99}}), ProbeRows(*db, h));
        EXPECT_EQ(2, KeysOf(h, kProbeLetter));
    });
    db->ReleaseObject();
}

// A key file whose index '1' holds one key twice, the second time at a later record (as after a
// record written again elsewhere whose old key stayed): the conversion and the rebuild by keys
// skip the repeat and walk on, so every record behind it is kept, once. A block of a letter
// outside A..Z makes the record count fail, so that the pass by keys is the one that runs.
TEST_F(StdDbCheckTest, PassesByKeysSkipARepeatedKeyAndKeepEveryRecordBehindIt)
{
    for (const bool conversion : {true, false}) {
        SCOPED_TRACE(conversion ? "conversion" : "rebuild");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2, 3, 4}));
        WithKernelHandle(true, [&](int32_t h) {
            std::vector<std::pair<std::vector<uint8_t>, int32_t>> keys;  // index '1' of the probe table
            DbTachKey key;
            IO_IndexKey(key, kProbeLetter, '1');
            int32_t position = 0;
            for (int32_t rc = iDK_KeyFirst(h, key, position); rc == 0 && key[0] == kProbeLetter && key[1] == '1';
                 rc = iDK_KeyNext(h, key, position))
                keys.emplace_back(std::vector<uint8_t>(key, key + sizeof key), position);
            ASSERT_EQ(4u, keys.size());
            DbTachKey repeated;
            std::memcpy(repeated, keys[1].first.data(), sizeof repeated);
            ASSERT_EQ(0, iDK_KeyInsert(h, repeated, keys[3].second)) << "record 2's key at record 4";
            std::string stray = kwtest::ReadFileBytes(DataFile()).substr(static_cast<std::size_t>(keys[0].second), 80);
            stray[DK_REC_TYPE] = '#';
            Dbt_Key at{};
            ASSERT_EQ(0, iDK_RecordInsert(h, stray.data(), 80, 80, true, at));
            EXPECT_EQ(0, iDK_DbFlush(h));
        });
        TStdDb* db = NewDb();
        TStdDbLogList log;
        if (conversion) {
            std::string bytes = kwtest::ReadFileBytes(DataFile());
            PutI32(bytes, 40, 806);
            kwtest::WriteFileBytes(DataFile(), bytes);
            ASSERT_EQ(0, db->CheckDBEx(&log));
            EXPECT_TRUE(HasLine(log, "Convert by keys ..."));
            EXPECT_TRUE(HasLine(log, "4 items converted for table P"));
        } else {
            ASSERT_EQ(0, db->RebuildDB());
        }
        WithKernelHandle(false, [&](int32_t h) {
            EXPECT_EQ((std::vector<TProbeRow>{{1, 10}, {2, 20}, {3, 30}, {4, 40}}), ProbeRows(*db, h));
            EXPECT_EQ(4, KeysOf(h, kProbeLetter));
        });
        db->ReleaseObject();
    }
}

// The version questions by the info record, asked while the database is open in this process:
// the live handle stays open.
TEST_F(StdDbCheckTest, IsToConvertAnswersByTheInfoRecordAndKeepsTheLiveHandle)
{
    struct Case {
        const char* Name;
        int32_t Version;  // 0: no info record at all
        int32_t Expected;
        bool Allowed;
        bool Needed;
    };
    const Case cases[] = {
        {"empty data file", 0, -2, true, true},
        {"807", 807, 807, true, false},
        {"808", 808, 808, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.Version == 0) {
            int32_t h = -1;
            ASSERT_EQ(0, iDK_DbCreate(kKind, Utf8ToCp1252(DbName()).c_str(), kKeyLength, 0, h));
            ASSERT_EQ(0, iDK_DbClose(h));
        } else {
            ASSERT_NO_FATAL_FAILURE(MakeDatabase({1}));
            std::string bytes = kwtest::ReadFileBytes(DataFile());
            PutI32(bytes, DK_FIRST_RECORD + 48, c.Version);
            kwtest::WriteFileBytes(DataFile(), bytes);
        }
        TStdDb* db = NewDb();
        int32_t live = -1;
        if (c.Version != 0) {
            ASSERT_EQ(0, iDK_DbOpen(kKind, Utf8ToCp1252(DbName()).c_str(), live, true));
        }
        bool allowed = false;
        bool needed = false;
        int32_t version = 0;
        db->IsToConvert(allowed, needed, version);
        EXPECT_EQ(c.Expected, version);
        EXPECT_EQ(c.Allowed, allowed);
        EXPECT_EQ(c.Needed, needed);
        if (c.Version != 0) {
            EXPECT_TRUE(DK_HandleOpen(live)) << "the handle this process had open is still open";
            EXPECT_EQ(0, iDK_DbClose(live));
        }
        db->ReleaseObject();
    }
}

// The info record's version check, logged; "PROZENT" as the first parameter refuses every record.
TEST_F(StdDbCheckTest, VersionCheckOfTheInfoRecord)
{
    struct Case {
        int32_t Version;
        const char* FirstParam;
        bool Expected;
    };
    const Case cases[] = {{806, "", false}, {807, "", true}, {808, "", true}, {807, "PROZENT", false}};
    TCheckDb* db = NewDb();
    TStdDbLogList log;
    db->SetLog(&log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        SetCommandLine({"prog", c.FirstParam});
        t_DbInfo v{};
        v.Version = c.Version;
        log.clear();
        EXPECT_EQ(c.Expected, db->fIO_VRecCheck(&v));
        EXPECT_EQ((TStdDbLogList{"Version alt: " + std::to_string(c.Version) + " Version neu: 807"}), log);
    }
    SetCommandLine({});
    db->SetLog(nullptr);
    db->ReleaseObject();
}

// The swap never deletes a key file another opener holds: the conversion is given up, the old
// files stay byte-identical and the temporary ones go; once the holder is gone it converts.
TEST_F(StdDbCheckTest, ConversionKeepsTheOldFilesWhileTheKeyFileIsHeld)
{
    ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2}));
    std::string bytes = kwtest::ReadFileBytes(DataFile());
    PutI32(bytes, 40, 806);
    kwtest::WriteFileBytes(DataFile(), bytes);
    const TFolderImage before = ImageOf(folder);

    int32_t holder = -1;
    ASSERT_EQ(0u, FileOpen(KeyFile(), FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting, holder));
    TStdDb* db = NewDb();
    EXPECT_EQ(DKE_FatalRebuildShouldHelp, db->CheckDB());
    db->ReleaseObject();
    EXPECT_EQ(0u, FileClose(holder));
    EXPECT_EQ(before, ImageOf(folder));

    db = NewDb();
    EXPECT_EQ(0, db->CheckDB());
    EXPECT_EQ(807, I32(kwtest::ReadFileBytes(DataFile()), 40));
    WithKernelHandle(false, [&](int32_t h) {
        EXPECT_EQ((std::vector<TProbeRow>{{1, 10}, {2, 20}}), ProbeRows(*db, h));
    });
    db->ReleaseObject();
}

struct ExitCalled {
    int Code;
};

// A key file whose root node is its own child stops the key engine fatally; inside a rebuild
// that stop only fails what met it (the key count), the records are rebuilt from the data file
// and the process goes on.
TEST_F(StdDbCheckTest, RebuildSurvivesAFatalStopOfTheKeyEngine)
{
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= 120; ++id) ids.push_back(id);
    ASSERT_NO_FATAL_FAILURE(MakeDatabase(ids));
    std::string keys = kwtest::ReadFileBytes(KeyFile());
    const int32_t root = I32(keys, 15);
    ASSERT_GT(root, 0);
    ASSERT_GE(keys.size(), static_cast<std::size_t>(root + 1) * kKeyNodeSize);
    PutI32(keys, static_cast<std::size_t>(root) * kKeyNodeSize + 2, root);
    kwtest::WriteFileBytes(KeyFile(), keys);

    const TProcessExitHook previous = SetProcessExitHook([](int code) { throw ExitCalled{code}; });
    bool stopped = false;
    WithKernelHandle(false, [&](int32_t h) {
        DbTachKey key;
        std::memset(key, kFillerByte, sizeof key);
        key[0] = static_cast<uint8_t>(kProbeLetter);
        key[1] = '1';
        int32_t position = 0;
        try {
            iDK_KeyFirst(h, key, position);
        } catch (const ExitCalled&) {
            stopped = true;
        }
    });
    EXPECT_TRUE(stopped) << "the damage stops the key engine";
    TStdDb* db = NewDb();
    try {
        EXPECT_EQ(0, db->RebuildDB());
    } catch (const ExitCalled& e) {
        ADD_FAILURE() << "the process would have ended with " << e.Code;
    }
    SetProcessExitHook(previous);
    WithKernelHandle(false, [&](int32_t h) {
        EXPECT_EQ(ids.size(), ProbeRows(*db, h).size());
        EXPECT_EQ(static_cast<int32_t>(ids.size()), KeysOf(h, kProbeLetter));
        EXPECT_EQ(1, KeysOf(h, kTbInfoLetter));
    });
    db->ReleaseObject();
}

// An open of a database whose key file is gone rebuilds it from the records.
TEST_F(StdDbCheckTest, AnOpenRebuildsAMissingKeyFileFromTheRecords)
{
    ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2, 3}));
    std::filesystem::remove(KeyFile());
    TCheckDb* db = NewDb();
    auto* probe = new TTbProbe(db);
    ASSERT_TRUE(db->DbOpen(probe));
    for (const int32_t id : {1, 2, 3}) {
        probe->SetFilterIndex('1');
        probe->SetFields(id, DK_L_NULL, "", 0);
        EXPECT_TRUE(db->GetFirstRec(probe)) << id << ": " << db->GetError();
        EXPECT_EQ(id * 10, probe->Payload());
    }
    EXPECT_EQ(3, KeysOf(db->GetDbHandle(), kProbeLetter));
    EXPECT_FALSE(std::filesystem::exists(folder + "DB_TEMP.QA0"));
    probe->ReleaseObject();
    db->DbClose(true);
    db->ReleaseObject();
}

// Without its key file, CheckDB takes the installation's empty key file for the conversion. An
// older database is converted with all its keys; a current one needs no conversion and must not
// keep the empty key file, which would hide every record: the next open rebuilds the keys.
TEST_F(StdDbCheckTest, CheckDBWithoutAKeyFileHidesNoRecord)
{
    const std::string system = SystemInfo()->FSyskonMachine()->SystemDirectory();
    std::filesystem::create_directories(system + "sys");
    const std::string empty = inst.Root().file("EMPTY.QA");
    int32_t h = -1;
    ASSERT_EQ(0, iDK_DbCreate(kKind, Utf8ToCp1252(empty).c_str(), kKeyLength, 0, h));
    ASSERT_EQ(0, iDK_DbClose(h));
    std::filesystem::copy_file(empty + "1", system + "sys/DB_INIT.Q_1");

    for (const int32_t version : {806, 807}) {
        const std::string label = "version " + std::to_string(version);
        ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2, 3}));
        std::string bytes = kwtest::ReadFileBytes(DataFile());
        PutI32(bytes, 40, version);
        kwtest::WriteFileBytes(DataFile(), bytes);
        std::filesystem::remove(KeyFile());

        TStdDb* checker = NewDb();
        EXPECT_EQ(0, checker->CheckDB()) << label;
        checker->ReleaseObject();
        EXPECT_EQ(version < 807, std::filesystem::exists(KeyFile())) << label;

        TCheckDb* db = NewDb();
        auto* probe = new TTbProbe(db);
        ASSERT_TRUE(db->DbOpen(probe)) << label;
        EXPECT_EQ(3, KeysOf(db->GetDbHandle(), kProbeLetter)) << label;
        for (const int32_t id : {1, 2, 3}) {
            probe->SetFilterIndex('1');
            probe->SetFields(id, DK_L_NULL, "", 0);
            EXPECT_TRUE(db->GetFirstRec(probe)) << label << " id " << id;
        }
        probe->ReleaseObject();
        db->DbClose(true);
        db->ReleaseObject();
        std::filesystem::remove(DataFile());
        std::filesystem::remove(KeyFile());
    }
}

// A probe whose currency conversion raises the payload by one.
class TCurrencyProbe final : public kwtest::TTbProbe {
public:
    using TTbProbe::Convert;
    using TTbProbe::TTbProbe;
    TStdTbCore* CreateInstance(IStdDB* aDb, char aTableTyp, int32_t VariantRecordSize,
                               int32_t StaticRecordSize) override
    {
        return new TCurrencyProbe(aDb, VariantRecordSize, StaticRecordSize, aTableTyp);
    }
    bool Convert(int32_t aVersion) override
    {
        if (aVersion != kCurrencyConvertVersion) return false;
        SetFields(Id(), Grp(), Name(), Payload() + 1);
        return true;
    }
};

TEST_F(StdDbCheckTest, CurrencyPassRewritesEveryRecordUnderItsOwnDatabaseLock)
{
    MakeDatabase({1, 2, 3});
    TCheckDb* db = NewDb();
    auto* probe = new TCurrencyProbe(db);
    EXPECT_EQ(0, db->WaeCheckDB());
    EXPECT_EQ(0, db->GetLocked()) << "the pass lets go of the database lock";
    probe->ReleaseObject();
    db->ReleaseObject();
    TCheckDb* reader = NewDb();
    WithKernelHandle(false, [&](int32_t h) {
        EXPECT_EQ(ProbeRows(*reader, h), (std::vector<TProbeRow>{{1, 11}, {2, 21}, {3, 31}}));
    });
    reader->ReleaseObject();
}

// A probe whose own upgrade refuses every record it is given.
class TRefusingProbe final : public kwtest::TTbProbe {
public:
    using TTbProbe::Convert;
    using TTbProbe::TTbProbe;
    bool Convert(int32_t aVersion) override { RefuseRecordVersion(aVersion, GetTbPhysRecLen()); }
};

// A table that refuses a record of an old version fails the conversion: the source database
// stays byte for byte, no temporary files are left, and nothing of it is dropped.
TEST_F(StdDbCheckTest, ARecordTheTableRefusesFailsTheConversionAndKeepsTheSource)
{
    TReferenceTableEntry entry;
    entry.DbKind = kKind;
    entry.TableLetter = kProbeLetter;
    entry.RecordLength = kwtest::kProbeRecLen;
    entry.CreateTable = [](IStdDB* aDb, int32_t DbRecLen, int32_t RecLen) -> TStdTB* {
        return new TRefusingProbe(aDb, DbRecLen, RecLen);
    };
    inst.Embedding().Tables().Register(entry);
    ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2, 3}));
    std::string bytes = kwtest::ReadFileBytes(DataFile());
    PutI32(bytes, 40, 805);
    kwtest::WriteFileBytes(DataFile(), bytes);
    const std::string data = kwtest::ReadFileBytes(DataFile());
    const std::string keys = kwtest::ReadFileBytes(KeyFile());

    TStdDb* db = NewDb();
    TStdDbLogList log;
    EXPECT_NE(0, db->CheckDBEx(&log));
    db->ReleaseObject();
    EXPECT_TRUE(data == kwtest::ReadFileBytes(DataFile())) << "data file byte-identical";
    EXPECT_TRUE(keys == kwtest::ReadFileBytes(KeyFile())) << "key file byte-identical";
    EXPECT_FALSE(std::filesystem::exists(folder + "DB_TEMP.QA0"));
    EXPECT_FALSE(std::filesystem::exists(folder + "DB_TEMP.QA1"));
    EXPECT_TRUE(HasLine(log, "TTbProbe (table P) cannot convert a record of data version 805 with 80 bytes"));
    EXPECT_EQ(0u, TStdTbCore::ConversionBufferSize()) << "the run's buffer is freed";
}

// A database of the old generation (5-byte record headers) of version 805: every record gets
// the 48-byte header with the converting user and the conversion time, and keys built from it.
// The raw scan reads the data file ahead in chunks of 1 MiB: a file of more than one chunk, with
// records across the chunk boundary, comes back whole and in order, and the scan ends at its end.
TEST_F(StdDbCheckTest, TheRawScanReadsAFileLargerThanItsReadAheadWhole)
{
    std::vector<int32_t> ids(14000);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int32_t>(i + 1);
    MakeDatabase(ids);
    ASSERT_GT(std::filesystem::file_size(DataFile()), std::uintmax_t{1} << 20);
    TStdDb* db = NewDb();
    WithKernelHandle(false, [&](int32_t h) {
        const std::vector<TProbeRow> rows = ProbeRows(*db, h);
        ASSERT_EQ(ids.size(), rows.size());
        for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ((TProbeRow{ids[i], ids[i] * 10}), rows[i]) << i;
        // A second scan starts afresh at the first record.
        EXPECT_EQ(ids.size(), ProbeRows(*db, h).size());
    });
    db->ReleaseObject();
}

TEST_F(StdDbCheckTest, CheckDBGivesRecordsOfTheOldGenerationTheCurrentHeader)
{
    SystemInfo()->SetIdTivonCurrentUser(0x2A);
    inst.Clock().Set({2024, 3, 1, 12, 0, 0, 0});
    ASSERT_TRUE(kwtest::WriteOldProbeDatabase(DbName(), kKind, kKeyLength, 805,
                                              {{1, 4, "Eins", 10}, {2, 4, "Zwei", 20}, {3, 5, "Drei", 30}}));
    TStdDb* db = NewDb();
    ASSERT_EQ(0, db->CheckDB());
    WithKernelHandle(false, [&](int32_t h) {
        EXPECT_EQ((std::vector<TProbeRow>{{1, 10}, {2, 20}, {3, 30}}), ProbeRows(*db, h));
        EXPECT_EQ(3, KeysOf(h, kProbeLetter));
    });
    // The keys are built from the converted records: the stored records were shorter than the
    // table's layout, and their key fields lie beyond the old length.
    TStdDbStructureReport report;
    EXPECT_EQ(0, db->CheckStructure(report)) << (report.Findings.empty() ? "" : report.Findings.front());
    const std::string bytes = kwtest::ReadFileBytes(DataFile());
    const std::vector<std::size_t> records = RecordPositions(bytes);
    ASSERT_EQ(4u, records.size());
    std::string expected(80, '\0');
    auto* e = reinterpret_cast<uint8_t*>(expected.data());
    StoreU32(e, 80);
    e[4] = 'P';
    StoreU16(e + 5, 48);
    StoreU16(e + 7, 1);
    StoreF64(e + 9, 45352.5);
    StoreF64(e + 17, 45352.5);
    std::memcpy(e + 25, "0000002A", 8);
    StoreU32(e + 48, 2);
    StoreU32(e + 52, 4);
    std::memcpy(e + 56, "Zwei", 4);
    StoreU32(e + 76, 20);
    EXPECT_EQ(expected, bytes.substr(records[2], 80));
    db->ReleaseObject();
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The first key of a prefix ('P' '1', '~') in an open kernel handle, with its position.
Dbt_Key FirstKeyOf(int32_t handle, const char* prefix)
{
    Dbt_Key key{};
    std::memset(key.achKey, kFillerByte, sizeof key.achKey);
    std::memcpy(key.achKey, prefix, std::strlen(prefix));
    int32_t position = 0;
    EXPECT_EQ(0, iDK_KeyFirst(handle, key.achKey, position)) << prefix;
    key.lRecPos = position;
    return key;
}

bool SameKinds(const TStdDbStructureReport& report, const std::set<TStdDbStructureReport::TKind>& kinds)
{
    for (int k = 0; k < TStdDbStructureReport::kKindCount; ++k) {
        if ((report.Count[static_cast<std::size_t>(k)] != 0) != (kinds.count(static_cast<TStdDbStructureReport::TKind>(k)) != 0))
            return false;
    }
    return true;
}

// Damage of each kind planted into the files of a database of five probe records whose second
// record was deleted (a free block between records): the structural check names it, CheckDB logs
// it and answers 4325 unless the key file it drops mends everything; a sound database reports
// nothing and CheckDB leaves it byte-identical.
TEST_F(StdDbCheckTest, TheStructuralCheckNamesEveryKindOfPlantedDamage)
{
    using K = TStdDbStructureReport;
    using TRecords = std::vector<std::size_t>;
    struct Case {
        const char* Name;
        // Plants the damage into the data file's bytes, or through a kernel handle open for writing.
        void (*PlantData)(std::string& data, const TRecords& records);
        void (*PlantKeys)(int32_t handle, const TRecords& records);
        std::set<K::TKind> Kinds;
        int32_t CheckDbCode;
        int32_t Records;  // the chain's records the check counts
    };
    // records[2] is the free block, records[3] the probe record after it.
    const Case cases[] = {
        {"sound", nullptr, nullptr, {}, 0, 5},
        {"block length 0", [](std::string& d, const TRecords& r) { PutI32(d, r[3], 0); }, nullptr, {K::kChainBroken},
         DKE_FatalRebuildShouldHelp, 2},
        {"block length beyond the end",
         [](std::string& d, const TRecords& r) { PutI32(d, r[3], static_cast<int32_t>(d.size() - r[3] + 8)); }, nullptr,
         {K::kChainBroken}, DKE_FatalRebuildShouldHelp, 2},
        {"a record marked free under its keys", [](std::string& d, const TRecords& r) { PutI32(d, r[3], -I32(d, r[3])); },
         nullptr, {K::kKeyWithoutRecord, K::kFreeBlockWithoutKey}, DKE_FatalRebuildShouldHelp, 4},
        {"a record's key removed", nullptr,
         [](int32_t h, const TRecords&) {
             const Dbt_Key key = FirstKeyOf(h, "P1");
             ASSERT_EQ(0, iDK_KeyDelete(h, key.achKey, key.lRecPos));
         },
         {K::kRecordWithoutKey}, DKE_FatalRebuildShouldHelp, 5},
        {"a free block's key removed", nullptr,
         [](int32_t h, const TRecords&) {
             const Dbt_Key key = FirstKeyOf(h, "~");
             ASSERT_EQ(0, iDK_KeyDelete(h, key.achKey, key.lRecPos));
         },
         {K::kFreeBlockWithoutKey}, DKE_FatalRebuildShouldHelp, 5},
        {"a free key at a record", nullptr,
         [](int32_t h, const TRecords& r) {
             Dbt_Key key{};
             int32_t length = 80;
             iDK_FreeSpaceKey(key, length, true);
             ASSERT_EQ(0, iDK_KeyInsert(h, key.achKey, static_cast<int32_t>(r[3])));
         },
         {K::kFreeKeyWithoutBlock}, DKE_FatalRebuildShouldHelp, 5},
        {"a key at no block", nullptr,
         [](int32_t h, const TRecords& r) {
             const Dbt_Key key = FirstKeyOf(h, "P1");
             ASSERT_EQ(0, iDK_KeyInsert(h, key.achKey, static_cast<int32_t>(r[3]) + 7));
         },
         {K::kKeyWithoutRecord}, DKE_FatalRebuildShouldHelp, 5},
        // Nodes beyond node 0's count: CheckDB drops the key file, which the next open rebuilds.
        {"a key file node beyond the count", nullptr,
         [](int32_t h, const TRecords&) {
             const std::string node(kKeyNodeSize, '\0');
             int64_t size = 0;
             ASSERT_EQ(0u, FileGetSize(DK_Slot(h).KeyFile, size));
             size_t done = 0;
             ASSERT_EQ(0u, FileWriteAt(DK_Slot(h).KeyFile, node.data(), node.size(), size, done));
         },
         {K::kKeyFileHeader}, 0, 5},
    };
    const auto kindNames = [](const K& report) { return report.Summary(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_NO_FATAL_FAILURE(MakeDatabase({1, 2, 3, 4, 5}));
        const std::vector<std::size_t> records = RecordPositions(kwtest::ReadFileBytes(DataFile()));
        ASSERT_EQ(6u, records.size());
        WithKernelHandle(true, [&](int32_t h) {
            TCheckDb* owner = NewDb();
            auto* probe = new TTbProbe(owner);
            std::string second = kwtest::ReadFileBytes(DataFile()).substr(records[2], 80);
            PutI32(second, 0, static_cast<int32_t>(records[2]));
            EXPECT_EQ(0, iIO_RecordDelete(h, static_cast<TStdTB*>(probe), second.data()));
            probe->ReleaseObject();
            owner->ReleaseObject();
            EXPECT_EQ(0, iDK_DbFlush(h));
            if (c.PlantKeys) c.PlantKeys(h, records);
            EXPECT_EQ(0, iDK_DbFlush(h));
        });
        if (c.PlantData) {
            std::string data = kwtest::ReadFileBytes(DataFile());
            c.PlantData(data, records);
            kwtest::WriteFileBytes(DataFile(), data);
        }
        const TFolderImage planted = ImageOf(folder);

        TCheckDb* checker = NewDb();
        TStdDbLogList log;
        EXPECT_EQ(c.CheckDbCode, checker->CheckDBEx(&log));
        EXPECT_EQ(c.Kinds.empty(), !HasLine(log, "The database's files are damaged"));
        checker->ReleaseObject();
        if (c.Kinds.empty()) {
            EXPECT_EQ(planted, ImageOf(folder)) << "a sound database is left alone";
        }

        // The public check on the planted files (an open that mends the key file finds nothing).
        for (const auto& [name, bytes] : planted) kwtest::WriteFileBytes(folder + name, bytes);
        TCheckDb* db = NewDb();
        K report;
        const int32_t rc = db->CheckStructure(report);
        const std::set<K::TKind> expected = c.CheckDbCode == 0 ? std::set<K::TKind>{} : c.Kinds;
        EXPECT_EQ(expected.empty() ? 0 : DKE_FatalRebuildShouldHelp, rc);
        EXPECT_TRUE(SameKinds(report, expected)) << kindNames(report);
        EXPECT_EQ(c.Records, report.Records);
        EXPECT_EQ(report.Damage() != 0, !report.Findings.empty());
        for (const std::string& finding : report.Findings) EXPECT_TRUE(HasLine(log, finding)) << finding;
        db->ReleaseObject();
    }
}

}  // namespace
}  // namespace kw

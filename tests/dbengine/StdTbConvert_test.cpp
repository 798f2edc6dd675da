// The table base's record conversion (one record at a time, as the engine's conversion pass
// hands it over) and its data-integrity check through a recording checker.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DefaultKindRegistrations.h"
#include "Format.h"
#include "ProbeTable.h"
#include "RecordingDataCheck.h"
#include "QVars.h"
#include "TempInstallation.h"
#include "c_StdDBProvider.h"
#include "c_SystemInfo.h"
#include "c_undo.h"
#include "kernel/DbKeyFile.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::kProbeLetter;
using kwtest::kProbeRecLen;

// Turns pairs of hex digits into bytes, zero bytes included. Spaces may stand between pairs but
// not inside one, since two characters are consumed at a time: "30 00" gives the bytes 0x30 and
// 0x00. std::stoi throws on text that is not hex.
std::string Hex(const char* text)
{
    std::string bytes;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return bytes;
}

// Gives the four stored bytes of a 32-bit value, lowest first: 80 becomes 50 00 00 00. The
// explicit length keeps the zero bytes, which would end a string built from a plain pointer.
std::string Le32(std::int32_t v)
{
    std::uint8_t b[4];
    StoreU32(b, static_cast<std::uint32_t>(v));
    return std::string(reinterpret_cast<const char*>(b), 4);
}

std::string Le64(double v)
{
    std::uint8_t b[8];
    StoreF64(b, v);
    return std::string(reinterpret_cast<const char*>(b), 8);
}

// A 48-byte header as the bytes a record starts with.
std::string Header48(std::int32_t aLength, std::uint16_t aVersion, double aModified, double aCreated,
                     const std::string& aUser)
{
    // The fields add up to 48: length 4, letter 1, header size 2 (30 00 is 48), version 2, two
    // times of 8 each, user 23.
    std::string h = Le32(aLength) + std::string(1, kProbeLetter) + Hex("30 00");
    h += static_cast<char>(aVersion & 0xFF);
    h += static_cast<char>(aVersion >> 8);
    h += Le64(aModified) + Le64(aCreated);
    std::string user = aUser;
    // Pads with zeros or cuts to 23 bytes, so that the data part starts at offset 48 whatever the
    // name's length.
    user.resize(23, '\0');
    return h + user;
}

// The probe's data part: Id, Grp, Name (20), Payload.
std::string ProbeData(std::int32_t aId, std::int32_t aGrp, const std::string& aName, std::int32_t aPayload)
{
    std::string name = aName;
    // The fixed width keeps the data part at 4 + 4 + 20 + 4 = 32 bytes, hence 80 with the 48-byte
    // header and 37 with the old 5-byte one.
    name.resize(20, '\0');
    return Le32(aId) + Le32(aGrp) + name + Le32(aPayload);
}

// The probe with knobs for its own upgrade, its need of a conversion and its checks.
class TKnobProbe final : public kwtest::TTbProbe {
public:
    using TTbProbe::Convert;
    using TTbProbe::TTbProbe;

    // The table's own step, reached through the two-argument Convert that the tests call. The
    // using-declaration above is needed because this override would otherwise hide that overload.
    bool Convert(std::int32_t aVersion) override
    {
        // Counted before the refusal below, so a refused record still shows one own conversion.
        ++OwnConversions;
        if (OwnRaises) RefuseRecordVersion(aVersion, GetTbPhysRecLen());
        return OwnResult;
    }
    bool NeedsConversion(std::int32_t) override { return Needs; }
    // Own checks: the record's Id against its predecessor's; raises at RaiseAtId.
    void DoValidateRecord(IDataCheck* DataCheck, IAvaRecord* ARecord, IAvaRecord* APred) override
    {
        if (!OwnChecks) return TTbProbe::DoValidateRecord(DataCheck, ARecord, APred);
        // Offset 48 skips the header; Id is the first field of the data part.
        const std::int32_t id = LoadI32(static_cast<const std::uint8_t*>(ARecord->RecordPointer()) + 48);
        const std::int32_t pred = LoadI32(static_cast<const std::uint8_t*>(APred->RecordPointer()) + 48);
        // Both calls come before the raise, so the checker has recorded them for the failing
        // record too.
        DataCheck->SetRecordId(id);
        DataCheck->CheckId("Id", id, pred);
        if (id == RaiseAtId) throw Exception("check failed");
    }

    // The engine's hand-over: the stored bytes in the record buffer, aRead of them read.
    void Load(const std::string& aStored, std::int32_t aRead)
    {
        // The buffer must hold the larger of the stored record and a full current one, because
        // converting an old record lengthens it: 37 bytes become 80.
        const std::int32_t room = std::max<std::int32_t>(static_cast<std::int32_t>(aStored.size()), TbRecLen());
        SetTbVarRecLen(room);
        // The same probe serves case after case, so bytes left by the previous record are cleared
        // before the shorter one is copied in.
        std::memset(GetDbRecord(), 0, static_cast<std::size_t>(room));
        std::memcpy(GetDbRecord(), aStored.data(), aStored.size());
        // Kept apart from the stored size, so that a case can claim a number of bytes read that
        // disagrees with the length field in the record.
        SetTbPhysRecLen(aRead);
    }

    // Runs of the table's own step; the conversion test sets it back to 0 before each case.
    int OwnConversions = 0;
    bool OwnRaises = false;
    bool OwnResult = true;
    // Answer of NeedsConversion whatever version is asked about; true makes even a version 807
    // record go through conversion.
    bool Needs = false;
    bool OwnChecks = false;
    // Id at which the own checks throw; -1 matches none of the records, whose Ids start at 1.
    std::int32_t RaiseAtId = -1;
};

// A record object of the registry: bytes of the entry's length.
class TBytesRecord final : public TInterfacedImpl<IAvaRecord> {
public:
    // The vector starts out zero-filled, so an object nothing has been copied into reads as Id 0.
    // The walk expects just that Id as the predecessor of record 1.
    explicit TBytesRecord(std::int32_t ASize) : bytes_(static_cast<std::size_t>(ASize)) {}
    void* RecordPointer() override { return bytes_.data(); }
    std::int32_t RecordSize() override { return static_cast<std::int32_t>(bytes_.size()); }
    // Compares as many bytes as this object holds, so P1 must point to at least that many. The
    // overload below checks null and size first.
    bool IsEqual(const void* P1) override { return std::memcmp(bytes_.data(), P1, bytes_.size()) == 0; }
    bool IsEqual(IAvaRecord* AData) override
    {
        return AData && AData->RecordSize() == RecordSize() && IsEqual(AData->RecordPointer());
    }
    bool Initialize() override { return false; }
    void Assign(IAvaRecord* Value) override
    {
        // A null source or one of another size leaves the bytes as they are, which keeps the copy
        // within both buffers.
        if (Value && Value->RecordSize() == RecordSize()) std::memcpy(bytes_.data(), Value->RecordPointer(), bytes_.size());
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// The factory receives the record length and returns an object with that many bytes; the integrity
// test puts this class into its registry entry.
const TAvaRecordClassInfo kBytesRecordClass{
    "TBytesRecord", nullptr, [](std::int32_t ASize) -> ComPtr<IAvaRecord> { return ComPtr<IAvaRecord>(new TBytesRecord(ASize)); }};

// Gives each test a fresh installation, a database in its own folder and one probe table. User and
// clock are fixed, so the headers written by a conversion can be compared byte for byte.
class StdTbConvertTest : public ::testing::Test {
protected:
    StdTbConvertTest()
    {
        StdDBProviderInitialization();
        // Appears in rewritten headers as the eight hex digits "0000002A".
        SystemInfo()->SetIdTivonCurrentUser(0x2A);
        // Must agree with kConversionTime, the value the expected headers are built from.
        install_.Clock().Set({2024, 3, 1, 12, 0, 0, 0});
        std::filesystem::create_directories(folder_);
        db_ = new TStdDb("PROBE", nullptr, 'A', '3', kEmbKindKeyLength);
        db_->SetDbPath(folder_);
        probe_ = new TKnobProbe(db_);
    }
    // Undoes the constructor in reverse: the table goes before the database it was created on, and
    // both before the provider is finalized. The installation, a member, is destroyed only after
    // this body.
    ~StdTbConvertTest() override
    {
        probe_->ReleaseObject();
        db_->ReleaseObject();
        StdDBProviderFinalization();
        StdDbFinalization();
        UndoFinalization();
    }

    kwtest::TempInstallation install_;
    // Must stay declared after install_, as members are initialized in declaration order and this
    // one reads its root.
    std::string folder_ = install_.Root().path().string() + "/data/";
    TStdDb* db_ = nullptr;
    TKnobProbe* probe_ = nullptr;
};

// The whole part counts days and the fraction is the time of day, so noon is .5 and six in the
// morning .25.
constexpr double kConversionTime = 45352.5;  // 2024-03-01 12:00

// Runs all cases on one probe inside one conversion run. Their order matters: the counter in the
// wrong-type message and the buffer size checked at the end build up from case to case.
TEST_F(StdTbConvertTest, RecordsOfOlderVersionsGetTheCurrentHeaderOrAreRefused)
{
    // 37 bytes: a length of 4, the table letter, then the 32 bytes of data.
    const std::string old = kwtest::OldProbeRecord({7, 3, "Alpha", 99});
    const std::string current = Header48(kProbeRecLen, 3, 1.0, 2.0, "OLDUSER") + ProbeData(7, 3, "Alpha", 99);
    std::string otherType = old;
    // Byte 4 is the table letter, right behind the four length bytes.
    otherType[4] = 'Q';
    // Replaces only the length field, so that it contradicts the bytes that really follow.
    const auto withLength = [](std::string bytes, std::int32_t length) { return Le32(length) + bytes.substr(4); };
    std::string longData(20000, '\0');
    // As 7 is odd, the pattern repeats only after 256 bytes, so data moved by a few bytes, as a
    // wrong header size would do, fails the comparison.
    for (std::size_t i = 0; i < longData.size(); ++i) longData[i] = static_cast<char>(i * 7);
    const std::string longOld = Le32(5 + 20000) + std::string(1, kProbeLetter) + longData;

    struct Case {
        const char* Name;
        // The two arguments of Convert. In the cases below the table's own step runs for 805 only,
        // while the header version tells the 5-byte header (4343) from the 48-byte one (4345).
        std::int32_t Version, HeaderVersion;
        std::string Stored;
        std::int32_t Read;  // bytes read; -1: all stored bytes
        bool Variable = false, Needs = false, OwnRaises = false, OwnResult = true;
        std::string Error;     // expected exception text
        bool Result = true;
        std::string Expected;  // the record buffer afterwards
        int OwnConversions = 0;
    };
    // The counter belongs to the class and is not reset by a run, so the expectations are relative
    // to its value here.
    const std::int32_t count = TStdTbCore::ConvertedOldRecords();
    // In the first case 37 bytes lose 5 of header and gain 48, which gives 80, or 50000000 in the
    // length field. The wrong-type case expects count + 2 because it is the second record below
    // 806. An own step that answers false leaves the old bytes untouched.
    const Case cases[] = {
        {"old header, version 805", 805, 4343, old, -1, false, false, false, true, "", true,
         Hex("50000000 50 3000 0100 0000000010 25e640 0000000010 25e640"
             "3030303030303241 0000000000000000000000000000 00"
             "07000000 03000000 416c706861 000000000000000000000000000000 63000000"),
         1},
        {"type byte of another table", 805, 4343, otherType, -1, false, false, false, true,
         Format(kStdTbConvertTypeText, {count + 2, "P"}), true, "", 1},
        {"version 806: re-headed without the table's own step", 806, 4345, current, -1, false, false, false, true, "",
         true, Header48(kProbeRecLen, 3, kConversionTime, kConversionTime, "0000002A") + ProbeData(7, 3, "Alpha", 99),
         0},
        {"version 807 the table still converts: modifier and creation kept", 807, 4345, current, -1, false, true,
         false, true, "", true, Header48(kProbeRecLen, 3, kConversionTime, 2.0, "OLDUSER") + ProbeData(7, 3, "Alpha", 99),
         0},
        {"current record", 807, 4345, current, -1, false, false, false, true, "", true, current, 0},
        {"the table's own step answers false", 805, 4343, old, -1, false, false, false, false, "", false, old, 1},
        {"the table's own step refuses", 805, 4343, old, -1, false, false, true, true,
         "TTbProbe (table P) cannot convert a record of data version 805 with 37 bytes", true, "", 1},
        {"stored length above the bytes read", 805, 4343, withLength(old, 500), 37, false, false, false, true,
         "Unexpected Record Size 500", true, "", 1},
        {"stored length 5", 806, 4343, withLength(old, 5), 37, false, false, false, true, "Unexpected Record Size 5",
         true, "", 0},
        {"stored length shorter than its header", 806, 4345, withLength(current, 30), 80, false, false, false, true,
         "Unexpected Record Size 30", true, "", 0},
        {"long variable-length record", 805, 4343, longOld, -1, true, false, false, true, "", true,
         Header48(20048, 1, kConversionTime, kConversionTime, "0000002A") + longData, 1},
    };

    // Keeps the run open until the test ends, so all cases share one buffer and one conversion
    // time.
    TStdTbConversionScope conversion;
    EXPECT_EQ(kStdTbConversionBufferSize, TStdTbCore::ConversionBufferSize());
    EXPECT_EQ(kConversionTime, TStdTbCore::ConversionTime());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        probe_->VariableLength = c.Variable;
        probe_->Needs = c.Needs;
        probe_->OwnRaises = c.OwnRaises;
        probe_->OwnResult = c.OwnResult;
        probe_->OwnConversions = 0;
        probe_->Load(c.Stored, c.Read < 0 ? static_cast<std::int32_t>(c.Stored.size()) : c.Read);
        if (!c.Error.empty()) {
            try {
                probe_->Convert(c.Version, c.HeaderVersion);
                ADD_FAILURE() << "no exception";
            } catch (const std::exception& e) {
                // Compares the full text, since several refusals differ only in the length they
                // report.
                EXPECT_EQ(c.Error, e.what());
                // Only the table's own refusal may carry this type; wrong letters and lengths must
                // arrive as some other exception.
                EXPECT_EQ(c.OwnRaises, dynamic_cast<const ERecordVersionRefused*>(&e) != nullptr);
            }
        } else {
            EXPECT_EQ(c.Result, probe_->Convert(c.Version, c.HeaderVersion));
            const auto* record = reinterpret_cast<const char*>(probe_->GetDbRecord());
            // Compares just the expected length: 80 bytes for a converted record, but 37 where the
            // own step answered false and the old record stays.
            EXPECT_EQ(c.Expected, std::string(record, c.Expected.size()));
            if (c.Variable) {
                // A variable-length record must also report its new length, here 20005 - 5 + 48 =
                // 20048.
                EXPECT_EQ(static_cast<std::int32_t>(c.Expected.size()), probe_->GetTbVarRecLen());
            }
        }
        EXPECT_EQ(c.OwnConversions, probe_->OwnConversions);
    }
    // The six are the 805 cases, failed ones included; the 806 and 807 records do not count.
    EXPECT_EQ(count + 6, TStdTbCore::ConvertedOldRecords()) << "every record below 806 counted, never reset";
    EXPECT_EQ(kStdTbConversionBufferSize + 4 * kStdTbConversionBufferStep, TStdTbCore::ConversionBufferSize())
        << "grown in steps for the long record";
}

// An embedding program brackets its own conversion run with the table base's class methods.
TEST_F(StdTbConvertTest, ACallerBracketsAConversionRunWithTheTableBasesClassMethods)
{
    // The run's state is held by the class, not by a table, so a run left open elsewhere would
    // spoil the sizes checked below.
    ASSERT_EQ(0u, TStdTbCore::ConversionBufferSize()) << "no run open before";
    ASSERT_EQ(0.0, TStdTbCore::ConversionTime());

    TStdTB::BeginConversion();
    EXPECT_EQ(16384u, TStdTbCore::ConversionBufferSize());
    EXPECT_EQ(kConversionTime, TStdTbCore::ConversionTime()) << "the run's time comes from the clock";

    // A long record grows the buffer; beginning again keeps the grown buffer and takes the
    // clock's time anew.
    const std::string longOld = Le32(5 + 20000) + std::string(1, kProbeLetter) + std::string(20000, 'x');
    // Set before loading, as the 20005-byte record is far longer than the probe's fixed 80 bytes.
    probe_->VariableLength = true;
    probe_->Load(longOld, static_cast<std::int32_t>(longOld.size()));
    EXPECT_TRUE(probe_->Convert(805, 4343));
    const std::size_t grown = TStdTbCore::ConversionBufferSize();
    EXPECT_GT(grown, 16384u);
    // Eighteen hours later, so the time must grow by 0.75, from 45352.5 to 45353.25.
    install_.Clock().Set({2024, 3, 2, 6, 0, 0, 0});
    TStdTB::BeginConversion();
    EXPECT_EQ(grown, TStdTbCore::ConversionBufferSize());
    EXPECT_EQ(45353.25, TStdTbCore::ConversionTime());

    // One end closes the run although it was begun twice: beginnings are not counted.
    TStdTB::EndConversion();
    EXPECT_EQ(0u, TStdTbCore::ConversionBufferSize()) << "the buffer freed";
    EXPECT_EQ(0.0, TStdTbCore::ConversionTime());
}

// Compares the exact sequence of checker calls for a full walk, an abort and a raising check, and
// makes sure that no lock outlives any of them.
TEST_F(StdTbConvertTest, TheIntegrityCheckWalksTheTableThroughTheChecker)
{
    // Records 1..5 by index '1'.
    const auto put = [&] {
        for (std::int32_t id = 1; id <= 5; ++id) {
            probe_->SetFields(id, 1, "R" + std::to_string(id), id * 10);
            ASSERT_TRUE(db_->InsertRec(probe_)) << id;
        }
    };
    // An ASSERT inside the lambda leaves only the lambda; this wrapper stops the test itself when
    // an insert fails.
    ASSERT_NO_FATAL_FAILURE(put());
    // One record's calls: the count, the start, the table's checks, the end.
    const auto recordCalls = [](std::int32_t id, bool own) {
        std::vector<std::string> calls = {"SetRecordCount(" + std::to_string(id) + ")", "BeginRecord", "Aborted"};
        if (own) {
            calls.push_back("SetRecordId(" + std::to_string(id) + ")");
            // The predecessor is the record read just before, so Id 3 is checked against 2, and
            // the first record against 0.
            calls.push_back("CheckId(Id," + std::to_string(id) + "," + std::to_string(id - 1) + ")");
        } else {
            calls.push_back("SetNotChecked(1)");
        }
        // Expected even for the record whose check raises: a begun record is ended before the
        // exception leaves the walk.
        calls.push_back("EndRecord");
        return calls;
    };
    const auto walk = [&](std::int32_t records, bool own, bool ends) {
        std::vector<std::string> calls = {"SetRecordCount(0)"};
        for (std::int32_t id = 1; id <= records; ++id) {
            for (std::string& line : recordCalls(id, own)) calls.push_back(std::move(line));
            // The checker is asked again after each record, which is where an abort takes effect.
            // After a raise this question and EndTable are both missing, so walk(2, true, false)
            // ends with the EndRecord of record 2.
            if (id < records || ends) calls.push_back("Aborted");
        }
        if (ends) calls.push_back("EndTable");
        return calls;
    };

    struct Case {
        const char* Name;
        bool Registered, OwnChecks;
        std::int32_t AbortAfter, RaiseAt;
        std::vector<std::string> Calls;
    };
    // The unregistered case has to come first, because an entry registered by a later case stays
    // in the installation for the rest of the loop. An aborted walk still ends the table.
    const Case cases[] = {
        {"no record objects in the registry", false, true, -1, -1, {}},
        {"the base's checks", true, false, -1, -1, walk(5, false, true)},
        {"aborted after the third record", true, true, 3, -1, walk(3, true, true)},
        {"the table's checks raise at the second record", true, true, -1, 2, walk(2, true, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Registered) {
            TReferenceTableEntry entry;
            // Kind and letter must match the database and the probe, otherwise the walk finds no
            // record class and makes no calls.
            entry.DbKind = 'A';
            entry.TableLetter = kProbeLetter;
            entry.RecordLength = kProbeRecLen;
            entry.TableClass = &kwtest::kProbeClass;
            entry.RecordClass = &kBytesRecordClass;
            install_.Embedding().Tables().Register(entry);
        }
        probe_->OwnChecks = c.OwnChecks;
        probe_->RaiseAtId = c.RaiseAt;
        ComPtr<kwtest::TRecordingDataCheck> check(new kwtest::TRecordingDataCheck);
        // With -1 the recording checker lets the walk run to its end.
        check->AbortAfterRecords = c.AbortAfter;
        if (c.RaiseAt > 0) {
            EXPECT_THROW(probe_->CheckDataIntegrity(check.get()), Exception);
        } else {
            probe_->CheckDataIntegrity(check.get());
        }
        EXPECT_EQ(c.Calls, check->Calls);
        // Checked after the raising case too, where the lock has to be released while the
        // exception passes.
        EXPECT_EQ(0, db_->GetLocked()) << "no lock left behind";
        // Each ended record is the one read, handed over with its table.
        for (std::size_t i = 0; i < check->EndedRecords.size(); ++i) {
            ASSERT_EQ(static_cast<std::size_t>(kProbeRecLen), check->EndedRecords[i].size());
            // Id at offset 48 must rise from 1 in step with the position, which shows that each
            // record was handed over with its own bytes.
            EXPECT_EQ(static_cast<std::int32_t>(i + 1), LoadI32(check->EndedRecords[i].data() + 48));
            EXPECT_EQ("TTbProbe", check->EndedTables[i]);
        }
    }
}

}  // namespace
}  // namespace kw

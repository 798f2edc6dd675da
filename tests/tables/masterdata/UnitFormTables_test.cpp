// The units of measure and the form sets: new records, keys and registry lengths; the units'
// numbering (restoring the caller's record, the end of the SmallInt range) and their short-key
// delete; the upgrade of old units and the versions refused; the form set filled from the form
// folder (names, extensions, titles by the length read, a pipe under a form name); the checks of
// both records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "DefaultKindRegistrations.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Process.h"
#include "QVars.h"
#include "RecordingDataCheck.h"
#include "ReferenceEmbedding.h"
#include "TableTestBytes.h"
#include "TableWorld.h"
#include "TextCodec.h"
#include "c_AvaDBType.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"
#include "masterdata/tb_Einheit.h"
#include "masterdata/tb_formular.h"
#include "std_db.h"
#include "std_tb.h"

namespace kw {
namespace {

using kwtest::tablebytes::Key;

using kwtest::Patched;
using kwtest::Hex;
using kwtest::Le;
using Slot = TGlobalDbSlot;

const std::string kFill6(6, DK_FILL_CHAR);

// A legacy record: its length and letter, then the bytes given, zero up to aLength.
std::string LegacyUnit(std::int32_t aLength, const kwtest::TByteRuns& aBytes)
{
    return kwtest::LegacyRecord(kTbEinheitLetter, aLength, aBytes);
}

std::vector<std::string>& Reported()
{
    static std::vector<std::string> errors;
    return errors;
}

class UnitFormTablesTest : public ::testing::Test {
protected:
    // One world for the suite (a world costs real time): only the numbering test writes units and
    // only the form test writes forms.
    static void SetUpTestSuite()
    {
        world_ = new kwtest::TTableWorld();
        // The invoicing database has no process-wide slot: the suite opens it beside the world's.
        rv_ = new TStdDb("RV", nullptr, RvKind(), kEmbIndexCount, kEmbKindKeyLength);
        rv_->SetDbPath(world_->Folder(kwtest::TWorldPlace::Working));
        EXPECT_TRUE(rv_->DbOpen(nullptr));
    }
    static void TearDownTestSuite()
    {
        rv_->ReleaseObject();
        rv_ = nullptr;
        delete world_;
        world_ = nullptr;
    }
    UnitFormTablesTest()
    {
        Reported().clear();
        previousReport_ = ReportErrorCallback;
        ReportErrorCallback = [](std::exception& e) { Reported().push_back(e.what()); };
    }
    ~UnitFormTablesTest() override { ReportErrorCallback = previousReport_; }

    static char RvKind() { return AvaDBFileTypInfo(TAvaDBFileTyp::dfRv).Key; }
    TOwnedTable Units()
    {
        IStdDB* db = world_->Db(Slot::GlobalDbStamm);
        return TOwnedTable(kTTbEinheitClass.Create(db, kTbEinheitLetter,
                                                   kwtest::WorldKindRecordLength(world_->Kind(Slot::GlobalDbStamm)),
                                                   TTbEinheit::kRecLen));
    }
    TOwnedTable Forms()
    {
        return TOwnedTable(kTTbFormularClass.Create(rv_, kTbFormularLetter, kwtest::WorldKindRecordLength(RvKind()),
                                                    TTbFormular::kRecLen));
    }
    std::string Unit(std::int16_t aGruppe, std::int16_t aId, const std::string& aName)
    {
        TOwnedTable t = Units();
        TEinheitRecord r{};
        StdTbCoreOf(t.get())->InitRec(&r);
        r.Gruppe = aGruppe;
        r.Id = aId;
        r.Bezeichnung.AssignBytes(aName);
        return std::string(StdTbCoreOf(t.get())->UpDateRec(&r, static_cast<char>('1' | kStdTbFromRecord), {}).bytes());
    }
    std::int32_t UnitCount()
    {
        TOwnedTable t = Units();
        return StdTbCoreOf(t.get())->GetRecCount(nullptr, '1', {});
    }
    template <class TRecord>
    static std::string KeyOf(TStdTB* aTable, const TRecord& r, char aIndex)
    {
        StdTbCoreOf(aTable)->SetTbRecord(&r);
        return std::string(StdTbCoreOf(aTable)->KeyString(aIndex).bytes());
    }

    static inline kwtest::TTableWorld* world_ = nullptr;
    static inline TStdDb* rv_ = nullptr;
    TReportErrorCallback previousReport_ = nullptr;
};

TEST_F(UnitFormTablesTest, NewRecordsKeysAndRegistryLengths)
{
    struct TInit {
        const TStdTBClassInfo* Class;
        char Kind;
        char Letter;
        std::size_t Size;
        std::vector<std::pair<std::size_t, std::string>> Expected;
    };
    const TInit inits[] = {
        {&kTTbEinheitClass, world_->Kind(Slot::GlobalDbStamm), kTbEinheitLetter, 113,
         {{50, Le<std::int16_t>(DK_I_NULL)}, {52, Le<std::int16_t>(32766)}, {102, "1\x03\x01"}}},
        {&kTTbFormularClass, RvKind(), kTbFormularLetter, 136,
         {{48, Le<std::int32_t>(DK_L_NULL)}, {52, std::string(2, DK_FILL_CHAR)}, {54, Le<std::uint16_t>(65534)}}},
    };
    for (const TInit& c : inits) {
        std::string r = std::string(48, '\0') + std::string(c.Size - 48, '\x55');
        c.Class->InitRecord(r.data(), static_cast<std::int32_t>(c.Size));
        EXPECT_EQ(Hex(r), Hex(Patched(c.Size, c.Expected))) << c.Class->ClassName;
        const ComPtr<IRegisterTableProviderItem> item = world_->Embedding().Tables().ItemByKey(c.Kind, c.Letter);
        ASSERT_TRUE(item) << c.Class->ClassName;
        EXPECT_EQ(static_cast<std::size_t>(item->RecordLength()), c.Size) << c.Class->ClassName;
    }

    TOwnedTable units = Units();
    TOwnedTable forms = Forms();
    auto u = InitialRecord<TEinheitRecord>();
    u.Gruppe = -3;
    u.Id = 7;
    auto uNull = InitialRecord<TEinheitRecord>();
    uNull.Nr = DK_I_NULL;
    auto f = InitialRecord<TFormularRecord>();
    f.Id = 4;
    f.TYP = 'Z';
    f.ART = 'A';
    f.Nr = 3;
    const auto fInit = InitialRecord<TFormularRecord>();
    struct TKeyCase {
        std::string Got;
        std::string Expected;
    };
    const TKeyCase keys[] = {
        {KeyOf(units.get(), u, '1'), "-00003000007"},
        {KeyOf(units.get(), u, '2'), "-00003032766"},
        {KeyOf(units.get(), uNull, '1'), "000000" + kFill6},
        {KeyOf(units.get(), uNull, '2'), "000000" + kFill6},
        {KeyOf(forms.get(), f, '1'), "00000000004"},
        {KeyOf(forms.get(), f, '2'), "ZA000003"},
        {KeyOf(forms.get(), fInit, '1'), std::string(11, DK_FILL_CHAR)},
        {KeyOf(forms.get(), fInit, '2'), std::string(2, DK_FILL_CHAR) + "065534"},
    };
    for (const TKeyCase& c : keys) EXPECT_EQ(Hex(c.Got), Hex(c.Expected)) << c.Expected;
    EXPECT_EQ(StdTbCoreOf(units.get())->GetMaxIndex(), '2');
    EXPECT_EQ(StdTbCoreOf(forms.get())->GetMaxIndex(), '2');
}

TEST_F(UnitFormTablesTest, UnitNumberingAndShortDeleteKeys)
{
    TOwnedTable t = Units();
    TStdTbCore* core = StdTbCoreOf(t.get());
    EXPECT_EQ(std::string(core->GetNewKey(nullptr, '1', {}).bytes()), "000000000001") << "an empty table";
    ASSERT_EQ(Unit(2, 17, "St\xFC" "ck"), "000002000017");

    // The caller's record in the table's buffer survives the read of the last unit.
    TEinheitRecord caller{};
    core->InitRec(&caller);
    caller.Gruppe = 5;
    caller.Bezeichnung.AssignBytes("Meter");
    struct TCase {
        std::string Given;
        std::string Expected;
    };
    const TCase cases[] = {
        {"", "000000000018"},
        {std::string(1, DK_FILL_CHAR), "000000000018"},  // the initial-record key
        {"000003000009", "000003000009"},
    };
    for (const TCase& c : cases) {
        core->SetTbRecord(&caller);
        const std::string before(reinterpret_cast<const char*>(core->GetDbRecord()), sizeof caller);
        EXPECT_EQ(std::string(core->GetNewKey(nullptr, '1', Key(c.Given)).bytes()), c.Expected) << Hex(c.Given);
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), sizeof caller)), Hex(before));
    }

    // A unit written without a key: group 0, the next id, its own fields.
    auto r = caller;
    EXPECT_EQ(std::string(core->UpDateRec(&r, '1', {}).bytes()), "000000000018");
    TEinheitRecord read{};
    ASSERT_EQ(core->GetRec(&read, '1', Key("000000000018")), 0);
    EXPECT_EQ(read.Gruppe.get(), 0);
    EXPECT_EQ(read.Id.get(), 18);
    EXPECT_EQ(std::string(read.Bezeichnung.bytes()), "Meter");

    // The last unit by key (group 3) holds the last id below the null: no key, nothing written,
    // the failed insert reported.
    ASSERT_EQ(Unit(3, kEinheitLastId, "Ende"), "000003032766");
    EXPECT_EQ(std::string(core->GetNewKey(nullptr, '1', {}).bytes()), "");
    auto more = caller;
    EXPECT_EQ(std::string(core->UpDateRec(&more, '1', {}).bytes()), "");
    EXPECT_EQ(UnitCount(), 3);
    ASSERT_EQ(Reported().size(), 1u);
    EXPECT_NE(Reported()[0].find("TTbEinheit"), std::string::npos) << Reported()[0];

    // A key shorter than a unit's key deletes nothing; a whole key deletes its unit.
    EXPECT_FALSE(core->DeleteRec('1', Key("000000")));
    EXPECT_FALSE(core->DeleteRec('1', Key("00000000001")));
    EXPECT_EQ(UnitCount(), 3);
    EXPECT_TRUE(core->DeleteRec('1', Key("000000000018")));
    EXPECT_EQ(UnitCount(), 2);
}

TEST_F(UnitFormTablesTest, OldUnitsGrowByTheirValuesOrAreRefused)
{
    // Legacy layout: fields 43 bytes before their places; 63 bytes up to the flags.
    std::string body(57, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i + 1);
    const std::string old = LegacyUnit(63, {{5, body}, {62, "\x77"}});
    const std::string grown = LegacyUnit(70, {{5, body}});
    const std::string current = LegacyUnit(70, {{5, body}, {62, Le<std::int32_t>(9) + Le<std::int32_t>(-2)}});
    struct TCase {
        std::int32_t Version;
        std::string Old;
        std::string Want;  // empty: refused, the record as it was
    };
    const TCase cases[] = {
        {780, old, grown},
        {783, old, grown},
        {784, current, current},
        {kCurrencyConvertVersion, current, current},
        {779, old, ""},                      // older texts: their places are not known
        {700, LegacyUnit(56, {{5, body.substr(0, 50)}}), ""},
        {781, LegacyUnit(61, {{5, body.substr(0, 50)}}), ""},
        {781, current, ""},                  // a length the step does not expect
    };
    for (const TCase& c : cases) {
        TOwnedTable t = Units();
        TStdTbCore* core = StdTbCoreOf(t.get());
        core->SetTbVarRecLen(static_cast<std::int32_t>(c.Old.size()));
        std::memcpy(core->GetDbRecord(), c.Old.data(), c.Old.size());
        if (c.Want.empty()) {
            EXPECT_THROW(core->Convert(c.Version), ERecordVersionRefused) << c.Version;
            EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(core->GetDbRecord()), c.Old.size())), Hex(c.Old));
            continue;
        }
        EXPECT_TRUE(core->Convert(c.Version));
        EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                                  static_cast<std::size_t>(core->GetTbVarRecLen()))),
                  Hex(c.Want))
            << c.Version;
    }
}

// --- the form set ---------------------------------------------------------------------------

void WriteFile(const std::string& aPath, const std::string& aBytes)
{
    std::ofstream(aPath, std::ios::binary) << aBytes;
}

// A form file: aHead, then the UTF-16LE title and its zero unit, then aFill up to aSize bytes.
std::string FormFile(const std::string& aHead, const std::string& aTitle, std::size_t aSize, char aFill = 'x')
{
    std::string r = aHead + Utf8ToUtf16LeBytes(aTitle) + std::string(2, '\0');
    r.resize(aSize, aFill);
    return r;
}

TEST_F(UnitFormTablesTest, TheFormSetComesFromTheFormFolderOnce)
{
    const std::string folder = AddBackslash(SystemInfo()->FSyskonMachine()->FormularDirectory());
    std::filesystem::create_directories(folder + "SUB.QZA");
    const std::string words22 = Le<std::uint16_t>(2) + Le<std::uint16_t>(2);
    // 79 units fill the 158 bytes read without a zero unit; the title goes into 70 bytes.
    const std::string longTitle = "Zähler € 中" + std::string(69, 'a');
    WriteFile(folder + "ABSCHL.QZA", FormFile(words22, "Abschlagsrechnung", 158));
    WriteFile(folder + "vertrag.qzv", FormFile("", "Vertragsblatt", 154));
    WriteFile(folder + "Y.QZ", FormFile("", "Hundert", 100));
    WriteFile(folder + "LANGERNAME.QZS", FormFile("", longTitle, 200));
    WriteFile(folder + "W.QZG", FormFile(words22, "Halb", 157));
    WriteFile(folder + "Z.QZE.bak", FormFile(Le<std::uint16_t>(2) + Le<std::uint16_t>(3), "Sicher", 154));
    WriteFile(folder + "X.Q", FormFile("", "Kurz", 158));
    WriteFile(folder + "readme.txt", FormFile("", "Text", 158));
    ASSERT_EQ(::mkfifo((folder + "X.QZA").c_str(), 0600), 0);

    const auto rows = [&] {
        TOwnedTable t = Forms();
        TStdTbCore* core = StdTbCoreOf(t.get());
        std::vector<std::string> out;
        TFormularRecord r{};
        const string255 all{};
        for (string255 k = core->GetFirstKey(&r, '1', '1', all, true); !k.empty();
             k = core->GetNextKey(&r, '1', '1', all, true)) {
            std::string row = std::to_string(r.Id.get()) + ' ' + r.TYP + r.ART + ' ' + std::to_string(r.Nr.get()) +
                              ' ' + std::string(r.Datei.bytes()) + '|' + std::string(r.Bezeichnung.bytes());
            std::replace(row.begin(), row.end(), DK_FILL_CHAR, '~');
            out.push_back(row);
        }
        return out;
    };
    // In name order; the pipe, the folder, ".Q" and names without ".Q" give nothing.
    const std::string cutTitle = Utf8ToCp1252(longTitle).substr(0, 70);
    const std::vector<std::string> want = {
        "1 ZA 65534 ABSCHL|Abschlagsrechnung",
        "2 ZS 65534 LANGERNA|" + cutTitle,
        "3 ZG 65534 W|",             // 157 bytes: no title
        "4 Z~ 65534 Y|",             // no fourth character; 100 bytes: no title
        "5 ak 65534 Z|\x02\x03Sicher",  // '*' spans dots; words 2 and 3: the title from offset 0
        "6 zv 65534 vertrag|Vertragsblatt",
    };
    ::alarm(10);  // a pipe opened for reading would wait for a writer: fail instead of hanging
    TOwnedTable first = Forms();
    static_cast<TTbFormular*>(first.get())->InitTable();
    ::alarm(0);
    EXPECT_EQ(rows(), want);

    WriteFile(folder + "NEU.QZT", FormFile("", "Neu", 158));
    TOwnedTable again = Forms();
    static_cast<TTbFormular*>(again.get())->InitTable();
    EXPECT_EQ(rows(), want) << "a table that holds forms is left alone";
}

TEST_F(UnitFormTablesTest, TheChecksOfUnitsAndForms)
{
    TOwnedTable units = Units();
    TOwnedTable forms = Forms();
    auto unit = InitialRecord<TEinheitRecord>();
    unit.Id = 7;
    unit.Preisanteile = 'X';
    auto form = InitialRecord<TFormularRecord>();
    form.Id = 4;
    form.TYP = 'Q';
    auto formPred = InitialRecord<TFormularRecord>();
    formPred.Id = 3;
    kwtest::TRecordingDataCheck check;
    check.CodeResults["Preisanteile"] = '1';
    ComPtr<kwtest::TBytesRecord> u(new kwtest::TBytesRecord(unit));
    ComPtr<kwtest::TBytesRecord> f(new kwtest::TBytesRecord(form));
    ComPtr<kwtest::TBytesRecord> fPred(new kwtest::TBytesRecord(formPred));
    StdTbCoreOf(units.get())->DoValidateRecord(&check, u.get(), u.get());
    StdTbCoreOf(forms.get())->DoValidateRecord(&check, f.get(), fPred.get());
    const std::string fill = "#4";  // how the checker records the fill character
    const std::vector<std::string> want = {
        "SetRecordId(7)",
        std::string("CheckCode(Preisanteile,X,1,") + kPreisanteileCodes + ",EPANTEIL)",
        "SetRecordId(4)",
        "CheckId(Id,4,3)",
        "CheckCode(TYP,Q," + fill + ",Z= Zahlungen,)",
        "CheckCode(ART," + fill + "," + fill + "," + kFormularArtCodes + ",)",
    };
    EXPECT_EQ(check.Calls, want);
    TEinheitRecord checked;
    std::memcpy(static_cast<void*>(&checked), u->Data(), sizeof checked);
    EXPECT_EQ(checked.Preisanteile, '1') << "the checker's answer is stored back";
}

}  // namespace
}  // namespace kw

// The reference embedding program's hooks through the framework's wrappers, and the install
// scope that puts back what was there before.
#include "ReferenceEmbedding.h"

#include <gtest/gtest.h>

#include "Clock.h"
#include "DebugOutputRecorder.h"
#include "FormatSettings.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SystemNames.h"
#include "TestScopes.h"
#include "UiRecorder.h"
#include "c_ModulInformationEnabled.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKindTable.h"

namespace kw {
namespace {

// The separators and the date format are process-wide, so they are set to fixed values before each
// test and reset after it. The date cases below rely on day, month and year in that order with
// dots between them.
class ReferenceEmbedding : public ::testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator(u',');
        SetDateSeparator(u'.');
        SetShortDateFormat("dd.MM.yyyy");
    }
    void TearDown() override { ResetFormatSettings(); }
};

TEST_F(ReferenceEmbedding, RegistersEveryKindAndPutsTheKindTableBack) {
    // Starts from a freshly reset table, so that the entries seen after the host is gone are those
    // it left behind and not those of an earlier test.
    DT_ResetKindTableForTests();
    {
        TReferenceEmbedding host;
        TDbKindEntry e;
        for (const TEmbKindRecordLength& line : kEmbKindRecordLengths) {
            GetDbKindEntry(line.Kind, e);
            EXPECT_TRUE(e.Registered) << line.Kind;
            EXPECT_EQ(0, e.PathKind);
            EXPECT_FALSE(e.UseDefaultName);
            EXPECT_STREQ("", e.DefaultName);
            // The extension is built from the kind letter, so 'A' gives ".QA".
            EXPECT_EQ(std::string(".Q") + line.Kind, e.DefaultExt);
            EXPECT_TRUE(e.ReleaseLocksOnClose);
            EXPECT_FALSE(e.HasCreateHook || e.HasOpenHook);
            EXPECT_EQ(kEmbKindKeyLength, e.KeyLength);
            EXPECT_EQ(line.RecordLength, e.RecordLength);
            EXPECT_EQ(2, e.InsertHookKind);
            // InsertHookKind tells which form of the hook is filled in; 2 goes with Form2.
            EXPECT_EQ(&StdInsertHook, e.InsertHook.Form2);
        }
        // Pins the number of kinds, since the loop above would also pass over a shortened table.
        EXPECT_EQ(19u, std::size(kEmbKindRecordLengths));
        GetDbKindEntry('A', e);
        EXPECT_EQ(1796, e.RecordLength);
        GetDbKindEntry('G', e);
        EXPECT_EQ(0, e.KeyLength) << "the library's own kind stays";
        GetDbKindEntry('V', e);
        EXPECT_FALSE(e.Registered);
        EXPECT_EQ(kStdInsertNoTable, StdInsertHook(1, 'A', nullptr, 1)) << "no table, nothing written";
    }
    TDbKindEntry after;
    // The host has gone out of scope: its kind 'A' is no longer registered, while the library's
    // 'G' stays.
    GetDbKindEntry('A', after);
    EXPECT_FALSE(after.Registered);
    GetDbKindEntry('G', after);
    EXPECT_TRUE(after.Registered);
}

TEST_F(ReferenceEmbedding, InstallsAndPutsBackThePreviousHooks) {
    ComPtr<TReferenceModulFunctions> previous(new TReferenceModulFunctions);
    ModulDependentFunctions = previous;
    {
        TReferenceEmbedding host;
        // The cast to the interface matters, because an object's address and that of its interface
        // part may differ. Comparing both as interface pointers checks that it is the same object.
        EXPECT_EQ(ModulDependentFunctions.get(), static_cast<IModulDependentFunctions*>(&host.Functions()));
        EXPECT_EQ(ModulInformation.get(), static_cast<IModulInformation*>(&host.Information()));
    }
    EXPECT_EQ(ModulDependentFunctions.get(), static_cast<IModulDependentFunctions*>(previous.get()));
    EXPECT_FALSE(ModulInformation);
    QVarsFinalization();
}

// Stands for another host's object. Just its identity is compared, so its method has nothing to
// return.
class FakeTransferRecords : public TInterfacedImpl<ITransferRecords> {
public:
    ComPtr<IAvaActiveLv> ActiveLv() override { return nullptr; }
};

class FakeActiveLv : public TInterfacedImpl<IAvaActiveLv> {
public:
    ComPtr<IAvaLvRecord> LvRecord() override { return nullptr; }
};

// The framework reaches the host's current bill through TransferRecords: the embedding's holder
// answers while it lives, and what was installed before (or nothing) is back when it goes.
TEST_F(ReferenceEmbedding, InstallsTransferRecordsAndPutsBackThePreviousOnes) {
    const struct {
        const char* what;
        ComPtr<ITransferRecords> previous;
    } cases[] = {
        {"none installed before", nullptr},
        {"another host's installed before", ComPtr<ITransferRecords>(new FakeTransferRecords)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransferRecords = c.previous;
        // Created outside the host's block, so that its reference count can still be read once the
        // host is gone.
        ComPtr<FakeActiveLv> bill(new FakeActiveLv);
        {
            TReferenceEmbedding host;
            ASSERT_EQ(TransferRecords.get(), static_cast<ITransferRecords*>(&host.TransferRecords()));
            EXPECT_FALSE(TransferRecords->ActiveLv()) << "no bill is open at first";
            host.TransferRecords().SetActiveLv(bill);
            EXPECT_EQ(TransferRecords->ActiveLv().get(), static_cast<IAvaActiveLv*>(bill.get()));
            // Null is the way to say that no bill is open. The holder must let go of the old bill
            // here; otherwise the count after the next call would be 3 instead of 2.
            host.TransferRecords().SetActiveLv(nullptr);
            EXPECT_FALSE(TransferRecords->ActiveLv()) << "the bill was closed";
            host.TransferRecords().SetActiveLv(bill);
            EXPECT_EQ(bill->RefCount(), 2u) << "the holder keeps the open bill";
        }
        EXPECT_EQ(TransferRecords.get(), c.previous.get());
        EXPECT_EQ(bill->RefCount(), 1u) << "the open bill is let go with the holder";
    }
    // Releases the last case's object from the global, so that later tests find nothing installed.
    TransferRecords = nullptr;
}

TEST_F(ReferenceEmbedding, InstallsNodeCacheAndKernelSettingsAndPutsThemBack) {
    TDKKernelSettings before;
    // Given out of order on purpose: the settings keep the letters sorted, so "QA" reads back as
    // "AQ" after the host has gone.
    before.LockingKinds = "QA";
    before.KeyCacheSize = 9;
    DK_SetKernelSettings(before);
    INodeCache* const previousCache = GetNodeCache();
    {
        TReferenceEmbedding host;
        EXPECT_EQ(GetNodeCache(), static_cast<INodeCache*>(&host.NodeCache()));
        const TDKKernelSettings now = DK_GetKernelSettings();
        EXPECT_EQ(now.LockingKinds, "ABCDEFHIKLMNRSTUWXY");  // the default kinds, in letter order
        EXPECT_EQ(now.KeyCacheSize, kDefaultKeyCacheSize);
        EXPECT_EQ(now.NewDbVersion, kDefaultNewDbVersion);
    }
    EXPECT_EQ(GetNodeCache(), previousCache);
    const TDKKernelSettings after = DK_GetKernelSettings();
    EXPECT_EQ(after.LockingKinds, "AQ");
    EXPECT_EQ(after.KeyCacheSize, 9);
    // Returns the process-wide settings to a default-constructed state, as the values set above
    // would otherwise reach later tests.
    DK_SetKernelSettings({});
}

TEST_F(ReferenceEmbedding, DateAndTimeCodes) {
    TReferenceEmbedding host;
    struct Case {
        const char* text;
        int32_t code;
    } dates[] = {{"17.12.2009", 20091217}, {"1.1.2007", 20070101}, {"01.01.07", 20070101}, {"garbage", 0},
                 {"31.02.2009", 0}, {"", 0}};
    for (const Case& c : dates) EXPECT_EQ(ModulDateStrToInt(c.text), c.code) << c.text;
    // Times follow the same pattern with hour, minute and second: 13:05:09 gives 130509. Missing
    // seconds count as 0, so 7:30 gives 73000.
    EXPECT_EQ(ModulTimeStrToInt("13:05:09"), 130509);
    EXPECT_EQ(ModulTimeStrToInt("7:30"), 73000);
    EXPECT_EQ(ModulTimeStrToInt("x"), 0);

    ManualClock clock({2024, 3, 7, 9, 15, 0, 0});
    // Declared after the clock, so it is destroyed first and the clock outlives its use.
    kwtest::ScopedClock clockScope(clock);
    EXPECT_EQ(TodayAsInt(), 20240307);
    EXPECT_EQ(DateTimeToInt('D', Now()), 20240307);
    EXPECT_EQ(DateTimeToInt('T', Now()), 91500);
}

TEST_F(ReferenceEmbedding, KeysNumbersAndTexts) {
    TReferenceEmbedding host;
    // The first argument is the exact width of the result: shorter keys are padded with spaces,
    // longer ones cut, and 0 gives an empty key. Upper-casing works on single bytes beyond ASCII
    // too, so E4 becomes C4.
    EXPECT_EQ(ModulFormatKeyText(6, string255::FromBytes("ab\xE4"), 0).bytes(), "AB\xC4   ");
    EXPECT_EQ(ModulFormatKeyText(2, string255::FromBytes("abc"), 0).bytes(), "AB");
    EXPECT_EQ(ModulFormatKeyText(0, string255::FromBytes("abc"), 0).bytes(), "");

    struct IntCase {
        const char* text;
        int32_t value;
    } ints[] = {{"12", 12}, {"-7", -7}, {"+3", 3}, {" 5 ", 5}, {"1x", 0}, {"", 0}, {"$10", 0}, {"0x10", 0},
                {"99999999999", 0}, {"-", 0}};
    // The whole text must be a decimal number, apart from spaces around it. Hexadecimal forms, a
    // lone sign and values beyond 32 bits give 0, so a caller cannot tell a bad key from a real 0.
    for (const IntCase& c : ints) EXPECT_EQ(ModulKeyToInteger(c.text), c.value) << c.text;

    EXPECT_EQ(cLoadStr(62918), "The settings file %s could not be written.");
    EXPECT_EQ(cLoadStr(46236), "Please wait or cancel.");
    // An unknown number gives the number itself behind a '#', so a missing text stays visible and
    // does not raise.
    EXPECT_EQ(cLoadStr(4711), "#4711");
    EXPECT_EQ(ModulLanguageFromLCID(1031), 49);
    EXPECT_EQ(ModulLanguageFromLCID(1033), 44);
    EXPECT_EQ(ModulTranslateCaption("Undo"), "Undo");
    EXPECT_TRUE(ModulCheckDbPath("/any"));

    struct RoundCase {
        // The precision is a step, not a number of digits: 0.125 / 0.25 is 0.5, which rounds to
        // one step, 0.25. Halves go away from zero, so -2.5 becomes -3, and a precision of 0
        // returns the value unchanged.
        double value, precision, expected;
    } rounds[] = {{2.5, 1, 3}, {-2.5, 1, -3}, {1.2345, 0.01, 1.23}, {0.125, 0.25, 0.25}, {7.7, 0, 7.7}};
    for (const RoundCase& c : rounds) EXPECT_DOUBLE_EQ(ModulRoundFloat(c.value, c.precision), c.expected);

    kwtest::DebugOutputRecorder out;
    ModulDebugOut("hello");
    EXPECT_EQ(out.Lines(), std::vector<std::string>{"hello"});
}

TEST_F(ReferenceEmbedding, DialogsAndUserRecords) {
    TReferenceEmbedding host;
    kwtest::UiRecorder ui;
    // The answers are used up in this order, one for each dialog below.
    ui.Script({IDOK, IDYES, IDOK});
    EXPECT_EQ(ModulMessageDlg("bad", 0, 'E'), IDOK);
    EXPECT_EQ(ModulMessageDlg("sure?", 0, 'F'), IDYES);
    EXPECT_EQ(ModulMessageDlg("fyi", 0, 'N'), IDOK);
    std::vector<kwtest::UiCall> calls = ui.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(calls[1].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(calls[1].flags, mbYes | mbNo);
    EXPECT_EQ(calls[2].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(calls[1].text, "sure?");

    SetComputerName("WS1");
    EXPECT_EQ(ModulUserLockRecord("anna"), "anna|anna||1|WS1");
    // The id is set for "Anna" and found for "anna", so names compare without regard to case; the
    // record keeps the spelling it was asked for. Without an entry the id is 1, as in the check
    // before.
    host.Functions().SetUserLockId("Anna", 7);
    EXPECT_EQ(ModulUserLockRecord("anna"), "anna|anna||7|WS1");
    SetComputerName("");
}

TEST_F(ReferenceEmbedding, ModuleInformationDefaultsAndOptions) {
    {
        // The block ends this host before the second one is installed with its own options.
        TReferenceEmbedding host;
        ComPtr<IModulInformation> info = GetModulInformation();
        EXPECT_EQ(info->ModuleName().str(), "Torvik");
        EXPECT_EQ(info->OemName().str(), "Torvik");
        EXPECT_EQ(info->SubFolderName().str(), "Torvik");
        EXPECT_EQ(info->ProductIniName().str(), "kronwald/torvik/ava.ini");
        EXPECT_EQ(info->LocalUserSubPath(), "kronwald/torvik");
        EXPECT_EQ(info->IniSectionPrefix(), "Torvik");
        EXPECT_EQ(info->VersionSectionPrefix(), "Torvik");
    }
    TReferenceModulOptions options;
    options.OemName = "Dunmar Edition";
    TReferenceEmbedding host(options);
    // The OEM name alone is not enough: the answer turns true once ModulInformationEnabled is set.
    // That switch is global and is therefore cleared again at the end.
    EXPECT_FALSE(IsDunmarEdition());
    ModulInformationEnabled = true;
    EXPECT_TRUE(IsDunmarEdition());
    ModulInformationEnabled = false;
}

}  // namespace
}  // namespace kw

// The embedding program's hooks as the framework calls them: unset, set (a recording fake) and
// after finalisation.
#include "QUtils_Modul.h"

#include <functional>

#include <gtest/gtest.h>

#include "Clock.h"
#include "Exception.h"
#include "KWdebug.h"
#include "KwTextConvert.h"
#include "QVars.h"
#include "c_ModulInformationEnabled.h"

namespace kw {
namespace {

// Exercises the free functions through which the framework reaches the embedding program's hooks.
// The fakes return fixed values, and the main one records each call as text, so a test can compare
// arguments, order and number of calls at once. Tests place the fakes in global holders
// (ModulDependentFunctions, ModulInformation, TransferRecords), and those holders share ownership
// by reference count. QVarsFinalization must empty the first and the last of them, after which the
// wrappers have to fail exactly as they did before a hook was set. The fixture runs it after each
// test because the holders outlive the test.
class RecordingFunctions : public TInterfacedImpl<IModulDependentFunctions> {
public:
    std::vector<std::string> calls;
    uint32_t refsDuringCall = 0;

    void Note(const std::string& call) {
        calls.push_back(call);
        // The count is taken inside the call, the only moment at which a reference held just for
        // the call can be seen. Each call overwrites it, so a test must read it before calling the
        // next hook.
        refsDuringCall = RefCount();
    }
    int32_t DateStrToInt(const string255& ADate) override {
        Note("Date:" + ADate.str());
        return 20240102;
    }
    int32_t TimeStrToInt(const string255& ATime) override {
        Note("Time:" + ATime.str());
        return 123456;
    }
    string255 FormatKeyText(uint16_t ALength, const string255& ASource, uint8_t AFlag) override {
        Note("Key:" + std::to_string(ALength) + ":" + ASource.str() + ":" + std::to_string(AFlag));
        return string255::FromBytes("KEY");
    }
    bool CheckDbPath(const std::string& ADbPath) override {
        Note("Check:" + ADbPath);
        return true;
    }
    std::string LoadStr(int32_t AId, int32_t AReserved) override {
        Note("Load:" + std::to_string(AId) + ":" + std::to_string(AReserved));
        return "text";
    }
    int32_t LanguageFromLCID(int32_t ALCID) override {
        Note("Lang:" + std::to_string(ALCID));
        return 49;
    }
    std::string TranslateCaption(const std::string& ACaption) override {
        Note("Caption:" + ACaption);
        return "T" + ACaption;
    }
    // The second argument is neither used nor recorded, and the value comes back unrounded.
    double RoundFloat(double AValue, double) override {
        Note("Round");
        return AValue;
    }
    void DebugOut(const std::string& AText) override { Note("Debug:" + AText); }
    int32_t StrToInteger(const string255& AText) override {
        Note("Int:" + AText.str());
        return 7;
    }
    int32_t MessageDlg(const std::string& AMessage, uint16_t AReserved, const ShortString<1>& AKind) override {
        Note("Msg:" + AMessage + ":" + std::to_string(AReserved) + ":" + AKind.str());
        return 6;
    }
    std::string UserLockRecord(const std::string& AUserName) override {
        Note("Lock:" + AUserName);
        return "a|a||3|ws";
    }
};

class FakeInformation : public TInterfacedImpl<IModulInformation> {
public:
    explicit FakeInformation(std::string oem) : oem_(std::move(oem)) {}
    int oemCalls = 0;
    string255 ModuleName() override { return {}; }
    string255 OemName() override {
        // The counter lets a test prove that the brand was not even asked for.
        ++oemCalls;
        return string255::FromBytes(oem_);
    }
    string255 SubFolderName() override { return {}; }
    string255 ProductIniName() override { return {}; }
    std::string LocalUserSubPath() override { return {}; }
    std::string IniSectionPrefix() override { return {}; }
    std::string VersionSectionPrefix() override { return {}; }

private:
    std::string oem_;
};

class ModulHooks : public ::testing::Test {
protected:
    void TearDown() override {
        // Some tests have already finalised in their body, so finalisation must bear being run
        // twice.
        QVarsFinalization();
        ModulInformationEnabled = false;
    }
};

// One call for each path that must raise without a hook, including TodayAsInt and DateTimeToInt,
// which reach the hook indirectly. cLoadStr is left out because it reports the missing hook in its
// result instead of raising. The position in the list is the number printed on failure.
const std::vector<std::function<void()>>& AllWrappers() {
    static const std::vector<std::function<void()>> w = {
        [] { ModulDateStrToInt("01.02.2024"); },
        [] { ModulTimeStrToInt("10:00:00"); },
        [] { ModulFormatKeyText(5, string255::FromBytes("ab"), 1); },
        [] { ModulCheckDbPath("/db"); },
        [] { ModulLanguageFromLCID(1031); },
        [] { ModulTranslateCaption("c"); },
        [] { ModulRoundFloat(1.5, 1e-13); },
        [] { ModulDebugOut("d"); },
        [] { ModulKeyToInteger("12"); },
        [] { ModulMessageDlg("m", 0, 'E'); },
        [] { ModulUserLockRecord("u"); },
        [] { TodayAsInt(); },
        [] { DateTimeToInt('D', 45000.5); },
    };
    return w;
}

void ExpectAllWrappersFail() {
    for (size_t i = 0; i < AllWrappers().size(); ++i) {
        try {
            AllWrappers()[i]();
            ADD_FAILURE() << "wrapper " << i << " did not raise";
        } catch (const Exception& e) {
            // Only Exception is caught, so an error of another type leaves the function and fails
            // the test.
            EXPECT_EQ(e.Message(), "ModulDependentFunctions: Noch nicht oder nicht mehr initialisert") << i;
        }
    }
}

TEST_F(ModulHooks, UnsetHookRaisesAndCLoadStrReports) {
    ExpectAllWrappersFail();
    // The assertion count belongs to the whole process, so the test compares the difference rather
    // than the total.
    int before = KWdebug_AssertionCount();
    std::vector<std::string> logged;
    GetDbg().SetSendMsg([&](const std::string& t) { logged.push_back(t); });
    EXPECT_EQ(cLoadStr(46234), "cLoadStr(46234) failed");
    // The callback refers to the local vector and must be gone before that vector is.
    GetDbg().SetSendMsg(nullptr);
    EXPECT_EQ(KWdebug_AssertionCount(), before + 1);
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 tests for a prefix, so the source position that ends the message stays
    // open.
    EXPECT_EQ(logged[0].rfind("ASSERTION FAILURE: cLoadStr nicht verfuegbar, da ModulDependentFunctions noch nicht "
                              "initialisiert\r\nin \"QUtils",
                              0),
              0u)
        << logged[0];
    // A value of 0 gives 0 without asking the hook. With 45000.5 the same function raises in
    // AllWrappers, so the zero test has to come before the hook is fetched.
    for (char kind : {'D', 'T', 'X'}) EXPECT_EQ(DateTimeToInt(kind, 0), 0);
    EXPECT_THROW(GetModulInformation(), Exception);
}

TEST_F(ModulHooks, WrappersPassArgumentsAndHoldTheirOwnReference) {
    ComPtr<RecordingFunctions> fake(new RecordingFunctions);
    ModulDependentFunctions = fake;
    EXPECT_EQ(ModulDateStrToInt("01.02.2024"), 20240102);
    EXPECT_EQ(fake->refsDuringCall, 3u);  // the test, the holder and the call's own
    EXPECT_EQ(ModulTimeStrToInt("10:00:00"), 123456);
    EXPECT_EQ(ModulFormatKeyText(5, string255::FromBytes("ab"), 1).str(), "KEY");
    EXPECT_TRUE(ModulCheckDbPath("/db"));
    // The caller gives only the id, and cLoadStr passes 0 for the second argument, which is
    // recorded as "Load:46234:0".
    EXPECT_EQ(cLoadStr(46234), "text");
    EXPECT_EQ(ModulLanguageFromLCID(1031), 49);
    EXPECT_EQ(ModulTranslateCaption("c"), "Tc");
    EXPECT_EQ(ModulKeyToInteger("\xC3\xA4"), 7);  // UTF-8 in, CP1252 to the hook
    EXPECT_EQ(ModulMessageDlg("sure?", 0, 'F'), 6);
    EXPECT_EQ(ModulUserLockRecord("anna"), "a|a||3|ws");
    ModulDebugOut("line");
    // Comparing the whole list also proves that each wrapper called its hook exactly once.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"Date:01.02.2024", "Time:10:00:00", "Key:5:ab:1", "Check:/db",
                                                     "Load:46234:0", "Lang:1031", "Caption:c", "Int:\xE4",
                                                     "Msg:sure?:0:F", "Lock:anna", "Debug:line"}));

    fake->calls.clear();
    ManualClock clock({2024, 3, 7, 10, 30, 0, 0});
    SetClock(&clock);
    // The separator depends on the current text format, so the expected date is built from it and
    // not written out.
    const char sep = CurrentTextFormat().DateSeparator;
    TodayAsInt();
    TDateTimeParts p{2024, 3, 7, 10, 30, 15, 0};
    TDateTime dt = 0;
    ASSERT_TRUE(TryEncodeDateTime(p, dt));
    DateTimeToInt('D', dt);
    DateTimeToInt('T', dt);
    // An unknown kind gives 0 even for a real date and does not reach the hook, so only three
    // calls are counted below.
    EXPECT_EQ(DateTimeToInt('X', dt), 0);
    SetClock(nullptr);
    ASSERT_EQ(fake->calls.size(), 3u);
    EXPECT_EQ(fake->calls[0], std::string("Date:07") + sep + "03" + sep + "2024");
    EXPECT_EQ(fake->calls[1], "Date:" + DateToStr(dt, CurrentTextFormat()));
    EXPECT_EQ(fake->calls[2], "Time:10:30:15");

    QVarsFinalization();
    // Only the test's own reference is left, so the holder has released its one and no call has
    // leaked another.
    EXPECT_EQ(fake->RefCount(), 1u);
    ExpectAllWrappersFail();
}

TEST_F(ModulHooks, DunmarEditionNeedsTheSwitchAndTheBrand) {
    ComPtr<FakeInformation> info(new FakeInformation("Dunmar Bau"));
    ModulInformation = info;
    EXPECT_FALSE(IsDunmarEdition());
    // With the switch off the answer is false before the brand is read.
    EXPECT_EQ(info->oemCalls, 0);
    ModulInformationEnabled = true;
    EXPECT_TRUE(IsDunmarEdition());
    // The brand is searched for anywhere in the name and without regard to case, so both "Dunmar
    // Bau" and "xDUNMARx" match.
    ModulInformation = ComPtr<FakeInformation>(new FakeInformation("xDUNMARx"));
    EXPECT_TRUE(IsDunmarEdition());
    ModulInformation = ComPtr<FakeInformation>(new FakeInformation("Torvik"));
    EXPECT_FALSE(IsDunmarEdition());
    ModulInformation = nullptr;
    // Missing module information means false here, although GetModulInformation raises in that
    // state.
    EXPECT_FALSE(IsDunmarEdition());
    EXPECT_EQ(CurrentModul, t_Modul::KRONWALD);
}

class FakeTransferRecords : public TInterfacedImpl<ITransferRecords> {
public:
    // The test only counts references, so no active object is needed.
    ComPtr<IAvaActiveLv> ActiveLv() override { return nullptr; }
};

TEST_F(ModulHooks, TransferRecordsAreGivenBackAtShutDown) {
    ComPtr<FakeTransferRecords> transfer(new FakeTransferRecords);
    TransferRecords = transfer;
    EXPECT_EQ(transfer->RefCount(), 2u);
    QVarsFinalization();
    EXPECT_EQ(TransferRecords, nullptr);
    EXPECT_EQ(transfer->RefCount(), 1u);
}

}  // namespace
}  // namespace kw

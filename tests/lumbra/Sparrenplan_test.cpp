// Whole runs of the sheet against a recording host: fill, show, store or not, notify.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "LumbraSettings.h"
#include "LumbraTestSupport.h"
#include "Sparrenplan.h"

// Declared by hand with C linkage, so the signature must be kept in step with the definition in
// the C source.
extern "C" size_t LumbraRecordSizesSeenFromC(void);

namespace kw::lumbra {
namespace {

using test::RecordingHost;
using test::ScriptedRunner;

// Records whose edited values are 1..20 in store order, so that the host's calls read as a
// count; fields the sheet does not edit carry other values.
struct Records {
    DACHOCX_DETAILS d{};
    DACHOCX_HOLZKONSTRUKTION k{};
    DACHOCX_HOLZABMESSUNGEN a{};
    double valueA = 10;
    double valueB = 1;

    Records()
    {
        // Every byte is filled, padding included, so two fresh Records are equal under memcmp and
        // a stray write to an unedited field shows up. The fill must come before the assignments,
        // which it would otherwise overwrite.
        std::memset(&d, 0x5C, sizeof d);
        std::memset(&k, 0x5C, sizeof k);
        std::memset(&a, 0x5C, sizeof a);
        k.dAbstandOrtgangSparren = 2;
        a.dGratsparrenBreite = 3;
        a.dGratsparrenDicke = 4;
        k.dMaxSparrenAbstand = 5;
        a.dSparrenBreite = 6;
        a.dSparrenDicke = 7;
        d.dSparrenKopfLaenge = 8;
        d.dSparrenKopfTiefe = 9;
        a.dFirstpfettenBreite = 11;
        a.dFirstpfettenDicke = 12;
        a.dFusspfettenBreite = 13;
        a.dFusspfettenDicke = 14;
        k.dHoeheOKKehlbalken = 15;
        k.dHoeheUKMittelpfetten = 16;
        a.dKehlbalkenBreite = 17;
        a.dKehlbalkenDicke = 18;
        a.dMittelpfettenBreite = 19;
        a.dMittelpfettenDicke = 20;
        // Values such as 7, -1 and 2 are neither 0 nor 1, so a box that is written back can be
        // told from one left alone.
        k.bMitGratsparren = 0;
        k.bMitSparren = 7;
        d.bMitTraufDetail = 1;
        k.bMitFirstpfetten = 1;
        k.bMitFusspfetten = 0;
        k.bMitKehlbalken = -1;
        k.bMitMittelpfetten = 2;
    }
    // The addresses point into this object, so it must outlive the run that uses them.
    TKwSparrenplanData Data() { return {&d, &k, &a, &valueA, &valueB}; }
    bool SameBytes(const Records& o) const
    {
        // Comparing bytes covers the padding and the unedited fields as well, which comparing the
        // edited values would miss.
        return std::memcmp(&d, &o.d, sizeof d) == 0 && std::memcmp(&k, &o.k, sizeof k) == 0 &&
               std::memcmp(&a, &o.a, sizeof a) == 0 && std::memcmp(&valueA, &o.valueA, sizeof valueA) == 0 &&
               std::memcmp(&valueB, &o.valueB, sizeof valueB) == 0;
    }
};

std::vector<std::string> Numbered(const std::string& verb, int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back(verb + " " + std::to_string(i));
    return out;
}

TEST(Sparrenplan, OkStoresEveryValueThroughTheHostInStoreOrderAlsoFromAPageNeverShown)
{
    RecordingHost host;
    // The offset marks what came back through the host: the value shown as 6 is stored as 106, so
    // a field that was skipped would keep its small number.
    host.parseOffset = 100;
    Records records;
    ScriptedRunner runner([](ScriptedRunner&) { return TKwSheetEnd::OK; });

    EXPECT_EQ(RunSparrenplan(runner, records.Data()), 1);

    // Factor 1000 makes both scales 1, so the numbers in the log are the record values themselves.
    // All 20 values are formatted before the window is announced, and all 20 are parsed before the
    // closing notify 0.
    std::vector<std::string> expected = Numbered("format", 1, 20);
    expected.push_back("notify " + std::to_string(ScriptedRunner::kWindow));
    for (const auto& p : Numbered("parse", 1, 20))
        expected.push_back(p);
    expected.push_back("notify 0");
    EXPECT_EQ(host.calls, expected);

    Records want;
    want.valueB = 101;
    want.k.dAbstandOrtgangSparren = 102;
    want.a.dGratsparrenBreite = 103;
    want.a.dGratsparrenDicke = 104;
    want.k.dMaxSparrenAbstand = 105;
    want.a.dSparrenBreite = 106;
    want.a.dSparrenDicke = 107;
    want.d.dSparrenKopfLaenge = 108;
    want.d.dSparrenKopfTiefe = 109;
    want.valueA = 110;
    want.a.dFirstpfettenBreite = 111;
    want.a.dFirstpfettenDicke = 112;
    want.a.dFusspfettenBreite = 113;
    want.a.dFusspfettenDicke = 114;
    want.k.dHoeheOKKehlbalken = 115;
    want.k.dHoeheUKMittelpfetten = 116;
    want.a.dKehlbalkenBreite = 117;
    want.a.dKehlbalkenDicke = 118;
    want.a.dMittelpfettenBreite = 119;
    want.a.dMittelpfettenDicke = 120;
    // The rafters page was shown: its boxes store 1 or 0. The purlins page never was: raw values.
    want.k.bMitSparren = 1;
    // The flags of the purlins page keep -1 and 2 here, while on the rafters page 7 has become 1
    // and the flags holding 0 and 1 look unchanged.
    EXPECT_TRUE(records.SameBytes(want));
}

TEST(Sparrenplan, CancelAndASheetThatCannotBeShownWriteNothingButNotifyTheClose)
{
    for (bool notShown : {false, true}) {
        SCOPED_TRACE(notShown);
        RecordingHost host;
        Records records;
        const Records before;
        ScriptedRunner runner([](ScriptedRunner& r) {
            // The script changes a text and a box first, so Cancel has something to discard. With
            // notShown the script does not run at all.
            r.Type(1023, "55");
            r.Click(1027);
            return TKwSheetEnd::Cancel;
        });
        runner.notShown = notShown;

        EXPECT_EQ(RunSparrenplan(runner, records.Data()), 0);

        EXPECT_TRUE(records.SameBytes(before));
        EXPECT_TRUE(host.CallsStartingWith("parse").empty());
        // A sheet that is not shown returns before OnInitDialog, so the notify with the window
        // handle is missing and only the closing one with 0 is left.
        std::vector<std::string> notifies{"notify " + std::to_string(ScriptedRunner::kWindow), "notify 0"};
        if (notShown)
            notifies.erase(notifies.begin());
        EXPECT_EQ(host.CallsStartingWith("notify"), notifies);
    }
}

TEST(Sparrenplan, ARunThatFailsWritesNothingAndStillTellsTheHostTheSheetIsGone)
{
    RecordingHost host;
    Records records;
    const Records before;
    // The exception leaves RunModal after OnInitDialog but before OnOK, so the sheet is already
    // filled and nothing has been stored.
    ScriptedRunner runner([](ScriptedRunner&) -> TKwSheetEnd { throw std::runtime_error("toolkit failed"); });
    EXPECT_THROW(RunSparrenplan(runner, records.Data()), std::runtime_error);
    // The closing notify has to be sent while the exception passes through RunSparrenplan, as the
    // caller gets no return value to act on.
    EXPECT_EQ(host.CallsStartingWith("notify").back(), "notify 0");
    EXPECT_TRUE(records.SameBytes(before));
}

TEST(Sparrenplan, WithoutInitOrWithANullAddressNothingIsShownOrCalled)
{
    Records records;
    const Records before;
    bool ran = false;
    ScriptedRunner runner([&](ScriptedRunner&) {
        ran = true;
        return TKwSheetEnd::OK;
    });
    // No host exists yet, so the settings hold no callbacks and the run returns 0 before the
    // runner is used.
    EXPECT_EQ(RunSparrenplan(runner, records.Data()), 0);

    RecordingHost host;
    TKwSparrenplanData data = records.Data();
    // The callbacks are installed now, so this single null address is the only reason left for the
    // run to be refused.
    data.valueA = nullptr;
    EXPECT_EQ(RunSparrenplan(runner, data), 0);

    EXPECT_FALSE(ran);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(records.SameBytes(before));
}

TEST(Sparrenplan, EditsAndClicksAreStoredAndAParseThatWritesNothingKeepsTheValue)
{
    RecordingHost host;
    Records records;
    ScriptedRunner runner([&](ScriptedRunner& r) {
        r.Activate(1);
        r.Type(1043, "42,5");
        r.Focus(1043);
        r.Focus(1044);  // 1043 loses the focus: comma repaired
        r.Click(1037);
        r.Click(1038);  // raw -1 shows checked; the click unchecks it
        // Switched off only at the end of the script, so it affects the parse calls made for OK,
        // which follow when the script returns.
        host.parseWrites = false;
        return TKwSheetEnd::OK;
    });

    EXPECT_EQ(RunSparrenplan(runner, records.Data()), 1);

    // Index 12 is the thirteenth value in store order, dFusspfettenBreite. The host receives the
    // repaired text with the point.
    EXPECT_EQ(host.CallsStartingWith("parse")[12], "parse 42.5");
    // The parse wrote nothing, so the old 13 stays. The boxes do not go through the host and are
    // stored all the same: 0 is clicked to 1, -1 is clicked to 0, and the untouched 2 becomes 1
    // because its page was shown.
    EXPECT_EQ(records.a.dFusspfettenBreite, 13);
    EXPECT_EQ(records.k.bMitFusspfetten, 1);
    EXPECT_EQ(records.k.bMitKehlbalken, 0);
    EXPECT_EQ(records.k.bMitMittelpfetten, 1);
}

TEST(Sparrenplan, RecordLayoutsAgreeBetweenCAndCpp)
{
    // The left side is computed by the C compiler and the right side by the C++ compiler, so a
    // difference in padding or field size that alters the total fails here.
    EXPECT_EQ(LumbraRecordSizesSeenFromC(),
              sizeof(DACHOCX_DETAILS) + sizeof(DACHOCX_HOLZKONSTRUKTION) + sizeof(DACHOCX_HOLZABMESSUNGEN));
}

}  // namespace
}  // namespace kw::lumbra

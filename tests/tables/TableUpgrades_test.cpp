// Upgrades of old stored records of the measurement, text, component and exchange-data tables,
// byte by byte in the legacy form (5-byte header: length and letter): the sheet from 190 bytes,
// the measurement chain, one-line texts with DOS umlauts, the component's long texts, the
// exchange data's two steps; and the versions refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BytesRecord.h"
#include "FakeProjectData.h"
#include "TableWorld.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Gaeb.h"
#include "components/tb_Bauteil.h"
#include "components/tb_CadKey.h"
#include "std_tb.h"
#include "texts/tb_Texte.h"

namespace kw {
namespace {

using kwtest::LegacyRecord;
using Slot = TGlobalDbSlot;

class TableUpgradesTest : public ::testing::Test {
protected:
    // Runs the table's upgrade of aOld from aVersion; the record's bytes afterwards.
    std::string Upgrade(const TStdTBClassInfo& aClass, Slot aSlot, char aLetter, std::int32_t aTbRecLen,
                        const std::string& aOld, std::int32_t aVersion)
    {
        TOwnedTable t(aClass.Create(world_.Db(aSlot), aLetter, kwtest::WorldKindRecordLength(world_.Kind(aSlot)),
                                    aTbRecLen));
        TStdTbCore* core = StdTbCoreOf(t.get());
        core->SetTbVarRecLen(static_cast<std::int32_t>(aOld.size()));
        std::memcpy(core->GetDbRecord(), aOld.data(), aOld.size());
        EXPECT_TRUE(core->Convert(aVersion));
        return std::string(reinterpret_cast<const char*>(core->GetDbRecord()),
                           static_cast<std::size_t>(core->GetTbVarRecLen()));
    }

    kwtest::TTableWorld world_;
};

TEST_F(TableUpgradesTest, TheSheetGrowsFrom190To196LegacyBytes)
{
    std::string body(171, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 120 + 1);
    const std::string amount = kwtest::Le<double>(1.5) + std::string("\x07\x00", 2);
    const std::string old = LegacyRecord('D', 190, {{5, body}, {176, std::string("\x03" "abc", 4)}, {180, amount}});
    const std::string want =
        LegacyRecord('D', 196, {{5, body}, {176, std::string("\x03" "abc", 4)}, {185, amount}, {195, "\x01"}});
    EXPECT_EQ(Upgrade(kTTbAufmassHeaderClass, Slot::GlobalDbLvEx, 'D', 239, old, 765), want);
    // Between the two steps only the flag byte comes.
    const std::string mid = LegacyRecord('D', 195, {{5, body}, {185, amount}});
    EXPECT_EQ(Upgrade(kTTbAufmassHeaderClass, Slot::GlobalDbLvEx, 'D', 239, mid, 767),
              LegacyRecord('D', 196, {{5, body}, {185, amount}, {195, "\x01"}}));
}

TEST_F(TableUpgradesTest, TheMeasurementChain)
{
    std::string body(75, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(0x20 + i);
    const std::string noCurrency("\xFF\xFF", 2);
    struct TCase {
        std::int32_t Version;
        std::int32_t Length;
    };
    // From before every step, from the middle of the chain and from the last step only.
    for (const TCase c : {TCase{700, 80}, TCase{760, 92}, TCase{790, 100}}) {
        std::vector<std::pair<std::size_t, std::string>> bytes = {{5, body}};
        if (c.Length > 80) bytes.push_back({80, kwtest::Le<std::int32_t>(123)});
        const std::string got =
            Upgrade(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A', 160, LegacyRecord('A', c.Length, bytes), c.Version);
        std::vector<std::pair<std::size_t, std::string>> want = {{5, body}, {100, kwtest::Le<double>(0.0) + noCurrency}};
        want.push_back({80, c.Version < 739 ? kwtest::Le<std::int32_t>(DK_L_NULL) : kwtest::Le<std::int32_t>(123)});
        if (c.Version < 768) want.push_back({90, "\x01"});
        EXPECT_EQ(got, LegacyRecord('A', 117, want)) << c.Version;
    }
    // A record that already holds the amounts keeps them.
    const std::string full = LegacyRecord('A', 117, {{5, body}, {100, kwtest::Le<double>(2.0) + std::string("\x03\x00", 2)}});
    EXPECT_EQ(Upgrade(kTTbAufmassClass, Slot::GlobalDbLvEx, 'A', 160, full, 801), full);
}

TEST_F(TableUpgradesTest, OneLineTextsBelow706TakeWindowsUmlauts)
{
    kwtest::TFakeConfigValues config;
    config.codeUmwandlung = true;
    const std::string text = "\x0A" "Gr\x94\xE1" "e M\xB3 \x81";
    const std::string old = LegacyRecord('I', 85, {{5, kwtest::Le<std::int32_t>(12) + "M"}, {14, text}});
    EXPECT_EQ(Upgrade(kTTbTexteClass, Slot::GlobalDbTexte, 'I', 128, old, 705),
              LegacyRecord('I', 85, {{5, kwtest::Le<std::int32_t>(12) + "M"}, {14, "\x0A" "Gr\xF6\xDF" "e M\xB3 \xFC"}}));
    EXPECT_EQ(Upgrade(kTTbTexteClass, Slot::GlobalDbTexte, 'I', 128, old, 706), old) << "from 706 on: as stored";
}

TEST_F(TableUpgradesTest, TheComponentsShortTextsMoveIntoTheLongTexts)
{
    // Legacy 791 layout: fields 43 bytes before their current places, 166 bytes long.
    const std::string k1("\x03" "abc", 4);
    const std::string k3("\x09" "123456789", 10);
    const std::string old = LegacyRecord('D', 166, {{5, kwtest::Le<std::int32_t>(9)}, {52, k1}, {156, k3}});
    const std::string got = Upgrade(kTTbBauteilClass, Slot::GlobalDbTovan, 'D', 736, old, 800);
    ASSERT_EQ(got.size(), 693u);
    const std::string want = LegacyRecord('D', 693, {{5, kwtest::Le<std::int32_t>(9)}, {166, k1}, {268, k3}});
    // All but the new GUID (16 bytes at 676) as written; the GUID is not empty.
    EXPECT_EQ(got.substr(0, 676), want.substr(0, 676));
    EXPECT_EQ(got.substr(692), want.substr(692));
    EXPECT_NE(got.substr(676, 16), std::string(16, '\0'));
}

TEST_F(TableUpgradesTest, TheExchangeDataGrowsTo898ThenSwapsItsTwoTexts)
{
    const std::string hallo("\x05" "Hallo", 6);
    const std::string long20 = "\x14" + std::string(20, 'C');
    struct TCase {
        std::int32_t Version;
        std::string Old;
        std::string Want;
    };
    const TCase cases[] = {
        // Both steps: the fields added at 762 take their initial values (of the texts only the
        // lengths), the bytes the record grows by are zero; the text at 698 did not exist yet.
        {700,
         LegacyRecord('F', 740, {{5, kwtest::Le<std::int32_t>(7)}, {39, hallo}, {300, "keep"}, {489, kwtest::Le<std::int32_t>(9)}, {505, "\x02xy"}, {688, "\x00"}}),
         LegacyRecord('F', 901, {{5, kwtest::Le<std::int32_t>(7)}, {300, "keep"}, {506, "xy"}, {688, "\x01"}, {790, hallo}})},
        // The second step only: the texts change places, a flag byte cleared stays cleared.
        {780, LegacyRecord('F', 898, {{5, kwtest::Le<std::int32_t>(7)}, {39, hallo}, {698, "\x04" "ABCD"}, {897, "z"}}),
         LegacyRecord('F', 901, {{5, kwtest::Le<std::int32_t>(7)}, {39, "\x04" "ABCD"}, {790, hallo}})},
        // A length byte beyond the old text's 20 characters: only 20 are taken.
        {801, LegacyRecord('F', 901, {{39, "\x3C" + std::string(60, 'L')}, {698, "\x1E" + std::string(30, 'C')}}),
         LegacyRecord('F', 901, {{39, long20}, {790, "\x3C" + std::string(60, 'L')}})},
        // From 802 on: as stored.
        {802, LegacyRecord('F', 901, {{39, hallo}, {698, "\x02" "QQ"}}), LegacyRecord('F', 901, {{39, hallo}, {698, "\x02" "QQ"}})},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Upgrade(kTTbGaebClass, Slot::GlobalDbLV, kTbGaebLetter, kTbGaebRecLen, c.Old, c.Version), c.Want)
            << c.Version;
}

TEST_F(TableUpgradesTest, TheCadLinkTakesTheDrawingBelow777)
{
    const std::string old = LegacyRecord('O', 17, {{5, kwtest::Le<std::int32_t>(7)}, {9, kwtest::Le<std::int32_t>(8)}, {13, kwtest::Le<std::int32_t>(9)}});
    EXPECT_EQ(Upgrade(kTTbCadLinkClass, Slot::GlobalDbTovan, 'O', 62, old, 776),
              LegacyRecord('O', 19, {{5, kwtest::Le<std::int32_t>(7)}, {9, kwtest::Le<std::int32_t>(8)}, {13, std::string("\xFF\x7F", 2)}, {15, kwtest::Le<std::int32_t>(9)}}));
    // From 777 on the record is as stored.
    const std::string current =
        LegacyRecord('O', 19, {{5, kwtest::Le<std::int32_t>(7)}, {9, kwtest::Le<std::int32_t>(8)}, {13, std::string("\x03\x00", 2)}, {15, kwtest::Le<std::int32_t>(9)}});
    EXPECT_EQ(Upgrade(kTTbCadLinkClass, Slot::GlobalDbTovan, 'O', 62, current, 777), current);
}

TEST_F(TableUpgradesTest, VersionsWithoutAStepAreRefused)
{
    struct TCase {
        const TStdTBClassInfo* Class;
        Slot Where;
        char Letter;
        std::int32_t TbRecLen;
        std::int32_t Version;
        std::int32_t Length;
    };
    const TCase cases[] = {
        {&kTTbTextErgHeaderClass, Slot::GlobalDbTexte, 'J', 104, 802, 61},
        {&kTTbBauteilClass, Slot::GlobalDbTovan, 'D', 736, 790, 166},
        {&kTTbBauteilClass, Slot::GlobalDbTovan, 'D', 736, 800, 120},  // shorter than any 791 record
        {&kTTbTeilmengeClass, Slot::GlobalDbTovan, 'G', 696, 802, 653},
        {&kTTbTLanTMClass, Slot::GlobalDbTovan, 'J', 632, 802, 74},
    };
    for (const TCase& c : cases) {
        TOwnedTable t(c.Class->Create(world_.Db(c.Where), c.Letter,
                                      kwtest::WorldKindRecordLength(world_.Kind(c.Where)), c.TbRecLen));
        TStdTbCore* core = StdTbCoreOf(t.get());
        const std::string old = LegacyRecord(c.Letter, c.Length, {});
        core->SetTbVarRecLen(c.Length);
        std::memcpy(core->GetDbRecord(), old.data(), old.size());
        EXPECT_THROW(core->Convert(c.Version), ERecordVersionRefused) << c.Class->ClassName << " " << c.Version;
        // The current version goes through.
        EXPECT_TRUE(core->Convert(803)) << c.Class->ClassName;
    }
}

}  // namespace
}  // namespace kw

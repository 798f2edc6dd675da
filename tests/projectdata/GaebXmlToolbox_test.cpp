// The GAEB text conventions: every text table against the expected rows (text to value in any
// case, the empty text, no trimming, the no-match value), dates under other user settings,
// times with a zone, "Yes", failures shown with the unit's tag, and the warranty helpers.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildProfile.h"
#include "FormatSettings.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "ReferenceEmbedding.h"
#include "ReferenceModulFunctions.h"
#include "SameText.h"
#include "UiRecorder.h"
#include "gaeb/c_AvaCommonDataMapper.h"
#include "gaeb/c_GaebXmlToolbox.h"

namespace kw {
namespace {

// Switches the global flag on for the life of the object and then restores the value found, rather
// than simply false, so that nested use works as well.
class ShowingExceptions {
public:
    ShowingExceptions() : old_(ShowExceptions.exchange(true)) {}
    ~ShowingExceptions() { ShowExceptions.store(old_); }

private:
    bool old_;
};

// One table as this test expects it: the rows (value as a number, text) in order, the value of
// an unknown text, and the function that reads the table.
struct ExpectedTable {
    // The values are plain numbers so that tables of different enum types fit into one list and
    // run through the same loop.
    const char* name;
    std::vector<std::pair<int, std::string>> rows;
    int noMatch;
    std::function<int(std::string_view)> read;
    std::function<std::vector<std::pair<int, std::string>>()> tableRows;
};

template <class T>
std::function<std::vector<std::pair<int, std::string>>()> RowsOf(const TGaebTextTable<T>& table)
{
    // The lambda holds a reference, and the rows are read when it is called. The table must
    // therefore outlive the returned function; a temporary passed in would leave it dangling.
    return [&table] {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& row : table.Rows) out.emplace_back(static_cast<int>(row.Value), std::string(row.Text));
        return out;
    };
}

template <class T>
std::function<int(std::string_view)> Reader(T (*fn)(std::string_view))
{
    // The enum type is deduced from the function pointer, so the callers need not name it. The
    // cast turns the result into the number that the expected rows use.
    return [fn](std::string_view text) { return static_cast<int>(fn(text)); };
}

TEST(GaebTextTables, CatalogueTypeNineReadsUnderNorvaneOnly)
{
    // The extra row depends on the profile, so the same text is read under both. Where the row is
    // absent, the text must fall back to ectUnused like any unknown one. The cost unit check shows
    // that the other rows are unaffected.
    for (const BuildProfile* profile : {&kProfileNorvaneX, &kProfileNorvane}) {
        SCOPED_TRACE(profile->Name);
        ScopedBuildProfile scoped(*profile);
        const auto& rows = ExtCtlgTypeTexts().Rows;
        ASSERT_EQ(rows.size(), profile->ctlgTypeNames ? 10u : 9u);
        EXPECT_EQ(CtlgTypeStringAsType("Cost Group DIN 276 2018-12"),
                  profile->ctlgTypeNames ? TExtCtlgType::ectDIN276_2018_12 : TExtCtlgType::ectUnused);
        EXPECT_EQ(CtlgTypeStringAsType("cost unit"), TExtCtlgType::ectCostUnit);
    }
}

TEST(GaebTextTables, EveryRowReadsBackInAnyCaseAndOtherTextsGiveTheNoMatchValue)
{
    // The no-match value need not be 0, nor the value of the empty text: for COStatus the empty
    // text gives 0 but an unknown one 1, and for QtyDetermMethod it is 0 against 2. The nine
    // CtlgType rows apply to a profile without the extra name.
    const ExpectedTable tables[] = {
        {"COStatus",
         {{0, ""}, {1, "Recog"}, {2, "Filed"}, {3, "Offered"}, {4, "Withdrawn"}, {5, "Rejected"}, {6, "ObjToRecj"},
          {7, "FormAckn"}, {8, "Approved"}},
         1, Reader(CoStatusStringAsType), RowsOf(kCOStatusTexts)},
        {"OutlCompl", {{1, "AllTxt"}, {2, "OutTxt"}, {3, "DetailTxt"}}, 1, Reader(OutlComplStringAsType),
         RowsOf(kOutlComplTexts)},
        {"BoQBkdnType", {{0, "Lot"}, {1, "BoQLevel"}, {2, "Item"}, {3, "Index"}}, 2, Reader(TypStringAsType),
         RowsOf(kBoQBkdnTypeTexts)},
        {"Alignment", {{0, "left"}, {1, "right"}}, 0, Reader(AlignmentStringAsType), RowsOf(kBoQBkdnAlignmentTexts)},
        {"CtlgType",
         {{0, ""}, {1, "cost group DIN 276-81"}, {2, "cost group DIN 276-93"}, {3, "cost group DIN 276-06"},
          {4, "cost group DIN 276-1 2008-12"}, {5, "locality"}, {6, "work category"}, {7, "cost unit"},
          {8, "miscellaneous"}},
         0, Reader(CtlgTypeStringAsType), RowsOf(ExtCtlgTypeTexts())},
        {"LblUpCompType",
         {{1, "Unknown"}, {2, "Wages"}, {3, "Materials"}, {4, "Plant"}, {5, "Miscellaneous"}, {6, "Unknown"}}, 6,
         Reader(LblCompTypeStringAsType), RowsOf(kLblUpCompTypeTexts)},
        {"AwardCat",
         {{0, "OpenProc"}, {1, "ClosedProc"}, {2, "NegProc"}, {3, "OpenCall"}, {4, "SelectCall"}, {5, "NegCont"},
          {6, "IntNATO"}},
         0, Reader(CatStringAsType), RowsOf(kAwardInfoCatTexts)},
        {"AwardSpecial", {{0, ""}, {1, "Maint"}, {2, "MastAgree"}, {3, "MastMaintAgree"}}, 1,
         Reader(SpecialStringAsType), RowsOf(kAwardInfoSpecialTexts)},
        {"WarrUnit", {{0, ""}, {1, "Years"}, {2, "Months"}}, 0, Reader(WarrUnitStringAsType),
         RowsOf(kAwardInfoWarrUnitTexts)},
        {"TypeOfDays", {{0, ""}, {1, "work days"}, {2, "week days"}, {3, "calendar days"}}, 1,
         Reader(TypeOfDaysStringAsType), RowsOf(kCashDiscDaysTypeOfDaysTexts)},
        {"CntryType", {{0, "EEA"}, {1, "Other"}}, 0, Reader(CntryTypeStringAsType), RowsOf(kCntryTypeTexts)},
        {"SectorType",
         {{0, ""}, {1, "Crafts"}, {2, "Industrie"}, {3, "Dealer"}, {4, "UtilityComp"}, {5, "Other"}}, 0,
         Reader(SectorTypeStringAsType), RowsOf(kSectorTypeTexts)},
        {"PrefBidType",
         {{0, ""}, {1, "DisplPers"}, {2, "Refugee"}, {3, "Persecutee"}, {4, "WrkShopForDis"}, {5, "WrkShopForBli"},
          {6, "PrefBidOther"}},
         0, Reader(PrefBidTypeStringAsType), RowsOf(kPrefBidTypeTexts)},
        {"SCType", {{0, ""}, {1, "InHouseWrk"}, {2, "DespInHouseCap"}, {3, "LackOfInHouseCap"}}, 0,
         Reader(ScTypeStringAsType), RowsOf(kSCTypeTexts)},
        {"QtyDetermMethod", {{0, ""}, {1, "REB23003-1979"}, {2, "REB23003-2009"}}, 2,
         Reader(MethodDescriptionStringAsType), RowsOf(kQtyDetermMethodTexts)},
    };
    for (const ExpectedTable& t : tables) {
        SCOPED_TRACE(t.name);
        // Compares values, texts and order in one step, so a row that was added, removed or moved
        // shows here even if reading it back would still work.
        EXPECT_EQ(t.tableRows(), t.rows) << "the table's rows, value and text";
        bool hasEmptyRow = false;
        for (const auto& [value, text] : t.rows) {
            if (text.empty()) {
                hasEmptyRow = true;
                EXPECT_EQ(t.read(""), value) << "the empty text gives the empty-text row";
                // The checks that follow change case or add characters, which says nothing about
                // an empty text.
                continue;
            }
            // "Unknown" stands twice among the label types: only the second row is read.
            const int want = (std::string(t.name) == "LblUpCompType" && text == "Unknown") ? 6 : value;
            // "Unknown" belongs to both 1 and 6, so its first row cannot be read back and 6 is
            // expected for both. Apart from that, a row must give its own value in the original,
            // upper and lower case spelling.
            EXPECT_EQ(t.read(text), want) << text;
            EXPECT_EQ(t.read(UpperCase(text)), want) << text;
            EXPECT_EQ(t.read(LowerCase(text)), want) << text;
            EXPECT_EQ(t.read(" " + text), t.noMatch) << "no trimming: " << text;
            EXPECT_EQ(t.read(text + "x"), t.noMatch) << "whole text only: " << text;
        }
        // OutlCompl is one of the tables without an empty row: there the empty text is treated
        // like any unknown one and gives 1.
        if (!hasEmptyRow) {
            EXPECT_EQ(t.read(""), t.noMatch) << "the empty text without an empty-text row";
        }
        EXPECT_EQ(t.read("no such text"), t.noMatch);
    }
    // Non-ASCII letters are not folded.
    EXPECT_EQ(SectorTypeStringAsType("\xC3\x84ndustrie"), TSectorType::stNONE);
}

class GaebConversions : public ::testing::Test {
protected:
    // The tests change the process-wide format settings. Resetting them here, and not at the end
    // of the test body, also works when an assertion leaves the body early.
    void TearDown() override { ResetFormatSettings(); }

    // Members are destroyed in reverse order, so the exception flag is restored first, while the
    // recorder and the embedding still exist.
    TReferenceEmbedding embedding;
    kwtest::UiRecorder ui;
    ShowingExceptions showing;
};

TEST_F(GaebConversions, DatesReadYearMonthDayWhateverTheUserSettings)
{
    struct Settings {
        const char* format;
        char16_t separator;
    };
    // Both formats differ from year-month-day in order as well as in separator, so a conversion
    // that relied on the user's settings would fail on the valid dates.
    const Settings settings[] = {{"M/d/yyyy", u'/'}, {"dd.mm.yyyy", u'.'}};
    struct Case {
        const char* text;
        std::int32_t want;
        const char* shown;  // nullptr: nothing shown
    };
    // A date becomes year * 10000 + month * 100 + day: 2024-03-07 gives 20240307. An empty text
    // yields the default silently, an invalid one yields it with a message. "07.03.2024" must be
    // refused even when the user's own format is dd.mm.yyyy.
    const Case cases[] = {
        {"2024-03-07", 20240307, nullptr},
        {"1999-12-31", 19991231, nullptr},
        {"", -1, nullptr},
        {"2024-13-07", -1, "c_GaebXmlToolbox(668) --> '2024-13-07' is not a valid date"},
        {"07.03.2024", -1, "c_GaebXmlToolbox(668) --> '07.03.2024' is not a valid date"},
        {"2024-03-07T10:00:00", -1, "c_GaebXmlToolbox(668) --> '2024-03-07T10:00:00' is not a valid date"},
    };
    for (const Settings& s : settings) {
        SetShortDateFormat(s.format);
        SetDateSeparator(s.separator);
        for (const Case& c : cases) {
            // Clears the messages of the previous case, so that the count below belongs to this
            // conversion alone.
            ui.Clear();
            EXPECT_EQ(TCommonGXmlBroker::GXmlDateToDate(c.text, -1), c.want) << s.format << " " << c.text;
            const auto texts = ui.Texts();
            if (c.shown) {
                ASSERT_EQ(texts.size(), 1u) << c.text;
                EXPECT_EQ(texts[0], c.shown);
            } else {
                EXPECT_TRUE(texts.empty()) << c.text;
            }
            // Checked for the failing texts too, so an error during conversion must not leave
            // changed settings behind.
            EXPECT_EQ(GetShortDateFormat(), s.format) << "the user's settings stay";
            EXPECT_EQ(GetDateSeparator(), s.separator);
        }
    }
}

TEST_F(GaebConversions, TimesReadTheTextBeforeTheFirstZ)
{
    struct Case {
        const char* text;
        std::int32_t want;
        bool shown;
    };
    // A time becomes hours * 10000 + minutes * 100 + seconds, so 10:30:15 gives 103015. What
    // follows the Z is cut off and not added as an offset. Without a Z the zone stays in the text
    // and makes it invalid. A lone "Z" is reported although nothing stands before it, unlike the
    // empty text.
    const Case cases[] = {
        {"10:30:15", 103015, false}, {"10:30:15Z", 103015, false}, {"10:30:15Z+01:00", 103015, false},
        {"00:00:00Z", 0, false},     {"", -1, false},              {"10:30+01:00", -1, true},
        {"Z", -1, true},             {"25:00:00", -1, true},
    };
    for (const Case& c : cases) {
        ui.Clear();
        EXPECT_EQ(TCommonGXmlBroker::GXmlTimeToTime(c.text, -1), c.want) << c.text;
        const auto texts = ui.Texts();
        ASSERT_EQ(texts.size(), c.shown ? 1u : 0u) << c.text;
        if (c.shown) {
            // An rfind limited to position 0 tests for a prefix. The quoted text between prefix
            // and ending is not compared.
            EXPECT_EQ(texts[0].rfind("c_GaebXmlToolbox(668) --> '", 0), 0u) << texts[0];
            EXPECT_NE(texts[0].find("' is not a valid time"), std::string::npos) << texts[0];
        }
    }
}

// Throws a type that the date conversion is not meant to turn into its default, so the test can
// see it reach the caller. The other hooks are inherited unchanged.
class ThrowingHook : public TReferenceModulFunctions {
public:
    int32_t DateStrToInt(const string255&) override { throw std::runtime_error("not ours"); }
};

TEST_F(GaebConversions, MissingHookGivesTheDefaultAndForeignExceptionsPassOn)
{
    // This reference keeps the installed hook alive while the global is empty or replaced, so that
    // it can be put back at the end.
    const ComPtr<IModulDependentFunctions> installed = ModulDependentFunctions;
    ModulDependentFunctions = nullptr;
    // The two defaults differ so that a mix-up between the date and the time function would show.
    // Each call must add its own message, which gives the two texts counted below.
    EXPECT_EQ(GaebXmlDateToInt("2024-03-07", 5), 5);
    EXPECT_EQ(GaebXmlTimeToInt("10:00:00", 6), 6);
    const auto texts = ui.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string(kGaebXmlToolboxTag) + " --> " + kModulDependentFunctionsMissing);

    ModulDependentFunctions = ComPtr<IModulDependentFunctions>(new ThrowingHook);
    EXPECT_THROW(GaebXmlDateToInt("2024-03-07", 5), std::runtime_error);
    ModulDependentFunctions = installed;
}

TEST(GaebYes, OnlyYesInAnyCaseWithBlanksAround)
{
    // Unlike the text tables above, this conversion ignores blanks, tabs and line ends around the
    // word. A blank inside it, as in "Ye s", still makes it false.
    const std::pair<const char*, bool> cases[] = {
        {"Yes", true}, {"yes", true}, {" Yes ", true}, {"\tYES\r\n", true}, {"Y", false},
        {"True", false}, {"", false}, {"Ye s", false}, {"Yess", false}, {"No", false},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(TCommonGXmlBroker::GXmlYesToBoolean(text), want) << text;
}

TEST(GaebWarranty, UnitsAndDurations)
{
    TReferenceEmbedding embedding;  // localized units "Jahre" and "Monate"
    // A text that already is a GAEB unit comes back as written, case included. Otherwise it must
    // be the beginning of a localized unit: "Jah" fits "Jahre", while "Jahrex" runs past it. The
    // empty text stays empty and does not count as a beginning.
    const std::pair<const char*, const char*> gxml[] = {
        {"years", "years"}, {"MONTHS", "MONTHS"}, {"Jah", "Years"}, {"Jahre", "Years"}, {"Mon", "Months"},
        {"", ""},           {"Tage", ""},         {"Jahrex", ""},
    };
    for (const auto& [value, want] : gxml) EXPECT_EQ(WarrUnitAsGXmlString(value), want) << value;

    // The way back accepts the GAEB names in any case, but not a name that is already localized:
    // "Jahre" gives an empty text.
    const std::pair<const char*, const char*> localized[] = {
        {"Years", "Jahre"}, {"months", "Monate"}, {"", ""}, {"Jahre", ""}};
    for (const auto& [value, want] : localized) EXPECT_EQ(WarrUnitAsLocalizedString(value), want) << value;

    struct Duration {
        std::int32_t dur;
        const char* unit;
        std::uint16_t months;
        std::uint16_t inUnit;
    };
    // The two results read the duration differently. The first takes it as a count of the unit, so
    // 30 years are 360 months; the second takes it as months, so 30 months are 2 whole years and
    // 11 are 0. With an unknown or empty unit the first passes the number through and the second
    // gives 0.
    const Duration durations[] = {
        {30, "Years", 360, 2}, {30, "months", 30, 30}, {30, "", 30, 0}, {5, "Weeks", 5, 0}, {11, "YEARS", 132, 0},
    };
    for (const Duration& d : durations) {
        EXPECT_EQ(GetWarrDurAsMonth(d.dur, d.unit), d.months) << d.dur << " " << d.unit;
        EXPECT_EQ(GetWarrDurAsWarrUnit(d.dur, d.unit), d.inUnit) << d.dur << " " << d.unit;
    }
}

}  // namespace
}  // namespace kw

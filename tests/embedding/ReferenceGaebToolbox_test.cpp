// The reference GAEB XML toolbox: the hand-written fixtures member by member, the encodings it
// reads and refuses, hostile input, numbers, and objects that outlive their document's owner.
#include "ReferenceGaebToolbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "GXmlBrokerTest.h"
#include "QUtils.h"
#include "ReferenceEmbedding.h"
#include "TempDir.h"
#include "UiRecorder.h"
#include "TextCodec.h"
#include "XmlWellFormed.h"
#include "gaeb/GXmlSlotCall.h"
#include "gaeb/c_GXmlWrapper.h"
#include "gaeb_toolbox_fuzz.h"

namespace kw {
namespace {

// The members the XML brokers read, by slot.
namespace slot {
// Slot numbers mean something only together with the object they are asked on: 27 is the name on
// the BoQ information, the type on a breakdown cursor, the ID on a catalogue cursor and the
// breakdown list on the quantity view.
constexpr int Name = 27, LblBoQ = 30, CONo = 37, COStatus = 40, Date = 43, OutlCompl = 46, BoQBkdns = 49,
              NoUPComps = 53, LblTime = 80, CtlgAssigns = 83, Totals = 87, Ctlgs = 91, CostTypes = 95;
// The unit price component labels lie four slots apart, so index 2 is slot 56 + 2 * 4 = 64, the
// one that reads "Plant" in the award fixture.
constexpr int Labels[] = {56, 60, 64, 68, 72, 76};
constexpr int QDBoQBkdns = 27, QDCtlgs = 31;
constexpr int BkdnType = 27, LblBoQBkdn = 30, Length = 33, Num = 36, Alignment = 39;
// CtlgType and CtlgCode share slot 30 because they are read from different cursors, the type from
// a catalogue and the code from a catalogue assignment.
constexpr int CtlgID = 27, CtlgType = 30, CtlgName = 33, CtlgCode = 30;
constexpr int LabelType = 27, LabelText = 19, TextPlain = 18, TextAll = 27;
}  // namespace slot

std::string Fixture(const std::string& AName) { return std::string(KW_GAEB_FIXTURES) + "/" + AName; }

// Converts the toolbox's UTF-16 to UTF-8 so that results compare directly with the narrow literals
// in the tests.
std::string Text(IGXmlDispatch* AObject, int ASlot) { return Utf16ToUtf8(GXmlGet<std::u16string>(AObject, ASlot)); }
// A member that answers with a failure surfaces here as EGXmlToolboxError; Result() below depends
// on that to recover the code.
std::int32_t Int(IGXmlDispatch* AObject, int ASlot) { return GXmlGet<std::int32_t>(AObject, ASlot); }
// The returned pointer owns a reference. Where a caller passes Sub(...).get() on directly, the
// temporary lives to the end of that full expression, which is just long enough for the call.
ComPtr<IGXmlDispatch> Sub(IGXmlDispatch* AObject, int ASlot) { return GXmlGet<ComPtr<IGXmlDispatch>>(AObject, ASlot); }

// A text element as the brokers see it: nullopt when absent, else its text.
std::optional<std::string> Element(IGXmlDispatch* AObject, int ASlot)
{
    // Emptiness is asked before the text because an absent element and a present but empty one
    // both read as "". Only this question separates nullopt from an empty string.
    if (GXmlEmptiness(AObject, ASlot) != 0) {
        EXPECT_EQ(Text(AObject, ASlot), "") << "slot " << ASlot << ": an absent element reads empty";
        return std::nullopt;
    }
    return Text(AObject, ASlot);
}

// The HRESULT a member answers.
HRESULT Result(IGXmlDispatch* AObject, int ASlot)
{
    // Reads the member as an integer whatever its real type, since only the error code matters.
    // Exceptions other than EGXmlToolboxError pass through and fail the test.
    try {
        (void)Int(AObject, ASlot);
        return S_OK;
    } catch (const EGXmlToolboxError& e) {
        return e.ErrorCode();
    }
}

// Every element of a list member, each read by AReadOne into one line.
template <class F>
std::vector<std::string> Walk(IGXmlDispatch* AOwner, int AListSlot, F AReadOne)
{
    // The cursor is both the list and its current element: GXmlFirst and GXmlNext move it, and
    // AReadOne reads whatever it stands on. AReadOne must therefore take its values during the
    // call and not keep the pointer for later.
    const auto cursor = Sub(AOwner, AListSlot);
    // The count is taken before the first move and compared with the number of steps afterwards,
    // so a count that disagrees with the iteration is caught.
    const std::int32_t count = GXmlCount(cursor.get());
    std::vector<std::string> lines;
    for (bool more = GXmlFirst(cursor.get()); more; more = GXmlNext(cursor.get())) lines.push_back(AReadOne(cursor.get()));
    EXPECT_EQ(static_cast<std::size_t>(count), lines.size()) << "list at slot " << AListSlot;
    // By now the loop has had one false answer, or GXmlFirst gave it for an empty list. One more
    // move must still be refused and not wrap round to the start.
    EXPECT_FALSE(GXmlNext(cursor.get())) << "the cursor stays past the end";
    return lines;
}

// Keeps absent and empty apart in the joined lines: nullopt becomes "-", an empty text becomes
// "[]".
std::string Show(const std::optional<std::string>& AValue) { return AValue ? "[" + *AValue + "]" : "-"; }

std::string ReadBkdn(IGXmlDispatch* ACursor)
{
    // Joins type, label, length, numbering and alignment without separators. An item labelled
    // Position with length 4, numbering "No" and no alignment gives "[Item][Position]4[No]-".
    std::string line = Show(Element(ACursor, slot::BkdnType)) + Show(Element(ACursor, slot::LblBoQBkdn));
    // An absent number reads as 0, so the length needs its own emptiness check; without it a
    // missing Length would look like a length of zero.
    line += GXmlEmptiness(ACursor, slot::Length) ? "-" : std::to_string(Int(ACursor, slot::Length));
    return line + Show(Element(ACursor, slot::Num)) + Show(Element(ACursor, slot::Alignment));
}

std::string ReadCtlg(IGXmlDispatch* ACursor)
{
    return Show(Element(ACursor, slot::CtlgID)) + Show(Element(ACursor, slot::CtlgType)) +
           Show(Element(ACursor, slot::CtlgName));
}

// A label: its count, type, and its text object's count and both texts.
std::string ReadLabel(IGXmlDispatch* ABoQInfo, int ASlot)
{
    // Goes down two levels, from the label to its text object. A label without a type gives
    // "1[]1[Sonstiges]" and an absent label "0[]0[]"; the type is read with Text(), so an absent
    // type and an empty one look alike here.
    const auto label = Sub(ABoQInfo, ASlot);
    const auto text = Sub(label.get(), slot::LabelText);
    // The text object must exist even when the label itself is absent, because the lines below
    // read from it without a check.
    EXPECT_TRUE(text);
    EXPECT_EQ(Text(text.get(), slot::TextPlain), Text(text.get(), slot::TextAll));
    return std::to_string(GXmlCount(label.get())) + "[" + Text(label.get(), slot::LabelType) + "]" +
           std::to_string(GXmlCount(text.get())) + "[" + Text(text.get(), slot::TextPlain) + "]";
}

TEST(ReferenceGaebToolbox, ReadsTheAwardFixtureMemberByMember) {
    TReferenceGaebToolbox toolbox;
    toolbox.Open(Fixture("award.X86"));
    const ComPtr<IBoQInfo> info = toolbox.BoQInfo();
    IGXmlDispatch* boq = info.get();
    // The count of a single object tells whether its element is in the document: 1 here, 0 where
    // the element is missing.
    EXPECT_EQ(GXmlCount(boq), 1);
    EXPECT_EQ(Element(boq, slot::Name), "LV 2026-17 Au\u00DFenanlagen");
    EXPECT_EQ(Element(boq, slot::LblBoQ), "Au\u00DFenanlagen & <Pflaster>") << "entity and CDATA joined";
    EXPECT_EQ(Element(boq, slot::COStatus), std::nullopt);
    // CONo is a number, so its emptiness and value are read separately instead of through
    // Element(), which reads text. Absent, it still answers 0 and no error.
    EXPECT_EQ(GXmlEmptiness(boq, slot::CONo), 1);
    EXPECT_EQ(Int(boq, slot::CONo), 0);
    EXPECT_EQ(Element(boq, slot::Date), "2026-11-28");
    EXPECT_EQ(Element(boq, slot::OutlCompl), "AllTxt");
    EXPECT_EQ(Element(boq, slot::NoUPComps), "4");
    EXPECT_EQ(Element(boq, slot::LblTime), "") << "present but empty";

    EXPECT_EQ(Walk(boq, slot::BoQBkdns, ReadBkdn),
              (std::vector<std::string>{"[Lot][Los]1[Yes][right]", "[BoQLevel][Titel]2[Yes][right]",
                                        "[Item][Position]4[No]-"}));
    EXPECT_EQ(Walk(boq, slot::Ctlgs, ReadCtlg),
              (std::vector<std::string>{"[KG][cost group DIN 276-06][Kostengruppen]", "[ORT][locality][]"}));
    EXPECT_EQ(Walk(boq, slot::CtlgAssigns,
                   [](IGXmlDispatch* c) { return Show(Element(c, slot::CtlgID)) + Show(Element(c, slot::CtlgCode)); }),
              (std::vector<std::string>{"[KG][520]"}));
    // The reader ignores the element, so this checks only that the list has one entry and that the
    // cursor walks it.
    EXPECT_EQ(Walk(boq, slot::Totals, [](IGXmlDispatch*) { return std::string("total"); }).size(), 1u);
    EXPECT_TRUE(Walk(boq, slot::CostTypes, [](IGXmlDispatch*) { return std::string(); }).empty());

    std::vector<std::string> labels;
    // The order of the slots fixes the order of the expected lines. The fixture fills the first
    // four labels; the last two slots still answer, with counts of 0.
    for (int at : slot::Labels) labels.push_back(ReadLabel(boq, at));
    EXPECT_EQ(labels, (std::vector<std::string>{"1[Wages]1[Lohn]", "1[Materials]1[Stoffe]", "1[Plant]1[Ger\u00E4te]",
                                                "1[]1[Sonstiges]", "0[]0[]", "0[]0[]"}));

    // Members no table names, and cursor moves on an object that is no cursor.
    EXPECT_EQ(Result(boq, 28), DISP_E_MEMBERNOTFOUND) << "slot n + 1";
    EXPECT_EQ(Result(boq, 127), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Result(boq, kGXmlFirstSlot), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(GXmlCount(Sub(boq, slot::BoQBkdns).get()), 3) << "each list member gives a fresh cursor";
}

// A quantity determination of version 3.3 carries its breakdown directly in BoQ; the older form
// has BoQInfo around it. Both are read whole, through the quantity view and the BoQ information.
TEST(ReferenceGaebToolbox, ReadsTheQuantityDeterminationInBothForms) {
    // The member called Fixture does not hide the free function of that name outside the struct,
    // so Fixture(c.Fixture) below still builds the path.
    struct Case {
        const char* Fixture;
        std::optional<std::string> Name;
        std::vector<std::string> Breakdown;
        std::vector<std::string> Catalogues;
    };
    // Trailing dashes are absent elements: "[Item][Pos.]3--" has neither numbering nor alignment,
    // while "[BoQLevel][Untertitel]2[No]-" has a numbering of "No" and lacks only the alignment.
    // The first form has no BoQInfo and hence no name, which is expected as nullopt.
    const Case cases[] = {
        {"qty_determination.X31",
         std::nullopt,
         {"[Lot][Los]1[Yes][right]", "[BoQLevel][Titel]2[Yes][left]", "[BoQLevel][Untertitel]2[No]-",
          "[Item][Pos.]3--"},
         {}},
        {"qty_determination_boqinfo.X31",
         "LV 2026-17",
         {"[BoQLevel][Titel]2[Yes][left]", "[Item][Pos.]3--"},
         {"[BA][work category][Bauabschnitte]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        TReferenceGaebToolbox toolbox;
        toolbox.Open(Fixture(c.Fixture));
        const ComPtr<IBoQQD> qd = toolbox.BoQQD();
        const ComPtr<IBoQInfo> info = toolbox.BoQInfo();
        // The quantity view counts as present in both forms, whether its lists lie directly in BoQ
        // or inside BoQInfo.
        EXPECT_EQ(GXmlCount(qd.get()), 1);
        EXPECT_EQ(Walk(qd.get(), slot::QDBoQBkdns, ReadBkdn), c.Breakdown);
        EXPECT_EQ(Walk(qd.get(), slot::QDCtlgs, ReadCtlg), c.Catalogues);
        EXPECT_EQ(Walk(info.get(), slot::BoQBkdns, ReadBkdn), c.Breakdown) << "the same element";
        EXPECT_EQ(Element(info.get(), slot::Name), c.Name);
        EXPECT_EQ(Result(qd.get(), slot::LblBoQ), DISP_E_MEMBERNOTFOUND) << "the quantity view has its lists only";
    }
}

TEST(ReferenceGaebToolbox, AnswersAbsentElementsWithEmptyObjectsNeverNil) {
    // Only a quantity determination has its BoQ members directly in BoQ.
    for (const char* document : {"", "<GAEB/>", "<Other><Award><BoQ><BoQInfo><Name>x</Name></BoQInfo></BoQ></Award></Other>",
                                 "<GAEB><Award><BoQ/></Award></GAEB>",
                                 "<GAEB><Award><BoQ><BoQBkdn><Type>Lot</Type></BoQBkdn></BoQ></Award></GAEB>"}) {
        SCOPED_TRACE(document);
        TReferenceGaebToolbox toolbox;
        // An entry without characters skips Parse, so that round questions a toolbox that has not
        // read a document at all.
        if (*document) toolbox.Parse(document);
        const ComPtr<IBoQInfo> info = toolbox.BoQInfo();
        // Fatal on failure because the pointer is used right below. Absence must show in the count
        // of 0, not in a null object.
        ASSERT_TRUE(info);
        EXPECT_EQ(GXmlCount(info.get()), 0);
        EXPECT_EQ(Element(info.get(), slot::Name), std::nullopt);
        EXPECT_EQ(GXmlEmptiness(info.get(), slot::CONo), 1);
        EXPECT_EQ(ReadLabel(info.get(), slot::Labels[0]), "0[]0[]");
        const auto cursor = Sub(info.get(), slot::BoQBkdns);
        ASSERT_TRUE(cursor);
        EXPECT_EQ(GXmlCount(cursor.get()), 0);
        EXPECT_FALSE(GXmlFirst(cursor.get()));
        // GXmlFirst found nothing, so the cursor stands on no element. Reading a member must then
        // answer "absent" and not raise an error.
        EXPECT_EQ(Element(cursor.get(), slot::BkdnType), std::nullopt);
        EXPECT_EQ(GXmlCount(Sub(toolbox.BoQQD().get(), slot::QDCtlgs).get()), 0);
    }
}

TEST(ReferenceGaebToolbox, ObjectsKeepTheirDocumentAlive) {
    // Declared outside the block so that both objects outlive the toolbox, which is destroyed at
    // its closing brace.
    ComPtr<IGXmlDispatch> cursor;
    ComPtr<IGXmlDispatch> label;
    {
        TReferenceGaebToolbox toolbox;
        toolbox.Open(Fixture("award.X86"));
        const ComPtr<IBoQInfo> info = toolbox.BoQInfo();
        cursor = Sub(info.get(), slot::BoQBkdns);
        label = Sub(info.get(), slot::Labels[2]);
        // Replaces the toolbox's document while info, cursor and label still refer to the award.
        // New objects see the new document, and the old ones must go on reading the old one.
        toolbox.Parse("<GAEB/>");
        EXPECT_EQ(GXmlCount(toolbox.BoQInfo().get()), 0) << "the new document";
        EXPECT_EQ(Element(info.get(), slot::Date), "2026-11-28") << "an object handed out keeps the old one";
    }
    // The cursor makes its first move only now, with the toolbox gone, so moving through the list
    // and reading its elements must both work from the document the cursor itself keeps.
    ASSERT_TRUE(GXmlFirst(cursor.get()));
    EXPECT_EQ(Element(cursor.get(), slot::LblBoQBkdn), "Los");
    // Fetches a new sub-object from the label after the toolbox is gone, so objects derived later
    // must keep the document reachable too.
    EXPECT_EQ(Text(Sub(label.get(), slot::LabelText).get(), slot::TextPlain), "Ger\u00E4te");
}

TEST(ReferenceGaebToolbox, ReadsLengthAsAWholeDecimalNumber) {
    // Value counts only when Result is S_OK; the refused rows carry 0 as a filler that is not
    // compared.
    struct Case {
        const char* Text;
        HRESULT Result;
        std::int32_t Value;
    };
    const Case cases[] = {
        {"7", S_OK, 7},
        {" \t7\r\n", S_OK, 7},
        {"", S_OK, 0},
        {"  ", S_OK, 0},
        {"+3", S_OK, 3},
        {"-2", S_OK, -2},
        {"0002.000", S_OK, 2},
        {"2.", S_OK, 2},
        {"2147483647", S_OK, 2147483647},
        {"-2147483648", S_OK, INT32_MIN},
        {"2147483648", DISP_E_OVERFLOW, 0},
        {"99999999999999999999999", DISP_E_OVERFLOW, 0},
        {"1e999", DISP_E_TYPEMISMATCH, 0},
        {"12x", DISP_E_TYPEMISMATCH, 0},
        {"2.5", DISP_E_TYPEMISMATCH, 0},
        {"1 2", DISP_E_TYPEMISMATCH, 0},
        {"$12", DISP_E_TYPEMISMATCH, 0},
        {"0x10", DISP_E_TYPEMISMATCH, 0},
        {"1,5", DISP_E_TYPEMISMATCH, 0},
        {".", DISP_E_TYPEMISMATCH, 0},
        {"-", DISP_E_TYPEMISMATCH, 0},
        {"\u00A07", DISP_E_TYPEMISMATCH, 0},
    };
    // One toolbox serves all rows, with each Parse replacing the document of the row before.
    TReferenceGaebToolbox toolbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.Text + "'");
        // The text goes into the document unescaped, so a new row must not contain "<" or "&"
        // unless it is meant as markup.
        toolbox.Parse(std::string("<GAEB><Award><BoQ><BoQInfo><BoQBkdn><Length>") + c.Text +
                      "</Length></BoQBkdn></BoQInfo></BoQ></Award></GAEB>");
        const auto cursor = Sub(toolbox.BoQInfo().get(), slot::BoQBkdns);
        ASSERT_TRUE(GXmlFirst(cursor.get()));
        // The Length element is there in each row, even when its text is blank, so it counts as
        // present and a value of 0 comes from the conversion, not from absence.
        EXPECT_EQ(GXmlEmptiness(cursor.get(), slot::Length), 0);
        EXPECT_EQ(Result(cursor.get(), slot::Length), c.Result);
        // Int() throws for the refused rows, so the value is read only where success is expected.
        if (c.Result == S_OK) {
            EXPECT_EQ(Int(cursor.get(), slot::Length), c.Value);
        }
    }
}

// Serves both as the result of a parse and as the expectation in the table. Reason decides which
// it is: when empty the document was accepted and Name counts, otherwise Reason and Offset do.
struct Outcome {
    std::string Name;    // the BoQ name read, when accepted
    std::string Reason;  // a part of the refusal's reason, when refused
    std::uint64_t Offset = 0;
};

// Parses ABytes and reads the BoQ name, or describes the refusal.
Outcome ParseAndRead(TReferenceGaebToolbox& AToolbox, const std::string& ABytes)
{
    try {
        AToolbox.Parse(ABytes);
        return {Text(AToolbox.BoQInfo().get(), slot::Name), "", 0};
    } catch (const EGaebXmlRefused& e) {
        // Parse gets bytes and no path, so the message must name the fixed buffer name where Open
        // would name the file.
        EXPECT_NE(e.Message().find(kGaebXmlBufferName), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(e.Reason()), std::string::npos) << e.Message();
        // A line of 0 means the refusal has no text position, and the message then gives the byte
        // alone. Otherwise it must give line, column and byte together.
        const std::string place = e.Line() ? "at line " + std::to_string(e.Line()) + ", column " +
                                                 std::to_string(e.Column()) + ", byte " + std::to_string(e.Offset())
                                           : "at byte " + std::to_string(e.Offset());
        EXPECT_NE(e.Message().find(place), std::string::npos) << e.Message();
        return {"", e.Reason(), e.Offset()};
    }
}

// Kept as a constant because its length, 6 + 7 + 5 + 9 + 6 = 33 bytes, goes into the expected
// offsets: the name starts 33 bytes after the declaration or byte-order mark.
constexpr std::string_view kBeforeName = "<GAEB><Award><BoQ><BoQInfo><Name>";

// ADeclaration may be a byte-order mark, an XML declaration, both or nothing. AName goes in as raw
// bytes, so it must already be in the encoding the declaration claims.
std::string Doc(const std::string& ADeclaration, const std::string& AName)
{
    return ADeclaration + std::string(kBeforeName) + AName + "</Name></BoQInfo></BoQ></Award></GAEB>";
}

TEST(ReferenceGaebToolbox, EncodingTable) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string utf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string latin1Decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    // Single quotes, blanks around the equals sign and before the closing "?>" and the mixed-case
    // name are deliberate, as the declaration must be read in this form too.
    const std::string cp1252Decl = "<?xml version='1.0' encoding = 'Windows-1252' ?>";
    // The encoding's name starts at byte 6 + 13 + 1 + 10 = 30, counting "<?xml ", the version, a
    // blank and the text up to the opening quote. That is the offset the refusal must report.
    const std::string sjisDecl = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";
    const std::size_t name = kBeforeName.size();
    struct Case {
        std::string Bytes;
        Outcome Expected;
    };
    // Offsets count bytes of the input, not of the converted text. After the 38-byte UTF-8
    // declaration and the 33 bytes before the name, the stray 0xC3 behind "ab" lies at 38 + 33 + 2
    // = 73. U+0001 lies 6 bytes into the name after a two-byte and a four-byte character, but only
    // 2 bytes in after two Latin-1 letters. ED A0 80 is a surrogate written as UTF-8, which UTF-8
    // forbids. A byte-order mark that contradicts the declaration is refused at byte 0.
    const Case cases[] = {
        {Doc("", "Gr\u00FC\u00DFe \u20AC"), {"Gr\u00FC\u00DFe \u20AC", "", 0}},
        {Doc(bom + utf8Decl, "Gr\u00FC\u00DFe"), {"Gr\u00FC\u00DFe", "", 0}},
        {Doc(bom, "\U0001F600"), {"\U0001F600", "", 0}},
        {Doc("<?xml version=\"1.0\" encoding=\"utf-8\"?>", "x"), {"x", "", 0}},
        {Doc(latin1Decl, "M\xE4rz \xDF"), {"M\u00E4rz \u00DF", "", 0}},
        {Doc(cp1252Decl, "\x80 \x9F\xFC"), {"\u20AC \u0178\u00FC", "", 0}},
        {"\xFF\xFE<\0G\0", {"", "UTF-16", 0}},
        {"\xFE\xFF\0<\0G", {"", "UTF-16", 0}},
        {Doc(utf8Decl, "ab\xC3("), {"", "invalid UTF-8 (bytes 0xC3 0x28)", utf8Decl.size() + name + 2}},
        {Doc(bom, "\xED\xA0\x80"), {"", "invalid UTF-8", 3 + name}},
        {Doc(utf8Decl, "\xE4"), {"", "invalid UTF-8", utf8Decl.size() + name}},
        {Doc(sjisDecl, "x"), {"", "encoding 'Shift_JIS'", 30}},
        {Doc(bom + latin1Decl, "x"), {"", "byte-order mark", 0}},
        // Characters XML forbids: the offset of the first, in input bytes.
        {Doc(utf8Decl, "\u00E4\U0001F600\x01"), {"", "character U+0001 is not allowed", utf8Decl.size() + name + 6}},
        {Doc(latin1Decl, "\xE4\xE4\x01"), {"", "character U+0001 is not allowed", latin1Decl.size() + name + 2}},
    };
    // Shared by all rows, so a refusal is also followed by further parses on the same object.
    TReferenceGaebToolbox toolbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Bytes);
        const Outcome got = ParseAndRead(toolbox, c.Bytes);
        EXPECT_EQ(got.Name, c.Expected.Name);
        if (c.Expected.Reason.empty()) {
            EXPECT_EQ(got.Reason, "");
        } else {
            // The table holds only a telling part of the reason, so the full wording may grow
            // without touching it.
            EXPECT_NE(got.Reason.find(c.Expected.Reason), std::string::npos) << got.Reason;
            EXPECT_EQ(got.Offset, c.Expected.Offset);
        }
    }
}

// A refusal names the fault and where it lies: line and column of the text, byte of the input
// (after a byte-order mark). The document read before stays.
TEST(ReferenceGaebToolbox, RefusalsNameTheFaultAndLeaveTheDocument) {
    // The root is level 1, so the 256th <a> would be level 257. It starts at byte 6 + 255 * 3 =
    // 771, the offset expected below, and the elements after it are never reached.
    std::string tooDeep = "<GAEB>";
    for (int i = 0; i < 300; ++i) tooDeep += "<a>";
    for (int i = 0; i < 300; ++i) tooDeep += "</a>";
    tooDeep += "</GAEB>";
    // Nested entities: a is 10 characters and each of b to j repeats the one before it ten times,
    // so expanding &j; would give 10 to the power of 10 characters. The refusal must come at the
    // "[" at byte 21 + 15 = 36, before a single entity is declared.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE GAEB [<!ENTITY a \"aaaaaaaaaa\">";
    for (char e = 'b'; e <= 'j'; ++e)
    {
        std::string value;
        // e - 1 is an int and must be cast back to char, or it could not be appended to the
        // string. For 'b' the value becomes "&a;" ten times.
        for (int i = 0; i < 10; ++i) value += std::string("&") + static_cast<char>(e - 1) + ";";
        laughs += std::string("<!ENTITY ") + e + " \"" + value + "\">";
    }
    laughs += "]><GAEB>&j;</GAEB>";
    struct Case {
        std::string Bytes;
        const char* Reason;
        std::uint64_t Line, Column, Offset;
    };
    const Case cases[] = {
        {"<GAEB>\n  <Award>\n  </GAEB>", "end tag </GAEB> where the element <Award> (opened in line 2) should be closed",
         3, 3, 19},
        {"<GAEB></GAEB><GAEB/>", "content after the end of the root element <GAEB>", 1, 14, 13},
        {"<GAEB a='1' a='2'/>", "attribute a repeated in the start tag of <GAEB>", 1, 13, 12},
        {"<GAEB>\r\n&nbsp;</GAEB>", "unknown entity &nbsp;", 2, 1, 8},
        {"<!DOCTYPE GAEB [<!ELEMENT GAEB ANY>]><GAEB/>", "document type declaration with an internal subset", 1, 16, 15},
        {laughs, "document type declaration with an internal subset", 1, 37, 36},
        {tooDeep, "element <a> nested deeper than 256 levels", 1, 772, 771},
        {"\xEF\xBB\xBF<GAEB>\n<Award>\n<BoQ>", "element <BoQ> (opened in line 3) is not closed at the end of the document",
         3, 6, 23},
        {"", "no root element", 1, 1, 0},
        {"<?xml version=\"1.0\"?>", "no root element", 1, 22, 21},
        {"<GAEB>\xC3\xA4\xC3</GAEB>", "invalid UTF-8 (bytes 0xC3 0x3C)", 1, 8, 8},
    };
    TReferenceGaebToolbox toolbox;
    // Gives the toolbox a document to lose; the check at the end of each round reads its name
    // again.
    toolbox.Open(Fixture("award.X86"));
    for (const Case& c : cases) {
        // Cuts the trace to 80 bytes, as the deep and the nested-entity documents would flood the
        // output.
        SCOPED_TRACE(c.Bytes.substr(0, 80));
        try {
            toolbox.Parse(c.Bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EGaebXmlRefused& e) {
            // Compares only as many characters as the table gives, so the reason must begin with
            // that text but may go on.
            EXPECT_EQ(e.Reason().substr(0, std::strlen(c.Reason)), c.Reason);
            // Compared as one vector so that a mismatch prints line, column and offset together.
            EXPECT_EQ((std::vector<std::uint64_t>{e.Line(), e.Column(), e.Offset()}),
                      (std::vector<std::uint64_t>{c.Line, c.Column, c.Offset}));
            EXPECT_NE(e.Message().find("(at line " + std::to_string(c.Line) + ", column " + std::to_string(c.Column) +
                                       ", byte " + std::to_string(c.Offset) + ")"),
                      std::string::npos)
                << e.Message();
        }
        // Runs after each refusal. A parse that replaced the document before it had succeeded
        // would show up here.
        EXPECT_EQ(Text(toolbox.BoQInfo().get(), slot::Name), "LV 2026-17 Au\u00DFenanlagen") << "still the award";
    }
    // Counting starts at 1 because <GAEB> takes the first level, which makes kXmlMaxDepth levels
    // in total. This comes last, since a successful parse replaces the award document.
    std::string deepest = "<GAEB>";
    for (std::size_t i = 1; i < kXmlMaxDepth; ++i) deepest += "<a>";
    for (std::size_t i = 1; i < kXmlMaxDepth; ++i) deepest += "</a>";
    EXPECT_NO_THROW(toolbox.Parse(deepest + "</GAEB>")) << "the deepest nesting accepted";
}

TEST(ReferenceGaebToolbox, OpensRegularFilesOnlyAndNoneOverTheCap) {
    kwtest::TempDir dir;
    // A FIFO without a writer blocks an ordinary open for reading, so a toolbox that did not
    // refuse it promptly could hang the test instead of failing it.
    const std::string fifo = dir.file("pipe.X86");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.file("big.X86");
    // The file has to exist before resize_file can extend it. One byte over the cap of 256 * 1024
    // * 1024 = 268435456 is enough to be refused.
    kwtest::WriteFileBytes(big, "<GAEB/>");
    std::filesystem::resize_file(big, kGaebXmlMaxFileBytes + 1);  // sparse: nothing is written
    const std::string atCap = dir.file("cap.X86");
    kwtest::WriteFileBytes(atCap, "<GAEB/>");
    struct Case {
        std::string Path;
        std::string Reason;
        std::uint64_t Offset;
    };
    // The oversized file reports the cap as its offset, the position of the first byte too many;
    // files that cannot be opened report 0.
    const Case cases[] = {
        {fifo, "cannot be opened", 0},
        {dir.path().string(), "cannot be opened", 0},
        {dir.file("missing.X86"), "cannot be opened", 0},
        {big, "larger than 268435456 bytes", kGaebXmlMaxFileBytes},
    };
    TReferenceGaebToolbox toolbox;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        try {
            toolbox.Open(c.Path);
            ADD_FAILURE() << "accepted";
        } catch (const EGaebXmlRefused& e) {
            EXPECT_NE(e.Reason().find(c.Reason), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.Path), std::string::npos) << "names the file: " << e.Message();
            EXPECT_EQ(e.Offset(), c.Offset);
        }
    }
    EXPECT_NO_THROW(toolbox.Open(atCap));
}

// The brokers reading the reference toolbox: the value objects as an embedding program gets them.
class ReferenceGaebToolboxBrokers : public kwtest::GXmlBrokerTest {
protected:
    // Copies a list into a vector by index and asks each entry for the interface I, so the caller
    // must name the interface that the list's entries have.
    template <class I>
    static std::vector<ComPtr<I>> Items(const ComPtr<IAvaInterfaceList>& AList)
    {
        std::vector<ComPtr<I>> items;
        for (std::int32_t i = 0; i < AList->GetCount(); ++i) items.push_back(AList->GetItems(i).template As<I>());
        return items;
    }

};

TEST_F(ReferenceGaebToolboxBrokers, LoadTheAwardFixture) {
    TReferenceGaebToolbox toolbox;
    toolbox.Open(Fixture("award.X86"));
    ComPtr<TAvaGXmlBoQInfo> info(new TAvaGXmlBoQInfo);
    // Load fills the value object from the toolbox object; the getters below then read the value
    // object and not the XML.
    Load(info.get(), toolbox.BoQInfo().get());
    // The limit counts characters and not bytes: "LV 2026-17 " is 11 and what remains of the word
    // 9, though the sharp s takes two bytes in UTF-8.
    EXPECT_EQ(info->GetName(), "LV 2026-17 Au\u00DFenanla") << "cut to 20 characters";
    EXPECT_EQ(info->GetLblBoQ(), "Au\u00DFenanlagen & <Pflaster>");
    EXPECT_TRUE(info->GetCONo_Empty());
    EXPECT_TRUE(info->GetCOStatus_Empty());
    EXPECT_FALSE(info->GetDate_Empty());
    EXPECT_EQ(info->GetDate(), GaebXmlDateToInt("2026-11-28", 0));
    // Needed beside the comparison above, which would also hold if the conversion gave 0 on both
    // sides.
    EXPECT_NE(info->GetDate(), 0);
    EXPECT_EQ(info->GetOutlCompl(), 1);
    EXPECT_EQ(info->GetNoUpComps(), TAvaNoUpComps::nuc4);
    // The difference between present but empty and absent must survive the broker: LblTime reads
    // "" and yet is not reported as empty.
    EXPECT_FALSE(info->GetLbLTime_Empty());
    EXPECT_EQ(info->GetLbLTime(), "");
    EXPECT_TRUE(ui.Texts().empty()) << "no date was refused";

    // Each line is the type's number followed by the text. The toolbox has six label slots, but
    // the two absent ones make no entry, and the label without a type gets 6.
    std::vector<std::string> labels;
    for (const auto& label : Items<IAvaGXml320LblUpComp>(info->GetLblUPComps()))
        labels.push_back(std::to_string(label->Getattr_Type()) + label->GetValue());
    EXPECT_EQ(labels, (std::vector<std::string>{"2Lohn", "3Stoffe", "4Ger\u00E4te", "6Sonstiges"}));

    const auto bkdns = Items<IGXml320BoQBkdn>(info->GetBoQBkdns());
    // Fatal, because the entries are indexed right below; the same holds for the catalogues and
    // assignments further down.
    ASSERT_EQ(bkdns.size(), 3u);
    EXPECT_EQ(bkdns[0]->GetTyp(), TBoQBkdnType::bbtLot);
    EXPECT_EQ(bkdns[1]->GetTyp(), TBoQBkdnType::bbtBoQLevel);
    EXPECT_EQ(bkdns[2]->GetTyp(), TBoQBkdnType::bbtItem);
    EXPECT_EQ(bkdns[1]->GetLblBoQBkdn(), "Titel");
    EXPECT_EQ((std::vector<int>{bkdns[0]->GetLength(), bkdns[1]->GetLength(), bkdns[2]->GetLength()}),
              (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(bkdns[0]->GetNum());
    // "No" is a value: the numbering is false but present, unlike the alignment of the same level,
    // which is missing.
    EXPECT_FALSE(bkdns[2]->GetNum());
    EXPECT_FALSE(bkdns[2]->GetNum_Empty());
    EXPECT_EQ(bkdns[0]->GetAlignment(), TBoQBkdnAligment::bbaRight);
    EXPECT_TRUE(bkdns[2]->GetAlignment_Empty());

    const auto ctlgs = Items<IAvaGXml320Ctlg>(info->GetCtlgs());
    ASSERT_EQ(ctlgs.size(), 2u);
    EXPECT_EQ(ctlgs[0]->GetCtlgID(), "KG");
    EXPECT_EQ(ctlgs[0]->GetCtlgType(), TExtCtlgType::ectDIN276_06);
    EXPECT_EQ(ctlgs[1]->GetCtlgType(), TExtCtlgType::ectLocality);
    EXPECT_FALSE(ctlgs[1]->GetCtlgName_Empty());
    const auto assigns = Items<IAvaGXml320CtlgAssign>(info->GetCtlgAssigns());
    ASSERT_EQ(assigns.size(), 1u);
    EXPECT_EQ(assigns[0]->GetCtlgCode(), "520");
    EXPECT_EQ(info->GetTotals()->GetCount(), 0) << "no broker for totals";
}

// Every breakdown level of both forms arrives in the quantity BoQ and in the BoQ information.
TEST_F(ReferenceGaebToolboxBrokers, LoadTheQuantityDeterminationFixtures) {
    // A level as one line: type, label, length, numbering, alignment ("-" when absent).
    const auto describe = [](const ComPtr<IAvaInterfaceList>& AList) {
        // Indexed by the numeric value of TBoQBkdnType, so the names must stay in the order of
        // that enum and cover the values the fixtures use.
        static constexpr const char* kTypes[] = {"Lot", "BoQLevel", "Item", "Index"};
        std::vector<std::string> levels;
        // The _Empty getters are asked first, so a missing numbering shows as "-" and a numbering
        // of "No" as "no".
        for (const auto& level : Items<IGXml320BoQBkdn>(AList))
            levels.push_back(std::string(kTypes[static_cast<int>(level->GetTyp())]) + " " + level->GetLblBoQBkdn() +
                             " " + std::to_string(level->GetLength()) + " " +
                             (level->GetNum_Empty() ? "-" : level->GetNum() ? "num" : "no") + " " +
                             (level->GetAlignment_Empty()                                   ? "-"
                              : level->GetAlignment() == TBoQBkdnAligment::bbaLeft ? "left"
                                                                                   : "right"));
        return levels;
    };
    struct Case {
        const char* Fixture;
        std::vector<std::string> Levels;
        std::size_t Catalogues;
    };
    const Case cases[] = {
        {"qty_determination.X31",
         {"Lot Los 1 num right", "BoQLevel Titel 2 num left", "BoQLevel Untertitel 2 no -", "Item Pos. 3 - -"},
         0},
        {"qty_determination_boqinfo.X31", {"BoQLevel Titel 2 num left", "Item Pos. 3 - -"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        TReferenceGaebToolbox toolbox;
        toolbox.Open(Fixture(c.Fixture));
        // The two value objects are loaded separately from one toolbox, one through the quantity
        // view and one through the BoQ information, and must then describe the same levels.
        ComPtr<TAvaGXmlBoQQD> quantities(new TAvaGXmlBoQQD);
        Load(quantities.get(), toolbox.BoQQD().get());
        ComPtr<TAvaGXmlBoQInfo> info(new TAvaGXmlBoQInfo);
        Load(info.get(), toolbox.BoQInfo().get());
        EXPECT_EQ(describe(quantities->GetBoQBkdns()), c.Levels);
        EXPECT_EQ(describe(info->GetBoQBkdns()), c.Levels);
        const auto ctlgs = Items<IAvaGXml320Ctlg>(quantities->GetCtlgs());
        ASSERT_EQ(ctlgs.size(), c.Catalogues);
        // The first fixture has no catalogues, so the entry is looked at only when there is one.
        if (!ctlgs.empty()) {
            EXPECT_EQ(ctlgs[0]->GetCtlgType(), TExtCtlgType::ectWorkCategory);
        }
    }
}

TEST_F(ReferenceGaebToolboxBrokers, ReplayTheFuzzSeeds) {
    ShowExceptions.store(false);
    // Every fixture is a seed, byte for byte, and gives what the fixtures hold.
    for (const auto& fixture : std::filesystem::directory_iterator(KW_GAEB_FIXTURES)) {
        // Pairs each fixture with the seed of the same file name. After changing or adding a
        // fixture, copy it to the corpus as well, or this comparison fails.
        const std::string seed = std::string(KW_GAEB_TOOLBOX_CORPUS) + "/" + fixture.path().filename().string();
        EXPECT_EQ(kwtest::ReadFileBytes(seed), kwtest::ReadFileBytes(fixture.path().string())) << seed;
    }
    std::size_t replayed = 0;
    // The order of a directory iterator is unspecified, so the expectations below are chosen by
    // file name and not by position.
    for (const auto& entry : std::filesystem::directory_iterator(KW_GAEB_TOOLBOX_CORPUS)) {
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = kwtest::ReadFileBytes(entry.path().string());
        const TGaebToolboxFuzzResult got =
            FuzzGaebToolbox(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const std::string name = entry.path().filename().string();
        // Seeds with other names have no expected values. They are only replayed, which still
        // shows a crash or an escaping exception.
        if (name == "award.X86") {
            EXPECT_EQ(got.Name, "LV 2026-17 Au\u00DFenanla");
            // An award has its lists in the quantity view too: the 3 breakdown levels and 2
            // catalogues appear once for the BoQ information and once for that view.
            EXPECT_EQ((std::vector<int>{got.Breakdowns, got.Catalogues, got.Assignments, got.Labels, got.QDBreakdowns,
                                        got.QDCatalogues}),
                      (std::vector<int>{3, 2, 1, 4, 3, 2}));
            EXPECT_EQ((std::vector<std::string>{got.ProjectName, got.OwnerName, got.ContractorName, got.ProfilerName}),
                      (std::vector<std::string>{"Schulhof", "Stadt Musterhausen", "Pflasterbau Muster GmbH", ""}));
            EXPECT_EQ((std::vector<int>{got.ProjectTexts, got.CashDiscounts, got.OwnerBanks}),
                      (std::vector<int>{2, 2, 2}));
        } else if (name == "qty_determination.X31") {
            EXPECT_EQ(got.Name, "");
            EXPECT_EQ((std::vector<int>{got.Breakdowns, got.Catalogues, got.QDBreakdowns, got.QDCatalogues}),
                      (std::vector<int>{4, 0, 4, 0}));
            EXPECT_EQ((std::vector<std::string>{got.ProjectName, got.OwnerName, got.ProfilerName}),
                      (std::vector<std::string>{"Schulhof", "Stadt Musterhausen", "Pflasterbau Muster GmbH"}));
        } else if (name == "qty_determination_boqinfo.X31") {
            EXPECT_EQ(got.Name, "LV 2026-17");
            EXPECT_EQ((std::vector<int>{got.Breakdowns, got.Catalogues, got.QDBreakdowns, got.QDCatalogues}),
                      (std::vector<int>{2, 1, 2, 1}));
            EXPECT_EQ(got.ProjectName, "Schulhof");
            EXPECT_EQ(got.ProfilerName, "Pflasterbau Muster GmbH");
            EXPECT_EQ(got.CashDiscounts, 0);
        }
        ++replayed;
    }
    // The corpus must hold at least the three fixtures. Without this check an empty directory
    // would let the loop pass without replaying anything.
    EXPECT_GE(replayed, 3u);
}

}  // namespace
}  // namespace kw

/*
 * Loads a GAEB XML document from a file or a buffer, checks it strictly, parses it in place with
 * pugixml and answers numbered member slots of interface objects from its elements. Open and Parse
 * both end in Adopt, which replaces FDocument only after every check and the parse have succeeded,
 * so a refused document leaves the previous one in place. The accessors at the end find an element
 * and wrap it in an object; its calls go through AnswerMember, which looks the slot up in the row
 * table of the object's face and may create further objects. An absent element gives an object
 * over a nil node, not a null pointer, and its text and number slots then read as empty or 0. Each
 * object shares ownership of its document, so it stays usable after another one is loaded.
 */
#include "ReferenceGaebToolbox.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "Files.h"
#include "TextCodec.h"
#include "XmlWellFormed.h"
#include "gaeb/GXmlSlotCall.h"

namespace kw {

// The document the objects share: the UTF-8 text pugixml parsed in place (the nodes point into
// it), so both live and go together. The text is the bytes as read, after a byte-order mark, or
// the decoding of windows-1252 bytes.
struct TGaebXmlDocument {
    // Holds the text when the input is UTF-8; for the single-byte encodings this stays null and
    // Decoded holds it instead.
    std::unique_ptr<char[]> Bytes;
    std::string Decoded;
    // Declared last, so it is destroyed before the text its nodes point into.
    pugi::xml_document Xml;
};

// The bytes of a document, read or copied once.
struct TGaebXmlBytes {
    std::unique_ptr<char[]> Data;
    // The number of bytes really read, which can be less than what Data was allocated for; nothing
    // past it is initialised.
    std::size_t Size = 0;
};

namespace {

std::string Place(std::uint64_t AOffset, std::uint64_t ALine, std::uint64_t AColumn)
{
    if (ALine == 0) return "at byte " + std::to_string(AOffset);
    return "at line " + std::to_string(ALine) + ", column " + std::to_string(AColumn) + ", byte " +
           std::to_string(AOffset);
}

}  // namespace

// The message carries the file, the reason and the place as text; the reason and the numbers are
// also kept apart, so a caller needs no parsing of the message to get at them.
EGaebXmlRefused::EGaebXmlRefused(const std::string& AFile, const std::string& AReason, std::uint64_t AOffset,
                                 std::uint64_t ALine, std::uint64_t AColumn)
    : Exception("GAEB XML document '" + AFile + "' refused: " + AReason + " (" + Place(AOffset, ALine, AColumn) +
                ")"),
      FReason(AReason),
      FOffset(AOffset),
      FLine(ALine),
      FColumn(AColumn)
{
}

namespace {

using TDocumentRef = std::shared_ptr<const TGaebXmlDocument>;

// The text objects the toolbox hands out (a label's text): an element whose plain text the
// brokers read. The brokers reach them only through IGXmlDispatch.
struct IGaebXmlText : IGXmlDispatch {
    static constexpr GUID iid = MakeGuid("{AE31EB3A-49E3-40A8-B806-B6F7A273CF83}");

protected:
    // Protected, so an object cannot be deleted through this interface; it goes when its
    // references are released.
    ~IGaebXmlText() = default;
};

// The kinds of object the toolbox hands out, one slot table each.
enum class TFace : std::uint8_t {
    // A new kind needs an entry both in RowsOf, which gives its slots, and in NewObject, which
    // gives its interface.
    BoQInfo, BoQQD, BoQBkdn, Ctlg, CtlgAssign, Totals, CostType, LblUPComp, Text,
    PrjInfo, AwardInfo, COInfo, MaintInfo, MastAgrInfo, CashDiscount, CashDiscDays, AddText, OWN, CTR, InsAs,
    Address, Bank, QtyDetermInfo
};

enum class TSlotKind : std::uint8_t {
    Text,       // the text of the child element Name; its emptiness two slots further
    Integer,    // the same read as a whole number
    Double,     // the same read as a decimal number
    Markup,     // the inner markup of the child element Name, as written
    Paragraphs, // the plain text of the child element Name, CR LF between its paragraphs (p)
    Attribute,  // the attribute Name of the element itself
    PlainText,  // all text inside the element itself
    SubObject,  // an object of Face over the child element Name ("" = the element itself)
    List,       // a cursor of Face over the child elements Name
};

// One member of an interface: a call to Slot is answered in the way Kind says. Name must be a
// string that lives as long as the program, because cursors keep the bare pointer.
struct TSlotRow {
    int Slot;
    TSlotKind Kind;
    const char* Name;
    TFace Face = TFace::Text;  // of a sub-object or list
};

using K = TSlotKind;

// Rows may stand in any order, since the search runs through all of them, but a slot must not
// appear twice in a table: the first match answers. Only the value slot is listed for text and
// numbers; the emptiness of CONo at 37 is answered at 39 without a row of its own.
constexpr TSlotRow kBoQInfoRows[] = {
    {27, K::Text, "Name"},
    {30, K::Text, "LblBoQ"},
    {37, K::Integer, "CONo"},
    {40, K::Text, "COStatus"},
    {43, K::Text, "Date"},
    {46, K::Text, "OutlCompl"},
    {49, K::List, "BoQBkdn", TFace::BoQBkdn},
    {53, K::Text, "NoUPComps"},
    {56, K::SubObject, "LblUPComp1", TFace::LblUPComp},
    {60, K::SubObject, "LblUPComp2", TFace::LblUPComp},
    {64, K::SubObject, "LblUPComp3", TFace::LblUPComp},
    {68, K::SubObject, "LblUPComp4", TFace::LblUPComp},
    {72, K::SubObject, "LblUPComp5", TFace::LblUPComp},
    {76, K::SubObject, "LblUPComp6", TFace::LblUPComp},
    {80, K::Text, "LblTime"},
    {83, K::List, "CtlgAssign", TFace::CtlgAssign},
    {87, K::List, "Totals", TFace::Totals},
    {91, K::List, "Ctlg", TFace::Ctlg},
    {95, K::List, "CostType", TFace::CostType},
};

// Read from the same element as the BoQInfo face. When a quantity determination has no BoQInfo,
// that element is the BoQ itself, and these two lists then run over the children of the BoQ.
constexpr TSlotRow kBoQQDRows[] = {
    {27, K::List, "BoQBkdn", TFace::BoQBkdn},
    {31, K::List, "Ctlg", TFace::Ctlg},
};

constexpr TSlotRow kBoQBkdnRows[] = {
    {27, K::Text, "Type"},    {30, K::Text, "LblBoQBkdn"}, {33, K::Integer, "Length"},
    {36, K::Text, "Num"},     {39, K::Text, "Alignment"},
};

constexpr TSlotRow kCtlgRows[] = {
    {27, K::Text, "CtlgID"},
    {30, K::Text, "CtlgType"},
    {33, K::Text, "CtlgName"},
};

constexpr TSlotRow kCtlgAssignRows[] = {
    {27, K::Text, "CtlgID"},
    {30, K::Text, "CtlgCode"},
};

// The empty name at slot 19 makes a text object over the label element itself, so the label's own
// text is read through that second object, while slot 27 reads an attribute of the label.
constexpr TSlotRow kLblUPCompRows[] = {
    {19, K::SubObject, "", TFace::Text},
    {27, K::Attribute, "Type"},
};

// Both slots give the same text. PlainText rows have no emptiness slot, so any other slot apart
// from the count ends as not found.
constexpr TSlotRow kTextRows[] = {
    {18, K::PlainText, ""},
    {27, K::PlainText, ""},
};

// Descrip is handed out as a text object, not read as K::Text, so text nested in its child
// elements is included; a K::Text row would see only the character data directly inside it.
constexpr TSlotRow kPrjInfoRows[] = {
    {27, K::Text, "NamePrj"},
    {30, K::Text, "LblPrj"},
    {33, K::SubObject, "Descrip", TFace::Text},
    {37, K::Text, "Cur"},
    {40, K::Text, "CurLbl"},
    {43, K::Text, "BidCommPerm"},
    {46, K::Text, "AlterBidPerm"},
    {53, K::List, "AddText", TFace::AddText},
    {57, K::Integer, "UPFracDig"},
};

constexpr TSlotRow kAwardInfoRows[] = {
    {27, K::Text, "BoQID"},
    {30, K::Text, "Cat"},
    {33, K::Text, "SpecialType"},
    {36, K::Text, "Cur"},
    {39, K::Text, "CurLbl"},
    {42, K::Text, "BidDate"},
    {45, K::Text, "OpenDate"},
    {48, K::Text, "OpenTime"},
    {51, K::Text, "EvalEnd"},
    {54, K::Text, "SubmLoc"},
    {57, K::Text, "CnstStart"},
    {60, K::Text, "CnstEnd"},
    {63, K::Text, "ContrNo"},
    {66, K::Text, "ContrDate"},
    {69, K::Text, "AcceptType"},
    {72, K::Text, "AcceptDate"},
    {75, K::Integer, "WarrDur"},
    {78, K::Text, "WarrUnit"},
    {81, K::Text, "WarrEnd"},
    {84, K::Double, "PerformPcnt"},
    {87, K::Double, "WarrantPcnt"},
    {90, K::List, "COInfo", TFace::COInfo},
    {94, K::List, "MaintInfo", TFace::MaintInfo},
    {98, K::List, "MastAgrInfo", TFace::MastAgrInfo},
    {102, K::List, "CashDiscount", TFace::CashDiscount},
};

constexpr TSlotRow kCashDiscountRows[] = {
    {27, K::SubObject, "CashDiscDays", TFace::CashDiscDays},
    {31, K::Text, "CashDiscDate"},
    {34, K::Double, "DiscountPcnt"},
};

// Slot 29 is Days here, although it is also two slots after TypeOfDays. AnswerMember tries the
// listed slots before the emptiness slots, so 29 gives Days.
constexpr TSlotRow kCashDiscDaysRows[] = {
    {27, K::Text, "TypeOfDays"},
    {29, K::Text, "Days"},
};

// The same two child elements are offered twice: as markup at 27 and 28, and as plain text with
// line breaks between paragraphs at 30 and 31.
constexpr TSlotRow kAddTextRows[] = {
    {27, K::Markup, "DetailAddText"},
    {28, K::Markup, "OutlineAddText"},
    {30, K::Paragraphs, "DetailAddText"},
    {31, K::Paragraphs, "OutlineAddText"},
};

constexpr TSlotRow kBankRows[] = {
    {27, K::Text, "LblBank"}, {30, K::Text, "BRNo"}, {33, K::Text, "AcctNo"}, {36, K::Text, "BIC"}, {39, K::Text, "IBAN"},
};

constexpr TSlotRow kAddressRows[] = {
    {27, K::Text, "Name1"},
    {30, K::Text, "Name2"},
    {33, K::Text, "Name3"},
    {36, K::Text, "Name4"},
    {39, K::Text, "Street"},
    {42, K::Text, "PCode"},
    {45, K::Text, "City"},
    {48, K::Text, "Country"},
    {51, K::Text, "ILN"},
    {54, K::List, "CtlgAssign", TFace::CtlgAssign},
    {58, K::Text, "Contact"},
    {61, K::Text, "Phone"},
    {64, K::Text, "Fax"},
    {67, K::Text, "Email"},
    {70, K::Text, "VATID"},
    {73, K::List, "Bank", TFace::Bank},
};

constexpr TSlotRow kOWNRows[] = {
    {27, K::SubObject, "Address", TFace::Address},
    {31, K::Text, "DPNo"},
    {34, K::Text, "AwardNo"},
    {37, K::Text, "AcctRecNo"},
    {40, K::Text, "CntryType"},
    {43, K::Text, "CntryName"},
    {46, K::List, "AddText", TFace::AddText},
};

// Close to the rows of OWN but not interchangeable with them: from slot 37 on the numbers part, so
// CntryType is 43 here and 40 there.
constexpr TSlotRow kCTRRows[] = {
    {27, K::SubObject, "Address", TFace::Address},
    {31, K::Text, "DPNo"},
    {34, K::Text, "AwardNo"},
    {37, K::Text, "AcctsPayNo"},
    {40, K::Text, "BidderNo"},
    {43, K::Text, "CntryType"},
    {46, K::Text, "CntryName"},
    {49, K::Text, "SectorType"},
    {52, K::Text, "PrefBidType"},
    {55, K::Text, "ScType"},
    {58, K::List, "InsAs", TFace::InsAs},
    {62, K::List, "AddText", TFace::AddText},
};

// Creator and Profiler are both given the Address face, so their members are answered from
// kAddressRows whatever the element is called.
constexpr TSlotRow kQtyDetermInfoRows[] = {
    {27, K::Text, "MethodDescription"},
    {30, K::Text, "OrdDescr"},
    {33, K::Text, "ProjDescr"},
    {36, K::Text, "ServiceProvisionStartDate"},
    {39, K::Text, "ServiceProvisionEndDate"},
    {42, K::SubObject, "Creator", TFace::Address},
    {46, K::SubObject, "Profiler", TFace::Address},
};

// The faces that break out of the switch have no rows. Their objects can still be counted, and
// moved through when they are cursors, but any other slot gives DISP_E_MEMBERNOTFOUND.
std::span<const TSlotRow> RowsOf(TFace AFace)
{
    switch (AFace) {
    case TFace::BoQInfo: return kBoQInfoRows;
    case TFace::BoQQD: return kBoQQDRows;
    case TFace::BoQBkdn: return kBoQBkdnRows;
    case TFace::Ctlg: return kCtlgRows;
    case TFace::CtlgAssign: return kCtlgAssignRows;
    case TFace::LblUPComp: return kLblUPCompRows;
    case TFace::Text: return kTextRows;
    case TFace::PrjInfo: return kPrjInfoRows;
    case TFace::AwardInfo: return kAwardInfoRows;
    case TFace::CashDiscount: return kCashDiscountRows;
    case TFace::CashDiscDays: return kCashDiscDaysRows;
    case TFace::AddText: return kAddTextRows;
    case TFace::OWN: return kOWNRows;
    case TFace::CTR: return kCTRRows;
    case TFace::Address: return kAddressRows;
    case TFace::Bank: return kBankRows;
    case TFace::QtyDetermInfo: return kQtyDetermInfoRows;
    case TFace::Totals:
    case TFace::CostType:
    case TFace::COInfo:
    case TFace::MaintInfo:
    case TFace::MastAgrInfo:
    case TFace::InsAs: break;
    }
    return {};
}

// --- Elements by local name --------------------------------------------------------------

std::string_view LocalName(const char* AName)
{
    // Drops a namespace prefix, so "g:BoQ" and "BoQ" compare equal. The namespace the prefix
    // stands for is not looked at.
    const std::string_view name(AName);
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsElementNamed(pugi::xml_node ANode, std::string_view AName)
{
    return ANode.type() == pugi::node_element && LocalName(ANode.name()) == AName;
}

// The search starts with ANode itself, not with the node after it. To move on from a match a
// caller must pass its next_sibling(), or it gets the same element again.
pugi::xml_node NextNamed(pugi::xml_node ANode, std::string_view AName)
{
    for (; ANode; ANode = ANode.next_sibling())
        if (IsElementNamed(ANode, AName)) return ANode;
    return {};
}

// A nil parent gives a nil child. The slot reads rely on this: they need no test of their own for
// an object whose element is absent.
pugi::xml_node FirstChildNamed(pugi::xml_node AParent, std::string_view AName)
{
    return AParent ? NextNamed(AParent.first_child(), AName) : pugi::xml_node();
}

std::int32_t CountChildrenNamed(pugi::xml_node AParent, std::string_view AName)
{
    std::int32_t count = 0;
    // Walks the siblings afresh on each call, so the cost grows with the number of children; a
    // cursor's position is neither used nor changed. The count stops at the largest 32-bit value
    // instead of overflowing.
    for (auto child = FirstChildNamed(AParent, AName); child; child = NextNamed(child.next_sibling(), AName))
        if (count < std::numeric_limits<std::int32_t>::max()) ++count;
    return count;
}

bool IsText(pugi::xml_node ANode)
{
    return ANode.type() == pugi::node_pcdata || ANode.type() == pugi::node_cdata;
}

// The element's own character data (its text and CDATA children, in order).
std::string ElementText(pugi::xml_node AElement)
{
    // Text inside nested elements is left out: <Name>A<b>B</b>C</Name> gives "AC", where PlainText
    // gives "ABC".
    std::string text;
    for (auto child = AElement.first_child(); child; child = child.next_sibling())
        if (IsText(child)) text += child.value();
    return text;
}

// All character data inside the element, in document order (without recursion: the walk
// climbs back through the parents).
std::string PlainText(pugi::xml_node AElement)
{
    std::string text;
    pugi::xml_node node = AElement.first_child();
    while (node) {
        if (IsText(node)) text += node.value();
        // Children come before siblings, which keeps document order. Without recursion, deep
        // nesting cannot exhaust the stack.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != AElement && !node.next_sibling()) node = node.parent();
        // The climb ends at AElement itself, so the walk never runs on into the element's own
        // siblings.
        if (!node || node == AElement) break;
        node = node.next_sibling();
    }
    return text;
}

// The plain text of each paragraph (element p, not inside another) in the element, joined by
// CR LF; the element's plain text when it has no paragraph.
std::string Paragraphs(pugi::xml_node AElement)
{
    std::string text;
    bool any = false;
    pugi::xml_node node = AElement.first_child();
    while (node) {
        // A paragraph is taken whole by PlainText and not entered, so a p nested inside it adds to
        // that paragraph's text and makes no line of its own. Text outside the paragraphs is
        // skipped once there is a paragraph: x<p>A</p><p>B</p> gives "A", CR LF, "B".
        const bool paragraph = IsElementNamed(node, "p");
        if (paragraph) {
            if (any) text += "\r\n";
            text += PlainText(node);
            any = true;
        }
        if (!paragraph && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != AElement && !node.next_sibling()) node = node.parent();
        if (!node || node == AElement) break;
        node = node.next_sibling();
    }
    // Decided by whether a paragraph was seen, not by whether text was gathered: an element
    // holding a single empty p gives an empty text and does not fall back to PlainText.
    return any ? text : PlainText(AElement);
}

// The markup inside the element: its children written out without added formatting.
std::string InnerMarkup(pugi::xml_node AElement)
{
    struct TWriter : pugi::xml_writer {
        std::string Text;
        void write(const void* AData, std::size_t ASize) override { Text.append(static_cast<const char*>(AData), ASize); }
    } writer;
    for (auto child = AElement.first_child(); child; child = child.next_sibling())
        child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    // The move is needed to avoid a copy, since a member of a local object is not moved implicitly
    // on return.
    return std::move(writer.Text);
}

// Ignores the prefix as the element search does. If nothing matches, the nil attribute returned
// has the value "", so an absent attribute reads as empty text.
pugi::xml_attribute AttributeNamed(pugi::xml_node AElement, std::string_view AName)
{
    for (auto attribute = AElement.first_attribute(); attribute; attribute = attribute.next_attribute())
        if (LocalName(attribute.name()) == AName) return attribute;
    return {};
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A whole number written as a decimal: XML blanks around, an optional sign, digits with an
// optional '.' and a fraction of zeros. Blank text is 0.
HRESULT ParseWholeNumber(std::string_view AText, std::int32_t& AValue)
{
    while (!AText.empty() && IsXmlBlank(AText.front())) AText.remove_prefix(1);
    while (!AText.empty() && IsXmlBlank(AText.back())) AText.remove_suffix(1);
    AValue = 0;
    if (AText.empty()) return S_OK;
    bool negative = false;
    if (AText.front() == '+' || AText.front() == '-') {
        negative = AText.front() == '-';
        AText.remove_prefix(1);
    }
    const auto point = AText.find('.');
    const std::string_view whole = AText.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : AText.substr(point + 1);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Refuses a sign or a point on its own. One side of the point may be missing, though: "5." is
    // 5 and ".0" is 0.
    if (whole.empty() && fraction.empty()) return DISP_E_TYPEMISMATCH;
    for (char c : whole)
        if (!isDigit(c)) return DISP_E_TYPEMISMATCH;
    // All characters are checked before any digit is summed up, so malformed text is reported as a
    // type mismatch even when its digits would also overflow. "12.00" passes as 12, "12.50" does
    // not.
    for (char c : fraction)
        if (c != '0') return DISP_E_TYPEMISMATCH;
    // The negative range reaches one further than the positive: "-2147483648" is accepted,
    // "2147483648" overflows.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (char c : whole) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit sum never gets beyond ten times the limit plus
        // nine, however many digits the text has.
        if (value > limit) return DISP_E_OVERFLOW;
    }
    AValue = static_cast<std::int32_t>(negative ? -value : value);
    return S_OK;
}

// A decimal number: XML blanks around, an optional sign, digits with an optional '.' and
// fraction (no exponent). Blank text is 0.
HRESULT ParseDecimal(std::string_view AText, double& AValue)
{
    while (!AText.empty() && IsXmlBlank(AText.front())) AText.remove_prefix(1);
    while (!AText.empty() && IsXmlBlank(AText.back())) AText.remove_suffix(1);
    AValue = 0;
    if (AText.empty()) return S_OK;
    std::string_view digits = AText;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    bool seen = false;
    bool point = false;
    // Checks the form before from_chars sees the text, because from_chars would also take
    // exponents, "inf" and "nan". A second sign, as in "+-5", stops here too.
    for (char c : digits) {
        if (c >= '0' && c <= '9') {
            seen = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return DISP_E_TYPEMISMATCH;
        }
    }
    if (!seen) return DISP_E_TYPEMISMATCH;
    // from_chars takes no '+'.
    const std::string_view number = AText.front() == '+' ? AText.substr(1) : AText;
    // Independent of the locale, so the decimal separator is the point whatever the process has
    // set.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), AValue);
    if (error == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (error != std::errc() || end != number.data() + number.size()) return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// --- The objects --------------------------------------------------------------------------

// What an object stands on: an element (nil when absent), or a cursor over the child
// elements Name of Parent whose current element is Node (nil before the first move and
// after the last).
struct TObjectState {
    // Keeps the whole document alive for as long as the object lives; the pugixml nodes below are
    // bare handles and own nothing.
    TDocumentRef Document;
    TFace Face = TFace::Text;
    pugi::xml_node Node;
    bool Cursor = false;
    pugi::xml_node Parent;
    // Points at a name in one of the constant row tables, so it needs no owner.
    const char* ChildName = "";
};

TObjectState ElementState(TDocumentRef ADocument, TFace AFace, pugi::xml_node AElement)
{
    TObjectState state;
    state.Document = std::move(ADocument);
    state.Face = AFace;
    state.Node = AElement;
    return state;
}

// The cursor starts before its first element: until the first slot is called, its members read as
// they do for an absent element.
TObjectState CursorState(TDocumentRef ADocument, TFace AFace, pugi::xml_node AParent, const char* AChildName)
{
    TObjectState state = ElementState(std::move(ADocument), AFace, {});
    state.Cursor = true;
    state.Parent = AParent;
    state.ChildName = AChildName;
    return state;
}

// Declared ahead because the two depend on each other: a member call can create an object, whose
// own calls come back to AnswerMember.
IGXmlDispatch* NewObject(TObjectState AState);

// The caller gets ownership of the BSTR. Its length is passed explicitly and does not depend on a
// terminator. When the allocation fails, AOut is left untouched.
HRESULT PutText(void* AOut, const std::string& AText)
{
    const std::u16string text = Utf8ToUtf16(AText);
    BSTR value = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (!value) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(AOut) = value;
    return S_OK;
}

HRESULT PutInteger(void* AOut, std::int32_t AValue)
{
    *static_cast<std::int32_t*>(AOut) = AValue;
    return S_OK;
}

HRESULT PutDouble(void* AOut, double AValue)
{
    *static_cast<double*>(AOut) = AValue;
    return S_OK;
}

// The new object arrives already counted once, and that reference passes to the caller, who must
// release it.
HRESULT PutObject(void* AOut, TObjectState AState)
{
    *static_cast<IGXmlDispatch**>(AOut) = NewObject(std::move(AState));
    return S_OK;
}

HRESULT AnswerMember(TObjectState& S, int ASlot, void* AOut)
{
    if (!AOut) return E_POINTER;
    // Answered before the rows for every face. A cursor gives the number of its elements wherever
    // it stands; an object over an element gives 1, or 0 when the element is absent.
    if (ASlot == kGXmlCountSlot)
        return PutInteger(AOut, S.Cursor ? CountChildrenNamed(S.Parent, S.ChildName) : (S.Node ? 1 : 0));
    // Sets the cursor to the first element and can be called again to start over. On an object
    // that is no cursor this slot number goes on to the row search like any other.
    if (S.Cursor && ASlot == kGXmlFirstSlot) {
        S.Node = FirstChildNamed(S.Parent, S.ChildName);
        return PutInteger(AOut, S.Node ? 1 : 0);
    }
    if (S.Cursor && ASlot == kGXmlNextSlot) {
        // A nil node stays nil, so next answers 0 both before the first move and after the end;
        // only the first slot gets the cursor going again.
        if (S.Node) S.Node = NextNamed(S.Node.next_sibling(), S.ChildName);
        return PutInteger(AOut, S.Node ? 1 : 0);
    }
    const auto rows = RowsOf(S.Face);
    for (const TSlotRow& row : rows) {
        if (row.Slot != ASlot) continue;
        switch (row.Kind) {
        case K::Text: {
            // S.Node is the current element of a cursor or the fixed element of an object, so the
            // value rows work the same way for both.
            const auto child = FirstChildNamed(S.Node, row.Name);
            return PutText(AOut, child ? ElementText(child) : std::string());
        }
        case K::Integer: {
            const auto child = FirstChildNamed(S.Node, row.Name);
            std::int32_t value = 0;
            if (child) {
                const HRESULT hr = ParseWholeNumber(ElementText(child), value);
                // The parse error goes back to the caller and AOut is not written. An absent child
                // is no error and reads as 0; the emptiness slot tells it from a written 0.
                if (FAILED(hr)) return hr;
            }
            return PutInteger(AOut, value);
        }
        case K::Double: {
            const auto child = FirstChildNamed(S.Node, row.Name);
            double value = 0;
            if (child) {
                const HRESULT hr = ParseDecimal(ElementText(child), value);
                if (FAILED(hr)) return hr;
            }
            return PutDouble(AOut, value);
        }
        case K::Markup: {
            const auto child = FirstChildNamed(S.Node, row.Name);
            return PutText(AOut, child ? InnerMarkup(child) : std::string());
        }
        case K::Paragraphs: {
            const auto child = FirstChildNamed(S.Node, row.Name);
            return PutText(AOut, child ? Paragraphs(child) : std::string());
        }
        case K::Attribute:
            return PutText(AOut, S.Node ? std::string(AttributeNamed(S.Node, row.Name).value()) : std::string());
        case K::PlainText:
            return PutText(AOut, S.Node ? PlainText(S.Node) : std::string());
        case K::SubObject: {
            // The new object gets its own copy of the node handle, so moving this cursor on later
            // does not change an object taken from an earlier element.
            const auto element = *row.Name ? FirstChildNamed(S.Node, row.Name) : S.Node;
            return PutObject(AOut, ElementState(S.Document, row.Face, element));
        }
        case K::List:
            // Made even when S.Node is nil: a cursor over a nil parent counts 0 and finds no first
            // element, so callers can loop without a test.
            return PutObject(AOut, CursorState(S.Document, row.Face, S.Node, row.Name));
        }
    }
    // Must come after the search for listed slots, since one number can be both, as slot 29 is for
    // the discount days. The answer is 1 when the child element is absent; an element that is
    // there but has no text gives 0.
    for (const TSlotRow& row : rows)
        if (row.Slot + kGXmlEmptinessDistance == ASlot &&
            (row.Kind == K::Text || row.Kind == K::Integer || row.Kind == K::Double))
            return PutInteger(AOut, FirstChildNamed(S.Node, row.Name) ? 0 : 1);
    return DISP_E_MEMBERNOTFOUND;
}

template <class I>
class TGaebXmlObject final : public TInterfacedImpl<I> {
public:
    explicit TGaebXmlObject(TObjectState AState) : S(std::move(AState)) {}

    KW_GXML_IMPLEMENT_NO_DISPATCH

    KW_GXML_IMPLEMENT_MEMBERS

private:
    // A toolbox member never lets an exception out.
    HRESULT Answer(int ASlot, void* AOut) noexcept
    {
        // Building text and creating objects can throw. As Answer is noexcept, an exception not
        // caught here would end the process, so each one is turned into an error code.
        try {
            return AnswerMember(S, ASlot, AOut);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

    // Owned by this object alone, cursor position included: two lists taken from the same slot
    // move independently.
    TObjectState S;
};

// A new object of the state's face, counted once for the caller.
template <class I>
I* Make(TObjectState AState)
{
    I* object = new TGaebXmlObject<I>(std::move(AState));
    object->AddRef();
    return object;
}

// The interface made here must match the face, because the slots a caller reaches through it are
// answered from that face's rows. The Text face leaves the switch and gets the toolbox's own
// interface.
IGXmlDispatch* NewObject(TObjectState AState)
{
    switch (AState.Face) {
    case TFace::BoQInfo: return Make<IBoQInfo>(std::move(AState));
    case TFace::BoQQD: return Make<IBoQQD>(std::move(AState));
    case TFace::BoQBkdn: return Make<IBoQBkdn>(std::move(AState));
    case TFace::Ctlg: return Make<ICtlg>(std::move(AState));
    case TFace::CtlgAssign: return Make<ICtlgAssign>(std::move(AState));
    case TFace::Totals: return Make<ITotals>(std::move(AState));
    case TFace::CostType: return Make<ICostType>(std::move(AState));
    case TFace::LblUPComp: return Make<ILblUPComp>(std::move(AState));
    case TFace::PrjInfo: return Make<IPrjInfo>(std::move(AState));
    case TFace::AwardInfo: return Make<IAwardInfo>(std::move(AState));
    case TFace::COInfo: return Make<ICOInfo>(std::move(AState));
    case TFace::MaintInfo: return Make<IMaintInfo>(std::move(AState));
    case TFace::MastAgrInfo: return Make<IMastAgrInfo>(std::move(AState));
    case TFace::CashDiscount: return Make<ICashDiscount>(std::move(AState));
    case TFace::CashDiscDays: return Make<ICashDiscDays>(std::move(AState));
    case TFace::AddText: return Make<IAddText>(std::move(AState));
    case TFace::OWN: return Make<IOWN>(std::move(AState));
    case TFace::CTR: return Make<ICTR>(std::move(AState));
    case TFace::InsAs: return Make<IInsAs>(std::move(AState));
    case TFace::Address: return Make<IAddress>(std::move(AState));
    case TFace::Bank: return Make<IBank>(std::move(AState));
    case TFace::QtyDetermInfo: return Make<IQtyDetermInfo>(std::move(AState));
    case TFace::Text: break;
    }
    return Make<IGaebXmlText>(std::move(AState));
}

// The element the BoQ members are read from: BoQ/BoQInfo of the first part below the root that
// carries a BoQ, or, in a quantity determination whose BoQ has no BoQInfo, the BoQ itself.
pugi::xml_node FindBoQInfo(const TGaebXmlDocument& ADocument)
{
    // Without a GAEB root, or before anything is loaded, the result is nil, and the objects built
    // on it read as empty.
    const auto root = ADocument.Xml.document_element();
    if (!IsElementNamed(root, "GAEB")) return {};
    for (auto part = root.first_child(); part; part = part.next_sibling()) {
        if (part.type() != pugi::node_element) continue;
        const auto boq = FirstChildNamed(part, "BoQ");
        if (!boq) continue;
        if (const auto info = FirstChildNamed(boq, "BoQInfo")) return info;
        // The search ends at the first part with a BoQ even when nothing usable is in it; later
        // parts are not tried.
        return IsElementNamed(part, "QtyDeterm") ? boq : pugi::xml_node();
    }
    return {};
}

// The element AName of the first part below the root that has one.
pugi::xml_node FindInPart(const TGaebXmlDocument& ADocument, std::string_view AName)
{
    const auto root = ADocument.Xml.document_element();
    if (!IsElementNamed(root, "GAEB")) return {};
    for (auto part = root.first_child(); part; part = part.next_sibling()) {
        if (part.type() != pugi::node_element) continue;
        if (const auto element = FirstChildNamed(part, AName)) return element;
    }
    return {};
}

// The project information: the element PrjInfo below the root.
pugi::xml_node FindPrjInfo(const TGaebXmlDocument& ADocument)
{
    const auto root = ADocument.Xml.document_element();
    return IsElementNamed(root, "GAEB") ? FirstChildNamed(root, "PrjInfo") : pugi::xml_node();
}

template <class I>
ComPtr<I> Handed(TObjectState AState)
{
    // Attach takes over the reference Make has counted and adds none; assigning the raw pointer in
    // a way that counts again would leak the object.
    ComPtr<I> object;
    object.Attach(Make<I>(std::move(AState)));
    return object;
}

// --- Reading the bytes --------------------------------------------------------------------

bool StartsWith(std::string_view AText, std::string_view APrefix)
{
    // substr shortens itself to the text's length, so a text shorter than the prefix simply
    // compares unequal.
    return AText.substr(0, APrefix.size()) == APrefix;
}

bool SameAscii(std::string_view A, std::string_view B)
{
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        // Folds only A to Z, whatever the locale, so "utf-8" matches "UTF-8".
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(A[i]) != lower(B[i])) return false;
    }
    return true;
}

// The encoding the XML declaration at the start of AText names, and its offset; empty when
// there is none (a declaration that is not well-formed is the XML check's to refuse).
std::string_view DeclaredEncoding(std::string_view AText, std::size_t& AOffset)
{
    if (!StartsWith(AText, "<?xml") || AText.size() < 6 || !IsXmlBlank(AText[5])) return {};
    const auto end = AText.find("?>");
    if (end == std::string_view::npos) return {};
    const std::string_view declaration = AText.substr(0, end);
    for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
         at = declaration.find("encoding", at + 1)) {
        // Only a match after a blank can be the attribute's name. Reading at - 1 stays in range
        // because the declaration begins with "<?xml" and a blank, which puts any match at 6 or
        // later.
        if (!IsXmlBlank(declaration[at - 1])) continue;
        std::size_t p = at + 8;
        while (p < declaration.size() && IsXmlBlank(declaration[p])) ++p;
        if (p >= declaration.size() || declaration[p] != '=') continue;
        ++p;
        while (p < declaration.size() && IsXmlBlank(declaration[p])) ++p;
        if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\'')) continue;
        const auto close = declaration.find(declaration[p], p + 1);
        if (close == std::string_view::npos) return {};
        // Set only when a value is returned. In <?xml version="1.0" encoding="UTF-8"?> the name is
        // found at 20, the quote is at 29 and the value starts at 30.
        AOffset = p + 1;
        return declaration.substr(p + 1, close - p - 1);
    }
    return {};
}

[[noreturn]] void Refuse(std::string_view AName, const std::string& AReason, std::uint64_t AOffset,
                         std::uint64_t ALine = 0, std::uint64_t AColumn = 0)
{
    throw EGaebXmlRefused(std::string(AName), AReason, AOffset, ALine, AColumn);
}

[[noreturn]] void RefuseSize(std::string_view AName)
{
    // The offset given is that of the first byte beyond the limit, counted from 0.
    Refuse(AName, "larger than " + std::to_string(kGaebXmlMaxFileBytes) + " bytes", kGaebXmlMaxFileBytes);
}

// The input offset of the character that starts at AOffset of the UTF-8 text read from it.
std::uint64_t InputOffset(std::string_view AText, std::size_t AOffset, std::size_t ABom, bool ACp1252)
{
    // UTF-8 input is parsed as it was read, so only the byte-order mark has to be added: offset 10
    // after a mark is input byte 13.
    if (!ACp1252) return ABom + AOffset;
    // Decoding makes one character of each input byte, so the characters before the offset are the
    // input bytes before it. An "é" takes two bytes in the text but counts once. ABom plays no
    // part, since Adopt refuses a mark before these encodings.
    std::uint64_t characters = 0;
    for (std::size_t pos = 0; pos < AOffset && pos < AText.size(); ++characters) NextUtf8CodePoint(AText, pos);
    return characters;
}

}  // namespace

// --- The toolbox --------------------------------------------------------------------------

TReferenceGaebToolbox::TReferenceGaebToolbox() : FDocument(std::make_shared<TGaebXmlDocument>()) {}

TReferenceGaebToolbox::~TReferenceGaebToolbox() = default;

void TReferenceGaebToolbox::Open(const std::string& APath)
{
    int32_t fd = -1;
    if (const uint32_t error = FileOpen(APath, FileAccess::Read, FileShare::Read, FileDisposition::OpenExisting, fd))
        Refuse(APath, "cannot be opened (error " + std::to_string(error) + ")", 0);
    // Closes the file on every way out, including the exceptions Refuse throws below.
    struct TCloser {
        int32_t Fd;
        ~TCloser() { FileClose(Fd); }
    } closer{fd};
    int64_t size = 0;
    if (const uint32_t error = FileGetSize(fd, size))
        Refuse(APath, "size unknown (error " + std::to_string(error) + ")", 0);
    // The cast also turns a negative size into a huge one, which is refused here before it can
    // reach the allocation.
    if (static_cast<std::uint64_t>(size) > kGaebXmlMaxFileBytes) RefuseSize(APath);
    // Read straight into the buffer that is checked and parsed in place; it is not cleared first,
    // as every byte kept is read. The file may change while it is read: read to its end, never
    // past the cap.
    TGaebXmlBytes bytes;
    std::size_t capacity = static_cast<std::size_t>(size);
    bytes.Data.reset(new char[capacity]);
    for (;;) {
        char more[4096];
        // While there is room the read goes straight into the buffer. Once it is full, a small
        // read into more looks for the end: a file whose size has not changed answers 0 bytes
        // there, and nothing is allocated again. An empty file starts with this small read.
        const bool inPlace = bytes.Size < capacity;
        std::size_t done = 0;
        if (const uint32_t error = inPlace ? FileRead(fd, bytes.Data.get() + bytes.Size, capacity - bytes.Size, done)
                                           : FileRead(fd, more, sizeof more, done))
            Refuse(APath, "cannot be read (error " + std::to_string(error) + ")", bytes.Size);
        // The only regular end of the loop. A file that has become shorter ends here too, with
        // bytes.Size below the capacity.
        if (done == 0) break;
        if (!inPlace) {
            if (bytes.Size + done > kGaebXmlMaxFileBytes) RefuseSize(APath);
            // At least doubles, so a growing file is not copied for every small read. With 10000
            // bytes held and 100 more read, the capacity becomes 20000. The cap cannot make it too
            // small, as the line above has checked that the bytes fit within it.
            capacity = std::min<std::size_t>(std::max(capacity * 2, bytes.Size + done), kGaebXmlMaxFileBytes);
            std::unique_ptr<char[]> grown(new char[capacity]);
            std::memcpy(grown.get(), bytes.Data.get(), bytes.Size);
            std::memcpy(grown.get() + bytes.Size, more, done);
            bytes.Data = std::move(grown);
        }
        bytes.Size += done;
    }
    Adopt(APath, std::move(bytes));
}

void TReferenceGaebToolbox::Parse(std::string_view ABytes)
{
    if (ABytes.size() > kGaebXmlMaxFileBytes) RefuseSize(kGaebXmlBufferName);
    TGaebXmlBytes bytes;
    // Copied because the parse writes into its buffer; the caller's bytes stay as they are and
    // need not outlive this call.
    bytes.Data.reset(new char[ABytes.size()]);
    std::memcpy(bytes.Data.get(), ABytes.data(), ABytes.size());
    bytes.Size = ABytes.size();
    Adopt(kGaebXmlBufferName, std::move(bytes));
}

void TReferenceGaebToolbox::Adopt(std::string_view AName, TGaebXmlBytes ABytes)
{
    const std::string_view bytes(ABytes.Data.get(), ABytes.Size);
    if (bytes.size() > kGaebXmlMaxFileBytes) RefuseSize(AName);
    // Tested before the declaration is looked for, as DeclaredEncoding compares single bytes and
    // would not recognise one in UTF-16.
    if (StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, "\xFF\xFE"))
        Refuse(AName, "UTF-16 text (only UTF-8, ISO-8859-1 and windows-1252 are read)", 0);
    const std::size_t bom = StartsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    const std::string_view body = bytes.substr(bom);
    std::size_t encodingAt = 0;
    const std::string_view encoding = DeclaredEncoding(body, encodingAt);
    // Built apart from FDocument, so a refusal further down discards only the new document.
    auto document = std::make_shared<TGaebXmlDocument>();
    std::string_view text;  // UTF-8, checked and then parsed in place
    bool cp1252 = false;
    if (encoding.empty() || SameAscii(encoding, "UTF-8")) {
        text = body;
        // Moving the pointer does not move the bytes, so body, text and encoding go on pointing at
        // the same memory.
        document->Bytes = std::move(ABytes.Data);
    } else if (SameAscii(encoding, "ISO-8859-1") || SameAscii(encoding, "windows-1252")) {
        // The two contradict each other: the mark says UTF-8, the declaration a single-byte
        // encoding.
        if (bom) Refuse(AName, "UTF-8 byte-order mark before the encoding " + std::string(encoding), 0);
        // ISO-8859-1 is decoded as windows-1252 too. The two differ only at the bytes 0x80 to
        // 0x9F, which are control characters in ISO-8859-1.
        document->Decoded = Cp1252ToUtf8(body);
        // The view stays valid because the document is held by pointer and the string itself is
        // never moved, not even when FDocument takes the document over.
        text = document->Decoded;
        cp1252 = true;
    } else {
        Refuse(AName, "encoding '" + std::string(encoding) + "' (only UTF-8, ISO-8859-1 and windows-1252 are read)",
               bom + encodingAt);
    }
    // pugixml accepts much that XML forbids: the strict check first, on the text where it lies.
    TXmlFault fault;
    if (!IsWellFormedXml(text, fault))
        Refuse(AName, fault.Reason, InputOffset(text, fault.Offset, bom, cp1252), fault.Line, fault.Column);
    // pugixml writes into this memory and does not take ownership of it. The const_cast is allowed
    // because text always lies in the document's own Bytes or Decoded, both of them writable.
    const pugi::xml_parse_result result = document->Xml.load_buffer_inplace(
        const_cast<char*>(text.data()), text.size(), pugi::parse_default, pugi::encoding_utf8);
    // Only what the check lets through reaches pugixml; what it may still refuse (its memory
    // running out) has no line: the parse has written into the text.
    if (!result)
        Refuse(AName, std::string("XML error: ") + result.description(),
               InputOffset(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), bom, cp1252));
    // From here on new objects read the new document. Those handed out earlier hold their own
    // reference and keep reading the old one, which goes when the last of them is released.
    FDocument = std::move(document);
}

ComPtr<IBoQInfo> TReferenceGaebToolbox::BoQInfo() const
{
    ComPtr<IBoQInfo> object;
    // Each call makes a new object, even when the document has no such element, so the result need
    // not be tested for null.
    object.Attach(Make<IBoQInfo>(ElementState(FDocument, TFace::BoQInfo, FindBoQInfo(*FDocument))));
    return object;
}

ComPtr<IBoQQD> TReferenceGaebToolbox::BoQQD() const
{
    ComPtr<IBoQQD> object;
    // Uses the same search as BoQInfo and differs only in the face, and with it in the slots that
    // can be called.
    object.Attach(Make<IBoQQD>(ElementState(FDocument, TFace::BoQQD, FindBoQInfo(*FDocument))));
    return object;
}

ComPtr<IPrjInfo> TReferenceGaebToolbox::PrjInfo() const
{
    // PrjInfo is looked for directly below the root, whereas the remaining accessors look one
    // level deeper, inside the parts.
    return Handed<IPrjInfo>(ElementState(FDocument, TFace::PrjInfo, FindPrjInfo(*FDocument)));
}

ComPtr<IAwardInfo> TReferenceGaebToolbox::AwardInfo() const
{
    // Taken from the first part that has such an element, which need not be the part the BoQ is
    // read from.
    return Handed<IAwardInfo>(ElementState(FDocument, TFace::AwardInfo, FindInPart(*FDocument, "AwardInfo")));
}

ComPtr<IOWN> TReferenceGaebToolbox::OWN() const
{
    return Handed<IOWN>(ElementState(FDocument, TFace::OWN, FindInPart(*FDocument, "OWN")));
}

ComPtr<ICTR> TReferenceGaebToolbox::CTR() const
{
    return Handed<ICTR>(ElementState(FDocument, TFace::CTR, FindInPart(*FDocument, "CTR")));
}

ComPtr<IQtyDetermInfo> TReferenceGaebToolbox::QtyDetermInfo() const
{
    return Handed<IQtyDetermInfo>(ElementState(FDocument, TFace::QtyDetermInfo, FindInPart(*FDocument, "QtyDetermInfo")));
}

}  // namespace kw

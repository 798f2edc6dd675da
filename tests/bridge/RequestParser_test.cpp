// The request document: which texts give which function and attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TextCodec.h"
#include "XmlWellFormed.h"
#include "dm_XMLProcessBridge.h"

namespace kw {
namespace {

// One row of the request table: a request text and what a module must report after parsing it.
// Both TableOfRequests and Utf8AndUtf16FormsAgree walk the rows, so a new row also has to get the
// same verdict and fault from the UTF-8 and UTF-16 checks.
struct ParseCase {
    const char* Label;
    // UTF-8 bytes ending at the first NUL, since both tests take the text as a C string. A row
    // therefore cannot hold a raw NUL; the NUL row uses the reference &#0; instead.
    const char* Request;
    // Two values stand for no usable function. rfNone means the document was refused, no function
    // element was found where it is looked for, or that element was empty or named rfNone itself;
    // RequestFunctionNoMatch means its content was read but matches no known name.
    int Function;         // expected RequestFunction()
    // Whether RequestData() must be non-null. In the table this is true exactly for rows whose
    // function is neither rfNone nor RequestFunctionNoMatch.
    bool HasData;
    // Compared only when HasData is true. An empty string then means that neither child after the
    // function element gave a value; in rows without data it is just a filler, even where the
    // request carries the attribute.
    const char* Debugmode;
    // Follows the same rules as Debugmode, but is read separately, so the two values can come from
    // different children. Expected text is UTF-8; the literal with the umlaut is split because the
    // f after \xBC would otherwise be taken as another hex digit.
    const char* TorvikVersion;
};

// Children of the process element count by position: 0 names the function, 1 and 2 may carry
// attributes, and a non-empty value on 2 replaces that of 1. With Debugmode 1 and TorvikVersion V1
// on child 1 and Debugmode 0 on child 2, the result is 0 and V1. Comments and processing
// instructions take a position too, so in F, A, pi, B the element B is child 3 and its Debugmode 0
// is ignored. White space used for indenting takes none.
const ParseCase kCases[] = {
    {"plain", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"1\" TorvikVersion=\"Torvik2700.0\"/></AVAProcess></AVARequest>",
     rfPositionen, true, "1", "Torvik2700.0"},
    {"name case ignored", "<AVARequest><AVAProcess><F>RFPOSITIONEN</F></AVAProcess></AVARequest>", rfPositionen, true, "", ""},
    {"root case matters", "<avarequest><AVAProcess><F>rfPositionen</F></AVAProcess></avarequest>", rfNone, false, "", ""},
    {"process case matters", "<AVARequest><avaprocess><F>rfPositionen</F></avaprocess></AVARequest>", rfNone, false, "", ""},
    {"only the function element", "<AVARequest><AVAProcess><Function>rfKataloge</Function></AVAProcess></AVARequest>",
     rfKataloge, true, "", ""},
    {"attributes split, child 2 wins",
     "<AVARequest><AVAProcess><F>rfGarrowTree</F><A Debugmode=\"1\" TorvikVersion=\"V1\"/><B Debugmode=\"0\"/></AVAProcess></AVARequest>",
     rfGarrowTree, true, "0", "V1"},
    {"empty attribute on child 2 keeps child 1",
     "<AVARequest><AVAProcess><F>rfGarrowTree</F><A Debugmode=\"1\"/><B Debugmode=\"\" TorvikVersion=\"V2\"/></AVAProcess></AVARequest>",
     rfGarrowTree, true, "1", "V2"},
    {"child 3 not read",
     "<AVARequest><AVAProcess><F>rfGarrowTree</F><A/><B/><C Debugmode=\"1\"/></AVAProcess></AVARequest>", rfGarrowTree,
     true, "", ""},
    {"attribute names exact", "<AVARequest><AVAProcess><F>rfGarrowTree</F><A debugmode=\"1\"/></AVAProcess></AVARequest>",
     rfGarrowTree, true, "", ""},
    {"comment before the function element",
     "<AVARequest><AVAProcess><!--c--><F>rfPositionen</F></AVAProcess></AVARequest>", rfNone, false, "", ""},
    {"failure after the function keeps what was set",
     "<AVARequest><AVAProcess><F>rfKataloge</F><!--c--><P Debugmode=\"1\"/></AVAProcess></AVARequest>", rfKataloge,
     true, "", ""},
    {"processing instruction counts as a child",
     "<AVARequest><AVAProcess><F>rfKataloge</F><A Debugmode=\"1\"/><?pi x?><B Debugmode=\"0\"/></AVAProcess></AVARequest>",
     rfKataloge, true, "1", ""},
    {"indented like compact",
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<AVARequest>\r\n  <AVAProcess>\r\n    <F>rfSTLKTree</F>\r\n"
     "    <A Debugmode=\"1\"/>\r\n  </AVAProcess>\r\n</AVARequest>\r\n",
     rfSTLKTree, true, "1", ""},
    {"nested process element", "<AVARequest><X><Y><AVAProcess><F>rfExportLv</F></AVAProcess></Y></X><AVAProcess><F>rfExportStamm</F></AVAProcess></AVARequest>",
     rfExportLv, true, "", ""},
    {"name not trimmed", "<AVARequest><AVAProcess><F> rfPositionen</F></AVAProcess></AVARequest>", RequestFunctionNoMatch,
     false, "", ""},
    {"unknown name", "<AVARequest><AVAProcess><F>rfNothing</F></AVAProcess></AVARequest>", RequestFunctionNoMatch, false, "", ""},
    {"rfNone gives no data", "<AVARequest><AVAProcess><F>rfNone</F><A Debugmode=\"1\"/></AVAProcess></AVARequest>", rfNone,
     false, "", ""},
    {"rfDLLInformation gives data", "<AVARequest><AVAProcess><F>rfDLLInformation</F></AVAProcess></AVARequest>",
     rfDLLInformation, true, "", ""},
    {"last function", "<AVARequest><AVAProcess><F>rfSQLExportSettings</F></AVAProcess></AVARequest>", rfSQLExportSettings,
     true, "", ""},
    {"function element empty", "<AVARequest><AVAProcess><F/></AVAProcess></AVARequest>", rfNone, false, "", ""},
    {"name in a child element", "<AVARequest><AVAProcess><F><G>rfPositionen</G></F></AVAProcess></AVARequest>",
     RequestFunctionNoMatch, false, "", ""},
    {"function child is text, not an element", "<AVARequest><AVAProcess>rfPositionen</AVAProcess></AVARequest>", rfNone,
     false, "", ""},
    {"no process element", "<AVARequest><F>rfPositionen</F></AVARequest>", rfNone, false, "", ""},
    {"not XML", "rfPositionen", rfNone, false, "", ""},
    {"empty text", "", rfNone, false, "", ""},
    {"unclosed", "<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess>", rfNone, false, "", ""},
    {"two top-level elements",
     "<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest><AVARequest/>", rfNone, false, "", ""},
    {"text before the root", "junk<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>", rfNone, false,
     "", ""},
    {"byte-order mark ignored", "\xEF\xBB\xBF<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>",
     rfPositionen, true, "", ""},
    {"entity in the name", "<AVARequest><AVAProcess><F>rf&#80;ositionen</F></AVAProcess></AVARequest>", rfPositionen,
     true, "", ""},
    {"umlaut in an attribute",
     "<AVARequest><AVAProcess><F>rfPositionen</F><A TorvikVersion=\"Pr\xC3\xBC""f1.0\"/></AVAProcess></AVARequest>",
     rfPositionen, true, "", "Pr\xC3\xBC""f1.0"},

    // Not well-formed XML: refused as a whole, although the function and attributes could
    // be read from it.
    {"attribute repeated", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"1\" Debugmode=\"0\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"'<' in an attribute value", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"<1\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"undeclared entity", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"&e;\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"bare ampersand", "<AVARequest><AVAProcess><F>rfPositionen</F><A/><B/><C>a & b</C></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"reference without ';'", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"&#49\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"reference to NUL", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"&#0;\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"reference to a surrogate", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"&#xD800;\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"reference beyond the range",
     "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"&#x1100000000000041;\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"control character", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"\x01\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"U+FFFE", "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"\xEF\xBF\xBE\"/></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"U+FFFF in a comment", "<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest><!--\xEF\xBF\xBF-->",
     rfNone, false, "", ""},
    {"'--' inside a comment", "<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest><!-- a -- b -->", rfNone,
     false, "", ""},
    {"comment ending in '--->'", "<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest><!-- a --->", rfNone,
     false, "", ""},
    {"declaration after white space",
     " <?xml version=\"1.0\"?><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>", rfNone, false, "",
     ""},
    {"declaration after a comment",
     "<!--c--><?xml version=\"1.0\"?><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>", rfNone, false,
     "", ""},
    {"target 'xml' in another case",
     "<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest><?XmL data?>", rfNone, false, "", ""},
    {"declaration without version",
     "<?xml encoding=\"UTF-8\"?><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>", rfNone, false, "",
     ""},
    {"standalone neither yes nor no",
     "<?xml version=\"1.0\" standalone=\"maybe\"?><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"internal document type subset",
     "<!DOCTYPE AVARequest [<!ELEMENT AVARequest ANY>]><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"document type after the root",
     "<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest><!DOCTYPE AVARequest>", rfNone, false, "", ""},
    {"two document types",
     "<!DOCTYPE AVARequest><!DOCTYPE AVARequest><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>",
     rfNone, false, "", ""},
    {"']]>' in text", "<AVARequest><AVAProcess><F>rfPositionen</F><A/><B/><C>]]></C></AVAProcess></AVARequest>", rfNone,
     false, "", ""},
    {"tab in a public identifier",
     "<!DOCTYPE AVARequest PUBLIC \"-//x\t//y\" 'r.dtd'><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>",
     rfNone, false, "", ""},

    // Well-formed forms that must stay accepted.
    {"space and line feed in a public identifier",
     "<!DOCTYPE AVARequest PUBLIC \"-//x y\n//z\" 'r.dtd'><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>",
     rfPositionen, true, "", ""},
    {"document type without internal subset",
     "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n<!DOCTYPE AVARequest PUBLIC \"-//x//y\" 'r.dtd'>"
     "<?xml-stylesheet href=\"a\"?><AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>",
     rfPositionen, true, "", ""},
    {"references, single quotes, spaces in tags",
     "<AVARequest ><AVAProcess><F >rfPositionen</F ><A Debugmode = '&lt;&amp;&gt;&quot;&apos;' TorvikVersion='&#x1F600;&#65;'/>"
     "</AVAProcess></AVARequest>\r\n<!-- done --><?pi?>",
     rfPositionen, true, "<&>\"'", "\xF0\x9F\x98\x80""A"},
    {"CDATA, '>' and non-ASCII names in content",
     "<AVARequest><AVAProcess><F>rfPositionen</F><A Debugmode=\"1\"/><B/><\xC3\x84 x=\"]]>\">a > b<![CDATA[<&]]></\xC3\x84>"
     "</AVAProcess></AVARequest>",
     rfPositionen, true, "1", ""},
};

// Runs the whole path from request text to function and attributes. The parser takes UTF-16, so
// the row's UTF-8 text is converted first.
TEST(RequestParser, TableOfRequests) {
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.Label);
        // A new module for each row, so a function or data object left by an earlier request
        // cannot make a later row pass.
        TdmXMLProcessBridge module;
        module.SetRequest(sforXML, Utf8ToUtf16(c.Request));
        EXPECT_EQ(module.RequestFunction(), c.Function);
        // ASSERT rather than EXPECT, because the lines below dereference the data pointer. A
        // mismatch here leaves the whole test, so the rows after it are not run.
        ASSERT_EQ(module.RequestData() != nullptr, c.HasData);
        if (c.HasData) {
            EXPECT_EQ(module.RequestData()->Debugmode(), c.Debugmode);
            EXPECT_EQ(module.RequestData()->TorvikVersion(), c.TorvikVersion);
        }
    }
}

// Surrogates have no UTF-8 form, so these requests are built from UTF-16 directly.
TEST(RequestParser, UnpairedSurrogatesRefused) {
    // Ends inside the open quotes of the attribute value, and tail begins with the closing quote.
    // Whatever is put between them becomes the complete value of TorvikVersion.
    const std::u16string head = u"<AVARequest><AVAProcess><F>rfPositionen</F><A TorvikVersion=\"";
    const std::u16string tail = u"\"/></AVAProcess></AVARequest>";
    // Value is a raw run of UTF-16 units. Accepted drives both checks below: an accepted request
    // gives rfPositionen and a data object, a refused one gives rfNone and a null pointer.
    struct SurrogateCase {
        const char* Label;
        std::u16string Value;
        bool Accepted;
    };
    // 0xD83D is a high and 0xDE00 a low surrogate; in that order they form U+1F600 (0x10000 + 0x3D
    // * 0x400 + 0x200). The other rows break the pair in different ways: a high half followed by
    // an ordinary letter, a low half with nothing before it, and both halves in the wrong order.
    const SurrogateCase cases[] = {
        {"pair", {char16_t(0xD83D), char16_t(0xDE00)}, true},
        {"high alone", {char16_t(0xD83D), u'x'}, false},
        {"low alone", {char16_t(0xDE00)}, false},
        {"pair reversed", {char16_t(0xDE00), char16_t(0xD83D)}, false},
    };
    for (const SurrogateCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TdmXMLProcessBridge module;
        module.SetRequest(sforXML, head + c.Value + tail);
        // The function element comes before the bad value and could be read without trouble.
        // Expecting rfNone shows that the document is refused as a whole, not just the attribute.
        EXPECT_EQ(module.RequestFunction(), c.Accepted ? rfPositionen : rfNone);
        EXPECT_EQ(module.RequestData() != nullptr, c.Accepted);
    }
    // A high surrogate as the very last unit must not be read past the end.
    TdmXMLProcessBridge module;
    // The request itself is complete and would be accepted; only the single unit added after the
    // root end tag spoils it. A check that looks for the low half has to test for the end of the
    // text first.
    module.SetRequest(sforXML, u"<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>" +
                                   std::u16string(1, char16_t(0xD83D)));
    EXPECT_EQ(module.RequestFunction(), rfNone);
}

// Nesting is bounded: the function element at the deepest allowed level is read, one level
// more refuses the request, and hostile depth ends early instead of exhausting anything.
TEST(RequestParser, NestingDepthBounded) {
    // Builds a well-formed request with the process element inside the given number of X elements,
    // so only depth can cause a refusal. nested(1) gives AVARequest, X, AVAProcess, F: four
    // levels, that is wrappers + 3.
    const auto nested = [](std::size_t wrappers) {
        std::u16string text = u"<AVARequest>";
        for (std::size_t i = 0; i < wrappers; ++i) text += u"<X>";
        text += u"<AVAProcess><F>rfPositionen</F></AVAProcess>";
        for (std::size_t i = 0; i < wrappers; ++i) text += u"</X>";
        return text + u"</AVARequest>";
    };
    // Root, wrappers, process element and function element.
    const std::size_t deepestWrappers = kXmlMaxDepth - 3;
    // Function is rfPositionen where the depth is within the bound and rfNone where it is not.
    struct DepthCase {
        std::size_t Wrappers;
        int Function;
    };
    // The first two rows lie on either side of the bound: with a maximum of 256, 253 wrappers put
    // the function element at level 256 and 254 put it at 257. The last row is a text of about 1.4
    // million units, on which a parser recursing without a bound could run out of stack.
    for (const DepthCase c : {DepthCase{deepestWrappers, rfPositionen}, DepthCase{deepestWrappers + 1, rfNone},
                              DepthCase{200000, rfNone}}) {
        SCOPED_TRACE(c.Wrappers);
        TdmXMLProcessBridge module;
        module.SetRequest(sforXML, nested(c.Wrappers));
        EXPECT_EQ(module.RequestFunction(), c.Function);
    }
}

// The request is one that gives rfPositionen under sforXML, so the empty result here comes from
// the format argument alone.
TEST(RequestParser, StringFormatParsesNothing) {
    TdmXMLProcessBridge module;
    module.SetRequest(sforStrings, u"<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>");
    EXPECT_EQ(module.RequestFunction(), rfNone);
    EXPECT_EQ(module.RequestData(), nullptr);
}

// The check reads UTF-8 in place with the same grammar as UTF-16: every request of the table gets
// the same verdict from both, and a refusal the same fault, reason, line and column.
TEST(XmlWellFormed, Utf8AndUtf16FormsAgree) {
    // Only agreement is tested here; whether a verdict is the right one is left to
    // TableOfRequests. Two wrong but equal answers would pass this test.
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.Label);
        // A separate fault for each call, so that nothing written by one check can be mistaken for
        // the result of the other.
        TXmlFault utf8;
        TXmlFault utf16;
        EXPECT_EQ(IsWellFormedXml(std::string_view(c.Request), utf8), IsWellFormedXml(Utf8ToUtf16(c.Request), utf16));
        EXPECT_EQ(utf8.Kind, utf16.Kind);
        EXPECT_EQ(utf8.Reason, utf16.Reason);
        // Offset is left out on purpose: past a non-ASCII character, the same place has a
        // different index in UTF-8 bytes than in UTF-16 units. Comparing the two numbers as
        // vectors prints both when one differs.
        EXPECT_EQ((std::vector<std::size_t>{utf8.Line, utf8.Column}), (std::vector<std::size_t>{utf16.Line, utf16.Column}));
    }
}

// A refusal names its fault, with the names involved, at the line, column and byte where it lies.
TEST(XmlWellFormed, RefusalsNameTheFault) {
    using K = TXmlFaultKind;
    // The loop runs to kXmlMaxDepth inclusive and so opens one element too many. With 256 levels,
    // the 257th tag starts after 256 * 3 = 768 bytes, which gives offset 768 and column 769. The
    // missing end tags do not matter, as the depth fault is met before the end of the text.
    const std::string tooDeep = [] {
        std::string text;
        for (std::size_t i = 0; i <= kXmlMaxDepth; ++i) text += "<a>";
        return text;
    }();
    // Text is a std::string so that rows can be put together at run time, as tooDeep and the rows
    // with 100 x characters are.
    struct FaultCase {
        std::string Text;
        K Kind;
        // Only the beginning of the expected reason; a row may stop in the middle of the message,
        // and what follows is then not checked.
        const char* Reason;
        // Line and Column count from 1, Offset counts bytes from 0. Column counts characters:
        // after a four-byte emoji and a space, the open &amp lies at column 6 but offset 8.
        std::size_t Line, Column, Offset;
    };
    const FaultCase cases[] = {
        {"<a>\n  <b>\n  </c>\n</a>", K::MismatchedEndTag,
         "end tag </c> where the element <b> (opened in line 2) should be closed", 3, 3, 12},
        {"<a>x &nbsp; y</a>", K::UnknownEntity, "unknown entity &nbsp; (no document type is read", 1, 6, 5},
        {"<a>\r\n<b>text", K::UnclosedElement, "element <b> (opened in line 2) is not closed at the end of the document",
         2, 8, 12},
        {"<a>\r<b>te</b>\r\n", K::UnclosedElement, "element <a> (opened in line 1) is not closed", 3, 1, 15},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", K::DocumentTypeSubset,
         "document type declaration with an internal subset", 1, 13, 12},
        {tooDeep, K::TooDeep, "element <a> nested deeper than 256 levels", 1, 769, 768},
        // Long runs of character data are searched apart from short ones.
        {"<a>" + std::string(100, 'x') + "&nbsp;]]></a>", K::UnknownEntity, "unknown entity &nbsp;", 1, 104, 103},
        {"<a>" + std::string(100, 'x') + "]]>&amp;<</a>", K::Syntax, "not well-formed XML: ']]>' in character data", 1,
         104, 103},
        {"<a>" + std::string(100, 'x') + "</b>", K::MismatchedEndTag, "end tag </b>", 1, 104, 103},
        {"<a>\xC3\x28</a>", K::Encoding, "invalid UTF-8 (bytes 0xC3 0x28)", 1, 4, 3},
        {"<a>\xE0\x80\x80</a>", K::Encoding, "invalid UTF-8 (bytes 0xE0 0x80)", 1, 4, 3},
        {"<a>\xF4\x90\x80\x80</a>", K::Encoding, "invalid UTF-8 (bytes 0xF4 0x90)", 1, 4, 3},
        {"<a>\xC3\xA4\x80</a>", K::Encoding, "invalid UTF-8 (byte 0x80)", 1, 5, 5},
        {"<a>\xE2\x82", K::Encoding, "invalid UTF-8 (bytes 0xE2 0x82)", 1, 4, 3},
        {"<a>\x01</a>", K::Character, "character U+0001 is not allowed in XML", 1, 4, 3},
        {"<a>\xEF\xBF\xBF</a>", K::Character, "character U+FFFF is not allowed in XML", 1, 4, 3},
        {"<a x='1' y='2' x='3'/>", K::RepeatedAttribute, "attribute x repeated in the start tag of <a>", 1, 16, 15},
        {"<a/><b/>", K::AfterRootElement, "content after the end of the root element <a>", 1, 5, 4},
        {"<!-- only -->", K::NoRootElement, "no root element", 1, 14, 13},
        {"<a>&#1;</a>", K::CharacterReference, "character reference &#1; names a character not allowed", 1, 4, 3},
        {"<a>\xF0\x9F\x98\x80 &amp &lt;</a>", K::Syntax, "not well-formed XML: entity reference &amp not closed", 1,
         6, 8},
        {"<a b='<'/>", K::Syntax, "not well-formed XML: '<' in the value of attribute b", 1, 7, 6},
        {"<a>\n<!-- a -- b --></a>", K::Syntax, "not well-formed XML: '--' inside a comment", 2, 8, 11},
    };
    for (const FaultCase& c : cases) {
        // Cut to 60 bytes to keep failure messages readable, as tooDeep alone is 771 bytes long.
        // substr accepts a length beyond the end, so short texts appear whole.
        SCOPED_TRACE(c.Text.substr(0, 60));
        TXmlFault fault;
        // Stops the test if a text is accepted, since the fault fields checked below would then
        // describe no refusal.
        ASSERT_FALSE(IsWellFormedXml(std::string_view(c.Text), fault));
        EXPECT_EQ(fault.Kind, c.Kind);
        // Cuts the actual reason to the length of the expected one, which makes this a prefix
        // comparison. A reason shorter than expected stays short and fails.
        EXPECT_EQ(fault.Reason.substr(0, std::strlen(c.Reason)), c.Reason);
        EXPECT_EQ((std::vector<std::size_t>{fault.Line, fault.Column, fault.Offset}),
                  (std::vector<std::size_t>{c.Line, c.Column, c.Offset}));
    }
    // A name shown in a reason is cut; the offset still points at the fault.
    const std::string longName(1000, 'n');
    TXmlFault fault;
    ASSERT_FALSE(IsWellFormedXml("<" + longName + "></x>", fault));
    // Compared in full, unlike the table rows, so the cut to 64 characters, the dots and the end
    // of the sentence are all fixed here.
    EXPECT_EQ(fault.Reason, "end tag </x> where the element <" + longName.substr(0, 64) +
                                "...> (opened in line 1) should be closed");
    // The end tag follows '<', the 1000 characters of the name and '>', so it starts at byte 1002.
    // An offset worked out from the shortened name would be too small.
    EXPECT_EQ(fault.Offset, longName.size() + 2);
}

}  // namespace
}  // namespace kw

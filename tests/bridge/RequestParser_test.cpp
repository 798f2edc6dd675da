// The request document: which texts give which function and attributes.
#include <gtest/gtest.h>

#include "TextCodec.h"
#include "XmlWellFormed.h"
#include "dm_XMLProcessBridge.h"

namespace kw {
namespace {

struct ParseCase {
    const char* Label;
    const char* Request;
    int Function;         // expected RequestFunction()
    bool HasData;
    const char* Debugmode;
    const char* TorvikVersion;
};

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

    // Well-formed forms that must stay accepted.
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

TEST(RequestParser, TableOfRequests) {
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.Label);
        TdmXMLProcessBridge module;
        module.SetRequest(sforXML, Utf8ToUtf16(c.Request));
        EXPECT_EQ(module.RequestFunction(), c.Function);
        ASSERT_EQ(module.RequestData() != nullptr, c.HasData);
        if (c.HasData) {
            EXPECT_EQ(module.RequestData()->Debugmode(), c.Debugmode);
            EXPECT_EQ(module.RequestData()->TorvikVersion(), c.TorvikVersion);
        }
    }
}

// Surrogates have no UTF-8 form, so these requests are built from UTF-16 directly.
TEST(RequestParser, UnpairedSurrogatesRefused) {
    const std::u16string head = u"<AVARequest><AVAProcess><F>rfPositionen</F><A TorvikVersion=\"";
    const std::u16string tail = u"\"/></AVAProcess></AVARequest>";
    struct SurrogateCase {
        const char* Label;
        std::u16string Value;
        bool Accepted;
    };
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
        EXPECT_EQ(module.RequestFunction(), c.Accepted ? rfPositionen : rfNone);
        EXPECT_EQ(module.RequestData() != nullptr, c.Accepted);
    }
    // A high surrogate as the very last unit must not be read past the end.
    TdmXMLProcessBridge module;
    module.SetRequest(sforXML, u"<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>" +
                                   std::u16string(1, char16_t(0xD83D)));
    EXPECT_EQ(module.RequestFunction(), rfNone);
}

// Nesting is bounded: the function element at the deepest allowed level is read, one level
// more refuses the request, and hostile depth ends early instead of exhausting anything.
TEST(RequestParser, NestingDepthBounded) {
    const auto nested = [](std::size_t wrappers) {
        std::u16string text = u"<AVARequest>";
        for (std::size_t i = 0; i < wrappers; ++i) text += u"<X>";
        text += u"<AVAProcess><F>rfPositionen</F></AVAProcess>";
        for (std::size_t i = 0; i < wrappers; ++i) text += u"</X>";
        return text + u"</AVARequest>";
    };
    // Root, wrappers, process element and function element.
    const std::size_t deepestWrappers = kXmlMaxDepth - 3;
    struct DepthCase {
        std::size_t Wrappers;
        int Function;
    };
    for (const DepthCase c : {DepthCase{deepestWrappers, rfPositionen}, DepthCase{deepestWrappers + 1, rfNone},
                              DepthCase{200000, rfNone}}) {
        SCOPED_TRACE(c.Wrappers);
        TdmXMLProcessBridge module;
        module.SetRequest(sforXML, nested(c.Wrappers));
        EXPECT_EQ(module.RequestFunction(), c.Function);
    }
}

TEST(RequestParser, StringFormatParsesNothing) {
    TdmXMLProcessBridge module;
    module.SetRequest(sforStrings, u"<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>");
    EXPECT_EQ(module.RequestFunction(), rfNone);
    EXPECT_EQ(module.RequestData(), nullptr);
}

}  // namespace
}  // namespace kw

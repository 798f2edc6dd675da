// The request document: which texts give which function and attributes.
#include <gtest/gtest.h>

#include "TextCodec.h"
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

TEST(RequestParser, StringFormatParsesNothing) {
    TdmXMLProcessBridge module;
    module.SetRequest(sforStrings, u"<AVARequest><AVAProcess><F>rfPositionen</F></AVAProcess></AVARequest>");
    EXPECT_EQ(module.RequestFunction(), rfNone);
    EXPECT_EQ(module.RequestData(), nullptr);
}

}  // namespace
}  // namespace kw

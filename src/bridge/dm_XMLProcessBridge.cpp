#include "dm_XMLProcessBridge.h"

#include "XmlWellFormed.h"

namespace kw {

namespace {

// Comments and processing instructions are kept because the request's positions count
// every node; whitespace-only text is dropped so an indented request reads like a
// compact one. Fragment mode lets us see what lies at the top level and insist on a
// single element there, which the plain document mode does not check.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;

pugi::xml_node SingleTopElement(const pugi::xml_document& doc) {
    pugi::xml_node element;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_element:
            if (element) return {};
            element = n;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            return {};
        default:
            break;
        }
    }
    return element;
}

pugi::xml_node FirstDescendantElement(const pugi::xml_node& root, const char* name) {
    return root.find_node([name](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && std::string_view(n.name()) == name;
    });
}

pugi::xml_node ChildAt(const pugi::xml_node& parent, int index) {
    pugi::xml_node n = parent.first_child();
    for (int i = 0; n && i < index; ++i) n = n.next_sibling();
    return n;
}

}  // namespace

void TdmXMLProcessBridge::SetRequest(TStringFormat AType, const std::u16string& AValue) {
    if (AType == sforXML) ParseXMLRequest(AValue);
}

void TdmXMLProcessBridge::ParseXMLRequest(const std::u16string& AValue) {
    // pugixml forgives much that XML forbids (repeated attributes, unknown entities, stray
    // characters, misplaced declarations, ...). A request that is not well-formed XML must
    // end here, as any failure to load does, before any of it is read.
    if (!IsWellFormedXml(AValue)) return;

    // The text arrives as UTF-16 and is parsed as such; a declared encoding is ignored,
    // because the characters are already decoded.
    const pugi::xml_parse_result parsed = xRequest.load_buffer(
        AValue.data(), AValue.size() * sizeof(char16_t), kParseOptions, pugi::encoding_utf16_le);
    if (!parsed) return;

    const pugi::xml_node root = SingleTopElement(xRequest);
    if (!root || std::string_view(root.name()) != "AVARequest") return;

    const pugi::xml_node process = FirstDescendantElement(root, "AVAProcess");
    if (!process) return;

    const pugi::xml_node functionElement = process.first_child();
    if (!functionElement || functionElement.type() != pugi::node_element) return;
    const pugi::xml_node nameNode = functionElement.first_child();
    if (!nameNode) return;
    const std::string_view name =
        nameNode.type() == pugi::node_pcdata ? std::string_view(nameNode.value()) : std::string_view();

    const std::optional<TRequestFunction> function = RequestFunctionFromName(name);
    FRequestFunction = function ? static_cast<uint8_t>(*function) : RequestFunctionNoMatch;
    if (FRequestFunction < rfDLLInformation || FRequestFunction > rfSQLExportSettings) return;
    FRequestData = std::make_unique<TAVAExportRequestData>();

    for (int index = 1; index <= 2; ++index) {
        const pugi::xml_node child = ChildAt(process, index);
        if (!child) return;
        if (child.type() != pugi::node_element) return;
        FRequestData->SetFromXMLElement(child);
    }
}

}  // namespace kw

// The request data module: parses one host request ("AVARequest" document) into its
// function and attributes. One instance per request, on the host's calling thread.
#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "c_Norvane_Typen.h"

namespace kw {

class TdmXMLProcessBridge {
public:
    TdmXMLProcessBridge() = default;
    TdmXMLProcessBridge(const TdmXMLProcessBridge&) = delete;
    TdmXMLProcessBridge& operator=(const TdmXMLProcessBridge&) = delete;

    // sforXML parses AValue (UTF-16 as the host sent it); sforStrings does nothing.
    // Never throws and never reports: a request that is not a readable request document
    // leaves whatever the parse had set before it stopped.
    void SetRequest(TStringFormat AType, const std::u16string& AValue);

    // 0 before parsing, the function's value, or RequestFunctionNoMatch.
    uint8_t RequestFunction() const { return FRequestFunction; }
    // Set only when the function is one of the values 1 to 22; owned by the module.
    const TAVAExportRequestData* RequestData() const { return FRequestData.get(); }

private:
    void ParseXMLRequest(const std::u16string& AValue);

    pugi::xml_document xRequest;
    uint8_t FRequestFunction = rfNone;
    std::unique_ptr<TAVAExportRequestData> FRequestData;
};

}  // namespace kw

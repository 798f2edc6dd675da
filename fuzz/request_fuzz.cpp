/*
 * Builds UTF-16 text from the bytes, lets the bridge module parse it as an XML request and checks
 * that the function number and the request data agree.
 */
#include "request_fuzz.h"

#include <string>

#include "dm_XMLProcessBridge.h"

namespace kw {

uint8_t FuzzRequest(const uint8_t* data, std::size_t size) {
    std::u16string text;
    text.reserve(size / 2);
    // The low byte comes first: the bytes 41 00 give U+0041.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    TdmXMLProcessBridge module;
    module.SetRequest(sforXML, text);
    const uint8_t function = module.RequestFunction();
    const bool hasData = module.RequestData() != nullptr;
    const bool served = function >= rfDLLInformation && function <= rfSQLExportSettings;
    if (hasData != served) __builtin_trap();
    if (!served && function != rfNone && function != RequestFunctionNoMatch) __builtin_trap();
    return function;
}

}  // namespace kw

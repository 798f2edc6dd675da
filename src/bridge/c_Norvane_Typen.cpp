/*
 * Translates request function names to values and back through one table, and copies request
 * attributes from XML elements into string fields, where the derived class extends the base class
 * step.
 */
#include "c_Norvane_Typen.h"

#include <array>

#include "SameText.h"

namespace kw {

namespace {

// Indexed by the function's value.
constexpr std::array<std::string_view, RequestFunctionCount> kRequestFunctionNames = {
    "rfNone",
    "rfDLLInformation",
    "rfPositionen",
    "rfKataloge",
    "rfBauteile",
    "rfLokalitaeten",
    "rfKatAktualisieren",
    "rfGarrowKatalogdaten",
    "rfGarrowTree",
    "rfSQLHalderData",
    "rfSQLHalderReport",
    "rfSQLHalderCom",
    "rfExportLv",
    "rfExportProject",
    "rfExportStamm",
    "rfExportResourcen",
    "rfSTLKTree",
    "rfSTLKImport",
    "rfSTLKUpdate",
    "rfSQLExportCreate",
    "rfSQLExportStamm",
    "rfSQLExportProject",
    "rfSQLExportSettings",
};

}  // namespace

// Takes the raw byte, so the no-match value 255 is accepted and gives an empty view like any value
// from 23 up.
std::string_view RequestFunctionName(uint8_t AValue) {
    return AValue < kRequestFunctionNames.size() ? kRequestFunctionNames[AValue] : std::string_view();
}

// The table index is the value: "rfkataloge" matches at index 3 and gives rfKataloge.
std::optional<TRequestFunction> RequestFunctionFromName(std::string_view AName) {
    for (size_t i = 0; i < kRequestFunctionNames.size(); ++i)
        if (SameText(AName, kRequestFunctionNames[i])) return static_cast<TRequestFunction>(i);
    return std::nullopt;
}

void TRequestData::TakeAttribute(const pugi::xml_node& AElement, const char* AName, std::string& AField) {
    const pugi::xml_attribute attr = AElement.attribute(AName);
    if (attr && *attr.value() != '\0') AField = attr.value();
}

void TRequestData::SetFromXMLElement(const pugi::xml_node& AElement) {
    TakeAttribute(AElement, "Debugmode", FDebugmode);
}

// The base call takes Debugmode; without it that field would stay empty for export requests.
void TAVAExportRequestData::SetFromXMLElement(const pugi::xml_node& AElement) {
    TRequestData::SetFromXMLElement(AElement);
    TakeAttribute(AElement, "TorvikVersion", FTorvikVersion);
}

}  // namespace kw

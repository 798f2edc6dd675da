// Types shared by the request bridge: the request functions a host may ask for, the kinds
// of request text and the attributes a request carries. Used by the bridge's units on the
// host's calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kw {

// One byte on the wire of the capability answer and in the request; values are fixed.
enum TRequestFunction : uint8_t {
    rfNone = 0,
    rfDLLInformation = 1,
    rfPositionen = 2,
    rfKataloge = 3,
    rfBauteile = 4,
    rfLokalitaeten = 5,
    rfKatAktualisieren = 6,
    rfGarrowKatalogdaten = 7,
    rfGarrowTree = 8,
    rfSQLHalderData = 9,
    rfSQLHalderReport = 10,
    rfSQLHalderCom = 11,
    rfExportLv = 12,
    rfExportProject = 13,
    rfExportStamm = 14,
    rfExportResourcen = 15,
    rfSTLKTree = 16,
    rfSTLKImport = 17,
    rfSTLKUpdate = 18,
    rfSQLExportCreate = 19,
    rfSQLExportStamm = 20,
    rfSQLExportProject = 21,
    rfSQLExportSettings = 22,
};

// Value left in the request when its function name matches none of the names.
inline constexpr uint8_t RequestFunctionNoMatch = 255;
inline constexpr int RequestFunctionCount = 23;

// Name of a request function as written in requests and in the capability answer;
// empty for a value outside 0..22.
std::string_view RequestFunctionName(uint8_t AValue);

// Value of a function name, ASCII case ignored; nullopt when no name matches.
std::optional<TRequestFunction> RequestFunctionFromName(std::string_view AName);

enum TStringFormat : uint8_t { sforStrings = 0, sforXML = 1 };

// Attributes of a request. Values are UTF-8.
class TRequestData {
public:
    TRequestData() = default;
    virtual ~TRequestData() = default;
    TRequestData(const TRequestData&) = delete;
    TRequestData& operator=(const TRequestData&) = delete;

    const std::string& Debugmode() const { return FDebugmode; }

    // Takes "Debugmode" from the element when it is there and not empty; otherwise keeps
    // the earlier value, so a later element only overrides what it actually carries.
    virtual void SetFromXMLElement(const pugi::xml_node& AElement);

protected:
    // Sets AField from the attribute AName when present and non-empty.
    static void TakeAttribute(const pugi::xml_node& AElement, const char* AName, std::string& AField);

private:
    std::string FDebugmode;
};

class TAVAExportRequestData : public TRequestData {
public:
    const std::string& TorvikVersion() const { return FTorvikVersion; }
    void SetFromXMLElement(const pugi::xml_node& AElement) override;

private:
    std::string FTorvikVersion;
};

}  // namespace kw

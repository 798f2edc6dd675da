// The QUtils wrappers through which the framework calls the embedding program's module-dependent
// functions, the services built on them, and access to the module information. Called on the
// thread that uses the framework.
#pragma once

#include <cstdint>
#include <string>

#include "DateTime.h"
#include "ModulInterfaces.h"
#include "ShortString.h"

namespace kw {

// Raised (as Exception) by every wrapper except cLoadStr while no hook is assigned.
inline constexpr const char* kModulDependentFunctionsMissing =
    "ModulDependentFunctions: Noch nicht oder nicht mehr initialisert";
// Raised by GetModulInformation while the module information is not assigned.
inline constexpr const char* kModulInformationMissing = "ModulInformation: not assigned";
// cLoadStr without a hook: the assertion text, its unit and line, and the result.
inline constexpr const char* kCLoadStrAssertText =
    "cLoadStr nicht verfuegbar, da ModulDependentFunctions noch nicht initialisiert";
inline constexpr const char* kCLoadStrAssertUnit = "QUtils.cpp";
inline constexpr int kCLoadStrAssertLine = 1;
inline constexpr const char* kCLoadStrFailedFormat = "cLoadStr(%d) failed";
// The brand word IsDunmarEdition looks for in the OEM name (upper case).
inline constexpr const char* kDunmarBrandWord = "DUNMAR";

// Texts are UTF-8; short-string arguments are converted to CP1252 and cut at 255 bytes.
int32_t ModulDateStrToInt(const std::string& ADate);
int32_t ModulTimeStrToInt(const std::string& ATime);
string255 ModulFormatKeyText(uint16_t ALength, const string255& ASource, uint8_t AFlag);
bool ModulCheckDbPath(const std::string& ADbPath);
// Never raises for a missing hook: reports the assertion and returns "cLoadStr(<id>) failed".
std::string cLoadStr(int32_t AId);
int32_t ModulLanguageFromLCID(int32_t ALCID);
std::string ModulTranslateCaption(const std::string& ACaption);
double ModulRoundFloat(double AValue, double APrecision);
void ModulDebugOut(const std::string& AText);
int32_t ModulKeyToInteger(const std::string& AText);
// AKind: 'E' error, 'F' question (6 = yes), 'N' notice; passed on unchanged.
int32_t ModulMessageDlg(const std::string& AMessage, uint16_t AReserved, char AKind);
std::string ModulUserLockRecord(const std::string& AUserName);

// The day code of today ("dd<sep>mm<sep>yyyy" by the current date separator).
int32_t TodayAsInt();
// 0 for a zero date-time (no hook call); 'D' the short date text through ModulDateStrToInt,
// 'T' the long time text through ModulTimeStrToInt; any other kind 0.
int32_t DateTimeToInt(char AKind, TDateTime ADateTime);
// False while ModulInformationEnabled is false or no module information is assigned; else
// whether the OEM name contains the brand word, ignoring case.
bool IsDunmarEdition();

// The module information; raises Exception(kModulInformationMissing) while it is not assigned.
ComPtr<IModulInformation> GetModulInformation();

}  // namespace kw

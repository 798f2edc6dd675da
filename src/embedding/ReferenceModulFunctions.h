// The reference embedding program's module-dependent functions: deterministic answers that
// tests and examples install (never a deliverable). One thread at a time, like the framework.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Interfaces.h"
#include "ModulInterfaces.h"

namespace kw {

// Texts of the reference LoadStr; any other id gives "#<id>".
extern const std::map<int32_t, std::string> kReferenceLoadStrTexts;
// The lock id of a user the test has not set.
inline constexpr int32_t kReferenceDefaultUserLockId = 1;
// The workstation field of user records when the machine name cannot be told.
inline constexpr const char* kReferenceUnknownWorkstation = "WORKSTATION";
// Language numbers of LanguageFromLCID: German (1031) and every other locale.
inline constexpr int32_t kReferenceGermanLanguage = 49;
inline constexpr int32_t kReferenceOtherLanguage = 44;

class TReferenceModulFunctions : public TInterfacedImpl<IModulDependentFunctions> {
public:
    // yyyymmdd of a date text by the process date separator and short date format; 0 when it
    // does not parse.
    int32_t DateStrToInt(const string255& ADate) override;
    // hhmmss of a time text; 0 when it does not parse.
    int32_t TimeStrToInt(const string255& ATime) override;
    // Upper case (CP1252 letters too), cut and blank-padded to ALength bytes; the flag is unused.
    string255 FormatKeyText(uint16_t ALength, const string255& ASource, uint8_t AFlag) override;
    bool CheckDbPath(const std::string& ADbPath) override;
    std::string LoadStr(int32_t AId, int32_t AReserved) override;
    int32_t LanguageFromLCID(int32_t ALCID) override;
    std::string TranslateCaption(const std::string& ACaption) override;
    // Half away from zero at the precision (a precision of 0 or less leaves the value).
    double RoundFloat(double AValue, double APrecision) override;
    // To the process's debug output (the one sink that tests record).
    void DebugOut(const std::string& AText) override;
    // Signed decimal (blanks around allowed), else 0.
    int32_t StrToInteger(const string255& AText) override;
    // Through the UI hook: 'E' error (OK), 'F' question (Yes/No), anything else a notice (OK).
    int32_t MessageDlg(const std::string& AMessage, uint16_t AReserved, const ShortString<1>& AKind) override;
    // "name|name||<lock id>|<workstation>".
    std::string UserLockRecord(const std::string& AUserName) override;

    // Lock ids by user name (compared ignoring case).
    void SetUserLockId(const std::string& AUserName, int32_t AId);

private:
    std::map<std::string, int32_t> FLockIds;  // keys upper-cased
};

}  // namespace kw

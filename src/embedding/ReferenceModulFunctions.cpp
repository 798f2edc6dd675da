#include "ReferenceModulFunctions.h"

#include <cmath>
#include <cstring>

#include "DebugOutput.h"
#include "KwTextConvert.h"
#include "SameText.h"
#include "SystemNames.h"
#include "UiHook.h"

namespace kw {

const std::map<int32_t, std::string> kReferenceLoadStrTexts = {
    {1100, "No currencies found in"},
    {1195, "The program will close."},
    {46413, "Unknown currency %s; EUR is used."},
    {62918, "The settings file %s could not be written."},
    {1105, "The file could not be opened for writing."},
    {46234, "The file in folder %s is locked."},
    {46235, "In use by: %s"},
    {46236, "Please wait or cancel."},
    {1101, "The project data could not be saved to "},
    {62044, "Error while writing the project data: "},
    // Captions of undo transactions.
    {46217, "General"},
    {46218, "%s: %s"},
    {1020, "Move"},
    {1674, "Delete"},
    {1675, "Insert"},
    {1688, "Change"},
    // The flush failure question and the last line before the process ends.
    {46225, "The file %s could not be written."},
    {46226, "Error: %s"},
    {46227, "Try again?"},
    {5724, "Program ends: data could not be written."},
    // The table base's report of an insert that gave neither a key nor a record.
    {1389, "The record could not be inserted."},
    // A database that cannot be opened, and who holds a database's lock.
    {43944, "The database cannot be opened:"},
    {1455, "The database is locked."},
    {46224, "Database %s is in use by %s."},
    // The warranty units of the exchange data.
    {10598, "Jahre"},
    {10599, "Monate"},
    // The default text of a bill's exchange data (at most 14 characters).
    {50430, "Standard"},
    // The headers of the project monitor's file and of its condensed list.
    {61601, "User"},
    {61602, "Start"},
    {61603, "End"},
    {61604, "Duration"},
    {61605, "Date"},
    {61606, "Workstation"},
    {61608, "Product"},
    {61609, "Version"},
    // A backup of the legacy settings that could not be renamed.
    {62600, "The settings backup could not be renamed."},
    {62601, "%s could not be renamed to %s."},
};

int32_t TReferenceModulFunctions::DateStrToInt(const string255& ADate) {
    TDateTime d = 0;
    if (!TryStrToDate(ADate.ansi().ToUtf8(), d, CurrentTextFormat())) return 0;
    TDateTimeParts p = DecodeDateTime(d);
    return p.Year * 10000 + p.Month * 100 + p.Day;
}

int32_t TReferenceModulFunctions::TimeStrToInt(const string255& ATime) {
    TDateTime t = 0;
    if (!TryStrToTime(ATime.ansi().ToUtf8(), t, CurrentTextFormat())) return 0;
    TDateTimeParts p = DecodeDateTime(t);
    return p.Hour * 10000 + p.Minute * 100 + p.Second;
}

string255 TReferenceModulFunctions::FormatKeyText(uint16_t ALength, const string255& ASource, uint8_t) {
    // Upper case, cut or padded with blanks to the length; no text is made on the way (keys
    // are built for every record a walk or a delete touches).
    const size_t len = std::min<size_t>(ALength, string255::kCapacity);
    char bytes[string255::kCapacity];
    const std::string_view source = ASource.bytes().substr(0, len);
    std::memcpy(bytes, source.data(), source.size());
    AnsiUpperCaseBytes(bytes, source.size());
    std::memset(bytes + source.size(), ' ', len - source.size());
    return string255::FromBytes(std::string_view(bytes, len));
}

bool TReferenceModulFunctions::CheckDbPath(const std::string&) { return true; }

std::string TReferenceModulFunctions::LoadStr(int32_t AId, int32_t) {
    auto it = kReferenceLoadStrTexts.find(AId);
    return it != kReferenceLoadStrTexts.end() ? it->second : "#" + std::to_string(AId);
}

int32_t TReferenceModulFunctions::LanguageFromLCID(int32_t ALCID) {
    return ALCID == 1031 ? kReferenceGermanLanguage : kReferenceOtherLanguage;
}

std::string TReferenceModulFunctions::TranslateCaption(const std::string& ACaption) { return ACaption; }

double TReferenceModulFunctions::RoundFloat(double AValue, double APrecision) {
    if (!(APrecision > 0)) return AValue;
    return std::round(AValue / APrecision) * APrecision;
}

void TReferenceModulFunctions::DebugOut(const std::string& AText) { OutputDebugString(AText); }

int32_t TReferenceModulFunctions::StrToInteger(const string255& AText) {
    std::string_view s = AText.bytes();
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    size_t digits = s.size() - ((!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0);
    if (digits == 0 || s.find_first_not_of("0123456789", s.size() - digits) != std::string_view::npos) return 0;
    int32_t v = 0;
    return TryStrToInt(s, v) ? v : 0;
}

int32_t TReferenceModulFunctions::MessageDlg(const std::string& AMessage, uint16_t, const ShortString<1>& AKind) {
    const char kind = AKind.empty() ? 'N' : AKind[0];
    switch (kind) {
    case 'E':
        return kw::MessageDlg(AMessage, TMsgDlgType::mtError, mbOK);
    case 'F':
        return kw::MessageDlg(AMessage, TMsgDlgType::mtConfirmation, mbYes | mbNo);
    default:
        return kw::MessageDlg(AMessage, TMsgDlgType::mtInformation, mbOK);
    }
}

std::string TReferenceModulFunctions::UserLockRecord(const std::string& AUserName) {
    auto it = FLockIds.find(AnsiUpperCase(AUserName));
    const int32_t id = it != FLockIds.end() ? it->second : kReferenceDefaultUserLockId;
    return AUserName + "|" + AUserName + "||" + std::to_string(id) + "|" +
           GetComputerName().value_or(kReferenceUnknownWorkstation);
}

void TReferenceModulFunctions::SetUserLockId(const std::string& AUserName, int32_t AId) {
    FLockIds[AnsiUpperCase(AUserName)] = AId;
}

}  // namespace kw

/*
 * Forwards calls to the hook object of the embedding program and builds day codes, time codes and
 * the brand check on top of them. The wrappers fetch the hook through Functions(), which throws
 * while it is unassigned; cLoadStr alone answers with a substitute text. Strings for the hook's
 * short-string parameters pass through Short() first. The holders are read afresh on each call, so
 * a hook assigned later takes effect at once.
 */
#include "QUtils_Modul.h"

#include "Exception.h"
#include "Format.h"
#include "KWdebug.h"
#include "KwTextConvert.h"
#include "QVars.h"
#include "SameText.h"
#include "c_ModulInformationEnabled.h"

namespace kw {

namespace {

// The caller's own reference for the duration of one call, so that the embedding program may
// replace or release the holder meanwhile.
ComPtr<IModulDependentFunctions> Functions() {
    ComPtr<IModulDependentFunctions> f = ModulDependentFunctions;
    if (!f) throw Exception(kModulDependentFunctionsMissing);
    return f;
}

// Converts before cutting: the length limit then counts single-byte characters, and no UTF-8
// sequence can be split.
string255 Short(const std::string& utf8) { return string255::From(AnsiString::FromUtf8(utf8)); }

std::string Pad2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

int32_t ModulDateStrToInt(const std::string& ADate) { return Functions()->DateStrToInt(Short(ADate)); }

int32_t ModulTimeStrToInt(const std::string& ATime) { return Functions()->TimeStrToInt(Short(ATime)); }

string255 ModulFormatKeyText(uint16_t ALength, const string255& ASource, uint8_t AFlag) {
    return Functions()->FormatKeyText(ALength, ASource, AFlag);
}

bool ModulCheckDbPath(const std::string& ADbPath) { return Functions()->CheckDbPath(ADbPath); }

std::string cLoadStr(int32_t AId) {
    // Reads the holder directly because Functions() would throw, and callers building an error
    // message still need some text: id 7 gives "cLoadStr(7) failed".
    ComPtr<IModulDependentFunctions> f = ModulDependentFunctions;
    if (!f) {
        KwAssertFailed(kCLoadStrAssertText, kCLoadStrAssertUnit, kCLoadStrAssertLine);
        return Format(kCLoadStrFailedFormat, {AId});
    }
    return f->LoadStr(AId, 0);
}

int32_t ModulLanguageFromLCID(int32_t ALCID) { return Functions()->LanguageFromLCID(ALCID); }

std::string ModulTranslateCaption(const std::string& ACaption) { return Functions()->TranslateCaption(ACaption); }

double ModulRoundFloat(double AValue, double APrecision) { return Functions()->RoundFloat(AValue, APrecision); }

void ModulDebugOut(const std::string& AText) { Functions()->DebugOut(AText); }

int32_t ModulKeyToInteger(const std::string& AText) { return Functions()->StrToInteger(Short(AText)); }

int32_t ModulMessageDlg(const std::string& AMessage, uint16_t AReserved, char AKind) {
    // The length 1 is passed explicitly, since a lone char has no terminating zero.
    return Functions()->MessageDlg(AMessage, AReserved, ShortString<1>::FromBytes(std::string_view(&AKind, 1)));
}

std::string ModulUserLockRecord(const std::string& AUserName) { return Functions()->UserLockRecord(AUserName); }

int32_t TodayAsInt() {
    TDateTimeParts today = DecodeDateTime(Now());
    const char sep = CurrentTextFormat().DateSeparator;
    // Day and month are padded to two digits, so day 5 of month 3 with separator '.' starts the
    // text as "05.03.". The order is fixed here; only the separator follows the current format.
    return ModulDateStrToInt(Pad2(today.Day) + sep + Pad2(today.Month) + sep + std::to_string(today.Year));
}

int32_t DateTimeToInt(char AKind, TDateTime ADateTime) {
    if (ADateTime == 0) return 0;
    switch (AKind) {
    case 'D':
        // The hook accepts only text, so the value is formatted with the current settings and the
        // embedding program must read that same format.
        return ModulDateStrToInt(DateToStr(ADateTime, CurrentTextFormat()));
    case 'T':
        return ModulTimeStrToInt(TimeToStr(ADateTime, CurrentTextFormat()));
    default:
        return 0;
    }
}

bool IsDunmarEdition() {
    if (!ModulInformationEnabled) return false;
    // The local reference keeps the object alive between the null test and the call to OemName.
    ComPtr<IModulInformation> info = ModulInformation;
    if (!info) return false;
    return AnsiUpperCase(info->OemName().ansi()).bytes().find(kDunmarBrandWord) != std::string::npos;
}

ComPtr<IModulInformation> GetModulInformation() {
    ComPtr<IModulInformation> info = ModulInformation;
    if (!info) throw Exception(kModulInformationMissing);
    return info;
}

}  // namespace kw

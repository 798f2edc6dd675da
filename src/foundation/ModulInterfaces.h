// The two interfaces through which the framework reaches the program that embeds it: its
// module-dependent functions and facts about the running module. The embedding program
// implements them; the framework calls them on the thread that uses it.
#pragma once

#include <cstdint>
#include <string>

#include "Interfaces.h"
#include "ShortString.h"

namespace kw {

// Methods are declared in the order of their fixed positions in the method table (given in the
// comments; IInterface holds 0-2); the framework calls no other position.
struct IModulDependentFunctions : IInterface {
    static constexpr GUID iid = MakeGuid("{D2696AAC-2B63-4C56-87A1-91555393EFE5}");

    // 7: the integer day code of a date text (day, month, year by the current date settings).
    virtual int32_t DateStrToInt(const string255& ADate) = 0;
    // 9: the integer time code of a time text (long time format).
    virtual int32_t TimeStrToInt(const string255& ATime) = 0;
    // 11: the text key part of the given length.
    virtual string255 FormatKeyText(uint16_t ALength, const string255& ASource, uint8_t AFlag) = 0;
    // 15: asked for project databases (path kind 'O').
    virtual bool CheckDbPath(const std::string& ADbPath) = 0;
    // 16: the text of a message by id; the framework passes 0 as the second argument.
    virtual std::string LoadStr(int32_t AId, int32_t AReserved) = 0;
    // 17: the language number of a Windows locale id.
    virtual int32_t LanguageFromLCID(int32_t ALCID) = 0;
    // 22: the caption shown for an undo or redo action.
    virtual std::string TranslateCaption(const std::string& ACaption) = 0;
    // 27: the value rounded at the given precision.
    virtual double RoundFloat(double AValue, double APrecision) = 0;
    // 33: writes a debug line.
    virtual void DebugOut(const std::string& AText) = 0;
    // 34: the integer a settings or key text stands for.
    virtual int32_t StrToInteger(const string255& AText) = 0;
    // 36: shows a message and returns the modal result; kind 'E' error, 'F' question (6 = yes),
    // 'N' notice; the framework passes 0 as the word.
    virtual int32_t MessageDlg(const std::string& AMessage, uint16_t AReserved, const ShortString<1>& AKind) = 0;
    // 38: the user's record "field|field|...": its fourth field is the user's decimal lock id.
    virtual std::string UserLockRecord(const std::string& AUserName) = 0;

protected:
    ~IModulDependentFunctions() = default;
};

// Facts about the running module. Short-string results are CP1252, at most 255 bytes.
struct IModulInformation : IInterface {
    static constexpr GUID iid = MakeGuid("{523FF1C0-ADBC-4B4F-90EA-6B93AFCDD3E0}");

    // 10: the module's display name.
    virtual string255 ModuleName() = 0;
    // 15: the OEM edition name.
    virtual string255 OemName() = 0;
    // 34: a folder name below the roaming application-data folder.
    virtual string255 SubFolderName() = 0;
    // 36: the product ini's path below the common application-data folder.
    virtual string255 ProductIniName() = 0;
    // 51: the path below the local application-data folder of the user's local configuration.
    virtual std::string LocalUserSubPath() = 0;
    // 54: the prefix of the product ini section of this version.
    virtual std::string IniSectionPrefix() = 0;
    // 57: the prefix of the version section ("%s%d.0").
    virtual std::string VersionSectionPrefix() = 0;

protected:
    ~IModulInformation() = default;
};

}  // namespace kw

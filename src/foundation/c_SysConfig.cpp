/*
 * Ties the fields of one settings object to ini sections and keys through a single table, which
 * drives defaults, loading, ini writing and stream output alike. A load tells an old fixed-size
 * binary record from text, fills the fields and then runs one repair step over either result.
 * Values that are escaped or scrambled are written through table functions but read by separate
 * code in LoadText. The SQL rows are written only for an administrator. The project counter is no
 * field at all: each access goes to a file of its own.
 */
#include "c_SysConfig.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>

#include "Clock.h"
#include "CommandLine.h"
#include "SysErrorMessage.h"
#include "c_KwIniFiles.h"
#include "ConfigLegacyRecords.h"
#include "EscapedString.h"
#include "FileLib.h"
#include "Format.h"
#include "KwTextConvert.h"
#include "Locale.h"
#include "PrivateProfile.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SameText.h"
#include "TextCodec.h"
#include "c_SystemInfo.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Text.h"

namespace kw {

namespace {

using K = TConfigKey<TSysConfig>;
using T = TConfigKeyType;

constexpr const char* kFlags = "Flags";
constexpr const char* kNumerics = "Numerics";
constexpr const char* kStructs = "Structs";
constexpr const char* kStrings = "Strings";
constexpr const char* kSql = "SQL";
constexpr const char* kCadOptions = "KWCadOptions";
constexpr const char* kRunOnce = "RunOnce";
// The table holds two rows for this key, one in [Flags] and one in [RunOnce]; the build profile
// flag named in both rows decides which of them applies.
constexpr const char* kQOfficeGuidConvertKey = "QOfficeGUIDConvert";
constexpr const char* kProjektCounterKey = "ProjektCounter";
// The counter lives in the saved form of Q_System.ini (found in any letter case).
constexpr const char* kProjektCounterFileName = "Q_System.INI";
constexpr int kProjektCounterRetries = 4;
// Only deleted, never read or written here: the date itself is kept under NewsCheckDate.
constexpr const char* kOldNewsCheckDateKey = "LastNewsCheckDate";
constexpr const char* kUserAdminPasswordKey = "UserAdminPassword";
// LoadText falls back to this key when UserAdminPassword is missing or empty; no row of the table
// writes it.
constexpr const char* kOldUserAdminPasswordKey = "UserAdminPW";
constexpr const char* kSqlPasswordKey = "Password";
// "ÎdGsOem" begins with U+00CE; the file holds the byte 0xCE.
constexpr const char* kIdGsOemKey = "\xC3\x8E" "dGsOem";

constexpr double kLegacyDoubleEps = 1e-13;

// Joins all three parts, empty ones included, so that each keeps its place: "a", "" and "c" give
// "a||c". The parts themselves must not contain '|', because TakeUrtextpasswort splits at it.
std::optional<std::string> UrtextpasswortText(const TSysConfig& c) {
    return c.Urtextpasswort[0] + "|" + c.Urtextpasswort[1] + "|" + c.Urtextpasswort[2];
}

// Reverse of UrtextpasswortText. Tokens count from 1 and the array from 0, so token 1 goes to
// element 0. A missing text is treated like an empty one.
void TakeUrtextpasswort(TSysConfig& c, const std::optional<std::string>& text) {
    for (int i = 0; i < 3; ++i) TBaseConfig::SetValue(c.Urtextpasswort[i], GetToken(text.value_or(""), i + 1, '|'), "");
}

// Gives the UserPasswort row an empty value to write, whatever the field holds; the row is also
// marked as not to be read.
std::optional<std::string> EmptyText(const TSysConfig&) { return std::string(); }

// LoadText reverses this with UnescapedValue, so the two have to change together.
std::optional<std::string> AdminPasswordText(const TSysConfig& c) { return StrToEscaped(c.UserAdminPW); }

// Scrambles first and escapes the result; LoadText must undo the two steps in the opposite order.
std::optional<std::string> SqlPasswordText(const TSysConfig& c) {
    return StrToEscaped(TBaseConfig::ScrambleText(c.Password));
}

// The field keeps its value when the text is missing, empty or not a number. A number is cut down
// to one byte, so 258 would be stored as 2.
void TakeStructDef(TSysConfig& c, const std::optional<std::string>& text) {
    int32_t value = 0;
    if (text && !text->empty() && TryStrToInt(*text, value)) c.KWCadLktImpUseStructDef = static_cast<uint8_t>(value);
}

// The keys in the order they are written. UserAdminPassword and the SQL password are read by
// code of their own (their Set is empty).
const K kSysKeys[] = {
    {kFlags, "RundenWaehrung", T::ktBool, &TSysConfig::RundenWaehrung, DefB(true)},
    {kFlags, "RoundInput", T::ktBool, &TSysConfig::RoundInput, DefB(false)},
    {kFlags, "UseKatCode", T::ktBool, &TSysConfig::UseKatCode, DefB(false)},
    {kFlags, "goREB", T::ktBool, &TSysConfig::goREB, {}, kfComputedDefault},
    {kFlags, "ShowWaeZero", T::ktBool, &TSysConfig::ShowWaeZero, DefB(false)},
    {kFlags, "DontAutoLiveUpdate", T::ktBool, &TSysConfig::DontAutoLiveUpdate, DefB(false)},
    {kFlags, "OZAutoNum", T::ktBool, &TSysConfig::OZAutoNum, DefB(true)},
    {kFlags, "AllwaysTextergaenzungBold", T::ktBool, &TSysConfig::AllwaysTextergaenzungBold, DefB(true)},
    {kFlags, "UseKatOZ", T::ktBool, &TSysConfig::UseKatOZ, DefB(false)},
    {kFlags, "UseAnzeigeWaeGenauigkeit", T::ktBool, &TSysConfig::UseAnzeigeWaeGenauigkeit, DefB(false)},
    {kFlags, "LktAutoNum", T::ktBool, &TSysConfig::LktAutoNum, DefB(true)},
    {kFlags, "UserSelectedProjekte", T::ktBool, &TSysConfig::UserSelectedProjekte, DefB(false)},
    {kFlags, "AlleCadVariableEinsetzen", T::ktBool, &TSysConfig::AlleCadVariableEinsetzen, DefB(false)},
    {kFlags, "CodeUmwandlung", T::ktBool, &TSysConfig::CodeUmwandlung, DefB(false)},
    {kFlags, "BTAutoNum", T::ktBool, &TSysConfig::BTAutoNum, DefB(true)},
    {kFlags, "UseAliasList", T::ktBool, &TSysConfig::bUseAliasList, DefB(false)},
    {kFlags, "UseLongKT", T::ktByte, &TSysConfig::UseLongKT, DefI(0)},
    {kFlags, "FUseUserObjektDirectory", T::ktBool, &TSysConfig::UseUserObjektDirectory, DefB(false)},
    {kFlags, "DirectoryDirty", T::ktBool, &TSysConfig::DirectoryDirty, DefB(false)},
    {kFlags, "UIConfigStrgDirty", T::ktBool, &TSysConfig::UIConfigStrgDirty, DefB(false)},
    {kFlags, "ContinueOnException", T::ktBool, &TSysConfig::ContinueOnException, DefB(false), kfNoStream},
    {kFlags, "UpdateNow", T::ktBool, &TSysConfig::UpdateNow, DefB(false)},
    {kFlags, "UseObjLocalCopy", T::ktBool, &TSysConfig::UseObjLocalCopy, DefB(false)},
    {kFlags, "UseLocalCopyForRebuild", T::ktBool, &TSysConfig::UseLocalCopyForRebuild, DefB(false)},
    {kFlags, "UseLocalCopyForConvert", T::ktBool, &TSysConfig::UseLocalCopyForConvert, DefB(false)},
    {kFlags, "TraceApplication", T::ktBool, &TSysConfig::TraceApplication, DefB(false)},
    {kFlags, "ShowFirstStart", T::ktBool, &TSysConfig::ShowFirstStart, DefB(true)},
    {kFlags, "ExceptAutoMapi", T::ktBool, &TSysConfig::ExceptAutoMapi, DefB(true)},
    {kFlags, "ExceptAutoSmtp", T::ktBool, &TSysConfig::ExceptAutoSmtp, DefB(false)},
    {kFlags, "ExcptAsSMTPClient", T::ktBool, &TSysConfig::ExcptAsSMTPClient, DefB(false)},
    {kFlags, "TraceCategories", T::ktTraceCategories, &TSysConfig::TraceCategories, DefT("[tcDBLock,tcStreamLock]")},
    {kFlags, "UserGroupSelectedProjects", T::ktBool, &TSysConfig::UserGroupSelectedProjects, DefB(false)},
    {kFlags, "EHelpFavoriteCount", T::ktInteger, &TSysConfig::EHelpFavoriteCount, DefI(3)},
    {kFlags, "EditDataPath", T::ktBool, &TSysConfig::EditDataPath, DefB(false)},
    {kFlags, "ProjektFormatEnabled", T::ktBool, &TSysConfig::ProjektFormatEnabled, DefB(true)},
    {kFlags, "UseRecordReadCache", T::ktBool, &TSysConfig::UseRecordReadCache, DefB(true)},
    {kFlags, "MirtelEmail", T::ktString, &TSysConfig::MirtelEmail, DefT("")},
    {kFlags, "REBZeilenRunden", T::ktBool, &TSysConfig::REBZeilenRunden, DefB(true)},
    {kFlags, "AutoPictureResize", T::ktBool, &TSysConfig::AutoPictureResize, DefB(true)},
    {kFlags, "Language", T::ktInteger, &TSysConfig::Language, DefI(49)},
    {kFlags, "UseExcptHttpServer", T::ktBool, &TSysConfig::UseExcptHttpServer, DefB(false)},
    {kFlags, "UseExcptHttpsServer", T::ktBool, &TSysConfig::UseExcptHttpsServer, DefB(false)},
    {kFlags, "LktVariablesQty", T::ktBool, &TSysConfig::LktVariablesQty, {}, kfComputedDefault},
    {kFlags, "QtyRoundingType", T::ktByte, &TSysConfig::QtyRoundingType, DefI(1)},
    {kFlags, "CurrencyRoundingType", T::ktByte, &TSysConfig::CurrencyRoundingType, DefI(1)},
    {kFlags, "CheckForNews", T::ktBool, &TSysConfig::CheckForNews, DefB(true)},
    {kFlags, "ExcelExportDetailText", T::ktBool, &TSysConfig::ExcelExportDetailText, DefB(true)},
    {kFlags, kQOfficeGuidConvertKey, T::ktBool, &TSysConfig::QOfficeGUIDConvert, DefB(false), 0, nullptr, nullptr,
     &BuildProfile::qofficeGuidConvertInRunOnce, false},
    {kFlags, "UseDBDOffline", T::ktBool, &TSysConfig::UseDBDOffline, DefB(false), 0, nullptr, nullptr,
     &BuildProfile::dbdOffline},

    {kNumerics, "LandesWaeGenauigkeit", T::ktByte, &TSysConfig::LandesWaeGenauigkeit, DefI(2)},
    {kNumerics, "LoginStyle", T::ktByte, &TSysConfig::LoginStyle, DefI(0)},
    {kNumerics, "EuroWaeGenauigkeit", T::ktByte, &TSysConfig::EuroWaeGenauigkeit, DefI(2)},
    {kNumerics, "AutoSaveIntervallLvPos", T::ktByte, &TSysConfig::AutoSaveIntervallLvPos, DefI(15)},
    {kNumerics, "AnzeigeWaeGenauigkeit", T::ktByte, &TSysConfig::AnzeigeWaeGenauigkeit, DefI(5)},
    {kNumerics, "EuroFaktor", T::ktDouble, &TSysConfig::EuroFaktor, DefD(1.95583)},
    {kNumerics, "IdAdrAN", T::ktInteger, &TSysConfig::IdAdrAN, DefI(DK_L_NULL)},
    {kNumerics, "Mwst", T::ktDouble, &TSysConfig::Mwst, DefD(19)},
    {kNumerics, "MwstNeu", T::ktDouble, &TSysConfig::MwstNeu, DefD(19)},
    {kNumerics, "MwstNeuDatum", T::ktInteger, &TSysConfig::MwstNeuDatum, DefI(20070101)},
    {kNumerics, "Baukostenindex", T::ktDouble, &TSysConfig::Baukostenindex, DefD(100)},
    {kNumerics, "Datensprache2", T::ktSmallInt, &TSysConfig::Datensprache2, {}, kfComputedDefault},
    {kNumerics, "DatenSprache1", T::ktSmallInt, &TSysConfig::DatenSprache1, {}, kfComputedDefault},
    {kNumerics, "REBVersion", T::ktSmallInt, &TSysConfig::REBVersion, DefI(3)},
    {kNumerics, "OZSchrittweite", T::ktSmallInt, &TSysConfig::OZSchrittweite, DefI(10)},
    {kNumerics, "LktSchrittweite", T::ktSmallInt, &TSysConfig::LktSchrittweite, DefI(1)},
    {kNumerics, "BTSchrittweite", T::ktSmallInt, &TSysConfig::BTSchrittweite, DefI(1)},
    {kNumerics, "IdAnzeigeWae", T::ktSmallInt, &TSysConfig::IdAnzeigeWae, DefI(32766)},
    {kNumerics, "IdBasisWae", T::ktSmallInt, &TSysConfig::IdBasisWae, DefI(32766)},
    {kNumerics, "AutoCloseTimeout", T::ktInteger, &TSysConfig::AutoCloseTimeout, DefI(0), kfNoStream},
    {kNumerics, "ExcptSmtpPort", T::ktInteger, &TSysConfig::ExcptSmtpPort, DefI(25)},
    {kNumerics, kIdGsOemKey, T::ktInteger, &TSysConfig::IdGsOem, DefI(DK_L_NULL)},
    {kNumerics, "RefDateForContractDate", T::ktInteger, &TSysConfig::RefDateForContractDate, DefI(20091217)},
    {kNumerics, "NewsCheckDate", T::ktInteger, &TSysConfig::LastNewsCheckDate, DefI(0)},
    {kNumerics, "CheckForNewsInterval", T::ktInteger, &TSysConfig::CheckForNewsInterval, DefI(1)},
    {kNumerics, "TimeOfInactivity", T::ktInteger, &TSysConfig::TimeOfInactivity, DefI(300000)},

    {kStructs, "OZStepLengthGT", T::ktSmallIntList, &TSysConfig::OZSchrittweiteGT, DefI(10), kfNoStream},
    {kStructs, "LktStepLengthGT", T::ktSmallIntList, &TSysConfig::LktSchrittweiteGT, DefI(10), kfNoStream},
    {kStructs, "BTStepLengthGT", T::ktSmallIntList, &TSysConfig::BTSchrittweiteGT, DefI(10), kfNoStream},
    {kStructs, "KatOZStepLengthGT", T::ktSmallIntList, &TSysConfig::KatOZSchrittweiteGT, DefI(10), kfNoStream},
    {kStructs, "OZAutoNumGT", T::ktBoolList, &TSysConfig::OZAutoNumGT, DefB(true), kfNoStream},
    {kStructs, "LktAutoNumGT", T::ktBoolList, &TSysConfig::LktAutoNumGT, DefB(true), kfNoStream},
    {kStructs, "BTAutoNumGT", T::ktBoolList, &TSysConfig::BTAutoNumGT, DefB(true), kfNoStream},
    {kStructs, "KatOZAutoNumGT", T::ktBoolList, &TSysConfig::KatOZAutoNumGT, DefB(true), kfNoStream},
    {kStructs, "LktGTFormular", T::ktStringList, &TSysConfig::LktGTFormular, DefT(""), kfNoStream},
    {kStructs, "LktGTFormularAuto", T::ktBoolList, &TSysConfig::LktGTFormularAuto, DefB(false), kfNoStream},

    {kStrings, "OZFormat", T::ktString, &TSysConfig::OZFormat, DefT("11.22.PPPP")},
    {kStrings, "LandesWaeEinheit", T::ktString, &TSysConfig::LandesWaeEinheit, DefT("DEM")},
    {kStrings, "EuroWaeEinheit", T::ktString, &TSysConfig::EuroWaeEinheit, DefT("EUR")},
    {kStrings, "VertragFormat", T::ktString, &TSysConfig::VertragFormat, DefT("{*LNR*}-{*MM*}-{*JJJJ*}")},
    {kStrings, "Absender", T::ktString, &TSysConfig::Absender, DefT("")},
    {kStrings, "BidCompany", T::ktString, &TSysConfig::sBidCompany, DefT("")},
    {kStrings, "Version", T::ktString, &TSysConfig::Version, DefT("70"), kfNoRead},
    {kStrings, "UserPasswort", T::ktCustom, {}, {}, kfNoRead, EmptyText},
    {kStrings, "BidHost", T::ktString, &TSysConfig::sBidHost, DefT(kDefaultBidHost)},
    {kStrings, "LktFormat", T::ktString, &TSysConfig::LktFormat, {}, kfComputedDefault},
    {kStrings, kUserAdminPasswordKey, T::ktCustom, {}, {}, 0, AdminPasswordText},
    {kStrings, "RechnungFormat", T::ktString, &TSysConfig::RechnungFormat, DefT("{*%5.5+*}-{*MM*}-{*JJJJ*}")},
    {kStrings, "BTFormat", T::ktString, &TSysConfig::BTFormat, DefT("11.22.33.BB.TT")},
    {kStrings, "UserInf", T::ktString, &TSysConfig::UserInf, DefT("")},
    {kStrings, "UserOrt", T::ktString, &TSysConfig::UserOrt, DefT("")},
    {kStrings, "ExcptSmtpServer", T::ktString, &TSysConfig::ExcptSmtpServer, DefT("")},
    {kStrings, "ExcptSmtpMailFrom", T::ktString, &TSysConfig::ExcptSmtpMailFrom, DefT("")},
    {kStrings, "ExcptSmtpAccount", T::ktString, &TSysConfig::ExcptSmtpAccount, DefT("")},
    {kStrings, "ExcptSmtpPassword", T::ktString, &TSysConfig::ExcptSmtpPassword, DefT("")},
    {kStrings, "iPinAccount", T::ktString, &TSysConfig::iPinAccount, DefT("")},
    {kStrings, "iPinPassword", T::ktString, &TSysConfig::iPinPassword, DefT("")},
    {kStrings, "ProjektFormat", T::ktString, &TSysConfig::ProjektFormat, DefT("{*JJJJ*}-{*MM*}-{*&5.5+*}")},
    {kStrings, "ExcelBidderColorEven", T::ktColor, &TSysConfig::ExcelBidderColorEven, DefI(0xA9A9A9)},
    {kStrings, "ExcelBidderColorOdd", T::ktColor, &TSysConfig::ExcelBidderColorOdd, DefI(0xDCDCDC)},
    {kStrings, "ExcelRevisionColor", T::ktColor, &TSysConfig::ExcelRevisionColor, DefI(clYellow)},
    {kStrings, "OrvelleUrl", T::ktString, &TSysConfig::OrvelleUrl, DefT(kDefaultOrvelleUrl), kfNoWrite},
    {kStrings, "AuthorityUrl", T::ktString, &TSysConfig::AuthorityUrl, DefT(kDefaultAuthorityUrl), kfNoWrite},

    {kStructs, "CADProgID", T::ktString, &TSysConfig::FCadProgID, DefT(""), kfNoStream},
    {kStructs, "CADInterface", T::ktByte, &TSysConfig::CADInterfaceByte, DefI(0)},
    {kStructs, "CADVersion", T::ktByte, &TSysConfig::CadVersionByte, DefI(0)},
    {kStructs, "Urtextpasswort", T::ktCustom, {}, {}, 0, UrtextpasswortText, TakeUrtextpasswort},
    {kStructs, "AnzeigeWae", T::ktByte, &TSysConfig::AnzeigeWae, DefI(0)},
    {kStructs, "BasisWae", T::ktByte, &TSysConfig::BasisWae, DefI(0)},

    {kSql, "LoginPrompt", T::ktBool, &TSysConfig::LoginPrompt, DefB(false)},
    {kSql, "Protocol", T::ktString, &TSysConfig::Protocol, DefT("")},
    {kSql, "Catalog", T::ktString, &TSysConfig::Catalog, DefT("")},
    {kSql, "Database", T::ktString, &TSysConfig::Database, DefT("")},
    {kSql, "HostName", T::ktString, &TSysConfig::HostName, DefT("")},
    {kSql, "Port", T::ktInteger, &TSysConfig::Port, DefI(0)},
    {kSql, "Properties", T::ktString, &TSysConfig::Properties, DefT("")},
    {kSql, "User", T::ktString, &TSysConfig::User, DefT("")},
    {kSql, kSqlPasswordKey, T::ktCustom, {}, {}, 0, SqlPasswordText},
    {kSql, "Logfile", T::ktString, &TSysConfig::Logfile, DefT("")},
    {kSql, "Logging", T::ktBool, &TSysConfig::Logging, DefB(false)},
    {kSql, "ScriptFile", T::ktString, &TSysConfig::ScriptFile, DefT("")},
    {kSql, "LibraryLocation", T::ktString, &TSysConfig::LibraryLocation, DefT("")},

    {kCadOptions, "KWCadLktImpUseBEZR", T::ktBool, &TSysConfig::KWCadLktImpUseBEZR, DefB(false)},
    {kCadOptions, "KWCadLktImpZeichenstile", T::ktBool, &TSysConfig::KWCadLktImpZeichenstile, DefB(true)},
    {kCadOptions, "KWCadLktImpRohbau", T::ktBool, &TSysConfig::KWCadLktImpRohbau, DefB(true)},
    {kCadOptions, "KWCadLktImpUpdateAll", T::ktBool, &TSysConfig::KWCadLktImpUpdateAll, DefB(true)},
    {kCadOptions, "KWCadLktImpAusbau", T::ktBool, &TSysConfig::KWCadLktImpAusbau, DefB(true)},
    {kCadOptions, "KWCadLktImpOnlyAssignedFreeStruct", T::ktBool, &TSysConfig::KWCadLktImpOnlyAssignedFreeStruct,
     DefB(true)},
    {kCadOptions, "KWCadLktImpAddUserVars", T::ktBool, &TSysConfig::KWCadLktImpAddUserVars, DefB(false)},
    {kCadOptions, "KWCadLktImpOnlyVisibleLayer", T::ktBool, &TSysConfig::KWCadLktImpOnlyVisibleLayer, DefB(false)},
    {kCadOptions, "KWCadLktImpUseStructDef", T::ktCustom, &TSysConfig::KWCadLktImpUseStructDef, DefI(1), 0,
     [](const TSysConfig& c) -> std::optional<std::string> { return std::to_string(c.KWCadLktImpUseStructDef); },
     TakeStructDef},

    {kRunOnce, kQOfficeGuidConvertKey, T::ktBool, &TSysConfig::QOfficeGUIDConvert, DefB(false), 0, nullptr, nullptr,
     &BuildProfile::qofficeGuidConvertInRunOnce, true},
};

// The rows without the [SQL] section, and the [SQL] rows alone.
std::vector<K> RowsWhere(bool sql) {
    std::vector<K> rows;
    // The inner comparison is true for an [SQL] row, and a row is kept when that matches the
    // argument. Table order is preserved, which WriteToIni needs to split the result at the first
    // [KWCadOptions] row.
    for (const K& k : kSysKeys)
        if ((std::strcmp(k.Section, kSql) == 0) == sql) rows.push_back(k);
    return rows;
}

// The stream text's section order ([RunOnce] only where a row lives there).
std::vector<std::string> StreamSections() {
    // This order differs from the table, where some [Structs] rows stand before [Strings] and
    // others after it; here every section is named once.
    std::vector<std::string> order = {kFlags, kNumerics, kStrings, kStructs, kSql, kCadOptions};
    if (CurrentBuildProfile().qofficeGuidConvertInRunOnce) order.push_back(kRunOnce);
    return order;
}

// A run of bytes, each the character of its code (Latin-1), trimmed of blanks and controls.
std::string Latin1Trimmed(const uint8_t* bytes, size_t n) {
    // The kept range runs from b up to but not including e. Bytes up to 0x20 fall away at both
    // ends, zero padding included, while inner ones stay. When the whole field is blank, b meets e
    // and the result is empty.
    size_t b = 0;
    size_t e = n;
    while (b < e && bytes[b] <= ' ') ++b;
    while (e > b && bytes[e - 1] <= ' ') --e;
    std::string out;
    // Each byte is a code point of its own, so 0xE4 comes out as the two UTF-8 bytes 0xC3 0xA4.
    for (size_t i = b; i < e; ++i) AppendUtf8(out, bytes[i]);
    return out;
}

// Recognises the process-type switch that Chromium passes to its child processes; SetDefaults runs
// each command-line parameter through it.
bool IsChromiumParameter(const std::string& p) {
    if (p.size() < 2 || (p[0] != '-' && p[0] != '/')) return false;
    const size_t eq = p.find('=');
    if (eq == std::string::npos) return false;
    // The compared piece starts after the first character and includes the '='. For
    // "--type=renderer" eq is 6, and the six characters from index 1 are "-type=", a match;
    // "-type=x" yields "type=" and does not match.
    return SameText(std::string_view(p).substr(1, eq), "-type=");
}

}  // namespace

// Another program ID makes the interface and version chosen for the previous one invalid, so both
// go back to none. A caller setting all three must therefore set the ID first. Setting the same ID
// again changes nothing. Loading fills the field through the table and not through this method, so
// a loaded interface and version are not wiped.
void TSysConfig::SetCADProgID(const std::string& Value) {
    if (Value == FCadProgID) return;
    FCadProgID = Value;
    SetCADInterface(TCADInterface::ciNone);
    SetCadVersion(TCadVersion::cvNone);
}

// Packs the import switches into a record returned by value; changes to it take effect only when
// it is handed back through SetKWCadLktImpParams. LktAbgleich travels along but has no row in the
// key table, so it is not stored with the others and starts as true after SetDefaults.
THalderLktImportParams TSysConfig::KWCadLktImpParams() const {
    THalderLktImportParams p{};
    p.LktAbgleich = LktAbgleich;
    p.KWCadLktImpRohbau = KWCadLktImpRohbau;
    p.KWCadLktImpUpdateAll = KWCadLktImpUpdateAll;
    p.KWCadLktImpAusbau = KWCadLktImpAusbau;
    p.KWCadLktImpOnlyAssignedFreeStruct = KWCadLktImpOnlyAssignedFreeStruct;
    p.KWCadLktImpAddUserVars = KWCadLktImpAddUserVars;
    p.KWCadLktImpOnlyVisibleLayer = KWCadLktImpOnlyVisibleLayer;
    // The field is a plain byte because the ini row stores the number; only here does it become
    // the enum.
    p.KWCadLktImpUseStructDef = static_cast<TUseStructDef>(KWCadLktImpUseStructDef);
    p.KWCadLktImpUseBEZR = KWCadLktImpUseBEZR;
    p.KWCadLktImpZeichenstile = KWCadLktImpZeichenstile;
    return p;
}

// Counterpart of KWCadLktImpParams: a switch added to the record needs a line in both methods, or
// it gets lost on the way there or back. The switches are wrapped in the record and unpacked with
// value(), while the structure choice is an enum and needs a cast.
void TSysConfig::SetKWCadLktImpParams(const THalderLktImportParams& Value) {
    LktAbgleich = Value.LktAbgleich.value();
    KWCadLktImpRohbau = Value.KWCadLktImpRohbau.value();
    KWCadLktImpUpdateAll = Value.KWCadLktImpUpdateAll.value();
    KWCadLktImpAusbau = Value.KWCadLktImpAusbau.value();
    KWCadLktImpOnlyAssignedFreeStruct = Value.KWCadLktImpOnlyAssignedFreeStruct.value();
    KWCadLktImpAddUserVars = Value.KWCadLktImpAddUserVars.value();
    KWCadLktImpOnlyVisibleLayer = Value.KWCadLktImpOnlyVisibleLayer.value();
    KWCadLktImpUseStructDef = static_cast<uint8_t>(Value.KWCadLktImpUseStructDef);
    KWCadLktImpUseBEZR = Value.KWCadLktImpUseBEZR.value();
    KWCadLktImpZeichenstile = Value.KWCadLktImpZeichenstile.value();
}

std::string TSysConfig::SysDir() const { return ConfigSubFolder(FSyskonPath, kSysFolderName); }

std::string TSysConfig::ConfigFileName() { return ConfigFilePath(SysDir(), kSysIniName); }

// An empty folder name and an existing folder both pass without action. Creation is tried only for
// a missing folder, and only its failure throws.
void TSysConfig::CreateDirectories() {
    const std::string dir = SysDir();
    if (!dir.empty() && !fileDirectoryExists(dir) && !fileForceDirectories(dir)) {
        throw EAvaConfigError(kUnableToCreateDirectory);
    }
}

// The table defaults come first; after them come the fields the table cannot supply. These are the
// ones handled by custom rows and those marked kfComputedDefault, whose value depends on the
// running program, the edition or the system language. A new row with that mark needs its
// assignment in this method.
void TSysConfig::SetDefaults() {
    ApplyConfigDefaults<TSysConfig>(*this, kSysKeys);
    LktAbgleich = true;
    FCadProgID.clear();
    UserPasswort.clear();
    Urtextpasswort = {};
    Password.clear();
    IsChromiumProcess = false;
    // Counts from 1, since parameter 0 is the program itself. One match is enough: once the flag
    // is set, the remaining parameters are no longer examined and cannot clear it.
    for (int i = 1; i <= ParamCount(); ++i) IsChromiumProcess = IsChromiumProcess || IsChromiumParameter(ParamStr(i));
    goREB = CurrentModul != t_Modul::Tessly;
    // Has to follow the line above, whose result it copies: both are false in the Tessly module
    // and true elsewhere.
    LktVariablesQty = goREB;
    LktFormat = IsDunmarEdition() ? "1.22.RRR" : "11.22.33.RR";
    // Both data languages start from the user's system locale; the second is a copy of the first,
    // so they differ only once a load or an edit changes one of them.
    DatenSprache1 = static_cast<int16_t>(ModulLanguageFromLCID(GetUserDefaultLCID()));
    Datensprache2 = DatenSprache1;
    UserAdminPW = GetDefaultAdminPassword();
}

// Other kinds are ignored without an error. dkDefault is among them, although DoSave writes the
// file for it.
void TSysConfig::DoLoad(TDirectoryKind Kind) {
    if (Kind == TDirectoryKind::dkALL || Kind == TDirectoryKind::dkSys) LoadFile(ConfigFileName());
}

void TSysConfig::DoSave(TDirectoryKind Kind) {
    if (Kind == TDirectoryKind::dkALL || Kind == TDirectoryKind::dkSys || Kind == TDirectoryKind::dkDefault) {
        SaveToFile(ConfigFileName(), kSysConfigTyp);
    }
}

void TSysConfig::LoadFromStream(std::istream& Stream) {
    // The size test must come first, because a binary record and a text need different readers.
    // PostProcess follows either branch, and it also runs when LoadText has turned the text away
    // because of its type.
    if (IsLegacyRecord(Stream, kLegacyGlobalsRecordSize)) {
        LoadLegacyRecord(Stream);
    } else {
        LoadText(Stream);
    }
    PostProcess();
}

// Copies the fixed binary layout field by field. Settings that the record does not hold, such as
// the mail server, the SQL connection or the CAD import switches, keep the values they had before
// the call.
void TSysConfig::LoadLegacyRecord(std::istream& Stream) {
    const auto r = ReadLegacyRecord<LegacyGlobalsRecord>(Stream);
    Version = LegacyText(r.Version);
    Absender = LegacyText(r.Absender);
    // These are bare byte arrays, so the full array length is passed and trimming removes the
    // padding: 'A', 'b', 0, 0 gives "Ab".
    for (int i = 0; i < 3; ++i) Urtextpasswort[i] = Latin1Trimmed(r.Urtextpasswort[i], sizeof r.Urtextpasswort[i]);
    UserPasswort = LegacyText(r.UserPasswort);
    Mwst = ValidDouble(kLegacyDoubleEps, r.Mwst);
    Baukostenindex = ValidDouble(kLegacyDoubleEps, r.Baukostenindex);
    CodeUmwandlung = r.CodeUmwandlung.value();
    LoginStyle = r.LoginStyle;
    LandesWaeEinheit = LegacyText(r.LandesWaeEinheit);
    EuroWaeEinheit = LegacyText(r.EuroWaeEinheit);
    LandesWaeGenauigkeit = r.LandesWaeGenauigkeit;
    EuroWaeGenauigkeit = r.EuroWaeGenauigkeit;
    BasisWae = r.BasisWae;
    AnzeigeWae = r.AnzeigeWae;
    EuroFaktor = ValidDouble(kLegacyDoubleEps, r.EuroFaktor);
    AutoSaveIntervallLvPos = r.AutoSaveIntervallLvPos;
    AllwaysTextergaenzungBold = r.AllwaysTextergaenzungBold.value();
    RundenWaehrung = r.RundenWaehrung.value();
    IdAdrAN = r.IdAdrAN;
    VertragFormat = LegacyText(r.VertragFormat);
    RechnungFormat = LegacyText(r.RechnungFormat);
    LktFormat = LegacyText(r.LktFormat);
    BTFormat = LegacyText(r.BTFormat);
    OZFormat = LegacyText(r.OZFormat);
    LktSchrittweite = r.LktSchrittweite;
    BTSchrittweite = r.BTSchrittweite;
    OZSchrittweite = r.OZSchrittweite;
    LktAutoNum = r.LktAutoNum.value();
    BTAutoNum = r.BTAutoNum.value();
    OZAutoNum = r.OZAutoNum.value();
    ShowWaeZero = r.ShowWaeZero.value();
    sBidHost = LegacyText(r.sBidHost);
    sBidCompany = LegacyText(r.sBidCompany);
    AlleCadVariableEinsetzen = r.AlleCadVariableEinsetzen.value();
    bUseAliasList = r.bUseAliasList.value();
    IdBasisWae = r.IdBasisWae;
    IdAnzeigeWae = r.IdAnzeigeWae;
    RoundInput = r.RoundInput.value();
    UseAnzeigeWaeGenauigkeit = r.UseAnzeigeWaeGenauigkeit.value();
    AnzeigeWaeGenauigkeit = r.AnzeigeWaeGenauigkeit;
    UseKatCode = r.useKatCode.value();
    UseKatOZ = r.useKatCode.value();
    UserAdminPW = LegacyText(r.UserAdminPW);
    UserSelectedProjekte = r.UserSelectedProjekte.value();
    DontAutoLiveUpdate = r.DontAutoLiveUpdate.value();
    UseLongKT = r.UseLongKT;
    DatenSprache1 = r.DatenSprache1;
    Datensprache2 = r.Datensprache2;
    // Goes to the raw byte like the version further down. The record has no program ID, so
    // FCadProgID stays as it was.
    CADInterfaceByte = r.CADInterface;
    REBVersion = r.REBVersion;
    CadVersionByte = r.CadVersion;
    goREB = r.goREB.value();
}

// The order matters: table rows first, then the two passwords whose rows have no reading function,
// and last the change of tax rate, which needs the loaded rates and date.
void TSysConfig::LoadText(std::istream& Stream) {
    const TConfigText text(Stream);
    // A missing type key counts as empty. A text of another type ends the load before any field
    // has been changed.
    if (text.Value(kConfigTypKey).value_or("") != kSysConfigTyp) return;
    // Where the build sets sqlAdminOnly, only an administrator gets the SQL values; elsewhere they
    // are loaded for every user, and the rights are not even asked for. Writing follows WritesSql
    // in every build.
    const bool readsSql = !CurrentBuildProfile().sqlAdminOnly || WritesSql();
    if (readsSql) {
        LoadConfigKeys<TSysConfig>(*this, kSysKeys, text);
    } else {
        // Leaving the [SQL] rows out lets those fields keep what they held, instead of resetting
        // them.
        LoadConfigKeys<TSysConfig>(*this, RowsWhere(false), text);
    }
    // The current key wins as soon as it has content. If that content cannot be unescaped, the
    // password stays as it was and the old key is not consulted.
    if (const auto admin = text.Value(kUserAdminPasswordKey); admin && !admin->empty()) {
        if (auto plain = UnescapedValue(*admin, kUserAdminPasswordKey)) UserAdminPW = *plain;
    } else {
        SetValue(UserAdminPW, text.Value(kOldUserAdminPasswordKey).value_or(""), UserAdminPW);
    }
    // readsSql is tested again because this password is fetched here and not by its table row, so
    // dropping the [SQL] rows above would not keep it out.
    if (const auto password = text.Value(kSqlPasswordKey); readsSql && password && !password->empty()) {
        // Unescaping yields the scrambled text, and a second pass through ScrambleText turns it
        // back into the plain one. This relies on that function being its own inverse.
        if (auto scrambled = UnescapedValue(*password, kSqlPasswordKey)) Password = ScrambleText(*scrambled);
    }
    // Dates are numbers in year-month-day order, so comparing them as integers is enough: with the
    // default 20070101, the day 20061231 keeps Mwst and 20070101 already switches. The new rate
    // replaces Mwst in the object, so the next save stores it under both keys. An old binary
    // record does not pass through here and keeps its own rate.
    if (TodayAsInt() >= MwstNeuDatum) Mwst = MwstNeu;
}

// The steps build on each other: Absender has to be complete before an empty sBidCompany is filled
// from it.
void TSysConfig::PostProcess() {
    if (!UserInf.empty()) {
        // Merges two separate settings into one: "Muster" and "Berlin" become "Muster, Berlin".
        Absender = UserInf + ", " + UserOrt;
        // Emptied so that the next save stores no name here; otherwise each later load would again
        // overwrite an Absender edited in the meantime.
        UserInf.clear();
        UserOrt.clear();
    }
    // Only the exact text "DEM" is replaced in the Euro unit; the national unit, whose default is
    // "DEM", is left alone.
    if (EuroWaeEinheit == "DEM") EuroWaeEinheit = "EUR";
    if (sBidCompany.empty()) sBidCompany = Absender;
    // Covers both ways of loading, for example an old record whose password field is blank, so the
    // password is not left empty after a load.
    if (UserAdminPW.empty()) UserAdminPW = GetDefaultAdminPassword();
}

// Asks for the current user's rights on each call and keeps no answer. LoadText uses the same test
// for reading in builds with sqlAdminOnly.
bool TSysConfig::WritesSql() const {
    TSystemInfo* info = SystemInfo();
    return info->CurrentUser().IsAdministrator();
}

void TSysConfig::WriteToIni(TCustomIniFile& Ini, const std::string& ConfigTyp) {
    if (ConfigTyp != kSysConfigTyp) return;
    // Must live until the last write: cadOptions and both spans point into this vector.
    const std::vector<K> rows = RowsWhere(false);
    // [SQL] stands between [Strings]/[Structs] and [KWCadOptions].
    const auto cadOptions = std::find_if(rows.begin(), rows.end(),
                                         [](const K& k) { return std::strcmp(k.Section, kCadOptions) == 0; });
    WriteConfigKeys<TSysConfig>(*this, std::span(rows.begin(), cadOptions), Ini);
    // For other users the section is neither written nor deleted, so the connection an
    // administrator has stored stays in the file.
    if (WritesSql()) {
        const std::vector<K> sql = RowsWhere(true);
        WriteConfigKeys<TSysConfig>(*this, sql, Ini);
    }
    // Runs to the end of the table and so also covers the [RunOnce] row behind the CAD options.
    WriteConfigKeys<TSysConfig>(*this, std::span(cadOptions, rows.end()), Ini);
    // A key that moved between the profiles is left in one section only.
    Ini.DeleteKey(CurrentBuildProfile().qofficeGuidConvertInRunOnce ? kFlags : kRunOnce, kQOfficeGuidConvertKey);
    Ini.DeleteKey(kNumerics, kOldNewsCheckDateKey);
    // The deletions follow the writes because the table run may just have written these keys; done
    // earlier, they would have no lasting effect.
    if (FCadProgID.empty()) Ini.DeleteKey(kStructs, "CADProgID");
    // Interface and version are treated as a pair: for the values 0 and 1 both keys are removed,
    // from 2 upwards both stay.
    if (CADInterfaceByte < 2) {
        Ini.DeleteKey(kStructs, "CADInterface");
        Ini.DeleteKey(kStructs, "CADVersion");
    }
    // Comes last, so that a form reacting to the message finds all keys written and the outdated
    // ones removed.
    BroadcastToForms(kSysConfigWrittenMessage, 0, 0, 0);
}

void TSysConfig::SaveToStream(std::ostream& Stream, const std::string& ConfigTyp) {
    if (ConfigTyp != kSysConfigTyp) return;
    // Rows and section names are filtered by the same rights test, so that [SQL] is either present
    // in both lists or absent from both.
    const std::vector<K> rows = WritesSql() ? std::vector<K>(std::begin(kSysKeys), std::end(kSysKeys)) : RowsWhere(false);
    std::vector<std::string> sections;
    // The order of this list comes from StreamSections and not from the table.
    for (const std::string& s : StreamSections())
        if (s != kSql || WritesSql()) sections.push_back(s);
    TStrings lines;
    StreamConfigKeys<TSysConfig>(*this, rows, sections, lines);
    WriteConfigLines(Stream, lines);
}

// Reads the file on every call and keeps no copy in the object, so a number stored by another
// process shows up at the next call. The result is 0 in a build without the counter and also when
// the key is missing.
int32_t TSysConfig::ProjektCounter() {
    if (!CurrentBuildProfile().projektCounter) return 0;
    const std::string name = ConfigFilePath(SysDir(), kProjektCounterFileName);
    TKwMemIniFile ini(name);
    return ini.ReadInteger(kNumerics, kProjektCounterKey, 0);
}

// Changes this single key in its own file, apart from the saving of the other settings. Without
// the counter in the build profile the call has no effect.
void TSysConfig::SetProjektCounter(int32_t Value) {
    if (!CurrentBuildProfile().projektCounter) return;
    const std::string name = ConfigFilePath(SysDir(), kProjektCounterFileName);
    const std::string text = std::to_string(Value);
    // Works on the document ProfileUpdate hands in, not on a value read earlier, and returns
    // whether it changed anything. A missing or non-numeric entry counts as 0: setting 0 leaves it
    // alone, while setting 5 replaces it.
    auto change = [&](ProfileDocument& doc) {
        int32_t stored = 0;
        const auto current = doc.ReadString(kNumerics, kProjektCounterKey);
        if (!current || !TryStrToInt(*current, stored)) stored = 0;
        if (stored == Value) return false;
        doc.Write(kNumerics, std::string(kProjektCounterKey), text);
        return true;
    };
    // A reader holds the file only for one read: a busy file is tried again, as ini writes are.
    int code = 0;
    // Attempt 0 runs at once and attempts 1 to 4 each wait first, which makes at most five tries
    // with four pauses. Any result other than a sharing violation, success included, ends the
    // loop.
    for (int attempt = 0; attempt <= kProjektCounterRetries; ++attempt) {
        if (attempt) SleepMs(kIniWriteRetryWaitMs);
        // A missing file holds no counter, which stands for 0: only another value creates it.
        code = ProfileUpdate(name, change, Value != 0);
        if (code != kProfileErrSharingViolation) break;
    }
    // With the value 0 a missing file is already the wanted state. For another value the file was
    // to be created, so the same code is then a real failure and goes on to the throw.
    if (code == kProfileErrFileNotFound && Value == 0) return;
    // A file still busy after the last try ends up here as well, with the sharing violation as its
    // code.
    if (code != 0) throw EAvaConfigError(SysErrorMessage(static_cast<uint32_t>(code)));
}

}  // namespace kw

/*
 * Moves a user's settings between the object and its ini file, a stream or one of two older binary
 * records. The table kUserKeys names section, key, type, field and default of the settings, and
 * setting defaults, loading text and both ways of saving all walk it. Values that are no plain
 * field go through conversion functions, or through a Get function alone while LoadText does the
 * reading. A change of user sets the defaults first and then loads the file over them, since the
 * loaders may leave fields untouched. Text is read and written only under the configuration type
 * kUserConfigTyp.
 */
#include "c_UserConfig.h"

#include <cstddef>
#include <istream>
#include <ostream>

#include "ConfigLegacyRecords.h"
#include "EscapedString.h"
#include "Format.h"
#include "KwTextConvert.h"
#include "Locale.h"
#include "QUtils.h"
#include "QUtils_Modul.h"
#include "TextCodec.h"
#include "UiHook.h"
#include "SameText.h"

namespace kw {

namespace {

using K = TConfigKey<TUserConfig>;
using T = TConfigKeyType;

constexpr const char* kDirectories = "Directories";
constexpr const char* kDataPrint = "DataPrint";
constexpr const char* kFlags = "Flags";
constexpr const char* kGui = "GUI";
constexpr const char* kStrings = "Strings";
constexpr const char* kModulOptions = "ModulOptions";
// This key and the two check-list keys below are used by a table row and again by LoadText. The
// shared constant keeps the written and the read name the same.
constexpr const char* kBarFileKey = "BarFile";
// Has no row in the table: LoadText reads it as a fallback for lastAccess_Date and
// lastAccess_Time, and WriteToIni deletes it.
constexpr const char* kOldLastAccessKey = "lastAccess_Datum";
constexpr const char* kActiveChecksKey = "ActiveBoQChecks";
constexpr const char* kChecksKey = "BoQChecks";
constexpr const char* kAccountKey = "OrvelleAccountInfo";

// Presents one member of the ShowCharOptions set as a key of its own. The option is a template
// argument, so that each table row gets its own function without further data.
template <TShowCharOption O>
std::optional<std::string> ShowCharText(const TUserConfig& c) {
    return std::string(c.ShowCharOptions.Contains(O) ? "1" : "0");
}

template <TShowCharOption O>
void TakeShowChar(TUserConfig& c, const std::optional<std::string>& text) {
    // Starts from the option's present state and hands it on as the fallback too, so a missing
    // key, passed as empty text, need not switch the option off.
    bool on = c.ShowCharOptions.Contains(O);
    TBaseConfig::SetValue(on, text.value_or(""), on);
    if (on) {
        c.ShowCharOptions.Include(O);
    } else {
        c.ShowCharOptions.Exclude(O);
    }
}

// A client password as stored: scrambled, then escaped.
template <std::string TUserConfig::*Field>
std::optional<std::string> ClientPasswordText(const TUserConfig& c) {
    // TakeClientPassword undoes these two steps in the reverse order; a change here has to be
    // matched there, or stored passwords no longer load.
    return StrToEscaped(TBaseConfig::ScrambleText(c.*Field));
}

template <std::string TUserConfig::*Field, const char* Key>
void TakeClientPassword(TUserConfig& c, const std::optional<std::string>& text) {
    // A missing or empty value keeps the password already in the object. This is why SetDefaults
    // has to clear it before another user's file is loaded.
    if (!text || text->empty()) return;
    // The call that scrambled the text on saving also restores it, so the round trip depends on
    // ScrambleText being its own inverse. When the escaped form yields no value, the field stays
    // as it is.
    if (auto scrambled = TBaseConfig::UnescapedValue(*text, Key)) c.*Field = TBaseConfig::ScrambleText(*scrambled);
}

// These keys are arrays with static storage because they serve as template arguments of
// TakeClientPassword, where a string literal is not allowed.
constexpr char kDBDSBOClientPasswordKey[] = "DBDSBOClientPassword";
constexpr char kDBDBIMClientPasswordKey[] = "DBDBIMClientPassword";
constexpr char kSiradosClientPasswordKey[] = "SiradosClientPassword";
constexpr char kDBDSBOfflineOClientPasswordKey[] = "DBDSBOfflineOClientPassword";

// User and password share one stored value, so neither can be changed in the file without encoding
// both again.
std::optional<std::string> AccountText(const TUserConfig& c) {
    return TBaseConfig::EncodeUserPassword(c.OrvelleUser, c.OrvellePassword);
}

// An empty or missing value leaves both fields alone, as with the client passwords.
void TakeAccount(TUserConfig& c, const std::optional<std::string>& text) {
    if (text && !text->empty()) TBaseConfig::DecodeUserPassword(*text, c.OrvelleUser, c.OrvellePassword);
}

// The rows using these three functions have no Set function, because reading them takes more than
// one key: the bar file has a second key to fall back on, and the two check lists are completed
// against each other at the end of LoadText.
std::optional<std::string> ActiveChecksText(const TUserConfig& c) { return TUserConfig::LvChecksToText(c.LvCheckActives); }
std::optional<std::string> ChecksText(const TUserConfig& c) { return TUserConfig::LvChecksToText(c.LvChecks); }
std::optional<std::string> BarFileText(const TUserConfig& c) { return c.BarFile; }

// The keys in the order they are written. Rows with kfComputedDefault get their default in
// SetDefaults; custom rows without Set are read by LoadText itself.
const K kUserKeys[] = {
    {kDirectories, "Objektvorgabe", T::ktString, &TUserConfig::Objektvorgabe, DefT("")},
    {kDataPrint, "DataPrintPath", T::ktString, &TUserConfig::DataPrintPath, DefT("")},
    {kDataPrint, "DataPrintSelection", T::ktInteger, &TUserConfig::DataPrintSelection, DefI(0)},
    {kFlags, "ShowInfoStatus", T::ktBool, &TUserConfig::ShowInfoStatus, DefB(true)},
    {kFlags, "FractalValues", T::ktBool, &TUserConfig::FractalValues, DefB(false)},
    {kFlags, "NoCalcLocking", T::ktBool, &TUserConfig::NoAufmassSperre, DefB(false)},
    {kFlags, "AllwaysMaximized", T::ktBool, &TUserConfig::AllwaysMaximized, DefB(false)},
    {kFlags, "ButFlat", T::ktBool, &TUserConfig::ButFlat, DefB(true)},
    {kFlags, "UseUndoRedo", T::ktBool, &TUserConfig::UseUndoRedo, DefB(true)},
    {kFlags, "HiddenMenu", T::ktBool, &TUserConfig::HiddenMenu, DefB(false)},
    {kFlags, "FixDockSize", T::ktBool, &TUserConfig::FixDockSize, DefB(true)},
    {kFlags, "DblClk2Edit", T::ktBool, &TUserConfig::DblClk2Edit, DefB(false)},
    {kFlags, "Splitter", T::ktBool, &TUserConfig::Splitter, DefB(false)},
    {kFlags, "SaveOpenWindows", T::ktBool, &TUserConfig::SaveOpenWindows, DefB(true)},
    {kFlags, "ShortContextMenu", T::ktBool, &TUserConfig::ShortContextMenu, DefB(true)},
    {kFlags, "UPosFromKat", T::ktBool, &TUserConfig::UPosFromKat, DefB(false)},
    {kFlags, "saveZeile", T::ktBool, &TUserConfig::saveZeile, DefB(true)},
    {kFlags, "saveDeskops", T::ktBool, &TUserConfig::SaveDesktops, DefB(false)},
    {kFlags, "AllwaysOwnBP", T::ktBool, &TUserConfig::AllwaysOwnBP, DefB(false)},
    {kFlags, "HideNav", T::ktBool, &TUserConfig::HideNav, DefB(false)},
    {kFlags, "HideKopf", T::ktBool, &TUserConfig::HideKopf, DefB(false)},
    {kFlags, "SaveFeldOnEscape", T::ktBool, &TUserConfig::SaveFeldOnEscape, DefB(true)},
    {kFlags, "DBDXmlOnline", T::ktBool, &TUserConfig::DBDXmlOnline, DefB(false)},
    {kFlags, "SubMenus", T::ktBool, &TUserConfig::SubMenus, DefB(false)},
    {kFlags, "coolBarAutoArrange", T::ktBool, &TUserConfig::coolBarAutoArrange, DefB(true)},
    {kFlags, "ButStatic", T::ktBool, &TUserConfig::ButStatic, DefB(false)},
    {kFlags, "LockControlAlt", T::ktBool, &TUserConfig::LockControlAlt, DefB(false)},
    {kFlags, "ShowBmpInTree", T::ktBool, &TUserConfig::ShowBmpInTree, DefB(true)},
    {kFlags, "savePos", T::ktBool, &TUserConfig::savePos, DefB(true)},
    {kFlags, "ShowAllTextChar", T::ktBool, &TUserConfig::ShowAllTextChar, DefB(true)},
    {kFlags, "AnfuegenNext", T::ktBool, &TUserConfig::AnfuegenNext, {}, kfComputedDefault},
    {kFlags, "DirectEdit", T::ktBool, &TUserConfig::DirectEdit, DefB(true)},
    {kFlags, "HideStatus", T::ktBool, &TUserConfig::HideStatus, DefB(false)},
    {kFlags, "CoolBarShowText", T::ktBool, &TUserConfig::CoolBarShowText, DefB(true)},
    {kFlags, "NextRawOnEnter", T::ktBool, &TUserConfig::NextRawOnEnter, DefB(true)},
    {kFlags, "UseDBDXml", T::ktBool, &TUserConfig::UseDBDXml, DefB(true)},
    {kFlags, "ListeScrollTrack", T::ktBool, &TUserConfig::ListeScrollTrack, DefB(true)},
    {kFlags, "LVCheck4Print", T::ktBool, &TUserConfig::LVCheck4Print, DefB(true)},
    {kFlags, "ShowQuickInfo", T::ktBool, &TUserConfig::ShowQuickInfo, DefB(true)},
    {kFlags, "TextDiff", T::ktBool, &TUserConfig::TextDiff, DefB(false)},
    {kFlags, "ShowCRLF", T::ktCustom, {}, {}, 0, ShowCharText<TShowCharOption::scoShowCRLF>,
     TakeShowChar<TShowCharOption::scoShowCRLF>},
    {kFlags, "ShowTab", T::ktCustom, {}, {}, 0, ShowCharText<TShowCharOption::scoShowTab>,
     TakeShowChar<TShowCharOption::scoShowTab>},
    {kFlags, "ShowSpc", T::ktCustom, {}, {}, 0, ShowCharText<TShowCharOption::scoShowSpc>,
     TakeShowChar<TShowCharOption::scoShowSpc>},
    {kFlags, "ShowBmCode", T::ktCustom, {}, {}, 0, ShowCharText<TShowCharOption::scoShowBmCode>,
     TakeShowChar<TShowCharOption::scoShowBmCode>},
    {kFlags, "SelektionsModus", T::ktInteger, &TUserConfig::SelektionsModus, DefI(1)},
    {kFlags, "WindowsKeys", T::ktInteger, &TUserConfig::WindowsKeys, DefI(1)},
    {kFlags, "LineBreak", T::ktInteger, &TUserConfig::LineBreak, DefI(0)},
    {kFlags, "DBDXmlVersion", T::ktInteger, &TUserConfig::DBDXMLVersion, DefI(-1)},
    {kFlags, "UIonEdit", T::ktInteger, &TUserConfig::UIonEdit, DefI(static_cast<int>(TUIOnEdit::oeFremdMaske))},
    {kFlags, "UserCounter", T::ktInteger, &TUserConfig::UserCounter, DefI(0)},
    {kFlags, "UseGtcConverter", T::ktBool, &TUserConfig::UseGtcConverter, DefB(true)},
    {kFlags, "DisableUndoWhileImport", T::ktBool, &TUserConfig::DisableUndoWhileImport, DefB(false)},
    {kGui, "AllCAD", T::ktChar, &TUserConfig::AllCAD, DefI('A')},
    {kGui, "NavWidth1", T::ktSmallInt, &TUserConfig::NavWidth1, DefI(-1)},
    {kGui, "NavWidth2", T::ktSmallInt, &TUserConfig::NavWidth2, DefI(-1)},
    {kGui, "BidUserID", T::ktString, &TUserConfig::BidUserID, DefT("")},
    {kGui, "BidPassword", T::ktString, &TUserConfig::BidPassword, DefT("")},
    {kStrings, kAccountKey, T::ktCustom, {}, {}, 0, AccountText, TakeAccount},
    {kGui, "cdrDatei", T::ktString, &TUserConfig::cdrDatei, DefT("standard")},
    {kGui, "AnzeigeWaehrung", T::ktInteger, &TUserConfig::AnzeigeWaehrung, {}, kfComputedDefault},
    {kGui, "Favorites", T::ktString, &TUserConfig::Favorites, DefT("")},
    {kGui, kBarFileKey, T::ktCustom, {}, {}, kfModuleKey, BarFileText},
    {kGui, "BarConfigToDesktop", T::ktBool, &TUserConfig::BarConfigToDesktop, DefB(true)},
    {kGui, "UseLargeIcons", T::ktBool, &TUserConfig::UseLargeIcons, DefB(false)},
    {kGui, "BarCustomizing", T::ktBool, &TUserConfig::BarCustomizing, DefB(false)},
    {kGui, "StandardBarCustomizing", T::ktBool, &TUserConfig::StandardBarCustomizing, DefB(false)},
    {kGui, "FullStdBarCustomizeDlg", T::ktBool, &TUserConfig::FullStdBarCustomizeDlg, DefB(false)},
    {kGui, "SaveOnlyDockPanel", T::ktBool, &TUserConfig::SaveOnlyDockPanel, DefB(true)},
    {kGui, "ClassicMenuConvert", T::ktBool, &TUserConfig::ClassicMenuConvert, DefB(false)},
    {kGui, "HintDuration", T::ktInteger, &TUserConfig::HintDuration, DefI(1)},
    {kGui, "HintTimeLow", T::ktInteger, &TUserConfig::HintTimeLow, DefI(500)},
    {kGui, "HintTimeMiddle", T::ktInteger, &TUserConfig::HintTimeMiddle, DefI(2500)},
    {kGui, "HintTimeHigh", T::ktInteger, &TUserConfig::HintTimeHigh, DefI(5000)},
    {kFlags, "NewOptionsDialog", T::ktBool, &TUserConfig::NewOptionsDialog, DefB(true)},
    {kModulOptions, "Main_goNeuheitenOnce", T::ktBool, &TUserConfig::Main_goNeuheitenOnce, DefB(false),
     kfModuleSection},
    {kModulOptions, "Main_Language", T::ktInteger, &TUserConfig::Main_Language, DefI(49), kfModuleSection},
    {kModulOptions, "Main_WMaxi", T::ktBool, &TUserConfig::Main_WMaxi, DefB(true), kfModuleSection},
    {kModulOptions, "Main_WPX", T::ktInteger, &TUserConfig::Main_WPX, DefI(0), kfModuleSection},
    {kModulOptions, "Main_WPY", T::ktInteger, &TUserConfig::Main_WPY, DefI(0), kfModuleSection},
    {kModulOptions, "Main_WPW", T::ktInteger, &TUserConfig::Main_WPW, {}, kfModuleSection | kfComputedDefault},
    {kModulOptions, "Main_WPH", T::ktInteger, &TUserConfig::Main_WPH, {}, kfModuleSection | kfComputedDefault},
    {kModulOptions, "lastAccess_LastUser", T::ktString, &TUserConfig::lastAccess_LastUser, DefT("(leer)"),
     kfModuleSection},
    {kModulOptions, "Jingle_File", T::ktString, &TUserConfig::Jingle_File, DefT(""), kfModuleSection},
    {kModulOptions, "Jingle_go", T::ktBool, &TUserConfig::Jingle_go, DefB(false), kfModuleSection},
    {kModulOptions, "lastAccess_Date", T::ktInteger, &TUserConfig::lastAccess_Date, DefI(0), kfModuleSection},
    {kModulOptions, "lastAccess_Time", T::ktInteger, &TUserConfig::lastAccess_Time, DefI(0), kfModuleSection},
    {kFlags, kActiveChecksKey, T::ktCustom, {}, {}, 0, ActiveChecksText},
    {kFlags, kChecksKey, T::ktCustom, {}, {}, 0, ChecksText},
    {kFlags, "BuildSumAlways", T::ktBool, &TUserConfig::BuildSumAlways, DefB(true)},
    {kFlags, "DBDSBOClient", T::ktBool, &TUserConfig::DBDSBOClient, DefB(false)},
    {kGui, "DBDSBOClientUser", T::ktString, &TUserConfig::DBDSBOClientUser, DefT("")},
    {kGui, kDBDSBOClientPasswordKey, T::ktCustom, {}, {}, 0, ClientPasswordText<&TUserConfig::DBDSBOClientPassword>,
     TakeClientPassword<&TUserConfig::DBDSBOClientPassword, kDBDSBOClientPasswordKey>},
    {kGui, "DBDSBOOfflineClientUser", T::ktString, &TUserConfig::DBDSBOOfflineClientUser, DefT(""), 0, nullptr,
     nullptr, &BuildProfile::dbdOffline},
    {kGui, kDBDSBOfflineOClientPasswordKey, T::ktCustom, {}, {}, 0,
     ClientPasswordText<&TUserConfig::DBDSBOfflineOClientPassword>,
     TakeClientPassword<&TUserConfig::DBDSBOfflineOClientPassword, kDBDSBOfflineOClientPasswordKey>,
     &BuildProfile::dbdOffline},
    {kFlags, "DBDBIMClient", T::ktBool, &TUserConfig::DBDBIMClient, DefB(false)},
    {kGui, "DBDBIMClientUser", T::ktString, &TUserConfig::DBDBIMClientUser, DefT("")},
    {kGui, kDBDBIMClientPasswordKey, T::ktCustom, {}, {}, 0, ClientPasswordText<&TUserConfig::DBDBIMClientPassword>,
     TakeClientPassword<&TUserConfig::DBDBIMClientPassword, kDBDBIMClientPasswordKey>},
    {kGui, "SiradosClientUser", T::ktString, &TUserConfig::SiradosClientUser, DefT("")},
    {kGui, kSiradosClientPasswordKey, T::ktCustom, {}, {}, 0,
     ClientPasswordText<&TUserConfig::SiradosClientPassword>,
     TakeClientPassword<&TUserConfig::SiradosClientPassword, kSiradosClientPasswordKey>},
    {kFlags, "ShowStringGrid", T::ktBool, &TUserConfig::ShowStringGrid, DefB(true)},
    {kFlags, "EditMzKTOnBG", T::ktBool, &TUserConfig::EditMzKTOnBG, DefB(false)},
    {kGui, "UserPreferedTextSize", T::ktInteger, &TUserConfig::UserPreferedTextSize, DefI(10), kfNoWrite},
};

// The one-byte flags of the 523-byte user record, at their offsets in the 524-byte record
// (all before byte 505, so inside the shorter record).
struct TLegacyUserFlag {
    // Indexes the raw bytes read by LoadLegacyFlags523, so it has to stay below
    // kLegacyUserRecord523Size.
    size_t Offset;
    bool TUserConfig::*Field;
};
// Takes offset and member from one name, which therefore has to be spelled the same in
// t_SyskonUser and in TUserConfig. A field renamed on one side alone no longer compiles.
#define KW_USER_FLAG(Field) TLegacyUserFlag{offsetof(t_SyskonUser, Field), &TUserConfig::Field}
// Lists only flags. Numbers and texts such as NavWidth1 or cdrDatei are taken from the longer
// record but not from the 523-byte one.
constexpr TLegacyUserFlag kLegacyUser523Flags[] = {
    KW_USER_FLAG(saveZeile),        KW_USER_FLAG(SaveDesktops),     KW_USER_FLAG(savePos),
    KW_USER_FLAG(ButStatic),        KW_USER_FLAG(ButFlat),          KW_USER_FLAG(CoolBarShowText),
    KW_USER_FLAG(coolBarAutoArrange), KW_USER_FLAG(ListeScrollTrack), KW_USER_FLAG(HideKopf),
    KW_USER_FLAG(HideStatus),       KW_USER_FLAG(Splitter),         KW_USER_FLAG(HideNav),
    KW_USER_FLAG(AllwaysMaximized), KW_USER_FLAG(SaveOpenWindows),  KW_USER_FLAG(LockControlAlt),
    KW_USER_FLAG(DblClk2Edit),      KW_USER_FLAG(UPosFromKat),      KW_USER_FLAG(ShowBmpInTree),
    KW_USER_FLAG(SubMenus),         KW_USER_FLAG(SaveFeldOnEscape), KW_USER_FLAG(AnfuegenNext),
    KW_USER_FLAG(UseDBDXml),        KW_USER_FLAG(DBDXmlOnline),     KW_USER_FLAG(ShowInfoStatus),
    KW_USER_FLAG(ShowAllTextChar),  KW_USER_FLAG(NextRawOnEnter),   KW_USER_FLAG(HiddenMenu),
    KW_USER_FLAG(AllwaysOwnBP),     KW_USER_FLAG(LVCheck4Print),    KW_USER_FLAG(UseUndoRedo),
    KW_USER_FLAG(FixDockSize),      KW_USER_FLAG(ShortContextMenu), KW_USER_FLAG(DirectEdit),
    KW_USER_FLAG(FractalValues),    KW_USER_FLAG(NoAufmassSperre),
};
#undef KW_USER_FLAG
// Guards the indexing in LoadLegacyFlags523 for this one field. A flag added to the list at a
// higher offset needs a check of its own.
static_assert(offsetof(t_SyskonUser, NoAufmassSperre) < kLegacyUserRecord523Size);

// Starts at 1, as the completing loop in LoadText does, so kind 0 is not part of the default sets.
TLvChecks AllKnownChecks() {
    TLvChecks all;
    for (size_t i = 1; i < kLvCheckKindCount; ++i) all.Include(static_cast<TLvCheckKind>(i));
    return all;
}

}  // namespace

// Accepts the indexes 0 to 47, the same range as the setter. For 48 and above the answer is false
// without the set being asked.
bool TUserConfig::GetLvCheckActive(uint8_t AIndex) const {
    return AIndex <= 47 && LvCheckActives.Contains(static_cast<TLvCheckKind>(AIndex));
}

void TUserConfig::SetLvCheckActive(uint8_t AIndex, bool Value) {
    // An index outside the range is ignored without a message, so the caller can't tell that
    // nothing was changed.
    if (AIndex >= 48) return;
    if (Value) {
        LvCheckActives.Include(static_cast<TLvCheckKind>(AIndex));
    } else {
        LvCheckActives.Exclude(static_cast<TLvCheckKind>(AIndex));
    }
}

// Names are collected in index order, so equal sets give the same text however they were filled.
// An empty set passes an empty list of names on.
std::string TUserConfig::LvChecksToText(const TLvChecks& Checks) {
    std::vector<std::string> names;
    for (size_t i = 0; i < kLvCheckKindCount; ++i) {
        if (Checks.Contains(static_cast<TLvCheckKind>(i))) names.push_back(LvCheckKindName(i));
    }
    return SetNamesToText(names);
}

// Reads what LvChecksToText wrote. A name that matches no known kind is dropped, and a repeated
// name has no further effect because the result is a set.
TLvChecks TUserConfig::LvChecksFromText(const std::string& Text) {
    TLvChecks result;
    for (const std::string& item : SetTextNames(Text)) {
        for (size_t i = 0; i < kLvCheckKindCount; ++i) {
            if (SameText(item, LvCheckKindName(i))) {
                result.Include(static_cast<TLvCheckKind>(i));
                // A name stands for one kind, so the search ends at the first match.
                break;
            }
        }
    }
    return result;
}

// Defaults have to come before Load. Several readers skip missing or empty values, so without the
// reset the former user's passwords, account or check lists could stay in the object for the new
// user.
void TUserConfig::CurrentUserChanged() {
    TBaseConfig::CurrentUserChanged();
    SetDefaults();
    Load(TDirectoryKind::dkUser);
}

void TUserConfig::SetDefaults() {
    // Runs first; the assignments below supply what the table can't: defaults known only at run
    // time and the values of the custom rows.
    ApplyConfigDefaults<TUserConfig>(*this, kUserKeys);
    // ShowBmCode is left out and so starts switched off. The four keys of this set are custom rows
    // without a default in the table.
    ShowCharOptions = {TShowCharOption::scoShowCRLF, TShowCharOption::scoShowTab, TShowCharOption::scoShowSpc};
    AnfuegenNext = !IsDunmarEdition();
    // Derived from the locale of the Windows user, so the default can differ from one account to
    // the next.
    AnzeigeWaehrung = ModulLanguageFromLCID(static_cast<int32_t>(GetUserDefaultLCID()));
    // The default window is as large as the screen and, with the zeros the table gives for
    // Main_WPX and Main_WPY, starts at its origin.
    Main_WPW = UiHook().ScreenWidth();
    Main_WPH = UiHook().ScreenHeight();
    // From here on the fields belong to custom rows. A new custom row needs its reset here as
    // well, or the value survives a change of user.
    BarFile.clear();
    OrvelleUser.clear();
    OrvellePassword.clear();
    DBDSBOClientPassword.clear();
    DBDBIMClientPassword.clear();
    SiradosClientPassword.clear();
    DBDSBOfflineOClientPassword.clear();
    // Both sets start full: each kind from 1 on is known and active until a stored list says
    // otherwise.
    LvChecks = AllKnownChecks();
    LvCheckActives = AllKnownChecks();
}

// dkALL reads the user file only, and dkDefault reads nothing, although DoSave does write the user
// file for it.
void TUserConfig::DoLoad(TDirectoryKind Kind) {
    if (Kind == TDirectoryKind::dkMachine) {
        LoadFile(GetMachineIniFileName());
    } else if (Kind == TDirectoryKind::dkUser || Kind == TDirectoryKind::dkALL) {
        LoadFile(GetUserIniFileName());
    }
}

// The second argument decides what gets written: WriteToIni and SaveToStream return at once for
// any type but kUserConfigTyp, so under kMachineConfigTyp they add none of the user's keys.
void TUserConfig::DoSave(TDirectoryKind Kind) {
    if (Kind == TDirectoryKind::dkMachine) {
        SaveToFile(GetMachineIniFileName(), kMachineConfigTyp);
    } else if (Kind == TDirectoryKind::dkUser || Kind == TDirectoryKind::dkDefault || Kind == TDirectoryKind::dkALL) {
        SaveToFile(GetUserIniFileName(), kUserConfigTyp);
    }
}

// Tries the full binary record first, then the shorter one where the build profile admits it, and
// takes everything else as text. A short record under a profile without that flag therefore
// reaches LoadText, which changes nothing unless it finds the user type.
void TUserConfig::LoadFromStream(std::istream& Stream) {
    if (IsLegacyRecord(Stream, kLegacyUserRecordSize)) {
        LoadLegacyRecord(Stream);
    } else if (CurrentBuildProfile().legacyUserRecord523 && IsLegacyRecord(Stream, kLegacyUserRecord523Size)) {
        LoadLegacyFlags523(Stream);
    } else {
        LoadText(Stream);
    }
}

// Copies the record field by field. Settings the record does not have, such as the hint times, the
// client passwords and the check lists, keep the values they had before, which are the defaults
// after a change of user.
void TUserConfig::LoadLegacyRecord(std::istream& Stream) {
    const auto r = ReadLegacyRecord<t_SyskonUser>(Stream);
    AllCAD = static_cast<char16_t>(r.AllCAD.get());
    WindowsKeys = r.WindowsKeys;
    // The record's text fields go through LegacyText, here and for cdrDatei, BidUserID and
    // BidPassword; the numbers are assigned directly.
    Objektvorgabe = LegacyText(r.Objektvorgabe);
    saveZeile = r.saveZeile.value();
    SaveDesktops = r.SaveDesktops.value();
    savePos = r.savePos.value();
    ButStatic = r.ButStatic.value();
    ButFlat = r.ButFlat.value();
    CoolBarShowText = r.CoolBarShowText.value();
    coolBarAutoArrange = r.coolBarAutoArrange.value();
    ListeScrollTrack = r.ListeScrollTrack.value();
    AnzeigeWaehrung = r.AnzeigeWaehrung;
    SelektionsModus = r.SelektionsModus;
    HideKopf = r.HideKopf.value();
    HideStatus = r.HideStatus.value();
    Splitter = r.Splitter.value();
    HideNav = r.HideNav.value();
    NavWidth1 = r.NavWidth1;
    AllwaysMaximized = r.AllwaysMaximized.value();
    SaveOpenWindows = r.SaveOpenWindows.value();
    cdrDatei = LegacyText(r.cdrDatei);
    NavWidth2 = r.NavWidth2;
    LockControlAlt = r.LockControlAlt.value();
    DblClk2Edit = r.DblClk2Edit.value();
    BidUserID = LegacyText(r.BidUserID);
    BidPassword = LegacyText(r.BidPassword);
    UPosFromKat = r.UPosFromKat.value();
    ShowBmpInTree = r.ShowBmpInTree.value();
    LineBreak = r.LineBreak;
    SubMenus = r.SubMenus.value();
    SaveFeldOnEscape = r.SaveFeldOnEscape.value();
    AnfuegenNext = r.AnfuegenNext.value();
    UseDBDXml = r.UseDBDXml.value();
    DBDXmlOnline = r.DBDXmlOnline.value();
    ShowInfoStatus = r.ShowInfoStatus.value();
    ShowAllTextChar = r.ShowAllTextChar.value();
    NextRawOnEnter = r.NextRawOnEnter.value();
    HiddenMenu = r.HiddenMenu.value();
    AllwaysOwnBP = r.AllwaysOwnBP.value();
    LVCheck4Print = r.LVCheck4Print.value();
    UseUndoRedo = r.UseUndoRedo.value();
    FixDockSize = r.FixDockSize.value();
    ShortContextMenu = r.ShortContextMenu.value();
    DirectEdit = r.DirectEdit.value();
    FractalValues = r.FractalValues.value();
    NoAufmassSperre = r.NoAufmassSperre.value();
    // Comes from this record only; the 523-byte path takes no value for it.
    UIonEdit = r.UIonEdit;
}

// Reads the shorter record as plain bytes rather than through t_SyskonUser, whose size does not
// fit it, and picks out the listed flags.
void TUserConfig::LoadLegacyFlags523(std::istream& Stream) {
    std::string bytes(static_cast<size_t>(kLegacyUserRecord523Size), '\0');
    // Starts at the first byte wherever the stream stands, since the offsets count from there.
    Stream.seekg(0);
    Stream.read(bytes.data(), kLegacyUserRecord523Size);
    // After a short read no flag is touched, so the object never ends up with half of them taken
    // over.
    if (Stream.gcount() != kLegacyUserRecord523Size) return;
    // Any value but 0 counts as true, so 1 and 255 both switch a flag on.
    for (const TLegacyUserFlag& flag : kLegacyUser523Flags) this->*flag.Field = bytes[flag.Offset] != 0;
}

void TUserConfig::LoadText(std::istream& Stream) {
    const TConfigText text(Stream);
    // Text without a type entry, or with a different type, is ignored as a whole and the settings
    // stay as they are.
    if (text.Value(kConfigTypKey).value_or("") != kUserConfigTyp) return;
    // The key carrying the module's mark goes first; the plain key serves when that one is missing
    // or empty. A module without its own entry so takes over the common bar file.
    const std::string barKey = ConfigKeyName(kBarFileKey, kfModuleKey);
    std::string bar = text.Value(barKey).value_or("");
    if (bar.empty()) bar = text.Value(kBarFileKey).value_or("");
    // The present BarFile is passed as the fallback, for the case that both keys gave nothing.
    SetValue(BarFile, bar, BarFile);
    // Has to run before the last-access step below, which looks at the lastAccess_Date loaded
    // here.
    LoadConfigKeys<TUserConfig>(*this, kUserKeys, text);
    // An older text form of the last access, taken only while the day code is not set.
    const std::string section = ConfigKeySection(kModulOptions, kfModuleSection);
    const std::string oldAccess = text.SectionValue(section, kOldLastAccessKey).value_or("");
    // A day code other than 0 means the newer keys hold a value, and the old text must not
    // overwrite it.
    if (lastAccess_Date == 0 && !oldAccess.empty()) {
        TDateTime when = 0;
        if (TryStrToDateTime(oldAccess, when, CurrentTextFormat())) {
            // One date-time is split into two codes, since day and time have separate fields and
            // keys.
            lastAccess_Date = DateTimeToInt('D', when);
            lastAccess_Time = DateTimeToInt('T', when);
        } else {
            // The error is built and handed to ShowExceptionAt instead of being thrown, so that an
            // unreadable old date does not keep the check lists below from loading. The day code
            // stays 0.
            EAvaConfigError e(Format("'%s' is not a valid date and time", {oldAccess}));
            ShowExceptionAt(e, "c_Configurations(3847)");
        }
    }
    // The two lists are read independently, and a missing or empty one leaves its set as it was.
    // After SetDefaults that means full, so a file with neither list has every kind from 1 on
    // active.
    if (const auto checks = text.Value(kChecksKey); checks && !checks->empty()) LvChecks = LvChecksFromText(*checks);
    if (const auto active = text.Value(kActiveChecksKey); active && !active->empty()) {
        LvCheckActives = LvChecksFromText(*active);
    }
    // A check the stored list does not know starts switched on.
    for (size_t i = 1; i < kLvCheckKindCount; ++i) {
        const auto check = static_cast<TLvCheckKind>(i);
        // Tells a check the user switched off from one the file has no entry for. If the stored
        // list names kinds 1 and 2 and the active list only 1, kind 2 is known and stays off,
        // while kind 3 is added to both sets. Saving then writes kind 3 as known, so switching it
        // off later lasts.
        if (LvChecks.Contains(check)) continue;
        LvChecks.Include(check);
        LvCheckActives.Include(check);
    }
}

void TUserConfig::WriteToIni(TCustomIniFile& Ini, const std::string& ConfigTyp) {
    // Under another type nothing is written, no key is deleted and no message goes out.
    if (ConfigTyp != kUserConfigTyp) return;
    WriteConfigKeys<TUserConfig>(*this, kUserKeys, Ini);
    // The last access is now held by the two newer keys. Were the old entry left in place,
    // LoadText would pick it up again whenever lastAccess_Date is 0.
    Ini.DeleteKey(ConfigKeySection(kModulOptions, kfModuleSection), kOldLastAccessKey);
    // Sent last, so a form that reacts by reading the file finds the new values in the ini object
    // already written.
    BroadcastToForms(kUserConfigSavedMessage, 0, 0, 0);
}

// Goes through the same table as WriteToIni but builds its own lines, so there is no old entry to
// delete. No message goes to the forms either, as the user's file is not involved.
void TUserConfig::SaveToStream(std::ostream& Stream, const std::string& ConfigTyp) {
    if (ConfigTyp != kUserConfigTyp) return;
    TStrings lines;
    StreamConfigKeys<TUserConfig>(*this, kUserKeys, {}, lines);
    // The lines are collected completely before the first one is written, so an exception while a
    // value is being converted leaves the stream untouched.
    WriteConfigLines(Stream, lines);
}

}  // namespace kw

// The current user's preferences (Q_User.ini in the user's folder): editor flags, window and
// toolbar state, hint timing, the checks of bills of quantities, accounts of outside services and
// per-module window settings. A process-wide singleton owned by the process-wide state, used on
// the embedding program's thread.
#pragma once

#include <cstdint>
#include <string>

#include "ConfigKeyTable.h"
#include "c_Configurations.h"

namespace kw {

// Size of the binary content of old installations.
inline constexpr int64_t kLegacyUserRecordSize = 524;
// Size of the older binary content that a profile with legacyUserRecord523 also accepts: only
// its one-byte flags are taken, at the offsets of the 524-byte record.
inline constexpr int64_t kLegacyUserRecord523Size = 523;
inline constexpr const char* kUserConfigTyp = "User";
inline constexpr const char* kMachineConfigTyp = "Machine";

class TUserConfig : public TBaseConfig {
public:
    static constexpr const char* kClassName = "TUserConfig";

    // Plain settings (the key table names their keys and defaults).
    std::string Objektvorgabe, DataPrintPath;
    int32_t DataPrintSelection;
    bool ShowInfoStatus, FractalValues, NoAufmassSperre, AllwaysMaximized, ButFlat, UseUndoRedo, HiddenMenu,
        FixDockSize, DblClk2Edit, Splitter, SaveOpenWindows, ShortContextMenu, UPosFromKat, saveZeile, SaveDesktops,
        AllwaysOwnBP, HideNav, HideKopf, SaveFeldOnEscape, DBDXmlOnline, SubMenus, coolBarAutoArrange, ButStatic,
        LockControlAlt, ShowBmpInTree, savePos, ShowAllTextChar, AnfuegenNext, DirectEdit, HideStatus,
        CoolBarShowText, NextRawOnEnter, UseDBDXml, ListeScrollTrack, LVCheck4Print, ShowQuickInfo, TextDiff,
        UseGtcConverter, DisableUndoWhileImport, NewOptionsDialog, BuildSumAlways, DBDSBOClient, DBDBIMClient,
        ShowStringGrid, EditMzKTOnBG;
    TShowCharOptions ShowCharOptions;
    int32_t SelektionsModus, WindowsKeys, LineBreak, DBDXMLVersion, UIonEdit, UserCounter;
    char16_t AllCAD;
    int16_t NavWidth1, NavWidth2;
    std::string BidUserID, BidPassword, cdrDatei, Favorites, BarFile;
    int32_t AnzeigeWaehrung;
    bool BarConfigToDesktop, UseLargeIcons, BarCustomizing, StandardBarCustomizing, FullStdBarCustomizeDlg,
        SaveOnlyDockPanel, ClassicMenuConvert;
    int32_t HintDuration, HintTimeLow, HintTimeMiddle, HintTimeHigh;
    std::string DBDSBOClientUser, DBDSBOClientPassword, DBDBIMClientUser, DBDBIMClientPassword, SiradosClientUser,
        SiradosClientPassword;
    // The offline client account (a profile with dbdOffline); the password is stored as
    // DBDSBOClientPassword is and never shown.
    std::string DBDSBOOfflineClientUser, DBDSBOfflineOClientPassword;
    // The web-service account, stored packed in OrvelleAccountInfo.
    std::string OrvelleUser, OrvellePassword;
    // The module section.
    bool Main_goNeuheitenOnce, Main_WMaxi, Jingle_go;
    int32_t Main_Language, Main_WPX, Main_WPY, Main_WPW, Main_WPH, lastAccess_Date, lastAccess_Time;
    std::string lastAccess_LastUser, Jingle_File;
    int32_t UserPreferedTextSize;  // read, never written
    // Run-time settings without a key.
    bool HighlightCADItems, IncludeIfcSpaces, UseBRepQuantities;
    // The checks that are known, and those that are switched on.
    TLvChecks LvChecks, LvCheckActives;

    // False for an index above 47; else the bit of LvCheckActives.
    bool GetLvCheckActive(uint8_t AIndex) const;
    // Sets or clears the bit when the index is below 48; else nothing.
    void SetLvCheckActive(uint8_t AIndex, bool Value);
    // The set text "[name,...]" and its parse (unknown names ignored).
    static std::string LvChecksToText(const TLvChecks& Checks);
    static TLvChecks LvChecksFromText(const std::string& Text);

    void CurrentUserChanged() override;
    void BuildPropertyTree() override {}
    void SetDefaults() override;
    void DoLoad(TDirectoryKind Kind) override;
    void DoSave(TDirectoryKind Kind) override;
    void LoadFromStream(std::istream& Stream) override;
    void SaveToStream(std::ostream& Stream, const std::string& ConfigTyp) override;
    void WriteToIni(TCustomIniFile& Ini, const std::string& ConfigTyp) override;
    std::string ConfigFileName() override { return GetUserIniFileName(); }
    void Init2() override { SetDefaults(); }

private:
    void LoadLegacyRecord(std::istream& Stream);
    void LoadLegacyFlags523(std::istream& Stream);
    void LoadText(std::istream& Stream);
};

}  // namespace kw

// The system settings of one installation (Q_System.ini in the SYS folder): currency, numbering
// masks, VAT, CAD link, SQL connection, exception mailing, tracing and the CAD import options.
// A process-wide singleton owned by the process-wide state, used on the embedding program's thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ConfigKeyTable.h"
#include "c_Configurations.h"

namespace kw {

// Blanked addresses of the maker's online services (the installation may store its own).
inline constexpr const char* kDefaultBidHost = "https://bidcheck.example.invalid/";
inline constexpr const char* kDefaultOrvelleUrl = "https://service.example.invalid/";
inline constexpr const char* kDefaultAuthorityUrl = "https://auth.example.invalid/";
// Size of the binary content of old installations.
inline constexpr int64_t kLegacyGlobalsRecordSize = 698;
// The configuration kind written into and required from the file.
inline constexpr const char* kSysConfigTyp = "Sys";

class TSysConfig : public TBaseConfig {
public:
    static constexpr const char* kClassName = "TSysConfig";

    // Plain settings (the key tables name their keys and defaults).
    // [Flags]
    bool RundenWaehrung, RoundInput, UseKatCode, goREB, ShowWaeZero, DontAutoLiveUpdate, OZAutoNum,
        AllwaysTextergaenzungBold, UseKatOZ, UseAnzeigeWaeGenauigkeit, LktAutoNum, UserSelectedProjekte,
        AlleCadVariableEinsetzen, CodeUmwandlung, BTAutoNum, bUseAliasList, UseUserObjektDirectory, DirectoryDirty,
        UIConfigStrgDirty, ContinueOnException, UpdateNow, UseObjLocalCopy, UseLocalCopyForRebuild,
        UseLocalCopyForConvert, TraceApplication, ShowFirstStart, ExceptAutoMapi, ExceptAutoSmtp, ExcptAsSMTPClient,
        UserGroupSelectedProjects, EditDataPath, ProjektFormatEnabled, UseRecordReadCache, REBZeilenRunden,
        AutoPictureResize, UseExcptHttpServer, UseExcptHttpsServer, LktVariablesQty, CheckForNews,
        ExcelExportDetailText, QOfficeGUIDConvert, UseDBDOffline;
    uint8_t UseLongKT;  // a Boolean whose stored byte is kept as it is
    TTraceCategories TraceCategories;
    int32_t EHelpFavoriteCount, Language;
    std::string MirtelEmail;
    uint8_t QtyRoundingType, CurrencyRoundingType;
    // [Numerics]
    uint8_t LandesWaeGenauigkeit, LoginStyle, EuroWaeGenauigkeit, AutoSaveIntervallLvPos, AnzeigeWaeGenauigkeit;
    double EuroFaktor, Mwst, MwstNeu, Baukostenindex;
    int32_t IdAdrAN, MwstNeuDatum, AutoCloseTimeout, ExcptSmtpPort, IdGsOem, RefDateForContractDate,
        LastNewsCheckDate, CheckForNewsInterval, TimeOfInactivity;
    int16_t Datensprache2, DatenSprache1, REBVersion, OZSchrittweite, LktSchrittweite, BTSchrittweite, IdAnzeigeWae,
        IdBasisWae;
    // [Strings]
    std::string OZFormat, LandesWaeEinheit, EuroWaeEinheit, VertragFormat, Absender, sBidCompany, Version, sBidHost,
        LktFormat, RechnungFormat, BTFormat, UserInf, UserOrt, ExcptSmtpServer, ExcptSmtpMailFrom, ExcptSmtpAccount,
        ExcptSmtpPassword, iPinAccount, iPinPassword, ProjektFormat, OrvelleUrl, AuthorityUrl;
    std::string UserPasswort;  // only the legacy record holds it; written empty
    std::string UserAdminPW;   // the administrator password in clear text (memory only)
    TColor ExcelBidderColorEven, ExcelBidderColorOdd, ExcelRevisionColor;
    // [Structs]
    TLevelSmallInts OZSchrittweiteGT, LktSchrittweiteGT, BTSchrittweiteGT, KatOZSchrittweiteGT;
    TLevelBools OZAutoNumGT, LktAutoNumGT, BTAutoNumGT, KatOZAutoNumGT, LktGTFormularAuto;
    TLevelStrings LktGTFormular;
    std::array<std::string, 3> Urtextpasswort;  // entries 1 to 3
    uint8_t CADInterfaceByte, CadVersionByte, AnzeigeWae, BasisWae;
    // [SQL]
    bool LoginPrompt, Logging;
    std::string Protocol, Catalog, Database, HostName, Properties, User, Password, Logfile, ScriptFile,
        LibraryLocation;
    int32_t Port;
    // [KWCadOptions] (with LktAbgleich, which is not stored, they form KWCadLktImpParams)
    bool LktAbgleich, KWCadLktImpUseBEZR, KWCadLktImpZeichenstile, KWCadLktImpRohbau, KWCadLktImpUpdateAll,
        KWCadLktImpAusbau, KWCadLktImpOnlyAssignedFreeStruct, KWCadLktImpAddUserVars, KWCadLktImpOnlyVisibleLayer;
    uint8_t KWCadLktImpUseStructDef;
    // Whether the process is a helper process started with "--type=..." (never stored).
    bool IsChromiumProcess;

    TCADInterface CADInterface() const { return static_cast<TCADInterface>(CADInterfaceByte); }
    void SetCADInterface(TCADInterface Value) { CADInterfaceByte = static_cast<uint8_t>(Value); }
    TCadVersion CadVersion() const { return static_cast<TCadVersion>(CadVersionByte); }
    void SetCadVersion(TCadVersion Value) { CadVersionByte = static_cast<uint8_t>(Value); }
    const std::string& CADProgID() const { return FCadProgID; }
    // A different id (case-sensitive) is stored and resets CADInterface and CadVersion.
    void SetCADProgID(const std::string& Value);
    THalderLktImportParams KWCadLktImpParams() const;
    void SetKWCadLktImpParams(const THalderLktImportParams& Value);

    // [Numerics] ProjektCounter of the file itself, never cached: 0 when absent. Writing a value
    // the file already holds changes nothing; another is written and saved at once, under the
    // file's content lock. A profile without the counter reads 0 and writes nothing.
    int32_t ProjektCounter();
    void SetProjektCounter(int32_t Value);

    std::string SysDir() const;

    void CreateDirectories() override;
    void BuildPropertyTree() override {}
    void SetDefaults() override;
    void DoLoad(TDirectoryKind Kind) override;
    void DoSave(TDirectoryKind Kind) override;
    void LoadFromStream(std::istream& Stream) override;
    void SaveToStream(std::ostream& Stream, const std::string& ConfigTyp) override;
    void WriteToIni(TCustomIniFile& Ini, const std::string& ConfigTyp) override;
    std::string ConfigFileName() override;
    bool Updated() override { return false; }

    std::string FCadProgID;  // the key table reaches it; set through SetCADProgID

private:
    void LoadLegacyRecord(std::istream& Stream);
    void LoadText(std::istream& Stream);
    void PostProcess();
    // Whether [SQL] is written; under a profile that keeps it to administrators also whether
    // it is read.
    bool WritesSql() const;
};

}  // namespace kw

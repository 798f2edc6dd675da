// The settings of a project folder: the settings objects that keep them in the folder's
// ObjectData.Ini (a base that reads, reloads only on change, writes with [Globals] first and
// locks the file; the project texts; the project settings with their value types), and the
// project manager with its opened projects, which implements the foundation's project views.
// One thread (the embedding program's); several processes may share a folder: the counter
// serialises its read-increment-write, whole-file reads and writes take the content lock.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces.h"
#include "KwCustomIniFile.h"
#include "KwFileStream.h"
#include "AnsiString.h"
#include "LeField.h"
#include "PathInfo.h"
#include "ProjectDataServices.h"
#include "QTypen.h"

namespace kw {

class TExclusive;

// Location tags of the settings objects' reports.
inline constexpr char kObjectDataReadTag[] = "c_ObjectData(1817)";
inline constexpr char kObjectDataSaveTag[] = "c_ObjectData(920)";
inline constexpr char kObjectDataUpdatedTag[] = "c_ObjectData(1150)";
inline constexpr char kObjectDataCounterTag[] = "c_ObjectData(3837)";
// The settings file and the fixed names around it.
inline constexpr char kObjectDataIniName[] = "ObjectData.Ini";
inline constexpr char kProjectDataLegacyName[] = "OBJEKT.DAT";
inline constexpr char kProjectDataExtName[] = "OBJEKTEX.DAT";
inline constexpr char kProjectTextLegacyName[] = "OBJEKTTXT.DAT";
inline constexpr char kObjectDataGlobals[] = "Globals";
inline constexpr char kObjectDataFileTyp[] = "ObjectData";
// The sizes of the legacy records: the main record, and the extension record, which is taken
// only from a file of exactly its size.
inline constexpr size_t kOldObjektSize = 708;
inline constexpr size_t kOldObjektExSize = 1598;
// Texts of the embedding program for a backup of the legacy main file that could not be
// renamed: the statement, and "%s could not be renamed to %s." with the old and the new name.
inline constexpr int32_t kBackupRenameFailedText = 62600;
inline constexpr int32_t kFileRenameFailedText = 62601;
// What tells an ini text from a legacy binary file.
inline constexpr char kObjectDataIniMarker[] = "[Globals]";
// Texts of the embedding program: the save failure of a project, a write failure of the
// settings.
inline constexpr int32_t kProjectSaveFailedText = 1101;
inline constexpr int32_t kProjectDataWriteErrorText = 62044;
// The test point between the counter's read and its write.
inline constexpr char kCounterReadTestPoint[] = "ObjectData.CounterRead";

// Entries of the per-level lists (one per level of the numbering hierarchy, 0 = top).
inline constexpr size_t kLevelCount = 10;
using TLevelIntList = std::array<int32_t, kLevelCount>;
// Boolean lists keep bytes: a value written as 255 reads back as 255.
using TLevelByteList = std::array<uint8_t, kLevelCount>;
using TLevelTextList = std::array<std::string, kLevelCount>;

enum class TObjectState : uint8_t { obsLoading, obsSaving, obsModified };
using TObjectStates = TSet<TObjectState, 3>;

// Which file a load saw: its write time and size and which file it was (a rewrite within one
// tick of a coarse clock, or a replacement by another file, still differs).
struct TObjectFileAge {
    enum TKind : int8_t { Missing = -1, NotLoaded = 0, Present = 1 };
    TKind Kind = NotLoaded;
    TFileTime WriteTime = 0;
    uint64_t Size = 0, Device = 0, Inode = 0;
    friend bool operator==(const TObjectFileAge&, const TObjectFileAge&) = default;
};
// The age of a file now: Missing when it does not exist.
TObjectFileAge ObjectFileAge(const std::string& FileName);

// An amount with its currency.
class TWaeBetrag {
public:
    double Betrag = 0;
    int16_t IdWaehrung = 0;
    void Assign(const TWaeBetrag& Source) { *this = Source; }
};

// The cadastral location of a project.
class TLage {
public:
    std::string Grundbuch;
    int32_t Band = 0, Blatt = 0, LNr = 0, Flur = 0;
    std::string FlurStueck;
    std::string Bezeichnung;
    double Flaeche = 0;
    void Assign(const TLage& Source) { *this = Source; }
};

// Print options of the building description.
class TPrintOptionPB {
public:
    bool FormulardatenDrucken = false, BaubeschreibungenDrucken = false, ProtokolleDrucken = false,
         LktVariableDrucken = false, LktVarAnsaetzeDrucken = false, TmBauteileDrucken = false,
         TmBtLtxDrucken = false, TmBtLtxFormatiertDrucken = false, TmBtTlDrucken = false,
         TmBtTlLtxDrucken = false, TmBtTlLtxFormatiertDrucken = false, TmBtTlAnsaetzeDrucken = false,
         TmVariableDrucken = false, TmVarAnsaetzeDrucken = false, CalcBeforePrint = false;
    void Assign(const TPrintOptionPB& Source) { *this = Source; }
};

// Print options of the cost estimate.
class TPrintOptionKE {
public:
    bool BauteileDrucken = false, BtLtxDrucken = false, BtLtxFormatiertDrucken = false,
         NurBTsMitTMsDrucken = false, BtTlDrucken = false, BtTlLtxDrucken = false,
         BtTlLtxFormatiertDrucken = false, BtTlAnsaetzeDrucken = false, BtVariableDrucken = false,
         BtVarAnsaetzeDrucken = false, TmLktDrucken = false, TmBtTlDrucken = false, TmBtTlLtxDrucken = false,
         TmBtTlAnsaetzeDrucken = false, TmVariableDrucken = false, TmVarAnsaetzeDrucken = false,
         CalcBeforePrint = false;
    int32_t Test = 0;
    void Assign(const TPrintOptionKE& Source) { *this = Source; }
};

// Print options of the tender.
class TPrintOptionAV {
public:
    bool MatLohn = false, Teilmengendruck = false, MatLohnDrucken = false, Unterschriftdrucken = false,
         LTextdrucken = false, OZDrucken = false, StlbNrDrucken = false, Preisedrucken = false,
         Normalformat = false, Kogrdruck = false, KrtlwerteDrucken = false, Hervorhebung = false,
         KtextDrucken = false, UnformatiertDrucken = false, VollstaendigeOZ = false, OZvorHinweistexten = false,
         DruckeVortext = false, DruckeMengen = false, DruckeMengenermittlung = false, LKTextDrucken = false,
         FormFeedBG = false, NurTitelsummen = false, NurBieterAngaben = false, PersistentPrintedPreText = false;
    void Assign(const TPrintOptionAV& Source) { *this = Source; }
};

// The base of the objects that keep part of a folder's settings in ObjectData.Ini. Made in two
// phases (New): the object, then Create, which sets the defaults through the virtual
// SetDefaults. The memory copy holds the file's bytes as this object last read or wrote them.
class TBaseObjectData {
public:
    virtual ~TBaseObjectData();
    TBaseObjectData(const TBaseObjectData&) = delete;
    TBaseObjectData& operator=(const TBaseObjectData&) = delete;

    // Makes an object of a derived class and runs its Create.
    template <class T>
    static std::unique_ptr<T> New(bool AReadOnly)
    {
        std::unique_ptr<T> object(new T());
        object->Create(AReadOnly);
        return object;
    }

    // 0: the legacy file of the class (folder with delimiter + its fixed name).
    virtual std::string ReadFileName() const = 0;
    // 1: rereads the folder's settings when the ini changed since the last load (write time,
    // size or file differ); returns LastResult. What BeforeLoad raises ends the load and passes
    // on (the load is tried again the next time).
    virtual bool Load();
    // True when the file was written; else LastErrorString tells why. Writes also for a
    // read-only object and leaves the recorded file age alone.
    bool Save();
    // Whether the file's bytes differ from the memory copy: read from AStream (rewound before and
    // after; reads through its descriptor) or, without one, from the file under the content
    // lock. False when the file cannot be read (shown with kObjectDataUpdatedTag).
    bool Updated(TKwFileStream* AStream);

    // The counter's lock: at depth 0 takes the byte range 0..size of the stream's file and the
    // content lock on the stream's own descriptor (both retried as DoLockingStream retries);
    // returns the new depth. A failure raises with nothing held. A null stream changes nothing.
    int32_t Lock(TKwFileStream* AStream);
    // Lowers the depth; at 0 gives up both locks of a given stream, the range with ASize bytes
    // (the size at Lock; negative: the stream's size now).
    void Unlock(TKwFileStream* AStream, int64_t ASize);

    // TextFoundCount := hits of AText in the stream (the search stops at the first); > 0.
    bool TextFound(const std::string& AText, std::istream& AStream);

    const std::string& Path() const { return FPath; }
    // A different folder is stored and loaded at once; the same one changes nothing.
    void SetPath(const std::string& Value);
    // The folder with delimiter + ObjectData.Ini (in the spelling found on disk).
    std::string IniFileName() const;
    bool LastResult() const { return FLastResult; }
    void SetLastResult(bool Value) { FLastResult = Value; }
    const std::string& LastErrorString() const { return FLastErrorString; }
    bool ShowWarning() const { return FShowWarning; }
    void SetShowWarning(bool Value) { FShowWarning = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    TObjectStates States() const { return FStates; }
    void SetStates(TObjectStates Value) { FStates = Value; }
    bool IsReadOnlyObject() const { return FReadOnly; }
    int32_t TextFoundCount() const { return FTextFoundCount; }
    const TObjectFileAge& FileAge() const { return FFileDateTime; }
    const std::string& MemoryCopy() const { return FMemoryStream; }
    int32_t LockCount() const { return FLockCount; }

    // The list encodings of the settings file: ten values as a comma list and back (missing
    // items 0 / 0 / "", items past the tenth ignored, numbers through ModulKeyToInteger).
    std::string IntListToText(const TLevelIntList& AValues);
    void TextToIntList(const std::string& AText, TLevelIntList& AValues);
    std::string BoolListToText(const TLevelByteList& AValues);
    void TextToBoolList(const std::string& AText, TLevelByteList& AValues);
    std::string TextListToText(const TLevelTextList& AValues);
    void TextToTextList(const std::string& AText, TLevelTextList& AValues);
    // "[amount]," + currency; back: the currency starts as the base currency, item 1 runs up to
    // the ']' that closes its '[', item 2 is the currency.
    static std::string AmountToText(const TWaeBetrag& AValue);
    static void TextToAmount(const std::string& AText, TWaeBetrag& AValue);

protected:
    TBaseObjectData() = default;
    // 2: reads a file's bytes (AStream at 0); 3: the extension file's bytes.
    virtual void ReadFromStream(std::istream& AStream) = 0;
    virtual void ReadFromExtStream(std::istream& AStream) = 0;
    // 4, 5: the ini side.
    virtual void ReadFromIni(TCustomIniFile& AIni) = 0;
    virtual void WriteToIni(TCustomIniFile& AIni) = 0;
    // 6: the defaults; 7: after every load; 8: before a load (nothing here).
    virtual void SetDefaults() = 0;
    virtual void AfterLoad() = 0;
    virtual void BeforeLoad(const std::string& AFileName);
    // 9: the second phase of creation; 10: empty states, not modified, defaults.
    virtual void Create(bool AReadOnly);
    virtual void Init();

    // Reads an ini text from the stream with ReadFromIni when it holds "[Globals]"; false (the
    // stream rewound) when it does not.
    bool ReadIniText(std::istream& AStream);
    // The legacy name of the class in the folder (the spelling found on disk).
    std::string FixedFileName(const char* AName) const;
    void SetPathNoLoad(const std::string& Value) { FPath = Value; }
    void SetMemoryCopy(std::string Bytes) { FMemoryStream = std::move(Bytes); }

    std::vector<std::string> FHelperStrings;

private:
    void LoadOrConvert(const std::string& AFileName);
    void DoSave(const std::string& AFileName);

    bool FModified = false;
    TObjectStates FStates;
    std::string FPath;
    std::string FMemoryStream;
    bool FLastResult = false;
    bool FReadOnly = false;
    std::string FLastErrorString;
    bool FShowWarning = false;
    int32_t FLockCount = 0;
    int32_t FTextFoundCount = 0;
    TObjectFileAge FFileDateTime;
};

// The project leader and the description lines.
class TProjectTextData : public TBaseObjectData {
public:
    ~TProjectTextData() override;
    std::string ReadFileName() const override;
    // Copies the description lines and the project leader.
    void Assign(const TProjectTextData& Source);
    // Hands the additional texts to their writer (none is attached here) and empties them.
    void Reset();

    std::vector<std::string> Beschreibung;
    std::string ProjektLeiter;
    int32_t Language = 0;
    std::string AddTextCaptionTemplate;

protected:
    friend class TBaseObjectData;
    friend class TProjectInfoImpl;
    TProjectTextData() = default;
    void ReadFromStream(std::istream& AStream) override;
    void ReadFromExtStream(std::istream& AStream) override;
    void ReadFromIni(TCustomIniFile& AIni) override;
    void WriteToIni(TCustomIniFile& AIni) override;
    void SetDefaults() override;
    void AfterLoad() override;
};

struct TIniKey;
class TProjectDataImpl;

// A project's value mapper belongs to the exchange layer above this one, which registers the
// factory that makes it; while none is registered a project has no value mapper.
class TProjectValueMapper {
public:
    virtual ~TProjectValueMapper() = default;
};
using TValueMapperFactory = std::unique_ptr<TProjectValueMapper> (*)(TProjectDataImpl& AOwner,
                                                                     const std::string& APath);
// Installs AFactory (nullptr removes it); returns the one installed before.
TValueMapperFactory SetValueMapperFactory(TValueMapperFactory AFactory);

// The settings of a project folder. The properties below are the settings; those with a rule
// (CadProgID, the rounding types, GAEB90konform, the currency) go through accessors.
class TProjectDataImpl : public TBaseObjectData, public TProjectData {
public:
    ~TProjectDataImpl() override;
    std::string ReadFileName() const override;

    // Copies every setting except GUID, the two web-service ids, CostEvalLktFilterCode and
    // LastDrawingFile; the rounding types as the source's getters report them.
    void Assign(const TProjectDataImpl& Source);
    // The counter of one character: 0 without an entry or with an empty value.
    int32_t GetCounter(char Index) const;
    void SetCounter(char Index, int32_t Value);
    // Every counter into the section Counter of AIni; SaveCounters the same into the folder's
    // ini file.
    void SaveCounterToIni(TCustomIniFile& AIni);
    void SaveCounters();
    // Rounding types are stored from the first version after 2015 on (or for administrators).
    bool RoundingTypeAvailable();
    // CAD element quantities are partial quantities: the creating version has four parts and a
    // main version above 2012.
    bool CADElementQtyAsTM();
    // The value mapper, made on the first read by the registered factory with this object as
    // owner and Path as its folder, and kept until this object dies; nullptr without a factory.
    TProjectValueMapper* ValueMapper();

    // TProjectData
    int16_t IdWaehrung() const override { return FIdWaehrung; }
    int16_t DataLanguage() const override { return static_cast<int16_t>(Sprache); }
    bool FixedLineFormat90() const override { return GAEB90konform(); }
    bool NationalLineFormat() const override { return OeNormKonform; }
    void SetIdWaehrung(int16_t Value) { FIdWaehrung = Value; }
    std::uint8_t UseLongKT() const override { return FUseLongKT; }
    double Mwst() const override { return FMwst; }
    bool PrintOptionAV(TAvPrintOption AOption) const override;
    std::string OZFormat() const override { return FOZFormat; }
    int32_t GetOZSchrittweiteGT(int32_t AIndex) const override { return OZSchrittweiteGT.at(static_cast<size_t>(AIndex)); }
    bool GetOZAutoNumGT(int32_t AIndex) const override { return OZAutoNumGT.at(static_cast<size_t>(AIndex)) != 0; }
    bool useKatOZ() const override { return FuseKatOZ; }
    std::string Identifier() const override { return FIdentifier; }

    const std::string& CadProgID() const { return FCadProgID; }
    // A different id also resets CadInterface to ciNone and CadVersion to cvNone.
    void SetCadProgID(const std::string& Value);
    TRoundingType QtyRoundingType();
    TRoundingType CurrencyRoundingType();
    void SetQtyRoundingType(TRoundingType Value) { FQtyRoundingType = Value; }
    void SetCurrencyRoundingType(TRoundingType Value) { FCurrencyRoundingType = Value; }
    bool GAEB90konform() const { return GAEBKonform == TGAEBFormat::gf90; }
    // True sets gf90; False changes nothing.
    void SetGAEB90konform(bool Value);
    const std::string& CreateProgramVersion() const { return FCreateProgramVersion; }
    // Also drops the parsed copy, so the next question parses the new text.
    void SetCreateProgramVersion(const std::string& Value);
    bool Initialized() const { return true; }
    const std::vector<std::string>& Counters() const { return FCounters; }

    int32_t GetLktSchrittweiteGT(size_t Level) const { return LktSchrittweiteGT.at(Level); }
    void SetLktSchrittweiteGT(size_t Level, int32_t Value) { LktSchrittweiteGT.at(Level) = Value; }
    void SetOZSchrittweiteGT(size_t Level, int32_t Value) { OZSchrittweiteGT.at(Level) = Value; }
    void SetOZAutoNumGT(size_t Level, bool Value) { OZAutoNumGT.at(Level) = Value ? 1 : 0; }
    bool GetLktGTFormularAuto(size_t Level) const { return LktGTFormularAuto.at(Level) != 0; }
    void SetLktGTFormularAuto(size_t Level, bool Value) { LktGTFormularAuto.at(Level) = Value ? 1 : 0; }

    // The settings. Those the layers below read through TProjectData carry an F: the view's
    // getters above have their names.
    GUID Guid{};
    std::string FIdentifier, Description, Auftraggeber;
    char PjTyp = 'P';
    int32_t ID = 0;
    uint8_t Version = 0;
    std::string OrvelleProjectId, OrvelleCostEstimationId;
    std::string KurzerProjectAbsender, Baustelle, Statiker, Fachingenieur, Phasenbezeichnung;
    int32_t PhaseDate = 0, PhaseTime = 0;
    std::string LastProgramVersion;
    std::string LastDrawingFile;
    bool IsProjectCopy = false;
    bool ReadOnly = false, Ausgelagert = false, MultiUserAccess = false, Brutto = false;
    double AktuelleKostenAusLVs = 0, BGF = 0, BRI = 0, FMwst = 0, Baukostenindex = 0;
    std::string Waehrung;
    uint8_t WaehrungsGenauigkeit = 0;
    bool RundenWaehrung = false, Runden = false;
    TWaeBetrag LktGesamt, BTGesamt, LVAktuell, LvBudget, LvSchaetzSum, LVVergabeSum, LVNachtragsSum, LVZahlungsSum,
        LVPrognose, LVGepruefteSum, LVAbgerechnet, LVAngebotsSum;
    double GBBDeckungsbeitragProz = 0;
    uint8_t GBBVersion = 0;
    int32_t ProcentDecimalPlaces = 0;
    TCADInterface CadInterface = TCADInterface::ciNone;
    TCadVersion CadVersion = TCadVersion::cvNone;
    bool AlleCadVariableEinsetzen = false, NurProjektVariable = false;
    THalderLktImportParams KWCadLktImpParams{};
    bool AdvancedCalculation = false, AutoCalc = false, QuickCalc = false, TovanMengenRunden = false,
         bUseAliasList = false;
    uint8_t FUseLongKT = 0;
    int32_t REBVersion = 0;
    bool REBAutoIstGleich = false, REBAdressenDrucken = false, WBbezeichnungDrucken = false, goREB = false;
    bool useKatCode = false, FuseKatOZ = false;
    TGAEBFormat GAEBKonform = TGAEBFormat::gfXML320;
    bool OeNormKonform = false;
    int32_t Sprache = 0;
    int16_t SecondSprache = 0;
    std::string LktFormat, BTFormat, FOZFormat;
    TLevelIntList LktSchrittweiteGT{}, BTSchrittweiteGT{}, OZSchrittweiteGT{}, KatOZSchrittweiteGT{};
    TLevelByteList LktAutoNumGT{}, BTAutoNumGT{}, OZAutoNumGT{}, KatOZAutoNumGT{};
    TLevelTextList LktGTFormular;
    TLevelByteList LktGTFormularAuto{};
    int32_t ProjectDruckLogo = 0;
    std::string MirtelEmail;
    TLage Lage;
    TPrintOptionPB PrintOptionPB;
    TPrintOptionKE PrintOptionKE;
    TPrintOptionAV FPrintOptionAV;
    std::string StammProjektDirectory, KatalogDirectory;
    std::vector<std::string> Drawing;
    bool BoqRecalcAfterConvert = false;
    std::string CostEvalLktFilterCode;

protected:
    friend class TBaseObjectData;
    friend class TProjectInfoImpl;
    friend struct TIniKey;
    friend struct TProjectDataIni;
    friend struct TProjectDataLegacy;
    TProjectDataImpl() = default;
    // An ini text is read through ReadFromIni; anything else is the legacy main record
    // (kOldObjektSize bytes at most; fields count by how many bytes there were) or the legacy
    // extension record (taken only when the stream holds exactly kOldObjektExSize bytes).
    void ReadFromStream(std::istream& AStream) override;
    void ReadFromExtStream(std::istream& AStream) override;
    // The backup that a conversion left (OBJEKT.bak beside ObjectData.Ini) becomes OBJEKT.~dat
    // when it belongs to the ini, else it replaces OBJEKT.DAT and is converted again in this
    // load. A failed rename is written to the debug output (texts kBackupRenameFailedText and
    // kFileRenameFailedText); a backup that cannot be opened raises, which ends the load.
    void BeforeLoad(const std::string& AFileName) override;
    void ReadFromIni(TCustomIniFile& AIni) override;
    void WriteToIni(TCustomIniFile& AIni) override;
    void SetDefaults() override;
    // Folders cleared when another program version saved last; FUseLongKT above 2 becomes 0.
    void AfterLoad() override;

private:
    // The main version of CreateProgramVersion's bracketed part; parts: how many there were.
    void ParseCreateVersion(int32_t& MainVersion, int32_t& Parts) const;

    int16_t FIdWaehrung = 0;
    std::unique_ptr<TProjectValueMapper> FValueMapper;
    std::string FCadProgID;
    TRoundingType FQtyRoundingType = TRoundingType::rtCommercial;
    TRoundingType FCurrencyRoundingType = TRoundingType::rtArithmetic;
    std::string FCreateProgramVersion;
    t_Version FCreateVersion{};  // parsed on first need; MainVersion 0 = not yet
    std::vector<std::string> FCounters;
};

// The running program's product version text (sProduktVersion of its version record) and the
// text a new settings object records as its creator: product name + " [" + version + "]".
std::string RunningProductVersion();
std::string DefaultCreateProgramVersion();

class TProjectManagerImpl;

// A value of GetValue/SetValue, typed by its variant type code.
struct TProjectValue {
    enum TType : uint16_t { Integer = 3, Boolean = 11, AnsiText = 256, Other = 0xFFFF };
    TType VType = Other;
    int32_t Int = 0;
    bool Bool = false;
    AnsiString Text;
};

// One opened project folder: its settings, texts and exclusive-use marker.
class TProjectInfoImpl : public TProjectInfo {
public:
    TProjectInfoImpl();
    ~TProjectInfoImpl() override;
    TProjectInfoImpl(const TProjectInfoImpl&) = delete;
    TProjectInfoImpl& operator=(const TProjectInfoImpl&) = delete;

    TProjectDataImpl& ProjectData() override { return *FProjectData; }
    ComPtr<IAvaUiValueConverter> Converter() override { return FConverter; }
    TProjectTextData& ProjectText() { return *FProjectText; }
    // Copies the settings (nothing for the object itself).
    void SetProjectData(const TProjectDataImpl& Value);
    void SetProjectText(const TProjectTextData& Value);

    const std::string& Directory() const { return FDirectory; }
    std::string Directory() override { return FDirectory; }
    // Stored expanded (ExpandObjektPath: trailing delimiter).
    void SetDirectory(const std::string& Value);

    // Loads the settings (reread only when the file changed), the project id from the central
    // project list, then the texts; a missing folder sets the settings' LastResult false.
    void Load();
    // Saves the settings and, when that worked, the texts; a failure is shown (text 1101).
    void Save();
    // One value of the folder's ObjectData.Ini by the value's type: integers, Booleans and 8-bit
    // texts are read (the value as default) and written (True as -1), other types left alone.
    // Raises what the file does.
    void GetValue(const std::string& Section, const std::string& Name, TProjectValue& Value);
    void SetValue(const std::string& Section, const std::string& Name, const TProjectValue& Value);
    // Increments and returns the counter of one character, serialised with every other process
    // through the file's locks. 0 when it failed before the new value was made (the failure is
    // shown with kObjectDataCounterTag).
    int32_t NextCounter(char Index);

    bool CanCreateExclusivFile();
    void CreateAndOpenExclusiveFile();
    void CloseExclusiveFile();

    // The project id of a project number in the central project list; false when the list's
    // database is not set or the number is not found.
    static bool FindProjectRecordByNumber(int32_t& AProjectId, const std::string& ANumber);

private:
    std::string FDirectory;
    std::unique_ptr<TProjectDataImpl> FProjectData;
    std::unique_ptr<TProjectTextData> FProjectText;
    std::unique_ptr<TExclusive> FExclObject;
    ComPtr<IAvaUiValueConverter> FConverter;
};

// The process-wide list of opened projects with the active project, the active catalogue and
// the two transfer objects (never listed). Under a profile with assertAbsoluteProjectPath every
// entry that takes a project path first reports a non-empty path not beginning with '/' through
// the assertion hook ("APath has to be an absolute path"), then goes on as usual.
class TProjectManagerImpl : public TProjectManager {
public:
    TProjectManagerImpl();
    ~TProjectManagerImpl() override;

    TProjectInfoImpl* ActiveProject() override { return FActiveProject; }
    TProjectInfoImpl* ActiveCatalog() { return FActiveCatalog; }
    TProjectInfoImpl* TransferProject() { return FTransferProject.get(); }
    TProjectInfoImpl* TransferCatalog() { return FTransferCatalog.get(); }
    const std::vector<std::unique_ptr<TProjectInfoImpl>>& Projects() const { return FProjectList; }

    // The opened project of the folder, loaded; a new entry when the folder exists; nullptr
    // (nothing created) when it does not. A settings backup that cannot be opened ends the load
    // with its error, which passes on.
    TProjectInfoImpl* GetProject(const std::string& APath) override;
    // Frees the folder's entry unless it holds a role.
    void CloseProject(const std::string& APath) override;
    // Return the settings' LastResult after loading.
    bool OpenActiveProject(const std::string& APath);
    void CloseActiveProject();
    bool OpenActiveCatalog(const std::string& APath);
    void CloseActiveCatalog();
    bool OpenTransferProject(const std::string& APath);
    void CloseTransferProject();
    bool OpenTransferCatalog(const std::string& APath);
    void CloseTransferCatalog();
    // Copies the project's settings into the active project (or catalogue) of its folder and
    // into the transfer counterpart.
    void Synchronize(const TProjectInfoImpl& AProjectInfo);

private:
    TProjectInfoImpl* Find(const std::string& ANormalised) const;
    void RemoveEntry(TProjectInfoImpl* AEntry);

    std::vector<std::unique_ptr<TProjectInfoImpl>> FProjectList;
    TProjectInfoImpl* FActiveProject = nullptr;
    TProjectInfoImpl* FActiveCatalog = nullptr;
    std::unique_ptr<TProjectInfoImpl> FTransferProject;
    std::unique_ptr<TProjectInfoImpl> FTransferCatalog;
};

// The project folders compare as the same folder (ExpandObjektPath, then SamePath).
bool SameProjectFolder(const std::string& A, const std::string& B);

}  // namespace kw

namespace kw {

// The unit's start-up step: registers the project data's services with the foundation; the
// manager is made on the first ProjectManager() call. Shut-down frees the manager (and every
// opened project) and unregisters. Both never throw.
bool ObjectDataInitialization() noexcept;
void ObjectDataFinalization() noexcept;

}  // namespace kw

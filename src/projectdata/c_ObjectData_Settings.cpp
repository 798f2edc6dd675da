// The project settings object: defaults, copy rules, counters and the facts derived from the
// program version that created the settings.
#include <algorithm>

#include "ConfigValues.h"
#include "KwTextConvert.h"
#include "Locale.h"
#include "PrivateProfile.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_IniFiles.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SameText.h"
#include "c_ObjectData.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"

namespace kw {

namespace {

// The main version from which rounding types and partial CAD quantities exist.
constexpr int32_t kRoundingTypeVersion = 2015;
// CADElementQtyAsTM compares with a strict greater-than, so 2012 itself does not qualify and 2013
// is the first main version that does. RoundingTypeAvailable treats 2015 in the same way.
constexpr int32_t kCadQtyAsTMVersion = 2012;
// SetDefaults stamps this number into Version; Assign later replaces it with the number of the
// source.
constexpr uint8_t kDefaultSettingsVersion = 177;

// Gives a pointer into the system info object, not a copy, so the result is valid only as long as
// that object lives and must not be freed. It is null when there is no system info or when asking
// for it throws, which lets both callers fall back to an empty text.
const t_Version* RunningVersion()
{
    try {
        if (TSystemInfo* info = SystemInfo()) return &info->ExeVersion;
    } catch (...) {
    }
    return nullptr;
}

}  // namespace

// Empty when the running version cannot be determined; AfterLoad then treats the settings as
// coming from another program version.
std::string RunningProductVersion()
{
    const t_Version* v = RunningVersion();
    return v ? v->sProduktVersion.ansi().ToUtf8() : std::string();
}

// Builds the text that ParseCreateVersion takes apart again, so the square brackets are part of
// the format. With module name "Abc" and version text "2018.1.0.5" the result is "Abc
// [2018.1.0.5]". Without a known version it ends in "[]", which parses to main version 0 and no
// parts.
std::string DefaultCreateProgramVersion()
{
    std::string product;
    try {
        if (ModulInformation) product = ModulInformation->ModuleName().ansi().ToUtf8();
    } catch (...) {
    }
    const t_Version* v = RunningVersion();
    return product + " [" + (v ? v->Text.ansi().ToUtf8() : std::string()) + "]";
}

TProjectDataImpl::~TProjectDataImpl() = default;

namespace {
TValueMapperFactory gValueMapperFactory = nullptr;
}  // namespace

// Hands back the factory that was set before, so a caller can put it back later. A mapper that an
// object has already made stays in use, because ValueMapper asks the factory only while it holds
// none.
TValueMapperFactory SetValueMapperFactory(TValueMapperFactory AFactory)
{
    TValueMapperFactory previous = gValueMapperFactory;
    gValueMapperFactory = AFactory;
    return previous;
}

// Makes the mapper on first use and keeps it in FValueMapper, so the returned pointer belongs to
// this object. The result is null while no factory is set, and a later call tries again, so
// setting the factory late still works.
TProjectValueMapper* TProjectDataImpl::ValueMapper()
{
    if (!FValueMapper && gValueMapperFactory) FValueMapper = gValueMapperFactory(*this, Path());
    return FValueMapper.get();
}

std::string TProjectDataImpl::ReadFileName() const { return FixedFileName(kProjectDataLegacyName); }

// Assigns field by field instead of replacing the object, because some members have to survive. A
// new setting needs its own line here, or it keeps the value of the project handled before.
void TProjectDataImpl::SetDefaults()
{
    // GUID, the web-service ids, LastDrawingFile, IsProjectCopy, the folders, the drawings, the
    // counters and CostEvalLktFilterCode are kept.
    FIdentifier.clear();
    Description.clear();
    Auftraggeber.clear();
    PjTyp = 'P';
    ID = DK_L_NULL;
    Version = kDefaultSettingsVersion;
    KurzerProjectAbsender.clear();
    Baustelle.clear();
    Statiker.clear();
    Fachingenieur.clear();
    Phasenbezeichnung.clear();
    PhaseDate = PhaseTime = 0;
    LastProgramVersion.clear();
    // Goes through the setter so that the main version parsed from the previous text is dropped as
    // well.
    SetCreateProgramVersion(DefaultCreateProgramVersion());
    ReadOnly = Ausgelagert = MultiUserAccess = Brutto = false;
    AktuelleKostenAusLVs = BGF = BRI = 0;
    FMwst = 19.0;
    Baukostenindex = 100.0;
    Waehrung = "EUR";
    WaehrungsGenauigkeit = 2;
    // Must be set before the loop below, which copies this id into each of the amounts.
    FIdWaehrung = DK_I_NULL - 1;
    RundenWaehrung = Runden = true;
    // The amounts are reset together with their currency id, so none of them keeps the id of an
    // earlier currency.
    for (TWaeBetrag* a : {&LktGesamt, &BTGesamt, &LVAktuell, &LvBudget, &LvSchaetzSum, &LVVergabeSum, &LVNachtragsSum,
                          &LVZahlungsSum, &LVPrognose, &LVGepruefteSum, &LVAbgerechnet, &LVAngebotsSum}) {
        a->Betrag = 0;
        a->IdWaehrung = FIdWaehrung;
    }
    GBBDeckungsbeitragProz = 0;
    GBBVersion = 0;
    ProcentDecimalPlaces = 2;
    FQtyRoundingType = TRoundingType::rtCommercial;
    FCurrencyRoundingType = TRoundingType::rtArithmetic;
    CadInterface = TCADInterface::ciNone;
    FCadProgID.clear();
    CadVersion = TCadVersion::cvNewer;
    AlleCadVariableEinsetzen = NurProjektVariable = false;
    // Plain defaults come first; the system configuration replaces them only if it can be reached.
    // When system info is missing or the access throws, the reset values stand.
    KWCadLktImpParams = THalderLktImportParams{};
    try {
        if (TSystemInfo* info = SystemInfo(); info && info->FSyskonSystem())
            KWCadLktImpParams = info->FSyskonSystem()->KWCadLktImpParams();
    } catch (...) {
    }
    AdvancedCalculation = false;
    AutoCalc = true;
    QuickCalc = TovanMengenRunden = bUseAliasList = false;
    FUseLongKT = 0;
    REBVersion = 3;
    REBAutoIstGleich = true;
    REBAdressenDrucken = WBbezeichnungDrucken = false;
    goREB = CurrentModul != t_Modul::Tessly;
    useKatCode = FuseKatOZ = false;
    GAEBKonform = TGAEBFormat::gfXML320;
    OeNormKonform = false;
    Sprache = 0;
    // Sprache is already 0 here, so a failing language lookup leaves a defined value instead of
    // ending the reset halfway.
    try {
        Sprache = ModulLanguageFromLCID(static_cast<int32_t>(GetUserDefaultLCID()));
    } catch (...) {
    }
    // Has to follow the language lookup, since the second language starts out equal to the first
    // one.
    SecondSprache = static_cast<int16_t>(Sprache);
    // Only the default number mask for Lkt depends on the edition; the BT and OZ masks below are
    // the same for both.
    LktFormat = IsDunmarEdition() ? "1.22.RRR" : "11.22.33.RR";
    BTFormat = "11.22.33.BB.TT";
    FOZFormat = "11.22.PPPP";
    // Each level of the four numbering schemes starts with a step width of 10, and the next line
    // switches automatic numbering on for each level.
    for (TLevelIntList* l : {&LktSchrittweiteGT, &BTSchrittweiteGT, &OZSchrittweiteGT, &KatOZSchrittweiteGT}) l->fill(10);
    for (TLevelByteList* l : {&LktAutoNumGT, &BTAutoNumGT, &OZAutoNumGT, &KatOZAutoNumGT}) l->fill(1);
    for (std::string& s : LktGTFormular) s.clear();
    LktGTFormularAuto.fill(0);
    ProjectDruckLogo = 0;
    MirtelEmail.clear();
    Lage = TLage{};
    // Set after the reset of Lage, which would otherwise wipe it.
    Lage.FlurStueck = "0";

    // The whole option block is reset first and then the listed switches are turned on. In the
    // other order the reset would undo them. A switch missing from the list keeps the initial
    // value its struct gives it, so a new option that should be on by default must be added to the
    // list. The two blocks below work the same way.
    PrintOptionPB = TPrintOptionPB{};
    for (bool* b : {&PrintOptionPB.FormulardatenDrucken, &PrintOptionPB.BaubeschreibungenDrucken,
                    &PrintOptionPB.ProtokolleDrucken, &PrintOptionPB.LktVariableDrucken,
                    &PrintOptionPB.LktVarAnsaetzeDrucken, &PrintOptionPB.TmBauteileDrucken,
                    &PrintOptionPB.TmBtLtxFormatiertDrucken, &PrintOptionPB.TmBtTlDrucken,
                    &PrintOptionPB.TmBtTlLtxFormatiertDrucken, &PrintOptionPB.TmBtTlAnsaetzeDrucken,
                    &PrintOptionPB.TmVariableDrucken, &PrintOptionPB.TmVarAnsaetzeDrucken,
                    &PrintOptionPB.CalcBeforePrint})
        *b = true;
    PrintOptionKE = TPrintOptionKE{};
    for (bool* b : {&PrintOptionKE.BauteileDrucken, &PrintOptionKE.BtLtxFormatiertDrucken, &PrintOptionKE.BtTlDrucken,
                    &PrintOptionKE.BtTlLtxFormatiertDrucken, &PrintOptionKE.BtTlAnsaetzeDrucken,
                    &PrintOptionKE.BtVariableDrucken, &PrintOptionKE.BtVarAnsaetzeDrucken, &PrintOptionKE.TmLktDrucken,
                    &PrintOptionKE.TmBtTlDrucken, &PrintOptionKE.TmBtTlAnsaetzeDrucken,
                    &PrintOptionKE.TmVariableDrucken, &PrintOptionKE.TmVarAnsaetzeDrucken,
                    &PrintOptionKE.CalcBeforePrint})
        *b = true;
    FPrintOptionAV = TPrintOptionAV{};
    for (bool* b : {&FPrintOptionAV.Unterschriftdrucken, &FPrintOptionAV.LTextdrucken, &FPrintOptionAV.OZDrucken,
                    &FPrintOptionAV.Normalformat, &FPrintOptionAV.Hervorhebung, &FPrintOptionAV.KtextDrucken,
                    &FPrintOptionAV.VollstaendigeOZ, &FPrintOptionAV.DruckeMengen, &FPrintOptionAV.FormFeedBG,
                    &FPrintOptionAV.PersistentPrintedPreText})
        *b = true;
    BoqRecalcAfterConvert = false;
}

// A new program id makes the old interface and version meaningless, so both fall back to none. Set
// CadInterface and CadVersion after this call, not before it. Setting the same id again leaves
// them alone.
void TProjectDataImpl::SetCadProgID(const std::string& Value)
{
    if (Value == FCadProgID) return;
    FCadProgID = Value;
    CadInterface = TCADInterface::ciNone;
    CadVersion = TCadVersion::cvNone;
}

// Works in one direction: true selects gf90, false leaves the current format as it is. To leave
// gf90, assign GAEBKonform another format.
void TProjectDataImpl::SetGAEB90konform(bool Value)
{
    if (Value) GAEBKonform = TGAEBFormat::gf90;
}

// The way to change the text, because RoundingTypeAvailable keeps the main version it parsed.
// Writing FCreateProgramVersion directly would leave that result standing for the new text.
void TProjectDataImpl::SetCreateProgramVersion(const std::string& Value)
{
    FCreateProgramVersion = Value;
    // A parse of the previous text would answer for the new one.
    FCreateVersion = t_Version{};
}

// Reads the version between the first "[" and the first "]". "Abc [2018.1.0.5]" gives MainVersion
// 2018 and Parts 4. Both results stay 0 when a bracket is missing, when they stand in the wrong
// order or when nothing is between them.
void TProjectDataImpl::ParseCreateVersion(int32_t& MainVersion, int32_t& Parts) const
{
    MainVersion = 0;
    Parts = 0;
    const size_t open = FCreateProgramVersion.find('[');
    const size_t close = FCreateProgramVersion.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return;
    const std::string inner = FCreateProgramVersion.substr(open + 1, close - open - 1);
    if (inner.empty()) return;
    // Walks from dot to dot and counts each piece, empty ones included: "2018.1" has two parts,
    // and so has "2018.".
    size_t start = 0;
    for (;;) {
        const size_t dot = inner.find('.', start);
        const std::string part = inner.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        ++Parts;
        if (Parts == 1) {
            int32_t v = 0;
            // Only the first 12 characters are tried as a number. A piece that does not read as
            // one gives main version 0, but the counting of parts goes on.
            MainVersion = TryStrToInt(part.substr(0, 12), v) ? v : 0;
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}

// Decides whether the stored rounding types count or the old rule applies. The parsed main version
// is kept in FCreateVersion, which is why this method cannot be const. Settings made by 2016 or
// later pass; for older or unreadable versions only the two administrator roles do, so the answer
// can differ between users of the same project.
bool TProjectDataImpl::RoundingTypeAvailable()
{
    // 0 stands for "not parsed yet". A text without a readable version also gives 0 and is
    // therefore parsed again on each call.
    if (FCreateVersion.MainVersion.get() == 0) {
        int32_t main = 0, parts = 0;
        ParseCreateVersion(main, parts);
        FCreateVersion.MainVersion = main;
    }
    if (FCreateVersion.MainVersion.get() > kRoundingTypeVersion) return true;
    // Failing to reach the system info counts as not being an administrator.
    try {
        if (TSystemInfo* info = SystemInfo()) return info->isQAdmin() || info->isUserAdmin();
    } catch (...) {
    }
    return false;
}

// Parses the text on each call instead of using the kept main version, because the number of parts
// matters too. "[2013.0.0.1]" qualifies; "[2013.1]" does not, as it has two parts, and neither
// does "[2012.0.0.1]".
bool TProjectDataImpl::CADElementQtyAsTM()
{
    int32_t main = 0, parts = 0;
    ParseCreateVersion(main, parts);
    return parts == 4 && main > kCadQtyAsTMVersion;
}

// The stored type stays untouched in FQtyRoundingType even when the old rule is reported, so read
// the setting through this method and not from the field.
TRoundingType TProjectDataImpl::QtyRoundingType()
{
    return RoundingTypeAvailable() ? FQtyRoundingType : TRoundingType::rtTillV2015;
}

// Follows the same rule as QtyRoundingType, so quantities and currency switch to the old rounding
// together.
TRoundingType TProjectDataImpl::CurrencyRoundingType()
{
    return RoundingTypeAvailable() ? FCurrencyRoundingType : TRoundingType::rtTillV2015;
}

// Looks through FCounters, whose lines have the form "A=12". Names are compared without regard to
// letter case, so 'a' and 'A' are one counter. Lines without "=" are passed over, and the first
// match decides. An unknown counter and one with an empty value both give 0.
int32_t TProjectDataImpl::GetCounter(char Index) const
{
    const std::string name(1, Index);
    for (const std::string& line : FCounters) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !SameText(line.substr(0, eq), name)) continue;
        const std::string value = line.substr(eq + 1);
        return value.empty() ? 0 : ModulKeyToInteger(value);
    }
    return 0;
}

// Replaces the first line that GetCounter would find, or appends one when there is none, so a
// counter set only through here never appears twice. The change stays in memory until SaveCounters
// or SaveCounterToIni writes it.
void TProjectDataImpl::SetCounter(char Index, int32_t Value)
{
    const std::string name(1, Index);
    const std::string line = name + "=" + std::to_string(Value);
    for (std::string& l : FCounters) {
        const size_t eq = l.find('=');
        if (eq != std::string::npos && SameText(l.substr(0, eq), name)) {
            l = line;
            return;
        }
    }
    FCounters.push_back(line);
}

// Splits at the first "=", so a further "=" stays in the value. Nothing is deleted here: a key
// that the section holds but FCounters lacks is not touched.
void TProjectDataImpl::SaveCounterToIni(TCustomIniFile& AIni)
{
    for (const std::string& line : FCounters) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        AIni.WriteString("Counter", line.substr(0, eq), line.substr(eq + 1));
    }
}

void TProjectDataImpl::SaveCounters()
{
    TKwIniFile ini(IniFileName());
    SaveCounterToIni(ini);
}

// Translates the option value into the field of the same name. Each new option needs its own case;
// without one it falls through to the final return and reads as switched off. Leaving out a
// default label lets compilers warn about a forgotten case.
bool TProjectDataImpl::PrintOptionAV(TAvPrintOption AOption) const
{
    using enum TAvPrintOption;
    const TPrintOptionAV& o = FPrintOptionAV;
    switch (AOption) {
    case DruckeVortext: return o.DruckeVortext;
    case DruckeMengen: return o.DruckeMengen;
    case KtextDrucken: return o.KtextDrucken;
    case LTextdrucken: return o.LTextdrucken;
    case OZDrucken: return o.OZDrucken;
    case StlbNrDrucken: return o.StlbNrDrucken;
    case Kogrdruck: return o.Kogrdruck;
    case Teilmengendruck: return o.Teilmengendruck;
    case Preisedrucken: return o.Preisedrucken;
    case UnformatiertDrucken: return o.UnformatiertDrucken;
    case NurBieterAngaben: return o.NurBieterAngaben;
    case VollstaendigeOZ: return o.VollstaendigeOZ;
    case OZvorHinweistexten: return o.OZvorHinweistexten;
    case PersistentPrintedPreText: return o.PersistentPrintedPreText;
    case NurTitelsummen: return o.NurTitelsummen;
    case FormFeedBG: return o.FormFeedBG;
    case DruckeMengenermittlung: return o.DruckeMengenermittlung;
    case LKTextDrucken: return o.LKTextDrucken;
    case Unterschriftdrucken: return o.Unterschriftdrucken;
    case MatLohnDrucken: return o.MatLohnDrucken;
    }
    return false;
}

// Copies member by member, so a new setting has to be added here as well as in SetDefaults. The
// value mapper is not copied, as it was made for its own object.
void TProjectDataImpl::Assign(const TProjectDataImpl& Source)
{
    if (&Source == this) return;
    // The five values that stay: the counter rewrites the file from such a copy and restores
    // them itself.
    const GUID guid = Guid;
    const std::string orvelleProject = OrvelleProjectId, orvelleEstimation = OrvelleCostEstimationId,
                      filter = CostEvalLktFilterCode, drawingFile = LastDrawingFile;
    // The rounding getters are not const because they keep the parsed version. The cast lets them
    // fill that cache in the source; its settings stay as they are.
    TProjectDataImpl& source = const_cast<TProjectDataImpl&>(Source);
    // Takes the rounding type in effect, not the stored one. If the source was created by 2014 and
    // the user is no administrator, the copy stores rtTillV2015 itself, whatever the field of the
    // source says.
    const TRoundingType qty = source.QtyRoundingType();
    const TRoundingType currency = source.CurrencyRoundingType();

    FIdentifier = Source.FIdentifier;
    Description = Source.Description;
    Auftraggeber = Source.Auftraggeber;
    PjTyp = Source.PjTyp;
    ID = Source.ID;
    Version = Source.Version;
    KurzerProjectAbsender = Source.KurzerProjectAbsender;
    Baustelle = Source.Baustelle;
    Statiker = Source.Statiker;
    Fachingenieur = Source.Fachingenieur;
    Phasenbezeichnung = Source.Phasenbezeichnung;
    PhaseDate = Source.PhaseDate;
    PhaseTime = Source.PhaseTime;
    LastProgramVersion = Source.LastProgramVersion;
    // The setter also clears the version parsed for the target, so the next rounding query reads
    // the copied text.
    SetCreateProgramVersion(Source.FCreateProgramVersion);
    IsProjectCopy = Source.IsProjectCopy;
    ReadOnly = Source.ReadOnly;
    Ausgelagert = Source.Ausgelagert;
    MultiUserAccess = Source.MultiUserAccess;
    Brutto = Source.Brutto;
    AktuelleKostenAusLVs = Source.AktuelleKostenAusLVs;
    BGF = Source.BGF;
    BRI = Source.BRI;
    FMwst = Source.FMwst;
    Baukostenindex = Source.Baukostenindex;
    Waehrung = Source.Waehrung;
    WaehrungsGenauigkeit = Source.WaehrungsGenauigkeit;
    FIdWaehrung = Source.FIdWaehrung;
    RundenWaehrung = Source.RundenWaehrung;
    Runden = Source.Runden;
    LktGesamt.Assign(Source.LktGesamt);
    BTGesamt.Assign(Source.BTGesamt);
    LVAktuell.Assign(Source.LVAktuell);
    LvBudget.Assign(Source.LvBudget);
    LvSchaetzSum.Assign(Source.LvSchaetzSum);
    LVVergabeSum.Assign(Source.LVVergabeSum);
    LVNachtragsSum.Assign(Source.LVNachtragsSum);
    LVZahlungsSum.Assign(Source.LVZahlungsSum);
    LVPrognose.Assign(Source.LVPrognose);
    LVGepruefteSum.Assign(Source.LVGepruefteSum);
    LVAbgerechnet.Assign(Source.LVAbgerechnet);
    LVAngebotsSum.Assign(Source.LVAngebotsSum);
    GBBDeckungsbeitragProz = Source.GBBDeckungsbeitragProz;
    GBBVersion = Source.GBBVersion;
    ProcentDecimalPlaces = Source.ProcentDecimalPlaces;
    FQtyRoundingType = qty;
    FCurrencyRoundingType = currency;
    FCadProgID = Source.FCadProgID;
    CadInterface = Source.CadInterface;
    CadVersion = Source.CadVersion;
    AlleCadVariableEinsetzen = Source.AlleCadVariableEinsetzen;
    NurProjektVariable = Source.NurProjektVariable;
    KWCadLktImpParams = Source.KWCadLktImpParams;
    AdvancedCalculation = Source.AdvancedCalculation;
    AutoCalc = Source.AutoCalc;
    QuickCalc = Source.QuickCalc;
    TovanMengenRunden = Source.TovanMengenRunden;
    bUseAliasList = Source.bUseAliasList;
    FUseLongKT = Source.FUseLongKT;
    REBVersion = Source.REBVersion;
    REBAutoIstGleich = Source.REBAutoIstGleich;
    REBAdressenDrucken = Source.REBAdressenDrucken;
    WBbezeichnungDrucken = Source.WBbezeichnungDrucken;
    goREB = Source.goREB;
    useKatCode = Source.useKatCode;
    FuseKatOZ = Source.FuseKatOZ;
    GAEBKonform = Source.GAEBKonform;
    OeNormKonform = Source.OeNormKonform;
    Sprache = Source.Sprache;
    SecondSprache = Source.SecondSprache;
    LktFormat = Source.LktFormat;
    BTFormat = Source.BTFormat;
    FOZFormat = Source.FOZFormat;
    LktSchrittweiteGT = Source.LktSchrittweiteGT;
    BTSchrittweiteGT = Source.BTSchrittweiteGT;
    OZSchrittweiteGT = Source.OZSchrittweiteGT;
    KatOZSchrittweiteGT = Source.KatOZSchrittweiteGT;
    LktAutoNumGT = Source.LktAutoNumGT;
    BTAutoNumGT = Source.BTAutoNumGT;
    OZAutoNumGT = Source.OZAutoNumGT;
    KatOZAutoNumGT = Source.KatOZAutoNumGT;
    LktGTFormular = Source.LktGTFormular;
    LktGTFormularAuto = Source.LktGTFormularAuto;
    ProjectDruckLogo = Source.ProjectDruckLogo;
    MirtelEmail = Source.MirtelEmail;
    Lage.Assign(Source.Lage);
    PrintOptionPB.Assign(Source.PrintOptionPB);
    PrintOptionKE.Assign(Source.PrintOptionKE);
    FPrintOptionAV.Assign(Source.FPrintOptionAV);
    StammProjektDirectory = Source.StammProjektDirectory;
    KatalogDirectory = Source.KatalogDirectory;
    Drawing = Source.Drawing;
    FCounters = Source.FCounters;
    BoqRecalcAfterConvert = Source.BoqRecalcAfterConvert;

    Guid = guid;
    OrvelleProjectId = orvelleProject;
    OrvelleCostEstimationId = orvelleEstimation;
    CostEvalLktFilterCode = filter;
    LastDrawingFile = drawingFile;
}

// Meant to run once the settings have been read, since it judges the values that were loaded.
void TProjectDataImpl::AfterLoad()
{
    const std::string running = RunningProductVersion();
    // The two folders are kept only when the same program version saved the settings. The test for
    // empty matters when the running version is unknown: both texts would then be equal, and the
    // folders would stay without any proof of origin.
    if (LastProgramVersion.empty() || LastProgramVersion != running) {
        StammProjektDirectory.clear();
        KatalogDirectory.clear();
    }
    // Values above 2 are not valid and fall back to the default; a loaded 3 becomes 0.
    if (FUseLongKT > 2) FUseLongKT = 0;
}

}  // namespace kw

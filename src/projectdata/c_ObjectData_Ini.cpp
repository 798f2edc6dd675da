// The project settings in ObjectData.Ini: one table of keys (section, key, kind, field, when
// written, default of a missing key) read and written in its order, and beside it the rules
// that a table cannot say.
#include <cstring>
#include <stdexcept>

#include "BuildProfile.h"
#include "ConfigValues.h"
#include "Exception.h"
#include "Format.h"
#include "KwTextConvert.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Guid.h"
#include "QUtils_Modul.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "SameText.h"
#include "c_ObjectData.h"

namespace kw {

// The kind tells ReadKey and WriteKey which C++ type stands behind the field pointer, and As casts
// to it unchecked, so it must fit the member. Several kinds share a type but differ in treatment:
// Text, Folder, CreateVersion and CadProgID are strings, Bool and LockControl are bool. A new kind
// needs a case in both methods.
enum class TKeyKind : uint8_t {
    Text, Integer, Byte, SmallInt, Bool, ByteBool, Float, Amount, IntList, BoolList, TextList,
    Guid, Char, CreateVersion, CadProgID, CadInterface, CadVersion, GaebType, GaebCompliant,
    LockControl, RoundingType, UseStructDef, Folder, Drawing, Counter
};
// Concerns writing alone; ReadKey does not look at it, so a key marked Never is still read if its
// kind has a reader. The values that merely skip a key rely on its section having been erased
// before, otherwise the old line would stay in the file.
enum class TWritten : uint8_t {
    Always,
    NotEmpty,        // texts: when not empty; GUID: when not all zero
    WithProjectId,   // when it and OrvelleProjectId are not empty
    NotEmptyElseDelete,
    CadInterface,    // CadInterface and CadVersion when the interface's ordinal is 2 or more
    Never
};

// One row of the table. Rows are filled by position, so a new member belongs at the end with a
// default, as Switch has it. A row with a null Key stands for a whole section whose key names are
// not fixed, as Drawing and Counter.
struct TIniKey {
    const char* Section;
    const char* Key;
    TKeyKind Kind;
    // Returns the address of the member inside the given object, so one static table serves any
    // number of objects. It is null in the GAEBcompliant row, whose kind must therefore never
    // reach As.
    void* (*Field)(TProjectDataImpl&);
    TWritten Written;
    // The value of a missing key; nullptr: the current value.
    const char* Default;
    // A key of one build only: it is read and written while this switch of the profile in
    // force is set (none: always).
    bool BuildProfile::*Switch = nullptr;
};

// Reads and writes the table; a friend of the settings class.
struct TProjectDataIni {
    // Goes through the rows in table order. Some rows depend on earlier ones, so moving a row can
    // change the result of a load.
    static void Read(TProjectDataImpl& D, TCustomIniFile& Ini);
    static void Write(TProjectDataImpl& D, TCustomIniFile& Ini);
    static void ReadKey(TProjectDataImpl& D, TCustomIniFile& Ini, const TIniKey& E);
    static void WriteKey(TProjectDataImpl& D, TCustomIniFile& Ini, const TIniKey& E);
    // The keys in file order (their fields are the class's own).
    static const TIniKey kKeys[];
};

// The unary plus turns the captureless lambda into a plain function pointer. Nested members such
// as Lage.Band work too. Because the lambda stands in the initializer of a static member of
// TProjectDataIni, it may name the private fields that the friend may use.
#define KW_FIELD(member) +[](TProjectDataImpl& d) -> void* { return &d.member; }

using K = TKeyKind;
using W = TWritten;

// clang-format off
const TIniKey TProjectDataIni::kKeys[] = {
    {"Common", "GUID", K::Guid, KW_FIELD(Guid), W::NotEmpty, ""},
    {"Common", "Object", K::Text, KW_FIELD(FIdentifier), W::Always, nullptr},
    {"Common", "ObjectDescription", K::Text, KW_FIELD(Description), W::NotEmpty, nullptr},
    {"Common", "OrvelleProjectId", K::Text, KW_FIELD(OrvelleProjectId), W::NotEmpty, nullptr},
    {"Common", "OrvelleCostEstimationId", K::Text, KW_FIELD(OrvelleCostEstimationId), W::WithProjectId, nullptr},
    {"Common", "Builder", K::Text, KW_FIELD(Auftraggeber), W::NotEmpty, nullptr},
    {"Common", "Version", K::Byte, KW_FIELD(Version), W::Always, nullptr},
    {"Common", "PjTyp", K::Char, KW_FIELD(PjTyp), W::Always, nullptr},
    {"Common", "BuildingSite", K::Text, KW_FIELD(Baustelle), W::Always, nullptr},
    {"Common", "StructuralEngineer", K::Text, KW_FIELD(Statiker), W::Always, nullptr},
    {"Common", "Engineer", K::Text, KW_FIELD(Fachingenieur), W::Always, nullptr},
    {"Common", "PhaseDescription", K::Text, KW_FIELD(Phasenbezeichnung), W::Always, nullptr},
    {"Common", "PhaseDate", K::Integer, KW_FIELD(PhaseDate), W::Always, nullptr},
    {"Common", "PhaseTime", K::Integer, KW_FIELD(PhaseTime), W::Always, nullptr},
    {"Common", "LastProgramVersion", K::Text, KW_FIELD(LastProgramVersion), W::Always, ""},
    {"Common", "CreateProgramVersion", K::CreateVersion, KW_FIELD(FCreateProgramVersion), W::Always, ""},
    {"Common", "LastDrawingFile", K::Text, KW_FIELD(LastDrawingFile), W::Always, ""},

    {"Option", "gross", K::Bool, KW_FIELD(Brutto), W::Always, nullptr},
    {"Option", "ShortObjectSender", K::Text, KW_FIELD(KurzerProjectAbsender), W::NotEmpty, nullptr},
    {"Option", "GaebCompliantType", K::GaebType, KW_FIELD(GAEBKonform), W::Always, "4"},
    {"Option", "GAEBcompliant", K::GaebCompliant, nullptr, W::Never, "0"},
    {"Option", "OeNormComliant", K::Bool, KW_FIELD(OeNormKonform), W::Always, nullptr},
    {"Option", "LockControl", K::LockControl, KW_FIELD(MultiUserAccess), W::Always, nullptr},
    {"Option", "UseAliasList", K::Bool, KW_FIELD(bUseAliasList), W::Always, nullptr},
    {"Option", "UseLongKT", K::Byte, KW_FIELD(FUseLongKT), W::Always, nullptr},
    {"Option", "CadProgID", K::CadProgID, KW_FIELD(FCadProgID), W::NotEmptyElseDelete, nullptr},
    {"Option", "CadInterface", K::CadInterface, KW_FIELD(CadInterface), W::CadInterface, "ciNone"},
    {"Option", "CadVersion", K::CadVersion, KW_FIELD(CadVersion), W::CadInterface, "cvNone"},
    {"Option", "REBVersion", K::Integer, KW_FIELD(REBVersion), W::Always, nullptr},
    {"Option", "REBAutoIstGleich", K::Bool, KW_FIELD(REBAutoIstGleich), W::Always, "1"},
    {"Option", "GBBVersion", K::Byte, KW_FIELD(GBBVersion), W::Always, nullptr},
    {"Option", "SwapedOut", K::Bool, KW_FIELD(Ausgelagert), W::Always, nullptr},
    {"Option", "ReadOnly", K::Bool, KW_FIELD(ReadOnly), W::Always, nullptr},
    {"Option", "Round", K::Bool, KW_FIELD(Runden), W::Always, nullptr},
    {"Option", "REBAdressPrint", K::Bool, KW_FIELD(REBAdressenDrucken), W::Always, nullptr},
    {"Option", "WBDescriptionPrint", K::Bool, KW_FIELD(WBbezeichnungDrucken), W::Always, nullptr},
    {"Option", "RoundCurrency", K::Bool, KW_FIELD(RundenWaehrung), W::Always, nullptr},
    {"Option", "PrjID", K::Integer, KW_FIELD(ID), W::Always, nullptr},
    {"Option", "LktFormat", K::Text, KW_FIELD(LktFormat), W::Always, nullptr},
    {"Option", "BTFormat", K::Text, KW_FIELD(BTFormat), W::Always, nullptr},
    {"Option", "OZFormat", K::Text, KW_FIELD(FOZFormat), W::Always, nullptr},
    {"Option", "UseKatCode", K::Bool, KW_FIELD(useKatCode), W::Always, nullptr},
    {"Option", "goREB", K::Bool, KW_FIELD(goREB), W::Always, nullptr},
    {"Option", "UseKatOZ", K::Bool, KW_FIELD(FuseKatOZ), W::Always, nullptr},
    {"Option", "AutoCalc", K::Bool, KW_FIELD(AutoCalc), W::Always, nullptr},
    {"Option", "TovanQuantitiesRound", K::Bool, KW_FIELD(TovanMengenRunden), W::Always, nullptr},
    {"Option", "Brannock", K::Bool, KW_FIELD(AdvancedCalculation), W::Always, nullptr},
    {"Option", "QuickCalc", K::Bool, KW_FIELD(QuickCalc), W::Always, nullptr},
    {"Option", "OnlyProjectVars", K::Bool, KW_FIELD(NurProjektVariable), W::Always, nullptr},
    {"Option", "InsertAllCadVars", K::Bool, KW_FIELD(AlleCadVariableEinsetzen), W::Always, nullptr},
    {"Option", "LktStepLengthGT", K::IntList, KW_FIELD(LktSchrittweiteGT), W::Always, nullptr},
    {"Option", "BTStepLengthGT", K::IntList, KW_FIELD(BTSchrittweiteGT), W::Always, nullptr},
    {"Option", "OZStepLengthGT", K::IntList, KW_FIELD(OZSchrittweiteGT), W::Always, nullptr},
    {"Option", "KatOZStepLengthGT", K::IntList, KW_FIELD(KatOZSchrittweiteGT), W::Always, nullptr},
    {"Option", "LktAutoNumGT", K::BoolList, KW_FIELD(LktAutoNumGT), W::Always, nullptr},
    {"Option", "BTAutoNumGT", K::BoolList, KW_FIELD(BTAutoNumGT), W::Always, nullptr},
    {"Option", "OZAutoNumGT", K::BoolList, KW_FIELD(OZAutoNumGT), W::Always, nullptr},
    {"Option", "KatOZAutoNumGT", K::BoolList, KW_FIELD(KatOZAutoNumGT), W::Always, nullptr},
    {"Option", "LktGTFormular", K::TextList, KW_FIELD(LktGTFormular), W::Always, nullptr},
    {"Option", "LktGTFormularAuto", K::BoolList, KW_FIELD(LktGTFormularAuto), W::Always, nullptr},
    {"Option", "Language", K::Integer, KW_FIELD(Sprache), W::Always, nullptr},
    {"Option", "GBBDeckungsbeitragProz", K::Float, KW_FIELD(GBBDeckungsbeitragProz), W::Always, nullptr},
    {"Option", "SecondLanguage", K::SmallInt, KW_FIELD(SecondSprache), W::Always, nullptr},
    {"Option", "QtyRoundingType", K::RoundingType, KW_FIELD(FQtyRoundingType), W::Always, nullptr},
    {"Option", "CurrencyRoundingType", K::RoundingType, KW_FIELD(FCurrencyRoundingType), W::Always, nullptr},
    {"Option", "ProcentDecimalPlaces", K::Integer, KW_FIELD(ProcentDecimalPlaces), W::Always, "2"},
    {"Option", "BoqRecalcAfterConvert", K::Bool, KW_FIELD(BoqRecalcAfterConvert), W::Always, "0"},
    {"Option", "IsProjectCopy", K::Bool, KW_FIELD(IsProjectCopy), W::Always, "0"},

    {"Values", "CurrentCostsFromSpec", K::Float, KW_FIELD(AktuelleKostenAusLVs), W::Always, nullptr},
    {"Values", "BuildingCostsIndex", K::Float, KW_FIELD(Baukostenindex), W::Always, nullptr},
    {"Values", "Tax", K::Float, KW_FIELD(FMwst), W::Always, nullptr},
    {"Values", "ProjectDruckLogo", K::Integer, KW_FIELD(ProjectDruckLogo), W::Always, nullptr},
    {"Values", "MirtelEmail", K::Text, KW_FIELD(MirtelEmail), W::NotEmpty, nullptr, &BuildProfile::projectMirtelEmail},
    {"Values", "LktComplete", K::Amount, KW_FIELD(LktGesamt), W::Always, nullptr},
    {"Values", "BTComplete", K::Amount, KW_FIELD(BTGesamt), W::Always, nullptr},
    {"Values", "LvActual", K::Amount, KW_FIELD(LVAktuell), W::Always, nullptr},
    {"Values", "LvBudget", K::Amount, KW_FIELD(LvBudget), W::Always, nullptr},
    {"Values", "LvEstimSum", K::Amount, KW_FIELD(LvSchaetzSum), W::Always, nullptr},
    {"Values", "LvAwardSum", K::Amount, KW_FIELD(LVVergabeSum), W::Always, nullptr},
    {"Values", "LvAddendumSum", K::Amount, KW_FIELD(LVNachtragsSum), W::Always, nullptr},
    {"Values", "LvPaymentSum", K::Amount, KW_FIELD(LVZahlungsSum), W::Always, nullptr},
    {"Values", "LvForecastSum", K::Amount, KW_FIELD(LVPrognose), W::Always, nullptr},
    {"Values", "LvAuditedSum", K::Amount, KW_FIELD(LVGepruefteSum), W::Always, nullptr},
    {"Values", "LvClearedSum", K::Amount, KW_FIELD(LVAbgerechnet), W::Always, nullptr},
    {"Values", "LvBiddingSum", K::Amount, KW_FIELD(LVAngebotsSum), W::Always, nullptr},

    {"Location", "BGF", K::Float, KW_FIELD(BGF), W::Always, nullptr},
    {"Location", "BRI", K::Float, KW_FIELD(BRI), W::Always, nullptr},
    {"Location", "LandRegister", K::Text, KW_FIELD(Lage.Grundbuch), W::Always, nullptr},
    {"Location", "LandBand", K::Integer, KW_FIELD(Lage.Band), W::Always, nullptr},
    {"Location", "LandPaper", K::Integer, KW_FIELD(Lage.Blatt), W::Always, nullptr},
    {"Location", "LandLNr", K::Integer, KW_FIELD(Lage.LNr), W::Always, nullptr},
    {"Location", "LandLea", K::Integer, KW_FIELD(Lage.Flur), W::Always, nullptr},
    {"Location", "LandOpenFields", K::Text, KW_FIELD(Lage.FlurStueck), W::Always, nullptr},
    {"Location", "LandDescription", K::Text, KW_FIELD(Lage.Bezeichnung), W::Always, nullptr},
    {"Location", "LandArea", K::Float, KW_FIELD(Lage.Flaeche), W::Always, nullptr},
    // The later keys win over BGF and BRI (their default is the value just read).
    {"Location", "BGFex", K::Float, KW_FIELD(BGF), W::Always, nullptr},
    {"Location", "BRIex", K::Float, KW_FIELD(BRI), W::Always, nullptr},

    {"Currency", "Currency", K::Text, KW_FIELD(Waehrung), W::Always, nullptr},
    {"Currency", "CurrencyPrecision", K::Byte, KW_FIELD(WaehrungsGenauigkeit), W::Always, nullptr},
    {"Currency", "IdCurrency", K::SmallInt, KW_FIELD(FIdWaehrung), W::Always, nullptr},

    {"PrintOptionPB", "Pb_FormularData", K::Bool, KW_FIELD(PrintOptionPB.FormulardatenDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_Baubeschreibungen", K::Bool, KW_FIELD(PrintOptionPB.BaubeschreibungenDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_Protokolle", K::Bool, KW_FIELD(PrintOptionPB.ProtokolleDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_LktVariable", K::Bool, KW_FIELD(PrintOptionPB.LktVariableDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_LktVarAnsaetze", K::Bool, KW_FIELD(PrintOptionPB.LktVarAnsaetzeDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmBauteile", K::Bool, KW_FIELD(PrintOptionPB.TmBauteileDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmBtLtx", K::Bool, KW_FIELD(PrintOptionPB.TmBtLtxDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmBtLtxFormatiert", K::Bool, KW_FIELD(PrintOptionPB.TmBtLtxFormatiertDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmBtTl", K::Bool, KW_FIELD(PrintOptionPB.TmBtTlDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmBtTlLtx", K::Bool, KW_FIELD(PrintOptionPB.TmBtTlLtxDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmBtTlLtxFormatiert", K::Bool, KW_FIELD(PrintOptionPB.TmBtTlLtxFormatiertDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmBtTlAnsaetze", K::Bool, KW_FIELD(PrintOptionPB.TmBtTlAnsaetzeDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmVariable", K::Bool, KW_FIELD(PrintOptionPB.TmVariableDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_TmVarAnsaetze", K::Bool, KW_FIELD(PrintOptionPB.TmVarAnsaetzeDrucken), W::Always, nullptr},
    {"PrintOptionPB", "Pb_CalcBeforePrint", K::Bool, KW_FIELD(PrintOptionPB.CalcBeforePrint), W::Always, nullptr},

    {"PrintOptionKE", "Ke_Bauteile", K::Bool, KW_FIELD(PrintOptionKE.BauteileDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtLtx", K::Bool, KW_FIELD(PrintOptionKE.BtLtxDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtLtxFormatiert", K::Bool, KW_FIELD(PrintOptionKE.BtLtxFormatiertDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_NurBTsMitTMs", K::Bool, KW_FIELD(PrintOptionKE.NurBTsMitTMsDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtTl", K::Bool, KW_FIELD(PrintOptionKE.BtTlDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtTlLtx", K::Bool, KW_FIELD(PrintOptionKE.BtTlLtxDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtTlLtxFormatiert", K::Bool, KW_FIELD(PrintOptionKE.BtTlLtxFormatiertDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtTlAnsaetze", K::Bool, KW_FIELD(PrintOptionKE.BtTlAnsaetzeDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtVariable", K::Bool, KW_FIELD(PrintOptionKE.BtVariableDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_BtVarAnsaetze", K::Bool, KW_FIELD(PrintOptionKE.BtVarAnsaetzeDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_TmLkt", K::Bool, KW_FIELD(PrintOptionKE.TmLktDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_TmBtTl", K::Bool, KW_FIELD(PrintOptionKE.TmBtTlDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_TmBtTlLtx", K::Bool, KW_FIELD(PrintOptionKE.TmBtTlLtxDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_TmBtTlAnsaetze", K::Bool, KW_FIELD(PrintOptionKE.TmBtTlAnsaetzeDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_TmVariable", K::Bool, KW_FIELD(PrintOptionKE.TmVariableDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_TmVarAnsaetze", K::Bool, KW_FIELD(PrintOptionKE.TmVarAnsaetzeDrucken), W::Always, nullptr},
    {"PrintOptionKE", "Ke_CalcBeforePrint", K::Bool, KW_FIELD(PrintOptionKE.CalcBeforePrint), W::Always, nullptr},

    // Written twice: the file keeps MatLohnDrucken, and reading gives both that value.
    {"PrintOptionAV", "Av_MatLohn", K::Bool, KW_FIELD(FPrintOptionAV.MatLohn), W::Always, nullptr},
    {"PrintOptionAV", "Av_MatLohn", K::Bool, KW_FIELD(FPrintOptionAV.MatLohnDrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_Teilmengen", K::Bool, KW_FIELD(FPrintOptionAV.Teilmengendruck), W::Always, nullptr},
    {"PrintOptionAV", "Av_Unterschrift", K::Bool, KW_FIELD(FPrintOptionAV.Unterschriftdrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_LText", K::Bool, KW_FIELD(FPrintOptionAV.LTextdrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_OZ", K::Bool, KW_FIELD(FPrintOptionAV.OZDrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_StlbNr", K::Bool, KW_FIELD(FPrintOptionAV.StlbNrDrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_Preise", K::Bool, KW_FIELD(FPrintOptionAV.Preisedrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_Normalformat", K::Bool, KW_FIELD(FPrintOptionAV.Normalformat), W::Always, nullptr},
    {"PrintOptionAV", "Av_Kogr", K::Bool, KW_FIELD(FPrintOptionAV.Kogrdruck), W::Always, nullptr},
    {"PrintOptionAV", "Av_Krtlwerte", K::Bool, KW_FIELD(FPrintOptionAV.KrtlwerteDrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_Hervorhebung", K::Bool, KW_FIELD(FPrintOptionAV.Hervorhebung), W::Always, nullptr},
    {"PrintOptionAV", "Av_Ktext", K::Bool, KW_FIELD(FPrintOptionAV.KtextDrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_Unformatiert", K::Bool, KW_FIELD(FPrintOptionAV.UnformatiertDrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_VollsteandigeOZ", K::Bool, KW_FIELD(FPrintOptionAV.VollstaendigeOZ), W::Always, nullptr},
    {"PrintOptionAV", "Av_OZvorHinweistexten", K::Bool, KW_FIELD(FPrintOptionAV.OZvorHinweistexten), W::Always, nullptr},
    {"PrintOptionAV", "Av_Vortext", K::Bool, KW_FIELD(FPrintOptionAV.DruckeVortext), W::Always, nullptr},
    {"PrintOptionAV", "Av_Mengen", K::Bool, KW_FIELD(FPrintOptionAV.DruckeMengen), W::Always, nullptr},
    {"PrintOptionAV", "Av_Mengenermittlung", K::Bool, KW_FIELD(FPrintOptionAV.DruckeMengenermittlung), W::Always, nullptr},
    {"PrintOptionAV", "Av_LKText", K::Bool, KW_FIELD(FPrintOptionAV.LKTextDrucken), W::Always, nullptr},
    {"PrintOptionAV", "Av_FormFeedBG", K::Bool, KW_FIELD(FPrintOptionAV.FormFeedBG), W::Always, nullptr},
    {"PrintOptionAV", "Av_NurTitelsummen", K::Bool, KW_FIELD(FPrintOptionAV.NurTitelsummen), W::Always, nullptr},
    {"PrintOptionAV", "Av_NurBieterAngaben", K::Bool, KW_FIELD(FPrintOptionAV.NurBieterAngaben), W::Always, nullptr},
    {"PrintOptionAV", "Av_PersistentPrintedPreText", K::Bool, KW_FIELD(FPrintOptionAV.PersistentPrintedPreText), W::Always, nullptr},

    {"Directory", "StammProjectDir", K::Folder, KW_FIELD(StammProjektDirectory), W::Always, nullptr},
    {"Directory", "CatalogDir", K::Folder, KW_FIELD(KatalogDirectory), W::Always, nullptr},

    {"Drawing", nullptr, K::Drawing, KW_FIELD(Drawing), W::Always, nullptr},

    {"KWCadOptions", "KWCadLktImpUseBEZR", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpUseBEZR), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpZeichenstile", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpZeichenstile), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpRohbau", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpRohbau), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpUpdateAll", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpUpdateAll), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpAusbau", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpAusbau), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpOnlyAssignedFreeStruct", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpOnlyAssignedFreeStruct), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpAddUserVars", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpAddUserVars), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpOnlyVisibleLayer", K::ByteBool, KW_FIELD(KWCadLktImpParams.KWCadLktImpOnlyVisibleLayer), W::Always, nullptr},
    {"KWCadOptions", "KWCadLktImpUseStructDef", K::UseStructDef, KW_FIELD(KWCadLktImpParams.KWCadLktImpUseStructDef), W::Always, nullptr},

    {"CostEval", "CostEvalLktFilterCode", K::Text, KW_FIELD(CostEvalLktFilterCode), W::Always, nullptr},

    {"Counter", nullptr, K::Counter, KW_FIELD(FCounters), W::Never, nullptr},
};
// clang-format on

#undef KW_FIELD

namespace {

// Sections a save erases whole first, and those erased just before their keys are written.
const char* const kErasedFirst[] = {"Common", "Option", "Values", "Currency", "Location", "KWCadOptions"};
// When a save reaches the first row of Section, it erases the sections named here; nullptr marks
// an unused place.
struct TEraseBefore {
    const char* Section;
    const char* Erase[2];
};
// PrintOptionPB also removes PrintOptionAG, for which the table has no rows. CostEval and Counter
// are in neither list: the one key of CostEval is overwritten in place, and the counters stay as
// the file has them.
const TEraseBefore kErasedBeforeKeys[] = {
    {"PrintOptionPB", {"PrintOptionAG", "PrintOptionPB"}},
    {"PrintOptionKE", {"PrintOptionKE", nullptr}},
    {"PrintOptionAV", {"PrintOptionAV", nullptr}},
    {"Directory", {"Directory", nullptr}},
    {"Drawing", {"Drawing", nullptr}},
};

constexpr char kCadProgIdUmbrel[] = "Halder.Umbrel2700";
// The four places are filled with number and description from the file, then number and
// description of the object. The bytes \xC3\xBC are a UTF-8 u umlaut, and the literal is split
// after them because a hex escape would otherwise take the following "be" as further digits.
constexpr char kIdentityQuestion[] =
    "Sollen die aktuelle Projekt-Daten:\r\n  Nummer     : %s\r\n  Bezeichnung: %s\r\nmit folgenden Werten:\r\n"
    "  Nummer     : %s\r\n  Bezeichnung: %s\r\n\xC3\xBC" "berschrieben werden?";

// The position is the ordinal of TCADInterface, so both lists must keep the same order and length:
// WriteKey indexes this one without a check. The names are what the file stores; renaming one
// makes existing files fall to the unknown-name case of ReadKey.
const char* const kCadInterfaceNames[] = {"ciNone",         "ciIntern",       "ciHalder", "ciSandrel", "ciArchiCad",
                                          "ciMicrostation", "ciGarrowCadCalc", "ciAufmass", "ciRevit",  "ciCastoraM3"};
// Same rule as above, for the ordinals of TCadVersion.
const char* const kCadVersionNames[] = {"cvNone",        "cvHalder10",   "cvHalder11",   "cvHalder12",
                                        "cvHalder14",    "cvHalder15",   "cvHalder16",   "cvHalder2009",
                                        "cvHalder2010",  "cvHalder2011", "cvHalder2012", "cvNewer"};

// The cast is unchecked: T has to be the exact type of the member, and the row needs a Field.
template <class T>
T& As(TProjectDataImpl& D, const TIniKey& E)
{
    return *static_cast<T*>(E.Field(D));
}

// The index of a name in a list, ignoring ASCII case; -1 when it is none of them.
template <size_t N>
int NameIndex(const char* const (&Names)[N], const std::string& AName)
{
    for (size_t i = 0; i < N; ++i)
        if (SameText(Names[i], AName)) return static_cast<int>(i);
    // Lets the caller tell an unknown name from index 0, which is the "none" entry in both lists.
    return -1;
}

// A file may hold the same section more than once, and one erasure removes a single occurrence.
// Without the loop a later duplicate would remain beside the newly written keys.
void EraseAll(TCustomIniFile& Ini, const char* Section)
{
    while (Ini.SectionExists(Section)) Ini.EraseSection(Section);
}

// The form in which project identities are compared: " p1 " and "P1" are the same.
std::string UpperTrim(const std::string& S) { return UpperCase(std::string(Trim(S))); }

// A regular file of that name does not count.
bool FolderExists(const std::string& Path)
{
    TPathStat st;
    return PathStat(Path, st) == 0 && st.isFolder;
}

}  // namespace

// Reads one row into its field. Where the row has no fixed default, a missing key leaves the field
// as it is, so the object must hold its defaults before the read; LoadOrConvert sees to that with
// SetDefaults.
void TProjectDataIni::ReadKey(TProjectDataImpl& D, TCustomIniFile& Ini, const TIniKey& E)
{
    const std::string section = E.Section;
    const std::string key = E.Key ? E.Key : "";
    // The value of a missing key as text: the fixed default, else the current value.
    auto readInt = [&](int32_t current) {
        // Example: a missing ProcentDecimalPlaces gives 2 from the table, whatever the field
        // holds, while a missing PhaseDate returns the current number.
        return Ini.ReadInteger(section, key, E.Default ? ModulKeyToInteger(E.Default) : current);
    };
    switch (E.Kind) {
    case K::Text: {
        std::string& v = As<std::string>(D, E);
        // The field is both source and target: its current text goes in as the default and comes
        // back when the key is missing.
        v = Ini.ReadString(section, key, E.Default ? E.Default : v);
        break;
    }
    case K::CreateVersion:
        // Goes through the setter instead of the field, unlike the plain texts; CadProgID below
        // does the same.
        D.SetCreateProgramVersion(Ini.ReadString(section, key, E.Default ? E.Default : D.FCreateProgramVersion));
        break;
    case K::CadProgID:
        // Here the default depends on the running module and not on the table or the current
        // value: a missing key gives a fixed id in UMBRELBrowser and an empty one elsewhere.
        D.SetCadProgID(Ini.ReadString(section, key, CurrentModul == t_Modul::UMBRELBrowser ? kCadProgIdUmbrel : ""));
        break;
    case K::Integer: As<int32_t>(D, E) = readInt(As<int32_t>(D, E)); break;
    // Narrow properties keep the low bits of the number read.
    case K::Byte: As<uint8_t>(D, E) = static_cast<uint8_t>(readInt(As<uint8_t>(D, E))); break;
    // 70000 in the file becomes 4464 here, and 300 read into a Byte becomes 44; there is no range
    // check.
    case K::SmallInt: As<int16_t>(D, E) = static_cast<int16_t>(readInt(As<int16_t>(D, E))); break;
    // Any number but 0 is true, so a 2 or -1 in the file also switches the option on.
    case K::Bool: As<bool>(D, E) = readInt(As<bool>(D, E) ? 1 : 0) != 0; break;
    case K::ByteBool: As<ByteBool>(D, E) = readInt(As<ByteBool>(D, E) ? 1 : 0) != 0; break;
    // In these two modules multi-user access is off whatever the file says; the key is not even
    // looked up.
    case K::LockControl:
        if (CurrentModul == t_Modul::UMBRELBrowser || CurrentModul == t_Modul::Drevik) {
            D.MultiUserAccess = false;
        } else {
            D.MultiUserAccess = readInt(D.MultiUserAccess ? 1 : 0) != 0;
        }
        break;
    // The key is tested first, so a missing one leaves the double untouched instead of sending it
    // through text and back. BGFex and BRIex rely on this: with BGF=100 and BGFex=120 the field
    // ends at 120, and without BGFex it stays 100.
    case K::Float:
        if (Ini.ValueExists(section, key)) As<double>(D, E) = StrToFloatDot(Ini.ReadString(section, key, ""));
        break;
    // Without the test a missing key would be decoded as an empty text, and TextToAmount would
    // replace the current currency by the base currency.
    case K::Amount:
        if (Ini.ValueExists(section, key)) TBaseObjectData::TextToAmount(Ini.ReadString(section, key, ""), As<TWaeBetrag>(D, E));
        break;
    // The decoder clears its target first, so a missing key cannot simply be skipped inside it.
    // The current list is encoded as the default and decoded again, which restores the same
    // levels. The text is complete before the clearing starts. BoolList and TextList work alike.
    case K::IntList: {
        TLevelIntList& v = As<TLevelIntList>(D, E);
        D.TextToIntList(Ini.ReadString(section, key, D.IntListToText(v)), v);
        break;
    }
    case K::BoolList: {
        TLevelByteList& v = As<TLevelByteList>(D, E);
        D.TextToBoolList(Ini.ReadString(section, key, D.BoolListToText(v)), v);
        break;
    }
    case K::TextList: {
        TLevelTextList& v = As<TLevelTextList>(D, E);
        D.TextToTextList(Ini.ReadString(section, key, D.TextListToText(v)), v);
        break;
    }
    case K::Guid: {
        // A text of the wrong length raises: the read stops and the rest keeps its defaults.
        const std::string text = Ini.ReadString(section, key, E.Default);
        // A missing or empty key gives the empty GUID and not the current one, so the id of a
        // project loaded before cannot stay in the object.
        As<GUID>(D, E) = text.empty() ? TGuidEx::EmptyGuid() : TGuidEx::FromString(text);
        break;
    }
    // Takes the first character of the text; an empty or missing key keeps the current one.
    case K::Char: {
        const std::string text = Ini.ReadString(section, key, "");
        if (!text.empty()) As<char>(D, E) = text.front();
        break;
    }
    // A missing key gives "ciNone" and thus index 0. A name that is not in the list, for instance
    // from a newer program, yields -1 and leaves the field alone.
    case K::CadInterface: {
        const int i = NameIndex(kCadInterfaceNames, Ini.ReadString(section, key, E.Default));
        if (i >= 0) D.CadInterface = static_cast<TCADInterface>(i);
        break;
    }
    // Handled like the interface: missing means "cvNone", an unknown name changes nothing.
    case K::CadVersion: {
        const int i = NameIndex(kCadVersionNames, Ini.ReadString(section, key, E.Default));
        if (i >= 0) D.CadVersion = static_cast<TCadVersion>(i);
        break;
    }
    case K::GaebCompliant: break;  // read with GaebCompliantType
    // Joins two keys. If the type is missing or gfUnknown, the flag GAEBcompliant decides: 1 gives
    // gf90, 0 or no flag gives gfXML320. A type from 0 up to just below gfUnknown is taken as it
    // is and the flag is ignored. Any other number keeps the current format.
    case K::GaebType: {
        const bool compliant = Ini.ReadBool(section, "GAEBcompliant", false);
        const int32_t v = Ini.ReadInteger(section, key, static_cast<int32_t>(TGAEBFormat::gfUnknown));
        if (v == static_cast<int32_t>(TGAEBFormat::gfUnknown)) {
            D.GAEBKonform = compliant ? TGAEBFormat::gf90 : TGAEBFormat::gfXML320;
        } else if (v >= 0 && v < static_cast<int32_t>(TGAEBFormat::gfUnknown)) {
            D.GAEBKonform = static_cast<TGAEBFormat>(v);
        }
        break;
    }
    // The number is checked before the cast, so the field cannot take a value outside the
    // enumeration; one below 0 or above rtArithmetic keeps the current type.
    case K::RoundingType: {
        TRoundingType& t = As<TRoundingType>(D, E);
        const int32_t v = readInt(static_cast<int32_t>(t));
        if (v >= 0 && v <= static_cast<int32_t>(TRoundingType::rtArithmetic)) t = static_cast<TRoundingType>(v);
        break;
    }
    // Same check as for the rounding types, with usdFreeStruct as the last valid value.
    case K::UseStructDef: {
        TUseStructDef& t = As<TUseStructDef>(D, E);
        const int32_t v = readInt(static_cast<int32_t>(t));
        if (v >= 0 && v <= static_cast<int32_t>(TUseStructDef::usdFreeStruct)) t = static_cast<TUseStructDef>(v);
        break;
    }
    // A save stores the path relative to the ObjektstammDirectory. The text is therefore tried as
    // it stands first, then without its leading delimiters through ExpandObjektPath. If neither is
    // an existing folder the field becomes empty, so after a load it is either empty or names a
    // folder that was there.
    case K::Folder: {
        std::string& v = As<std::string>(D, E);
        v = Ini.ReadString(section, key, v);
        if (!v.empty() && !FolderExists(v)) {
            v = ExpandObjektPath(StripLeadingDelimiters(v));
            if (!FolderExists(v)) v.clear();
        }
        break;
    }
    // Takes the values in the order of their lines and drops the key names: "1=a.dwg" gives
    // "a.dwg". The cut is at the first '=', so a value may contain further ones. A line without
    // '=' becomes an empty entry, which keeps the positions of those after it.
    case K::Drawing: {
        D.Drawing.clear();
        TStrings lines;
        Ini.ReadSectionValues(section, lines);
        for (const std::string& l : lines) {
            const size_t eq = l.find('=');
            D.Drawing.push_back(eq == std::string::npos ? std::string() : l.substr(eq + 1));
        }
        break;
    }
    // Builds one "name=value" text per key, in file order. This is a copy for reading: the row is
    // marked Never, so a save does not put these possibly outdated numbers over counters that have
    // moved on in the file.
    case K::Counter: {
        D.FCounters.clear();
        TStrings keys;
        Ini.ReadSection(section, keys);
        for (const std::string& name : keys) D.FCounters.push_back(name + "=" + Ini.ReadString(section, name, "0"));
        break;
    }
    }
}

// Applies the rows one after another, plus two rules tied to a place in the table: one at the
// start of a section, one after a certain key. An exception in a row leaves the loop, and the rows
// after it are not read.
void TProjectDataIni::Read(TProjectDataImpl& D, TCustomIniFile& Ini)
{
    for (const TIniKey& k : kKeys) {
        // The first field of the import options is not stored: True when they are read.
        if (&k == &kKeys[0] || std::strcmp(k.Section, (&k)[-1].Section) != 0) {
            if (std::strcmp(k.Section, "KWCadOptions") == 0) D.KWCadLktImpParams.LktAbgleich = true;
        }
        // Rows without a switch are read in any build; for the others the profile in force is
        // asked at each read.
        if (!k.Switch || CurrentBuildProfile().*k.Switch) ReadKey(D, Ini, k);
        // IsProjectCopy is the last row of Option and serves as the mark that both rounding types
        // have been read. Where the types are not available, the file's values are replaced by
        // rtTillV2015. A rounding row moved behind this one would bring the file's value back. The
        // null test is for rows without a key.
        if (k.Key && std::strcmp(k.Key, "IsProjectCopy") == 0 && !D.RoundingTypeAvailable()) {
            D.FQtyRoundingType = TRoundingType::rtTillV2015;
            D.FCurrencyRoundingType = TRoundingType::rtTillV2015;
        }
    }
}

// Works in two steps: the first switch decides whether the row is written, deleted or skipped, the
// second how its value becomes text. What is written here must be readable by the same kind in
// ReadKey.
void TProjectDataIni::WriteKey(TProjectDataImpl& D, TCustomIniFile& Ini, const TIniKey& E)
{
    const std::string section = E.Section;
    const std::string key = E.Key ? E.Key : "";
    switch (E.Written) {
    case W::Never: return;
    case W::NotEmpty:
        // Any kind but Guid is taken as a string here, so NotEmpty may be given just to GUID rows
        // and rows with a string field.
        if (E.Kind == K::Guid ? TGuidEx::IsEmptyGuid(As<GUID>(D, E)) : As<std::string>(D, E).empty()) return;
        break;
    case W::WithProjectId:
        // The cost estimation id is left out without a project id, even when it has a value
        // itself.
        if (As<std::string>(D, E).empty() || D.OrvelleProjectId.empty()) return;
        break;
    case W::NotEmptyElseDelete:
        if (As<std::string>(D, E).empty()) {
            Ini.DeleteKey(section, key);
            return;
        }
        break;
    case W::CadInterface:
        // Applies to both CAD rows, and the interface decides for both. With ordinal 0 or 1,
        // ciNone or ciIntern, the keys are removed and the next read gives ciNone and cvNone; a
        // version is stored just together with an interface from ciHalder on.
        if (static_cast<int>(D.CadInterface) < static_cast<int>(TCADInterface::ciHalder)) {
            Ini.DeleteKey(section, key);
            return;
        }
        break;
    case W::Always: break;
    }
    switch (E.Kind) {
    case K::Text:
    case K::CreateVersion:
    case K::CadProgID: Ini.WriteString(section, key, As<std::string>(D, E)); break;
    // Counterpart of the Folder case in ReadKey: a folder below the ObjektstammDirectory is stored
    // relative to it, which lets the whole directory move without breaking the entry.
    case K::Folder:
        Ini.WriteString(section, key, ExtractRelativeSubPath(ConfigValues().ObjektstammDirectory(), As<std::string>(D, E)));
        break;
    case K::Integer: Ini.WriteInteger(section, key, As<int32_t>(D, E)); break;
    case K::Byte: Ini.WriteInteger(section, key, As<uint8_t>(D, E)); break;
    case K::SmallInt: Ini.WriteInteger(section, key, As<int16_t>(D, E)); break;
    case K::Bool:
    case K::LockControl: Ini.WriteBool(section, key, As<bool>(D, E)); break;
    case K::ByteBool: Ini.WriteBool(section, key, static_cast<bool>(As<ByteBool>(D, E))); break;
    case K::Float: Ini.WriteString(section, key, FloatToStrDot(As<double>(D, E))); break;
    case K::Amount: Ini.WriteString(section, key, TBaseObjectData::AmountToText(As<TWaeBetrag>(D, E))); break;
    case K::IntList: Ini.WriteString(section, key, D.IntListToText(As<TLevelIntList>(D, E))); break;
    case K::BoolList: Ini.WriteString(section, key, D.BoolListToText(As<TLevelByteList>(D, E))); break;
    case K::TextList: Ini.WriteString(section, key, D.TextListToText(As<TLevelTextList>(D, E))); break;
    case K::Guid: Ini.WriteString(section, key, TGuidEx::ToString(As<GUID>(D, E))); break;
    case K::Char: Ini.WriteString(section, key, std::string(1, As<char>(D, E))); break;
    // The name is stored, not the ordinal. The condition above has already ruled out the first two
    // names for this row.
    case K::CadInterface:
        Ini.WriteString(section, key, kCadInterfaceNames[static_cast<size_t>(D.CadInterface)]);
        break;
    case K::CadVersion: Ini.WriteString(section, key, kCadVersionNames[static_cast<size_t>(D.CadVersion)]); break;
    // The type is stored as a number. The flag GAEBcompliant is not written again, and since
    // Option was erased it is gone after the first save; from then on the type alone decides.
    case K::GaebType: Ini.WriteInteger(section, key, static_cast<int32_t>(D.GAEBKonform)); break;
    case K::GaebCompliant: break;
    // Two rows share this kind, so the address of the field tells which getter to ask.
    case K::RoundingType: {
        // As the getters report them.
        const bool qty = E.Field(D) == static_cast<void*>(&D.FQtyRoundingType);
        Ini.WriteInteger(section, key, static_cast<int32_t>(qty ? D.QtyRoundingType() : D.CurrencyRoundingType()));
        break;
    }
    case K::UseStructDef: Ini.WriteInteger(section, key, static_cast<int32_t>(As<TUseStructDef>(D, E))); break;
    case K::Drawing:
        // Numbers the entries from 1, whatever key names they were read under. The section was
        // erased just before, so a shorter list leaves no old entries behind.
        for (size_t i = 0; i < D.Drawing.size(); ++i) Ini.WriteString(section, std::to_string(i + 1), D.Drawing[i]);
        break;
    case K::Counter: break;
    }
}

// Merges the object into the ini that DoSave has filled from the file. The order is fixed:
// remember the file's identity, erase, settle the question, write the rows and finally put the old
// identity back if wanted.
void TProjectDataIni::Write(TProjectDataImpl& D, TCustomIniFile& Ini)
{
    // The file's identity as it stands, before Common is erased.
    const std::string fileNumber = Ini.ReadString("Common", "Object", "");
    const std::string fileDescription = Ini.ReadString("Common", "ObjectDescription", "");
    // A key in these sections that has no row in the table does not survive a save.
    for (const char* s : kErasedFirst) EraseAll(Ini, s);

    bool keepFileIdentity = false;
    // The request is good for one save: its bit is cleared as soon as it is seen, whether or not a
    // question follows. Saves without the request overwrite number and description unasked.
    if (RequestFlags & ProjectIdentityRequest) {
        RequestFlags &= ~ProjectIdentityRequest;
        // Compared trimmed and in upper case, so spelling differences in case or outer blanks
        // raise no question; the question shows the texts in this form too.
        const std::string fn = UpperTrim(fileNumber), fd = UpperTrim(fileDescription);
        const std::string on = UpperTrim(D.FIdentifier), od = UpperTrim(D.Description);
        // An empty entry in the file is not a difference, so a new file raises no question. With
        // "P1" in the file and "P2" in the object the user is asked; one differing entry is
        // enough.
        if (D.ShowWarning() && ((!fn.empty() && fn != on) || (!fd.empty() && fd != od))) {
            // Switched off before the dialog opens, so there is no second question until someone
            // sets it again. In Tessly the dialog is left out and the object's values are written.
            D.SetShowWarning(false);
            if (CurrentModul != t_Modul::Tessly) {
                // 6 is the answer Yes; any other answer, also closing the dialog, keeps what the
                // file had.
                keepFileIdentity = ModulMessageDlg(Format(kIdentityQuestion, {fn, fd, on, od}), 0, 'F') != 6;
            }
        }
    }

    // Set before the rows are written, as it is one of them. The object keeps the new version too.
    D.LastProgramVersion = RunningProductVersion();
    const char* section = "";
    for (const TIniKey& k : kKeys) {
        // A new section is recognised by a change of name between neighbouring rows, so the rows
        // of a section must stand together. If they were split, the second group would count as a
        // new start, and for a section in kErasedBeforeKeys the keys just written would be erased
        // again.
        if (std::strcmp(k.Section, section) != 0) {
            section = k.Section;
            for (const TEraseBefore& e : kErasedBeforeKeys) {
                // Sections without an entry here were erased at the start or are meant to keep
                // their other keys.
                if (std::strcmp(e.Section, section) != 0) continue;
                for (const char* s : e.Erase)
                    if (s) EraseAll(Ini, s);
            }
        }
        // Uses the same test as Read, so a build stores exactly the switched keys that it also
        // reads.
        if (!k.Switch || CurrentBuildProfile().*k.Switch) WriteKey(D, Ini, k);
    }
    // Has to follow the loop, since the rows have just written the object's own values. The texts
    // go back as they were read, not in the trimmed upper-case form, and the object in memory
    // keeps its number and description.
    if (keepFileIdentity) {
        // The question was not answered Yes: the file keeps its number and name.
        Ini.WriteString("Common", "Object", fileNumber);
        if (!fileDescription.empty()) {
            Ini.WriteString("Common", "ObjectDescription", fileDescription);
        } else {
            // The file had no description, but the row may have written the object's, so the key
            // is removed.
            Ini.DeleteKey("Common", "ObjectDescription");
        }
    }
}

// ReadIniText of the base calls this once the ini marker was found in the stream; LoadOrConvert
// has set the defaults by then.
void TProjectDataImpl::ReadFromIni(TCustomIniFile& AIni) { TProjectDataIni::Read(*this, AIni); }

// DoSave calls this while it holds the file open, so a dialog shown from here or from Write keeps
// other processes waiting for the file until it is closed.
void TProjectDataImpl::WriteToIni(TCustomIniFile& AIni)
{
    try {
        TProjectDataIni::Write(*this, AIni);
    } catch (std::exception& e) {
        ModulMessageDlg(cLoadStr(kProjectDataWriteErrorText) + e.what() + "\r\n" + IniFileName(), 0, 'E');
    }
}

}  // namespace kw

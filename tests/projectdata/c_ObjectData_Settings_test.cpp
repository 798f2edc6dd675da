// The project settings in ObjectData.Ini: a fresh file byte for byte, every key read back, the
// reading rules, the section order of a rewrite, the version facts and the copy rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "BuildProfile.h"
#include "ObjectDataFixture.h"
#include "QUtils.h"
#include "QUtils_Guid.h"
#include "QVars.h"
#include "c_ObjectData.h"
#include "c_SystemInfo.h"

using namespace kw;

namespace kwtest {
namespace {

// Settings hands out an object already bound to a folder, and FromIni first puts a prepared file
// there, so a test can go either from object to file or from file to object. Ownership goes to the
// test through the unique_ptr; two objects on the same folder share nothing but the file.
class ProjectSettings : public ObjectDataTest {
protected:
    std::unique_ptr<TProjectDataImpl> Settings(const std::string& at, bool readOnly = false)
    {
        // The read-only choice is made at creation and the folder follows with SetPath. On a
        // writable object in an empty folder this is enough to produce the complete default file,
        // without a call to Save.
        auto d = TBaseObjectData::New<TProjectDataImpl>(readOnly);
        d->SetPath(at);
        return d;
    }
    // The settings read from an ini text holding the given lines after [Globals].
    std::unique_ptr<TProjectDataImpl> FromIni(const std::string& body)
    {
        // The body has to begin with its own section line, otherwise its keys would count as part
        // of [Globals]. The file must be written before Settings is called, and it is opened
        // read-only so that the prepared text stays as it is.
        WriteFileBytes(Ini(), "[Globals]\r\nFileTyp=ObjectData\r\n" + body);
        return Settings(folder, true);
    }
};

// The whole file is compared as one string, so a renamed key, a changed default, another order of
// keys or sections and a missing blank line after a section all fail here. A new key needs its
// place in this text.
TEST_F(ProjectSettings, FreshFileByteForByte)
{
    auto d = Settings(folder);
    ASSERT_TRUE(d->LastResult());
    // The version texts are put into the expected file from the running program, so they are
    // pinned to literals first. The two languages are taken from the object and are not pinned;
    // only their place and form are checked.
    const std::string create = d->CreateProgramVersion();
    EXPECT_EQ(RunningProductVersion(), "2700.0");
    EXPECT_EQ(create, "Torvik [2700.00.2018.928]");
    // Some values leave no trace while they are at their default: there is no GUID, no
    // CadInterface or CadVersion, no MirtelEmail and no [Drawing] section here, though
    // FillNonDefault sets them all. Amounts are written as the number in brackets followed by the
    // currency id, and lists with ten items.
    EXPECT_EQ(ReadFileBytes(Ini()),
              "[Globals]\r\nFileTyp=ObjectData\r\n\r\n"
              "[Common]\r\nObject=\r\nVersion=177\r\nPjTyp=P\r\nBuildingSite=\r\nStructuralEngineer=\r\nEngineer=\r\n"
              "PhaseDescription=\r\nPhaseDate=0\r\nPhaseTime=0\r\nLastProgramVersion=" +
                  RunningProductVersion() + "\r\nCreateProgramVersion=" + create +
                  "\r\nLastDrawingFile=\r\n\r\n"
                  "[Option]\r\ngross=0\r\nGaebCompliantType=3\r\nOeNormComliant=0\r\nLockControl=0\r\nUseAliasList=0\r\n"
                  "UseLongKT=0\r\nREBVersion=3\r\nREBAutoIstGleich=1\r\nGBBVersion=0\r\nSwapedOut=0\r\nReadOnly=0\r\n"
                  "Round=1\r\nREBAdressPrint=0\r\nWBDescriptionPrint=0\r\nRoundCurrency=1\r\nPrjID=2147483647\r\n"
                  "LktFormat=11.22.33.RR\r\nBTFormat=11.22.33.BB.TT\r\nOZFormat=11.22.PPPP\r\nUseKatCode=0\r\ngoREB=1\r\n"
                  "UseKatOZ=0\r\nAutoCalc=1\r\nTovanQuantitiesRound=0\r\nBrannock=0\r\nQuickCalc=0\r\n"
                  "OnlyProjectVars=0\r\nInsertAllCadVars=0\r\n"
                  "LktStepLengthGT=10,10,10,10,10,10,10,10,10,10\r\nBTStepLengthGT=10,10,10,10,10,10,10,10,10,10\r\n"
                  "OZStepLengthGT=10,10,10,10,10,10,10,10,10,10\r\nKatOZStepLengthGT=10,10,10,10,10,10,10,10,10,10\r\n"
                  "LktAutoNumGT=1,1,1,1,1,1,1,1,1,1\r\nBTAutoNumGT=1,1,1,1,1,1,1,1,1,1\r\n"
                  "OZAutoNumGT=1,1,1,1,1,1,1,1,1,1\r\nKatOZAutoNumGT=1,1,1,1,1,1,1,1,1,1\r\n"
                  "LktGTFormular=,,,,,,,,,\r\nLktGTFormularAuto=0,0,0,0,0,0,0,0,0,0\r\nLanguage=" +
                  std::to_string(d->Sprache) + "\r\nGBBDeckungsbeitragProz=0\r\nSecondLanguage=" +
                  std::to_string(d->SecondSprache) +
                  "\r\nQtyRoundingType=1\r\nCurrencyRoundingType=2\r\nProcentDecimalPlaces=2\r\n"
                  "BoqRecalcAfterConvert=0\r\nIsProjectCopy=0\r\n\r\n"
                  "[Values]\r\nCurrentCostsFromSpec=0\r\nBuildingCostsIndex=100\r\nTax=19\r\nProjectDruckLogo=0\r\n"
                  "LktComplete=[0],32766\r\nBTComplete=[0],32766\r\nLvActual=[0],32766\r\nLvBudget=[0],32766\r\n"
                  "LvEstimSum=[0],32766\r\nLvAwardSum=[0],32766\r\nLvAddendumSum=[0],32766\r\n"
                  "LvPaymentSum=[0],32766\r\nLvForecastSum=[0],32766\r\nLvAuditedSum=[0],32766\r\n"
                  "LvClearedSum=[0],32766\r\nLvBiddingSum=[0],32766\r\n\r\n"
                  "[Location]\r\nBGF=0\r\nBRI=0\r\nLandRegister=\r\nLandBand=0\r\nLandPaper=0\r\nLandLNr=0\r\n"
                  "LandLea=0\r\nLandOpenFields=0\r\nLandDescription=\r\nLandArea=0\r\nBGFex=0\r\nBRIex=0\r\n\r\n"
                  "[Currency]\r\nCurrency=EUR\r\nCurrencyPrecision=2\r\nIdCurrency=32766\r\n\r\n"
                  "[PrintOptionPB]\r\nPb_FormularData=1\r\nPb_Baubeschreibungen=1\r\nPb_Protokolle=1\r\n"
                  "Pb_LktVariable=1\r\nPb_LktVarAnsaetze=1\r\nPb_TmBauteile=1\r\nPb_TmBtLtx=0\r\n"
                  "Pb_TmBtLtxFormatiert=1\r\nPb_TmBtTl=1\r\nPb_TmBtTlLtx=0\r\nPb_TmBtTlLtxFormatiert=1\r\n"
                  "Pb_TmBtTlAnsaetze=1\r\nPb_TmVariable=1\r\nPb_TmVarAnsaetze=1\r\nPb_CalcBeforePrint=1\r\n\r\n"
                  "[PrintOptionKE]\r\nKe_Bauteile=1\r\nKe_BtLtx=0\r\nKe_BtLtxFormatiert=1\r\nKe_NurBTsMitTMs=0\r\n"
                  "Ke_BtTl=1\r\nKe_BtTlLtx=0\r\nKe_BtTlLtxFormatiert=1\r\nKe_BtTlAnsaetze=1\r\nKe_BtVariable=1\r\n"
                  "Ke_BtVarAnsaetze=1\r\nKe_TmLkt=1\r\nKe_TmBtTl=1\r\nKe_TmBtTlLtx=0\r\nKe_TmBtTlAnsaetze=1\r\n"
                  "Ke_TmVariable=1\r\nKe_TmVarAnsaetze=1\r\nKe_CalcBeforePrint=1\r\n\r\n"
                  "[PrintOptionAV]\r\nAv_MatLohn=0\r\nAv_Teilmengen=0\r\nAv_Unterschrift=1\r\nAv_LText=1\r\nAv_OZ=1\r\n"
                  "Av_StlbNr=0\r\nAv_Preise=0\r\nAv_Normalformat=1\r\nAv_Kogr=0\r\nAv_Krtlwerte=0\r\n"
                  "Av_Hervorhebung=1\r\nAv_Ktext=1\r\nAv_Unformatiert=0\r\nAv_VollsteandigeOZ=1\r\n"
                  "Av_OZvorHinweistexten=0\r\nAv_Vortext=0\r\nAv_Mengen=1\r\nAv_Mengenermittlung=0\r\nAv_LKText=0\r\n"
                  "Av_FormFeedBG=1\r\nAv_NurTitelsummen=0\r\nAv_NurBieterAngaben=0\r\n"
                  "Av_PersistentPrintedPreText=1\r\n\r\n"
                  "[Directory]\r\nStammProjectDir=\r\nCatalogDir=\r\n\r\n"
                  // The system configuration's import options (its defaults).
                  "[KWCadOptions]\r\nKWCadLktImpUseBEZR=0\r\nKWCadLktImpZeichenstile=1\r\nKWCadLktImpRohbau=1\r\n"
                  "KWCadLktImpUpdateAll=1\r\nKWCadLktImpAusbau=1\r\nKWCadLktImpOnlyAssignedFreeStruct=1\r\n"
                  "KWCadLktImpAddUserVars=0\r\nKWCadLktImpOnlyVisibleLayer=0\r\nKWCadLktImpUseStructDef=1\r\n\r\n"
                  "[CostEval]\r\nCostEvalLktFilterCode=\r\n\r\n");
}

// Each assignment is the opposite of what a fresh file holds: Pb_TmBtLtx goes from 0 to 1, for
// example, and Pb_FormularData from 1 to 0. If a default changes, the flip here has to change with
// it, or it no longer tests the reading.
void PrintFlip(TProjectDataImpl& d)
{
    d.PrintOptionPB.TmBtLtxDrucken = true;
    d.PrintOptionPB.FormulardatenDrucken = false;
    d.PrintOptionPB.CalcBeforePrint = false;
    d.PrintOptionKE.BtLtxDrucken = true;
    d.PrintOptionKE.BauteileDrucken = false;
    d.PrintOptionKE.CalcBeforePrint = false;
    // Both fields belong to the single key Av_MatLohn. Loading sets the two from it, while saving
    // takes the value from MatLohnDrucken alone, so they are set together to match what a reload
    // gives.
    d.FPrintOptionAV.MatLohn = d.FPrintOptionAV.MatLohnDrucken = true;
    d.FPrintOptionAV.Teilmengendruck = true;
    d.FPrintOptionAV.LTextdrucken = false;
    d.FPrintOptionAV.PersistentPrintedPreText = false;
}

// Every stored value set away from its default.
void FillNonDefault(TProjectDataImpl& d)
{
    d.Guid = TGuidEx::FromString("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
    d.FIdentifier = "Nr 1";
    // The comma and the quotes are significant in the list values, but in a plain text value they
    // have to come back unchanged.
    d.Description = "Haus, \"gross\"";
    d.OrvelleProjectId = "op";
    d.OrvelleCostEstimationId = "oc";
    d.Auftraggeber = "Bauherr";
    // The field keeps values up to 255; 200 fits, while a larger number would wrap on reading, as
    // 258 does to 2 in ReadingRules.
    d.Version = 200;
    d.PjTyp = 'K';
    d.Baustelle = "b";
    d.Statiker = "s";
    d.Fachingenieur = "f";
    d.Phasenbezeichnung = "p";
    d.PhaseDate = 20240101;
    d.PhaseTime = 1230;
    // The version decides whether the rounding types count. With 2016 in the brackets the types
    // set further down are reported as set; with an old version the getter would answer
    // rtTillV2015 instead.
    d.SetCreateProgramVersion("X [2016.0.0.1]");
    d.LastDrawingFile = "plan.dwg";
    d.Brutto = d.OeNormKonform = d.MultiUserAccess = d.bUseAliasList = true;
    d.KurzerProjectAbsender = "abs";
    d.GAEBKonform = TGAEBFormat::gf2000;
    // 2 is the highest value that survives a load; 3 would come back as 0.
    d.FUseLongKT = 2;
    // This has to come before the next two lines: a changed id sets CadInterface and CadVersion
    // back to none, so in the other order both would be lost.
    d.SetCadProgID("Cad.App");
    d.CadInterface = TCADInterface::ciRevit;
    d.CadVersion = TCadVersion::cvHalder2011;
    d.REBVersion = 9;
    d.REBAutoIstGleich = false;
    d.GBBVersion = 7;
    d.Ausgelagert = d.ReadOnly = d.REBAdressenDrucken = d.WBbezeichnungDrucken = true;
    d.Runden = d.RundenWaehrung = false;
    d.ID = 42;
    d.LktFormat = "L";
    d.BTFormat = "B";
    d.FOZFormat = "O";
    d.useKatCode = d.FuseKatOZ = true;
    d.goREB = false;
    d.AutoCalc = false;
    d.TovanMengenRunden = d.AdvancedCalculation = d.QuickCalc = d.NurProjektVariable = d.AlleCadVariableEinsetzen = true;
    // Every step list starts one higher than the one before, 1 to 10 for Lkt, 2 to 11 for BT and
    // so on, so that values read into the wrong list or shifted by a level show up.
    for (size_t i = 0; i < kLevelCount; ++i) {
        d.LktSchrittweiteGT[i] = int32_t(i + 1);
        d.BTSchrittweiteGT[i] = int32_t(i + 2);
        d.OZSchrittweiteGT[i] = int32_t(i + 3);
        d.KatOZSchrittweiteGT[i] = int32_t(i + 4);
        d.LktAutoNumGT[i] = uint8_t(i % 2);
        d.BTAutoNumGT[i] = uint8_t(i % 3 == 0);
        d.OZAutoNumGT[i] = 0;
        d.KatOZAutoNumGT[i] = 255;  // bytes survive
        // Item 3 holds a space, which separates items when a list is read. It comes back as one
        // item only if it is written in quotes.
        d.LktGTFormular[i] = i == 3 ? "a b" : "f" + std::to_string(i);
        d.LktGTFormularAuto[i] = 1;
    }
    d.Sprache = 7;
    d.GBBDeckungsbeitragProz = 12.5;
    d.SecondSprache = 8;
    d.SetQtyRoundingType(TRoundingType::rtArithmetic);
    d.SetCurrencyRoundingType(TRoundingType::rtCommercial);
    d.ProcentDecimalPlaces = 4;
    d.BoqRecalcAfterConvert = d.IsProjectCopy = true;
    d.AktuelleKostenAusLVs = 1.25;
    d.Baukostenindex = 99.5;
    d.FMwst = 7;
    d.ProjectDruckLogo = 3;
    d.MirtelEmail = "m@x";
    int n = 1;
    // Each amount gets its own number and currency: LktGesamt 1000.5 with id 1, BTGesamt 2001 with
    // id 2, up to LVAngebotsSum with 12006 and id 12. Two mixed-up amounts therefore cannot look
    // alike. The id line also advances n, so it has to stay second.
    for (TWaeBetrag* a : {&d.LktGesamt, &d.BTGesamt, &d.LVAktuell, &d.LvBudget, &d.LvSchaetzSum, &d.LVVergabeSum,
                          &d.LVNachtragsSum, &d.LVZahlungsSum, &d.LVPrognose, &d.LVGepruefteSum, &d.LVAbgerechnet,
                          &d.LVAngebotsSum}) {
        a->Betrag = 1000.5 * n;
        a->IdWaehrung = int16_t(n++);
    }
    d.BGF = 10.5;
    d.BRI = 30.25;
    d.Lage = TLage{"GB", 1, 2, 3, 4, "5/6", "Lage", 7.5};
    d.Waehrung = "CHF";
    d.WaehrungsGenauigkeit = 3;
    d.SetIdWaehrung(5);
    PrintFlip(d);
    d.Drawing = {"a.dwg", "b c.dwg"};
    d.KWCadLktImpParams.KWCadLktImpUseBEZR = true;
    d.KWCadLktImpParams.KWCadLktImpAusbau = true;
    d.KWCadLktImpParams.KWCadLktImpUseStructDef = TUseStructDef::usdFreeStruct;
    d.CostEvalLktFilterCode = "flt";
}

// The comparison of the two files covers the keys without naming each one. It cannot show that a
// value landed in the right field, because reading and writing could be wrong in the same way; the
// direct checks on the second object are there for that.
TEST_F(ProjectSettings, EveryKeyReadsBack)
{
    auto a = Settings(folder);
    FillNonDefault(*a);
    ASSERT_TRUE(a->Save());
    // The bytes are kept now because the second object saves to the same file and replaces them.
    const std::string written = ReadFileBytes(Ini());
    // A second object reads the file and writes the same bytes again: a key that did not read
    // back would be written with its default.
    auto b = Settings(folder);
    EXPECT_EQ(b->FIdentifier, "Nr 1");
    EXPECT_EQ(b->KatOZAutoNumGT[0], 255);
    EXPECT_EQ(b->LktGTFormular[3], "a b");
    // The twelfth amount of FillNonDefault: 1000.5 * 12 = 12006.
    EXPECT_EQ(b->LVAngebotsSum.Betrag, 12006);
    ASSERT_TRUE(b->Save());
    EXPECT_EQ(ReadFileBytes(Ini()), written);
    // Sections: Globals first, then in their table order.
    EXPECT_NE(written.find("[CostEval]"), std::string::npos);
    // Drawings are stored under running numbers that start at 1, although the list in memory
    // starts at 0.
    EXPECT_NE(written.find("[Drawing]\r\n1=a.dwg\r\n2=b c.dwg\r\n"), std::string::npos);
    EXPECT_NE(written.find("CadInterface=ciRevit\r\nCadVersion=cvHalder2011"), std::string::npos);
}

// Writing and reading are checked separately under each profile. Without the key in the profile,
// an address set in memory is not saved, and one found in a file is ignored instead of loaded.
TEST_F(ProjectSettings, MirtelEmailIsAKeyOfNorvaneXOnly)
{
    for (const BuildProfile* profile : {&kProfileNorvaneX, &kProfileNorvane}) {
        SCOPED_TRACE(profile->Name);
        ScopedBuildProfile scoped(*profile);
        const bool kept = profile->projectMirtelEmail;
        // The file of the previous round would otherwise be loaded, and its address could pass for
        // one written under this profile.
        std::filesystem::remove(Ini());
        auto a = Settings(folder);
        a->MirtelEmail = "m@x";
        ASSERT_TRUE(a->Save());
        EXPECT_EQ(ReadFileBytes(Ini()).find("MirtelEmail=m@x") != std::string::npos, kept);
        // FromIni replaces the file just saved, so this check does not depend on the writing side.
        // The address differs from the first one, which shows that it was really read from here.
        EXPECT_EQ(FromIni("[Values]\r\nMirtelEmail=r@y\r\nTax=7\r\n")->MirtelEmail, kept ? "r@y" : "");
    }
}

// One row of the table: the text that FromIni places after [Globals], and the checks to run on the
// object loaded from it. The name appears in the trace when a check fails.
struct ReadCase {
    const char* name;
    std::string body;
    std::function<void(TProjectDataImpl&)> check;
};

// Each row gets a file and an object of its own, so the rows do not influence one another and can
// be added in any order. What they share is the base currency and the folder set up at the start.
TEST_F(ProjectSettings, ReadingRules)
{
    // Amounts without a currency id take this one. It has to be set before the files are loaded,
    // and 77 appears in none of the rows, so it cannot come from the text.
    config.idBasisWae = 77;
    std::filesystem::create_directories(root + "Stamm");
    const ReadCase cases[] = {
        {"compliant old form", "[Option]\r\nGAEBcompliant=1\r\n",
         [](auto& d) { EXPECT_EQ(d.GAEBKonform, TGAEBFormat::gf90); }},
        {"compliant off", "[Option]\r\nGAEBcompliant=0\r\n",
         [](auto& d) { EXPECT_EQ(d.GAEBKonform, TGAEBFormat::gfXML320); }},
        {"type wins", "[Option]\r\nGAEBcompliant=1\r\nGaebCompliantType=1\r\n",
         [](auto& d) { EXPECT_EQ(d.GAEBKonform, TGAEBFormat::gf2000); }},
        {"cad unknown name", "[Option]\r\nCadInterface=unknown\r\nCadVersion=CVHALDER12\r\n",
         [](auto& d) {
             EXPECT_EQ(d.CadInterface, TCADInterface::ciNone);
             EXPECT_EQ(d.CadVersion, TCadVersion::cvHalder12);  // names ignore case
         }},
        {"cad missing", "[Option]\r\n", [](auto& d) { EXPECT_EQ(d.CadVersion, TCadVersion::cvNone); }},
        {"ex keys win", "[Location]\r\nBGF=1\r\nBGFex=2\r\nBRI=3\r\n",
         [](auto& d) {
             // The ex key wins where both are present, so 2 beats 1. BRI has no ex key in this
             // file, and its old key still counts.
             EXPECT_EQ(d.BGF, 2);
             EXPECT_EQ(d.BRI, 3);
         }},
        {"short list", "[Option]\r\nLktStepLengthGT=20,30\r\nOZAutoNumGT=0,1,0,1,0,1,0,1,0,1,1,1\r\n",
         [](auto& d) {
             // Levels missing from a list become 0 and not the default step of 10. The second list
             // has twelve items; the last two are dropped without an error.
             EXPECT_EQ(d.LktSchrittweiteGT, (TLevelIntList{20, 30, 0, 0, 0, 0, 0, 0, 0, 0}));
             EXPECT_EQ(d.OZAutoNumGT, (TLevelByteList{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
         }},
        {"amounts", "[Values]\r\nLktComplete=[1,234.50],12\r\nBTComplete=[12,5]\r\nLvActual=3.5,9\r\n",
         [](auto& d) {
             // In brackets, a comma before a point only groups digits, so 1,234.50 gives 1234.5,
             // while the lone comma in 12,5 is the decimal sign. Without brackets the comma ends
             // the amount: 3.5,9 is 3.5 with currency 9.
             EXPECT_EQ(d.LktGesamt.Betrag, 1234.5);
             EXPECT_EQ(d.LktGesamt.IdWaehrung, 12);
             EXPECT_EQ(d.BTGesamt.Betrag, 12.5);
             // No id follows the brackets, so the base currency is used.
             EXPECT_EQ(d.BTGesamt.IdWaehrung, 77);
             EXPECT_EQ(d.LVAktuell.Betrag, 3.5);
             EXPECT_EQ(d.LVAktuell.IdWaehrung, 9);
         }},
        {"mat lohn", "[PrintOptionAV]\r\nAv_MatLohn=1\r\n",
         [](auto& d) { EXPECT_TRUE(d.FPrintOptionAV.MatLohn && d.FPrintOptionAV.MatLohnDrucken); }},
        {"fixed defaults", "[Option]\r\n",
         [](auto& d) {
             EXPECT_EQ(d.ProcentDecimalPlaces, 2);
             EXPECT_FALSE(d.IsProjectCopy);
             EXPECT_TRUE(d.REBAutoIstGleich);
         }},
        {"narrow values", "[Common]\r\nVersion=258\r\nPjTyp=Xyz\r\n[Option]\r\nUseLongKT=3\r\nGBBVersion=x\r\n",
         [](auto& d) {
             // 258 keeps only its low byte, 258 - 256 = 2. Of a longer project type the first
             // character is taken, and text that is no number reads as 0.
             EXPECT_EQ(d.Version, 2);
             EXPECT_EQ(d.PjTyp, 'X');
             EXPECT_EQ(d.FUseLongKT, 0);  // above 2 after the load
             EXPECT_EQ(d.GBBVersion, 0);
         }},
        {"empty type keeps", "[Common]\r\nPjTyp=\r\n", [](auto& d) { EXPECT_EQ(d.PjTyp, 'P'); }},
        {"bad guid stops", "[Common]\r\nGUID=xyz\r\nObject=N\r\n",
         [](auto& d) {
             // A GUID that cannot be parsed leaves the empty one and ends the reading, so the
             // Object key behind it is not reached although it is valid.
             EXPECT_TRUE(TGuidEx::IsEmptyGuid(d.Guid));
             EXPECT_EQ(d.FIdentifier, "");  // after the bad key: defaults
         }},
        {"counters and drawings", "[Counter]\r\nA=5\r\nb=\r\n[Drawing]\r\n1=x\r\n7=y\r\n",
         [](auto& d) {
             // Counters are found by their letter; an empty entry and a missing one both give 0.
             // Drawings are collected without gaps, so number 7 becomes the second item.
             EXPECT_EQ(d.GetCounter('A'), 5);
             EXPECT_EQ(d.GetCounter('b'), 0);
             EXPECT_EQ(d.GetCounter('Z'), 0);
             EXPECT_EQ(d.Drawing, (std::vector<std::string>{"x", "y"}));
         }},
        {"text list", "[Option]\r\nLktGTFormular=,,\"a b\",c d\r\n",
         [](auto& d) {
             // The two leading commas stand for empty items 0 and 1. Quotes keep "a b" together as
             // item 2, while the space in c d splits it into items 3 and 4.
             EXPECT_EQ(d.LktGTFormular[2], "a b");
             EXPECT_EQ(d.LktGTFormular[3], "c");
             EXPECT_EQ(d.LktGTFormular[4], "d");
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = FromIni(c.body);
        c.check(*d);
    }
    // Folders: kept only when they exist (also relative to the project root) and the same
    // program version saved last.
    auto d = FromIni("[Common]\r\nLastProgramVersion=" + RunningProductVersion() +
                     "\r\n[Directory]\r\nStammProjectDir=/Stamm\r\nCatalogDir=" + root + "gone\r\n");
    // /Stamm is found below the project root, and the result is the full path with a closing
    // slash. The version line is needed for this: the folder is kept only if the same version
    // saved last.
    EXPECT_EQ(d->StammProjektDirectory, root + "Stamm/");
    EXPECT_EQ(d->KatalogDirectory, "");
}

// The starting file mixes outdated keys, a section the settings do not know and a counter. Saving
// removes the first kind and carries the other two over.
TEST_F(ProjectSettings, WritingRules)
{
    // There is no [Globals] section here, so the one expected at the top of the result comes from
    // the rewrite.
    WriteFileBytes(Ini(), "[Option]\r\nGAEBcompliant=1\r\nCadInterface=ciHalder\r\nCadVersion=cvNewer\r\n"
                          "[PrintOptionAG]\r\nx=1\r\n[Foreign]\r\nk=v\r\n[Counter]\r\nA=3\r\n[Common]\r\nLeader=L\r\n");
    auto d = Settings(folder);
    // For this interface neither CAD key is written, and the ones already in the file disappear as
    // well.
    d->CadInterface = TCADInterface::ciIntern;
    // Only MatLohnDrucken reaches the file. Setting this field alone leaves Av_MatLohn at 0.
    d->FPrintOptionAV.MatLohn = true;
    ASSERT_TRUE(d->Save());
    const std::string text = ReadFileBytes(Ini());
    for (const char* gone : {"GAEBcompliant", "CadInterface", "CadVersion", "PrintOptionAG", "Leader"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    EXPECT_NE(text.find("Av_MatLohn=0"), std::string::npos);
    // Kept sections stay in front of the rewritten ones.
    EXPECT_LT(text.find("[Foreign]"), text.find("[Common]"));
    EXPECT_LT(text.find("[Counter]"), text.find("[Common]"));
    // rfind with position 0 finds the text only at the very start, so this means "begins with".
    EXPECT_EQ(text.rfind("[Globals]\r\nFileTyp=ObjectData\r\n", 0), 0u);
}

// Both facts come from the version in the brackets. 2016 allows the rounding types and 2014 only
// for an admin, while the CAD quantities are on in 2014 too. The short [2016.1] is enough for the
// rounding but not for the quantities, and without brackets neither is on.
TEST_F(ProjectSettings, VersionFacts)
{
    struct Case {
        const char* text;
        bool admin, rounding, cadQty;
    } cases[] = {
        {"P [2016.0.0.1]", false, true, true},   {"P [2014.1.1.1]", false, false, true},
        {"P [2014.1.1.1]", true, true, true},    {"P [2010.1.1.1]", false, false, false},
        {"P 2016.0.0.1", false, false, false},   {"P [2016.1]", false, true, false},
    };
    auto d = TBaseObjectData::New<TProjectDataImpl>(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SystemInfo()->SetIsQAdmin(c.admin);
        d->SetQtyRoundingType(TRoundingType::rtArithmetic);
        // The first version makes the answer true for every row, and asking for it forces the
        // parse. A stale result would then show in the rows that expect false.
        d->SetCreateProgramVersion("P [2020.0.0.0]");
        ASSERT_TRUE(d->RoundingTypeAvailable());
        // A new text is parsed again, not answered from the previous parse.
        d->SetCreateProgramVersion(c.text);
        EXPECT_EQ(d->RoundingTypeAvailable(), c.rounding);
        // The chosen type is not what the getter returns while rounding is unavailable; it answers
        // rtTillV2015 instead.
        EXPECT_EQ(d->QtyRoundingType(), c.rounding ? TRoundingType::rtArithmetic : TRoundingType::rtTillV2015);
        EXPECT_EQ(d->CADElementQtyAsTM(), c.cadQty);
    }
    // SystemInfo is shared with the tests that follow, so the admin flag must not stay set.
    SystemInfo()->SetIsQAdmin(false);
}

// The tables read the project through the foundation's view: it must answer what the file holds.
TEST_F(ProjectSettings, TheProjectViewAnswersTheStoredValues)
{
    auto a = Settings(folder);
    FillNonDefault(*a);
    a->FMwst = 7.5;
    a->FOZFormat = "11.PPPP";
    a->FuseKatOZ = true;
    a->SetOZSchrittweiteGT(3, 40);
    // FillNonDefault cleared this flag on all levels, so the false expected for level 2 shows that
    // only level 3 was changed.
    a->SetOZAutoNumGT(3, true);
    a->FPrintOptionAV.Unterschriftdrucken = true;
    // PrintFlip left MatLohn true. The two differ here, and the view has to answer with the
    // printed one, which is also the one stored.
    a->FPrintOptionAV.MatLohnDrucken = false;
    ASSERT_TRUE(a->Save());

    auto b = Settings(folder);
    // Through the const base reference only the view's own functions can be called, as the tables
    // do it.
    const TProjectData& view = *b;
    EXPECT_EQ(view.Identifier(), "Nr 1");
    EXPECT_EQ(view.UseLongKT(), 2);
    EXPECT_EQ(view.Mwst(), 7.5);
    EXPECT_EQ(view.OZFormat(), "11.PPPP");
    EXPECT_TRUE(view.useKatOZ());
    EXPECT_EQ(view.GetOZSchrittweiteGT(3), 40);
    EXPECT_TRUE(view.GetOZAutoNumGT(3));
    EXPECT_FALSE(view.GetOZAutoNumGT(2));
    EXPECT_TRUE(view.PrintOptionAV(TAvPrintOption::Unterschriftdrucken));
    EXPECT_FALSE(view.PrintOptionAV(TAvPrintOption::MatLohnDrucken));
    EXPECT_EQ(view.PrintOptionAV(TAvPrintOption::Teilmengendruck), b->FPrintOptionAV.Teilmengendruck);
}

// The value mapper comes from the layer that registers its factory: none before, one per
// project object after, made once with the project's folder.
TEST_F(ProjectSettings, TheValueMapperComesFromTheRegisteredFactory)
{
    struct TMapper : TProjectValueMapper {
        std::string path;
    };
    // The lambda captures nothing, so the count has to be static. It is reset because a static
    // keeps its value when the test is repeated in one process.
    static int made = 0;
    made = 0;
    auto d = Settings(folder);
    // The missing mapper is not remembered: the same object is asked again after the registration
    // and then gets one.
    EXPECT_EQ(d->ValueMapper(), nullptr);
    const TValueMapperFactory before = SetValueMapperFactory(
        [](TProjectDataImpl&, const std::string& APath) -> std::unique_ptr<TProjectValueMapper> {
            ++made;
            auto m = std::make_unique<TMapper>();
            m->path = APath;
            return m;
        });
    // The mapper is made on the first request. The second request must return the same pointer and
    // leave the count at 1.
    TProjectValueMapper* first = d->ValueMapper();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(d->ValueMapper(), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(static_cast<TMapper*>(first)->path, d->Path());
    // The factory applies to the whole process, so the previous one is put back for the other
    // tests.
    SetValueMapperFactory(before);
}

// The five are the GUID, the two Orvelle ids, the last drawing file and the filter code of the
// cost evaluation. Three get values of their own in the target; the other two stay empty there
// although the source has them filled.
TEST_F(ProjectSettings, AssignKeepsTheFiveAndCadProgIdResets)
{
    auto a = TBaseObjectData::New<TProjectDataImpl>(true);
    auto b = TBaseObjectData::New<TProjectDataImpl>(true);
    FillNonDefault(*a);
    b->Guid = TGuidEx::FromString("{00000000-0000-0000-0000-000000000001}");
    b->OrvelleProjectId = "keep";
    b->LastDrawingFile = "keep.dwg";
    b->Assign(*a);
    EXPECT_EQ(b->FIdentifier, "Nr 1");
    EXPECT_EQ(b->LVAngebotsSum.Betrag, a->LVAngebotsSum.Betrag);
    EXPECT_EQ(b->OrvelleProjectId, "keep");
    EXPECT_EQ(b->LastDrawingFile, "keep.dwg");
    EXPECT_EQ(b->OrvelleCostEstimationId, "");
    EXPECT_EQ(b->CostEvalLktFilterCode, "");
    EXPECT_EQ(TGuidEx::ToString(b->Guid), "{00000000-0000-0000-0000-000000000001}");
    // Rounding types as the source's getters report them.
    a->SetCreateProgramVersion("P [2010.0.0.0]");
    b->Assign(*a);
    // The target needs a new version as well. With the copied 2010 its getter would answer
    // rtTillV2015 in any case, and the check would not show what was copied.
    b->SetCreateProgramVersion("P [2020.0.0.0]");
    EXPECT_EQ(b->QtyRoundingType(), TRoundingType::rtTillV2015);

    b->SetCadProgID("Cad.App");
    b->CadInterface = TCADInterface::ciHalder;
    // Setting the same id again changes nothing, so the interface chosen in between stays. Only a
    // different id resets interface and version.
    b->SetCadProgID("Cad.App");
    EXPECT_EQ(b->CadInterface, TCADInterface::ciHalder);
    b->SetCadProgID("Other");
    EXPECT_EQ(b->CadInterface, TCADInterface::ciNone);
    EXPECT_EQ(b->CadVersion, TCadVersion::cvNone);
}

}  // namespace
}  // namespace kwtest

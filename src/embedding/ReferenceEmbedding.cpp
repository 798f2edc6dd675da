#include "ReferenceEmbedding.h"

#include <string_view>

#include "QVars.h"
#include "ReferenceAccountingTables.h"
#include "ReferenceGaebTables.h"
#include "ReferenceKatTables.h"
#include "ReferenceLktLinkTables.h"
#include "ReferenceTableRecord.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/Tb_Vertrag.h"
#include "accounting/tb_Buchung.h"
#include "accounting/tb_KntPlan.h"
#include "accounting/tb_KoSt.h"
#include "accounting/tb_Konto.h"
#include "accounting/tb_RechZahlung.h"
#include "accounting/tb_Steuer.h"
#include "addresses/tb_BriselBez.h"
#include "addresses/tb_QAnschrift.h"
#include "addresses/tb_QFirma.h"
#include "addresses/tb_QFirmaNB.h"
#include "addresses/tb_QFirmaQm.h"
#include "addresses/tb_QGeschaeftsstelle.h"
#include "addresses/tb_QPerson.h"
#include "addresses/tb_QTyp.h"
#include "bill/tb_Angebot.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Bieter.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_LvBg.h"
#include "bill/tb_LvHierarchie.h"
#include "bill/tb_LvTeilmenge.h"
#include "bill/tb_MarkupSubQty.h"
#include "bill/tb_Struktur.h"
#include "c_AvaDBType.h"
#include "c_AvaLvRecordImpl.h"
#include "c_ValueMapper.h"
#include "catalogue/tb_Bauteilklasse.h"
#include "catalogue/tb_Beschr.h"
#include "catalogue/tb_KatDokument.h"
#include "catalogue/tb_KatPreis.h"
#include "catalogue/tb_Kostenverteilung.h"
#include "catalogue/tb_StlbBauId.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "components/tb_Ansatz.h"
#include "components/tb_Bauteil.h"
#include "components/tb_Beziehung.h"
#include "components/tb_CadKey.h"
#include "components/tb_CtryRel.h"
#include "components/tb_Flri.h"
#include "components/tb_FlriSum.h"
#include "components/tb_Lkt.h"
#include "components/tb_PB.h"
#include "components/tb_RebAnsatz.h"
#include "components/tb_Variable.h"
#include "gaeb/c_CtlgDefinition.h"
#include "masterdata/Tb_KaGrR.h"
#include "masterdata/Tb_MatR.h"
#include "masterdata/Tb_PrNiveau.h"
#include "masterdata/tb_Einheit.h"
#include "masterdata/tb_MatIdent.h"
#include "masterdata/tb_Pg.h"
#include "masterdata/tb_PrjWaeFaktor.h"
#include "masterdata/tb_Waehrung.h"
#include "masterdata/tb_formular.h"
#include "projects/Tb_GruppenRechte.h"
#include "projects/Tb_Mitarbeiter.h"
#include "projects/tb_QProjekt.h"
#include "projects/tb_QProjektSpezial.h"
#include "projects/tb_QProjektSummary.h"
#include "projects/tb_ZugriffsRecht.h"
#include "std_db.h"
#include "tb_Info.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kw {

namespace {

// A table's row: without a record class of its own its records are read through the generic
// table record (ReferenceTableRecord.h), so that every table's integrity check has its records.
TReferenceTableEntry TableRow(TAvaDBFileTyp aKind, char aLetter, std::int32_t aLength, TStdTBClass aClass,
                              const GUID& aRecordGUID = GUID{}, TAvaRecordClass aRecordClass = PlainTableRecordClass())
{
    TReferenceTableEntry e;
    e.DbKind = AvaDBFileTypInfo(aKind).Key;
    e.TableLetter = aLetter;
    e.RecordLength = aLength;
    e.TableClass = aClass;
    e.RecordGUID = aRecordGUID;
    e.RecordClass = aRecordClass;
    return e;
}
// The row of a table whose record interface is RecordIid: the generic table record answers it.
template <const GUID& RecordIid>
TReferenceTableEntry TableRowOf(TAvaDBFileTyp aKind, char aLetter, std::int32_t aLength, TStdTBClass aClass)
{
    return TableRow(aKind, aLetter, aLength, aClass, RecordIid, TableRecordClass<RecordIid>());
}

// The database info table of every kind: the engine's own table class.
TReferenceTableEntry InfoRow(char aKind)
{
    TReferenceTableEntry e;
    e.DbKind = aKind;
    e.TableLetter = kTbInfoLetter;
    e.RecordLength = kTbInfoRecLen;
    e.RecordClass = PlainTableRecordClass();
    e.CreateTable = [](IStdDB* aDb, std::int32_t DbRecLen, std::int32_t RecLen) -> TStdTB* {
        return new TTbInfo(aDb, kTbInfoLetter, DbRecLen, RecLen);
    };
    return e;
}

std::vector<TReferenceTableEntry> MakeTableRows()
{
    using enum TAvaDBFileTyp;
    std::vector<TReferenceTableEntry> rows = {
        // The bill header.
        TableRow(dfLV, 'A', kTbLvRecLen, &kTTbLVClass, IAvaLvRecord::iid, &TAvaLvRecord::ClassInfo),
        // The exchange data of a bill.
        TableRowOf<kIAvaGaebRecordGuid>(dfLV, kTbGaebLetter, kTbGaebRecLen, &kTTbGaebClass),
        // The hierarchy entries and the structure tree of a bill.
        TableRowOf<kIAvaLvHierarchieRecordGuid>(dfLV, kTbLvHierarchieLetter, kTbLvHierarchieRecLen, &kTTbLvHierarchieClass),
        TableRowOf<kIAvaStrukturRecordGuid>(dfLV, kTbStrukturLetter, kTbStrukturRecLen, &kTTbStrukturClass),
        // Bidders of a bill and their offer lines.
        TableRowOf<kIAvaBieterRecordGuid>(dfLV, kTbBieterLetter, kTbBieterRecLen, &kTTbBieterClass),
        TableRowOf<kIAvaAngebotRecordGuid>(dfLV, kTbAngebotLetter, kTbAngebotRecLen, &kTTbAngebotClass),
        // Positions and sections of a bill.
        TableRowOf<kIAvaLVBeschrRecordGuid>(dfLV, kTbLvBeschrLetter, TTbLvBeschr::kRecLen, &kTTbLvBeschrClass),
        TableRow(dfLV, kTbLvBgLetter, TTbLvBg::kRecLen, &kTTbLvBgClass),
        // The documents of a project's records.
        TableRowOf<kIAvaDokumentRecordGuid>(dfLV, kTbDokumentLetter, TTbDokument::kRecLen, &kTTbDokumentClass),
        // The project list and its companions; the access rights also in every bill database.
        TableRow(dfQProjekt, kQProjektLetter, kQProjektRecLen, &kTTbQProjektClass),
        TableRow(dfQProjekt, kQProjektSpezialLetter, kQProjektSpezialRecLen, &kTTbQProjektSpezialClass),
        TableRow(dfQProjekt, kQProjektSummaryLetter, kQProjektSummaryRecLen, &kTTbQProjektSummaryClass),
        TableRow(dfQProjekt, kZugriffsRechtLetter, kZugriffsRechtRecLen, &kTTbZugriffsRechtClass),
        TableRow(dfLV, kZugriffsRechtLetter, kZugriffsRechtRecLen, &kTTbZugriffsRechtClass),
        // Users and groups.
        TableRow(dfContro, kMitarbeiterLetter, kMitarbeiterRecLen, &kTTbMitarbeiterClass),
        TableRow(dfContro, kGruppenRechteLetter, kGruppenRechteRecLen, &kTTbGruppenRechteClass),
        // Measurements of a bill.
        TableRowOf<kIAvaAufmassHeaderRecordGuid>(dfLvEx, kTbAufmassHeaderLetter, TTbAufmassHeader::kRecLen, &kTTbAufmassHeaderClass),
        TableRow(dfLvEx, kTbAufmassLetter, TTbAufmass::kRecLen, &kTTbAufmassClass),
        TableRow(dfLvEx, kTbATBeziehungLetter, TTbATBeziehung::kRecLen, &kTTbATBeziehungClass),
        TableRowOf<kIAvaAbzugRecordGuid>(dfLvEx, kTbAbzugLetter, TTbAbzug::kRecLen, &kTTbAbzugClass),
        // Partial quantities of a bill and the markups of its positions.
        TableRowOf<kIAvaLvTeilmengeRecordGuid>(dfLvEx, kTbLvTeilmengeLetter, TTbLvTeilmenge::kRecLen, &kTTbLvTeilmengeClass),
        TableRowOf<kIAvaMarkupSubQtyRecordGuid>(dfLV, kTbMarkupSubQtyLetter, TTbMarkupSubQty::kRecLen, &kTTbMarkupSubQtyClass),
        // Contracts and invoices of a bill.
        TableRowOf<kIAvaVertragRecordGuid>(dfLvEx, kTbVertragLetter, TTbVertrag::kRecLen, &kTTbVertragClass),
        TableRowOf<kIAvaRechnungRecordGuid>(dfLvEx, kTbRechnungLetter, TTbRechnung::kRecLen, &kTTbRechnungClass),
        // Texts; a text line's row is its in-memory length (the text's address behind the 60 bytes).
        TableRowOf<kIAvaTextHeaderRecordGuid>(dfTexte, kTbTextHeaderLetter, TTbTextHeader::kRecLen, &kTTbTextHeaderClass),
        TableRowOf<kIAvaTextErgHeaderRecordGuid>(dfTexte, kTbTextErgHeaderLetter, TTbTextErgHeader::kRecLen, &kTTbTextErgHeaderClass),
        TableRowOf<kIAvaTextzeileRecordGuid>(dfTexte, kTbTextzeileLetter, TTbTextzeile::kRecLen, &kTTbTextzeileClass),
        TableRowOf<kIAvaTexteRecordGuid>(dfTexte, kTbTexteLetter, TTbTexte::kRecLen, &kTTbTexteClass),
        // Components, partial quantities and their relations.
        TableRow(dfTovan, kTbBauteilLetter, TTbBauteil::kRecLen, &kTTbBauteilClass),
        TableRow(dfTovan, kTbTeilmengeLetter, TTbTeilmenge::kRecLen, &kTTbTeilmengeClass),
        TableRowOf<kIAvaTLanTMRecordGuid>(dfTovan, kTbTLanTMLetter, TTbTLanTM::kRecLen, &kTTbTLanTMClass),
        // Catalogue descriptions.
        TableRowOf<kIAvaBeschrRecordGuid>(dfKat, kTbBeschrLetter, TTbBeschr::kRecLen, &kTTbBeschrClass),
        // CAD keys (the in-memory length: the text's address behind the 56 bytes) and links.
        TableRow(dfTovan, kTbCadKeyLetter, TTbCadKey::kRecLen, &kTTbCadKeyClass),
        TableRow(dfTovan, kTbCadLinkLetter, TTbCadLink::kRecLen, &kTTbCadLinkClass),
        // Formula lines and formula texts.
        TableRowOf<kIAvaRebAnsatzRecordGuid>(dfAnsatz, kTbRebAnsatzLetter, TTbRebAnsatz::kRecLen, &kTTbRebAnsatzClass),
        TableRowOf<kIAvaAnsatzRecordGuid>(dfAnsatz, kTbAnsatzLetter, TTbAnsatz::kRecLen, &kTTbAnsatzClass),
        // Variables, relations and owner code slots; area data, value sums and stream data (the
        // in-memory length: the block's address behind the 75 bytes).
        TableRowOf<kIAvaVariableRecordGuid>(dfTovan, kTbVariableLetter, TTbVariable::kRecLen, &kTTbVariableClass),
        TableRowOf<kIAvaBeziehungRecordGuid>(dfTovan, kTbBeziehungLetter, TTbBeziehung::kRecLen, &kTTbBeziehungClass),
        TableRowOf<kIAvaTbCtryRelRecordGuid>(dfTovan, kTbCtryRelLetter, TTbCtryRel::kRecLen, &kTTbCtryRelClass),
        TableRowOf<kIAvaFlriRecordGuid>(dfTovan, kTbFlriLetter, TTbFlri::kRecLen, &kTTbFlriClass),
        TableRowOf<kIAvaFlriSumRecordGuid>(dfTovan, kTbFlriSumLetter, TTbFlriSum::kRecLen, &kTTbFlriSumClass),
        TableRowOf<kIAvaPBRecordGuid>(dfTovan, kTbPBLetter, TTbPB::kRecLen, &kTTbPBClass),
        // Localities and their costs; the locality links and their targets (our own host tables).
        TableRowOf<kIAvaLktRecordGuid>(dfTovan, kTbLktLetter, TTbLkt::kRecLen, &kTTbLktClass),
        TableRowOf<kIAvaLktKostenRecordGuid>(dfTovan, kTbLktKostenLetter, TTbLktKosten::kRecLen, &kTTbLktKostenClass),
        TableRow(dfTovan, kTbLktLinkLetter, TTbLktLink::kRecLen, &kTTbLktLinkClass),
        TableRow(dfTovan, kTbLktLinkZielLetter, TTbLktLinkZiel::kRecLen, &kTTbLktLinkZielClass),
        // Currencies and the projects' rates in the master-data database.
        TableRow(dfStamm, kWaehrungLetter, kWaehrungRecLen, &kTTbWaehrungClass),
        TableRow(dfStamm, kPrjWaeFaktorLetter, kPrjWaeFaktorRecLen, &kTTbPrjWaeFaktorClass),
        // The tables behind the exchange lookups (see kGaebTables for the ones assigned).
        TableRow(dfKat, kCtlgDefinitionLetter, TTbCtlgDefinition::kRecLen, &kTTbCtlgDefinitionClass),
        TableRow(dfTexte, kShortTextLetter, TTbShortText::kRecLen, &kTTbShortTextClass),
        TableRow(dfGlobData, kCtlgMappingLetter, TTbCtlgMapping::kRecLen, &kTTbCtlgMappingClass),
        TableRow(dfLV, kUpCompLabelLetter, TTbUpCompLabel::kRecLen, &kTTbUpCompLabelClass),
        // The companions of a catalogue description, the price levels, and the embedding's own
        // table 'T' of the catalogue database.
        TableRowOf<kIAvaStlbBauKopfRecordGuid>(dfKat, kTbStlbBauKopfLetter, TTbStlbBauKopf::kRecLen, &kTTbStlbBauKopfClass),
        TableRowOf<kIAvaStlbBauIdRecordGuid>(dfKat, kTbStlbBauIdLetter, TTbStlbBauId::kRecLen, &kTTbStlbBauIdClass),
        TableRowOf<kIAvaBauteilklasseRecordGuid>(dfKat, kTbBauteilklasseLetter, TTbBauteilklasse::kRecLen, &kTTbBauteilklasseClass),
        TableRowOf<kIAvaKostenverteilungRecordGuid>(dfKat, kTbKostenverteilungLetter, TTbKostenverteilung::kRecLen, &kTTbKostenverteilungClass),
        TableRowOf<kIAvaKatDokumentRecordGuid>(dfKat, kTbKatDokumentLetter, TTbKatDokument::kRecLen, &kTTbKatDokumentClass),
        TableRowOf<kIAvaKatPreisRecordGuid>(dfKat, kTbKatPreisLetter, TTbKatPreis::kRecLen, &kTTbKatPreisClass),
        TableRowOf<kIAvaPrNiveauRecordGuid>(dfQPR, kRefPrNiveauLetter, TTbPrNiveau::kRecLen, &kTTbPrNiveauClass),
        TableRow(dfKat, kKatTableTLetter, TReferenceKatTableT::kRecLen, &kTReferenceKatTableTClass),
        // The companies of the address book with their kinds, QM records and company data.
        TableRowOf<kIAvaQFirmaRecordGuid>(dfQOffice, kRefQFirmaLetter, TTbQFirma::kRecLen, &kTTbQFirmaClass),
        TableRowOf<kIAvaQTypRecordGuid>(dfQOffice, kRefQTypLetter, TTbQTyp::kRecLen, &kTTbQTypClass),
        TableRowOf<kIAvaQFirmaQMRecordGuid>(dfQOffice, kTbQFirmaQmLetter, TTbQFirmaQm::kRecLen, &kTTbQFirmaQmClass),
        TableRowOf<kIAvaQFirmaNBRecordGuid>(dfQOffice, kTbQFirmaNBLetter, TTbQFirmaNB::kRecLen, &kTTbQFirmaNBClass),
        // Branches, persons and addresses of the address book.
        TableRowOf<kIAvaQGeschaeftsstelleRecordGuid>(dfQOffice, kTbQGeschaeftsstelleLetter, TTbQGeschaeftsstelle::kRecLen, &kTTbQGeschaeftsstelleClass),
        TableRowOf<kIAvaQPersonRecordGuid>(dfQOffice, kTbQPersonLetter, TTbQPerson::kRecLen, &kTTbQPersonClass),
        TableRowOf<kIAvaQAnschriftRecordGuid>(dfQOffice, kTbQAnschriftLetter, TTbQAnschrift::kRecLen, &kTTbQAnschriftClass),
        // The accounting tables of the invoicing database.
        TableRowOf<kIAvaKntPlanRecordGuid>(dfRv, kRefKntPlanLetter, TTbKntPlan::kRecLen, &kTTbKntPlanClass),
        TableRowOf<kIAvaKoStRecordGuid>(dfRv, kRefKoStLetter, TTbKoSt::kRecLen, &kTTbKoStClass),
        TableRowOf<kIAvaSteuerRecordGuid>(dfRv, kRefSteuerLetter, TTbSteuer::kRecLen, &kTTbSteuerClass),
        TableRowOf<kIAvaKontoRecordGuid>(dfRv, kRefKontoLetter, TTbKonto::kRecLen, &kTTbKontoClass),
        TableRowOf<kIAvaRechZahlungRecordGuid>(dfRv, kRefRechZahlungLetter, TTbRechZahlung::kRecLen, &kTTbRechZahlungClass),
        TableRowOf<kIAvaBuchungRecordGuid>(dfRv, kRefBuchungLetter, TTbBuchung::kRecLen, &kTTbBuchungClass),
        // Address roles of the address book.
        TableRowOf<kIAvaBriselBezRecordGuid>(dfQOffice, kTbBriselBezLetter, TTbBriselBez::kRecLen, &kTTbBriselBezClass),
        // Cost groups, materials, their identifier records and price groups.
        TableRowOf<kIAvaKrKAGRRecordGuid>(dfKR, kTbKaGrRLetter, TTbKaGrR::kRecLen, &kTTbKaGrRClass),
        TableRowOf<kIAvaKrMATRecordGuid>(dfKR, kTbMatRLetter, TTbMatR::kRecLen, &kTTbMatRClass),
        TableRowOf<kIAvaMatIdentRecordGuid>(dfKR, kTbMatIdentLetter, TTbMatIdent::kRecLen, &kTTbMatIdentClass),
        TableRowOf<kIAvaPgRecordGuid>(dfKR, kTbPgLetter, TTbPg::kRecLen, &kTTbPgClass),
        // Units of measure in the master-data database; the form sets of the invoicing database.
        TableRowOf<kIAvaEinheitRecordGuid>(dfStamm, kTbEinheitLetter, TTbEinheit::kRecLen, &kTTbEinheitClass),
        TableRowOf<kIAvaFormularRecordGuid>(dfRv, kTbFormularLetter, TTbFormular::kRecLen, &kTTbFormularClass),
    };
    for (const TEmbKindRecordLength& line : kEmbKindRecordLengths) rows.push_back(InfoRow(line.Kind));
    return rows;
}

// The process-wide tables the embedding makes on a database it opens and assigns.
struct TGaebTableOfSlot {
    TGlobalDbSlot Slot;
    TStdTBClass Class;
    char Letter;
    void (*Assign)(TStdTB* ATable);
};
const TGaebTableOfSlot kGaebTables[] = {
    {TGlobalDbSlot::GlobalDbKat, &kTTbCtlgDefinitionClass, kCtlgDefinitionLetter, SetCtlgDefinitionTable},
    {TGlobalDbSlot::GlobalDbTexte, &kTTbShortTextClass, kShortTextLetter, SetShortTextTable},
    {TGlobalDbSlot::GlobalDbLV, &kTTbUpCompLabelClass, kUpCompLabelLetter, SetUpCompLabelTable},
    // The locality cascade's process-wide link tables on the working quantity database.
    {TGlobalDbSlot::GlobalDbTovan, &kTTbLktLinkClass, kTbLktLinkLetter, SetGlobalTbLktLink},
    {TGlobalDbSlot::GlobalDbTovan, &kTTbLktLinkZielClass, kTbLktLinkZielLetter, SetGlobalTbLktLinkZiel},
    // The address roles the owners' deletes clean up, on the address book.
    {TGlobalDbSlot::GlobalDbQOffice, &kTTbBriselBezClass, kTbBriselBezLetter, SetGlobalTbBriselBez},
};


// Empties the slot's process-wide tables and frees each table OpenGlobalDb made on aDb (the one
// of its class under its letter; the first table of a letter keeps the letter).
void FreeGaebTable(TGlobalDbSlot aSlot, TStdDb* aDb)
{
    for (const TGaebTableOfSlot& t : kGaebTables) {
        if (t.Slot != aSlot) continue;
        t.Assign(nullptr);
        TStdTB* table = aDb->GetTable(t.Letter);
        if (table && std::string_view(table->ClassName()) == t.Class->ClassName) table->ReleaseObject();
    }
}

}  // namespace

const std::vector<TReferenceTableEntry>& ReferenceTableRows()
{
    // One row per table of the library: kind, letter, record length, class.
    static const std::vector<TReferenceTableEntry> rows = MakeTableRows();
    return rows;
}

TReferenceEmbedding::TReferenceEmbedding(TReferenceModulOptions AOptions)
    : FFunctions(new TReferenceModulFunctions),
      FInformation(new TReferenceModulInformation(std::move(AOptions))),
      FTransferRecords(new TReferenceTransferRecords),
      FTables(new TReferenceTableRegistry),
      FPreviousFunctions(ModulDependentFunctions),
      FPreviousInformation(ModulInformation),
      FPreviousTransferRecords(kw::TransferRecords),
      FPreviousTables(RegisterTableProvider()),
      FNodeCache(std::make_unique<TDefaultNodeCache>()),
      FPreviousNodeCache(GetNodeCache()),
      FPreviousKernelSettings(DK_GetKernelSettings()),
      FPreviousKinds(DT_SaveKindTable()) {
    ModulDependentFunctions = FFunctions;
    ModulInformation = FInformation;
    kw::TransferRecords = FTransferRecords;
    SetRegisterTableProvider(FTables);
    SetNodeCache(FNodeCache.get());
    InstallDefaultKernelSettings();
    InstallDefaultKindRegistrations();
    for (const TReferenceTableEntry& row : ReferenceTableRows()) {
        FTables->Register(row);
        // The record-class registry is process-wide and keeps each pair once.
        if (row.RecordClass && !SameGuid(row.RecordGUID, GUID{}))
            GetRegisterRecordProvider()->RegisterRecord(row.RecordClass, row.RecordGUID);
    }
}

TStdDb* TReferenceEmbedding::OpenGlobalDb(TGlobalDbSlot aSlot, const std::string& aFolder,
                                          const std::string& aFileName, char aKind)
{
    const auto slot = static_cast<std::size_t>(aSlot);
    if (slot >= kGlobalDbSlotCount) return nullptr;
    const TAvaDBFileTyp kind = kGlobalDbSlots[slot].Kind;
    const char letter = kind == TAvaDBFileTyp::dfNONE ? aKind : AvaDBFileTypInfo(kind).Key;
    if (letter < 'A' || letter > 'Z') return nullptr;
    auto* db = new TStdDb(aFileName, nullptr, letter, kEmbIndexCount, kEmbKindKeyLength);
    db->SetDbPath(aFolder);
    if (!db->DbOpen(nullptr)) {
        db->ReleaseObject();
        return nullptr;
    }
    SetGlobalDb(aSlot, db);
    FGlobalDbs.emplace_back(aSlot, db);
    // The exchange's table of the slot: registered with the database under its letter, owned by
    // the embedding and freed before its database (FreeGaebTable).
    for (const TGaebTableOfSlot& t : kGaebTables) {
        if (t.Slot != aSlot) continue;
        const ComPtr<IRegisterTableProviderItem> item = FTables->ItemByKey(letter, t.Letter);
        t.Assign(t.Class->Create(db, t.Letter, db->GetDbRecLen(), item ? item->RecordLength() : 0));
    }
    return db;
}

TReferenceEmbedding::~TReferenceEmbedding() {
    for (auto it = FGlobalDbs.rbegin(); it != FGlobalDbs.rend(); ++it) {
        FreeGaebTable(it->first, it->second);
        SetGlobalDb(it->first, nullptr);
        it->second->ReleaseObject();
    }
    ModulDependentFunctions = FPreviousFunctions;
    ModulInformation = FPreviousInformation;
    kw::TransferRecords = FPreviousTransferRecords;
    SetRegisterTableProvider(FPreviousTables);
    SetNodeCache(FPreviousNodeCache);
    DK_SetKernelSettings(FPreviousKernelSettings);
    DT_RestoreKindTable(FPreviousKinds);
}

}  // namespace kw

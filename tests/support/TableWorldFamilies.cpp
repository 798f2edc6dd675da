/*
 * Defines the record families that TTableWorld::Seed writes, one function per family. Each row
 * names a table, its database and a Fill function that turns the owner's id into the fields tying
 * the record to its owner. Fill functions of one family have to agree on derived numbers and
 * texts, because the rows share nothing but that id. The owner is the first row, except in the
 * catalogue companion family, which holds only records naming a description. A family is built on
 * the first call and then returned by reference.
 */
#include "TableWorldFamilies.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ReferenceKatTables.h"
#include "ReferenceLktLinkTables.h"
#include "accounting/Tb_Rechnung.h"
#include "accounting/Tb_Vertrag.h"
#include "addresses/tb_BriselBez.h"
#include "addresses/tb_QFirma.h"
#include "addresses/tb_QFirmaNB.h"
#include "addresses/tb_QFirmaQm.h"
#include "bill/tb_Angebot.h"
#include "bill/tb_Aufmass.h"
#include "bill/tb_Bieter.h"
#include "bill/tb_Gaeb.h"
#include "bill/tb_Lv.h"
#include "bill/tb_LvBeschr.h"
#include "bill/tb_LvBg.h"
#include "bill/tb_LvHierarchie.h"
#include "bill/tb_LvTeilmenge.h"
#include "bill/tb_Struktur.h"
#include "catalogue/tb_Bauteilklasse.h"
#include "catalogue/tb_Beschr.h"
#include "catalogue/tb_KatPreis.h"
#include "catalogue/tb_Kostenverteilung.h"
#include "catalogue/tb_StlbBauId.h"
#include "catalogue/tb_StlbBauKopf.h"
#include "components/tb_Bauteil.h"
#include "components/tb_CtryRel.h"
#include "components/tb_FlriSum.h"
#include "components/tb_Lkt.h"
#include "components/tb_PB.h"
#include "components/tb_RebAnsatz.h"
#include "components/tb_Variable.h"
#include "masterdata/Tb_MatR.h"
#include "masterdata/tb_MatIdent.h"
#include "projects/tb_QProjekt.h"
#include "projects/tb_QProjektSpezial.h"
#include "projects/tb_QProjektSummary.h"
#include "projects/tb_ZugriffsRecht.h"
#include "texts/tb_Dokument.h"
#include "texts/tb_Texte.h"

namespace kwtest {
namespace {

using kw::TGlobalDbSlot;


// The name contains the id, so two companies of one test differ in more than their number: owner 7
// becomes "Company 7".
void FillCompany(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::t_QFirma>(aRecord, [&](kw::t_QFirma& r) {
        r.Id = aOwnerId;
        r.Text1.AssignBytes("Company " + std::to_string(aOwnerId));
    });
}

// Id is the record's own number and IdFirma the link to the company. Both may take the owner's id
// because the numbers belong to different tables.
void FillCompanyData(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::t_QFirmaNB>(aRecord, [&](kw::t_QFirmaNB& r) {
        r.Id = aOwnerId;
        r.IdFirma = aOwnerId;
    });
}

// There is no separate link field to fill here; the record carries the company's number as its own
// Id.
void FillCompanyQm(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::t_QFirmaQM>(aRecord, [&](kw::t_QFirmaQM& r) { r.Id = aOwnerId; });
}

// ProjektNr must stay the same text as the ProjektKey written by FillProjectRole: for owner 7 both
// are "P-7". LfdNr has 16 bits, so ids from 65536 on wrap there (65537 gives 1), while Id keeps
// the full value.
void FillProject(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::t_QProjekt>(aRecord, [&](kw::t_QProjekt& r) {
        r.Id = aOwnerId;
        r.LfdNr = static_cast<std::uint16_t>(aOwnerId);
        r.ProjektNr.AssignBytes("P-" + std::to_string(aOwnerId));
        r.Bezeichnung.AssignBytes("Project " + std::to_string(aOwnerId));
    });
}

// Uses the same record type as FillBillRight, so KzBezug 'P' is what makes IdBezug a project
// number rather than a bill number. The user is fixed, which gives one right per project.
void FillProjectRight(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TZugriffsRechtRecord>(aRecord, [&](kw::TZugriffsRechtRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = 'P';
        r.IdUser = 1;
        r.Recht = 'S';
    });
}

void FillSummary(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TQProjektSummaryRecord>(aRecord, [&](kw::TQProjektSummaryRecord& r) { r.IdPrj = aOwnerId; });
}

void FillSpecial(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TQProjektSpezialRecord>(aRecord, [&](kw::TQProjektSpezialRecord& r) { r.IdPrj = aOwnerId; });
}

// The project number is derived from the id, so each bill names a project of its own: bill 7 names
// project 100007. The family writes no such project record.
void FillBill(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::t_Lv_DB_VERSION_201601>(aRecord, [&](kw::t_Lv_DB_VERSION_201601& r) {
        r.FId = aOwnerId;
        r.SzPrj = 100000 + aOwnerId;
    });
}

// The kind is a template argument because TWorldRow::Fill is a plain function pointer and cannot
// carry a value. Each kind thus gets its own function, and rows with the same IdBezug, language
// and number differ by KzBezug: 'L' also gives the text "text L". Owners other than bills use it
// too, since only the id and the kind say whose text it is.
template <char Kind>
void FillBillText(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTexteRecord>(aRecord, [&](kw::TTexteRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.Sprache = 1;
        r.LfdNr = 1;
        r.Text.AssignBytes(std::string("text ") + Kind);
    });
}

// The bill's text header has a kind constant of its own, separate from the 'K' and 'L' headers
// that FillDescriptionHeader writes into the same table for descriptions.
void FillBillTextHeader(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextHeaderRecord>(aRecord, [&](kw::TTextHeaderRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = kw::kLvTextHeaderKind;
        r.Sprache = 1;
    });
}

// Sheet number 1 is fixed, so a bill gets one sheet; IdLv alone ties it to its owner.
void FillBillSheet(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TAufmassHeaderRecord>(aRecord, [&](kw::TAufmassHeaderRecord& r) {
        r.IdLv = aOwnerId;
        r.BlattNr = 1;
    });
}

// The counterpart of FillProjectRight for bills. A bill and a project with the same id both put it
// into IdBezug, and the kind constant separates them.
void FillBillRight(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TZugriffsRechtRecord>(aRecord, [&](kw::TZugriffsRechtRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = kw::kLvAccessRightKind;
        r.IdUser = 1;
        r.Recht = 'S';
    });
}

void FillBillExchange(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TGaebRecord>(aRecord, [&](kw::TGaebRecord& r) { r.IdLv = aOwnerId; });
}

// A bill's hierarchy entry 1, its short text (the entry's number where texts keep their
// language, language 0 of no active project where they keep their running number), its
// structure entry for section 1000 + id and that section's measurement.
void FillBillHierarchy(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TLvHierarchieRecord>(aRecord, [&](kw::TLvHierarchieRecord& r) {
        r.IdLv = aOwnerId;
        r.HierarchieNr = 1;
    });
}

void FillBillHierarchyText(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTexteRecord>(aRecord, [&](kw::TTexteRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = kw::kLvHierarchieTextKind;
        // Sprache holds the hierarchy entry's number here and must equal the HierarchieNr set in
        // FillBillHierarchy, which is 1. LfdNr holds the language, 0. Swapping the two values
        // would tie the text to entry 0.
        r.Sprache = 1;
        r.LfdNr = 0;
        r.Text.AssignBytes("hierarchy text");
    });
}

void FillBillStructure(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TStrukturRecord>(aRecord, [&](kw::TStrukturRecord& r) {
        r.IdLv = aOwnerId;
        r.LfdNr = 1;
        r.ZuBg = kw::kStrukturRoot;
        // The section number has to match IDLvBeschr in FillBillStructureMeasurement: for bill 7
        // both are 1007. The measurement is tied to the bill only through this entry, as it does
        // not carry the bill's id itself.
        r.IdBgBeschr = 1000 + aOwnerId;
        r.KzBgBeschr = kw::kStrukturSection;
    });
}

void FillBillStructureMeasurement(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TAufmassRecord>(aRecord, [&](kw::TAufmassRecord& r) { r.IDLvBeschr = 1000 + aOwnerId; });
}

// Serves two families: as a child the bidder is tied to the bill by IDLv, as an owner it is known
// by Id. Both get the same number, so seeding the bill family and the bidder family with one id
// would write the same bidder twice.
void FillBidder(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TBieterRecord>(aRecord, [&](kw::TBieterRecord& r) {
        r.Id = aOwnerId;
        r.IDLv = aOwnerId;
        r.SzLv = 1;
    });
}

// The bidder's offer line carries the bidder's Id as its own, so that its text can be keyed.
void FillOffer(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TAngebotRecord>(aRecord, [&](kw::TAngebotRecord& r) {
        r.Id = aOwnerId;
        r.IdBieter = aOwnerId;
        r.IdLvBgBeschr = 1;
    });
}

// The owner goes into IdBieter here and IdBezug is fixed at 1, because the supplement belongs to
// the bidder. FillDescriptionSupplement does the reverse: it puts the owner into IdBezug and
// leaves IdBieter as InitRec set it.
template <char Kind>
void FillBidderSupplement(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextErgHeaderRecord>(aRecord, [&](kw::TTextErgHeaderRecord& r) {
        r.IdBezug = 1;
        r.KzBezug = Kind;
        r.IdBieter = aOwnerId;
        r.Sprache = 1;
        r.IdErgTeil = 1;
    });
}

// A position's or a section's record, which both start with the shared first part; its
// description is Base + its Id.
template <class TRecord, std::int32_t Base = 1000>
void FillLvBgBeschr(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    // Base must equal the one given to FillDescription in the same family. Position 7 names
    // description 1007 and section 7, with Base 2000, names 2007, so both families can use one id
    // without sharing a description. This holds while the owner ids stay below 1000: position 1007
    // would name 2007 as well.
    EditRecord<TRecord>(aRecord, [&](TRecord& r) {
        r.Id = aOwnerId;
        r.IDBeschr = Base + aOwnerId;
    });
}

// Base 0 makes the description itself the owner, with the owner's id. A position or a section uses
// 1000 or 2000 to get the child description its own record names in IDBeschr.
template <std::int32_t Base>
void FillDescription(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TBeschrRecord>(aRecord, [&](kw::TBeschrRecord& r) {
        r.Id = Base + aOwnerId;
        r.SzKat = 1;
    });
}

// The rows for 'K' and 'L' get the same IdBezug and language, so the kind is the only field set
// here that separates the two headers of one description.
template <char Kind>
void FillDescriptionHeader(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextHeaderRecord>(aRecord, [&](kw::TTextHeaderRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.Sprache = 1;
    });
}

template <char Kind>
void FillDescriptionSupplement(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextErgHeaderRecord>(aRecord, [&](kw::TTextErgHeaderRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.Sprache = 1;
        r.IdErgTeil = 1;
    });
}

// IdHeader and KzHeader repeat the number and the kind that FillDescriptionHeader<'L'> writes, so
// the line belongs to the 'L' header. Changing one of the two functions means changing the other.
void FillDescriptionLine(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextzeileRecord>(aRecord, [&](kw::TTextzeileRecord& r) {
        r.IdHeader = aOwnerId;
        r.KzHeader = 'L';
        r.KzTyp = 'T';
        r.ZeilenNr = 1;
    });
}

// The slot is a parameter because descriptions are kept in both the working and the catalogue
// database; the table, its letter and its length are the same in each.
TWorldRow Description(const char* aName, TGlobalDbSlot aSlot, void (*aFill)(std::uint8_t*, std::int32_t))
{
    return {aName, aSlot, &kw::kTTbBeschrClass, kw::kTbBeschrLetter, kw::TTbBeschr::kRecLen, aFill};
}

// A description of the databases in aKat with its texts in aTexte, in its cascade's order.
TWorldFamily DescriptionRows(const char* aName, TGlobalDbSlot aKat, TGlobalDbSlot aTexte)
{
    // The two lambdas only save repeating the table part of a row. They capture aTexte by
    // reference, which is fine as they are used up before the function returns; the rows hold
    // copies of the slot.
    const auto header = [&](const char* name, void (*fill)(std::uint8_t*, std::int32_t)) {
        return TWorldRow{name, aTexte, &kw::kTTbTextHeaderClass, kw::kTbTextHeaderLetter,
                         kw::TTbTextHeader::kRecLen, fill};
    };
    const auto supplement = [&](const char* name, void (*fill)(std::uint8_t*, std::int32_t)) {
        return TWorldRow{name, aTexte, &kw::kTTbTextErgHeaderClass, kw::kTbTextErgHeaderLetter,
                         kw::TTbTextErgHeader::kRecLen, fill};
    };
    return {aName,
            {
                Description("description", aKat, FillDescription<0>),
                header("text header 'K'", FillDescriptionHeader<'K'>),
                header("text header 'L'", FillDescriptionHeader<'L'>),
                supplement("supplement header 'K'", FillDescriptionSupplement<'K'>),
                supplement("supplement header 'L'", FillDescriptionSupplement<'L'>),
                {"text 'K'", aTexte, &kw::kTTbTexteClass, kw::kTbTexteLetter, kw::TTbTexte::kRecLen,
                 FillBillText<'K'>},
                {"text line 'L'", aTexte, &kw::kTTbTextzeileClass, kw::kTbTextzeileLetter, kw::TTbTextzeile::kRecLen,
                 FillDescriptionLine},
            }};
}

// Id is set as well as the link to the position, because the 'M' text and the measurement relation
// refer to the measurement and not to the position. For owner 7 the chain is position 7,
// measurement 7, then text and relation with 7.
void FillPositionMeasurement(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TAufmassRecord>(aRecord, [&](kw::TAufmassRecord& r) {
        r.Id = aOwnerId;
        r.IDLvBeschr = aOwnerId;
    });
}

// A variable of the position's partial services (Id the owner's, kind 'L', type 'T').
void FillPositionVariable(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TVariableRecord>(aRecord, [&](kw::TVariableRecord& r) {
        r.Id = aOwnerId;
        r.IdBezug = aOwnerId;
        r.KzBezug = 'L';
        r.Typ = 'T';
    });
}

// IdBezug is the number of a measurement here; it works with the owner's id only because
// FillPositionMeasurement gives the measurement that same Id.
void FillMeasurementText(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTexteRecord>(aRecord, [&](kw::TTexteRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = 'M';
        r.Sprache = 1;
        r.LfdNr = 1;
        r.Text.AssignBytes("measured");
    });
}

// IDAufmass ties the relation to the measurement of FillPositionMeasurement. The partial quantity
// 1 at its other end is just a number; the position family writes no such record.
void FillMeasurementRelation(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TATBeziehungRecord>(aRecord, [&](kw::TATBeziehungRecord& r) {
        r.IDAufmass = aOwnerId;
        r.IDLvTeilmenge = 1;
    });
}

// Kinds 'L' and 'V' are both written with the owner's id. That number is the position's Id and
// also the Id which FillPositionVariable gives the variable.
template <char Kind>
void FillFormulaLine(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TRebAnsatzRecord>(aRecord, [&](kw::TRebAnsatzRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.SzBezug = 1;
    });
}

// Documents of bills, projects, localities and components go into one table through the Document
// helper, so owners with equal ids are told apart by KzBezug alone.
template <char Kind>
void FillDocument(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TDokumentRecord>(aRecord, [&](kw::TDokumentRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.SzBezug = 1;
    });
}

// An address role of kind Kind for the owner (branch 1 in role Kind), outside any project: the
// world has no active project, so the owners' deletes look for roles with an empty project text.
template <char Kind>
void FillRole(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TBriselBezRecord>(aRecord, [&](kw::TBriselBezRecord& r) {
        r.Adr_ID = 1;
        r.Bezug_ID = aOwnerId;
        r.Bezug_Kz = Kind;
        r.BezugTyp = Kind;
    });
}

// A project's role as sender, under the project's number.
void FillProjectRole(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    // FillRole sets the common fields and leaves the project text as initialised; the second edit
    // adds it. The text must be the ProjektNr that FillProject writes, so a change of the "P-"
    // form has to be made in both places.
    FillRole<'P'>(aRecord, aOwnerId);
    EditRecord<kw::TBriselBezRecord>(aRecord,
                               [&](kw::TBriselBezRecord& r) { r.ProjektKey.AssignBytes("P-" + std::to_string(aOwnerId)); });
}

// Roles of all owners are stored in the one office database, whichever database the owner itself
// is in. The helper fixes that slot and leaves the name and the Fill to the caller.
TWorldRow Role(const char* aName, void (*aFill)(std::uint8_t*, std::int32_t))
{
    return {aName, TGlobalDbSlot::GlobalDbQOffice, &kw::kTTbBriselBezClass, kw::kTbBriselBezLetter,
            kw::TTbBriselBez::kRecLen, aFill};
}

// The slot is always the bill database, also for a project or a component whose own record is
// stored elsewhere. Snapshots therefore show such documents under GlobalDbLV.
TWorldRow Document(const char* aName, void (*aFill)(std::uint8_t*, std::int32_t))
{
    return {aName, TGlobalDbSlot::GlobalDbLV, &kw::kTTbDokumentClass, kw::kTbDokumentLetter, kw::TTbDokument::kRecLen,
            aFill};
}

// Writes into the working text database only. DescriptionRows spells its text row out instead,
// because its text database depends on the family.
TWorldRow BillText(const char* aName, void (*aFill)(std::uint8_t*, std::int32_t))
{
    return {aName, TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTexteClass, kw::kTbTexteLetter,
            static_cast<std::int32_t>(sizeof(kw::TTexteRecord)), aFill};
}

// The contract as a child of a bill: IdLv is the link, and Id stays as InitRec left it, since no
// other row of the bill family refers to this contract.
void FillBillContract(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TVertragRecord>(aRecord, [&](kw::TVertragRecord& r) {
        r.IdLv = aOwnerId;
        r.SzLv = 1;
    });
}

// Like the contract of a bill, this invoice is tied directly by IdLv; no contract number is set,
// in contrast to FillInvoice.
void FillBillInvoice(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TRechnungRecord>(aRecord, [&](kw::TRechnungRecord& r) {
        r.IdLv = aOwnerId;
        r.SzLv = 1;
    });
}

// The contract as an owner: its Id is the owner's id, and its bill is a different number, 1007 for
// contract 7. A bill seeded with the same id therefore does not become the bill of this contract.
void FillContract(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TVertragRecord>(aRecord, [&](kw::TVertragRecord& r) {
        r.Id = aOwnerId;
        r.IdLv = 1000 + aOwnerId;
        r.SzLv = 1;
    });
}

// Id and IdVertrag are equal, so one function serves both uses: contract 7 gets invoice 7 as its
// child, and in the invoice family invoice 7 is the owner. The deduction and the text of kind 'R'
// refer to the invoice by the same number.
void FillInvoice(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TRechnungRecord>(aRecord, [&](kw::TRechnungRecord& r) {
        r.Id = aOwnerId;
        r.IdVertrag = aOwnerId;
        r.SzVertrag = 1;
    });
}

// In the contract family the contract and its invoice have the same number, so their deductions
// get the same IdBezug. Only the kind decides which of the two a deduction belongs to.
template <char Kind>
void FillDeduction(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TAbzugRecord>(aRecord, [&](kw::TAbzugRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.SubTyp = 'L';
        r.LfdNr = 1;
    });
}

// Uses the contract's text kind, the same constant as its one-line text. Contract deductions have
// a different constant, kVertragAbzugKind, and the two must not be mixed up.
void FillContractTextHeader(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextHeaderRecord>(aRecord, [&](kw::TTextHeaderRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = kw::kVertragTextKind;
        r.Sprache = 1;
    });
}

// The rows of an invoice's own cascade, in its order, the invoice last.
std::vector<TWorldRow> InvoiceRows()
{
    // InvoiceFamily depends on the invoice being the last element, as it moves that one to the
    // front. New children of an invoice belong before it.
    return {
        {"deduction 'R'", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbAbzugClass, kw::kTbAbzugLetter,
         kw::TTbAbzug::kRecLen, FillDeduction<kw::kRechnungKind>},
        BillText("invoice text 'R'", FillBillText<kw::kRechnungKind>),
        {"invoice", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbRechnungClass, kw::kTbRechnungLetter,
         kw::TTbRechnung::kRecLen, FillInvoice},
    };
}

// A catalogue companion naming the description aOwnerId (IdBeschr); a cost line also its number.
template <class TRecord>
void FillKatCompanion(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<TRecord>(aRecord, [&](TRecord& r) {
        r.IdBeschr = aOwnerId;
        // The branch is chosen at compile time, so the other companion types need no member Nr to
        // be usable with this template.
        if constexpr (std::is_same_v<TRecord, kw::TKostenverteilungRecord>) r.Nr = 1;
    });
}

// All rows go into the database of aSlot. There is no owner row: the number given to Seed is that
// of a description which the records name in IdBeschr. Every slot other than GlobalDbKat gets the
// name of the catalogue folder's family.
TWorldFamily MakeKatCompanionFamily(TGlobalDbSlot aSlot)
{
    return {aSlot == TGlobalDbSlot::GlobalDbKat ? "catalogue companions (working)"
                                                : "catalogue companions (catalogue folder)",
            {
                {"header data", aSlot, &kw::kTTbStlbBauKopfClass, kw::kTbStlbBauKopfLetter, kw::TTbStlbBauKopf::kRecLen,
                 FillKatCompanion<kw::TStlbBauKopfRecord>},
                {"component class", aSlot, &kw::kTTbBauteilklasseClass, kw::kTbBauteilklasseLetter,
                 kw::TTbBauteilklasse::kRecLen, FillKatCompanion<kw::TBauteilklasseRecord>},
                {"identifiers", aSlot, &kw::kTTbStlbBauIdClass, kw::kTbStlbBauIdLetter, kw::TTbStlbBauId::kRecLen,
                 FillKatCompanion<kw::TStlbBauIdRecord>},
                {"cost line", aSlot, &kw::kTTbKostenverteilungClass, kw::kTbKostenverteilungLetter,
                 kw::TTbKostenverteilung::kRecLen, FillKatCompanion<kw::TKostenverteilungRecord>},
                {"price", aSlot, &kw::kTTbKatPreisClass, kw::kTbKatPreisLetter, kw::TTbKatPreis::kRecLen,
                 FillKatCompanion<kw::TKatPreisRecord>},
                {"table 'T'", aSlot, &kw::kTReferenceKatTableTClass, kw::kKatTableTLetter,
                 kw::TReferenceKatTableT::kRecLen, FillKatCompanion<kw::TKatTableTRecord>},
            }};
}

// Text headers and supplement headers refer to a locality by its id plus this offset, while its
// documents and one-line texts use the plain id. The Fill functions for the headers must go
// through here, or their records would point at another number.
std::int32_t LocalityTextRef(std::int32_t aOwnerId)
{
    return static_cast<std::int32_t>(aOwnerId + kw::kLktTextRefOffset);
}

// The locality is placed directly under the root, so it needs no parent record. Nr has 16 bits and
// wraps for ids above 65535, as LfdNr does in FillProject.
void FillLocality(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TLktRecord>(aRecord, [&](kw::TLktRecord& r) {
        r.Id = aOwnerId;
        r.Nr = static_cast<std::uint16_t>(aOwnerId);
        r.ZuLkt = kw::kLktRoot;
        r.Bezeichnung.AssignBytes("Locality " + std::to_string(aOwnerId));
    });
}

// The shifted reference goes into IdBezug; otherwise the fields are those of a description's
// header, and 'K' and 'L' again give two separate headers.
template <char Kind>
void FillLocalityTextHeader(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextHeaderRecord>(aRecord, [&](kw::TTextHeaderRecord& r) {
        r.IdBezug = LocalityTextRef(aOwnerId);
        r.KzBezug = Kind;
        r.Sprache = 1;
    });
}

// Unlike a description's supplement this one names a bidder, the fixed number 1. The locality is
// still the owner, through the shifted number in IdBezug.
template <char Kind>
void FillLocalitySupplement(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTextErgHeaderRecord>(aRecord, [&](kw::TTextErgHeaderRecord& r) {
        r.IdBezug = LocalityTextRef(aOwnerId);
        r.KzBezug = Kind;
        r.IdBieter = 1;
        r.Sprache = 1;
        r.IdErgTeil = 1;
    });
}

// IdLkt is the link to the locality. The component family fills the same table through IdBT
// instead, so the field that is set decides which owner the partial quantity has.
void FillLocalityPart(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TTeilmengeRecord>(aRecord, [&](kw::TTeilmengeRecord& r) {
        r.Id = aOwnerId;
        r.IdLkt = aOwnerId;
        r.NrLkt = 1;
    });
}

// The bill side's partial quantity has a record type and a database of its own, but is tied to the
// locality by the same fields as FillLocalityPart.
void FillLocalityBillPart(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TLvTeilmengeRecord>(aRecord, [&](kw::TLvTeilmengeRecord& r) {
        r.Id = aOwnerId;
        r.IdLkt = aOwnerId;
        r.NrLkt = 1;
    });
}

// The locality's variable 'O' (Id the owner's).
void FillLocalityVariable(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TVariableRecord>(aRecord, [&](kw::TVariableRecord& r) {
        r.Id = aOwnerId;
        r.IdBezug = aOwnerId;
        r.KzBezug = 'O';
    });
}

// Only the first sum gets a value; the other sums stay as InitRec left them.
void FillLocalityAreaSum(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TFlriSumRecord>(aRecord, [&](kw::TFlriSumRecord& r) {
        r.IdLkt = aOwnerId;
        r.Summe1[0] = 4.0;
    });
}

// Stream data record 1 of the locality (Id the owner's).
void FillLocalityStream(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TPBRecord>(aRecord, [&](kw::TPBRecord& r) {
        r.Id = aOwnerId;
        r.IDBezug = aOwnerId;
        r.Nr = 1;
    });
}

// The record has no number of its own here: the locality's id together with kind 'O' says whose
// slots they are.
void FillLocalitySlots(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TCtryRelRecord>(aRecord, [&](kw::TCtryRelRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = 'O';
    });
}

// The amount goes into the fourth cost entry, index 3, and the other entries keep their initial
// values.
void FillLocalityCosts(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TLktKostenRecord>(aRecord, [&](kw::TLktKostenRecord& r) {
        r.IdLkt = aOwnerId;
        r.Kosten[3].Betrag = 12.5;
    });
}

// Ziel is the only connection between the link and its target record. It must be the text
// FillLocalityLinkTarget writes, "Target 7" for locality 7.
void FillLocalityLink(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TLktLinkRecord>(aRecord, [&](kw::TLktLinkRecord& r) {
        r.IdLkt = aOwnerId;
        r.Ziel.AssignBytes("Target " + std::to_string(aOwnerId));
    });
}

// The target record holds no locality number. As its text contains the owner's id, each locality
// gets a target of its own that no other seeded link names.
void FillLocalityLinkTarget(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    EditRecord<kw::TLktLinkZielRecord>(aRecord,
                                 [&](kw::TLktLinkZielRecord& r) { r.Ziel.AssignBytes("Target " + std::to_string(aOwnerId)); });
}

}  // namespace

// The children are spread over four databases: components, texts, bills and the extended bill
// data. Seed writes the rows in the order listed, so the locality exists before its children, and
// the keys it returns have the same order.
const TWorldFamily& LocalityFamily()
{
    static const TWorldFamily family{
        "locality",
        {
            {"locality", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbLktClass, kw::kTbLktLetter, kw::TTbLkt::kRecLen,
             FillLocality},
            {"variable 'O'", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbVariableClass, kw::kTbVariableLetter,
             kw::TTbVariable::kRecLen, FillLocalityVariable},
            {"area sums", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbFlriSumClass, kw::kTbFlriSumLetter,
             kw::TTbFlriSum::kRecLen, FillLocalityAreaSum},
            {"stream data", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbPBClass, kw::kTbPBLetter, kw::TTbPB::kRecLen,
             FillLocalityStream},
            {"text header 'K'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextHeaderClass, kw::kTbTextHeaderLetter,
             kw::TTbTextHeader::kRecLen, FillLocalityTextHeader<'K'>},
            {"text header 'L'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextHeaderClass, kw::kTbTextHeaderLetter,
             kw::TTbTextHeader::kRecLen, FillLocalityTextHeader<'L'>},
            {"supplement header 'K'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextErgHeaderClass,
             kw::kTbTextErgHeaderLetter, kw::TTbTextErgHeader::kRecLen, FillLocalitySupplement<'K'>},
            {"supplement header 'L'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextErgHeaderClass,
             kw::kTbTextErgHeaderLetter, kw::TTbTextErgHeader::kRecLen, FillLocalitySupplement<'L'>},
            Document("document 'O'", FillDocument<'O'>),
            BillText("one-line text 'O'", FillBillText<'O'>),
            {"partial quantity", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbTeilmengeClass, kw::kTbTeilmengeLetter,
             kw::TTbTeilmenge::kRecLen, FillLocalityPart},
            {"bill partial quantity", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbLvTeilmengeClass,
             kw::kTbLvTeilmengeLetter, kw::TTbLvTeilmenge::kRecLen, FillLocalityBillPart},
            {"code slots 'O'", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbCtryRelClass, kw::kTbCtryRelLetter,
             kw::TTbCtryRel::kRecLen, FillLocalitySlots},
            {"costs", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbLktKostenClass, kw::kTbLktKostenLetter,
             kw::TTbLktKosten::kRecLen, FillLocalityCosts},
            {"link", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbLktLinkClass, kw::kTbLktLinkLetter,
             kw::TTbLktLink::kRecLen, FillLocalityLink},
            {"link target", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbLktLinkZielClass, kw::kTbLktLinkZielLetter,
             kw::TTbLktLinkZiel::kRecLen, FillLocalityLinkTarget},
        }};
    return family;
}

// Some children are reached only through another child: the hierarchy text through the entry's
// number and the measurement through the structure entry's section. Such pairs have to be added or
// removed together. The seven short texts differ in their kind alone. The bidder, the contract and
// the invoice appear without children of their own; those are in the bidder, contract and invoice
// families.
const TWorldFamily& BillFamily()
{
    static const TWorldFamily family{
        "bill",
        {
            {"bill", TGlobalDbSlot::GlobalDbLV, &kw::kTTbLVClass, 'A', kw::kTbLvRecLen, FillBill},
            BillText("short text 1", FillBillText<'1'>),
            BillText("short text 2", FillBillText<'2'>),
            BillText("short text 3", FillBillText<'3'>),
            BillText("short text 4", FillBillText<'4'>),
            BillText("short text 5", FillBillText<'5'>),
            BillText("short text 6", FillBillText<'6'>),
            BillText("short text L", FillBillText<'L'>),
            BillText("hierarchy text 'H'", FillBillHierarchyText),
            {"hierarchy entry", TGlobalDbSlot::GlobalDbLV, &kw::kTTbLvHierarchieClass, kw::kTbLvHierarchieLetter,
             kw::kTbLvHierarchieRecLen, FillBillHierarchy},
            {"structure entry's measurement", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbAufmassClass, kw::kTbAufmassLetter,
             static_cast<std::int32_t>(sizeof(kw::TAufmassRecord)), FillBillStructureMeasurement},
            {"structure entry", TGlobalDbSlot::GlobalDbLV, &kw::kTTbStrukturClass, kw::kTbStrukturLetter,
             kw::kTbStrukturRecLen, FillBillStructure},
            {"exchange data", TGlobalDbSlot::GlobalDbLV, &kw::kTTbGaebClass, kw::kTbGaebLetter, kw::kTbGaebRecLen,
             FillBillExchange},
            Document("document 'L'", FillDocument<'L'>),
            {"bidder", TGlobalDbSlot::GlobalDbLV, &kw::kTTbBieterClass, kw::kTbBieterLetter, kw::kTbBieterRecLen,
             FillBidder},
            {"text header 'C'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextHeaderClass, kw::kTbTextHeaderLetter,
             static_cast<std::int32_t>(sizeof(kw::TTextHeaderRecord)), FillBillTextHeader},
            {"contract", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbVertragClass, kw::kTbVertragLetter,
             kw::TTbVertrag::kRecLen, FillBillContract},
            {"invoice", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbRechnungClass, kw::kTbRechnungLetter,
             kw::TTbRechnung::kRecLen, FillBillInvoice},
            Role("address role 'L'", FillRole<'L'>),
            {"measurement sheet", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbAufmassHeaderClass,
             kw::kTbAufmassHeaderLetter, static_cast<std::int32_t>(sizeof(kw::TAufmassHeaderRecord)), FillBillSheet},
            {"access right 'L'", TGlobalDbSlot::GlobalDbLV, &kw::kTTbZugriffsRechtClass, kw::kZugriffsRechtLetter,
             kw::kZugriffsRechtRecLen, FillBillRight},
        }};
    return family;
}

const TWorldFamily& ContractFamily()
{
    // Built by a lambda because the invoice's rows are inserted as a block between the contract
    // and its other children. A row added to InvoiceRows thus becomes part of this family too.
    static const TWorldFamily family = [] {
        TWorldFamily f{"contract",
                       {{"contract", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbVertragClass, kw::kTbVertragLetter,
                         kw::TTbVertrag::kRecLen, FillContract}}};
        for (const TWorldRow& row : InvoiceRows()) f.Rows.push_back(row);
        f.Rows.push_back(BillText("contract text 'J'", FillBillText<kw::kVertragTextKind>));
        f.Rows.push_back({"text header 'J'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextHeaderClass,
                          kw::kTbTextHeaderLetter, static_cast<std::int32_t>(sizeof(kw::TTextHeaderRecord)),
                          FillContractTextHeader});
        f.Rows.push_back({"deduction 'V'", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbAbzugClass, kw::kTbAbzugLetter,
                          kw::TTbAbzug::kRecLen, FillDeduction<kw::kVertragAbzugKind>});
        // Both roles carry the contract's number and differ in kind, so a contract has two role
        // records, 'A' and 'V'.
        f.Rows.push_back(Role("address role 'A'", FillRole<'A'>));
        f.Rows.push_back(Role("address role 'V'", FillRole<'V'>));
        return f;
    }();
    return family;
}

const TWorldFamily& InvoiceFamily()
{
    static const TWorldFamily family = [] {
        std::vector<TWorldRow> rows = InvoiceRows();
        // Seed expects the owner first, but InvoiceRows lists it last. The last row is taken as
        // the start and the rest appended without it: deduction, text, invoice becomes invoice,
        // deduction, text.
        TWorldFamily f{"invoice", {rows.back()}};
        f.Rows.insert(f.Rows.end(), rows.begin(), rows.end() - 1);
        return f;
    }();
    return family;
}

// The offer text hangs on the offer line, not on the bidder, and is found by the line's Id. The
// two supplement headers name the bidder in IdBieter, which is why they use FillBidderSupplement
// and not the description's version.
const TWorldFamily& BidderFamily()
{
    static const TWorldFamily family{
        "bidder",
        {
            {"bidder", TGlobalDbSlot::GlobalDbLV, &kw::kTTbBieterClass, kw::kTbBieterLetter, kw::kTbBieterRecLen,
             FillBidder},
            BillText("offer text 'B'", FillBillText<kw::kAngebotTextKind>),
            {"offer line", TGlobalDbSlot::GlobalDbLV, &kw::kTTbAngebotClass, kw::kTbAngebotLetter,
             kw::kTbAngebotRecLen, FillOffer},
            Role("address role 'B'", FillRole<'B'>),
            {"supplement header 'K'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextErgHeaderClass,
             kw::kTbTextErgHeaderLetter, kw::TTbTextErgHeader::kRecLen, FillBidderSupplement<'K'>},
            {"supplement header 'L'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextErgHeaderClass,
             kw::kTbTextErgHeaderLetter, kw::TTbTextErgHeader::kRecLen, FillBidderSupplement<'L'>},
        }};
    return family;
}

// FillLvBgBeschr is used with its default Base of 1000, so the description row has to be
// FillDescription<1000>. The text 'M' and the relation belong to the measurement row and make
// sense only together with it. The rows cover five databases, so a test of this family needs all
// of them open.
const TWorldFamily& PositionFamily()
{
    static const TWorldFamily family{
        "position",
        {
            {"position", TGlobalDbSlot::GlobalDbLV, &kw::kTTbLvBeschrClass, kw::kTbLvBeschrLetter,
             kw::TTbLvBeschr::kRecLen, FillLvBgBeschr<kw::TLvBeschrRecord>},
            Description("position's description", TGlobalDbSlot::GlobalDbKat, FillDescription<1000>),
            BillText("measurement text 'M'", FillMeasurementText),
            {"measurement relation", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbATBeziehungClass, kw::kTbATBeziehungLetter,
             kw::TTbATBeziehung::kRecLen, FillMeasurementRelation},
            {"measurement", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbAufmassClass, kw::kTbAufmassLetter,
             kw::TTbAufmass::kRecLen, FillPositionMeasurement},
            {"formula line 'L'", TGlobalDbSlot::GlobalDbAnsatz, &kw::kTTbRebAnsatzClass, kw::kTbRebAnsatzLetter,
             kw::TTbRebAnsatz::kRecLen, FillFormulaLine<'L'>},
            {"formula line 'V'", TGlobalDbSlot::GlobalDbAnsatz, &kw::kTTbRebAnsatzClass, kw::kTbRebAnsatzLetter,
             kw::TTbRebAnsatz::kRecLen, FillFormulaLine<'V'>},
            {"variable 'L' 'T'", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbVariableClass, kw::kTbVariableLetter,
             kw::TTbVariable::kRecLen, FillPositionVariable},
        }};
    return family;
}

// Both rows give 2000 explicitly; the default of FillLvBgBeschr would make the section name a
// description of the position range.
const TWorldFamily& SectionFamily()
{
    static const TWorldFamily family{
        "section",
        {
            {"section", TGlobalDbSlot::GlobalDbLV, &kw::kTTbLvBgClass, kw::kTbLvBgLetter, kw::TTbLvBg::kRecLen,
             FillLvBgBeschr<kw::TLvBgRecord, 2000>},
            Description("section's description", TGlobalDbSlot::GlobalDbKat, FillDescription<2000>),
        }};
    return family;
}

// The description is the owner here, in the working databases. Ids from 1001 on can meet those of
// the child descriptions that the position and section families write into the same database.
const TWorldFamily& DescriptionFamily()
{
    static const TWorldFamily family =
        DescriptionRows("description", TGlobalDbSlot::GlobalDbKat, TGlobalDbSlot::GlobalDbTexte);
    return family;
}

// Has the same rows as DescriptionFamily but in the catalogue folder's two databases, so one id
// can be seeded in both families without the records meeting.
const TWorldFamily& CatalogueDescriptionFamily()
{
    static const TWorldFamily family =
        DescriptionRows("catalogue description", TGlobalDbSlot::GlobalDbKatalog, TGlobalDbSlot::GlobalDbTexteKat);
    return family;
}

// The address role is tied to the project by its id and by the text of its number, the other
// children by the id alone. The role and the document are outside the project database, in the
// office and the bill database.
const TWorldFamily& ProjectFamily()
{
    static const TWorldFamily family{
        "project",
        {
            {"project", TGlobalDbSlot::GlobalDbQProjekt, &kw::kTTbQProjektClass, kw::kQProjektLetter,
             kw::kQProjektRecLen, FillProject},
            Role("address role 'P'", FillProjectRole),
            {"access right 'P'", TGlobalDbSlot::GlobalDbQProjekt, &kw::kTTbZugriffsRechtClass,
             kw::kZugriffsRechtLetter, kw::kZugriffsRechtRecLen, FillProjectRight},
            {"summary", TGlobalDbSlot::GlobalDbQProjekt, &kw::kTTbQProjektSummaryClass, kw::kQProjektSummaryLetter,
             kw::kQProjektSummaryRecLen, FillSummary},
            {"special data", TGlobalDbSlot::GlobalDbQProjekt, &kw::kTTbQProjektSpezialClass,
             kw::kQProjektSpezialLetter, kw::kQProjektSpezialRecLen, FillSpecial},
            Document("document 'P'", FillDocument<'P'>),
        }};
    return family;
}

// Both families are built on the first call, whichever slot is asked for. GlobalDbKat returns the
// working one and every other slot the catalogue one.
const TWorldFamily& KatCompanionFamily(TGlobalDbSlot aSlot)
{
    static const TWorldFamily working = MakeKatCompanionFamily(TGlobalDbSlot::GlobalDbKat);
    static const TWorldFamily catalogue = MakeKatCompanionFamily(TGlobalDbSlot::GlobalDbKatalog);
    return aSlot == TGlobalDbSlot::GlobalDbKat ? working : catalogue;
}

// All three records are in the office database and use the company's id as their own Id, each in
// its own table.
const TWorldFamily& CompanyFamily()
{
    static const TWorldFamily family{
        "company",
        {
            {"company", TGlobalDbSlot::GlobalDbQOffice, &kw::kTTbQFirmaClass, kw::kRefQFirmaLetter,
             kw::TTbQFirma::kRecLen, FillCompany},
            {"company data", TGlobalDbSlot::GlobalDbQOffice, &kw::kTTbQFirmaNBClass, kw::kTbQFirmaNBLetter,
             kw::TTbQFirmaNB::kRecLen, FillCompanyData},
            {"QM record", TGlobalDbSlot::GlobalDbQOffice, &kw::kTTbQFirmaQmClass, kw::kTbQFirmaQmLetter,
             kw::TTbQFirmaQm::kRecLen, FillCompanyQm},
        }};
    return family;
}

// The Fill functions are written in place as lambdas. The outer ones must not capture anything, or
// they could not be converted to the function pointer in TWorldRow; the inner ones may use
// aOwnerId by reference because they run within the call.
const TWorldFamily& MaterialFamily()
{
    static const TWorldFamily family{
        "material",
        {
            {"material", TGlobalDbSlot::GlobalDbKR, &kw::kTTbMatRClass, kw::kTbMatRLetter, kw::TTbMatR::kRecLen,
             [](std::uint8_t* aRecord, std::int32_t aOwnerId) {
                 EditRecord<kw::TMatRRecord>(aRecord, [&](kw::TMatRRecord& r) {
                     r.KzMatArt = 'M';
                     r.IDLIEF = 1;
                     r.Id = aOwnerId;
                 });
             }},
            {"identifier record", TGlobalDbSlot::GlobalDbKR, &kw::kTTbMatIdentClass, kw::kTbMatIdentLetter,
             kw::TTbMatIdent::kRecLen,
             [](std::uint8_t* aRecord, std::int32_t aOwnerId) {
                 EditRecord<kw::TMatIdentRecord>(aRecord, [&](kw::TMatIdentRecord& r) {
                     // IdMat is the link to the material. The group and the two identifier numbers
                     // are constants, so each material gets one identifier record and materials
                     // differ only by IdMat.
                     r.IdMat = aOwnerId;
                     r.IDKaGr = 10;
                     r.NrIdent1 = 1;
                     r.NrIdent2 = 2;
                 });
             }},
        }};
    return family;
}


// The variable and the partial quantity are in the same tables as those of a locality, with Id
// again the owner's. Here the variable has kind 'B' and the partial quantity is linked through
// IdBT, which makes them the component's children.
const TWorldFamily& ComponentFamily()
{
    static const TWorldFamily family{
        "component",
        {
            {"component", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbBauteilClass, kw::kTbBauteilLetter,
             kw::TTbBauteil::kRecLen,
             [](std::uint8_t* aRecord, std::int32_t aOwnerId) {
                 EditRecord<kw::TBauteilRecord>(aRecord, [&](kw::TBauteilRecord& r) {
                     r.Id = aOwnerId;
                     r.KzListe = 'B';
                     // This number has 16 bits, so ids above 65535 wrap here, although Id keeps
                     // them whole.
                     r.NrZuBT = static_cast<std::uint16_t>(aOwnerId);
                 });
             }},
            Document("document 'B'", FillDocument<'B'>),
            {"variable 'B'", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbVariableClass, kw::kTbVariableLetter,
             kw::TTbVariable::kRecLen,
             [](std::uint8_t* aRecord, std::int32_t aOwnerId) {
                 EditRecord<kw::TVariableRecord>(aRecord, [&](kw::TVariableRecord& r) {
                     r.Id = aOwnerId;
                     r.IdBezug = aOwnerId;
                     r.KzBezug = 'B';
                 });
             }},
            {"partial quantity", TGlobalDbSlot::GlobalDbTovan, &kw::kTTbTeilmengeClass, kw::kTbTeilmengeLetter,
             kw::TTbTeilmenge::kRecLen,
             [](std::uint8_t* aRecord, std::int32_t aOwnerId) {
                 EditRecord<kw::TTeilmengeRecord>(aRecord, [&](kw::TTeilmengeRecord& r) {
                     r.Id = aOwnerId;
                     r.IdBT = aOwnerId;
                     r.NrBT = 1;
                 });
             }},
        }};
    return family;
}

}  // namespace kwtest

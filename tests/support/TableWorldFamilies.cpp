#include "TableWorldFamilies.h"

#include <cstring>
#include <string>

#include "tb_Aufmass.h"
#include "tb_Dokument.h"
#include "tb_Gaeb.h"
#include "tb_Lv.h"
#include "tb_QProjekt.h"
#include "tb_QProjektSpezial.h"
#include "tb_QProjektSummary.h"
#include "tb_Texte.h"
#include "tb_ZugriffsRecht.h"

namespace kwtest {
namespace {

using kw::TGlobalDbSlot;

template <class TRecord, class Fn>
void Edit(std::uint8_t* aRecord, Fn aFn)
{
    TRecord r;
    std::memcpy(static_cast<void*>(&r), aRecord, sizeof r);
    aFn(r);
    std::memcpy(aRecord, &r, sizeof r);
}

void FillProject(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::t_QProjekt>(aRecord, [&](kw::t_QProjekt& r) {
        r.Id = aOwnerId;
        r.LfdNr = static_cast<std::uint16_t>(aOwnerId);
        r.ProjektNr.AssignBytes("P-" + std::to_string(aOwnerId));
        r.Bezeichnung.AssignBytes("Project " + std::to_string(aOwnerId));
    });
}

void FillProjectRight(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TZugriffsRechtRecord>(aRecord, [&](kw::TZugriffsRechtRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = 'P';
        r.IdUser = 1;
        r.Recht = 'S';
    });
}

void FillSummary(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TQProjektSummaryRecord>(aRecord, [&](kw::TQProjektSummaryRecord& r) { r.IdPrj = aOwnerId; });
}

void FillSpecial(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TQProjektSpezialRecord>(aRecord, [&](kw::TQProjektSpezialRecord& r) { r.IdPrj = aOwnerId; });
}

void FillBill(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::t_Lv_DB_VERSION_201601>(aRecord, [&](kw::t_Lv_DB_VERSION_201601& r) {
        r.FId = aOwnerId;
        r.SzPrj = 100000 + aOwnerId;
    });
}

template <char Kind>
void FillBillText(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TTexteRecord>(aRecord, [&](kw::TTexteRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.Sprache = 1;
        r.LfdNr = 1;
        r.Text.AssignBytes(std::string("text ") + Kind);
    });
}

void FillBillTextHeader(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TTextHeaderRecord>(aRecord, [&](kw::TTextHeaderRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = kw::kLvTextHeaderKind;
        r.Sprache = 1;
    });
}

void FillBillSheet(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TAufmassHeaderRecord>(aRecord, [&](kw::TAufmassHeaderRecord& r) {
        r.IdLv = aOwnerId;
        r.BlattNr = 1;
    });
}

void FillBillRight(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TZugriffsRechtRecord>(aRecord, [&](kw::TZugriffsRechtRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = kw::kLvAccessRightKind;
        r.IdUser = 1;
        r.Recht = 'S';
    });
}

void FillBillExchange(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TGaebRecord>(aRecord, [&](kw::TGaebRecord& r) { r.IdLv = aOwnerId; });
}

template <char Kind>
void FillDocument(std::uint8_t* aRecord, std::int32_t aOwnerId)
{
    Edit<kw::TDokumentRecord>(aRecord, [&](kw::TDokumentRecord& r) {
        r.IdBezug = aOwnerId;
        r.KzBezug = Kind;
        r.SzBezug = 1;
    });
}

TWorldRow Document(const char* aName, void (*aFill)(std::uint8_t*, std::int32_t))
{
    return {aName, TGlobalDbSlot::GlobalDbLV, &kw::kTTbDokumentClass, kw::kTbDokumentLetter, kw::TTbDokument::kRecLen,
            aFill};
}

TWorldRow BillText(const char* aName, void (*aFill)(std::uint8_t*, std::int32_t))
{
    return {aName, TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTexteClass, kw::kTbTexteLetter,
            static_cast<std::int32_t>(sizeof(kw::TTexteRecord)), aFill};
}

}  // namespace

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
            {"exchange data", TGlobalDbSlot::GlobalDbLV, &kw::kTTbGaebClass, kw::kTbGaebLetter, kw::kTbGaebRecLen,
             FillBillExchange},
            Document("document 'L'", FillDocument<'L'>),
            {"text header 'C'", TGlobalDbSlot::GlobalDbTexte, &kw::kTTbTextHeaderClass, kw::kTbTextHeaderLetter,
             static_cast<std::int32_t>(sizeof(kw::TTextHeaderRecord)), FillBillTextHeader},
            {"measurement sheet", TGlobalDbSlot::GlobalDbLvEx, &kw::kTTbAufmassHeaderClass,
             kw::kTbAufmassHeaderLetter, static_cast<std::int32_t>(sizeof(kw::TAufmassHeaderRecord)), FillBillSheet},
            {"access right 'L'", TGlobalDbSlot::GlobalDbLV, &kw::kTTbZugriffsRechtClass, kw::kZugriffsRechtLetter,
             kw::kZugriffsRechtRecLen, FillBillRight},
        }};
    return family;
}

const TWorldFamily& ProjectFamily()
{
    static const TWorldFamily family{
        "project",
        {
            {"project", TGlobalDbSlot::GlobalDbQProjekt, &kw::kTTbQProjektClass, kw::kQProjektLetter,
             kw::kQProjektRecLen, FillProject},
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

}  // namespace kwtest

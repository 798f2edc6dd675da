#include "TableWorldFamilies.h"

#include <cstring>
#include <string>

#include "tb_QProjekt.h"
#include "tb_QProjektSpezial.h"
#include "tb_QProjektSummary.h"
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

}  // namespace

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
        }};
    return family;
}

}  // namespace kwtest

/*
 * Keeps one connector per global database slot and turns it into a database pointer on each
 * lookup. SetGlobalDb stores the connector, GlobalDb asks it whether the database is still there,
 * and ClearGlobalDbs drops the links. All three work on the one array behind Slots, indexed by the
 * slot's enum value.
 */
#include "GlobalDatabases.h"

#include <array>

#include "std_db.h"

namespace kw {

// Listed in the order of TGlobalDbSlot, one line per slot; nothing here checks that order, so a
// new slot needs its line at the matching place.
const TGlobalDbSlotInfo kGlobalDbSlots[kGlobalDbSlotCount] = {
    {TGlobalDbSlot::GlobalDbLV, "GlobalDbLV", TAvaDBFileTyp::dfLV},
    {TGlobalDbSlot::GlobalDbLvEx, "GlobalDbLvEx", TAvaDBFileTyp::dfLvEx},
    {TGlobalDbSlot::GlobalDbTexte, "GlobalDbTexte", TAvaDBFileTyp::dfTexte},
    {TGlobalDbSlot::GlobalDbTexteKat, "GlobalDbTexteKat", TAvaDBFileTyp::dfTexte},
    {TGlobalDbSlot::GlobalDbTexteStamm, "GlobalDbTexteStamm", TAvaDBFileTyp::dfTexte},
    {TGlobalDbSlot::GlobalDbTexteVorlage, "GlobalDbTexteVorlage", TAvaDBFileTyp::dfTexte},
    {TGlobalDbSlot::GlobalDbKat, "GlobalDbKat", TAvaDBFileTyp::dfKat},
    {TGlobalDbSlot::GlobalDbKatalog, "GlobalDbKatalog", TAvaDBFileTyp::dfKat},
    {TGlobalDbSlot::GlobalDbTovan, "GlobalDbTovan", TAvaDBFileTyp::dfTovan},
    {TGlobalDbSlot::GlobalDbTovanKat, "GlobalDbTovanKat", TAvaDBFileTyp::dfTovan},
    {TGlobalDbSlot::GlobalDbAnsatz, "GlobalDbAnsatz", TAvaDBFileTyp::dfAnsatz},
    {TGlobalDbSlot::GlobalDbAnsatzKat, "GlobalDbAnsatzKat", TAvaDBFileTyp::dfAnsatz},
    {TGlobalDbSlot::GlobalDbKR, "GlobalDbKR", TAvaDBFileTyp::dfKR},
    {TGlobalDbSlot::GlobalDbQOffice, "GlobalDbQOffice", TAvaDBFileTyp::dfQOffice},
    {TGlobalDbSlot::GlobalDbQProjekt, "GlobalDbQProjekt", TAvaDBFileTyp::dfQProjekt},
    {TGlobalDbSlot::GlobalDbContro, "GlobalDbContro", TAvaDBFileTyp::dfContro},
    {TGlobalDbSlot::GlobalDbStamm, "GlobalDbStamm", TAvaDBFileTyp::dfStamm},
    // The catalogue-mapping table lives in a database of the embedding program's choice.
    {TGlobalDbSlot::GlobalDbCtlgMapping, "GlobalDbCtlgMapping", TAvaDBFileTyp::dfNONE},
};

namespace {

std::array<ComPtr<IStdDBConnector>, kGlobalDbSlotCount>& Slots()
{
    // Built on the first call, so a caller that runs during static initialisation still finds a
    // constructed array of empty links.
    static std::array<ComPtr<IStdDBConnector>, kGlobalDbSlotCount> slots;
    return slots;
}

}  // namespace

IStdDB* GlobalDb(TGlobalDbSlot aSlot)
{
    const auto i = static_cast<std::size_t>(aSlot);
    if (i >= kGlobalDbSlotCount) return nullptr;
    const ComPtr<IStdDBConnector>& link = Slots()[i];
    // A link can outlive its database object, so a set slot alone proves nothing; the connector
    // must be asked before each use.
    if (!link || !link->IsConnected()) return nullptr;
    return link->GetDatabase();
}

void SetGlobalDb(TGlobalDbSlot aSlot, TStdDb* aDb)
{
    const auto i = static_cast<std::size_t>(aSlot);
    if (i >= kGlobalDbSlotCount) return;
    // Overwriting the ComPtr releases the connector held before.
    Slots()[i] = aDb ? aDb->GetConnector() : nullptr;
}

void ClearGlobalDbs() noexcept
{
    for (auto& link : Slots()) link = nullptr;
}

}  // namespace kw

// The process-wide database slots (GlobalDbLV ... GlobalDbCtlgMapping): one per kind and place,
// each a weak link to a database object that the embedding program opens and assigns; nil until
// then and again once the database object is gone. The library never assigns a slot. Used on
// the thread that uses the framework.
#pragma once

#include <cstddef>

#include "QTypen.h"

namespace kw {

struct IStdDB;
class TStdDb;

enum class TGlobalDbSlot : std::size_t {
    GlobalDbLV,
    GlobalDbLvEx,
    GlobalDbTexte,
    GlobalDbTexteKat,
    GlobalDbTexteStamm,
    GlobalDbTexteVorlage,
    GlobalDbKat,
    GlobalDbKatalog,
    GlobalDbTovan,
    GlobalDbTovanKat,
    GlobalDbAnsatz,
    GlobalDbAnsatzKat,
    GlobalDbKR,
    GlobalDbQOffice,
    GlobalDbQProjekt,
    GlobalDbContro,
    GlobalDbStamm,
    GlobalDbCtlgMapping,
};
inline constexpr std::size_t kGlobalDbSlotCount = static_cast<std::size_t>(TGlobalDbSlot::GlobalDbCtlgMapping) + 1;

// A slot's name and the kind of database it holds (dfNONE: any kind).
struct TGlobalDbSlotInfo {
    TGlobalDbSlot Slot;
    const char* Name;
    TAvaDBFileTyp Kind;
};
extern const TGlobalDbSlotInfo kGlobalDbSlots[kGlobalDbSlotCount];

// The database in the slot; nullptr while unset or after its database object was freed.
IStdDB* GlobalDb(TGlobalDbSlot aSlot);
// Links the slot to the database (its connector, without a count); nullptr clears the slot.
void SetGlobalDb(TGlobalDbSlot aSlot, TStdDb* aDb);
// Clears every slot (the unit's shut-down step, tests). Never throws.
void ClearGlobalDbs() noexcept;

}  // namespace kw

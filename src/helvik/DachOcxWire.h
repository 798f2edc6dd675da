// Byte-exact records that travel to the client in byte arrays and whose library form
// holds addresses: the beam and the timber list. An address field carries a 32-bit token
// of the object's token table instead (the pointer-free records, slaps sent to the client,
// points and list lines, are those of DachOcxTypes.h). Plain value types; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DachOcxTypes.h"
#include "LeField.h"

namespace kw {

struct DACHOCX_BALKEN_wire {
    le<int32_t> eTyp;
    le<int32_t> filler;
    le<double> dBreite;
    le<double> dDicke;
    le<double> dAchsLaenge;
    le<double> dLaengeGesammt;
    le<double> dNeigung;
    le<int32_t> lNrEbene;
    le<int32_t> lAnzSlaps;
    le<uint32_t> pDieSlaps;  // token of the library's slap array
};
static_assert(offsetof(DACHOCX_BALKEN_wire, dBreite) == 8 && offsetof(DACHOCX_BALKEN_wire, dNeigung) == 40 &&
              offsetof(DACHOCX_BALKEN_wire, lNrEbene) == 48 && offsetof(DACHOCX_BALKEN_wire, lAnzSlaps) == 52 &&
              offsetof(DACHOCX_BALKEN_wire, pDieSlaps) == 56 && sizeof(DACHOCX_BALKEN_wire) == 60);

struct DACH_BalkenListe_wire {
    le<int32_t> lMitZusammenfassung;
    le<float> fRundungsMass;
    le<int32_t> lAnzahlBalkenPositionen;
    le<uint32_t> pDieBalken;  // token of the library's line array
    le<uint32_t> pSortInd;    // token of the library's sort index
};
static_assert(offsetof(DACH_BalkenListe_wire, pDieBalken) == 12 && sizeof(DACH_BalkenListe_wire) == 20);

}  // namespace kw

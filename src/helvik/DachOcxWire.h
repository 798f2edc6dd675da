// Byte-exact records that travel to the client in byte arrays and whose library form
// holds addresses: beams, slaps, points and the timber list. An address field carries a
// 32-bit token of the object's token table instead. Plain value types; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LeField.h"

namespace kw {

struct DACHOCX_XYZ_wire {
    le<float> x, y, z;
};
static_assert(sizeof(DACHOCX_XYZ_wire) == 12);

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

struct DACHOCX_SLAP_transfer {
    le<int32_t> lAnzahl;
    le<int32_t> pDieKoorOben;   // index of the slap's first point pair
    le<int32_t> pDieKoorUnten;  // the same index
    le<int32_t> filler;
    unsigned char Matrix[96];
};
static_assert(offsetof(DACHOCX_SLAP_transfer, Matrix) == 16 && sizeof(DACHOCX_SLAP_transfer) == 112);

struct DACH_Balken_wire {
    le<int32_t> eTyp;
    le<int32_t> lAnzahl;
    le<float> fBreite;
    le<float> fDicke;
    le<float> fLaenge;
};
static_assert(offsetof(DACH_Balken_wire, fBreite) == 8 && sizeof(DACH_Balken_wire) == 20);

struct DACH_BalkenListe_wire {
    le<int32_t> lMitZusammenfassung;
    le<float> fRundungsMass;
    le<int32_t> lAnzahlBalkenPositionen;
    le<uint32_t> pDieBalken;  // token of the library's line array
    le<uint32_t> pSortInd;    // token of the library's sort index
};
static_assert(offsetof(DACH_BalkenListe_wire, pDieBalken) == 12 && sizeof(DACH_BalkenListe_wire) == 20);

}  // namespace kw

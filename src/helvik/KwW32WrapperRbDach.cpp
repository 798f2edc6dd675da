// The roof-framing methods of TKwW32Wrapper: each converts its arguments, calls one export
// of the object's TRbDach binding under the object's lock and converts the results back.
#include <cstring>
#include <vector>

#include "ComKwW32Wrapper.h"
#include "DachOcxWire.h"
#include "WrapperBuffers.h"

namespace kw {

namespace {

// Size of the wide message buffer handed to "DachOcxError".
constexpr int32_t kRbDachErrorChars = 256;

// The export of binding b named F<name>; raises when it is not bound.
#define ROOF_EXPORT(b, name) BoundOrRaise((b).F##name, #name)

// The beam's fields but the slap address, between the library's record and the wire's.
template <class From, class To>
void CopyBeamValues(const From& from, To& to)
{
    // Serves both directions: library to wire in RbDachOcxGetBalken, wire to library in
    // RbDachOcxFreeSlaps. The caller must set pDieSlaps itself, because one record holds an
    // address there and the other a token.
    to.eTyp = from.eTyp;
    to.filler = from.filler;
    to.dBreite = from.dBreite;
    to.dDicke = from.dDicke;
    to.dAchsLaenge = from.dAchsLaenge;
    to.dLaengeGesammt = from.dLaengeGesammt;
    to.dNeigung = from.dNeigung;
    to.lNrEbene = from.lNrEbene;
    to.lAnzSlaps = from.lAnzSlaps;
}

}  // namespace

// Call with FLock held and use the reference only as long as the lock lasts, since RbDachCreate
// can destroy the binding as soon as the lock is free.
TRbDach& TKwW32Wrapper::RbDach()
{
    if (FRbDachDll == nullptr) throw EDllCase(kRoofBindingMissing);
    return *FRbDachDll;
}

// The tokens of these three kinds stand for addresses handed out by the library, so they must go
// with the binding; left in the table, they would lead a later call to memory of a library that is
// gone. Takes no lock itself, because RbDachCreate calls it with FLock already held.
void TKwW32Wrapper::FreeRbDach() noexcept
{
    FRbDachDll.reset();
    FTokens.RemoveKind(TTokenKind::Slaps);
    FTokens.RemoveKind(TTokenKind::BalkenListe);
    FTokens.RemoveKind(TTokenKind::SortIndex);
}

HRESULT TKwW32Wrapper::RbDachCreate()
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        // Built before the old binding is freed: if the constructor throws, the old binding and
        // its tokens stay as they were. The new one has no exports until RbDachOpen is called.
        auto binding = std::make_unique<TRbDach>();
        FreeRbDach();
        FRbDachDll = std::move(binding);
    });
}

VARIANT_BOOL TKwW32Wrapper::RbDachOpen()
{
    // There is no SafeCall here, as the method returns a VARIANT_BOOL and not an HRESULT: an
    // exception, such as the one for a missing binding, reaches the caller. The same holds for the
    // other methods below that return a value directly.
    std::lock_guard<std::mutex> guard(FLock);
    return VariantBool(RbDach().Open());
}

VARIANT_BOOL TKwW32Wrapper::RbDachClose()
{
    std::lock_guard<std::mutex> guard(FLock);
    return VariantBool(RbDach().Close());
}

int32_t TKwW32Wrapper::RbDachOcxNeu(int32_t* pDach)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto fn = ROOF_EXPORT(RbDach(), DachOcxNeu);
    // The library works on a local copy, so the client's variable changes only after the export
    // has returned.
    int32_t roof = Required(pDach);
    const int32_t result = fn(&roof);
    *pDach = roof;
    return result;
}

// --- records in and out: "Hole" fills a fresh record, "Setze" needs the exact size ------

#define ROOF_HOLE(method, Record, name)                                \
    HRESULT TKwW32Wrapper::method(int32_t Handle, VARIANT* Buffer)     \
    {                                                                  \
        return SafeCall([&] {                                          \
            std::lock_guard<std::mutex> guard(FLock);                  \
            const auto fn = ROOF_EXPORT(RbDach(), name);               \
            Record record{};                                           \
            fn(Handle, &record);                                       \
            RecordTo(record, Buffer);                                  \
        });                                                            \
    }
// The library gets the address of a local copy of the client's record; whatever it changes there
// is not written back to Buffer.
#define ROOF_SETZE(method, Record, name)                               \
    HRESULT TKwW32Wrapper::method(int32_t Handle, VARIANT* Buffer)     \
    {                                                                  \
        return SafeCall([&] {                                          \
            std::lock_guard<std::mutex> guard(FLock);                  \
            const auto fn = ROOF_EXPORT(RbDach(), name);               \
            Record record = RecordFrom<Record>(Buffer);                \
            fn(Handle, &record);                                       \
        });                                                            \
    }

// The arguments are the method, the record type and the export. This line defines
// RbDachOcxHoleDatenAllg, which passes a zeroed DACHOCX_ALLGEMEIN to the function in
// FDachOcxHoleDatenAllg and copies the record to Buffer.
ROOF_HOLE(RbDachOcxHoleDatenAllg, DACHOCX_ALLGEMEIN, DachOcxHoleDatenAllg)
ROOF_HOLE(RbDachOcxHoleDatenHlzKonst, DACHOCX_HOLZKONSTRUKTION, DachOcxHoleDatenHlzKonst)
ROOF_HOLE(RbDachOcxHoleDatenHlzAbmes, DACHOCX_HOLZABMESSUNGEN, DachOcxHoleDatenHlzAbmes)
ROOF_HOLE(RbDachOcxHoleDatenDetails, DACHOCX_DETAILS, DachOcxHoleDatenDetails)
ROOF_SETZE(RbDachOcxSetzeDatenAllg, DACHOCX_ALLGEMEIN, DachOcxSetzeDatenAllg)
ROOF_SETZE(RbDachOcxSetzeDatenDetails, DACHOCX_DETAILS, DachOcxSetzeDatenDetails)
ROOF_SETZE(RbDachOcxSetzeDatenHlzKonst, DACHOCX_HOLZKONSTRUKTION, DachOcxSetzeDatenHlzKonst)
ROOF_SETZE(RbDachOcxSetzeDatenHlzAbmes, DACHOCX_HOLZABMESSUNGEN, DachOcxSetzeDatenHlzAbmes)

#undef ROOF_HOLE
#undef ROOF_SETZE

HRESULT TKwW32Wrapper::RbDachOcxNeueFlaeche(int32_t Handle, int32_t Dachflaechentyp)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        ROOF_EXPORT(RbDach(), DachOcxNeueFlaeche)(Handle, Dachflaechentyp);
    });
}

HRESULT TKwW32Wrapper::RbDachOcxSetzePunkt(int32_t Handle, double PntX, double PntY, double PntZ)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        ROOF_EXPORT(RbDach(), DachOcxSetzePunkt)(Handle, PntX, PntY, PntZ);
    });
}

HRESULT TKwW32Wrapper::RbDachOcxBerechneHolzkonstruktion(int32_t Handle)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        ROOF_EXPORT(RbDach(), DachOcxBerechneHolzkonstruktion)(Handle);
    });
}

VARIANT_BOOL TKwW32Wrapper::RbDachOcxError(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto fn = ROOF_EXPORT(RbDach(), DachOcxError);
    // The buffer starts zeroed and the library is told 256 - 1 = 255 characters, so the last one
    // remains as a terminator if it keeps to that count.
    OLECHAR message[kRbDachErrorChars] = {};
    return VariantBool(fn(Handle, message, kRbDachErrorChars - 1) != 0);
}

VARIANT_BOOL TKwW32Wrapper::RbDachOcxSetFussPfette(int32_t Handle, const VARIANT* Buffer, double WKAbstand,
                                                   double RechtesAufholz)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto fn = ROOF_EXPORT(RbDach(), DachOcxSetFussPfette);
    // A local copy, because the export takes an address it could write to while the client's
    // buffer is const.
    TWandKante edge = RecordFrom<TWandKante>(Buffer);
    return VariantBool(fn(Handle, &edge, WKAbstand, RechtesAufholz) != 0);
}

VARIANT_BOOL TKwW32Wrapper::RbDachOcxSchliessen(int32_t Handle, int32_t pDach)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto fn = ROOF_EXPORT(RbDach(), DachOcxSchliessen);
    // The export wants both values by address but the client passes them by value, so anything the
    // library writes into them ends with this call.
    int32_t handle = Handle;
    int32_t roof = pDach;
    return VariantBool(fn(&handle, &roof) != 0);
}

int32_t TKwW32Wrapper::RbDachOcxOeffnen(int32_t* pDach)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto fn = ROOF_EXPORT(RbDach(), DachOcxOeffnen);
    return fn(Required(pDach));
}

int32_t TKwW32Wrapper::RbDachOcxGetAnzahlBalken(int32_t Handle)
{
    std::lock_guard<std::mutex> guard(FLock);
    return ROOF_EXPORT(RbDach(), DachOcxGetAnzahlBalken)(Handle);
}

// --- beams and their slaps ------------------------------------------------------------

VARIANT_BOOL TKwW32Wrapper::RbDachOcxGetBalken(int32_t Handle, int32_t lIndex, VARIANT* BalkenBuffer,
                                               VARIANT* SlapBuffer, VARIANT* PointBuffer, int32_t* anzSlap,
                                               int32_t* anzPoint)
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto fn = ROOF_EXPORT(RbDach(), DachOcxGetBalken);
    // All five outputs are checked before the library is called. A check that failed afterwards
    // would leave slaps handed out by the library with no token to free them by.
    Required(BalkenBuffer);
    Required(SlapBuffer);
    Required(PointBuffer);
    Required(anzSlap);
    Required(anzPoint);

    DACHOCX_BALKEN beam{};
    const bool result = fn(Handle, lIndex, &beam) != 0;

    std::vector<DACHOCX_SLAP_transfer> slaps;
    std::vector<DACHOCX_XYZ> points;
    int32_t pairs = 0;
    // A null slap pointer or a count of zero gives an empty slap list, not an error.
    for (int32_t k = 0; beam.pDieSlaps != nullptr && k < beam.lAnzSlaps; ++k) {
        const DACHOCX_SLAP& slap = beam.pDieSlaps[k];
        DACHOCX_SLAP_transfer transfer{};
        transfer.lAnzahl = slap.lAnzahl;
        // The wire record has no addresses for the corners; both fields hold the index of the
        // slap's first pair in the common point list. With slaps of 4 and 3 corners, the first
        // gets 0 and the second 4, and the 7 pairs make 14 points.
        transfer.pDieKoorOben = pairs;
        transfer.pDieKoorUnten = pairs;
        std::memcpy(transfer.Matrix, slap.Matrix, sizeof transfer.Matrix);
        // Corners are copied only when both arrays exist, so the list always consists of whole
        // pairs.
        for (int32_t j = 0; slap.pDieKoorOben != nullptr && slap.pDieKoorUnten != nullptr && j < slap.lAnzahl; ++j) {
            // Lower point first, then upper: pair p lies at 2p and 2p + 1. A slap that starts at
            // pair 4 has its first lower point at 8 and its first upper point at 9.
            points.push_back(slap.pDieKoorUnten[j]);
            points.push_back(slap.pDieKoorOben[j]);
            ++pairs;
        }
        slaps.push_back(transfer);
    }

    DACHOCX_BALKEN_wire wire{};
    CopyBeamValues(beam, wire);
    // The client receives a token in place of the address. The slaps themselves stay allocated in
    // the library, so the client has to give this beam record to RbDachOcxFreeSlaps when done.
    wire.pDieSlaps = FTokens.Put(beam.pDieSlaps, TTokenKind::Slaps);
    RecordTo(wire, BalkenBuffer);
    VectorTo(slaps, SlapBuffer);
    VectorTo(points, PointBuffer);
    *anzSlap = static_cast<int32_t>(slaps.size());
    *anzPoint = static_cast<int32_t>(points.size());
    // The outputs have been filled whatever the export returned, so the client must look at this
    // result before it relies on them.
    return VariantBool(result);
}

HRESULT TKwW32Wrapper::RbDachOcxFreeSlaps(VARIANT* Buffer)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        const auto fn = ROOF_EXPORT(RbDach(), DachOcxFreeSlaps);
        const auto wire = RecordFrom<DACHOCX_BALKEN_wire>(Buffer);
        const uint32_t token = wire.pDieSlaps;
        DACHOCX_BALKEN beam{};
        CopyBeamValues(wire, beam);
        // The client's number is never used as an address; it is only looked up in the table,
        // under the kind that RbDachOcxGetBalken stored it with.
        beam.pDieSlaps = static_cast<DACHOCX_SLAP*>(FTokens.Get(token, TTokenKind::Slaps));
        fn(&beam);
        // Removed once the slaps are freed, so the same record cannot lead to them a second time.
        FTokens.Remove(token);
    });
}

HRESULT TKwW32Wrapper::RbDachOcxDeleteHandle(int32_t* pDach)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        const auto fn = ROOF_EXPORT(RbDach(), DachOcxDeleteHandle);
        int32_t roof = Required(pDach);
        fn(&roof);
    });
}

// --- timber lists ---------------------------------------------------------------------

namespace {

// The library's list for a record from the client: its tokens must be known.
DACH_BalkenListe ListFromWire(const DACH_BalkenListe_wire& wire, const TTokenTable& tokens)
{
    // Each of the two addresses is looked up under its own kind, which keeps a beam list token
    // apart from a sort index token.
    DACH_BalkenListe list{};
    list.lMitZusammenfassung = wire.lMitZusammenfassung;
    list.fRundungsMass = wire.fRundungsMass;
    list.lAnzahlBalkenPositionen = wire.lAnzahlBalkenPositionen;
    list.pDieBalken = static_cast<DACH_Balken*>(tokens.Get(wire.pDieBalken, TTokenKind::BalkenListe));
    list.pSortInd = static_cast<int32_t*>(tokens.Get(wire.pSortInd, TTokenKind::SortIndex));
    return list;
}

}  // namespace

VARIANT_BOOL TKwW32Wrapper::RbDachOcxErzeugeHolzliste(int32_t* pDach, int32_t MitZusammenfassung,
                                                      double Rundungsmass, VARIANT* BalkenBuffer, VARIANT*,
                                                      int32_t* AnzahlBalken)
{
    std::lock_guard<std::mutex> guard(FLock);
    TRbDach& b = RbDach();
    // All three exports are fetched before anything is created: if the one for sorting or
    // releasing is missing, the call raises while there is no list yet that would have to be
    // released.
    const auto create = ROOF_EXPORT(b, DachOcxErzeugeHolzliste);
    const auto sort = ROOF_EXPORT(b, DachOcxSortiereHolzliste);
    const auto release = ROOF_EXPORT(b, DachOcxLoescheHolzliste);
    const int32_t roof = Required(pDach);
    Required(BalkenBuffer);
    Required(AnzahlBalken);

    DACH_BalkenListe list{};
    list.lMitZusammenfassung = MitZusammenfassung;
    // The record stores a float, so a double such as 0.1 is rounded to the nearest float here.
    list.fRundungsMass = static_cast<float>(Rundungsmass);
    const bool result = create(roof, &list) != 0;
    sort(2, &list);
    std::vector<DACH_Balken> lines;
    // Copies the entries out, because the array belongs to the library and is gone after the
    // release below. A null array or a count of zero or less leaves the result empty.
    if (list.pDieBalken != nullptr && list.lAnzahlBalkenPositionen > 0)
        lines.assign(list.pDieBalken, list.pDieBalken + list.lAnzahlBalkenPositionen);
    // The client gets no list record to release it with, so it goes here.
    release(&list);
    VectorTo(lines, BalkenBuffer);
    *AnzahlBalken = static_cast<int32_t>(lines.size());
    return VariantBool(result);
}

HRESULT TKwW32Wrapper::RbDachOcxSortiereHolzliste(int32_t Type, VARIANT* Buffer)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        const auto fn = ROOF_EXPORT(RbDach(), DachOcxSortiereHolzliste);
        DACH_BalkenListe_wire wire = RecordFrom<DACH_BalkenListe_wire>(Buffer);
        DACH_BalkenListe list = ListFromWire(wire, FTokens);
        fn(Type, &list);
        wire.lMitZusammenfassung = list.lMitZusammenfassung;
        wire.fRundungsMass = list.fRundungsMass;
        wire.lAnzahlBalkenPositionen = list.lAnzahlBalkenPositionen;
        // The sort gets the list by address and could replace either array, so both tokens are
        // made from the addresses it left behind. The client must go on with the record written
        // back here, not with an older copy.
        wire.pDieBalken = FTokens.Put(list.pDieBalken, TTokenKind::BalkenListe);
        wire.pSortInd = FTokens.Put(list.pSortInd, TTokenKind::SortIndex);
        RecordTo(wire, Buffer);
    });
}

HRESULT TKwW32Wrapper::RbDachOcxLoescheHolzliste(VARIANT* Buffer)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        const auto fn = ROOF_EXPORT(RbDach(), DachOcxLoescheHolzliste);
        const auto wire = RecordFrom<DACH_BalkenListe_wire>(Buffer);
        DACH_BalkenListe list = ListFromWire(wire, FTokens);
        fn(&list);
        // Taken from the client's record and not from the list, whose fields the library could
        // have changed. They go only after the library has released the list, when their addresses
        // are no longer valid.
        FTokens.Remove(wire.pDieBalken);
        FTokens.Remove(wire.pSortInd);
    });
}

#undef ROOF_EXPORT

}  // namespace kw

// The typed properties of the bill-of-quantities header's record object, one table for the
// interface and its implementation: P(Name, record field, offset, RW/RO, Ix (indexed) or No,
// kind), in the order of the getter slots (10 to 145); the setters of the RW rows follow in the
// same order (146 to 266). Kinds name the getter's and setter's types (TLvProp). Compile-time
// data; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Interfaces.h"
#include "QTypen.h"

namespace kw {

struct IAvaWaeBetragRecord;
struct IAvaCashDiscountRecord;

// Property kinds.
struct LpInteger {};
// Unsigned 16 bits, against the signed LpSmallInt below. Both fill two bytes of the record (IdWae
// at 69 is followed by 71, NachtrNr at 696 by 698), so swapping the kinds would keep the layout
// but misread large values: 40000 would come out as -25536.
struct LpWord {};
struct LpSmallInt {};
// LpByte, LpBoolean and LpChar each describe a single byte; they are separate kinds so that the
// property gets the fitting C++ type: a number, a truth value or a letter.
struct LpByte {};
struct LpBoolean {};
struct LpChar {};
// Eight bytes without padding: NachlassProz runs from 174 to 182. Such offsets are not multiples
// of eight, so the record is packed and its doubles cannot be assumed to be aligned.
struct LpDouble {};
// A text: the getter gives at most GetLength characters, the setter stores at most SetLength
// (CP1252 bytes, converted from UTF-8 first, then cut).
template <std::size_t GetLength, std::size_t SetLength>
struct LpText {};
// An amount takes ten bytes in the record: Summe at 164 ends where NachlassProz begins at 174. The
// indexed ZKosten starts at 363 and its six amounts reach GkAnteilProz at 423, so index 1 lies at
// 363, index 2 at 373 and index 6 at 413. The index counts from 1, so the distance from the first
// amount is (index - 1) * 10.
struct LpAmount {};        // a view of an amount (indexed: ZKosten 1 to 6)
// The three discounts share the 51 bytes from 1662 up to LktCode at 1713, which leaves 17 bytes
// for each: 1662, 1679 and 1696.
struct LpCashDiscount {};  // a view of a cash discount (indexed: 1 to 3)
struct LpPrintOptions {};
// Ten values handled as one property, without an index: OZSchrittweiteGT spans 20 bytes from 616
// to 636, two per value.
struct LpSmallIntArray10 {};
struct LpBoolArray10 {};
struct LpPasswort {};
struct LpGuid {};
// Carries the enumeration as a parameter, so a new enumerated property needs no further
// specialisation of TLvProp. The three rows that use it have one byte each (LVWaehrung at 498 is
// followed by 499, SpecialType at 827 by 828, COStatus at 832 by 833), so a wider stored value
// would run into the next field.
template <class E>
struct LpEnum {};

// Getter and setter types of each kind.
template <class K>
struct TLvProp;
// TLvProp is declared above without a body, so a row whose kind has no specialisation here stops
// the compilation instead of getting a default type. Get is what the getter returns and Set is the
// type of the setter's Value parameter; the plain values use one type for both and are passed by
// copy.
template <> struct TLvProp<LpInteger> { using Get = std::int32_t; using Set = std::int32_t; };
template <> struct TLvProp<LpWord> { using Get = std::uint16_t; using Set = std::uint16_t; };
template <> struct TLvProp<LpSmallInt> { using Get = std::int16_t; using Set = std::int16_t; };
template <> struct TLvProp<LpByte> { using Get = std::uint8_t; using Set = std::uint8_t; };
template <> struct TLvProp<LpBoolean> { using Get = bool; using Set = bool; };
template <> struct TLvProp<LpChar> { using Get = char; using Set = char; };
template <> struct TLvProp<LpDouble> { using Get = double; using Set = double; };
// The getter returns a string of its own while the setter only borrows its argument. G and S play
// no part in these types: LpText<20, 30> and LpText<50, 50> give the same signatures, so changing
// a length leaves the interface as it is. The lengths are read from TLvTextLengths.
template <std::size_t G, std::size_t S> struct TLvProp<LpText<G, S>> { using Get = std::string; using Set = const std::string&; };
// The getter hands out a counted pointer and so keeps the view object alive for the caller; the
// setter takes a plain pointer, which passes no ownership. Indexed and plain rows share these
// types, as the index is added by the parameter macros.
template <> struct TLvProp<LpAmount> { using Get = ComPtr<IAvaWaeBetragRecord>; using Set = IAvaWaeBetragRecord*; };
template <> struct TLvProp<LpCashDiscount> { using Get = ComPtr<IAvaCashDiscountRecord>; using Set = IAvaCashDiscountRecord*; };
// Get is a pointer to non-const options, so a caller can change them in place without passing
// through the setter. The pointer carries no reference count, and its target must outlive every
// use of it.
template <> struct TLvProp<LpPrintOptions> { using Get = LvDruckOptionen*; using Set = const LvDruckOptionen&; };
template <> struct TLvProp<LpSmallIntArray10> { using Get = std::array<std::int16_t, 10>; using Set = const std::array<std::int16_t, 10>&; };
template <> struct TLvProp<LpBoolArray10> { using Get = std::array<bool, 10>; using Set = const std::array<bool, 10>&; };
template <> struct TLvProp<LpPasswort> { using Get = PasswortArray; using Set = const PasswortArray&; };
template <> struct TLvProp<LpGuid> { using Get = GUID; using Set = const GUID&; };
template <class E> struct TLvProp<LpEnum<E>> { using Get = E; using Set = E; };

// The lengths of a text kind.
template <class K>
struct TLvTextLengths;
template <std::size_t G, std::size_t S>
struct TLvTextLengths<LpText<G, S>> {
    // LktCode is the one row where the two lengths differ: 20 characters are read but up to 30 are
    // stored. A text of 25 characters is thus kept whole in the record while the getter gives its
    // first 20.
    static constexpr std::size_t kGet = G;
    // The field needs one byte more than kSet, the size of a short string with its length byte:
    // Name has 21 bytes for 20 characters, from 806 to 827, and LktCode has 31 for 30, from 1713
    // to 1744. A larger kSet would reach into the next field.
    static constexpr std::size_t kSet = S;
};

// Each row is handed to the macro given as P, so one list can yield declarations, definitions or
// checks. P must end in a variadic parameter, because the comma in LpText<20, 20> splits the kind
// into two macro arguments. Name and record field are separate columns since they can differ: Id
// stands for FId, UniqueID for GUID and KumFreigabeExclSkonto for kumFreigabeExclSkonto. Rows
// stand in slot order, not offset order; moving, inserting or removing one shifts the slots of
// those after it. Each row but the last needs a backslash as its final character.
#define KW_AVA_LV_PROPERTIES(P) \
    P(Id, FId, 48, RW, No, LpInteger)                                                                             \
    P(SzPrj, SzPrj, 52, RW, No, LpInteger)                                                                        \
    P(IdCad, IdCad, 56, RW, No, LpInteger)                                                                        \
    P(ErDatum, ErDatum, 535, RW, No, LpInteger)                                                                   \
    P(ErUhrzeit, ErUhrzeit, 539, RW, No, LpInteger)                                                               \
    P(ZusEnde, ZusEnde, 543, RW, No, LpInteger)                                                                   \
    P(AusfBeginn, AusfBeginn, 608, RW, No, LpInteger)                                                             \
    P(AusfEnde, AusfEnde, 612, RW, No, LpInteger)                                                                 \
    P(KontrollID, KontrollID, 668, RW, No, LpInteger)                                                             \
    P(AbnahmeDatum, AbnahmeDatum, 677, RW, No, LpInteger)                                                         \
    P(GwlDauer, GwlDauer, 681, RW, No, LpInteger)                                                                 \
    P(GwlEnde, GwlEnde, 692, RW, No, LpInteger)                                                                   \
    P(Name, Name, 806, RW, No, LpText<20, 20>)                                                                    \
    P(IdWae, IdWae, 69, RW, No, LpWord)                                                                           \
    P(ForceTeilmengen, ForceTeilmengen, 71, RW, No, LpBoolean)                                                    \
    P(UseLongKT, UseLongKT, 72, RW, No, LpBoolean)                                                                \
    P(Datum, Datum, 73, RW, No, LpInteger)                                                                        \
    P(CtlgAssignCode1, CtlgAssignCode1, 1096, RW, No, LpText<50, 50>)                                             \
    P(CtlgAssignCode4, CtlgAssignCode4, 1249, RW, No, LpText<50, 50>)                                             \
    P(LBNr, LBNr, 108, RW, No, LpText<9, 9>)                                                                      \
    P(LktCode, LktCode, 1713, RW, No, LpText<20, 30>)                                                             \
    P(IdLkt, IdLkt, 139, RW, No, LpInteger)                                                                       \
    P(CtlgAssignCode5, CtlgAssignCode5, 1300, RW, No, LpText<50, 50>)                                             \
    P(Summe, Summe, 164, RW, No, LpAmount)                                                                        \
    P(NachlassProz, NachlassProz, 174, RW, No, LpDouble)                                                          \
    P(NachlassAbs, NachlassAbs, 182, RW, No, LpAmount)                                                            \
    P(SumNachNL, SumNachNL, 192, RW, No, LpAmount)                                                                \
    P(SummePsch, SummePsch, 202, RW, No, LpAmount)                                                                \
    P(Ust, Ust, 212, RW, No, LpDouble)                                                                            \
    P(DvNr, DvNr, 220, RW, No, LpText<8, 8>)                                                                      \
    P(VergabeNr, VergabeNr, 229, RW, No, LpText<15, 15>)                                                          \
    P(Status, Status, 245, RW, No, LpChar)                                                                        \
    P(KalkStatus, KalkStatus, 246, RW, No, LpChar)                                                                \
    P(LvArt, LvArt, 247, RW, No, LpChar)                                                                          \
    P(AngVerfahren, AngVerfahren, 248, RW, No, LpChar)                                                            \
    P(KalkVerfahren, KalkVerfahren, 249, RW, No, LpChar)                                                          \
    P(LvForm, LvForm, 250, RW, No, LpChar)                                                                        \
    P(Aktuell, Aktuell, 251, RW, No, LpAmount)                                                                    \
    P(Budget, Budget, 261, RW, No, LpAmount)                                                                      \
    P(SchaetzSum, SchaetzSum, 271, RW, No, LpAmount)                                                              \
    P(VergabeSum, VergabeSum, 281, RW, No, LpAmount)                                                              \
    P(NachtragsSum, NachtragsSum, 291, RW, No, LpAmount)                                                          \
    P(ZahlungsSum, ZahlungsSum, 301, RW, No, LpAmount)                                                            \
    P(Prognose, Prognose, 311, RW, No, LpAmount)                                                                  \
    P(GepruefteSum, GepruefteSum, 321, RW, No, LpAmount)                                                          \
    P(Abgerechnet, Abgerechnet, 331, RW, No, LpAmount)                                                            \
    P(AngebotsSum, AngebotsSum, 341, RW, No, LpAmount)                                                            \
    P(ZKosten, ZKosten, 363, RW, Ix, LpAmount)                                                                    \
    P(GkAnteilProz, GkAnteilProz, 423, RW, No, LpDouble)                                                          \
    P(KNFZeit, KNFZeit, 431, RW, No, LpDouble)                                                                    \
    P(KNFMaterial, KNFMaterial, 439, RW, No, LpDouble)                                                            \
    P(Druckoptionen, Druckoptionen, 447, RW, No, LpPrintOptions)                                                  \
    P(KalkAktuell, KalkAktuell, 470, RW, No, LpBoolean)                                                           \
    P(PosMaske, PosMaske, 471, RW, No, LpText<20, 20>)                                                            \
    P(EPGenauigkeit, EPGenauigkeit, 492, RW, No, LpByte)                                                          \
    P(xSchrittweite, xSchrittweite, 493, RW, No, LpByte)                                                          \
    P(PreisAnteile, PreisAnteile, 494, RW, No, LpByte)                                                            \
    P(AutoMenge, AutoMenge, 495, RW, No, LpBoolean)                                                               \
    P(Autocalc, Autocalc, 496, RW, No, LpBoolean)                                                                 \
    P(Ausgelagert, Ausgelagert, 497, RW, No, LpBoolean)                                                           \
    P(LVWaehrung, LVWaehrung, 498, RW, No, LpEnum<TWaehrungstyp>)                                                 \
    P(Zugriffsrecht, Zugriffsrecht, 499, RW, No, LpChar)                                                          \
    P(Passwort, Passwort, 500, RW, No, LpPasswort)                                                                \
    P(Zeilenart, Zeilenart, 533, RW, No, LpChar)                                                                  \
    P(VergabeArt, VergabeArt, 534, RW, No, LpChar)                                                                \
    P(AbgabeOrt, AbgabeOrt, 547, RW, No, LpText<60, 60>)                                                          \
    P(OZSchrittweiteGT, OZSchrittweiteGT, 616, RW, No, LpSmallIntArray10)                                         \
    P(OZAutoNumGT, OZAutoNumGT, 636, RW, No, LpBoolArray10)                                                       \
    P(useKatOZ, useKatOZ, 646, RW, No, LpBoolean)                                                                 \
    P(unterschrift, unterschrift, 647, RW, No, LpBoolean)                                                         \
    P(lohnmaterial, lohnmaterial, 648, RW, No, LpBoolean)                                                         \
    P(deckblatt, deckblatt, 649, RW, No, LpBoolean)                                                               \
    P(OZDurchNumGT, OZDurchNumGT, 650, RW, No, LpBoolArray10)                                                     \
    P(ProzGesamt, ProzGesamt, 660, RW, No, LpDouble)                                                              \
    P(MittelwerteGebildet, MittelwerteGebildet, 672, RW, No, LpBoolean)                                           \
    P(AngebotsmengenGleichLvMengen, AngebotsmengenGleichLvMengen, 673, RW, No, LpBoolean)                         \
    P(eLose, eLose, 674, RW, No, LpBoolean)                                                                       \
    P(mLose, mLose, 675, RW, No, LpBoolean)                                                                       \
    P(aLose, aLose, 676, RW, No, LpBoolean)                                                                       \
    P(GwlEinheit, GwlEinheit, 685, RW, No, LpText<6, 6>)                                                          \
    P(NachtrNr, NachtrNr, 696, RW, No, LpSmallInt)                                                                \
    P(NachtrPhase, NachtrPhase, 698, RW, No, LpChar)                                                              \
    P(LBArt, LBArt, 699, RW, No, LpChar)                                                                          \
    P(EinzelkostenSum, EinzelkostenSum, 700, RW, No, LpAmount)                                                    \
    P(CtlgAssignCode2, CtlgAssignCode2, 1147, RW, No, LpText<50, 50>)                                             \
    P(ZeitAufwand, ZeitAufwand, 720, RW, No, LpDouble)                                                            \
    P(VergabeSumBrutto, VergabeSumBrutto, 728, RW, No, LpAmount)                                                  \
    P(NachtragsSumBrutto, NachtragsSumBrutto, 738, RW, No, LpAmount)                                              \
    P(ZahlungsSumBrutto, ZahlungsSumBrutto, 748, RW, No, LpAmount)                                                \
    P(AbgerechnetBrutto, AbgerechnetBrutto, 758, RW, No, LpAmount)                                                \
    P(AktuellBrutto, AktuellBrutto, 768, RW, No, LpAmount)                                                        \
    P(PrognoseBrutto, PrognoseBrutto, 778, RO, No, LpAmount)                                                      \
    P(UstAbrechnung, UstAbrechnung, 788, RW, No, LpDouble)                                                        \
    P(CtlgAssignCode3, CtlgAssignCode3, 1198, RW, No, LpText<50, 50>)                                             \
    P(SpecialType, SpecialType, 827, RW, No, LpEnum<TAwardInfoSpecialType>)                                       \
    P(CONo, CONo, 828, RW, No, LpInteger)                                                                         \
    P(COStatus, COStatus, 832, RW, No, LpEnum<TCOStatus>)                                                         \
    P(BudgetBrutto, BudgetBrutto, 833, RW, No, LpAmount)                                                          \
    P(SchaetzSumBrutto, SchaetzSumBrutto, 843, RW, No, LpAmount)                                                  \
    P(GepruefteSumBrutto, GepruefteSumBrutto, 853, RW, No, LpAmount)                                              \
    P(AngebotsSumBrutto, AngebotsSumBrutto, 863, RW, No, LpAmount)                                                \
    P(VergabeSumInclNachlass, VergabeSumInclNachlass, 873, RW, No, LpAmount)                                      \
    P(VergabeSumInclNachlassBrutto, VergabeSumInclNachlassBrutto, 883, RW, No, LpAmount)                          \
    P(BudgetExclVergabeSumInclNachlass, BudgetExclVergabeSumInclNachlass, 893, RW, No, LpAmount)                  \
    P(BudgetExclVergabeSumInclNachlassBrutto, BudgetExclVergabeSumInclNachlassBrutto, 903, RW, No, LpAmount)      \
    P(PrognoseExclVergabeSumInclNachlass, PrognoseExclVergabeSumInclNachlass, 913, RW, No, LpAmount)              \
    P(PrognoseExclVergabeSumInclNachlassBrutto, PrognoseExclVergabeSumInclNachlassBrutto, 923, RW, No, LpAmount)  \
    P(BudgetExclAbgerechnet, BudgetExclAbgerechnet, 949, RW, No, LpAmount)                                        \
    P(AktuellExclNachlassExclSkonto, AktuellExclNachlassExclSkonto, 975, RW, No, LpAmount)                        \
    P(AktuellExclNachlassExclSkontoBrutto, AktuellExclNachlassExclSkontoBrutto, 985, RW, No, LpAmount)            \
    P(CashDiscount, CashDiscount, 1662, RW, Ix, LpCashDiscount)                                                   \
    P(CtlgAssignCode10, CtlgAssignCode10, 1555, RW, No, LpText<50, 50>)                                           \
    P(CtlgAssignCode6, CtlgAssignCode6, 1351, RW, No, LpText<50, 50>)                                             \
    P(CtlgAssignCode7, CtlgAssignCode7, 1402, RW, No, LpText<50, 50>)                                             \
    P(CtlgAssignCode8, CtlgAssignCode8, 1453, RW, No, LpText<50, 50>)                                             \
    P(CtlgAssignCode9, CtlgAssignCode9, 1504, RW, No, LpText<50, 50>)                                             \
    P(GewaehrFreigabe, GewaehrFreigabe, 1764, RO, No, LpAmount)                                                   \
    P(GewaehrFreigabeBrutto, GewaehrFreigabeBrutto, 1774, RO, No, LpAmount)                                       \
    P(KumFreigabeExclSkonto, kumFreigabeExclSkonto, 1744, RO, No, LpAmount)                                       \
    P(KumFreigabeExclSkontoBrutto, kumFreigabeExclSkontoBrutto, 1754, RO, No, LpAmount)                           \
    P(ProzVergabeSumInclNachlassToBudget, ProzVergabeSumInclNachlassToBudget, 933, RW, No, LpDouble)              \
    P(ProzAbgerechnetToVergabeSumInclNachlass, ProzAbgerechnetToVergabeSumInclNachlass, 941, RW, No, LpDouble)    \
    P(ProzBudgetExclAbgerechnetToBudget, ProzBudgetExclAbgerechnetToBudget, 959, RW, No, LpDouble)                \
    P(ProzPrognoseToBudget, ProzPrognoseToBudget, 967, RW, No, LpDouble)                                          \
    P(markiert, markiert, 1095, RW, No, LpBoolean)                                                                \
    P(NotContractedNachtrag, NotContractedNachtrag, 1055, RO, No, LpAmount)                                       \
    P(NotContractedNachtragBrutto, NotContractedNachtragBrutto, 1065, RO, No, LpAmount)                           \
    P(NotContractedNachtragInclNachlass, NotContractedNachtragInclNachlass, 1075, RO, No, LpAmount)               \
    P(NotContractedNachtragInclNachlassBrutto, NotContractedNachtragInclNachlassBrutto, 1085, RO, No, LpAmount)   \
    P(PrognoseAuftrag, PrognoseAuftrag, 1015, RO, No, LpAmount)                                                   \
    P(PrognoseAuftragBrutto, PrognoseAuftragBrutto, 1025, RO, No, LpAmount)                                       \
    P(PrognoseAuftragInclNachlass, PrognoseAuftragInclNachlass, 1035, RO, No, LpAmount)                           \
    P(PrognoseAuftragInclNachlassBrutto, PrognoseAuftragInclNachlassBrutto, 1045, RO, No, LpAmount)               \
    P(SkontoValue, SkontoValue, 995, RO, No, LpAmount)                                                            \
    P(SkontoValueBrutto, SkontoValueBrutto, 1005, RO, No, LpAmount)                                               \
    P(UniqueID, GUID, 1606, RW, No, LpGuid)                                                                      

// Parameter lists of plain (No) and indexed (Ix) properties.
#define KW_LV_GET_PARAMS_No()
// Chosen by pasting the row's arity column onto the macro name: No gives an empty list, Ix a
// single index. GetZKosten therefore takes an AIndex and GetSumme nothing. The macros do not check
// the index, so its range is up to the implementation.
#define KW_LV_GET_PARAMS_Ix() std::int32_t AIndex
// Variadic because the type may hold a comma of its own: for the Name row the argument contains
// TLvProp<LpText<20, 20>>::Set, which the preprocessor sees as two arguments. __VA_ARGS__ puts
// them back together with the comma, and the parameter resolves to const std::string& Value.
#define KW_LV_SET_PARAMS_No(...) __VA_ARGS__ Value
// The index comes before the value, so the second amount is set by SetZKosten(2, amount).
#define KW_LV_SET_PARAMS_Ix(...) std::int32_t AIndex, __VA_ARGS__ Value

// The interface's declarations of one row.
#define KW_LV_GETTER_DECL_(Name, Field, Offset, Access, Arity, ...) \
    virtual typename ::kw::TLvProp<__VA_ARGS__>::Get Get##Name(KW_LV_GET_PARAMS_##Arity()) = 0;
// Empty, so a read-only row gets no setter and takes no setter slot. PrognoseBrutto is the first
// such row, the 92nd: its getter has slot 101, while the setter slots run from AktuellBrutto at
// 236 straight on to UstAbrechnung at 237. In all, 15 of the 136 rows are read-only, which leaves
// the 121 setters of slots 146 to 266.
#define KW_LV_SETTER_DECL_RO_(Name, Arity, ...)
// TLvProp is named with its full scope, but the rows write the kinds unqualified, so the macro has
// to be expanded where the Lp types are visible, such as inside namespace kw. For the Id row it
// declares SetId(std::int32_t Value). The functions are pure virtual, so a class that leaves out
// one setter stays abstract and cannot be created.
#define KW_LV_SETTER_DECL_RW_(Name, Arity, ...) \
    virtual void Set##Name(KW_LV_SET_PARAMS_##Arity(typename ::kw::TLvProp<__VA_ARGS__>::Set)) = 0;
// Picks the RO or the RW form by pasting the access column into the macro name; any other word
// there finds no macro and does not compile. Field and Offset are dropped, as they say nothing
// about the signature, and the kind travels on in __VA_ARGS__ with its commas. Expand the table
// with the getter macro first and with this one second: virtual functions take their slots in
// order of declaration, so a combined pass would interleave setters with getters.
#define KW_LV_SETTER_DECL_(Name, Field, Offset, Access, Arity, ...) \
    KW_LV_SETTER_DECL_##Access##_(Name, Arity, __VA_ARGS__)

}  // namespace kw

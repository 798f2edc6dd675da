// The reference embedding program's letters for the accounting tables of the invoicing
// database (dfRv), whose records are kEmbDefaultRecordLength long there. Constant data.
#pragma once

namespace kw {

inline constexpr char kRefKntPlanLetter = 'K';
inline constexpr char kRefKoStLetter = 'O';
inline constexpr char kRefSteuerLetter = 'S';
inline constexpr char kRefKontoLetter = 'A';
inline constexpr char kRefRechZahlungLetter = 'Z';
inline constexpr char kRefBuchungLetter = 'B';

}  // namespace kw

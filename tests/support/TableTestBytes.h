// The small vocabulary of the table tests: keys from their bytes, the 11-digit keys of Ids, the
// stored bytes of records and of their null markers, and a table object held for a test. The
// files of a table test executable compile as one unit, so they share these instead of each
// keeping a copy (a file names the ones it uses, `using kwtest::tablebytes::Key;`, so that a
// helper of its own with another meaning never meets one of these in the shared unit).
#pragma once

#include <cstdint>
#include <string>

#include "BytesRecord.h"
#include "QUtils.h"
#include "std_tb.h"

namespace kwtest::tablebytes {

// A key of the given bytes.
inline kw::string255 Key(const std::string& aBytes) { return kw::string255::FromBytes(aBytes); }

// The key text of an Id (11 digits), and the Id such a key names.
inline std::string IdText(std::int32_t aId) { return std::string(kw::IntToKey(11, aId).bytes()); }
inline std::int32_t IdOf(const std::string& aKey) { return kw::KeyToInt(Key(aKey), 11, 1); }

// An Id part of a key left empty: 11 fill characters.
inline const std::string kFill11(11, kw::DK_FILL_CHAR);

// The stored null markers: of a 32-bit and a 16-bit number, the currency of no amount, and the
// number of a record that was never numbered.
inline const std::string kNullInt = Le<std::int32_t>(kw::DK_L_NULL);
inline const std::string kNullSmall = Le<std::int16_t>(kw::DK_I_NULL);
inline const std::string kNoCurrency = Le<std::int16_t>(-1);
inline const std::string kNotNumberedBytes = Le<std::int16_t>(-2);

// The stored bytes of an amount: its value and its currency; an amount left empty.
inline std::string Amount(double aValue, std::int16_t aCurrency) { return Le<double>(aValue) + Le<std::int16_t>(aCurrency); }
inline std::string NoAmount() { return Amount(0.0, -1); }

// The bytes of a record struct as they are stored.
template <class TRecord>
std::string BytesOf(const TRecord& aRecord)
{
    return std::string(reinterpret_cast<const char*>(&aRecord), sizeof aRecord);
}

// A table object of class TTable, freed with the handle.
template <class TTable>
struct TTableOf {
    kw::TOwnedTable Owned;
    TTable* operator->() const { return static_cast<TTable*>(Owned.get()); }
    TTable* get() const { return static_cast<TTable*>(Owned.get()); }
};

}  // namespace kwtest::tablebytes

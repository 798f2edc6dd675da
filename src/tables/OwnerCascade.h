// The frame of a delete cascade of an owner record whose dependants carry its Id (contracts,
// invoices): which Id key selects the dependants, and steps that fail without stopping the
// owner's own delete. Used on the thread that uses the databases.
#pragma once

#include <cstdint>
#include <exception>

#include "LayoutTable.h"
#include "QUtils.h"
#include "std_tb.h"

namespace kw {

// True when aFilterKey on aIndex is a whole key of index '1', the owner's Id (also of an owner
// already gone): only then does it select the owner's dependants. A key of another index would
// select them by its own digits, and the base delete, which goes by the Id, cannot take the
// owner by it anyway.
inline bool IsOwnerIdKey(char aIndex, const string255& aFilterKey, std::int32_t aIdLength)
{
    return static_cast<char>(aIndex & ~kStdTbFromRecord) == '1' &&
           static_cast<std::int32_t>(aFilterKey.size()) == aIdLength &&
           aFilterKey.bytes()[0] != static_cast<char>(DK_FILL_CHAR);
}

// aKind followed by aKey: the prefix of a dependant keyed by its owner's kind first.
inline string255 KindThenKey(char aKind, const string255& aKey)
{
    return KeyWith(string255::FromBytes(std::string_view(&aKind, 1)), aKey.bytes());
}

// Runs one step of a cascade. A step that raises has failed like one that answers false: the
// owner's delete still runs, so the exception ends here.
template <class F>
void RunCascadeStep(F aStep)
{
    try {
        aStep();
    } catch (const std::exception&) {
        // Deliberately dropped: see above.
    }
}

}  // namespace kw

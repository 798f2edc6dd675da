// The frame of a delete cascade: the one rule that decides whether a key names a single owner
// (the owner a delete reads, and every key a cascade step selects children by), which Id key
// selects an owner's dependants, and steps that fail without stopping the owner's own delete.
// A cascade runs only for an owner read by a whole key, and a child key that could reach the
// records of other owners (a null, filled, partial or malformed owner part: the engine ends a
// key prefix at its first fill character, and a part that is no number reads back as null)
// selects nothing. Used on the thread that uses the databases.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "QUtils.h"
#include "RecordKeys.h"
#include "core/LayoutTable.h"
#include "std_tb.h"

namespace kw {

// True when aKey, as a filter on an index of aParts, selects the records of one owner: it is
// not empty and does not start with a fill character; fill characters, if any, only end it
// (a fill character inside would end the engine's prefix early); every number part it reaches
// is there whole, a number written as the key writes it and not the null value; and it
// reaches at least one number or text part (the owner part; a kind character alone names every
// owner of the kind). With empty aParts (a layout not known here) only the first two rules
// hold.
bool KeySelectsOneOwner(std::span<const TKeyPart> aParts, const string255& aKey);

// True when aKey on aIndex of aTable is a key a delete may go by: not empty, starting with a
// fill character (a null first part) only as a whole key of the index, and reading back as
// itself (TStdTbCore::KeyReadsBack). Changes the table's DB record buffer.
bool IsDeleteKey(TStdTbCore& aTable, char aIndex, const string255& aKey);

// The owner a delete's key names: true, with the record's bytes in aRecord (at least
// TbRecLen bytes), only when aKey is a key a delete may go by on aIndex (IsDeleteKey) and exactly
// one record has it. False with the table's LastError 0: the key names no single owner, and its
// delete runs no cascade. False with LastError the engine's code: the owner could not be read
// (OwnerReadFailed); whether it is there is not known, and the delete must change nothing.
bool ReadNamedOwner(TStdTbCore& aTable, char aIndex, const string255& aKey, std::vector<std::uint8_t>& aRecord);
// After a ReadNamedOwner that answered false: true when the read failed rather than finding no
// single owner (the code is in aTable's LastError). A delete then answers false and changes
// nothing.
bool OwnerReadFailed(TStdTbCore& aTable);
template <class TRecord>
bool ReadNamedOwner(TStdTbCore& aTable, char aIndex, const string255& aKey, TRecord& aRecord)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadNamedOwner(aTable, aIndex, aKey, bytes) || bytes.size() < sizeof(TRecord)) return false;
    std::memcpy(static_cast<void*>(&aRecord), bytes.data(), sizeof aRecord);
    return true;
}

// True when aFilterKey on aIndex is a whole key of index '1', the owner's Id (also of an owner
// already gone), written as an Id key writes it: only then does it select the owner's
// dependants. A key of another index would select them by its own digits, and the base delete,
// which goes by the Id, cannot take the owner by it anyway.
inline bool IsOwnerIdKey(char aIndex, const string255& aFilterKey, std::int32_t aIdLength)
{
    if (static_cast<char>(aIndex & ~kStdTbFromRecord) != '1' ||
        static_cast<std::int32_t>(aFilterKey.size()) != aIdLength)
        return false;
    const std::int32_t id = KeyToInt(aFilterKey, static_cast<std::uint16_t>(aIdLength), 1);
    return id != DK_L_NULL && IntToKey(static_cast<std::uint16_t>(aIdLength), id).bytes() == aFilterKey.bytes();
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

// Byte-level access to record buffers for the steps that work on stored bytes rather than on a
// declared layout (upgrades of old layouts, positions inside batch records) and the currency
// steps every table with amounts shares. Stateless helpers; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "LeField.h"
#include "QTypen.h"
#include "RecordLayout.h"
#include "core/LayoutTable.h"

namespace kw {

struct IStdDB;

// Every amount of the field list that carries the currency marker and whose currency is -1
// (with bAlways: every such amount) takes aCurrency; fields beyond Size are left alone.
void FillAmountCurrencies(std::span<const TFieldDesc> Fields, std::uint8_t* Record, std::size_t Size,
                          std::int16_t aCurrency, bool bAlways);
// The currency pass: every amount of the field list flagged kFieldAmount goes through the
// database's AssignCurrency. Nothing without a database.
void AssignAmountCurrencies(std::span<const TFieldDesc> Fields, std::uint8_t* Record, std::size_t Size, IStdDB* aDb);

// The key of an Id as PutIntDigits writes it: 11 digits (a negative Id by its digits, unlike
// IdKey), fill characters for the null Id.
string255 IdDigitsKey(std::int32_t aId);
// The currency of the folder of aTable's database (none without a database).
std::int16_t FolderCurrency(TStdTbCore& aTable);

// Records stored before the 48-byte header carry a 5-byte one: a field of the current layout at
// offset aCurrent sits kLegacyShift bytes earlier in the legacy form.
inline constexpr std::size_t kLegacyShift = kDbRecordHeaderSize - 5;
constexpr std::size_t Legacy(std::size_t aCurrent) { return aCurrent - kLegacyShift; }

// The record grows to NewLength bytes in its legacy form: the added bytes zeroed, the length
// field (first four bytes) set. Buffer must hold NewLength bytes; OldLength is the stored length.
void GrowLegacyRecord(std::uint8_t* Record, std::int32_t OldLength, std::int32_t NewLength);

}  // namespace kw

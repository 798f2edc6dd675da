// The process-wide unit settings and host callbacks of the rafter-plan sheets, and the
// number <-> text conversions through the host. Set by the init export, read by every sheet;
// used on the host's thread only (unguarded, like the host's own calls).
#pragma once

#include <cstddef>
#include <cstdint>

#include "AnsiString.h"
#include "Lumbra.h"

namespace kw::lumbra {

// Texts to and from the callbacks live in buffers of this size: 79 characters and a zero.
inline constexpr std::size_t kKwTextBufferSize = 80;
// The unit kind whose texts with at most one point are stored divided by another 100.
inline constexpr int16_t kKwUnitKindHundredths = 9;

struct TKwSparrenplanSettings {
    double DisplayScale = 1.0;
    double ParseScale = 1.0;
    int16_t UnitKind = 0;
    TKwSparrenplanFormatProc FormatCallback = nullptr;
    TKwSparrenplanParseProc ParseCallback = nullptr;
    TKwSparrenplanNotifyProc NotifyCallback = nullptr;
};

const TKwSparrenplanSettings& SparrenplanSettings() noexcept;
// Stores the unit kind and callbacks, sets DisplayScale = 1000 / unitFactor and
// ParseScale = unitFactor / 1000; returns unitFactor / 1000.
double InitSparrenplan(double unitFactor, int16_t unitKind, TKwSparrenplanFormatProc formatFn,
                       TKwSparrenplanParseProc parseFn, TKwSparrenplanNotifyProc notifyFn) noexcept;
// True once an init gave three callbacks: a sheet may only be shown then.
bool SparrenplanReady() noexcept;
// Back to the state before any init (tests).
void ResetSparrenplanSettings() noexcept;

// The host's text for DisplayScale * value, cut to 79 characters; empty when the host gives
// no text. Requires SparrenplanReady().
AnsiString FormatValue(double value);
// Parses text through the host and stores ParseScale * result (and / 100 for unit kind 9
// when the text holds at most one '.') into value. Returns false and leaves value as it was
// when the host wrote no number (the output stays NaN). Requires SparrenplanReady().
bool ParseValue(const AnsiString& text, double& value);
// Tells the host the sheet's window opened (handle) or closed (0).
void NotifyHost(uintptr_t window);

}  // namespace kw::lumbra

// Fuzz entry of the legacy settings readers: the input split into the three old files of a
// project folder, then a load that converts them. Shared by the libFuzzer target and the unit
// test that replays its seed corpus. Stops the process (trap) when a promise is broken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// Bytes 0-1 and 2-3 (little-endian, taken modulo what is left) give the lengths of OBJEKT.DAT
// and OBJEKTEX.DAT, the rest is OBJEKTTXT.DAT. The load must not crash, the written ini must
// parse with [Globals] first, and a second object must load it.
void FuzzLegacyFolder(const uint8_t* data, std::size_t size);

}  // namespace kw

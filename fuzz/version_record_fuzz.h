// Fuzz entry of the module version reader, shared by the libFuzzer target and the unit
// test that replays the seed corpus in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "VersionRecord.h"

namespace kw {

// Parses the bytes as a module image, from memory and through a file, and stops the
// process when the two readings disagree; returns the reading.
std::optional<TModuleVersion> FuzzVersionRecord(const uint8_t* data, std::size_t size);

}  // namespace kw

// One fuzz input against the key engine or the data-file header functions. Shared by the
// libFuzzer target and the unit test that replays the seed corpus; single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kwfuzz {

// Byte 0 chooses the mode: even = the rest is a key file (behind the default node cache)
// on which versions, first/last, a bounded next/previous walk, counts and a few inserts
// and deletes run; odd = the next 97 bytes are the start of a data file for the header
// functions. A fatal stop of the engine ends the input through a throwing exit hook; any
// other way out is a fault, and so is a node still held afterwards (trap). Returns 1 when the
// input ended in a fatal stop, else 0.
int RunKeyFileInput(const std::uint8_t* data, std::size_t size);

}  // namespace kwfuzz

// Fuzz entry of the bridge's request parser, shared by the libFuzzer target and the unit
// test that replays the seed corpus in every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// Parses the bytes as the UTF-16LE text of a host request (an odd last byte is dropped) and
// stops the process when the result breaks the parser's promises: request data exactly for
// the functions 1 to 22, a function value that is 0, 1..22 or 255. Returns the function.
uint8_t FuzzRequest(const uint8_t* data, std::size_t size);

}  // namespace kw

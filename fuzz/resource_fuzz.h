// Fuzz entry of the resource container reader, the resource collection and the picture
// decoders, shared by the libFuzzer target and the unit test that replays the seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// Decodes the bytes as a bitmap and a JPEG image, and reads them as a resource container:
// every resource is listed, found again, read, descrambled and decoded as both picture kinds.
// Stops the process when a listed resource cannot be found again. Returns the number of
// resources listed (0 when the bytes are no container).
std::size_t FuzzResources(const uint8_t* data, std::size_t size);

}  // namespace kw

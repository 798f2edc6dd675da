// Fuzz entry of the COM call frame decoders, shared by the libFuzzer target and the unit
// test that replays the seed corpus in every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

struct TComFrameFuzzResult {
    bool Request = false;
    bool Reply = false;
};

// Decodes the bytes as a request body and as a reply body; a frame that decodes is encoded
// again and must decode to the same bytes (else the process stops). Returns which
// decodings succeeded.
TComFrameFuzzResult FuzzComFrames(const uint8_t* data, std::size_t size);

}  // namespace kw

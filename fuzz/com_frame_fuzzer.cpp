/*
 * Passes each libFuzzer input to FuzzComFrames and ignores which decodings succeeded.
 */
#include <cstddef>
#include <cstdint>

#include "com_frame_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzComFrames(data, size);
    return 0;
}

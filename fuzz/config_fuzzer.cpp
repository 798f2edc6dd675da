// libFuzzer target: see FuzzConfigStreams in ConfigFuzz.h.
#include "ConfigFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzConfigStreams(data, size);
    return 0;
}

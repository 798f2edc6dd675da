// libFuzzer target: see FuzzConfigCodecs in ConfigFuzz.h.
#include "ConfigFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzConfigCodecs(data, size);
    return 0;
}

// libFuzzer target: see FuzzLegacyFolder in LegacyFuzz.h.
#include "LegacyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzLegacyFolder(data, size);
    return 0;
}

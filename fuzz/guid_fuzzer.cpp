// libFuzzer target: see FuzzGuidText in ServicesFuzz.h.
#include "ServicesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzGuidText(data, size);
    return 0;
}

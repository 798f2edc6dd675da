// libFuzzer target: the bridge's request parser.
#include "request_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzRequest(data, size);
    return 0;
}

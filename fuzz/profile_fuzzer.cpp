// libFuzzer target: see FuzzProfileDocument in ServicesFuzz.h.
#include "ServicesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzProfileDocument(data, size);
    return 0;
}

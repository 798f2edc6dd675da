// libFuzzer target: see FuzzMemIni in ServicesFuzz.h.
#include "ServicesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzMemIni(data, size);
    return 0;
}

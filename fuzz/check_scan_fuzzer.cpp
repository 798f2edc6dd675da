// libFuzzer target: see RunCheckScanInput in CheckScanFuzz.h.
#include "CheckScanFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kwfuzz::RunCheckScanInput(data, size);
    return 0;
}

// libFuzzer target: see RunControlFileInput in ControlFileFuzz.h.
#include "ControlFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kwfuzz::RunControlFileInput(data, size);
    return 0;
}

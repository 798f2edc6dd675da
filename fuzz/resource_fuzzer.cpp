/*
 * Passes each libFuzzer input to FuzzResources and ignores the resource count.
 */
#include <cstddef>
#include <cstdint>

#include "resource_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzResources(data, size);
    return 0;
}

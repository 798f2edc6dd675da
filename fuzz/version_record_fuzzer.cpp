/*
 * Passes each libFuzzer input to FuzzVersionRecord and ignores the version returned.
 */
#include <cstddef>
#include <cstdint>

#include "version_record_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::FuzzVersionRecord(data, size);
    return 0;
}

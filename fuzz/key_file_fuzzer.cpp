// libFuzzer entry: key files and data-file headers from outside bytes.
#include <cstddef>
#include <cstdint>

#include "KeyFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kwfuzz::RunKeyFileInput(data, size);
    return 0;
}

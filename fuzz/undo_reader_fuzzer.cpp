// libFuzzer target: see RunUndoReaderInput in UndoReaderFuzz.h.
#include "UndoReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kwfuzz::RunUndoReaderInput(data, size);
    return 0;
}

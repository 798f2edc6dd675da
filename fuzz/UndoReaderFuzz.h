// One fuzz input against the undo stack's item reader. Shared by the libFuzzer target and the
// unit test that replays the seed corpus; single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kwfuzz {

// Byte 0 chooses what the rest is read as (its value mod 6: 0 a transaction header, 1-3 a
// database item, 4 and 5 a client-data item of that kind). A short or damaged item must end in
// EInOutError or EClassNotFound; an item read whole must write bytes that read back to the
// same bytes. Any other way out is a fault (trap). Returns 1 when the input was read whole.
int RunUndoReaderInput(const std::uint8_t* data, std::size_t size);

}  // namespace kwfuzz

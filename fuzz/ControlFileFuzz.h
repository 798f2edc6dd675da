// One fuzz input as a folder's control file (DATA.QDC): its revision counters, data states and
// user list as other processes may have left them. Shared by the libFuzzer target and the unit
// test that replays the seed corpus; single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kwfuzz {

// The bytes become the control file of a scratch folder, which is then opened, read (every
// counter, the data states, the user list), given a user line, a published change and a data
// state, and closed again. A control error (Exception) is a promised outcome; any other way
// out is a fault, and so is a user line added that the list then does not hold (trap).
// Returns 1 when the file opened.
int RunControlFileInput(const std::uint8_t* data, std::size_t size);

}  // namespace kwfuzz

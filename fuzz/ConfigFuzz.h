// Fuzz entry of the three settings objects' stream loaders (text and legacy records), shared by
// the libFuzzer target and the unit test that replays its seed corpus. Traps when a loader
// breaks a promise (a crash or an exception other than a settings error).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// Loads the bytes into the system, user and machine settings (the first two from their defaults
// each time), then writes each one's stream text and loads that again.
void FuzzConfigStreams(const uint8_t* data, std::size_t size);

}  // namespace kw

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

// The settings' codecs in memory, without any settings file: the escapes of stored passwords
// and Base64 of packed values (the first 512 bytes, each decoded as given, and its own encoding
// decoded back to the same text), and the three legacy records (the bytes, cut or padded with zeros to each
// record's size, loaded into the system, user and machine settings).
void FuzzConfigCodecs(const uint8_t* data, std::size_t size);

}  // namespace kw

// Fuzz entries of the settings-file parsers and the GUID texts, shared by the libFuzzer targets
// and the unit test that replays their seed corpora in every build. Each stops the process
// (trap) when a promise of the parser is broken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// Profile document: parse, read every listed key (each must be found), write one key into the
// first section, read it back, and again after a rewrite and a fresh parse.
void FuzzProfileDocument(const uint8_t* data, std::size_t size);
// Memory ini: the parse of its own saved text equals the parse of the input.
void FuzzMemIni(const uint8_t* data, std::size_t size);
// GUID texts: accepted texts round-trip through the braced form; rejects raise EConvertError only.
void FuzzGuidText(const uint8_t* data, std::size_t size);

}  // namespace kw

// Base64 of RFC 4648 (alphabet A-Z a-z 0-9 + /, padding "=") over bytes, as the settings files
// store packed account data. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace kw {

// The encoded bytes on one line: no line breaks are inserted, so the value stays one ini line.
std::string Base64EncodeBytes(std::string_view Bytes);

// Decodes every group of four alphabet characters; characters outside the alphabet (line
// breaks of older values among them) are skipped, and decoding stops at the first "=". A
// trailing group of two or three characters yields one or two bytes; a single one nothing.
std::string Base64DecodeBytes(std::string_view Text);

}  // namespace kw

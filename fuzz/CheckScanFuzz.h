// One fuzz input as the data file of a database whose key file holds no key: the check finds
// every record by the raw scan of the data file only. Shared by the libFuzzer target and the
// unit test that replays the seed corpus; single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kwfuzz {

// The bytes become <folder>/TEST.QA0 beside an empty key file TEST.QA1 (of a database the
// kernel made), then the database object's CheckDB runs over them (its rebuild and conversion
// included). Its result code is the outcome; an exception leaving the check or a fatal stop of
// the engine is a fault (trap). Returns CheckDB's result.
int RunCheckScanInput(const std::uint8_t* data, std::size_t size);

}  // namespace kwfuzz

// Records and arrays cross the COM boundary as VARIANT byte arrays: these two routines copy
// between such a VARIANT and a buffer of exactly known size. Any thread; the VARIANT must
// not be used by another thread meanwhile.
#pragma once

#include <cstddef>

#include "Exception.h"
#include "kw_com.h"

namespace kw {

// The VARIANT holds no array (raised by the bound query, as the platform's does).
class EVariantInvalidArgError : public Exception {
public:
    EVariantInvalidArgError() : Exception("Invalid argument") {}
};

// Copies size bytes of the array in v to buffer. The array's first dimension must have
// exactly size elements (whatever its lower bound; tested first), and the array one
// dimension; otherwise "Assertion failure" is raised and nothing is copied. No array at
// all raises EVariantInvalidArgError. The array is unlocked again on every path.
void VariantToBuffer(const VARIANT& v, void* buffer, std::size_t size);

// Replaces the contents of v (cleared first) by a new one-dimensional byte array with
// bounds 0 and size - 1 holding the size bytes at data (an empty array for 0). Raises
// EOleSysError when the old contents cannot be cleared (a locked array) or the array
// cannot be made; v is then unchanged.
void BufferToVariant(const void* data, std::size_t size, VARIANT& v);

}  // namespace kw

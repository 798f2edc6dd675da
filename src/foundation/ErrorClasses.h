// The exception classes the foundation raises beside the plain Exception: failed assertions
// answered with Abort, count overflows, and interface casts that find no interface.
// Thrown and caught on any thread.
#pragma once

#include "Exception.h"

namespace kw {

// Raised at a failed check when the user answers the assertion box with Abort.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// A counter would pass the largest Integer.
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
    using Exception::Exception;
};

// An object did not offer the interface a cast asked for.
class EIntfCastError : public Exception {
public:
    EIntfCastError() : Exception("Interface not supported") {}
    using Exception::Exception;
};

}  // namespace kw

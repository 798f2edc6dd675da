// The exception classes the foundation raises beside the plain Exception: failed assertions
// answered with Abort, count overflows, interface casts that find no interface, failed file
// operations and a configuration that cannot be found.
// Thrown and caught on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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

// A file or folder operation failed; ErrorCode is the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int32_t errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int32_t ErrorCode;
};

// The installation's configuration cannot be found or used; the program is expected to end.
class EAvaConfigError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace kw

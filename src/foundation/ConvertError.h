// The exception of failed text conversions (GUID texts and the like).
#pragma once

#include "Exception.h"

namespace kw {

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace kw

// Hands the capability answer back to the host: builds it through TAVAAdapter and stores it
// in the caller's response VARIANT. Owned by the client item; host's calling thread.
#pragma once

#include <string>

#include "kw_com.h"

namespace kw {

class TAVAProcessor {
public:
    TAVAProcessor() = default;
    TAVAProcessor(const TAVAProcessor&) = delete;
    TAVAProcessor& operator=(const TAVAProcessor&) = delete;

    // Stores the answer for the folder APath and the installed version ATorvikVersion in
    // AResponse as a BSTR; 1 when the answer is not empty, else 0. Throws kw::Exception
    // when AResponse cannot take the answer.
    int ProcessInformation(VARIANT& AResponse, const std::string& APath, const std::string& ATorvikVersion);
};

}  // namespace kw

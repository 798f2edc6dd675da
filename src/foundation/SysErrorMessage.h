// The system's text for a Windows-numbered error code, as error reports append it to their
// message. Pure function; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// The text for codes the platform layer reports; "System Error. Code: <n>." for others.
std::string SysErrorMessage(uint32_t code);

}  // namespace kw

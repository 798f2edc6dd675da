// New random GUIDs (client ids, record ids). Any thread.
#pragma once

#include "kw_com.h"

namespace kw {

// A new random (version 4) GUID; its text form is that of the system's uuid tools.
GUID NewGuid();

}  // namespace kw

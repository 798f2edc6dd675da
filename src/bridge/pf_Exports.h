// The library's exported functions (declared in kw_exports.h) and the bridge's steps of the
// library start-up and shut-down list. Hosts call the exports on one thread at a time.
#pragma once

#include "kw_exports.h"

namespace kw {

// Shut-down step of the bridge: frees the client registry (unregistering and freeing the
// wrappers its items hold), then any wrapper still held in a unit global.
void FinalizeBridge() noexcept;

}  // namespace kw

// The reference embedding program's kernel settings: which database kinds are shared with
// record locking, the key cache size, the version of new data files and the pending-lock
// trace. Installed once at start-up (or by a test) before databases are opened.
#pragma once

#include <cstdint>

#include "kernel/DbKernelHandles.h"

namespace kw {

// The nineteen kind letters of the database kinds: every kind of the application is shared.
constexpr const char* kDefaultLockingKinds = "ABCDMNRKHUELSXYWIFT";
// Nodes the node cache keeps per key file.
constexpr int32_t kDefaultKeyCacheSize = 256;
// The record-format version the database object writes (its current version).
constexpr int32_t kDefaultNewDbVersion = 807;
constexpr bool kDefaultPendingLockTrace = false;

TDKKernelSettings DefaultKernelSettings();
// DK_SetKernelSettings(DefaultKernelSettings()).
void InstallDefaultKernelSettings();

}  // namespace kw

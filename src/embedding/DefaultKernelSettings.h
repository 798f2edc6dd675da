// The reference embedding program's kernel settings: which database kinds are shared with
// record locking, the key cache size, the version of new data files and the pending-lock
// trace. Installed once at start-up (or by a test) before databases are opened.
#pragma once

#include <cstdint>

#include "kernel/DbKernelHandles.h"

namespace kw {

// The nineteen kind letters of the database kinds: every kind of the application is shared.
constexpr const char* kDefaultLockingKinds = "ABCDMNRKHUELSXYWIFT";
// Nodes the node cache keeps per key file: 256 nodes of 2 KiB bound the clean cached nodes of a
// file at 512 KiB, of the 40 handles at 20 MiB. Kept small on purpose: a table whose key file
// is larger reads nodes again, and a program with large tables gives its budget through the
// kernel settings (the engine benchmark does).
constexpr int32_t kDefaultKeyCacheSize = 256;
// The record-format version the database object writes (its current version).
constexpr int32_t kDefaultNewDbVersion = 807;
constexpr bool kDefaultPendingLockTrace = false;

TDKKernelSettings DefaultKernelSettings();
// DK_SetKernelSettings(DefaultKernelSettings()).
void InstallDefaultKernelSettings();

}  // namespace kw

// Process-wide variables of the framework: the two hook interfaces, the running module and its
// guard name, the portable and debug-output switches that the embedding program sets, the
// process-wide state (SystemInfo), the database provider's callback and the values read at
// start-up. Assigned before the framework is used, on the thread that uses it; read without a
// lock.
#pragma once

#include <cstdint>
#include <string>

#include "Interfaces.h"
#include "ModulInterfaces.h"
#include "QTypen.h"
#include "TransferRecordsIntf.h"

namespace kw {

class TSystemInfo;
struct IStdDBProvider;

// Nil until the embedding program assigns them; released by QVarsFinalization.
extern ComPtr<IModulDependentFunctions> ModulDependentFunctions;
extern ComPtr<IModulInformation> ModulInformation;
extern ComPtr<ITransferRecords> TransferRecords;

// The running module; KRONWALD at load.
extern t_Modul CurrentModul;
// The name under which the running module guards itself against a second instance; empty at
// load, cleared by QVarsFinalization.
extern std::string CurrentModulName;
// Paths follow the program's drive (the program runs from a removable drive); false at load.
extern bool PortableDriveMode;
// The product-ini lookup and the database provider send debug texts; false at load.
extern bool DebugOutputEnabled;
// While true the tables write diagnostic texts through ModulDebugOut; false at start.
extern bool DebugLogSwitch;

// Requests that the framework's users raise for each other, one bit each; none at start.
extern std::uint32_t RequestFlags;
// Bit 9: the project settings writer asks before it overwrites a changed project number or
// name, and clears the bit. Nothing in the framework sets it.
inline constexpr std::uint32_t ProjectIdentityRequest = 0x200;

// --- product display names ------------------------------------------------------------
// The names shown for the main product and for Tessly; a branding record may replace them.
inline constexpr const char* kDefaultMainProductDisplayName = "TORVIK";
inline constexpr const char* kDefaultTesslyDisplayName = "TESSLY";
extern std::string MainProductDisplayName;
extern std::string TesslyDisplayName;
// Puts both names back to their defaults (tests, shut-down).
void ResetProductDisplayNames() noexcept;
// --------------------------------------------------------------------------------------

// The process-wide state: made on first use (its one-time set-up, then Init). A failing set-up
// (no system folder) propagates and leaves no instance, so a later call tries again. After the
// unit's shut-down the assertion "Assume QVars is not finalized" fails; when the hook lets the
// call go on, a new instance is made.
TSystemInfo* SystemInfo();
// The instance while it is being set up or alive, else nullptr (used by TSystemInfo only).
void SetSystemInfoInstance(TSystemInfo* Instance) noexcept;

// Yields the database provider (a counted reference the caller releases); set by the provider
// unit, cleared when the provider goes.
using TStdDbProviderCallback = void (*)(IStdDBProvider*& Provider);
extern TStdDbProviderCallback StdDbProviderCallback;
// Provider := nullptr, then the callback's provider when one is set.
void GetStdDbProvider(IStdDBProvider*& Provider);

// Read at start-up: counts per second of the performance counter, the command-line switch
// "test" ("-test" or "/test", any case), and the screen's vertical pixels per logical inch.
extern int64_t PerformanceFrequency;
extern bool TestMode;
extern int32_t ScreenPixelsPerInch;
// DK_L_NULL - 1: base of the lock id of the standard user.
extern int32_t StandardUserIdBase;
// The database object's Flush flushes only while this is true.
extern bool DbFlushEnabled;
// DK_L_NULL - 3: compared by the price-level table.
extern int32_t PrNiveauIdLimit;

// The unit's start-up step: the values above (the debug-log switch off, no request), and the
// configuration accessor pointed at SystemInfo. Also undoes an earlier shut-down (tests run several lives in one process).
void QVarsInitialization() noexcept;

// The unit's shut-down step: marks the unit finalized, releases the module information and
// the transfer records, frees the process-wide state, then releases the module-dependent functions (they fail as "not
// initialised" afterwards), clears the module's guard name and the configuration accessor,
// and puts the product display names back.
// Never throws.
void QVarsFinalization() noexcept;

}  // namespace kw

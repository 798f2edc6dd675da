#include "QVars.h"

#include "Clock.h"
#include "CommandLine.h"
#include "ConfigValues.h"
#include "KWdebug.h"
#include "QUtils.h"
#include "SameText.h"
#include "UiHook.h"
#include "c_MachineConfig.h"
#include "c_SysConfig.h"
#include "c_SystemInfo.h"

namespace kw {

ComPtr<IModulDependentFunctions> ModulDependentFunctions;
ComPtr<IModulInformation> ModulInformation;
ComPtr<ITransferRecords> TransferRecords;
t_Modul CurrentModul = t_Modul::KRONWALD;
std::string CurrentModulName;
bool PortableDriveMode = false;
bool DebugOutputEnabled = false;
bool DebugLogSwitch = false;
std::uint32_t RequestFlags = 0;
TStdDbProviderCallback StdDbProviderCallback = nullptr;
int64_t PerformanceFrequency = kPerformanceFrequency;
bool TestMode = false;
int32_t ScreenPixelsPerInch = 0;
int32_t StandardUserIdBase = DK_L_NULL - 1;
bool DbFlushEnabled = true;
int32_t PrNiveauIdLimit = DK_L_NULL - 3;

namespace {

TSystemInfo* g_systemInfo = nullptr;
bool g_finalized = false;

// Where the assertion of a late SystemInfo call points.
constexpr const char* kFinalizedAssertText = "Assume QVars is not finalized";
constexpr const char* kFinalizedAssertUnit = "QVars";
constexpr int kFinalizedAssertLine = 1764;

// The configuration values the foundation's services read, from the process-wide state.
class TSystemInfoConfigValues final : public IConfigValues {
public:
    std::string ObjektstammDirectory() override { return SystemInfo()->FSyskonMachine()->ObjektstammDirectory(); }
    std::string ObjektDirectory() override { return SystemInfo()->FSyskonMachine()->ObjektDirectory(); }
    std::string UserDirectory() override { return SystemInfo()->FSyskonMachine()->UserDirectory(); }
    std::string BasisDirectory() override { return SystemInfo()->FSyskonMachine()->BasisDirectory(); }
    bool CodeUmwandlung() override { return SystemInfo()->FSyskonSystem()->CodeUmwandlung; }
    int16_t IdBasisWae() override { return SystemInfo()->FSyskonSystem()->IdBasisWae; }
    std::string CurrentUserName() override { return SystemInfo()->TivonCurrentUser(); }
};

TSystemInfoConfigValues g_configValues;

bool IsTestSwitch(const std::string& p) {
    return p.size() == 5 && (p[0] == '-' || p[0] == '/') && SameText(std::string_view(p).substr(1), "test");
}

}  // namespace

TSystemInfo* SystemInfo() {
    if (g_finalized) KwAssertFailed(kFinalizedAssertText, kFinalizedAssertUnit, kFinalizedAssertLine);
    if (!g_systemInfo) {
        // The set-up assigns the global itself before anything in it can ask for SystemInfo.
        TSystemInfo* info = TKwSingleton::Create<TSystemInfo>();
        g_systemInfo = info;
        info->Init();
    }
    return g_systemInfo;
}

void SetSystemInfoInstance(TSystemInfo* Instance) noexcept { g_systemInfo = Instance; }

void GetStdDbProvider(IStdDBProvider*& Provider) {
    Provider = nullptr;
    if (StdDbProviderCallback) StdDbProviderCallback(Provider);
}

void QVarsInitialization() noexcept {
    g_finalized = false;
    ShowExceptions.store(true);
    PerformanceFrequency = QueryPerformanceFrequency();
    TestMode = false;
    for (int i = 1; i <= ParamCount(); ++i) TestMode = TestMode || IsTestSwitch(ParamStr(i));
    StandardUserIdBase = DK_L_NULL - 1;
    DbFlushEnabled = true;
    PrNiveauIdLimit = DK_L_NULL - 3;
    DebugLogSwitch = false;
    RequestFlags = 0;
    SetConfigValues(&g_configValues);
    ScreenPixelsPerInch = UiHook().ScreenPixelsPerInch();
}

// --- product display names ------------------------------------------------------------
std::string MainProductDisplayName = kDefaultMainProductDisplayName;
std::string TesslyDisplayName = kDefaultTesslyDisplayName;

void ResetProductDisplayNames() noexcept {
    // The defaults fit the string's own buffer: building them never allocates, and the swap
    // releases whatever a longer name held.
    std::string(kDefaultMainProductDisplayName).swap(MainProductDisplayName);
    std::string(kDefaultTesslyDisplayName).swap(TesslyDisplayName);
}
// --------------------------------------------------------------------------------------

void QVarsFinalization() noexcept {
    g_finalized = true;
    ResetProductDisplayNames();
    // Moved out first so that a Release that reaches back into the holders sees them empty.
    ComPtr<IModulInformation> information = std::move(ModulInformation);
    ModulInformation = nullptr;
    information = nullptr;
    ComPtr<ITransferRecords> transfer = std::move(TransferRecords);
    TransferRecords = nullptr;
    transfer = nullptr;
    if (TSystemInfo* info = g_systemInfo) {
        g_systemInfo = nullptr;  // a late call makes a new one (after the assertion)
        try {
            info->Free();
        } catch (...) {
            // nothing may leave a shut-down step
        }
    }
    ComPtr<IModulDependentFunctions> functions = std::move(ModulDependentFunctions);
    ModulDependentFunctions = nullptr;
    functions = nullptr;
    CurrentModulName.clear();
    CurrentModulName.shrink_to_fit();
    if (&ConfigValues() == &g_configValues) SetConfigValues(nullptr);
}

}  // namespace kw

#include "NorvaneXStartup.h"

#include "FormatSettings.h"
#include "KWdebug.h"
#include "KeyNameTexts.h"
#include "KwPtrns.h"
#include "QUtils.h"
#include "QUtils_Guid.h"
#include "QVars.h"
#include "StartupList.h"
#include "c_Configurations.h"
#include "c_ControlStream.h"
#include "c_ObjectData.h"
#include "c_ProjectMonitor.h"
#include "c_ValueMapper.h"
#include "c_netz.h"
#include "c_Projekt.h"
#include "c_StdDBProvider.h"
#include "c_LogHandler.h"
#include "c_Tests.h"
#include "c_undo.h"
#include "gaeb/c_AvaCommonDataMapper.h"
#include "gaeb/c_GXmlWrapper.h"
#include "GlobalDatabases.h"
#include "std_db.h"
#include "c_RegisterRecordProviderImpl.h"
#include "c_RegisterTableProvider.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbKindTable.h"
#include "kw_version.h"
#include "pf_Exports.h"
#include "Tb_Mitarbeiter.h"
#include "pf_Waehrung.h"

// Our own file version, read by the capability answer from the library file.
KW_PROJECT_VERSION_RECORD(0);

namespace kw {
namespace {

template <void (*F)() noexcept>
bool Always() noexcept {
    F();
    return true;
}

// The units in link order. A unit that fails to start leaves the units after it unstarted;
// the bridge does no work at load and serves requests either way.
const TStartupStep kNorvaneXSteps[] = {
    {"FormatSettings", Always<FormatSettingsInitialize>, FormatSettingsFinalize},  // and the session time stamp
    {"KeyNameTexts", Always<KeyNameTextsInitialize>, nullptr},
    {"KWdebug", Always<KWdebug_Initialize>, KWdebug_Finalize},
    {"QUtils", Always<QUtils_Initialize>, QUtils_Finalize},
    {"KwPtrns", Always<KwPtrns_Initialize>, KwPtrns_Finalize},
    // The workstation and user names, before any configuration object asks for them.
    {"c_netz", NetzInitialization, NetzFinalization},
    {"c_ProjectMonitor", ProjectMonitorInitialization, ProjectMonitorFinalization},
    {"QUtilsGuid", QUtilsGuidInitialization, QUtilsGuidFinalization},  // GUID self-test, drive map
    // The file cache outlives the settings objects that QVars' shut-down frees.
    {"c_Configurations", nullptr, ConfigurationsFinalization},
    {"QVars", Always<QVarsInitialization>, QVarsFinalization},  // counter frequency, "test", screen
    {"c_Tests", Always<c_Tests_Initialize>, c_Tests_Finalize},  // the self-test registry
    {"c_RegisterTableProvider", nullptr, RegisterTableProviderFinalization},
    {"c_LogHandler", LogHandlerInitialization, LogHandlerFinalization},  // released before SystemInfo
    {"DbKernel", Always<DK_Startup>, nullptr},  // product ini name, free slots
    {"DbKindTable", Always<DT_Startup>, nullptr},  // kind 'G' registered
    {"c_ControlStream", Always<ControlStreamInitialization>, ControlStreamFinalization},  // lock users
    {"c_undo", nullptr, UndoFinalization},  // the undo manager and its stack files
    {"std_db", Always<StdDbInitialization>, StdDbFinalization},  // lock-wait handler, shared states
    {"GlobalDatabases", nullptr, ClearGlobalDbs},  // the embedding's database slots
    {"c_StdDBProvider", Always<StdDBProviderInitialization>, StdDBProviderFinalization},  // its accessor
    // The record-class registry lives as long as the process: no shut-down step.
    {"c_RegisterRecordProviderImpl", Always<RegisterRecordProviderInitialization>, nullptr},
    // The users table names the modifier in the tables' concurrency question.
    {"Tb_Mitarbeiter", Always<MitarbeiterInitialization>, MitarbeiterFinalization},
    // The process-wide currency list: empty at start, freed at the end.
    {"pf_Waehrung", Always<WaehrungInitialization>, WaehrungFinalization},
    {"c_Projekt", nullptr, ProjektFinalization},  // the unit's marker object
    // The broker registries: none at start, filled by c_GXmlWrapper, freed at the end.
    {"c_AvaCommonDataMapper", Always<AvaCommonDataMapperInitialization>, AvaCommonDataMapperFinalization},
    {"c_GXmlWrapper", GXmlWrapperInitialization, nullptr},  // the brokers of the value objects
    // The project manager behind ProjectManager(); freed before the units it uses go.
    {"c_ObjectData", ObjectDataInitialization, ObjectDataFinalization},
    // The projects' value-mapper factory.
    {"c_ValueMapper", Always<ValueMapperInitialization>, ValueMapperFinalization},
};

TStartupList& NorvaneXList() {
    static TStartupList list(kNorvaneXSteps, std::size(kNorvaneXSteps));
    return list;
}

}  // namespace

void NorvaneXInitialize() noexcept { NorvaneXList().Initialize(); }

void NorvaneXFinalize() noexcept {
    FinalizeBridge();  // registry first, then wrappers left in the unit globals
    NorvaneXList().Finalize();
}

}  // namespace kw

namespace {

// Runs the shut-down list from a static object made at the end of the start-up list: its
// destructor is registered after every static object the loader built before us, so it
// runs before theirs, whether the library is unloaded or the process exits while the
// library is still loaded (a destructor function would run after them at exit).
struct TNorvaneXShutdown {
    ~TNorvaneXShutdown() { kw::NorvaneXFinalize(); }
};

__attribute__((constructor)) void NorvaneXLoad() {
    kw::NorvaneXInitialize();
    static TNorvaneXShutdown shutdown;
}

}  // namespace

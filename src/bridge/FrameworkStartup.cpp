#include "FrameworkStartup.h"

#include "FormatSettings.h"
#include "GlobalDatabases.h"
#include "KWdebug.h"
#include "KeyNameTexts.h"
#include "KwPtrns.h"
#include "QUtils.h"
#include "QUtils_Guid.h"
#include "QVars.h"
#include "c_Configurations.h"
#include "c_ControlStream.h"
#include "c_LogHandler.h"
#include "c_ObjectData.h"
#include "c_ProjectMonitor.h"
#include "c_Projekt.h"
#include "c_RegisterTableProvider.h"
#include "c_StdDBProvider.h"
#include "c_Tests.h"
#include "c_ValueMapper.h"
#include "c_netz.h"
#include "c_undo.h"
#include "core/c_RegisterRecordProviderImpl.h"
#include "gaeb/c_AvaCommonDataMapper.h"
#include "gaeb/c_GXmlWrapper.h"
#include "kernel/DbKernelStartup.h"
#include "kernel/DbKindTable.h"
#include "masterdata/pf_Waehrung.h"
#include "pf_Exports.h"
#include "projects/Tb_Mitarbeiter.h"
#include "std_db.h"

namespace kw {
namespace {

template <void (*F)() noexcept>
bool Always() noexcept {
    F();
    return true;
}

// The units in link order.
const TStartupStep kFrameworkSteps[] = {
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

}  // namespace

TStartupTable FrameworkSteps() noexcept { return kFrameworkSteps; }

void FinalizeLibrary(TStartupList& list) noexcept {
    FinalizeBridge();
    list.Finalize();
}

}  // namespace kw

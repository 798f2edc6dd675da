// The process-wide database provider: the list of open database objects, lookups of databases
// and tables, and the switches the database and table layers consult. The top unit of the
// database engine: it makes database objects (std_db.h) and tables (through the table registry).
// Reached through GetStdDbProvider (QVars) once the unit's start-up registered its accessor; the
// units below reach it through StdDbProviderAccess.h (StdDbProvider, StdDbProviderObject), where
// the accessor notes the provider it made. Its constructor installs the hooks the units below
// declare (SetStdDbDataGoingNotifier, SetTableStampListQuery). Used on the kernel's one thread.
#pragma once

#include <cstdint>
#include <string>

#include "StdDbProviderAccess.h"
#include "c_AvaInterfaces.h"

namespace kw {

// The closing runs' diagnostics file (written only while DbDiagnosticsEnabled), in the object
// folder, with its line formats and the location tags of its load and save failures.
inline constexpr char kDbCloseLogFileName[] = "DbClose.Log";
inline constexpr char kDbCloseLogStart[] = "[%s] - Start CloseQDataBases";
inline constexpr char kDbCloseLogDatabase[] = "[%s] - %s - [%d ms]";
inline constexpr char kDbCloseLogEnd[] = "[%s] - Ende CloseQDataBases [%d ms]";
inline constexpr char kDbCloseLogLoadTag[] = "c_StdDBProvider(343)";
inline constexpr char kDbCloseLogSaveTag[] = "c_StdDBProvider(383)";

class TStdDBProvider final : public TInterfacedImpl<IStdDBProvider> {
public:
    // Tells the shared states' registry and the control lists about itself (NotifyDatabase,
    // DoTableStampList); the destructor takes both back.
    TStdDBProvider();
    ~TStdDBProvider() override;
    TStdDBProvider(const TStdDBProvider&) = delete;
    TStdDBProvider& operator=(const TStdDBProvider&) = delete;

    void BeginUpdate() override;
    void EndUpdate() override;
    bool GetChangeAdrId() override { return FChangeAdrId; }
    void SetChangeAdrId(bool Value) override { FChangeAdrId = Value; }
    bool GetDoCompWhileRebuild() override { return FDoCompWhileRebuild; }
    bool GetDataConverted() override { return FDataConverted; }
    bool GetDoTableStampList() override { return FDoTableStampList; }
    bool GetDoUserLockList() override { return FDoUserLockList; }
    bool GetRunTextKonv() override { return FRunTextKonv; }
    bool GetVarLengthConverted() override { return FVarLengthConverted; }
    void SetDoCompWhileRebuild(bool Value) override { FDoCompWhileRebuild = Value; }
    void SetDataConverted(bool Value) override { FDataConverted = Value; }
    void SetRunTextKonv(bool Value) override { FRunTextKonv = Value; }
    void SetVarLengthConverted(bool Value) override { FVarLengthConverted = Value; }
    bool GetProjektLockedStringWithRetry() override { return FProjektLockedStringWithRetry; }
    void SetProjektLockedStringWithRetry(bool Value) override { FProjektLockedStringWithRetry = Value; }
    TOnGetDbLockedStringEvent GetOnGetDbLockedString() override { return FOnGetDbLockedString; }
    void SetOnGetDbLockedString(const TOnGetDbLockedStringEvent& Value) override { FOnGetDbLockedString = Value; }
    TStdDbList& QDataBases() override { return FDatabaseList; }
    bool DatabaseAlive(const TStdDb* ADB) override;
    TStdDb* CreateDataBase(const std::string& APath, TStdDb* ATemplateDB) override;
    TStdDb* FindDataBase(const std::string& APath, char ADB, TStdDb* ATemplateDB) override;
    TStdTB* FindTable(TStdDb* ADB, char ATB, bool& ANew) override;
    TStdTB* FindTableByRecord(TStdDb* ADB, IInterface* ARecord, bool& ANew) override;
    ComPtr<IStdDB> FindCreateDataBase(const std::string& APath, char ADB, TStdDb* ATemplateDB) override;
    ComPtr<IStdTB> FindCreateTable(IStdDB* ADB, char ATB, bool& ANew) override;
    ComPtr<IStdTB> FindCreateTable(TStdDb* ADB, char ATB, bool& ANew) override;
    bool CheckRecordForTable(IInterface* ARecord, IStdTB* ATable) override;
    ComPtr<IAvaRecord> GetAvaRecordByTable(IStdTB* ATB, void* ARecordPointer, std::int32_t ARecordSize) override;
    TStdTBClass FindTableClassByAvaRecordType(IAvaRecord* ARecord) override;
    // Every listed database whose shared state is aData forgets it.
    void NotifyDatabase(TStdDbData* aData) override;
    void CloseQDataBases(const std::string& APath, bool AResetPath) override;

private:
    std::int32_t FUpdateCount = 0;
    bool FChangeAdrId = false;
    bool FRunTextKonv = false;
    bool FVarLengthConverted = false;
    bool FDataConverted = false;
    bool FDoCompWhileRebuild = true;
    bool FDoUserLockList = true;
    bool FDoTableStampList = false;
    TStdDbList FDatabaseList;
    bool FProjektLockedStringWithRetry = false;
    TOnGetDbLockedStringEvent FOnGetDbLockedString;
};

// The unit's start-up registers the accessor (the provider is made on its first call); the
// shut-down releases the provider and unregisters the accessor. Never throw; a later start-up
// begins a new life (tests).
void StdDBProviderInitialization() noexcept;
void StdDBProviderFinalization() noexcept;

// --- record objects over table records ----------------------------------------------------

// What the provider uses of the table layer's record classes: the record-class registry
// (GetRegisterRecordProvider) and the object factory (TCoFactory::CoCreateAvaRecord). The table
// layer installs them at its start-up (the engine does not link against it); until then
// GetAvaRecordByTable finds no record class and gives nil.
struct TStdDbRecordClasses {
    ComPtr<IRegisterRecordProvider> (*Registry)();
    ComPtr<IAvaRecord> (*CreateAvaRecord)(TAvaRecordClass ARecordClass, void* ARecordPointer,
                                          std::int32_t ARecordSize);
};
// Installs the calls (borrowed; nullptr uninstalls) and returns the previous ones.
const TStdDbRecordClasses* SetStdDbRecordClasses(const TStdDbRecordClasses* AClasses) noexcept;
// The calls installed, or nullptr.
const TStdDbRecordClasses* StdDbRecordClasses() noexcept;

}  // namespace kw

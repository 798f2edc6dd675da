// The per-process shared state of an open database file (TStdDbData) and its registry, the
// database write lock with retries and lock-wait feedback, the lock-wait handlers, the database
// connector and the flush with retry. Used by the database objects on the kernel's one thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "IWaitingForLock.h"
#include "Interfaces.h"
#include "QTypen.h"
#include "c_AvaSubjectImpl.h"
#include "c_ControlStream.h"
#include "c_DBFileCacheImpl.h"
#include "c_KwAvaClasses.h"

namespace kw {

inline constexpr int32_t kStdDbNoHandle = -1;
inline constexpr uint16_t kStdDbNoLockId = 65535;
// The kernel's lock-wait period (ms).
inline constexpr int32_t kStdDbLockWaitTimeoutMs = 5000;
// Rounds of "release, reload, ask again" before the lock loops give up with 4319.
inline constexpr int kStdDbReloadRounds = 10;
// Write locks held longer than this go to the debug output.
inline constexpr int64_t kStdDbLongLockMs = 1000;
inline constexpr char kStdDbLongLockText[] = "Database %s was locked for %d ms.";
inline constexpr char kStdDbTextFormat[] = "%s\tHandle:%d\tLockID: %d\tLockCount: %d\tRefCount: %d";
// The flush retries for kFlushDbRetryMs, pausing kFlushDbPauseMs between two tries.
inline constexpr uint32_t kFlushDbRetryMs = 3000;
inline constexpr uint32_t kFlushDbPauseMs = 10;
// Texts of the flush failure: the question (three lines) and the last debug line.
inline constexpr int32_t kFlushDbTextFile = 46225;
inline constexpr int32_t kFlushDbTextError = 46226;
inline constexpr int32_t kFlushDbTextRetry = 46227;
inline constexpr int32_t kFlushDbTextEnd = 5724;
inline constexpr int kFlushDbExitCode = 1;
inline constexpr char kProgressWaitCaption[] = "Benutzersperre";
inline constexpr char kProgressNoCallbackText[] = "FDbLockedStringCallBack not assigned";
inline constexpr char kProgressWaitingText[] = "Nach SendWaiting muss ein SendWaitingDone aufgerufen werden";
// The registry's diagnostics file, in the object folder of the machine configuration.
inline constexpr char kStdDbDatasFileName[] = "DbDatas.TXT";
inline constexpr char kStdDbUpdateTag[] = "std_db(7110)";
inline constexpr char kStdDbSaveTag[] = "std_db(7082)";

// The process-wide diagnostics switch: while on, the registry rewrites its diagnostics file on
// every change (and the database provider logs its closing runs). Off at load; the library
// never switches it on, only the embedding program or a test may.
extern bool DbDiagnosticsEnabled;

// The kernel calls the shared state makes; tests install counting fakes.
struct TStdDbKernel {
    int32_t (*DbLock)(int32_t handle, uint16_t lockId, const char* areaName, IWaitingForLock* waiting);
    int32_t (*DbUnlock)(int32_t handle, uint16_t lockId);
    int32_t (*DbFlush)(int32_t handle);
    // The node cache's reload of a file (4163 without a node cache).
    int32_t (*FileReload)(uint16_t file, int32_t flag);
};
// Installs the calls and returns the previous ones; nullptr restores the kernel's own.
const TStdDbKernel* SetStdDbKernel(const TStdDbKernel* kernel) noexcept;

// The tables opened on a file: the table letter and the table.
using TStdDbTables = std::vector<std::pair<std::string, IControlListTable*>>;

struct IStdDBData : IInterface {
    static constexpr GUID iid = MakeGuid("{7C2611A4-F0C3-4DA7-8669-C327C18A399B}");
    virtual bool GetDbExclusiveOpen() = 0;
    virtual std::string GetDBFile() = 0;
    virtual int32_t GetnDbHandle() = 0;
    virtual int32_t GetnDbLockCount() = 0;
    virtual uint16_t GetuDbLockID() = 0;
    virtual int32_t GetnRefCount() = 0;
    virtual TStdDbTables& GetTables() = 0;
    virtual void SetnDbHandle(int32_t Value) = 0;
    virtual void SetuDbLockID(uint16_t Value) = 0;
    virtual void SetnDbLockCount(int32_t Value) = 0;
    virtual void SetbFlushed(bool Value) = 0;
    virtual void SetDbExclusiveOpen(bool Value) = 0;
    virtual std::string GetText() = 0;
    virtual bool GetbFlushed() = 0;
    virtual void SetDBFile(const std::string& Value) = 0;
    virtual TDataStates GetDataStates() = 0;
    virtual void SetDataStates(TDataStates Value) = 0;
    virtual ComPtr<IDBFileCacheItem> GetRecordCache() = 0;
    virtual bool IsTableChanged(IControlListTable* ATB) = 0;
    virtual void SyncTableChanged(IControlListTable* ATB) = 0;
    virtual void GetLockUser(std::vector<std::string>* aL) = 0;

protected:
    ~IStdDBData() = default;
};

// Interface references never free the object; the registry does (ReleaseObject).
class TStdDbData final : public TNonRefCountedObject, public IStdDBData, public IControlListOwner {
public:
    explicit TStdDbData(const std::string& aFileName);

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return TNonRefCountedObject::AddRef(); }
    uint32_t Release() override { return TNonRefCountedObject::Release(); }

    bool GetDbExclusiveOpen() override { return FDbExclusiveOpen; }
    std::string GetDBFile() override { return FDbFile; }
    int32_t GetnDbHandle() override { return FDbHandle; }
    int32_t GetnDbLockCount() override { return FDbLockCount; }
    uint16_t GetuDbLockID() override { return FDbLockID; }
    int32_t GetnRefCount() override { return FRefCount; }
    TStdDbTables& GetTables() override { return FTables; }
    void SetnDbHandle(int32_t Value) override { FDbHandle = Value; }
    void SetuDbLockID(uint16_t Value) override { FDbLockID = Value; }
    void SetnDbLockCount(int32_t Value) override;
    void SetbFlushed(bool Value) override { FbFlushed = Value; }
    void SetDbExclusiveOpen(bool Value) override { FDbExclusiveOpen = Value; }
    std::string GetText() override;
    bool GetbFlushed() override { return FbFlushed; }
    void SetDBFile(const std::string& Value) override { FDbFile = Value; }
    TDataStates GetDataStates() override;
    void SetDataStates(TDataStates Value) override;
    ComPtr<IDBFileCacheItem> GetRecordCache() override { return FRecordCache; }
    bool IsTableChanged(IControlListTable* ATB) override;
    void SyncTableChanged(IControlListTable*) override {}
    void GetLockUser(std::vector<std::string>* aL) override;

    std::string ControlListDataFileName() override { return FDbFile; }

    // One database object more / less (never below 0).
    void AddRefData();
    void ReleaseData();
    // The write lock: 0, or 4319 when the wait was cancelled or the kernel refused. A nested
    // call only counts. bDoMsg: wait with the progress handler, else give up at the first
    // time-out.
    int32_t LockDB(bool bDoMsg);
    // 0 (also without a lock), or 4319 when the release failed; then the lock stays counted.
    int32_t UnLockDB();
    bool MustFlush() const { return !FbFlushed && FDbLockCount == 0; }
    bool HandleCachedControlListStream() const { return false; }

    TControlList& ControlList() { return *FControlList; }
    ISubject* Subject() const { return FSubject.get(); }
    int32_t DBHeaderVersion = 0;
    int32_t ReadDbVersion = 0;
    double DateOfCreation = 0;

private:
    ~TStdDbData() override;
    void BeforeDestruction() override;

    bool FDbExclusiveOpen = false;
    std::unique_ptr<TControlList> FControlList;
    int32_t FRefCount = 0;
    int32_t FDbLockCount = 0;
    TStdDbTables FTables;
    bool FbFlushed = true;
    std::string FDbFile;
    int32_t FDbHandle = kStdDbNoHandle;
    uint16_t FDbLockID = kStdDbNoLockId;
    int64_t FStartLock = 0;
    ComPtr<ISubject> FSubject;
    ComPtr<IDBFileCacheItem> FRecordCache;
};

// Told before a shared state goes, so that no database object keeps a pointer to it (the
// database provider's NotifyDatabase); none until the provider installs one.
using TStdDbDataGoingNotifier = void (*)(TStdDbData* aData);
TStdDbDataGoingNotifier SetStdDbDataGoingNotifier(TStdDbDataGoingNotifier Notifier) noexcept;

// The shared states of the process, keyed by data file name (SamePath).
class TStdDbDatas {
public:
    TStdDbDatas() = default;
    ~TStdDbDatas();
    TStdDbDatas(const TStdDbDatas&) = delete;
    TStdDbDatas& operator=(const TStdDbDatas&) = delete;

    // The file's state, made when there is none; adds no reference.
    TStdDbData* GetDBdata(const std::string& aFileName);
    // GetDBdata with one reference more.
    TStdDbData* QueryDBdata(const std::string& aFileName);
    // One reference less; at 0 the state is freed and aData set to nullptr.
    void ReleaseDBdata(TStdDbData*& aData);
    // Frees an unreferenced state (aData := nullptr); a referenced one stays. When the list
    // becomes empty the registry itself goes: the caller must not use this object afterwards.
    void FreeDBdata(TStdDbData*& aData);
    // Frees every state without references, handle and lock id.
    void ReleaseEmpty();
    // While DbDiagnosticsEnabled: SaveToFile to kStdDbDatasFileName in the object folder.
    // Failures are shown (kStdDbUpdateTag) and swallowed.
    void Update();
    // Writes the Text lines of all states, sorted without regard to case, duplicates kept, to
    // aFile (CP1252, CR LF). Failures are shown (kStdDbSaveTag) and swallowed.
    void SaveToFile(const std::string& aFile);
    std::size_t Count() const { return FItems.size(); }

private:
    void FreeAt(std::size_t i);
    std::vector<TStdDbData*> FItems;
};

// The registry, made on first use.
TStdDbDatas* GetStdDbDatas();
// The registry or nullptr; creates nothing.
TStdDbDatas* PeekStdDbDatas() noexcept;

// Gives up at the first time-out.
class TBaseEmptyWaitingForLockHandler : public TInterfacedImpl<IWaitingForLock> {
public:
    void SetCanCancel(bool value) override { FCanCancel = value; }
    void SendWaitingForDb(int32_t nDbHandle, int32_t lUserID) override;
    void SendWaiting(const std::string&, const std::string&, bool) override {}
    void SendWaitingDone() override {}
    void SendBusy() override {}
    void SetTimeout(int32_t value) override { FTimeOut = value; }
    bool GetCanCancel() override { return FCanCancel; }
    int32_t GetTimeout() override { return FTimeOut; }
    bool GetWaitingCanceled() override { return FWaitingCanceled; }

protected:
    bool FCanCancel = true;
    int32_t FTimeOut = kStdDbLockWaitTimeoutMs;
    bool FWaitingCanceled = false;
};

// Builds the message about the user lUserID holding database nDbHandle.
using t_vDbLockedString = void (*)(int32_t nDbHandle, int32_t lUserID, std::string& spString, bool bRetry);

// Waits until the lock is granted or the process-wide cancel flag is set.
class TProgressBarWaitingForLockHandler : public TBaseEmptyWaitingForLockHandler {
public:
    explicit TProgressBarWaitingForLockHandler(t_vDbLockedString Callback) : FDbLockedStringCallBack(Callback) {}
    ~TProgressBarWaitingForLockHandler() override;
    void SendWaitingForDb(int32_t nDbHandle, int32_t lUserID) override;
    bool GetWaitingCanceled() override;

protected:
    t_vDbLockedString FDbLockedStringCallBack;
    bool FWaiting = false;
};

// The database layer's locked-user message routine given to the progress handlers this unit
// makes; none until it installs one. Returns the previous one.
t_vDbLockedString SetStdDbLockedStringCallBack(t_vDbLockedString CallBack) noexcept;

// The process-wide "waiting cancelled" flag of the progress handler: false at load; only the
// embedding program (and tests) set it, to end a wait on a holder that is gone.
void SetLockWaitingCanceled(bool Value) noexcept;
bool LockWaitingCanceled() noexcept;

class TStdDb;

struct IStdDBConnector : IInterface {
    static constexpr GUID iid{};  // the interface has no identifier
    virtual TStdDb* GetDatabase() = 0;
    virtual void SetDatabase(TStdDb* Value) = 0;
    virtual bool IsConnected() = 0;

protected:
    ~IStdDBConnector() = default;
};

// Holds the database without a count; the database clears it when it goes.
class TStdDBConnector final : public TInterfacedImpl<IStdDBConnector> {
public:
    TStdDb* GetDatabase() override { return FDatabase; }
    void SetDatabase(TStdDb* Value) override { FDatabase = Value; }
    bool IsConnected() override { return FDatabase != nullptr; }

private:
    TStdDb* FDatabase = nullptr;
};

struct coStdDBConnector {
    static ComPtr<IStdDBConnector> Create(TStdDb* ADatabase);
};

// Flushes the file with retries for kFlushDbRetryMs; 0 (state marked flushed; also for a
// closed file). When the flush keeps failing the user is asked to try again; No ends the
// process through the exit hook with kFlushDbExitCode.
int32_t FlushDbFile(TStdDbData& aData);

// The unit's start-up (installs the progress handler as DoLockingStream's handler) and
// shut-down (removes it, frees the registry). Never throw.
void StdDbInitialization() noexcept;
void StdDbFinalization() noexcept;

}  // namespace kw

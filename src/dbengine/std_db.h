// The database object (TStdDb): one data and key file of a kind in a folder as the tables
// reach it; the per-process shared state of an open file (TStdDbData) and its registry, the
// database write lock with retries and lock-wait feedback, the temporary write lock of a single
// record write, the lock-wait handlers, the database connector, the database locker, the flush
// with retry and the conversion run. Used on the kernel's one thread.
//
// Who calls whom: the tables (the table core c_StdTbCore and the table layer) and the database
// provider (c_StdDBProvider) call the database object; it calls down only: record I/O (io_Q32),
// the kernel seam (StdDbKernel.h) and the kernel, the control file (c_ControlStream), the record
// cache and undo. It reaches a table through the abstract table (TStdTB) and the cached casts of
// StdTbCast.h, its own info table through NewInfoTable (made by tb_Info.cpp), and the provider
// through StdDbProviderAccess.h and the hooks the provider installs (SetStdDbDataGoingNotifier).
// Its implementation files are std_db.cpp (shared state, lock-wait handlers, flush) and
// std_db_object/open/locks/access/batch/check/structure.cpp; none includes a header of the table
// core, the tables or the provider.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "IWaitingForLock.h"
#include "Interfaces.h"
#include "QTypen.h"
#include "StdDbKernel.h"
#include "StdDbStructureReport.h"
#include "c_AvaDBType.h"
#include "c_AvaInterfaces.h"
#include "c_AvaSubjectImpl.h"
#include "c_ControlStream.h"
#include "c_DBFileCacheImpl.h"
#include "c_KwAvaClasses.h"
#include "kernel/DbKeyFile.h"

namespace kw {

inline constexpr int32_t kStdDbNoHandle = -1;
inline constexpr uint16_t kStdDbNoLockId = 65535;
// The kernel's lock-wait period (ms).
inline constexpr int32_t kStdDbLockWaitTimeoutMs = 5000;
// How long a read waits for another process's change of the files before it gives up (ms).
inline constexpr uint32_t kStdDbReadGateWaitMs = kStdDbLockWaitTimeoutMs;
// Rounds of "release, reload, ask again" before the lock loops give up with 4319.
inline constexpr int kStdDbReloadRounds = 10;
// Write locks held longer than this go to the debug output.
inline constexpr int64_t kStdDbLongLockMs = 1000;
inline constexpr char kStdDbLongLockText[] = "Database %s was locked for %d ms.";
// A read that gave up waiting for another process's change of the files.
inline constexpr char kStdDbReadGateText[] = "Database %s: a read gave up after waiting %d ms for another process's change.";
// An open the lock table refused for another reason than a kind without locking (no message:
// the open fails as the kind's refusal does).
inline constexpr char kStdDbLockEnterText[] = "Database %s: the lock table refused this process's entry (%d).";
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
    // The same cache borrowed, for the reads that consult it on every record; it lives as long as
    // this state.
    IDBFileCacheItem* RecordCache() const { return FRecordCache.get(); }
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

    // --- the files beside other processes (the key file's write gate, kernel/DbKernelGate.h) ---
    // Enters a read of the key file and the records it points to; nested reads only count. The
    // outermost one takes the write gate shared, waiting while another process changes the
    // files (at most kStdDbReadGateWaitMs: a writer may hold the gate through a whole database
    // lock, and may itself wait for a lock this process holds), and, unless this process is the
    // writer, drops the key file's cached nodes and the record cache when the files changed since
    // this process last looked: by their change generation (kernel/DbKernelGate.h), or without
    // one by the counters of the database's kind in the control file (also when they cannot be
    // read). With aOptimistic, a read that finds the generation even and as last seen runs without
    // the gate instead (*aOptimistic := the generation; KeyReadStands tells afterwards whether it
    // met no change); where asking the generation costs a call (DK_KeyGenerationCosts), it is
    // taken as last seen and only KeyReadStands asks, and the kind's counters as read once for
    // that generation serve the read's table-change checks. 0 when the read may run (also when
    // the gate cannot be taken for another reason than the wait: the read then runs unguarded, as
    // before there was one); 4319 when the wait ran out, and then the read is not entered.
    int32_t EnterKeyRead(uint64_t* aOptimistic = nullptr);
    void LeaveKeyRead();
    // Taken the write lock: notes the files' current change generation as seen (see LockDB).
    void NoteCurrentGeneration();
    // Whether the read now running saw the files whole: always inside the gate; for a read
    // without it, when the generation still is aGeneration.
    bool KeyReadStands(uint64_t aGeneration) const;
    // Ends a change of the files once it is on disk and its counters moved: outside a held
    // database lock the write gate goes (the change is complete), and the counters as they
    // stand become the ones this process has seen. Changes nothing when the gate is not held.
    // 0, or the code of a change that failed at its end: it was undone whole (iDK_WriteGateLeave).
    int32_t EndFileChange();
    // Publishes the change running under a held database lock: writes it out and gives the write
    // gate up (readers of other processes get in; the lock stays, and the next write takes the
    // gate again). aDurable: flushed to the disk first (FlushDbFile); else written out, and synced
    // by the gate's release as far as the write journal stops guarding it (the files are on the
    // disk before the journal is emptied). Changes nothing when the gate is not held. 0, or the
    // code of a change that could not be written out or committed: it was undone whole and the
    // gate given up all the same.
    int32_t PublishChanges(bool aDurable);
    // Gives up the change running under a held database lock (another database of the same unit
    // of work failed to publish): it is undone whole and the gate given up; the lock stays.
    void AbandonChanges();
    // Notes that the change running under the held gate failed (its counters could not be
    // moved): it is undone whole where the gate goes, never committed; a held database lock
    // reports it at its release.
    void FailChange();
    // Whether another process changed the files since this process last changed them itself.
    bool ChangedElsewhereSinceOwnChange() const { return FForeignChanges != FForeignChangesAtOwnChange; }

    TControlList& ControlList() { return *FControlList; }
    ISubject* Subject() const { return FSubject.get(); }
    int32_t DBHeaderVersion = 0;
    int32_t ReadDbVersion = 0;
    double DateOfCreation = 0;

private:
    ~TStdDbData() override;
    void BeforeDestruction() override;
    // The write gate given up once this process's change is on disk (EndFileChange); 0, or the
    // code of a change undone at the release (what this process holds of the files is then
    // taken as stale).
    int32_t LeaveWriteGate();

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
    int32_t FKeyReads = 0;
    int32_t FKeyReadHandle = kStdDbNoHandle;
    bool FKeyReadOptimistic = false;
    uint64_t FSeenGeneration = 0;
    bool FGenerationSeen = false;
    TKindRevisions FSeenRevisions{};
    bool FRevisionsSeen = false;
    // The kind's counters as the read through the gate that runs now found them (no writer can
    // move them while it runs); valid until it ends or this process writes.
    TKindRevisions FReadRevisions{};
    bool FReadRevisionsValid = false;
    uint64_t FForeignChanges = 0;
    uint64_t FForeignChangesAtOwnChange = 0;
};

// A read of the key file and the records it points to, seen whole beside other processes'
// changes (TStdDbData::EnterKeyRead), from Enter to the end of the scope.
class TStdDbKeyRead {
public:
    TStdDbKeyRead() = default;
    ~TStdDbKeyRead()
    {
        if (data_) data_->LeaveKeyRead();
    }
    TStdDbKeyRead(const TStdDbKeyRead&) = delete;
    TStdDbKeyRead& operator=(const TStdDbKeyRead&) = delete;

    // Enters the read on the shared state of an opened database; nothing without one, nothing
    // on a second call. aOptimistic: it may run without the gate (see EnterKeyRead). 0, or 4319
    // when another process's change kept the files too long.
    int32_t Enter(TStdDbData* aData, bool aOptimistic = false)
    {
        if (data_ || !aData) return 0;
        generation_ = kNotOptimistic;
        const int32_t r = aData->EnterKeyRead(aOptimistic ? &generation_ : nullptr);
        if (r == 0) data_ = aData;
        return r;
    }
    // Whether the read saw the files whole (always for one inside the gate). A read without the
    // gate that did not is void: the caller reads again inside the gate.
    bool Stands() const { return !data_ || generation_ == kNotOptimistic || data_->KeyReadStands(generation_); }

private:
    static constexpr uint64_t kNotOptimistic = ~uint64_t{0};   // no generation is ever this odd value
    TStdDbData* data_ = nullptr;
    uint64_t generation_ = kNotOptimistic;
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
    const std::vector<TStdDbData*>& Items() const { return FItems; }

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


// --- the database object ---------------------------------------------------------------

class TTbInfo;  // tb_Info.h
struct IRebuildDbLogItem;

// The info table of a database (letter kTbInfoLetter, one record t_DbInfo): a table of the table
// core's kind that the database object makes for itself (EnsureInfoTable), owns, and reaches only
// as a table (TStdTB). Made by the info table's unit (tb_Info.cpp); registered with aDb.
TStdTB* NewInfoTable(IStdDB* aDb);

// The record-format version this program writes.
inline constexpr std::int32_t kStdDbCurrentVersion = 807;
// Key lengths of a database stay below this (a key record holds 91 bytes).
inline constexpr std::int32_t kStdDbMaxIndexSizeLimit = 90;
inline constexpr char kStdDbMaxIndexSizeText[] = "TStdDB.Create dbMaxIndexSize zu groß";
inline constexpr char kStdDbUnit[] = "std_db";
inline constexpr int kStdDbMaxIndexSizeLine = 1366;
// Location tag of an exception inside the observer notification.
inline constexpr char kStdDbObserverTag[] = "std_db(9662)";
// AddLogLine's line with time: time text, then the line.
inline constexpr char kStdDbLogLineFormat[] = "[%s] %s";
// The first letter and the number of table letters of a database.
inline constexpr char kStdDbFirstTable = 'A';
inline constexpr std::size_t kStdDbTableCount = 26;
// Table and database objects their holder owns (or holds one manual reference of), given back
// through ReleaseObject.
struct TReleaseObject {
    template <class T>
    void operator()(T* p) const
    {
        if (p) p->ReleaseObject();
    }
};
using TOwnedTable = std::unique_ptr<TStdTB, TReleaseObject>;

// Whether a byte is the letter of a table: 'A' .. 'Z'.
inline constexpr bool IsStdDbTableLetter(unsigned char c)
{
    return c >= static_cast<unsigned char>(kStdDbFirstTable) && c < kStdDbFirstTable + kStdDbTableCount;
}

// One database object. Lifetime is the explicit count of TNonRefCountedObject: make it with
// new, end it with ReleaseObject. Interface references (IStdDB, IObserver) do not keep it.
// Several objects may name one file; they then share one TStdDbData.
class TStdDb : public TNonRefCountedObject, public IStdDB, public IObserver {
public:
    // aDbMaxIndexSize must be below kStdDbMaxIndexSizeLimit (reported through the assertion
    // hook; a larger value is cut to the limit - 1 so that keys stay inside their records).
    TStdDb(const std::string& aFileName, const ComPtr<IAvaPathType>& aPathTyp, char aDbTyp, char aDbIndexCount,
           std::int32_t aDbMaxIndexSize);

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return TNonRefCountedObject::AddRef(); }
    uint32_t Release() override { return TNonRefCountedObject::Release(); }
    std::int32_t GetReferenceCount() const override { return TNonRefCountedObject::GetReferenceCount(); }
    void SetReferenceCount(std::int32_t Value) override { TNonRefCountedObject::SetReferenceCount(Value); }

    // The shared state going away (changes 1 and 3 from its subject) detaches this object.
    void Update(IInterface* Subject, std::uint8_t Change) override;

    // --- virtual operations in slot order ---
    // The virtual constructor: a new object of this object's class; the caller owns it.
    virtual TStdDb* Create(const std::string& aFileName, const ComPtr<IAvaPathType>& aPathTyp, char aDbTyp,
                           char aDbIndexCount, std::int32_t aDbMaxIndexSize);
    // A new object of this class with this object's settings in folder path; the caller owns it.
    virtual TStdDb* New(const std::string& path);
    virtual void Assign(TStdDb* aDB);
    bool GetRec(TStdTB* aTable) override;
    bool GetFirstRec(TStdTB* aTable) override;
    bool GetNextRec(TStdTB* aTable) override;
    bool GetLastRec(TStdTB* aTable) override;
    bool GetPreviousRec(TStdTB* aTable) override;
    bool GetFirstKey(TStdTB* aTable) override;
    bool GetNextKey(TStdTB* aTable) override;
    bool GetLastKey(TStdTB* aTable) override;
    bool GetPreviousKey(TStdTB* aTable) override;
    bool UpDateRec(TStdTB* aTable) override;
    bool InsertRec(TStdTB* aTable) override;
    bool DeleteRec(TStdTB* aTable) override;
    // Deletes the record of aTable's letter stored at lRecPos, in the frame of DeleteRec (write
    // lock, delete notice 3060 with the record's key '1', undo entry, caches). For records that
    // share their key '1' with another one: DeleteRec would take the key's first entry. False
    // when the position holds no record of the table or the engine refuses (LastError).
    bool DeleteRecAt(TStdTB* aTable, std::int32_t lRecPos);
    bool GetRecAbsolute(TStdTB* aTable) override;
    std::int32_t Lock(TStdTB* aTable) override;
    std::int32_t UnLock(TStdTB* aTable) override;
    std::int32_t LockDb(bool bDoMsg) override;
    std::int32_t UnLockDb() override;
    bool TableExist(TStdTB* aTable) override;

    // --- identity, accessors, registration, logging (std_db_object.cpp) ---
    char GetIndexCount() override { return cDbIndexCount; }
    std::int32_t GetMaxIndexSize() override { return nDBMaxIndexSize; }
    std::int32_t GetDbRecLen() override { return FDbRecLen; }
    std::int32_t GetDBVersion() override { return FCurrentDbVersion; }
    std::int32_t GetError() override { return iError; }
    std::int32_t GetIdZielWae() override { return FIdZielWae; }
    void GetRebuildDbLogItem(ComPtr<IInterface>& Value) override;
    void SetRebuildDbLogItem(const ComPtr<IInterface>& Value) override { FRebuildDbLogItem = Value; }
    bool GetRebuildUnique() override { return FRebuildUnique; }
    void SetRebuildUnique(bool Value) override { FRebuildUnique = Value; }
    void SetIdZielWae(std::int32_t Value) override { FIdZielWae = Value; }
    TStdTB* GetTable(char ATableType) override;
    void RegisterTable(TStdTB* ATable) override;
    void UnregisterTable(TStdTB* ATable) override;
    TStdTB* GetTableByRecord(void* ARecord) override;
    void EnsureInfoTable() override;
    std::string GetDbPath() override;
    char GetDbTyp() override { return FDbTyp; }
    IStdDBData* GetDbData() override;
    std::string GetDBFile() override { return FDbFile; }
    void SetDBFile(const std::string& Value) override;
    ComPtr<IAvaPathType> GetDBPathTyp() override;
    void SetDBPathTyp(const ComPtr<IAvaPathType>& Value) override { FDbPathTyp = Value; }
    bool GetForceRegistry() override { return FForceRegistry; }
    void SetForceRegistry(bool Value) override { FForceRegistry = Value; }
    bool GetStandardUserLocking() override { return FStandardUserLocking; }
    void SetStandardUserLocking(bool Value) override { FStandardUserLocking = Value; }
    TAvaDBFileTyp GetDbFileTyp() override;
    std::int32_t GetDBHeaderVersion() override;
    ComPtr<IStdDBConnector> GetConnector() override;
    void SetDbRecLen(std::int32_t Value) override;
    void AddLogLine(const std::string& aLine, bool bWithTime) override;
    std::int32_t GetLocked() override;
    bool GetDbOffen() override;
    t_WaeBetrag AssignCurrency(const t_WaeBetrag& AData) override;
    void CacheClear() override {}
    TStdDb* GetAsObject() override { return this; }

    // True only for another object whose shared state has the same kernel handle as ours.
    bool Equal(TStdDb* ADB);
    // Leaves the shared state (observer detached) without closing anything.
    void DisconnectDBData();
    // Forgets the shared state when it is aData (the provider's NotifyDatabase).
    void ResetData(TStdDbData* aData);
    // Whether the data file exists; a true answer is kept until folder or file name change.
    bool GetExists();
    void SetOnlyCurrencyIDAssign(bool Value) { FOnlyCurrencyIDAssign = Value; }

    // File names: folder with a trailing delimiter ("" for an empty folder), base name
    // (folder + file), the name the shared states are keyed by (base + ".Q" + kind), the data,
    // key and lock-table file (that name + "0", "1", "2"), and the folder's control file.
    std::string FolderWithDelimiter() const;
    std::string BaseName() const;
    std::string DbName() const;
    std::string DataFileName() const;
    std::string KeyFileName() const;
    std::string LockFileName() const;
    std::string ControlFileName() const;

    // The shared state, acquired (and observed) when there is none yet; never nullptr.
    TStdDbData* AcquireDbData();
    // The shared state or nullptr; acquires nothing.
    TStdDbData* DbDataObject() const { return FDbData; }
    // Ends this object's change of the files now (TStdDbData::EndFileChange) and gives aWritten,
    // or false when the change failed at its end: it was undone whole and GetError gives its code.
    bool EndFileChange(bool aWritten);
    // The info table, made by EnsureInfoTable; nullptr before. Defined by the info table's unit
    // (tb_Info.cpp), which knows its class.
    TTbInfo* InfoTable() const;

    // --- opening, closing, flushing (std_db_open.cpp) ---
    bool DbOpen(TStdTB* aTable) override;
    std::int32_t DbClose(bool bForce) override;
    void Flush() override;
    void SetDbPath(const std::string& Value) override;
    std::int32_t GetDbHandle() override;
    TDateTime GetCreateDate() override;
    void SetCreateDate(TDateTime Value) override;

    // --- locks (std_db_locks.cpp) ---
    bool OtherUserLocked() override;
    // A record lock on the table's current record: 0, or the code (-1 while a lock call runs).
    std::int32_t LockRecordCore(TStdTB* aTable, bool bExclusive);

    // --- record and key access (std_db_access.cpp) ---
    std::int32_t SeekKey(TStdTB* aTable, bool bFirst) override;
    std::int32_t StepKey(TStdTB* aTable, bool bForward) override;
    std::int32_t SeekRecord(TStdTB* aTable, bool bFirst) override;
    std::int32_t StepRecord(TStdTB* aTable, bool bForward) override;
    std::int32_t CompleteIndexKeys(TStdTB* aTable, t_paIndexes aIndexes) override;
    t_paIndexes NewIndexes() override;
    void FreeIndexes(t_paIndexes& aIndexes) override;
    std::int32_t ReadLastRecord(TStdTB* aTable) override;
    bool KeyMatch(TStdTB* aTable) override;
    std::int32_t iIO_KeysInsert(std::int32_t nDbHandle, void* pRecord, std::int32_t lRecPos) override;
    std::int32_t iIO_KeysInsert(std::int32_t nDbHandle, TStdTB* ATB, std::int32_t lRecPos) override;
    std::int32_t iIO_KeysDelete(std::int32_t nDbHandle, void* pRecord, std::int32_t lRecPos) override;
    // The table variant of the key removal (not part of IStdDB).
    std::int32_t iIO_KeysDelete(std::int32_t nDbHandle, TStdTB* ATB, std::int32_t lRecPos);
    bool DisableConcurrencyDetection() override;
    bool EnableConcurrencyDetection() override;
    // Drops the unheld cached nodes of the key file and clears the record cache; the reload's code.
    // While this process holds the database's write lock the nodes of its own key file stay (0):
    // nobody else writes the file, and the cache may hold changes not yet written.
    std::int32_t RefreshKeyCache(std::int32_t nDbHandle);
    // This process holds the database's write lock (a LockDb bracket of any object on the file):
    // the node cache of the key file is the current state, changes not yet written included, and
    // must not be reloaded.
    bool KeyCacheHeldCurrent() const;
    // Whether another process changed the table since this process last looked.
    bool IsTableChangeCheckNeeded(TStdTB* aTable);
    // Reads the record at lRecPos into aTable (record cache first when it is on); the code.
    std::int32_t ReadRecordAt(std::int32_t nDbHandle, char aTbTyp, std::int32_t lRecPos, TStdTB* aTable);
    // The record cache the reads consult (borrowed); nil while it is off.
    IDBFileCacheItem* RecordCacheInUse() const;
    // ReadRecordAt's read from the data file once the cache missed: reads, validates and puts the
    // record into the cache when it is on; the code.
    std::int32_t ReadRecordDirect(std::int32_t nDbHandle, char aTbTyp, std::int32_t lRecPos, TStdTB* aTable);
    // Removes the record at lRecPos with its keys and cache entry; aTable holds the stored record.
    std::int32_t DeleteRecordAt(std::int32_t nDbHandle, char aTbTyp, std::int32_t lRecPos, TStdTB* aTable);

    // --- batch operations (std_db_batch.cpp) ---
    std::int32_t GetBatchRecords(TStdTB* aTable) override;
    std::int32_t GetBatchRecordsEx(TStdTB* aTable) override;
    std::int32_t GetBatchMultiRecords(TStdTB* aTable) override;
    std::int32_t GetBatchRecordsFromKeys(TStdTB* aTable) override;
    std::int32_t UpdateBatchRecordsFromKeys(TStdTB* aTable) override;
    bool DeleteBatchRecords(TStdTB* aTable) override;
    std::int32_t GetBatchKeys(TStdTB* aTable) override;
    bool GetSequenceNumbers(TStdTB* aTable, std::vector<std::int32_t>* aList) override;
    // The records of aTable whose keys start with the table's filter key: the count, with
    // GetError 0; 0 with GetError the code when the database is not open or the read failed
    // (4319: another process's change kept the key file too long), never the count of a read
    // that did not happen.
    std::int32_t GetRecordCount(TStdTB* aTable) override;
    std::int32_t RecordCount(std::int32_t ADBHandle) override;

    // --- check, rebuild, conversion (std_db_check.cpp) ---
    std::int32_t CountTableKeys(std::int32_t aHandle) override;
    std::int32_t CheckDB() override;
    std::int32_t CheckDBEx(TStdDbLogList* aListe) override;
    // The structural check of the database's files (std_db_structure.cpp), taken under the
    // database's write lock, the database opened for it when it is not: 0 when the report holds
    // no finding, 4325 when it does, or the code of the open or lock.
    std::int32_t CheckStructure(TStdDbStructureReport& aReport) override;
    std::int32_t WaeCheckDB() override;
    std::int32_t WaeCheckDBEx(TStdDbLogList* aListe) override;
    std::int32_t RebuildDB() override;
    void IsToConvert(bool& bAllowed, bool& bNeeded, std::int32_t& iDbVersion) override;
    std::int32_t iIO_DbWaeConvert(std::int32_t& aDbHandle, char chDbType, const std::string& pszPath,
                                  const std::string& pszDbName, bool fWriteMode, std::uint16_t uOutput) override;
    bool fIO_VRecCheck(void* pRecord) override;
    std::int32_t DbRebuild(IStdDBData* ADBData, char chDbType, const std::string& pszPath,
                           const std::string& pszDbName, bool fWriteMode, std::uint16_t uOutput) override;
    std::int32_t InternalDbRebuild(std::int32_t& aDbHandle, char chDbType, const std::string& pszPath,
                                   const std::string& pszDbName, bool fWriteMode, std::uint16_t uOutput) override;
    std::int32_t GetFirstRecord(std::int32_t aHandle, std::uint8_t*& pRecord, std::int32_t& lSize) override;
    std::int32_t GetNextRecord(std::int32_t aHandle, std::uint8_t*& pRecord, std::int32_t& lSize) override;
    std::int32_t GetPureFirstRecord(std::int32_t aFileHandle, std::uint8_t*& pRecord, std::int32_t& lSize) override;
    std::int32_t GetPureNextRecord(std::int32_t aFileHandle, std::uint8_t*& pRecord, std::int32_t& lSize) override;

protected:
    ~TStdDb() override;
    // The destruction steps (connector cleared, closed, left the provider's list, buffers freed).
    void BeforeDestruction() override;
    // Stores a folder that differs from the current one and forgets the cached Exists.
    void StoreDbPath(const std::string& Value);

    std::int32_t FCurrentDbVersion = kStdDbCurrentVersion;
    std::string FDbFile;
    ComPtr<IAvaPathType> FDbPathTyp;
    char FDbTyp = 0;
    bool FRebuildUnique = false;
    ComPtr<IInterface> FRebuildDbLogItem;
    std::int32_t FIdZielWae = 0;
    std::int32_t FDbRecLen = -1;
    std::int32_t iError = 0;
    char cDbIndexCount = '1';
    std::int32_t nDBMaxIndexSize = 0;
    bool FForceRegistry = false;
    bool FStandardUserLocking = false;
    bool FOnlyCurrencyIDAssign = false;
    bool FExists = false;
    TStdDbData* FDbData = nullptr;
    std::uint32_t dwLastTick = 0;
    std::string FsDbPath;
    std::unique_ptr<t_DbInfo> FPVersionInfo;
    TStdTB* TbInfo = nullptr;  // owned: the info table (NewInfoTable)
    std::int32_t FCurrentFilePos = 0;
    bool bExclusiveDenied = false;
    TStdDbLogList* FLog = nullptr;  // not owned
    bool bInLockDB = false;
    bool bInUnLockDB = false;
    std::array<TStdTB*, kStdDbTableCount> FTables{};
    ComPtr<IStdDBConnector> FConnector;

private:
    // --- private helpers of the identity and registration unit (std_db_object.cpp) ---
    void FreeInfoTable();
    // The registered table of a letter; nullptr for none and for a byte that is no table letter.
    TStdTB* TableOfLetter(std::uint8_t aLetter) const;

    // --- private helpers of opening and closing (std_db_open.cpp) ---
    // The administrator's open of a file the kind's open routine refused: the kernel's code.
    std::int32_t ReopenWithoutKindCheck(std::int32_t& handle);
    // The one info record of a new database (version, creation time): record I/O's code.
    std::int32_t WriteInfoRecord(std::int32_t handle);
    // Whether the opening sequence takes the database lock (clip folder, current object folder).
    bool MustLockAtOpen();
    // Undoes a failed opening sequence: file closed, no lock id, reference released, state freed.
    void AbandonOpen(TStdDbData* data);
    // What the first opener of a database learns before the open (the lock file left behind by
    // users that ended without leaving), and whether the opened key file may be written on.
    struct TFirstUse {
        bool FirstUser = false;   // no other process works with the database
        bool WriterDied = false;  // and one of its last users died inside a write
    };
    TFirstUse InspectFirstUse();
    // The look at the lock file itself: an unused one is read and deleted.
    TFirstUse InspectLeftoverLockFile();
    bool KeyFileSoundForFirstUse(std::int32_t handle, const TFirstUse& use);

    // --- private helpers of the locks (std_db_locks.cpp) ---
    // The write lock's take or release (op on the shared state) after DbOpen; bGuard keeps the
    // open from running the lock again. 717 when the database cannot be opened.
    template <class Op>
    std::int32_t DatabaseLockCall(bool& bGuard, Op op);

    // --- private helpers of record and key access (std_db_access.cpp) ---
    // The handle of the shared state, kStdDbNoHandle without one.
    std::int32_t OpenHandle() const;
    // The search prefix of the table's filter key (cut at its first empty field and at the key
    // length): 0 or 4609.
    std::int32_t FilterKey(TStdTB* aTable, Dbt_Key& aKey);
    // The whole key of one index of the table's current record with the record's position, cut
    // at the key length: 0, 4609 or the key builder's code.
    std::int32_t RecordKey(TStdTB* aTable, char aIndex, Dbt_Key& aKey);
    // Whether aFound lies in the filter range of the table's last record; aCode: the key
    // builder's code.
    bool MatchesLastFilter(TStdTB* aTable, const Dbt_Key& aFound, std::int32_t& aCode);
    // The key (with position) next to the current record's key inside the filter range.
    std::int32_t StepFromRecord(TStdTB* aTable, bool bForward, Dbt_Key& aKey);
    // Result keys and position of the key walks from the filter slot's found key.
    std::int32_t ResultKeys(TStdTB* aTable, t_paIndexes aIndexes);
    // The common frame of the positioning operations: open, change check, core with one retry.
    bool Positioned(TStdTB* aTable, bool bChangeCheck, std::int32_t (TStdDb::*aCore)(TStdTB*, bool), bool bArg);
    // iError := aResult; after a successful write the caches are refreshed and the change counted.
    bool Written(TStdTB* aTable, std::int32_t aResult);
    // The stored key of index '1' of the table's record with its position: 0, 4627 or a code.
    std::int32_t FindPrimaryKey(std::int32_t nDbHandle, TStdTB* aTable, Dbt_Key& aKey);
    std::int32_t UpdateRecordCore(std::int32_t nDbHandle, char aTbTyp, std::uint16_t uLockId, TStdTB* aTable);
    std::int32_t DeleteRecordCore(std::int32_t nDbHandle, char aTbTyp, std::uint16_t uLockId, TStdTB* aTable);
    // The delete of DeleteRecordCore at a known position; aKey is the record's key '1' for the
    // notice, empty to take it from the stored record.
    std::int32_t DeleteAtPosition(std::int32_t nDbHandle, char aTbTyp, std::int32_t lRecPos, std::string aKey,
                                  TStdTB* aTable);
    // Announces the deletion of the record with key '1' aKey to the main window.
    void NotifyDeletion(char aTbTyp, const Dbt_Key& aKey);
    void NotifyDeletion(char aTbTyp, const std::string& aKeyText);

    // --- private helpers of the batch operations (std_db_batch.cpp) ---
    // The start of the batch calls: open (717 when the database cannot be opened), flush a shared
    // state that must be flushed (the flush's code on failure), enter aRead (a reading batch)
    // and, with bChangeCheck, refresh the caches when another process changed the table. 0 when
    // the batch may run.
    std::int32_t BatchStart(TStdTB* aTable, bool bChangeCheck, TStdDbKeyRead* aRead);
    // BatchStart, then the count of the count prefix into BatchBufferCount (5904 for none, the
    // count's own code when it failed) and the range pattern of the table's record into aPattern:
    // 0 when a counted buffer may be filled.
    std::int32_t CountedBatchStart(TStdTB* aTable, std::int32_t& aCount, Dbt_Key& aPattern, TStdDbKeyRead& aRead);

    // --- private helpers of check, rebuild and conversion (std_db_check.cpp) ---
    // One conversion or rebuild: handles, versions, names and the tables it made.
    struct TRepairRun;
    // Takes one record read by a key walk (image, size); false ends the walk with failure.
    using TRepairRecordSink = std::function<bool(const std::uint8_t*, std::int32_t)>;
    // The next record at FCurrentFilePos of an OS file, free blocks stepped over: 0, 4320 at the
    // end of the file or when a read fails, 4325 at damage (a length the file cannot hold, a
    // record shorter than aHeaderSize, a letter outside 'A'..'Z').
    std::int32_t ScanBlock(std::int32_t aFileHandle, std::int32_t aHeaderSize, std::uint8_t*& pRecord,
                           std::int32_t& lSize);
    // Whether a scan that ended with aCode read the whole file.
    bool ScanReachedEnd(std::int32_t aFileHandle, std::int32_t aCode) const;
    // The record at a position of a kernel handle's data file (no free block stepped over).
    std::int32_t ReadRawAt(std::int32_t aHandle, std::int32_t aPosition, std::uint8_t*& pRecord, std::int32_t& lSize);
    void RebuildUserNumbers(std::int32_t& aSource, std::int32_t& aTarget);
    std::int32_t LockRebuildTarget(std::int32_t aHandle, std::uint16_t aLockId);
    bool CloseRebuildTarget(std::int32_t aHandle, std::uint16_t aLockId, bool aWithFlush);
    bool DeleteDbFiles(const std::string& aName);
    bool RecreateRebuildTarget(const std::string& aName, std::int32_t& aHandle, std::uint16_t& aLockId);
    // Puts a rebuilt or converted database's files (aFrom) in the place of the database's
    // (aTo): the old key file set aside under its own name and kKeyFileAsideSuffix, the data
    // file replaced, the new key file moved in, the aside deleted. True when all of it is done.
    // A data file that cannot be replaced gets its key file back; one replaced keeps the new.
    bool MoveDbFiles(const std::string& aFrom, const std::string& aTo, char aKind);
    // Ends a swap of MoveDbFiles that stopped half-way (a failed call, a killed process) before
    // the database opens: a key file set aside goes back beside a data file of an older
    // generation (the new one never came: a rebuild could not read the old records) and is
    // deleted otherwise (the new data file came, or the rebuild at the open reads it).
    void FinishKeyFileSwap();
    ComPtr<IRebuildDbLogItem> RebuildLogItem(const std::string& aDataFile);
    void RepairNote(TRepairRun& aRun, const std::string& aText);
    void NoteScanStop(TRepairRun& aRun, std::int32_t aCode);
    void LoadTableRecord(TStdTB& aTable, const std::uint8_t* pRecord, std::int32_t lSize);
    // Counts the source's records by letter in one scan into aRun (once per run).
    void CountSourceRecords(TRepairRun& aRun);
    // The source's records: the scan's count when it read the whole file, else the kernel's.
    std::int32_t SourceRecordCount(TRepairRun& aRun);
    void CreateTablesOfLetters(TRepairRun& aRun);
    void FreeCreatedTables(TRepairRun& aRun);
    std::vector<char> KeyPassOrder() const;
    std::int32_t InsertInto(std::int32_t aHandle, TStdTB& aTable);
    bool WalkLetterKeys(TRepairRun& aRun, char aLetter, const TRepairRecordSink& aOnRecord);
    bool ConvertOneRecord(TRepairRun& aRun, TStdTB& aTable);
    bool ConvertByRecords(TRepairRun& aRun, std::int32_t aExpected);
    bool ConvertByKeys(TRepairRun& aRun, std::int32_t aExpected);
    bool RebuildOneRecord(TRepairRun& aRun, const std::uint8_t* pRecord, std::int32_t lSize, TStdTB* aTable);
    std::int32_t FindUniqueKey(std::int32_t aHandle, TStdTB& aTable, std::string& aKeyText);
    std::int32_t ReplaceRecord(std::int32_t aHandle, TStdTB& aTable, std::int32_t aPosition);
    bool RebuildByRecords(TRepairRun& aRun);
    bool RebuildByKeys(TRepairRun& aRun);
    bool RunRepairPass(TRepairRun& aRun, bool aByKeys, std::int32_t aExpected);
    std::int32_t RunRepair(TRepairRun& aRun, std::int32_t& aHandle, std::uint16_t aSharedLockId);
    std::int32_t ConvertDatabase(std::int32_t& aHandle, char aKind, const std::string& aDataFile,
                                 const std::string& aBaseName);
    void DropRepairState();
    // Whether the key file holds exactly the keys the records of every letter with a table build
    // (each at its record's position), and the scan of the data file reaches its end. False on
    // any difference and on a fatal stop of the key engine. Reads only (std_db_structure.cpp).
    bool KeyFileMatchesRecords(std::int32_t aHandle);

    // --- private helpers of the structural check (std_db_structure.cpp) ---
    // The blocks, record keys, key file entries and free blocks of one check.
    struct TStructureWalk;
    // The whole check of an open kernel handle into aReport; aKeyFileWritten: every changed node
    // of the key file is on disk, so node 0's count can be held against the file's length.
    void CheckStructureOf(std::int32_t aHandle, TStdDbStructureReport& aReport, bool aKeyFileWritten);
    void WalkDataFile(std::int32_t aHandle, TStdDbStructureReport& aReport, TStructureWalk& aWalk);
    void WalkKeyFile(std::int32_t aHandle, TStdDbStructureReport& aReport, TStructureWalk& aWalk);
    // Runs aCall with FLog set to aListe, and FLog nil again afterwards (also when it raises).
    std::int32_t WithLog(TStdDbLogList* aListe, std::int32_t (TStdDb::*aCall)());
    void CurrencyPass(bool aSkipInfoAndEmpty);
    // The smallest record of the file the OS-handle scan reads (set by GetPureFirstRecord).
    std::int32_t FScanHeaderSize = 5;
    // What a scan read ahead of its position: the file's descriptor and length at the scan's
    // start, and one large read of it from Start on. A scan reads the file in these chunks instead
    // of two seeks and reads per record; GetFirstRecord and GetPureFirstRecord start it afresh.
    struct TScanWindow {
        std::int32_t Fd = -1;
        std::int64_t FileSize = -1;
        std::int64_t Start = 0;
        std::vector<std::uint8_t> Bytes;
    };
    TScanWindow FScanWindow;
    // Count bytes at aPosition of the scanned file, through the window: true when all came.
    bool ScanRead(std::int32_t aFileHandle, std::int64_t aPosition, void* aBuffer, std::int32_t aCount);
    // The scanned file's length, asked once per scan: -1 when it cannot be had.
    std::int64_t ScanFileSize(std::int32_t aFileHandle);
    void StartScan();
    // The pattern MatchesLastFilter built last and everything it was built from: the steps of a
    // walk test their keys against the same last record, so it is built once per walk.
    struct TLastFilterPattern {
        TStdTB* Table = nullptr;
        const std::type_info* Type = nullptr;
        char Filter = 0;
        char Letter = 0;
        char IndexCount = 0;
        std::int32_t MaxIndexSize = 0;
        std::int32_t VarRecLen = 0;
        std::int32_t Needed = 0;
        std::int32_t Code = 0;
        std::vector<std::uint8_t> Record;
        Dbt_Key Pattern{};
    };
    TLastFilterPattern FLastFilter;
};

// The locked-user text of a lock-wait handler (t_vDbLockedString): text 1455, or text 46224
// with the database and the user holding its lock.
void LockUserText(std::int32_t nDbHandle, std::int32_t lUserID, std::string& spString, bool bRetry);
// A progress lock-wait handler with LockUserText, and a handler that gives up at once.
ComPtr<IWaitingForLock> CreateProgressWaitingForLock();
ComPtr<IWaitingForLock> CreateEmptyWaitingForLock();
// Fills aList with the users of the folder's control file (open stream, or the file read
// once); clears it when there is neither. Nothing for nullptr.
void GetControlStreamUsers(const std::string& aFolder, std::vector<std::string>* aList);

// Holds the write lock of a database taken by someone else's LockDb on its behalf.
class TDatabaseLocker final : public TInterfacedImpl<IDatabaseLocker> {
public:
    explicit TDatabaseLocker(const ComPtr<IStdDB>& ADB);
    ~TDatabaseLocker() override;
    void SetDB(const ComPtr<IStdDB>& Value) override;
    ComPtr<IStdDB> GetDB() override;
    void Lock() override;
    void ReleaseLocks() override;

private:
    [[maybe_unused]] bool FLocked = false;  // read by the lock bodies
    ComPtr<IStdDB> FDB;
};

struct CoDatabaseLocker {
    // A locker over ADB; a nil database fails the assertion hook.
    static ComPtr<IDatabaseLocker> Create(const ComPtr<IStdDB>& ADB);
};

using TOwnedDb = std::unique_ptr<TStdDb, TReleaseObject>;

// Ends the database object's change of the files when the scope ends, after the write counted
// its change (TStdDbData::EndFileChange).
class TStdDbFileChange {
public:
    explicit TStdDbFileChange(TStdDb& aDb) : db_(aDb) {}
    ~TStdDbFileChange()
    {
        if (!ended_)
            if (TStdDbData* data = db_.DbDataObject()) data->EndFileChange();
    }
    // Ends the change before the scope does, so that a change undone at its end is reported:
    // aWritten, or false then (the database object's error is the code).
    bool End(bool aWritten)
    {
        ended_ = true;
        return db_.EndFileChange(aWritten);
    }
    TStdDbFileChange(const TStdDbFileChange&) = delete;
    TStdDbFileChange& operator=(const TStdDbFileChange&) = delete;

private:
    TStdDb& db_;
    bool ended_ = false;
};

// --- the conversion run (std_db_check.cpp) --------------------------------------------------
// A conversion or rebuild of a database object is one run of the process (one at a time, on the
// kernel's thread). The run takes its time from the clock, which the table core's record
// conversion (std_tb_convert.cpp) stamps into the records it converts, and holds the conversion
// buffer the table core converts records in (growing it as records need). A run is begun and
// ended by the table base's class methods TStdTB::BeginConversion and EndConversion: an
// embedding program calls them itself, the database object's runs through
// TStdTbConversionScope. Between them the table core only reads and grows the state
// (TStdTbCore::ConversionTime, ConversionBufferSize).

// The conversion buffer's size when a run begins.
inline constexpr std::size_t kStdTbConversionBufferSize = 16384;

struct TStdDbConversionRun {
    std::unique_ptr<std::uint8_t[]> Buffer;
    std::size_t Size = 0;
    TDateTime Time = 0;  // 0 outside a run
};
// The process's one state.
TStdDbConversionRun& StdDbConversionRun() noexcept;

// Brackets a conversion run with TStdTB::BeginConversion and EndConversion: the start allocates
// the conversion buffer (kStdTbConversionBufferSize bytes) unless it exists and takes the run's
// time from the clock; the end frees the buffer and sets the time to 0.
class TStdTbConversionScope {
public:
    TStdTbConversionScope();
    ~TStdTbConversionScope();
    TStdTbConversionScope(const TStdTbConversionScope&) = delete;
    TStdTbConversionScope& operator=(const TStdTbConversionScope&) = delete;
};

// --- the temporary write lock of a single record write (std_db_locks.cpp) -------------------
// Record I/O (io_Q32) writes one record; these bracket such a write with the database write lock
// over the record's lock key, waiting with the progress handler that names the user holding it.
// Used by the record access and batch operations of the database object and by the embedding's
// writers.

// The code IO_RunRecordWrite closes a write with when the write raised (any code but 0 would
// do: it only makes IO_EndRecordWrite release without asking for a result).
inline constexpr std::int32_t kIoWriteAborted = -1;

// Opens a write of the table's current record: 4611 when the handle is not open for writing
// (or the kernel's code for a bad handle); then, unless the database is locked or the table
// holds its own lock, takes the database write lock over the record's lock key (progress
// wait handler): 4625 when another user holds the record, another refusal's code. On 0,
// aTempLock tells whether the lock was taken.
std::int32_t IO_BeginRecordWrite(std::int32_t nDbHandle, std::uint16_t uLockId, TStdTB* aTable, bool& aTempLock);
// Closes it: with a temporary lock flushes the handle and releases the lock. Returns aCode when
// it is not 0; else the flush's code when the flush failed (the lock released all the same),
// else the release's code.
std::int32_t IO_EndRecordWrite(std::int32_t nDbHandle, std::uint16_t uLockId, bool aTempLock, std::int32_t aCode);

// Runs aWrite (returning a code) between IO_BeginRecordWrite and IO_EndRecordWrite; the lock is
// released on every path, an exception from aWrite included (it propagates).
template <class TWrite>
std::int32_t IO_RunRecordWrite(std::int32_t nDbHandle, std::uint16_t uLockId, TStdTB* aTable, TWrite&& aWrite)
{
    bool tempLock = false;
    if (const std::int32_t rc = IO_BeginRecordWrite(nDbHandle, uLockId, aTable, tempLock)) return rc;
    std::int32_t rc = 0;
    try {
        rc = aWrite();
    } catch (...) {
        IO_EndRecordWrite(nDbHandle, uLockId, tempLock, kIoWriteAborted);
        throw;
    }
    return IO_EndRecordWrite(nDbHandle, uLockId, tempLock, rc);
}

// Deletes the BatchBufferCount images of the table's BatchBuffer under a temporary write lock
// (unless the database or table is locked), with undo items while undo is active. 0 or the
// code of the first failing record (std_db_batch.cpp).
std::int32_t iIO_BatchDelete(std::int32_t nDbHandle, char aTbTyp, TStdTB* aTable, std::uint16_t uLockId);

}  // namespace kw

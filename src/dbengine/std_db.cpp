#include "std_db.h"

#include <algorithm>
#include <atomic>

#include "Clock.h"
#include "DebugOutput.h"
#include "ErrorClasses.h"
#include "Format.h"
#include "KWdebug.h"
#include "KwFileStream.h"
#include "ProcessExit.h"
#include "QUtils.h"
#include "QUtils_Files.h"
#include "QUtils_Locking.h"
#include "QUtils_Modul.h"
#include "QVars.h"
#include "SamePath.h"
#include "SameText.h"
#include "SysErrorMessage.h"
#include "TextCodec.h"
#include "WinError.h"
#include "c_KwIniFiles.h"
#include "c_MachineConfig.h"
#include "c_SystemInfo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelKeys.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbWriteJournal.h"
#include "kernel/DbKernelRecords.h"
#include "kernel/DbKeyFile.h"

namespace kw {
namespace {

// The whole database: the write lock covers every area.
constexpr char kWholeDatabaseArea[] = "";

TStdDbDataGoingNotifier g_goingNotifier = nullptr;
t_vDbLockedString g_lockedString = nullptr;
std::atomic<bool> g_waitingCanceled{false};
TStdDbDatas* g_datas = nullptr;

void AnnounceGoing(TStdDbData* aData)
{
    if (g_goingNotifier) g_goingNotifier(aData);
}

ComPtr<IWaitingForLock> MakeWaitingHandler(bool progress)
{
    if (progress) return ComPtr<IWaitingForLock>(new TProgressBarWaitingForLockHandler(g_lockedString));
    return ComPtr<IWaitingForLock>(new TBaseEmptyWaitingForLockHandler());
}

bool IsReloadCode(int32_t r) { return r == DKE_CacheFlushRepeat || r == DKE_CacheFlushRepeat2; }

void UpdateRegistry()
{
    if (g_datas) g_datas->Update();
}

}  // namespace

bool DbDiagnosticsEnabled = false;

TStdDbDataGoingNotifier SetStdDbDataGoingNotifier(TStdDbDataGoingNotifier Notifier) noexcept
{
    return std::exchange(g_goingNotifier, Notifier);
}

t_vDbLockedString SetStdDbLockedStringCallBack(t_vDbLockedString CallBack) noexcept
{
    return std::exchange(g_lockedString, CallBack);
}

void SetLockWaitingCanceled(bool Value) noexcept { g_waitingCanceled.store(Value); }
bool LockWaitingCanceled() noexcept { return g_waitingCanceled.load(); }

// --- TStdDbData ------------------------------------------------------------------------

TStdDbData::TStdDbData(const std::string& aFileName) : FDbFile(aFileName)
{
    FControlList = std::make_unique<TControlList>(static_cast<IControlListOwner*>(this));
    FSubject = ComPtr<ISubject>(new TAvaSubject(static_cast<IStdDBData*>(this)));
    FRecordCache = CoDBFileCacheItem::Create();
    RegisterValidObject(static_cast<const TStdDbData*>(this), TValidObjectKind::DatabaseData);
}

TStdDbData::~TStdDbData() { UnregisterValidObject(static_cast<const TStdDbData*>(this)); }

void TStdDbData::BeforeDestruction()
{
    FControlList.reset();
    FTables.clear();
    // The observers (database objects) drop their pointers to this state.
    ComPtr<IStdDBData> self(static_cast<IStdDBData*>(this));
    try {
        FSubject->Notify(kChangeOwnerDestroyed);
    } catch (...) {
        // No exception leaves the destruction.
    }
}

HRESULT TStdDbData::QueryInterface(const GUID& riid, void** obj)
{
    if (obj && SameGuid(riid, ISubject::iid)) {
        *obj = FSubject.get();
        FSubject->AddRef();
        return S_OK;
    }
    return QueryInterfaceOver<IStdDBData>(this, riid, obj);
}

void TStdDbData::SetnDbLockCount(int32_t Value)
{
    FDbLockCount = Value;
    UpdateRegistry();
}

int32_t TStdDbData::EnterKeyRead(uint64_t* aOptimistic)
{
    if (FKeyReads > 0 || FDbHandle == kStdDbNoHandle) {
        ++FKeyReads;
        return 0;
    }
    // Where asking the generation costs a call of the file layer (DK_KeyGenerationCosts: a folder
    // that machines share), the generation this process saw last is taken as the one now, and a
    // read without the gate asks once, at its end (KeyReadStands): what it read stands when the
    // generation is still that one, as no write can have begun and ended meanwhile.
    uint64_t generation = 0;
    const bool costs = DK_KeyGenerationCosts(FDbHandle);
    bool current = false;
    if (FGenerationSeen && costs) {
        generation = FSeenGeneration;
        current = true;
    } else if (FGenerationSeen) {
        current = DK_KeyGeneration(FDbHandle, generation) && generation == FSeenGeneration;
    }
    // Under this process's write lock nobody else changes the files: after this process published
    // a change of its own (a slice of a unit of work, DbWorkUnit.h) and while the generation
    // is still the one it left, a read needs no gate.
    if (FDbLockCount > 0 && current) {
        ++FKeyReads;
        return 0;
    }
    if (aOptimistic && current && FDbLockCount == 0 && !DK_WriteGateHeld(FDbHandle)) {
        ++FKeyReads;
        FKeyReadOptimistic = true;
        DK_SetKeyReadsMayMeetWrites(true);
        *aOptimistic = generation;
        // Where a call costs a round trip, the kind's counters are read once per generation (the
        // kind's tables are this database's: a write of them moves its generation too), and a
        // read that stands met no write.
        if (costs) {
            if (!FRevisionsSeen && FControlList)
                FRevisionsSeen = FControlList->KindRevisions(FControlList->DBTyp(), FSeenRevisions);
            FReadRevisions = FSeenRevisions;
            FReadRevisionsValid = FRevisionsSeen;
        }
        return 0;
    }
    const int32_t gate = iDK_ReadGateEnter(FDbHandle, kStdDbReadGateWaitMs);
    if (gate == ERROR_LOCK_VIOLATION) {
        iDK_ReadGateLeave(FDbHandle);
        OutputDebugString(Format(kStdDbReadGateText, {FDbFile, static_cast<int32_t>(kStdDbReadGateWaitMs)}));
        return DKE_SharingConflict;
    }
    if (gate != 0) {
        // The gate could not be asked at all (a lock the file system refuses): no read goes
        // unguarded.
        iDK_ReadGateLeave(FDbHandle);
        return DKE_FileIoError;
    }
    ++FKeyReads;
    FKeyReadHandle = FDbHandle;
    // The writer's own view is the current one.
    if (FDbLockCount > 0 || DK_WriteGateHeld(FDbHandle)) return 0;
    bool unchanged;
    TKindRevisions now{};
    bool readable = true;
    // Asked again inside the gate (with the journal's generation: as the gate's entry read it): no
    // writer is inside now, and what a writer that died inside left was undone on the way in (the
    // generation moved on then).
    const bool hasGeneration = DK_KeyGeneration(FDbHandle, generation);
    if (hasGeneration) {
        unchanged = FGenerationSeen && generation == FSeenGeneration;
    } else {
        readable = FControlList && FControlList->KindRevisions(FControlList->DBTyp(), now);
        unchanged = readable && FRevisionsSeen && now == FSeenRevisions;
        FReadRevisions = now;
        FReadRevisionsValid = readable;
    }
    if (unchanged) return 0;
    StdDbKernel().FileReload(static_cast<uint16_t>(FDbHandle), 0);
    if (FRecordCache) FRecordCache->Clear();
    if (FGenerationSeen || FRevisionsSeen) ++FForeignChanges;
    if (hasGeneration) {
        FSeenGeneration = generation;
        FGenerationSeen = (generation & 1) == 0;
        // Counters seen before are no sign of anything should the generation ever be missing.
        FRevisionsSeen = false;
    } else {
        FSeenRevisions = now;
        FRevisionsSeen = readable;
    }
    return 0;
}

void TStdDbData::NoteCurrentGeneration()
{
    // The lock emptied the record cache (and the kernel's lock reloaded the key nodes, again
    // here for a changed generation): this process now holds what the files hold, and nobody
    // else changes them until the release. Noting the generation here lets the reads under the
    // lock go without the read gate (two lock calls each) from the start, not only after this
    // process's first publication. An odd generation (a writer died inside its write) is left to
    // the next read, which undoes that write inside the gate.
    // Where asking the generation costs a read, the kernel's lock did not look at the key nodes:
    // without a generation they are dropped here.
    uint64_t generation = 0;
    if (!DK_KeyGeneration(FDbHandle, generation)) {
        FGenerationSeen = false;
        if (DK_KeyGenerationCosts(FDbHandle)) StdDbKernel().FileReload(static_cast<uint16_t>(FDbHandle), 0);
        return;
    }
    if ((generation & 1) != 0) return;
    if (FGenerationSeen && generation == FSeenGeneration) return;
    StdDbKernel().FileReload(static_cast<uint16_t>(FDbHandle), 0);
    if (FGenerationSeen || FRevisionsSeen) ++FForeignChanges;
    FSeenGeneration = generation;
    FGenerationSeen = true;
}

void TStdDbData::LeaveKeyRead()
{
    if (FKeyReads == 0 || --FKeyReads > 0) return;
    FReadRevisionsValid = false;
    if (FKeyReadOptimistic) {
        FKeyReadOptimistic = false;
        DK_SetKeyReadsMayMeetWrites(false);
        return;
    }
    if (FKeyReadHandle != kStdDbNoHandle) iDK_ReadGateLeave(FKeyReadHandle);
    FKeyReadHandle = kStdDbNoHandle;
}

bool TStdDbData::KeyReadStands(uint64_t aGeneration) const
{
    uint64_t now = 0;
    return FDbHandle != kStdDbNoHandle && DK_KeyGeneration(FDbHandle, now) && now == aGeneration;
}

int32_t TStdDbData::EndFileChange()
{
    if (FDbHandle == kStdDbNoHandle || FDbLockCount > 0 || !DK_WriteGateHeld(FDbHandle)) return 0;
    return LeaveWriteGate();
}

int32_t TStdDbData::PublishChanges(bool aDurable)
{
    if (FDbHandle == kStdDbNoHandle || !DK_WriteGateHeld(FDbHandle)) return 0;
    // What cannot be written out is undone at the gate's release, never kept for a later try:
    // the files would hold a half change meanwhile.
    const int32_t written = aDurable ? FlushDbFile(*this) : iDK_DbWriteOut(FDbHandle);
    if (written != 0) DK_JournalFail(FDbHandle, written);
    const int32_t released = LeaveWriteGate();
    return written != 0 ? written : released;
}

void TStdDbData::AbandonChanges()
{
    if (FDbHandle == kStdDbNoHandle || !DK_WriteGateHeld(FDbHandle)) return;
    DK_JournalFail(FDbHandle, DKE_FileIoError);
    LeaveWriteGate();
}

void TStdDbData::FailChange()
{
    if (FDbHandle != kStdDbNoHandle && DK_WriteGateHeld(FDbHandle)) DK_JournalFail(FDbHandle, DKE_FileIoError);
}

int32_t TStdDbData::LeaveWriteGate()
{
    // A read running on sees what this change left: the counters it found on its way in are old.
    FReadRevisionsValid = false;
    // Still the only writer: this process's caches hold what the files hold now, and the
    // generation this change ends with is the one before the gate opens to others.
    FForeignChangesAtOwnChange = FForeignChanges;
    // Inside this process's write the generation is odd (own, or the journal's), so there is one.
    uint64_t generation = 0;
    const bool hasGeneration = DK_KeyGeneration(FDbHandle, generation);
    TKindRevisions now{};
    if (!hasGeneration && FControlList && FControlList->KindRevisions(FControlList->DBTyp(), now)) {
        FSeenRevisions = now;
        FRevisionsSeen = true;
    }
    const int32_t rc = iDK_WriteGateLeave(FDbHandle);
    if (rc != 0) {
        // Undone: the files are as before the change, and nothing this process holds of them
        // counts as current.
        FGenerationSeen = false;
        FRevisionsSeen = false;
        FbFlushed = true;
        if (FRecordCache) FRecordCache->Clear();
        return rc;
    }
    // The generation this change left is the one before the gate opened to others.
    if (hasGeneration) {
        FGenerationSeen = DK_KeyGenerationLeft(FDbHandle, FSeenGeneration);
        FRevisionsSeen = false;
    }
    return 0;
}

void TStdDbData::AddRefData()
{
    ++FRefCount;
    UpdateRegistry();
}

void TStdDbData::ReleaseData()
{
    if (FRefCount > 0) --FRefCount;
    UpdateRegistry();
}

std::string TStdDbData::GetText()
{
    return Format(kStdDbTextFormat, {FDbFile, FDbHandle, static_cast<uint32_t>(FDbLockID), FDbLockCount, FRefCount});
}

// The control list is gone only while the state is being freed (observers may still ask).
TDataStates TStdDbData::GetDataStates() { return FControlList ? FControlList->GetDataStates() : TDataStates{}; }

void TStdDbData::SetDataStates(TDataStates Value)
{
    if (FControlList) FControlList->SetDataStates(Value);
}

bool TStdDbData::IsTableChanged(IControlListTable* ATB)
{
    if (!FControlList) return false;
    // Inside a read through the gate the kind's counters read on the way in serve: one call of the
    // file layer less, a round trip on a shared folder.
    const bool current = FReadRevisionsValid && !DK_WriteGateHeld(FDbHandle);
    return FControlList->IsTableChanged(ATB, FControlList->DBTyp(), current ? &FReadRevisions : nullptr);
}

void TStdDbData::GetLockUser(std::vector<std::string>* aL)
{
    if (FControlList) FControlList->GetLockUser(aL);
}

int32_t TStdDbData::LockDB(bool bDoMsg)
{
    int32_t result = 0;
    if (FDbLockCount == 0) {
        ComPtr<IWaitingForLock> waiting = MakeWaitingHandler(bDoMsg);
        for (int round = 0;; ++round) {
            result = StdDbKernel().DbLock(FDbHandle, FDbLockID, kWholeDatabaseArea, waiting.get());
            if (result == 0) break;
            if (result == DKE_DuplicateEntry) {
                result = 0;
                waiting->SendBusy();
                break;
            }
            if (!IsReloadCode(result) || round + 1 >= kStdDbReloadRounds) {
                result = DKE_SharingConflict;
                waiting->SendBusy();
                break;
            }
            // Another process wrote meanwhile: flush, reload the key file and ask again, so the
            // lock is only ever counted while the kernel holds it.
            FlushDbFile(*this);
            result = StdDbKernel().FileReload(static_cast<uint16_t>(FDbHandle), 1);
            StdDbKernel().DbUnlock(FDbHandle, FDbLockID);
            waiting->SendBusy();
            if (result == DKE_SharingConflict) break;
        }
        waiting->SendWaitingDone();
        if (result == 0) {
            FControlList->Lock();
            FRecordCache->Clear();
            NoteCurrentGeneration();
            // Nobody else writes the files until the release: the kernel may keep their state.
            DK_SetBulkWrites(FDbHandle, true);
        }
    }
    if (result == 0) {
        SetnDbLockCount(FDbLockCount + 1);
        FStartLock = QueryPerformanceCounter();
    }
    return result;
}

int32_t TStdDbData::UnLockDB()
{
    int32_t result = 0;
    int32_t failure = 0;
    if (FDbLockCount > 0) {
        SetnDbLockCount(FDbLockCount - 1);
        if (FDbLockCount == 0) {
            result = DKE_SharingConflict;
            for (int round = 0; round < kStdDbReloadRounds; ++round) {
                // A change that cannot be flushed is undone whole at the gate's release below (no
                // other writer sees it half, nor can a later flush mend it): the lock goes all the
                // same, and the release reports the code.
                if (!FbFlushed && failure == 0) {
                    failure = FlushDbFile(*this);
                    if (failure != 0) DK_JournalFail(FDbHandle, failure);
                }
                int32_t r = StdDbKernel().DbUnlock(FDbHandle, FDbLockID);
                if (IsReloadCode(r)) {
                    StdDbKernel().FileReload(static_cast<uint16_t>(FDbHandle + 40), 1);
                    continue;
                }
                if (r == 0 || r == DKE_NoWriteLock) {
                    result = 0;
                } else {
                    // The lock cannot be given back: it stays counted for the caller to release
                    // again, but the change it holds can no longer be committed (the gate's
                    // release, before its journal empties, undoes it and reports it).
                    DK_JournalFail(FDbHandle, r);
                }
                break;
            }
            if (result != 0) {
                SetnDbLockCount(FDbLockCount + 1);
            } else {
                DK_SetBulkWrites(FDbHandle, false);
                const int64_t freq = QueryPerformanceFrequency();
                const int64_t ms = freq > 0 ? (QueryPerformanceCounter() - FStartLock) * 1000 / freq : 0;
                if (ms > kStdDbLongLockMs && !FDbExclusiveOpen) {
                    OutputDebugString(Format(kStdDbLongLockText, {FDbFile, ms}));
                    if (ms > kStdDbLockWaitTimeoutMs) DebuggerBreak();
                }
            }
        }
    }
    if (result == 0 && FDbLockCount == 0) {
        // Only the outermost release: a nested one would publish every later change of the lock
        // on its own.
        // Counters that cannot be moved would hide the change from the other processes'
        // caches: it is undone with the gate, and the exception reports it.
        try {
            FControlList->Unlock();
        } catch (...) {
            FailChange();
            EndFileChange();
            throw;
        }
        if (const int32_t ended = EndFileChange(); failure == 0) failure = ended;
    }
    return result != 0 ? result : failure;
}

// --- TStdDbDatas -----------------------------------------------------------------------

TStdDbDatas* GetStdDbDatas()
{
    if (!g_datas) g_datas = new TStdDbDatas();
    return g_datas;
}

TStdDbDatas* PeekStdDbDatas() noexcept { return g_datas; }

TStdDbDatas::~TStdDbDatas()
{
    for (TStdDbData* d : FItems) d->ReleaseObject();
    if (g_datas == this) g_datas = nullptr;
}

TStdDbData* TStdDbDatas::GetDBdata(const std::string& aFileName)
{
    ReleaseEmpty();
    for (TStdDbData* d : FItems)
        if (SamePath(d->GetDBFile(), aFileName)) return d;
    FItems.push_back(new TStdDbData(aFileName));
    TStdDbData* d = FItems.back();
    Update();
    return d;
}

TStdDbData* TStdDbDatas::QueryDBdata(const std::string& aFileName)
{
    TStdDbData* d = GetDBdata(aFileName);
    d->AddRefData();
    return d;
}

void TStdDbDatas::FreeAt(std::size_t i)
{
    TStdDbData* d = FItems[i];
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    d->ReleaseObject();
}

void TStdDbDatas::ReleaseDBdata(TStdDbData*& aData)
{
    for (std::size_t i = FItems.size(); i-- > 0;) {
        if (FItems[i] != aData) continue;
        aData->ReleaseData();
        if (aData->GetnRefCount() == 0) {
            FreeAt(i);
            aData = nullptr;
        }
        return;
    }
}

void TStdDbDatas::FreeDBdata(TStdDbData*& aData)
{
    if (!aData) return;
    auto it = std::find(FItems.begin(), FItems.end(), aData);
    if (it != FItems.end() && aData->GetnRefCount() == 0) {
        AnnounceGoing(aData);
        FreeAt(static_cast<std::size_t>(it - FItems.begin()));
        aData = nullptr;
    }
    if (FItems.empty()) delete this;
}

void TStdDbDatas::ReleaseEmpty()
{
    for (std::size_t i = FItems.size(); i-- > 0;) {
        TStdDbData* d = FItems[i];
        if (d->GetnRefCount() == 0 && d->GetnDbHandle() == kStdDbNoHandle && d->GetuDbLockID() == kStdDbNoLockId) {
            AnnounceGoing(d);
            FreeAt(i);
        }
    }
}

void TStdDbDatas::Update()
{
    if (!DbDiagnosticsEnabled) return;
    try {
        SaveToFile(AddBackslash(SystemInfo()->FSyskonMachine()->ObjektDirectory()) + kStdDbDatasFileName);
    } catch (std::exception& e) {
        ShowExceptionAt(e, kStdDbUpdateTag);
    }
}

void TStdDbDatas::SaveToFile(const std::string& aFile)
{
    try {
        std::vector<std::string> lines;
        lines.reserve(FItems.size());
        for (TStdDbData* d : FItems) lines.push_back(d->GetText());
        std::stable_sort(lines.begin(), lines.end(),
                         [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        const std::string bytes = Utf8ToCp1252(text);
        TKwFileStream(aFile, FileAccess::ReadWrite, FileShare::Read, FileDisposition::CreateAlways).WriteAll(bytes);
    } catch (std::exception& e) {
        ShowExceptionAt(e, kStdDbSaveTag);
    }
}

// --- lock-wait handlers ----------------------------------------------------------------

void TBaseEmptyWaitingForLockHandler::SendWaitingForDb(int32_t, int32_t) { FWaitingCanceled = true; }

TProgressBarWaitingForLockHandler::~TProgressBarWaitingForLockHandler()
{
    if (!FWaiting) return;
    try {
        KwAssertFailed(kProgressWaitingText, __FILE__, __LINE__);
        SendWaitingDone();
    } catch (...) {
        // No exception leaves a destructor.
    }
}

void TProgressBarWaitingForLockHandler::SendWaitingForDb(int32_t nDbHandle, int32_t lUserID)
{
    if (FWaiting) return;
    if (!FDbLockedStringCallBack) {
        KwAssertFailed(kProgressNoCallbackText, __FILE__, __LINE__);
        return;
    }
    std::string message;
    FDbLockedStringCallBack(nDbHandle, lUserID, message, GetCanCancel());
    SendWaiting(message, kProgressWaitCaption, GetCanCancel());
}

bool TProgressBarWaitingForLockHandler::GetWaitingCanceled() { return LockWaitingCanceled(); }

ComPtr<IStdDBConnector> coStdDBConnector::Create(TStdDb* ADatabase)
{
    ComPtr<IStdDBConnector> c(new TStdDBConnector());
    c->SetDatabase(ADatabase);
    return c;
}

// --- flush -----------------------------------------------------------------------------

int32_t FlushDbFile(TStdDbData& aData)
{
    const int32_t handle = aData.GetnDbHandle();
    if (handle == kStdDbNoHandle) return 0;
    for (;;) {
        const uint32_t start = GetTickCount();
        int32_t r = StdDbKernel().DbFlush(handle);
        while (r != 0 && GetTickCount() - start < kFlushDbRetryMs) {
            SleepMs(kFlushDbPauseMs);
            r = StdDbKernel().DbFlush(handle);
        }
        if (r == 0) {
            aData.SetbFlushed(true);
            return 0;
        }
        const std::string error =
            r < 0 ? SysErrorMessage(static_cast<uint32_t>(-static_cast<int64_t>(r))) : TDBErrorTranslate().GetErrorString(r);
        const std::string pattern =
            cLoadStr(kFlushDbTextFile) + "\r\n" + cLoadStr(kFlushDbTextError) + "\r\n" + cLoadStr(kFlushDbTextRetry);
        if (ModulMessageDlg(Format(pattern, {aData.GetDBFile(), error}), 0, 'F') == 6) continue;
        ModulDebugOut(cLoadStr(kFlushDbTextEnd));
        KwExitProcess(kFlushDbExitCode);
    }
}

// --- start-up --------------------------------------------------------------------------

void StdDbInitialization() noexcept
{
    try {
        SetStdDbLockedStringCallBack(LockUserText);
        SetLockWaitHandlerFactory([] { return MakeWaitingHandler(true); });
    } catch (...) {
    }
}

void StdDbFinalization() noexcept
{
    try {
        SetLockWaitHandlerFactory(nullptr);
    } catch (...) {
    }
    delete g_datas;
    g_datas = nullptr;
    g_waitingCanceled.store(false);
    DbDiagnosticsEnabled = false;
}

}  // namespace kw

// Record and database locks of the database object, the temporary write lock that brackets a
// single record write of record I/O, the lock-wait handlers it makes, the text that names the
// user holding a lock (from the provider's list of open databases, StdDbProviderAccess.h), and
// the database locker.
#include <exception>
#include <utility>

#include "KWdebug.h"
#include "QUtils_Files.h"
#include "QUtils_Modul.h"
#include "QUtils_Text.h"
#include "QVars.h"
#include "SameText.h"
#include "StdDbProviderAccess.h"
#include "c_SystemInfo.h"
#include "io_Q32.h"
#include "kernel/DbKernel.h"
#include "kernel/DbKernelGate.h"
#include "kernel/DbKernelHandles.h"
#include "kernel/DbKernelLocks.h"
#include "kernel/DbKeyFile.h"
#include "kernel/DbSlots.h"
#include "kernel/DbWriteJournal.h"
#include "std_db.h"
#include "std_db_locks.h"

namespace kw {
namespace {

// Texts of the locked-user message: nobody known, "database %s is in use by %s", and the hint
// that the user may wait or give up.
constexpr std::int32_t kLockedText = 1455;
constexpr std::int32_t kLockedByUserText = 46224;
constexpr std::int32_t kLockedRetryText = 46236;
// Fields of a lock-user line (separated by '|'): the user's name, the user number, the extra.
constexpr char kLockUserSeparator = '|';
constexpr std::int32_t kLockUserNameField = 2;
constexpr std::int32_t kLockUserNumberField = 4;
constexpr std::int32_t kLockUserExtraField = 5;
constexpr char kLockUserExtraJoin[] = " - ";
constexpr char kDatabaseLockerNoDbText[] = "parameter ADB not assigned";

const TStdDbRecordLockKernel kRecordLockKernel{iDK_RecordLock, iDK_RecordUnlock, NodeCacheFileReload};
const TStdDbRecordLockKernel* g_recordLock = &kRecordLockKernel;

// Sets a re-entry flag for one call and clears it on every way out.
class TReentryFlag {
public:
    explicit TReentryFlag(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TReentryFlag() { FFlag = false; }
    TReentryFlag(const TReentryFlag&) = delete;
    TReentryFlag& operator=(const TReentryFlag&) = delete;

private:
    bool& FFlag;
};

}  // namespace

const TStdDbRecordLockKernel* SetStdDbRecordLockKernel(const TStdDbRecordLockKernel* kernel) noexcept
{
    const TStdDbRecordLockKernel* old = g_recordLock;
    g_recordLock = kernel ? kernel : &kRecordLockKernel;
    return old == &kRecordLockKernel ? nullptr : old;
}

std::int32_t TStdDb::Lock(TStdTB* aTable) { return LockRecordCore(aTable, true); }

std::int32_t TStdDb::LockRecordCore(TStdTB* aTable, bool bExclusive)
{
    if (bInLockDB) return -1;
    TReentryFlag inLock(bInLockDB);
    if (!aTable || !DbOpen(aTable)) return DKE_DbNotOpen;
    std::string key;
    std::int32_t code = iIO_LockKey(aTable->TbTyp(), aTable, key);
    if (code != 0) return code;
    const std::int32_t handle = FDbData->GetnDbHandle();
    const std::uint16_t lockId = FDbData->GetuDbLockID();
    // Only a busy lock file is worth another try; every other answer is final.
    for (int round = 0; round < kStdDbReloadRounds; ++round) {
        ComPtr<IWaitingForLock> waiting = CreateProgressWaitingForLock();
        code = g_recordLock->RecordLock(handle, lockId, bExclusive, waiting.get(), key.c_str());
        if (code != DKE_CacheFlushRepeat2) break;
        g_recordLock->FileReload(DK_LockFileNumber(handle), 1);
    }
    return code;
}

std::int32_t TStdDb::UnLock(TStdTB* aTable)
{
    if (bInUnLockDB) return -1;
    TReentryFlag inUnlock(bInUnLockDB);
    if (!aTable || !DbOpen(aTable)) return -1;
    const std::int32_t handle = FDbData->GetnDbHandle();
    if (!KeyCacheHeldCurrent()) g_recordLock->FileReload(static_cast<std::uint16_t>(handle), 0);
    std::string key;
    if (const std::int32_t code = iIO_LockKey(aTable->TbTyp(), aTable, key)) return code;
    return g_recordLock->RecordUnlock(handle, FDbData->GetuDbLockID(), key.c_str());
}

template <class Op>
std::int32_t TStdDb::DatabaseLockCall(bool& bGuard, Op op)
{
    iError = 0;
    const bool nested = bGuard;
    // Cleared on the way out, also after a nested call (the opening sequence's lock).
    TReentryFlag guard(bGuard);
    if (!nested && !DbOpen(nullptr)) return DKE_DbNotOpen;
    iError = FDbData ? op(*FDbData) : static_cast<std::int32_t>(DKE_DbNotOpen);
    return iError;
}

std::int32_t TStdDb::LockDb(bool bDoMsg)
{
    return DatabaseLockCall(bInLockDB, [bDoMsg](TStdDbData& data) { return data.LockDB(bDoMsg); });
}

std::int32_t TStdDb::UnLockDb()
{
    return DatabaseLockCall(bInUnLockDB, [](TStdDbData& data) { return data.UnLockDB(); });
}

bool TStdDb::OtherUserLocked()
{
    std::vector<std::string> users;
    AcquireDbData()->GetLockUser(&users);
    const std::string current = SystemInfo() ? SystemInfo()->TivonCurrentUser() : std::string();
    for (const std::string& line : users) {
        const std::string name = GetToken(line, kLockUserNameField, kLockUserSeparator);
        if (!name.empty() && !AnsiSameText(name, kStandardUserName) && !AnsiSameText(name, current)) return true;
    }
    return false;
}

void LockUserText(std::int32_t nDbHandle, std::int32_t lUserID, std::string& spString, bool bRetry)
{
    spString = cLoadStr(kLockedText);
    ComPtr<IStdDBProvider> provider = StdDbProvider();
    if (!provider) return;
    TStdDb* db = nullptr;
    for (TStdDb* candidate : provider->QDataBases())
        if (candidate && candidate->GetDbHandle() == nDbHandle) {
            db = candidate;
            break;
        }
    if (!db) return;
    const std::string name =
        ShortenObjektPath(string255::From(AnsiString::FromUtf8(db->BaseName()))).ansi().ToUtf8();
    const std::string number = std::to_string(lUserID);
    std::string user = number;
    std::vector<std::string> lines;
    db->AcquireDbData()->GetLockUser(&lines);
    for (const std::string& line : lines) {
        if (GetToken(line, kLockUserNumberField, kLockUserSeparator) != number) continue;
        user = GetToken(line, kLockUserNameField, kLockUserSeparator);
        const std::string extra = GetToken(line, kLockUserExtraField, kLockUserSeparator);
        if (!extra.empty()) user += kLockUserExtraJoin + extra;
        break;
    }
    spString = Format(cLoadStr(kLockedByUserText), {name, user});
    if (bRetry) spString += "\r\n" + cLoadStr(kLockedRetryText);
}

ComPtr<IWaitingForLock> CreateProgressWaitingForLock()
{
    return ComPtr<IWaitingForLock>(new TProgressBarWaitingForLockHandler(LockUserText));
}

ComPtr<IWaitingForLock> CreateEmptyWaitingForLock()
{
    return ComPtr<IWaitingForLock>(new TBaseEmptyWaitingForLockHandler());
}

// --- the temporary write lock of a single record write ------------------------------------

std::int32_t IO_BeginRecordWrite(std::int32_t nDbHandle, std::uint16_t uLockId, TStdTB* aTable, bool& aTempLock)
{
    aTempLock = false;
    bool writable = false;
    if (const std::int32_t rc = iDK_IsWritable(nDbHandle, writable)) return rc;
    if (!writable) return DKE_HandleNotWritable;
    ComPtr<IStdDB> db = aTable->Db();
    // The write gate keeps readers of other processes out until the change is complete on disk
    // and counted (the database object ends it); taken only once the write may go ahead.
    if ((db && db->GetLocked() != 0) || aTable->TbLocked()) {
        if (const std::int32_t gate = iDK_WriteGateEnter(nDbHandle)) return gate;
        // The change the held lock keeps failed (its release did, say): it can never be
        // committed, and nothing more joins it.
        return DK_JournalFailure(nDbHandle);
    }
    std::string lockKey;
    iIO_LockKey(aTable->TbTyp(), aTable, lockKey);
    ComPtr<IWaitingForLock> waiting = CreateProgressWaitingForLock();
    const std::int32_t rc = StdDbKernel().DbLock(nDbHandle, uLockId, lockKey.c_str(), waiting.get());
    if (waiting) waiting->SendWaitingDone();
    switch (rc) {
    case 0:
    case DKE_DuplicateEntry:
        break;
    case DKE_CacheFlushRepeat:
    case DKE_CacheFlushRepeat2:
        // Granted, but the key file's cache must be written first.
        StdDbKernel().DbFlush(nDbHandle);
        break;
    case DKE_RecordLocked:
        return DKE_RecordLockedByOther;
    default:
        return rc;
    }
    // Without the gate (its journal cannot be written, say) nothing is written.
    if (const std::int32_t gate = iDK_WriteGateEnter(nDbHandle)) {
        StdDbKernel().DbUnlock(nDbHandle, uLockId);
        return gate;
    }
    aTempLock = true;
    return 0;
}

std::int32_t IO_EndRecordWrite(std::int32_t nDbHandle, std::uint16_t uLockId, bool aTempLock, std::int32_t aCode)
{
    if (!aTempLock) return aCode;
    const std::int32_t flushed = StdDbKernel().DbFlush(nDbHandle);
    const std::int32_t released = StdDbKernel().DbUnlock(nDbHandle, uLockId);
    // The write is not done before its journal empties at the gate's release: one whose lock
    // cannot be given back reports that, so it is undone there rather than kept.
    if (released != 0 && flushed == 0 && aCode == 0) DK_JournalFail(nDbHandle, released);
    if (aCode) return aCode;
    // A flush and a release can both fail (a server gone away): the flush's code goes first.
    return flushed != 0 ? flushed : released;
}

// --- the database locker ---------------------------------------------------------------

TDatabaseLocker::TDatabaseLocker(const ComPtr<IStdDB>& ADB) : FDB(ADB)
{
    if (!ADB) KwAssertFailed(kDatabaseLockerNoDbText, __FILE__, __LINE__);
}

TDatabaseLocker::~TDatabaseLocker() = default;

void TDatabaseLocker::SetDB(const ComPtr<IStdDB>& Value) { FDB = Value; }

ComPtr<IStdDB> TDatabaseLocker::GetDB() { return FDB; }

// Takes no lock: the holder of the lock decides, the locker only gives it back.
void TDatabaseLocker::Lock() {}

void TDatabaseLocker::ReleaseLocks()
{
    if (FDB && FLocked) {
        FDB->UnLockDb();
        FLocked = false;
    }
    FDB = nullptr;
}

ComPtr<IDatabaseLocker> CoDatabaseLocker::Create(const ComPtr<IStdDB>& ADB)
{
    return ComPtr<IDatabaseLocker>(new TDatabaseLocker(ADB));
}

}  // namespace kw

// Record and database locks of the database object, the lock-wait handlers it makes and the
// database locker.
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kw {

// Placeholder bodies: every lock fails until this unit is built.
std::int32_t TStdDb::Lock(TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::UnLock(TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::LockDb(bool) { return DKE_FileIoError; }
std::int32_t TStdDb::UnLockDb() { return DKE_FileIoError; }
bool TStdDb::OtherUserLocked() { return false; }

void LockUserText(std::int32_t, std::int32_t, std::string&, bool) {}
ComPtr<IWaitingForLock> CreateProgressWaitingForLock() { return nullptr; }
ComPtr<IWaitingForLock> CreateEmptyWaitingForLock() { return nullptr; }

TDatabaseLocker::TDatabaseLocker(const ComPtr<IStdDB>& ADB) : FDB(ADB) {}
TDatabaseLocker::~TDatabaseLocker() = default;
void TDatabaseLocker::SetDB(const ComPtr<IStdDB>& Value) { FDB = Value; }
ComPtr<IStdDB> TDatabaseLocker::GetDB() { return FDB; }
void TDatabaseLocker::Lock() {}
void TDatabaseLocker::ReleaseLocks() { FDB = nullptr; }

ComPtr<IDatabaseLocker> CoDatabaseLocker::Create(const ComPtr<IStdDB>& ADB)
{
    return ComPtr<IDatabaseLocker>(new TDatabaseLocker(ADB));
}

}  // namespace kw

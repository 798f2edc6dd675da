// Positioning, reading, writing and deleting records and keys of a table through the database
// object.
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kw {

// Placeholder bodies: every access fails with 4320 until this unit is built.
namespace {
bool Fail(std::int32_t& iError)
{
    iError = DKE_FileIoError;
    return false;
}
}  // namespace

bool TStdDb::GetRec(TStdTB*) { return Fail(iError); }
bool TStdDb::GetFirstRec(TStdTB*) { return Fail(iError); }
bool TStdDb::GetNextRec(TStdTB*) { return Fail(iError); }
bool TStdDb::GetLastRec(TStdTB*) { return Fail(iError); }
bool TStdDb::GetPreviousRec(TStdTB*) { return Fail(iError); }
bool TStdDb::GetFirstKey(TStdTB*) { return Fail(iError); }
bool TStdDb::GetNextKey(TStdTB*) { return Fail(iError); }
bool TStdDb::GetLastKey(TStdTB*) { return Fail(iError); }
bool TStdDb::GetPreviousKey(TStdTB*) { return Fail(iError); }
bool TStdDb::UpDateRec(TStdTB*) { return Fail(iError); }
bool TStdDb::InsertRec(TStdTB*) { return Fail(iError); }
bool TStdDb::DeleteRec(TStdTB*) { return Fail(iError); }
bool TStdDb::GetRecAbsolute(TStdTB*) { return Fail(iError); }
bool TStdDb::TableExist(TStdTB*) { return Fail(iError); }
bool TStdDb::KeyMatch(TStdTB*) { return Fail(iError); }
std::int32_t TStdDb::SeekKey(TStdTB*, bool) { return DKE_FileIoError; }
std::int32_t TStdDb::StepKey(TStdTB*, bool) { return DKE_FileIoError; }
std::int32_t TStdDb::SeekRecord(TStdTB*, bool) { return DKE_FileIoError; }
std::int32_t TStdDb::StepRecord(TStdTB*, bool) { return DKE_FileIoError; }
std::int32_t TStdDb::CompleteIndexKeys(TStdTB*, t_paIndexes) { return DKE_FileIoError; }
t_paIndexes TStdDb::NewIndexes() { return nullptr; }
void TStdDb::FreeIndexes(t_paIndexes& aIndexes) { aIndexes = nullptr; }
std::int32_t TStdDb::ReadLastRecord(TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::iIO_KeysInsert(std::int32_t, void*, std::int32_t) { return DKE_FileIoError; }
std::int32_t TStdDb::iIO_KeysInsert(std::int32_t, TStdTB*, std::int32_t) { return DKE_FileIoError; }
std::int32_t TStdDb::iIO_KeysDelete(std::int32_t, void*, std::int32_t) { return DKE_FileIoError; }
std::int32_t TStdDb::iIO_KeysDelete(std::int32_t, TStdTB*, std::int32_t) { return DKE_FileIoError; }
bool TStdDb::DisableConcurrencyDetection() { return false; }
bool TStdDb::EnableConcurrencyDetection() { return false; }
std::int32_t TStdDb::RefreshKeyCache(std::int32_t) { return DKE_FileIoError; }
bool TStdDb::IsTableChangeCheckNeeded(TStdTB*) { return false; }
std::int32_t TStdDb::ReadRecordAt(std::int32_t, char, std::int32_t, TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::DeleteRecordAt(std::int32_t, char, std::int32_t, TStdTB*) { return DKE_FileIoError; }

}  // namespace kw

// Batch reads and writes of a table's records and keys through the database object.
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kw {

// Placeholder bodies: every batch operation fails with 4320 until this unit is built.
std::int32_t TStdDb::GetBatchRecords(TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::GetBatchRecordsEx(TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::GetBatchMultiRecords(TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::GetBatchRecordsFromKeys(TStdTB*) { return DKE_FileIoError; }
std::int32_t TStdDb::UpdateBatchRecordsFromKeys(TStdTB*) { return DKE_FileIoError; }
bool TStdDb::DeleteBatchRecords(TStdTB*)
{
    iError = DKE_FileIoError;
    return false;
}
std::int32_t TStdDb::GetBatchKeys(TStdTB*) { return DKE_FileIoError; }
bool TStdDb::GetSequenceNumbers(TStdTB*, std::vector<std::int32_t>*) { return false; }
std::int32_t TStdDb::GetRecordCount(TStdTB*) { return 0; }
std::int32_t TStdDb::RecordCount(std::int32_t) { return 0; }

}  // namespace kw

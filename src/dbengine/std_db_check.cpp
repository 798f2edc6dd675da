// Check, rebuild and conversion of a whole database by the database object.
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kw {

// Placeholder bodies: every run fails with 4320 until this unit is built.
std::int32_t TStdDb::CountTableKeys(std::int32_t) { return 0; }
std::int32_t TStdDb::CheckDB() { return DKE_FileIoError; }
std::int32_t TStdDb::CheckDBEx(TStdDbLogList*) { return DKE_FileIoError; }
std::int32_t TStdDb::WaeCheckDB() { return DKE_FileIoError; }
std::int32_t TStdDb::WaeCheckDBEx(TStdDbLogList*) { return DKE_FileIoError; }
std::int32_t TStdDb::RebuildDB() { return DKE_FileIoError; }
void TStdDb::IsToConvert(bool& bAllowed, bool& bNeeded, std::int32_t& iDbVersion)
{
    bAllowed = false;
    bNeeded = false;
    iDbVersion = -1;
}
std::int32_t TStdDb::iIO_DbWaeConvert(std::int32_t&, char, const std::string&, const std::string&, bool,
                                      std::uint16_t)
{
    return DKE_FileIoError;
}
bool TStdDb::fIO_VRecCheck(void*) { return false; }
std::int32_t TStdDb::DbRebuild(IStdDBData*, char, const std::string&, const std::string&, bool, std::uint16_t)
{
    return DKE_FileIoError;
}
std::int32_t TStdDb::InternalDbRebuild(std::int32_t&, char, const std::string&, const std::string&, bool,
                                       std::uint16_t)
{
    return DKE_FileIoError;
}
std::int32_t TStdDb::GetFirstRecord(std::int32_t, std::uint8_t*&, std::int32_t&) { return DKE_FileIoError; }
std::int32_t TStdDb::GetNextRecord(std::int32_t, std::uint8_t*&, std::int32_t&) { return DKE_FileIoError; }
std::int32_t TStdDb::GetPureFirstRecord(std::int32_t, std::uint8_t*&, std::int32_t&) { return DKE_FileIoError; }
std::int32_t TStdDb::GetPureNextRecord(std::int32_t, std::uint8_t*&, std::int32_t&) { return DKE_FileIoError; }

}  // namespace kw

// Opening, closing and flushing a database object.
#include "kernel/DbKernel.h"
#include "std_db.h"

namespace kw {

// Placeholder bodies: nothing is opened until this unit is built.
bool TStdDb::DbOpen(TStdTB*)
{
    iError = DKE_FileIoError;
    return false;
}
std::int32_t TStdDb::DbClose(bool) { return 0; }
void TStdDb::Flush() {}
void TStdDb::SetDbPath(const std::string&) {}
std::int32_t TStdDb::GetDbHandle() { return kStdDbNoHandle; }
TDateTime TStdDb::GetCreateDate() { return 0; }
void TStdDb::SetCreateDate(TDateTime) {}

void GetControlStreamUsers(const std::string&, std::vector<std::string>* aList)
{
    if (aList) aList->clear();
}

}  // namespace kw

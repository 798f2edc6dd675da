// Unit std_tb: the table type descriptor and the enumerators a table hands out.
#include "std_tb.h"

#include "c_RegisterTableProvider.h"

namespace kw {

std::string TAvaTBTypeBase::TBName()
{
    if (!FDBType) return {};
    ComPtr<IRegisterTableProviderItem> item;
    FindTableItem(FDBType->Key(), FKey, item);
    const TStdTBClass tableClass = item ? item->TableClass() : nullptr;
    return tableClass && tableClass->ClassName ? std::string(tableClass->ClassName) : std::string();
}

ComPtr<IAvaTBType> CoAvaTBType::Create(const ComPtr<IAvaDBType>& ADBType, char aKey)
{
    return ComPtr<IAvaTBType>(new TAvaTBTypeBase(ADBType, aKey));
}

}  // namespace kw

// The table layer's object factory (declared with TCoFactory in StdTbServices.h).
#include "StdTbServices.h"
#include "c_OemRecordHandlerImpl.h"

namespace kw {

ComPtr<IAvaRecord> TCoFactory::CoCreateAvaRecord(TAvaRecordClass ARecordClass, void* ARecordPointer,
                                                 std::int32_t ARecordSize)
{
    // A class without a buffer constructor cannot be made over a buffer: nil, as for no class.
    if (!ARecordClass || !ARecordClass->CreateOnBuffer) return nullptr;
    return ARecordClass->CreateOnBuffer(ARecordPointer, ARecordSize);
}

ComPtr<IOemRecordHandler> TCoFactory::CoCreateOemRecordHandler()
{
    return ComPtr<IOemRecordHandler>(new TOemRecordHandler);
}

}  // namespace kw

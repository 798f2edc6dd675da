// The table layer's object factory (declared with TCoFactory in StdTbServices.h).
#include "StdTbServices.h"
#include "c_OemRecordHandlerImpl.h"

namespace kw {

ComPtr<IOemRecordHandler> TCoFactory::CoCreateOemRecordHandler()
{
    return ComPtr<IOemRecordHandler>(new TOemRecordHandler);
}

}  // namespace kw

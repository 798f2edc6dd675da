// The table layer's object factory (declared with TCoFactory in StdTbServices.h).
#include "StdTbServices.h"
#include "c_OemRecordHandlerImpl.h"
#include "c_StdDBProvider.h"
#include "core/c_StdTbAdapterImpl.h"
#include "core/c_StdTbProxyImpl.h"

namespace kw {

ComPtr<IStdTbAdapter> TCoFactory::CoCreateStdTbAdapter(IAvaRecord* AAvaRecord, TStdDb* ADB)
{
    if (!AAvaRecord) return nullptr;
    const ComPtr<IStdDBProvider> provider = StdDbProvider();
    if (!provider) return nullptr;
    bool isNew = false;
    TStdTB* table = provider->FindTableByRecord(ADB, AAvaRecord, isNew);
    if (!table) return nullptr;
    const ComPtr<IStdTB> tb = ComPtr<IInterface>(static_cast<IInterface*>(table)).As<IStdTB>();
    if (!tb) {
        // A table made for this call that nobody can use is not left behind.
        if (isNew) table->ReleaseObject();
        return nullptr;
    }
    return ComPtr<IStdTbAdapter>(new TStdTbAdapter(tb, isNew));
}

ComPtr<IStdTbProxy> TCoFactory::CoCreateStdTbProxy() { return ComPtr<IStdTbProxy>(new TStdTbProxy); }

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

// The O2C methods of TKwW32Wrapper: one export object per automation object at a time.
#include "ComKwW32Wrapper.h"

namespace kw {

// FLock is held while body runs, so no other method here can replace or free the export object
// during the call. The body must not call back into a method that takes FLock, since std::mutex is
// not recursive.
HRESULT TKwW32Wrapper::WithO2c(const std::function<void(TO2cHelper&)>& body)
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        if (FO2cHelper == nullptr) throw EDllCase(kO2cNoExport);
        body(*FO2cHelper);
    });
}

HRESULT TKwW32Wrapper::O2cStartExport()
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        // The old object is dropped before the assertion is reported, so even if that raises, the
        // next start finds the pointer null.
        if (FO2cHelper != nullptr) {
            FO2cHelper.reset();
            HelvikAssert(false, "Assigned(FO2cHelper)");
        }
        FO2cHelper = std::make_unique<TO2cHelper>();
    });
}

HRESULT TKwW32Wrapper::O2cExportToFile(BSTR FileName)
{
    return WithO2c([&](TO2cHelper& helper) {
        // A false result becomes an exception, the form in which SafeCall receives errors.
        if (!helper.ExportToFile(BstrToAnsi(FileName))) throw EOleSysError(kO2cExportFailed, E_FAIL);
    });
}

HRESULT TKwW32Wrapper::O2cNewEntity()
{
    return WithO2c([](TO2cHelper& helper) { helper.NewEntity(); });
}

HRESULT TKwW32Wrapper::O2cAddPolygons(VARIANT* PointArrayBuffer, int32_t PointArraySize,
                                      VARIANT* PacketSizeArrayBuffer, int32_t PacketSizeArraySize,
                                      VARIANT* ColorArrayBuffer, int32_t ColorArraySize)
{
    return WithO2c([&](TO2cHelper& helper) {
        helper.AddPolygons(PointArrayBuffer, PointArraySize, PacketSizeArrayBuffer, PacketSizeArraySize,
                           ColorArrayBuffer, ColorArraySize);
    });
}

HRESULT TKwW32Wrapper::O2cFinishExport()
{
    return SafeCall([&] {
        std::lock_guard<std::mutex> guard(FLock);
        // Needs no check: resetting an empty pointer does nothing, so finishing without a started
        // export raises no error.
        FO2cHelper.reset();
    });
}

}  // namespace kw

/*
 * Opens the logging device on the first non-empty text and keeps the handle until the object is
 * destroyed, so later calls go straight to the device. A failed open leaves the handle invalid,
 * which makes the next call try again.
 */
#include "c_ProcessMonitorLogger.h"

#include "LastError.h"
#include "TextCodec.h"

namespace kw {

TProcessMonitorLogger::~TProcessMonitorLogger()
{
    if (FDevice != kInvalidDevice) DeviceClose(FDevice);
}

HRESULT TProcessMonitorLogger::QueryInterface(const GUID& riid, void** obj)
{
    if (obj == nullptr) return E_POINTER;
    *obj = nullptr;
    if (!SameGuid(riid, IInterface::iid)) return E_NOINTERFACE;
    IProcessMonitorLogger* self = this;
    *obj = self;
    self->AddRef();
    return S_OK;
}

bool TProcessMonitorLogger::Output(const std::string& AOutputString)
{
    if (AOutputString.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (FDevice == kInvalidDevice) {
        DeviceHandle handle = kInvalidDevice;
        if (DeviceOpen(kProcmonDebugLoggerName, handle) != 0 || handle == kInvalidDevice) {
            SetLastError(ERROR_BAD_DRIVER);
            return false;
        }
        FDevice = handle;
    }
    const std::u16string text = Utf8ToUtf16(AOutputString);
    const uint32_t rc =
        DeviceControl(FDevice, IOCTL_EXTERNAL_LOG_DEBUGOUT, text.data(), text.size() * sizeof(char16_t));
    if (rc == 0) return true;
    // Code 87 stays reserved for empty text, so a device answering 87 is reported as 29, while a
    // code such as 5 passes through unchanged.
    SetLastError(rc == ERROR_INVALID_PARAMETER ? ERROR_WRITE_FAULT : rc);
    return false;
}

ComPtr<IProcessMonitorLogger> CreateProcessMonitorLogger()
{
    return ComPtr<IProcessMonitorLogger>(new TProcessMonitorLogger());
}

}  // namespace kw

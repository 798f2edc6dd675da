// Sends text lines to the debug-logger device of an outside process-monitoring tool, so that
// trace messages appear in its capture next to the process's file events. Without the tool
// every call fails quietly. One logger object per thread at a time; any thread may make one.
#pragma once

#include <cstdint>
#include <string>

#include "DeviceIo.h"
#include "Interfaces.h"
#include "WinError.h"

namespace kw {

// Device type 0x9535, function 0x81, buffered transfer, write access required.
constexpr uint32_t MakeDeviceControlCode(uint32_t deviceType, uint32_t function, uint32_t method,
                                         uint32_t access) noexcept
{
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
constexpr uint32_t kProcmonDebugLoggerDeviceType = 0x9535;
constexpr uint32_t kProcmonDebugLoggerFunction = 0x81;
constexpr uint32_t kMethodBuffered = 0;
constexpr uint32_t kFileWriteAccess = 2;
constexpr uint32_t IOCTL_EXTERNAL_LOG_DEBUGOUT = MakeDeviceControlCode(
    kProcmonDebugLoggerDeviceType, kProcmonDebugLoggerFunction, kMethodBuffered, kFileWriteAccess);
static_assert(IOCTL_EXTERNAL_LOG_DEBUGOUT == 0x95358204u);

// Name under which the tool publishes its device.
inline constexpr const char* kProcmonDebugLoggerName = R"(\\.\Global\ProcmonDebugLogger)";

// No identity of its own: obtained only from CreateProcessMonitorLogger.
struct IProcessMonitorLogger : IInterface {
    // Sends the text (UTF-8, sent as UTF-16 code units without terminator). True when the
    // device took it; else False with the thread's last error: 87 empty text, 2001 no
    // device (tried again on the next call), 29 the device refused the data, otherwise the
    // code of the failed call.
    virtual bool Output(const std::string& AOutputString) = 0;

protected:
    ~IProcessMonitorLogger() = default;
};

class TProcessMonitorLogger : public TInterfacedObject, public IProcessMonitorLogger {
public:
    TProcessMonitorLogger() = default;
    ~TProcessMonitorLogger() override;

    HRESULT QueryInterface(const GUID& riid, void** obj) override;
    uint32_t AddRef() override { return CountUp(); }
    uint32_t Release() override { return CountDown(); }

    bool Output(const std::string& AOutputString) override;

private:
    DeviceHandle FDevice = kInvalidDevice;
};

ComPtr<IProcessMonitorLogger> CreateProcessMonitorLogger();

}  // namespace kw

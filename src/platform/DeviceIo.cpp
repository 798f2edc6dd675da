/*
 * Forwards the free device calls to the installed layer, or to a built-in one that refuses every
 * open and control call while none is installed.
 */
#include "DeviceIo.h"

#include <atomic>


namespace kw {

namespace {
TDeviceIo g_defaultDeviceIo;
std::atomic<TDeviceIo*> g_deviceIo{nullptr};

TDeviceIo& Io() noexcept
{
    // Read anew on each call: a handle opened before a swap goes to the new layer afterwards, so
    // swap only while no device is open.
    TDeviceIo* io = g_deviceIo.load(std::memory_order_acquire);
    return io ? *io : g_defaultDeviceIo;
}
}  // namespace

uint32_t TDeviceIo::Open(const std::string&, DeviceHandle& handle)
{
    handle = kInvalidDevice;
    return ERROR_FILE_NOT_FOUND;
}

uint32_t TDeviceIo::Control(DeviceHandle, uint32_t, const void*, size_t) { return ERROR_INVALID_HANDLE; }

void TDeviceIo::Close(DeviceHandle) noexcept {}

TDeviceIo* SetDeviceIo(TDeviceIo* io) noexcept { return g_deviceIo.exchange(io, std::memory_order_acq_rel); }

uint32_t DeviceOpen(const std::string& name, DeviceHandle& handle) { return Io().Open(name, handle); }

uint32_t DeviceControl(DeviceHandle handle, uint32_t code, const void* input, size_t count)
{
    return Io().Control(handle, code, input, count);
}

void DeviceClose(DeviceHandle handle) noexcept { Io().Close(handle); }

}  // namespace kw

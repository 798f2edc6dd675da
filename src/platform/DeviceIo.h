// Control calls to devices that outside tools publish by name (the debug-logger device of a
// process-monitoring tool). This system has no such devices of its own: the default opens
// nothing and reports 2, so callers fail quietly; tests install a fake. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Files.h"  // the error numbers the calls report

namespace kw {

// Device handle; kInvalidDevice marks "not open".
using DeviceHandle = intptr_t;
constexpr DeviceHandle kInvalidDevice = -1;

// The operations behind the free functions below. A test derives, overrides and installs
// the object with SetDeviceIo.
class TDeviceIo {
public:
    virtual ~TDeviceIo() = default;
    // Opens an existing device for reading and writing; 0 and the handle, or an error.
    virtual uint32_t Open(const std::string& name, DeviceHandle& handle);
    // Sends count bytes with the control code, no output buffer; 0 when the device took
    // them, else its error.
    virtual uint32_t Control(DeviceHandle handle, uint32_t code, const void* input, size_t count);
    virtual void Close(DeviceHandle handle) noexcept;
};

// Installs a device layer (borrowed; it must outlive its use) and returns the previous one;
// nullptr restores the default.
TDeviceIo* SetDeviceIo(TDeviceIo* io) noexcept;

uint32_t DeviceOpen(const std::string& name, DeviceHandle& handle);
uint32_t DeviceControl(DeviceHandle handle, uint32_t code, const void* input, size_t count);
void DeviceClose(DeviceHandle handle) noexcept;

}  // namespace kw

/*
 * Translates between HRESULT failures and EOleSysError exceptions, in both directions. OleCheck
 * and RaiseRemoteFailure throw, using the error description when it is not empty and the
 * hexadecimal code otherwise, while SafeCall catches and leaves error information for its caller.
 * ServerFaultInfo fills in the same source and GUID for a fault given as plain text.
 */
#include "Helvik_TLB.h"

#include "ComRuntime.h"
#include "ComStubProxy.h"
#include "Format.h"

namespace kw {

namespace {
std::string HResultText(HRESULT hr)
{
    // The unsigned step prevents sign extension: E_FAIL prints as 80004005, not FFFFFFFF80004005.
    return Format("OLE error %.8X", {static_cast<int64_t>(static_cast<uint32_t>(hr))});
}
}  // namespace

void OleCheck(HRESULT hr)
{
    if (SUCCEEDED(hr)) return;
    std::optional<TComErrorInfo> info = GetErrorInfo();
    if (info && !info->Description.empty()) throw EOleSysError(info->Description, hr, info->HelpContext);
    throw EOleSysError(HResultText(hr), hr);
}

HRESULT SafeCall(const std::function<void()>& body) noexcept
{
    TComErrorInfo info;
    info.Source = kHelvikProgId;
    info.Guid = IKwW32Wrapper::iid;
    HRESULT result = E_UNEXPECTED;
    try {
        body();
        return S_OK;
    } catch (const EOleSysError& e) {
        info.Description = e.Message();
        info.HelpContext = e.HelpContext();
        if (e.ErrorCode() < 0) result = e.ErrorCode();
    } catch (const std::exception& e) {
        info.Description = e.what();
    } catch (...) {
        info.Description = "Unknown exception";
    }
    try {
        SetErrorInfo(info);
    } catch (...) {
        // out of memory for the text: the code still tells the failure
    }
    return result;
}

TComErrorInfo ServerFaultInfo(const char* message)
{
    TComErrorInfo info;
    info.Description = message;
    info.Source = kHelvikProgId;
    info.Guid = IKwW32Wrapper::iid;
    return info;
}

// Unlike OleCheck it throws even for a success code, so hr must have been tested before the call.
void RaiseRemoteFailure(HRESULT hr, const std::optional<TComErrorInfo>& info)
{
    if (info && !info->Description.empty()) throw EOleSysError(info->Description, hr, info->HelpContext);
    throw EOleSysError(HResultText(hr), hr);
}

}  // namespace kw

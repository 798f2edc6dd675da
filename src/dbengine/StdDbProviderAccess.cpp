#include "StdDbProviderAccess.h"

#include <utility>

#include "QVars.h"

namespace kw {
namespace {

// The provider the provider unit made (its accessor's first call), until it goes.
IStdDBProvider* g_made = nullptr;

}  // namespace

ComPtr<IStdDBProvider> StdDbProvider()
{
    IStdDBProvider* raw = nullptr;
    GetStdDbProvider(raw);
    ComPtr<IStdDBProvider> result;
    result.Attach(raw);
    return result;
}

IStdDBProvider* StdDbProviderObject() noexcept { return g_made; }

IStdDBProvider* SetStdDbProviderObject(IStdDBProvider* aProvider) noexcept { return std::exchange(g_made, aProvider); }

}  // namespace kw

/*
 * Holds one process-wide pointer to the installed accessor and falls back to an object with empty
 * values while it is null, so callers need no null check.
 */
#include "ConfigValues.h"

#include <atomic>

namespace kw {

namespace {

class EmptyConfigValues final : public IConfigValues {
public:
    std::string ObjektstammDirectory() override { return {}; }
    std::string ObjektDirectory() override { return {}; }
    std::string UserDirectory() override { return {}; }
    std::string BasisDirectory() override { return {}; }
    bool CodeUmwandlung() override { return false; }
    int16_t IdBasisWae() override { return 0; }
    std::string CurrentUserName() override { return {}; }
};

EmptyConfigValues g_empty;
std::atomic<IConfigValues*> g_values{nullptr};

}  // namespace

IConfigValues* SetConfigValues(IConfigValues* values) noexcept { return g_values.exchange(values); }

IConfigValues& ConfigValues() noexcept
{
    // Pairs with the exchange in SetConfigValues: a thread that sees the new pointer also sees the
    // accessor's construction.
    IConfigValues* v = g_values.load(std::memory_order_acquire);
    return v ? *v : g_empty;
}

}  // namespace kw

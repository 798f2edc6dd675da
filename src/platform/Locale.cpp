#include "Locale.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace kw {

namespace {

std::atomic<LCID> g_lcid{0};

bool ParseLcid(std::string_view s, LCID& out)
{
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v == 0 || v > UINT32_MAX) return false;
    out = static_cast<LCID>(v);
    return true;
}

}  // namespace

LCID GetUserDefaultLCID()
{
    if (const LCID set = g_lcid.load()) return set;
    LCID env = 0;
    if (const char* v = std::getenv("KW_USER_LCID"); v && ParseLcid(v, env)) return env;
    return kDefaultUserLcid;
}

void SetUserDefaultLCID(LCID lcid) noexcept { g_lcid.store(lcid); }

}  // namespace kw

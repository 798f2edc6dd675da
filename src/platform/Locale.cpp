/*
 * Picks a locale id from an atomic, an environment variable or the default, in FromSetting for
 * both user and system.
 */
#include "Locale.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace kw {

namespace {

// 0 stands for not set; ParseLcid refuses it as well.
std::atomic<LCID> g_lcid{0};
std::atomic<LCID> g_systemLcid{0};

bool ParseLcid(std::string_view s, LCID& out)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range check
    // can wait until after the loop.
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

LCID FromSetting(const std::atomic<LCID>& set, const char* variable)
{
    if (const LCID value = set.load()) return value;
    LCID env = 0;
    if (const char* v = std::getenv(variable); v && ParseLcid(v, env)) return env;
    return kDefaultUserLcid;
}

}  // namespace

LCID GetUserDefaultLCID() { return FromSetting(g_lcid, "KW_USER_LCID"); }

void SetUserDefaultLCID(LCID lcid) noexcept { g_lcid.store(lcid); }

LCID GetSystemDefaultLCID() { return FromSetting(g_systemLcid, "KW_SYSTEM_LCID"); }

void SetSystemDefaultLCID(LCID lcid) noexcept { g_systemLcid.store(lcid); }

}  // namespace kw

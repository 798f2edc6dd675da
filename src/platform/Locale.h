// The user's and the system's default locale ids: a value set in the process, then
// KW_USER_LCID / KW_SYSTEM_LCID (decimal), then kDefaultUserLcid. Any thread.
#pragma once

#include <cstdint>

namespace kw {

using LCID = uint32_t;

// English (United States), the locale assumed when nothing says otherwise.
inline constexpr LCID kDefaultUserLcid = 1033;

// KW_USER_LCID is taken when it is a decimal number from 1 to 0xFFFFFFFF without sign or
// blanks; any other text is ignored.
LCID GetUserDefaultLCID();
// Sets the in-process value; 0 removes it.
void SetUserDefaultLCID(LCID lcid) noexcept;
// The same rules for the system's default locale, with KW_SYSTEM_LCID.
LCID GetSystemDefaultLCID();
void SetSystemDefaultLCID(LCID lcid) noexcept;

}  // namespace kw
